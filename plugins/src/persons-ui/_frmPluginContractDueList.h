#pragma once
// The contract due list ("Policenablaufliste"): contracts that need attention soon — a task due, the
// end of the contract, the yearly main settlement or a pending cancellation at the previous insurer, each
// within its days — narrowed by product types, contract states, the sales partner (with or without his
// downline), society, customer and insured person. The list's schema and columns follow the product
// types ticked. From the list the user edits or closes a contract, opens the customer, prints lists and
// sends single contracts.
#include "host/framework/CVBFilterControls.h"
#include "host/framework/CVBRecordFilterBar.h"
#include "host/reporting/ReportButton.h"
#include "host/reporting/ReportingPlugin.h"
#include "host/rtl/DateTime.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TQVCustomRecordSet;
class TQVRecordSet;
class TSettingsStore;

// The expiry criteria, each within its days: "Aufgabe fällig am" (the task's due date), "Ablaufdatum"
// (the stop date of a contract not quit; the open-end mark is no stop date), "Hauptfälligkeit" (the main
// settlement's month and day) and the pending cancellations at the previous insurer (fields the list's
// schema has). Each criterion is one alternative.
class TDueListPeriodFilter : public TCVBCustomFilterControl {
public:
  // A stop date at or before this mark is the open end: no stop date.
  static constexpr TDateTime OpenEndStopDate = -657433.0;
  bool DueDate = true;
  int DueDateDays = 5;
  bool EndDate = true;
  int EndDateDays = 30;
  bool MainSettlement = false;
  int MainSettlementDays = 30;  // at most 365
  bool CancellationRequired = false;
  // Whether the list's schema has a field (the cancellation criterion asks).
  std::function<bool(const QString& AField)> HasField;

  bool HasPeriodCriterion() const { return DueDate || EndDate || MainSettlement || CancellationRequired; }
  bool Narrows() const override { return HasPeriodCriterion(); }
  void AddConditions(TDBSchemaFilters& AFilters) const override;
  // Back to the due date ticked, end date and main settlement unticked.
  void Clear() override;
  void Store(QDataStream& AOut) const override;
  bool Restore(QDataStream& AIn, int AVersion) override;

  // The conditions of "Ablaufdatum" and "Hauptfälligkeit" (shared with the start page's lists), each an
  // alternative (a group linked by ALink) of its own.
  static void AddEndDateConditions(TDBSchemaFilters& AFilters, TDateTime ANow, int ADays, TQVFilterLink ALink);
  static void AddMainSettlementConditions(TDBSchemaFilters& AFilters, TDateTime AToday, int ADays, TQVFilterLink ALink);
};

// The sales partner's contracts, with his downline or without; nobody chosen adds nothing.
class TDueListStructureFilter : public TCVBPersonTreeFilter {
public:
  TDueListStructureFilter() : TCVBPersonTreeFilter(QStringLiteral("ownerid")) {}
  bool Narrows() const override { return SelectedID > 0; }
};

class TfrmPluginContractDueList {
public:
  static const char* const DefaultSchema;  // "nwm_products_allfields"

  TfrmPluginContractDueList();
  ~TfrmPluginContractDueList();

  void SetLanguage(const QString& ALanguage) { FLanguage = ALanguage; }
  QString Text(const QString& AKey) const;
  QString Caption() const { return Text(QStringLiteral("frmPluginContractDueList")); }

  TQVRecordSet& Contracts() const { return *qvrsContracts; }
  TCVBRecordFilterBar& FilterBar() const { return *FFilterBar; }
  TDueListPeriodFilter& Period() const { return *FPeriod; }
  TDueListStructureFilter& Structure() const { return *FStructure; }
  // The bar's check list or look-up on the field (prtypeid, contractstateid, societyid, customerid,
  // insuredaddressid).
  TCVBRecordFilter& FieldFilter(const QString& AField) const { return FFilterBar->Filter(FFilterBar->IndexOf(AField)); }

  // The check lists' entries (the engine's product types, the contract states) and the captions.
  void InitializeUIState();
  // Lists the contracts under the filters; without a criterion the list is closed.
  void ExecuteFilters();
  void AfterShow(bool AFirst);
  void StoreFilters(TSettingsStore& ASettings) const;
  bool RestoreFilters(TSettingsStore& ASettings);

  bool HasPeriodCriterion() const { return FPeriod->HasPeriodCriterion(); }
  // The ticked product types' schema: the first one's, none when two differ, the default without any.
  QString DueListSchemaName() const;
  // Sets the schema and its columns (forced, or when the schema changed) and opens the list; answers
  // whether it changed anything.
  bool ApplyDueListSchema(bool AForce);
  // The columns: the product type, then each ticked type's field category (its own, else the default
  // one) or the settings' default fields; all fields of the schema when none come.
  void BuildDueListColumns();
  const QStringList& Columns() const { return FColumns; }
  // The list report's identifier (the schema's report number; "" none).
  const QString& ListReportIdentifier() const { return FListReportIdentifier; }

  // The caption above the list ("n Datensätze"), "" while the list is closed.
  QString RecordCountCaption() const;
  bool HasFocusedContract() const;
  // "Abschliessen": the quit-contract dialog for the focused contract; the list is read again after it.
  void CloseOrContinueContract();
  // "Kunde öffnen": the focused contract's customer (nothing without one).
  bool CanOpenCustomer() const;
  void OpenCustomer();
  // Edit: the focused contract in the contract editor.
  void EditContract();
  // The same for the focused row of any list of contracts (the start page's too): whether it names a
  // customer, the customer's address, the contract in the contract editor (the list read again when saved).
  static bool CanOpenCustomerOf(const TQVRecordSet& AContracts);
  static void OpenCustomerOf(const TQVRecordSet& AContracts);
  static void EditContractOf(TQVRecordSet& AContracts, int APositionX, int APositionY);

  TReportButton& ListReport() { return FListReport; }
  TReportButton& ContractReport() { return FContractReport; }
  std::function<QVariant(TQVRecordSet* ARecordSet)> RecordSetDeliveryData;
  // The list's rows for the list report's query "a", nullptr for another query.
  TQVCustomRecordSet* ReportRecordSet(const QString& AQueryIdentifier) const;
  // Tells the widget that the columns were built again.
  std::function<void()> OnColumnsChanged;
  int PositionX = 0;
  int PositionY = 0;

private:
  qint64 FocusedID() const;
  QList<qint64> TickedProductTypes() const;

  QString FLanguage = QStringLiteral("de");
  std::unique_ptr<TQVRecordSet> qvrsContracts;
  std::unique_ptr<TCVBRecordFilterBar> FFilterBar;
  std::shared_ptr<TDueListPeriodFilter> FPeriod;
  std::shared_ptr<TDueListStructureFilter> FStructure;
  std::shared_ptr<TCVBQuickSearchFilter> FContractSearch;
  std::shared_ptr<TCVBQuickSearchFilter> FSearch;
  QStringList FColumns;
  QList<qint64> FColumnTypes;  // the types the columns were built for
  QString FListReportIdentifier;
  bool FSchemaApplied = false;
  bool FListHooked = false;
  decltype(TReportingPlugin::OnCustomRecordSet) FModuleCustomRecordSet;
  TReportButton FListReport;
  TReportButton FContractReport;
};
