#pragma once
// The sales partners form ("Vertriebspartner"): on the left the sales-partner tree of the user's scope
// (search, count, print, expand and collapse, moves with right 101), the dealers (right 111, finance
// installations) and the company (right 110); on the right the person chosen there on five tabs:
// settings (calculation settings, commission levels, calculation parameters, level history, special
// participations), accounts (right 100; bookings written with right 112), payouts (right 108; written with
// right 113), products (sales partners, with the contracts form's right) and downline (right 104).
#include "plugins/src/persons-ui/_PersonStructureViewer.h"
#include "plugins/src/shared/_PersonStructure.h"

#include "host/framework/CustomDataSource.h"
#include "host/reporting/ReportButton.h"
#include "host/rtl/DateTime.h"

#include <QString>
#include <functional>
#include <memory>

class TQVCustomRecordSet;
class TQVRecordSet;
class TfrmPluginPersons;

// The commission levels of the person shown: the default level (the person's "level") and one row per
// career module, their levels from "nwm_personcarreerlevels". Columns: 0 the plan, 1 the level.
class TPersonCarreerPlanSettings : public TCustomDataSource {
public:
  explicit TPersonCarreerPlanSettings(TfrmPluginPersons* AOwner) : FOwner(AOwner) {}
  void LoadModules();
  // Reads the levels of the settings row's person (again when forced or another person).
  void LoadForRecordSet(TQVCustomRecordSet* AAddressRecordSet, bool AForce);
  const QList<TPersonCarrerLevel>& Items() const { return FItems; }

  int RowCount() const override { return FItems.size(); }
  QList<int> ColumnTags() const override { return {0, 1}; }
  QString ColumnCaption(int ATag) const override;
  QVariant Value(int ARow, int ATag) const override;
  bool IsEditable(int ARow, int ATag) const override;
  // The level entered: the default writes the person's "level", a module's level 0 or empty deletes its row.
  void SetValue(int ARow, int ATag, const QVariant& AValue) override;

private:
  TfrmPluginPersons* FOwner;
  QList<TPersonCarrerLevel> FItems;
};

// The calculation parameters of the person shown: a row per parameter type, its value the person's own or
// the type's default. Columns: 0 the parameter, 1 the value.
class TPersonCalcParameters : public TCustomDataSource {
public:
  explicit TPersonCalcParameters(TfrmPluginPersons* AOwner) : FOwner(AOwner) {}
  void LoadTypes();
  void Changed();

  int RowCount() const override;
  QList<int> ColumnTags() const override { return {0, 1}; }
  QString ColumnCaption(int ATag) const override;
  QVariant Value(int ARow, int ATag) const override;
  bool IsEditable(int ARow, int ATag) const override;
  // Empty deletes the person's value (the default shows again), any other number is stored.
  void SetValue(int ARow, int ATag, const QVariant& AValue) override;

private:
  int PersonRow(int ATypeRow) const;
  TfrmPluginPersons* FOwner;
};

class TfrmPluginPersons {
public:
  // The left pages and the right tabs, in order.
  enum TPersonsPage { ppSellingPartners, ppDealers, ppCompany };
  enum TDetailPage { dpSettings, dpAccounts, dpPayOuts, dpProducts, dpDownline };

  TfrmPluginPersons();
  ~TfrmPluginPersons();

  void SetLanguage(const QString& ALanguage) { FLanguage = ALanguage; }
  const QString& Language() const { return FLanguage; }
  QString Text(const QString& AKey) const;
  QString Caption() const { return Text(QStringLiteral("frmPluginPersons")); }

  TCustomPersonStructureViewer& Tree() { return FTree; }
  TQVRecordSet& Addresses() const { return *qvrsAddresses; }
  TQVRecordSet& Settings() const { return *qvrsAddressFields; }
  TQVRecordSet& Dealers() const { return *qvrsDealers; }
  TQVRecordSet& AccountRecords() const { return *qvrsAccountRecords; }
  TQVRecordSet& PayOutRecords() const { return *qvrsPayOutRecords; }
  TQVRecordSet& ProductTypes() const { return *qvrsProductTypes; }
  TQVRecordSet& Products() const { return *qvrsProducts; }
  TQVRecordSet& Downline() const { return *qvrsFlatPersonStruct; }
  TQVRecordSet& CarreerLevels() const { return *qvrsPersonCarreerLevels; }
  TQVRecordSet& LevelHistory() const { return *qvrsPersonLevelHistory; }
  TQVRecordSet& CalcParams() const { return *qvrsPersonCalcParams; }
  TQVRecordSet& CalcParameterTypes() const { return *qvrsCalcParameterTypes; }
  TQVRecordSet& ProvParticipiants() const { return *qvrsProvParticipiants; }
  TPersonCarreerPlanSettings& CarreerPlanSettings() { return FPersonCarreerPlanSettings; }
  TPersonCalcParameters& PersonCalcParameters() { return FPersonCalcParameters; }

  // The rights: what is shown and what is written.
  void InitializeUIState();
  bool AccountsVisible() const { return FAccountsVisible; }
  bool PayOutsVisible() const { return FPayOutsVisible; }
  bool ProductsAllowed() const { return FProductsAllowed; }
  bool ProductsVisible() const { return FProductsAllowed && FPersonsPage == ppSellingPartners; }
  bool DownlineVisible() const { return FDownlineVisible; }
  bool DealersVisible() const { return FDealersVisible; }
  bool CompanyVisible() const { return FCompanyVisible; }
  bool CalcParamsVisible() const { return FCalcParamsVisible; }
  bool CarreerEditable() const { return FCarreerEditable; }
  bool StructureEditable() const { return FStructureEditable; }
  // The tabs hidden for a right the user lacks, each with the right that shows it (its caption and
  // MODULE/NUMBER) and that an administrator can grant it; empty when every tab shows.
  QString HiddenTabsText() const;
  // The first show hands the tree the structure of the user's scope and shows its first person; later shows
  // take a changed structure and read the person again.
  void AfterShow(bool AFirst);
  // Posts the settings edited; a refusal is raised and the row stays being edited. A person chosen in the
  // tree while the shown person's settings cannot be stored is not shown: the tree goes back to him.
  void SaveFormData();
  // The person's settings row in edit (appended when the person has none).
  void EditSettings();
  // Drops the user's change of the settings (one another clerk's change refused) and reads the person's
  // settings as stored now ("Verwerfen" of the settings panel).
  void DiscardSettings();

  // The page on the left and the tab on the right the user chose.
  void SetPersonsPage(TPersonsPage APage);
  TPersonsPage PersonsPage() const { return FPersonsPage; }
  void SetDetailPage(TDetailPage APage);
  TDetailPage DetailPage() const { return FDetailPage; }

  // The person shown (-1: none) and its name for the header.
  qint64 ActivePersonID() const { return FActivePersonID; }
  QString HeaderText() const;
  void ShowSellingPartner(qint64 AID);
  void ShowDealer();
  void ShowCompany();
  // The company tab: the installation's company (an address an administrator chooses), or why there is
  // none and where it is set.
  QString CompanyText() const;
  static bool MayChooseCompany();
  QString ChooseCompanyRefusal() const;
  // Names the address AAddressID the installation's company (administrators) and shows it.
  void ChooseCompany(qint64 AAddressID);
  // "%d %s": the persons in the structure and the sales partners' name.
  QString CountText() const;
  QString PrintTitle() const { return Text(QStringLiteral("IDS_VPSPRN")); }
  QString ProductsCaption() const;

  // "Aus Struktur entfernen": enabled with the right and a person selected; asks first.
  bool CanRemoveFromStruct() const;
  void RemoveFromStruct();

  // Accounts: the period (MinDateTime: open) and account type (-1: every type) of the bookings; the balance.
  void SetAccountFilter(TDateTime AFrom, TDateTime ATo, qint64 AAccountTypeID);
  TDateTime AccountFrom() const { return FAccountFrom; }
  TDateTime AccountTo() const { return FAccountTo; }
  QString AccountSumText() const { return FAccountSumText; }
  void UpdateAccountSum();
  // The focused booking may be changed, copied or deleted (no calculation pass made it).
  bool IsManualBooking(int ARecNo) const;
  // The contract of a booking (-1: none).
  qint64 BookingContractID(int ARecNo) const;

  // Deleting a payout a calculation pass made is refused with IDS_CANTDLCPBK (raised).
  void CheckPayOutDelete(int ARecNo) const;

  // Downline: with or without the person itself; a row's person chosen in the tree.
  void SetIncludeSelfInDownline(bool AInclude);
  bool IncludeSelfInDownline() const { return FIncludeSelf; }
  void SelectDownlinePerson(int ARecNo);

  // Products: the contracts of the focused product type (of the person, for sales partners).
  void ShowProductsOfType();

  // Report popups "Kontoauszug" (the person's bookings of the period, CRM delivery to the person) and
  // "Downline" (the downline rows, the balance on DownlineDate); each sets the report parameters first.
  TReportButton& AccountReport() { return btnRepAccount; }
  TReportButton& DownlineReport() { return btnRepDownline; }
  void SetDownlineDate(TDateTime ADate) { FDownlineDate = ADate; }
  TDateTime DownlineDate() const { return FDownlineDate; }

  // "QVXML Kontoauszug": the statement of the person last shown, for the period of the bookings.
  void ExportStatementQVXML(const QString& AFileName);

  // Told when the person shown, the tree's count or the balance changed.
  std::function<void()> OnChanged;
  // Asked before another person, page or tab is shown while the shown person's rows are settled: false
  // keeps everything as it is (the screen asks the form's question; without it pending rows are stored).
  std::function<bool()> OnAskSave;

private:
  void Changed() {
    if (OnChanged) OnChanged();
  }
  // OnAskSave, raising EAbort when the clerk stays.
  void AskSave();
  void SetActiveRecordSet(qint64 AID, TPersonsPage AKind);
  void RefreshDetailPage(bool AForce);
  void RefreshBookings();
  static void OpenOrRefresh(TQVCustomRecordSet& ARecordSet);

  QString FLanguage = QStringLiteral("de");
  TCustomPersonStructureViewer FTree;
  std::unique_ptr<TQVRecordSet> qvrsAddresses;
  std::unique_ptr<TQVRecordSet> qvrsAddressFields;
  std::unique_ptr<TQVRecordSet> qvrsDealers;
  std::unique_ptr<TQVRecordSet> qvrsAccountRecords;
  std::unique_ptr<TQVRecordSet> qvrsPayOutRecords;
  std::unique_ptr<TQVRecordSet> qvrsProductTypes;
  std::unique_ptr<TQVRecordSet> qvrsProducts;
  std::unique_ptr<TQVRecordSet> qvrsFlatPersonStruct;
  std::unique_ptr<TQVRecordSet> qvrsPersonCarreerLevels;
  std::unique_ptr<TQVRecordSet> qvrsPersonLevelHistory;
  std::unique_ptr<TQVRecordSet> qvrsPersonCalcParams;
  std::unique_ptr<TQVRecordSet> qvrsCalcParameterTypes;
  std::unique_ptr<TQVRecordSet> qvrsProvParticipiants;
  TPersonCarreerPlanSettings FPersonCarreerPlanSettings{this};
  TPersonCalcParameters FPersonCalcParameters{this};
  TReportButton btnRepAccount;
  TReportButton btnRepDownline;
  TDateTime FDownlineDate = MinDateTime;
  TPersonsPage FPersonsPage = ppSellingPartners;
  TDetailPage FDetailPage = dpSettings;
  qint64 FActivePersonID = -1;
  bool FDetailLoadingOK = false;
  bool FAccountsVisible = false;
  bool FPayOutsVisible = false;
  bool FPayOutsWritable = false;
  bool FProductsAllowed = false;
  bool FDownlineVisible = false;
  bool FDealersVisible = false;
  bool FCompanyVisible = false;
  bool FCalcParamsVisible = false;
  bool FCarreerEditable = false;
  bool FStructureEditable = false;
  bool FIncludeSelf = false;
  int FFilterEditUpdateCount = 0;
  int FAddressVariable = -1;
  int FAccountVariable = -1;
  TDateTime FAccountFrom = MinDateTime;
  TDateTime FAccountTo = MinDateTime;
  qint64 FAccountTypeID = -1;
  QString FAccountSumText = QStringLiteral("0.00");
};
