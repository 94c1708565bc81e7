#pragma once
// The contracts form ("Policenübersicht"): every contract of the user's scope under a filter bar (product
// lines, which decide the schema and columns; a period over the date fields ticked; contract states, now
// or in their history; a sales partner with or without the structure below; society, customer and insured
// person; contract products; the quick search), the bookings of the focused contract on up to three tabs
// (sales provisions and gross bookings read-only; the contract account with hand-made bookings that the
// calculation takes into a pass at once), and the contract actions: edit, assign a customer or products,
// move the selected contracts to another product line.
#include "plugins/src/persons-ui/_PersonStructureViewer.h"

#include "host/framework/CVBFilterControls.h"
#include "host/framework/CVBRecordFilterBar.h"
#include "host/reporting/ReportButton.h"
#include "host/rtl/DateTime.h"
#include "host/rtl/Format.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>

class IQVRecordSetControl;
class TContractListReportRows;
class TQVCustomRecordSet;
class TQVRecordSet;
class TSettingsStore;

// The contract states: the ticked states now ("Aktueller Status"), in the state history (within the
// period when one is set) or both. No state ticked: the contracts in none of the listed states, those
// without a state among them.
class TContractStateFilter : public TCVBCustomFilterControl {
public:
  enum TMode { smCurrent = 0, smHistory, smCurrentAndHistory };
  static constexpr int MaxStates = 64;
  struct TState {
    qint64 ID = 0;
    QString Caption;
    bool Checked = true;
  };
  QList<TState> States;
  TMode Mode = smCurrent;
  const TCVBPeriodPresetFilter* Period = nullptr;  // the history's period
  std::function<void(bool AOn)> SetSwitch;         // the filter's switch, set by a stored block of version 1

  // Reads the states (every one ticked), at most MaxStates.
  void Load(TQVCustomRecordSet& AStates);
  QList<qint64> CheckedIDs() const;

  // Every state ticked, read now: no restriction (contracts without state too).
  bool Narrows() const override;
  void AddConditions(TDBSchemaFilters& AFilters) const override;
  // Cleared: every state ticked.
  void Clear() override;
  int StoreVersion() const override { return 2; }
  void Store(QDataStream& AOut) const override;
  bool Restore(QDataStream& AIn, int AVersion) override;
};

// The sales partner chosen in the tree (with the whole structure below it when asked); its stored block
// is of version 2, version 1 carrying the switch first.
// Cleared (as at the start): the whole structure with nobody chosen, which restricts nothing.
class TContractPersonFilter : public TCVBPersonTreeFilter {
public:
  TContractPersonFilter() : TCVBPersonTreeFilter(QStringLiteral("ownerid")) { WholeStructure = true; }
  void Clear() override {
    SelectedID = -1;
    WholeStructure = true;
  }
  std::function<void(bool AOn)> SetSwitch;
  int StoreVersion() const override { return 2; }
  void Store(QDataStream& AOut) const override;
  bool Restore(QDataStream& AIn, int AVersion) override;
};

// The contract products chosen: contracts holding one of them.
class TContractTypedProductsFilter : public TCVBBreadcrumbFilter {
public:
  TContractTypedProductsFilter() : TCVBBreadcrumbFilter(QStringLiteral("id")) {}
  void AddConditions(TDBSchemaFilters& AFilters) const override;
};

class TfrmPluginQVNWMProducts {
public:
  static const QString DefaultSchema;  // "nwm_products_allfields"
  // The booking tabs, in order.
  enum TBookingPage { bpPersonPayments = 0, bpBruttoPayments, bpContractPayments };

  TfrmPluginQVNWMProducts();
  ~TfrmPluginQVNWMProducts();

  void SetLanguage(const QString& ALanguage) { FLanguage = ALanguage; }
  const QString& Language() const { return FLanguage; }
  QString Text(const QString& AKey) const;
  QString Caption() const;
  TFormatSettings FormatSettings() const;

  TQVRecordSet& Products() const { return *qvrsProducts; }
  TQVRecordSet& AccountRecords() const { return *qvrsAccountRecords; }
  TQVRecordSet& BruttoRecords() const { return *qvrsProductBruttoRecords; }
  TQVRecordSet& ContractAccount() const { return *qvrsContractAccount; }
  TQVRecordSet& ProductTypes() const { return *qvrsProductTypes; }
  TCVBRecordFilterBar& FilterBar() const { return *FFilterBar; }
  TCVBPeriodPresetFilter& Period() const { return *FPeriod; }
  TContractStateFilter& States() const { return *FStates; }
  TContractPersonFilter& Person() const { return *FPerson; }
  TContractTypedProductsFilter& TypedProducts() const { return *FTypedProducts; }
  TCVBQuickSearchFilter& Search() const { return *FSearch; }
  // The sales-partner tree of the filter (never edited here).
  TCustomPersonStructureViewer& Tree() { return FTree; }
  int ProductLinesIndex() const;  // the bar's check list of product lines

  // Rights and installation modes: the booking tabs shown, the finance columns and the export.
  void InitializeUIState();
  // The report sources of "Liste drucken" (with right 115) and "Versenden" alone (the address card's page).
  void InitializeReports();
  bool AccountsEnabled() const { return FAccountsEnabled; }
  bool BookingPageVisible(TBookingPage APage) const { return FPageVisible[APage]; }
  bool FinanceMode() const { return FFinance; }
  bool ListReportAllowed() const { return FListReportAllowed; }
  bool ExportAllowed() const { return FExportAllowed; }
  // The first show empties the booking dates and reads the contracts; later shows read what changed.
  void AfterShow(bool AFirst);

  // The schema of the ticked product lines: the one schema they share ("nwm_products_allfields" when they
  // have none or differ; lines without schema do not count).
  QString ContractSchemaName() const;
  // Puts the contracts on that schema (when forced or another): period fields, columns, reading. True
  // when the contracts were read.
  bool ApplyContractSchema(bool AForce);
  // The columns of the contract grid: the product type, then the field groups of the ticked lines'
  // field settings, or every field of the schema.
  const QStringList& ContractColumns() const { return FColumns; }
  void BuildContractColumns();
  // The date fields of the period for the schema (nothing when it is the one loaded).
  void LoadPeriodFields(const QString& ASchema);
  // Reads the contracts under the filters; BeforeRefreshRecordSet first.
  void ExecuteFilters();
  void StoreFilters(TSettingsStore& ASettings) const;
  bool RestoreFilters(TSettingsStore& ASettings);
  // The choices of a look-up filter of the bar ("id=text").
  QStringList LookupChoices(const QString& AField) const;
  // "%d Datensätze" over the contracts.
  QString RecordInfo() const;
  bool IsInOverallPeriod(int ARecNo, int AField) const;

  // The focused contract (-1: none) and what may be done with it.
  qint64 FocusedContractID() const;
  bool CanWriteFocused() const;
  // Edit in the contract editor (non-modal; the list is read again when it closes); ACustomerID: the
  // editor's customer (-1: the contract's).
  void EditContract(qint64 ACustomerID = -1);
  // "Kunde zuordnen...": the customer chosen for the focused contract, saved.
  void AssignCustomer(qint64 ACustomerID);
  // "Kunde zuordnen..." as the user runs it: the address module's selection dialog ("Kunde", "Kunde für
  // Police", starting at the contract's customer); the address chosen is assigned. False when cancelled.
  static const QString CustomerDialogIdentifier;
  bool SelectCustomer();
  // "Neuer Vertrag": the customer chosen in the address module's selection dialog (starting at the focused
  // contract's customer), then a new contract of the product line for him in the contract editor; the list
  // is read again when it was saved. False when no customer was chosen.
  bool AddContract(qint64 AProductTypeID);
  // Whether the user may add contracts (the contracts' write right).
  bool CanAddContract() const;
  // "Produkte zuordnen": the multi-detail editor over the selected contracts; the list read again on OK.
  void AssignProducts();
  // "Sparte ändern": the product type of every selected contract the user may write (the focused one when
  // none is selected), after IDS_ASKCHPT; one save, cancelled whole when the user cancels the progress.
  bool ChangeProductType(qint64 AProductTypeID, const QString& ACaption);
  // "Markierte Police(n)": the selected contracts (the focused one when none is selected) exported by the
  // exchange definition AMXCFile (empty: the plain export) into AFileName.
  static const char* const ExportCollection;
  QList<qint64> SelectedContractIDs() const;
  void ExportSelected(const QString& AFileName, const QString& AMXCFile, const QString& APartName);
  // "Sondervereinbarungen": the calculation modules offering special agreements (their titles).
  QStringList SpecialAgreementModules() const;
  void ShowSpecialAgreements(int AIndex);

  // Bookings of the focused contract on the active tab, within the booking dates (MinDateTime: open).
  void SetBookingPage(TBookingPage APage);
  TBookingPage BookingPage() const { return FBookingPage; }
  void SetBookingDates(TDateTime AFrom, TDateTime ATo);
  TDateTime BookingFrom() const { return FBookingFrom; }
  TDateTime BookingTo() const { return FBookingTo; }
  // "Einen Monat zurück" (-1), "Einen Monat vorwärts" (1); "Ganzes aktuelles Jahr".
  void StepBookingMonth(int ADelta);
  void BookingWholeYear();
  void RefreshBookings();
  // Columns shares and sharevaldate: finance installations, product types broken down by shares.
  bool SharesVisible() const { return FSharesVisible; }
  QString AccountSumText() const { return FAccountSumText; }
  // A contract-account row entered by hand (no execution made it): background grey, deletable.
  bool IsManualBooking(int ARecNo) const;
  bool CanDeleteBooking() const;
  // Deletes the focused hand-made booking with its pass after IDS_ASKDELBK (refused: the row stays).
  void DeleteBooking();

  // Report popups: "Liste drucken" (contract lists), "Versenden" (single contracts), "Kontoauszug" and
  // "Einzelbuchung" of the contract account.
  TReportButton& ListReport() { return FListReport; }
  TReportButton& SendReport() { return FSendReport; }
  TReportButton& StatementReport() { return FStatementReport; }
  TReportButton& BookingReport() { return FBookingReport; }

  // Told when the contracts, the focused contract or its bookings changed.
  std::function<void()> OnChanged;
  // The editor's position on screen.
  int PositionX = 0;
  int PositionY = 0;

private:
  void Changed() {
    if (OnChanged) OnChanged();
  }
  void LoadProductLines();
  void BookingAdded(qint64 AID);
  void CheckBookingDelete();
  void UpdateAccountSum();
  QList<int> SelectedOrFocusedRows() const;
  TQVRecordSet* BookingSet(TBookingPage APage) const;

  QString FLanguage = QStringLiteral("de");
  TCustomPersonStructureViewer FTree;
  std::unique_ptr<TQVRecordSet> qvrsProducts;
  std::unique_ptr<TQVRecordSet> qvrsAccountRecords;
  std::unique_ptr<TQVRecordSet> qvrsProductBruttoRecords;
  std::unique_ptr<TQVRecordSet> qvrsContractAccount;
  std::unique_ptr<TQVRecordSet> qvrsProductTypes;
  std::unique_ptr<TCVBRecordFilterBar> FFilterBar;
  std::shared_ptr<TCVBPeriodPresetFilter> FPeriod;
  std::shared_ptr<TContractStateFilter> FStates;
  std::shared_ptr<TContractPersonFilter> FPerson;
  std::shared_ptr<TContractTypedProductsFilter> FTypedProducts;
  std::shared_ptr<TCVBQuickSearchFilter> FSearch;
  std::unique_ptr<TContractListReportRows> FListRows;  // the contracts "Liste drucken" prints
  std::unique_ptr<IQVRecordSetControl> FAccountWatch;  // tells BookingAdded of a new row written
  TReportButton FListReport;
  TReportButton FSendReport;
  TReportButton FStatementReport;
  TReportButton FBookingReport;
  QStringList FColumns;
  bool FShown = false;
  bool FAccountsEnabled = false;
  bool FPageVisible[3] = {false, false, false};
  bool FFinance = false;
  bool FListReportAllowed = false;
  bool FExportAllowed = false;
  bool FSharesVisible = false;
  TBookingPage FBookingPage = bpContractPayments;
  TDateTime FBookingFrom = MinDateTime;
  TDateTime FBookingTo = MinDateTime;
  QString FAccountSumText;
};
