#pragma once
// The premium invoices ("Prämienrechnungen"): the invoices insurers send for contracts, under a filter
// bar (approval status, delivery status, unassigned ones, the invoice and contract number searches). The
// user assigns them to contracts (automatically or in the invoice editor), approves them, which carries
// the invoiced premium into the contract, and sends them to the customers.
#include "host/framework/CVBFilterControls.h"
#include "host/framework/CVBRecordFilterBar.h"
#include "host/reporting/ReportButton.h"

#include <QString>
#include <functional>
#include <memory>

class TQVCustomRecordSet;
class TQVRecordSet;
class TSettingsStore;

// One status of the invoices: switched on, it lists those of its choice. The approval status: ready for
// approval (not approved, assigned) or approved; the delivery status: ready for delivery (approved, not
// delivered) or delivered; the assignment: the unassigned ones (the check box is its switch).
class TInvoiceStateFilter : public TCVBCustomFilterControl {
public:
  enum TKind { ikApproval, ikDelivery, ikAssignment };
  enum { chReady = 0, chDone = 1 };
  explicit TInvoiceStateFilter(TKind AKind) : Kind(AKind) {}
  const TKind Kind;
  bool On = false;
  int Choice = chReady;

  bool Narrows() const override { return On; }
  void AddConditions(TDBSchemaFilters& AFilters) const override;
  // Switches the status off; the choice stays.
  void Clear() override { On = false; }
  void Store(QDataStream& AOut) const override;
  bool Restore(QDataStream& AIn, int AVersion) override;
};

class TfrmPluginPremiumInvoices {
public:
  static const char* const InvoiceSearchMode;   // the quick-search mode of the invoice number
  static const char* const ContractSearchMode;  // that of the contract number
  static const char* const FieldSettingsID;     // the invoices' field settings
  static const char* const DetailsCategoryID;   // their category shown under "Details"

  TfrmPluginPremiumInvoices();
  ~TfrmPluginPremiumInvoices();

  void SetLanguage(const QString& ALanguage) { FLanguage = ALanguage; }
  const QString& Language() const { return FLanguage; }
  QString Text(const QString& AKey) const;
  QString Caption() const { return Text(QStringLiteral("frmPluginPremiumInvoices")); }

  TQVRecordSet& Invoices() const { return *qvrsContractInvoices; }
  TCVBRecordFilterBar& FilterBar() const { return *FFilterBar; }
  TInvoiceStateFilter& ApprovalFilter() const { return *FApproval; }
  TInvoiceStateFilter& DeliveryFilter() const { return *FDelivery; }
  TInvoiceStateFilter& AssignmentFilter() const { return *FAssignment; }
  TCVBQuickSearchFilter& InvoiceSearch() const { return *FInvoiceSearch; }
  TCVBQuickSearchFilter& ContractSearch() const { return *FContractSearch; }

  // The filters' captions in the language.
  void InitializeUIState();
  // Reads the invoices under the filters; later shows read them again when stale.
  void ExecuteFilters();
  void AfterShow(bool AFirst);
  void StoreFilters(TSettingsStore& ASettings) const;
  bool RestoreFilters(TSettingsStore& ASettings);

  // "Freigeben": the selected invoices (every listed one when all are selected), else the focused one.
  void ApproveSelectedInvoices();
  void ApproveInvoices(TQVCustomRecordSet& ARecordSet);
  // One invoice: refused (a user message) when it has no contract or is approved already; else the
  // approval date and person, the contract's premium from the invoices of the period and the invoice row
  // are written in one transaction: a failure leaves invoice and contract as they were.
  void ApproveInvoice(TQVCustomRecordSet& ARecordSet, int ARecNo);

  // Button states: "Freigeben" and "Versenden" a focused invoice; "Liste" and the automatic assignment an
  // open list; "Police öffnen" a focused invoice with a contract.
  bool HasFocusedInvoice() const { return FocusedID() > 0; }
  bool IsListOpen() const;
  bool CanOpenContract() const;
  // Tells the widget that the button states changed (a contract was set on the row).
  std::function<void()> OnButtonsStatesChanged;

  // "Police öffnen": the contract in the contract editor; without one the user is told so.
  void OpenContract();
  // "Automatisch Zuordnung ausführen": the unassigned invoices of the list matched to contracts.
  void AutoAssign();
  // Add and edit through the invoice editor (non-modal; the list is read again when it was saved).
  void AddInvoice();
  void EditInvoice();

  // The reports: single invoices with their delivery ("Versenden") and the list ("Liste"; its report
  // query "ContractInvoice" gets the list's own rows).
  TReportButton& DeliveryReport() { return FDeliveryReport; }
  TReportButton& ListReport() { return FListReport; }
  // The list's records for the report query AQueryName, nullptr for another query.
  TQVCustomRecordSet* ReportRecordSet(const QString& AQueryName) const;
  // After an item of a delivery: its invoices are marked delivered (now, by the user) and the list read again.
  void DeliveredItem(const QList<qint64>& AInvoiceIDs);
  std::function<QVariant(TQVRecordSet* ARecordSet)> RecordSetDeliveryData;

  // "Details": the invoice's fields of the details category (a default set when none are arranged).
  QStringList DetailFields() const;
  // "Dokumente": the folder of the focused invoice's documents ("" without an invoice).
  QString DocumentFolder() const;

  // The editors' position on screen.
  int PositionX = 0;
  int PositionY = 0;

private:
  void EditInvoiceAction(int AAction);
  qint64 FocusedID() const;

  QString FLanguage = QStringLiteral("de");
  std::unique_ptr<TQVRecordSet> qvrsContractInvoices;
  std::unique_ptr<TCVBRecordFilterBar> FFilterBar;
  std::shared_ptr<TInvoiceStateFilter> FApproval;
  std::shared_ptr<TInvoiceStateFilter> FDelivery;
  std::shared_ptr<TInvoiceStateFilter> FAssignment;
  std::shared_ptr<TCVBQuickSearchFilter> FInvoiceSearch;
  std::shared_ptr<TCVBQuickSearchFilter> FContractSearch;
  TReportButton FDeliveryReport;
  TReportButton FListReport;
};
