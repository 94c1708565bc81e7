/*
 * Drives the form that ties one commission row, FCommissionRS at FCommissionRecNo, to a customer,
 * a society, a contract and an expected payment period. For each group, FEdit holds the proposed
 * id and FTaken holds whether that id is already written to the row. LoadCommission fills the
 * groups from the row's guessed ids or by searching for its names, and Apply writes or releases
 * one group, closing the form once every group is taken. ShowItem picks a page for an item of the
 * commission calculator: the forecast page lists commissions that may fit the item's contract,
 * filtered by AvailableFilter, and can assign one or append a new one. Expectation edits and
 * contract edits reload the calculator's assignment data and find the row again by its id, while
 * lock counters keep those reloads from reloading the groups or replacing the chosen contract.
 */
#include "plugins/src/generalcalc-ui/_CommissionToContractAssignment.h"

#include "plugins/src/generalcalc-ui/_CommissionAssignmentCalculator.h"
#include "plugins/src/generalcalc/_dmCalvaneMain.h"
#include "plugins/src/shared/_ContractPayModePeriodData.h"

#include "host/calc/INWMCalcExtFunc.h"
#include "host/data/AccessScope.h"
#include "host/data/DataChangeNotifyManager.h"
#include "host/data/Database.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/MainInterface.h"
#include "host/framework/QVFilterHandlerClient.h"
#include "host/modules/AddressImport.h"
#include "host/modules/AdrivoPlugin.h"
#include "host/qvxml/NamedVariantList.h"
#include "host/rtl/Format.h"
#include "host/rtl/Variant.h"

#include <optional>

namespace {
// Both address look-ups use this schema, and contracts are listed from the expected-commission
// contract look-up.
const QString AddressLookup = QStringLiteral("adrivo_simpleadr_lookup");
const QString ContractLookup = QStringLiteral("nwmgc_contract_expectedcommission");
// ProductsFilter looks for the quick search mode with this identifier among the contract look-up's
// modes.
const TGUID ContractNumberSearch = TGUID::fromString(QLatin1String("{E3E8A71E-55FD-4BDC-A98A-94BEA418076D}"));

TFormatSettings Formats() {
  IMainInterface* main = HostMainInterface();
  return main ? main->FormatSettings() : TFormatSettings::Invariant();
}
QString Amount(const char* AFormat, double AValue) { return FormatFloat(QLatin1String(AFormat), AValue, Formats()); }
TDateTime DateOf(const QVariant& AValue) { return VarToDateTimeDef(AValue); }
// The premium period of a date (the first one for earlier dates); a contract without start has none.
TContractPayModePeriodItem* PremiumPeriod(const TContractPayModeContractItem& AContract, TDateTime ADate) {
  TContractPayModePeriodItem* period = AContract.PeriodOfDate(ADate, false);
  // A period whose PeriodDate is still MinDateTime counts as none, and callers then report
  // IDS_NOVCPFPF.
  return period && period->PeriodDate > MinDateTime ? period : nullptr;
}
// An address as the look-ups show it.
QString AddressText(const QVariant& AID) {
  const qint64 id = VarToInt64Def(AID, 0);
  // An id that is not positive gives an empty text without asking the address module.
  return id > 0 ? TAdrivoPlugin::GetAddressCaption(id) : QString();
}
}  // namespace

// Commission names are linked to addresses under this category by Apply and found again by
// ChooseFirst.
const QString TfrmCommissionToContractAssignment::CommissionCategory = QStringLiteral("{083A2813-14ED-4A5F-817B-53E481172313}");

TfrmCommissionToContractAssignment::TfrmCommissionToContractAssignment(TdmCalvaneMain& ADm)
    : FDm(ADm), FCustomer(std::make_unique<TQVRecordSet>(HostDatabaseRef(), AddressLookup)),
      FSociety(std::make_unique<TQVRecordSet>(HostDatabaseRef(), AddressLookup)),
      FProducts(std::make_unique<TCommissionRecordSet>(HostDatabaseRef(), ContractLookup)),
      FCommissions(std::make_unique<TCommissionRecordSet>(HostDatabaseRef(), QStringLiteral("nwmgc_commissions"))),
      FContractChanges(std::make_unique<TDataChangeNotifyManager>(HostDatabaseRef(), QStringList{QStringLiteral("nwm_products")})) {
  // Both address look-ups start filtered to id -1, so they show nothing until a search or a
  // guessed id sets a filter. Ordering by name and then id keeps the first row, which is
  // ChooseFirst's default, stable.
  for (TQVRecordSet* addresses : {FCustomer.get(), FSociety.get()}) {
    addresses->SetFilter(QStringLiteral("id"), -1);
    addresses->AddOrder(QStringLiteral("name"));
    addresses->AddOrder(QStringLiteral("id"));
  }
  FProducts->AddOrder(QStringLiteral("pnumber"));
  FProducts->AddOrder(QStringLiteral("id"));
  // FProducts is narrowed by ProductsFilter on each refresh, and FCommissions by AvailableFilter.
  FProducts->OnCustomFilter = [this](TDBSchemaFilters& AFilters) { ProductsFilter(AFilters); };
  FCommissions->AddOrder(QStringLiteral("id"));
  FCommissions->OnCustomFilter = [this](TDBSchemaFilters& AFilters) { AvailableFilter(AFilters); };
}

TfrmCommissionToContractAssignment::~TfrmCommissionToContractAssignment() = default;

QString TfrmCommissionToContractAssignment::Text(const QString& AKey) const { return FDm.GetText(AKey); }

void TfrmCommissionToContractAssignment::Changed() const {
  if (OnChanged)
    OnChanged();
}

bool TfrmCommissionToContractAssignment::Confirm(const QString& AText) const {
  IMainInterface* main = HostMainInterface();
  // Only Yes confirms. No, Cancel or a missing main interface all answer false.
  return main && main->Messages()->MessageDlg(AText, mtConfirmation, mbYes | mbNo | mbCancel) == mrYes;
}

void TfrmCommissionToContractAssignment::Error(const QString& AText) const {
  if (IMainInterface* main = HostMainInterface())
    main->Messages()->MessageDlg(AText, mtError, mbOK);
}

bool TfrmCommissionToContractAssignment::HasRow() const {
  // Every field read and write goes through this check. An inactive set or an out-of-range record
  // number, such as -1 after ShowItem(nullptr), means there is no row.
  return FCommissionRS && FCommissionRS->Active() && FCommissionRecNo >= 0 && FCommissionRecNo < FCommissionRS->RecordCount();
}

QVariant TfrmCommissionToContractAssignment::Field(const QString& AField) const {
  return HasRow() ? FCommissionRS->Value(FCommissionRecNo, AField) : QVariant();
}

qint64 TfrmCommissionToContractAssignment::BookedPass() const {
  const qint64 pass = VarToInt64Def(Field(QStringLiteral("calcpassid")), 0);
  // A pass id below 1 counts as not booked and gives 0.
  return pass >= 1 ? pass : 0;
}

// Every value written into the commission row is posted at once, so list and calculator agree.
void TfrmCommissionToContractAssignment::WriteRow(const QList<QPair<QString, QVariant>>& AValues) {
  if (!HasRow())
    return;
  // The cursor is moved to FCommissionRecNo first because Edit works on the current record.
  FCommissionRS->SetRecNo(FCommissionRecNo);
  FCommissionRS->Edit();
  try {
    for (const auto& [field, value] : AValues)
      FCommissionRS->SetValue(field, value);
    FCommissionRS->Post();
  } catch (...) {
    // A failed write is cancelled and rethrown, so the record set is not left in edit state.
    FCommissionRS->Cancel();
    throw;
  }
}

QString TfrmCommissionToContractAssignment::Caption(qint64 APayRecordTypeID) const {
  const IntfPtr<INWMCalcExtFunc> engine = FDm.NWMCalcClientCommissions.GetPlugin();
  return engine && APayRecordTypeID > 0 ? engine->Get_PayRecordTypeCaption(APayRecordTypeID) : QString();
}

QString TfrmCommissionToContractAssignment::GetPeriodText(TDateTime APeriodFrom, TDateTime APeriodTo, TDateTime AValDate) {
  const QString format = QStringLiteral("d.m.yyyy");
  QString text;
  // The text is the from date alone, from and to joined by " - ", or the to date alone. Both are
  // formatted as "d.m.yyyy" with invariant settings, whatever the user's format.
  if (APeriodFrom > MinDateTime)
    text = FormatDateTime(format, APeriodFrom, TFormatSettings::Invariant());
  if (APeriodTo > MinDateTime) {
    if (!text.isEmpty())
      text += QStringLiteral(" - ");
    text += FormatDateTime(format, APeriodTo, TFormatSettings::Invariant());
  }
  // The value date is used only when neither period end is set. Callers that pass 0 get an empty
  // text in that case.
  if (text.isEmpty() && AValDate > 0)
    text = FormatDateTime(format, AValDate, TFormatSettings::Invariant());
  return text;
}

QString TfrmCommissionToContractAssignment::SwappedName(const QString& AUpperName) {
  // A name containing " AG" or " GMBH" is never swapped, and neither is one without an inner
  // blank. Both give an empty text.
  if (AUpperName.contains(QLatin1String(" AG")) || AUpperName.contains(QLatin1String(" GMBH")))
    return {};
  const int blank = AUpperName.indexOf(u' ');
  if (blank < 1)
    return {};
  // The split is at the first blank only: "X Y" becomes "Y X", and "X Y Z" becomes "Y Z X".
  return AUpperName.mid(blank + 1) + u' ' + AUpperName.left(blank);
}

QString TfrmCommissionToContractAssignment::OnlySocietyCaption() const {
  // Every %s in the text is replaced by the row's society name.
  return Text(QStringLiteral("GRP_FLTSN")).replace(QLatin1String("%s"), Field(QStringLiteral("societyname")).toString());
}

// ---- Showing

void TfrmCommissionToContractAssignment::SetCommissionRecNo(int ARecNo) {
  // The number is stored even when it is out of range. HasRow then answers false and
  // LoadCommission clears the groups.
  FCommissionRecNo = ARecNo;
  if (HasRow() && FCommissionRS->RecNo() != ARecNo)
    FCommissionRS->SetRecNo(ARecNo);
  // While ReloadAssignmentData runs, its counter blocks this reload, so callers that need the
  // periods call LoadExpectedPeriods afterwards.
  if (FLoadAssignmentDataUpdate == 0)
    LoadCommission();
}

void TfrmCommissionToContractAssignment::ShowItem(TCommissionAssignmentItem* AItem) {
  // While the count is raised, SelectAssigned does nothing, and ChooseFirst, SetEdit and Search do
  // not reload periods or the contract group. The guard lowers the count on every return.
  ++FLoadingLockCount;
  struct TUnlock {
    int& Count;
    ~TUnlock() { --Count; }
  } unlock{FLoadingLockCount};
  FAssigned.clear();
  FAssignedVisible = false;
  if (!AItem) {
    FContractDBID = -1;
    SetCommissionRecNo(-1);
    FPage = pgNoSettings;
    Changed();
    return;
  }
  const bool hasIncome = AItem->FIncomeAssigned;
  int recNo = AItem->FComRecNo;
  // For an item that holds only incoming commissions, the first of them is the row shown.
  if (recNo < 0 && hasIncome && AItem->GetIncomeBookingCount() > 0)
    recNo = AItem->GetIncomeComRecNoList()[0];
  FContractDBID = -1;
  // The contract id is read from the calculator's contracts at the item's row, and it is -1 when
  // the item has no contract row.
  if (FCommissionCalculator && AItem->FContractRecNo >= 0)
    FContractDBID = VarToInt64Def(FCommissionCalculator->Contracts().Value(AItem->FContractRecNo, QStringLiteral("id")), -1);
  FContractExpectedPayDate = AItem->FExpectedPaymentDate;
  FContractExpectedPayAmount = AItem->FExpectedPaymentAmount;
  FContractExpectedPayRecordTypID = AItem->FExpectedPayRecordTypeID;
  FIncomeAmount = AItem->FIncomeAmount;
  FContractPeriodDate = AItem->FPeriodItem ? AItem->FPeriodItem->PeriodDate : MinDateTime;
  // The difference action is offered only for an item with income that differs from its
  // expectation, for example 100 expected against 80 received.
  FCanAddDiff = hasIncome && FContractExpectedPayAmount - FIncomeAmount != 0;
  SetCommissionRecNo(recNo);
  // A lone commission without income goes to the commission page. An expectation without income
  // goes to the forecast page with its available commissions. An item with income goes to the
  // commission page listing its assigned rows, and anything else shows no settings.
  if (!hasIncome && AItem->FComRecNo >= 0) {
    FCommissions->Close();
    FPage = pgCommission;
  } else if (!hasIncome && AItem->FContractRecNo >= 0) {
    FPage = pgContractForecast;
    FForecastShown = true;
    RefreshAvailable();
  } else if (hasIncome) {
    FAssignedVisible = AItem->GetIncomeBookingCount() > 0;
    FAssignedInfo = GetPeriodText(AItem->FExpectedPaymentDate, AItem->FExpectedPaymentDateTo, 0);
    TSortedIntegerList& rows = AItem->GetIncomeComRecNoList();
    for (int i = 0; i < rows.Count(); ++i) {
      const int row = rows[i];
      TQVRecordSet& rs = *FCommissionRS;
      // A leading "*" marks a row whose expected payment date was set by hand, which is the same
      // case LoadCommission shows as IDS_MANASS.
      QString period = DateOf(rs.Value(row, QStringLiteral("contractexppaydate"))) > MinDateTime ? QStringLiteral("*") : QString();
      period += GetPeriodText(DateOf(rs.Value(row, QStringLiteral("periodfrom"))), DateOf(rs.Value(row, QStringLiteral("periodto"))),
                              DateOf(rs.Value(row, QStringLiteral("valdate"))));
      const qint64 type = FCommissionCalculator
                              ? FCommissionCalculator->GetPayRecordTypeByComType(VarToInt64Def(rs.Value(row, QStringLiteral("commissiontypeid")), 0))
                              : 0;
      // Each entry holds the row, its period text, the caption of its pay record type and its
      // income amount.
      FAssigned.append({row, period, Caption(type), Amount("#,##0.00", VarToFloatDef(rs.Value(row, QStringLiteral("amountincome")), 0))});
    }
    // Available commissions are listed only on the forecast page, so the set is closed here.
    FCommissions->Close();
    FPage = pgCommission;
  } else {
    FCommissions->Close();
    FPage = pgNoSettings;
  }
  Changed();
}

void TfrmCommissionToContractAssignment::SelectAssigned(int AIndex) {
  // The call is ignored while ShowItem is still filling FAssigned, and for an index outside the
  // list.
  if (FLoadingLockCount > 0 || AIndex < 0 || AIndex >= FAssigned.size())
    return;
  SetCommissionRecNo(FAssigned[AIndex].RecNo);
  Changed();
}

void TfrmCommissionToContractAssignment::ClearGroups() {
  for (int g = 0; g < grCount; ++g) {
    // The period group keeps its choice and its taken flag, because LoadExpectedPeriods sets them.
    if (g != grPeriod) {
      FEdit[g] = -1;
      FTaken[g] = false;
    }
    FSearch[g].clear();
  }
}

void TfrmCommissionToContractAssignment::LoadCommission() {
  ClearGroups();
  if (!HasRow()) {
    // With no row, the infos are cleared, the contract group closes and there are no periods to
    // offer.
    for (QString& info : FInfo)
      info.clear();
    UpdateContractGroup();
    FPeriods.clear();
    FPeriodValue = MinDateTime;
    return;
  }
  // The slot after the groups holds the commission's own period text.
  FInfo[grCount] = GetPeriodText(DateOf(Field(QStringLiteral("periodfrom"))), DateOf(Field(QStringLiteral("periodto"))),
                                 DateOf(Field(QStringLiteral("valdate"))));
  FInfo[grCustomer] = Field(QStringLiteral("customername")).toString();
  FInfo[grSociety] = Field(QStringLiteral("societyname")).toString();
  FInfo[grContract] = Field(QStringLiteral("pnumber")).toString();
  // The text says manual when the row carries an expected payment date and automatic otherwise,
  // matching the toggle in Apply.
  FInfo[grPeriod] = Text(DateOf(Field(QStringLiteral("contractexppaydate"))) > MinDateTime ? QStringLiteral("IDS_MANASS")
                                                                                         : QStringLiteral("IDS_AUTOASS"));
  const std::pair<TGroup, const char*> addresses[] = {{grCustomer, "customer"}, {grSociety, "society"}};
  for (const auto& [group, name] : addresses) {
    TQVRecordSet& rs = group == grCustomer ? *FCustomer : *FSociety;
    const qint64 guessed = VarToInt64Def(Field(QStringLiteral("guessed%1id").arg(QLatin1String(name))), 0);
    FEnabled[group] = true;
    // A guessed id shows just that address and counts as taken. Otherwise the row's name is
    // searched and ChooseFirst proposes a match that is not yet taken.
    if (guessed > 0) {
      rs.SetFilter(QStringLiteral("id"), guessed);
      rs.Refresh();
      FEdit[group] = guessed;
      FTaken[group] = true;
    } else {
      Search(group, Field(QStringLiteral("%1name").arg(QLatin1String(name))).toString().trimmed());
      FTaken[group] = false;
    }
  }
  // This must follow the address groups because it reads their FEdit and FTaken.
  UpdateContractGroup();
  const qint64 contract = VarToInt64Def(Field(QStringLiteral("contractid")), 0);
  // The contract set is only active when UpdateContractGroup opened it. A row that already has a
  // contract counts as taken; otherwise the native form of its number is searched.
  if (FProducts->Active() && contract > 0) {
    FEdit[grContract] = contract;
    FTaken[grContract] = true;
  } else if (FProducts->Active()) {
    Search(grContract, TCustomNWMCalculator::GetNativeContractNo(Field(QStringLiteral("pnumber")).toString()));
  }
  // The periods come last because they depend on FEdit[grContract].
  LoadExpectedPeriods();
}

void TfrmCommissionToContractAssignment::ChooseFirst(TGroup AGroup) {
  TQVRecordSet& rs = AGroup == grCustomer ? *FCustomer : AGroup == grSociety ? *FSociety : *FProducts;
  // A taken group keeps its choice. While contracts are locked by OpenContract or
  // ReadContractsAgain, the contract choice is kept too.
  if (FTaken[AGroup] || (AGroup == grContract && FContractLockedCount > 0))
    return;
  // The default is the first look-up row, or -1 when the look-up is empty or closed.
  FEdit[AGroup] = rs.Active() && rs.RecordCount() > 0 ? VarToInt64Def(rs.Value(0, QStringLiteral("id")), -1) : -1;
  if (AGroup != grContract && FEdit[AGroup] > 0) {
    // An address the name is linked to in the commission category (or named so exactly) comes first.
    QList<qint64> named;
    TAdrivoPlugin(&FDm).SearchByName(FSearch[AGroup], CommissionCategory, {}, named);
    // Only the first look-up row whose id is among the linked addresses replaces the default.
    for (int row = 0; row < rs.RecordCount(); ++row)
      if (named.contains(VarToInt64Def(rs.Value(row, QStringLiteral("id")), -1))) {
        FEdit[AGroup] = VarToInt64Def(rs.Value(row, QStringLiteral("id")), -1);
        break;
      }
  }
  if (AGroup == grContract && FLoadingLockCount == 0)
    LoadExpectedPeriods();
}

void TfrmCommissionToContractAssignment::Search(TGroup AGroup, const QString& AText) {
  FSearch[AGroup] = AText;
  if (AGroup == grContract) {
    FContractSearch = AText;
    if (FProducts->Active())
      RefreshContracts();
  } else {
    // The address module's search by name (linked names too) fills the look-up.
    TQVRecordSet& rs = AGroup == grCustomer ? *FCustomer : *FSociety;
    rs.Filters().Clear();
    // An empty search sets the filter to id -1, so the look-up shows no address.
    if (AText.trimmed().isEmpty())
      rs.SetFilter(QStringLiteral("id"), -1);
    else
      TQuickSearch::Apply(HostDatabaseRef(), AddressLookup, TAddressModule::NameSearchMode(), AText.trimmed(), rs.Filters());
    rs.Refresh();
  }
  ChooseFirst(AGroup);
  // A changed address can open or close the contract group.
  if (AGroup != grContract && FLoadingLockCount == 0)
    UpdateContractGroup();
  Changed();
}

void TfrmCommissionToContractAssignment::SetEdit(TGroup AGroup, qint64 AID) {
  if (!EditEnabled(AGroup))
    return;
  FEdit[AGroup] = AID;
  if (AGroup == grContract && FLoadingLockCount == 0)
    LoadExpectedPeriods();
  if (AGroup == grSociety && FOnlySociety && FProducts->Active())
    RefreshProducts();
  Changed();
}

void TfrmCommissionToContractAssignment::SetOnlySociety(bool AValue) {
  if (FOnlySociety == AValue)
    return;
  FOnlySociety = AValue;
  if (FProducts->Active()) {
    RefreshProducts();
    ChooseFirst(grContract);
  }
  Changed();
}

void TfrmCommissionToContractAssignment::ProductsFilter(TDBSchemaFilters& AFilters) {
  // The society filter applies only once a society is chosen.
  if (FOnlySociety && FEdit[grSociety] > 0)
    AFilters.AddFilter(QStringLiteral("societyid"), FEdit[grSociety]);
  // Once the contract is taken, its number no longer narrows the list.
  if (!FContractSearch.trimmed().isEmpty() && !FTaken[grContract]) {
    // The number search of contracts, as the contract lists offer it.
    // The number search of the contract lists (the persons module offers it); without it no narrowing.
    TDatabase& db = HostDatabaseRef();
    for (const TQuickSearchMode& mode : TQuickSearch::Modes(db, ContractLookup))
      if (mode.Item().Identifier == ContractNumberSearch) {
        TDBSchemaFilters search;
        TQuickSearch::Apply(db, ContractLookup, ContractNumberSearch, FContractSearch.trimmed(), search);
        AFilters.AddFilters(search);
        break;
      }
  }
}

void TfrmCommissionToContractAssignment::RefreshContracts() {
  RefreshProducts();
  // If the number matches nothing, for example a search for "123" that finds no contract, the
  // search is dropped and the list is refreshed without it.
  if (FProducts->RecordCount() == 0 && !FContractSearch.isEmpty()) {
    // No number matches: every contract of the group is offered.
    FContractSearch.clear();
    RefreshProducts();
  }
}

void TfrmCommissionToContractAssignment::RefreshProducts() {
  // Assigning a line takes the lines' rights, not the contracts form's (as `nwmhost commissions assign`): one
  // who may change the lines is offered the contracts under his row filters without the contracts' read right.
  std::optional<TDoorReadScope> door;
  // The scope is opened only when the user may change the commissions schema, and it closes when
  // the optional leaves scope after the refresh.
  if (HostDatabaseRef().MayChange(FCommissions->SchemaName()))
    door.emplace();
  FProducts->Refresh();
}

void TfrmCommissionToContractAssignment::UpdateContractGroup() {
  // A row that already has a contract shows only that one, and the group is enabled only if that
  // contract is visible. With both addresses taken, the customer's contracts are listed and
  // searched by the row's number. Otherwise the list closes and the group is disabled.
  const qint64 contract = VarToInt64Def(Field(QStringLiteral("contractid")), 0);
  FProducts->Filters().Clear();
  if (HasRow() && contract > 0) {
    FProducts->SetFilter(QStringLiteral("id"), contract);
    RefreshProducts();
    FEnabled[grContract] = FProducts->RecordCount() > 0;
  } else if (FTaken[grCustomer] && FTaken[grSociety] && FEdit[grCustomer] > 0 && FEdit[grSociety] > 0) {
    FProducts->SetFilter(QStringLiteral("customerid"), FEdit[grCustomer]);
    RefreshProducts();
    FEnabled[grContract] = true;
    if (!FTaken[grContract]) {
      FContractSearch = TCustomNWMCalculator::GetNativeContractNo(Field(QStringLiteral("pnumber")).toString());
      FSearch[grContract] = FContractSearch;
      RefreshContracts();
    }
    ChooseFirst(grContract);
  } else {
    FProducts->Close();
    FEnabled[grContract] = false;
    // A choice that was only proposed, not taken, is dropped.
    if (!FTaken[grContract])
      FEdit[grContract] = -1;
  }
  // A booked commission keeps its contract.
  if (BookedPass() > 0)
    FEnabled[grContract] = false;
  FEnabled[grPeriod] = HasRow();
}

bool TfrmCommissionToContractAssignment::CloseWhenAllTaken() {
  // FTaken covers every group, the period included, so the form closes only when all of them are
  // taken.
  for (bool taken : FTaken)
    if (!taken)
      return false;
  if (OnClose)
    OnClose();
  return true;
}

bool TfrmCommissionToContractAssignment::Apply(TGroup AGroup) {
  // Nothing is written without a row or for a disabled group.
  if (!HasRow() || !FEnabled[AGroup])
    return false;
  bool closes = false;
  if (AGroup == grCustomer || AGroup == grSociety) {
    const QString kind = AGroup == grCustomer ? QStringLiteral("customer") : QStringLiteral("society");
    const QString name = Field(kind + QStringLiteral("name")).toString();
    TAdrivoPlugin addresses(&FDm);
    qint64 id = -1;
    // The action toggles. An untaken group links the row's name to the chosen address and writes
    // that id; a taken group removes the link and writes -1.
    if (!FTaken[AGroup]) {
      if (FEdit[AGroup] <= 0)
        return false;
      id = FEdit[AGroup];
      addresses.AddCategoryName(CommissionCategory, name, id);
    } else {
      addresses.RemoveCategoryName(CommissionCategory, name, VarToInt64Def(Field(QStringLiteral("guessed%1id").arg(kind)), -1));
    }
    // The guessed id written is -1 when the group is released.
    WriteRow({{QStringLiteral("guessed%1id").arg(kind), id}});
    FTaken[AGroup] = id > 0;
    // The calculator receives the row's name with the new id, or with -1 when released.
    if (FCommissionCalculator) {
      if (AGroup == grCustomer)
        FCommissionCalculator->UpdateCommissionsByGuessedCustomer(name, id);
      else
        FCommissionCalculator->UpdateCommissionsByGuessedSociety(name, id);
    }
    closes = CloseWhenAllTaken();
    if (!closes)
      UpdateContractGroup();
  } else if (AGroup == grContract) {
    // A booked commission keeps its contract.
    if (BookedPass() > 0)
      return false;
    if (!FTaken[grContract]) {
      if (FEdit[grContract] <= 0)
        return false;
      WriteRow({{QStringLiteral("contractid"), FEdit[grContract]}});
    } else {
      WriteRow({{QStringLiteral("contractid"), -1}});
    }
    // The flag flips after the write. The reload then regroups the calculator's items without
    // refetching anything.
    FTaken[grContract] = !FTaken[grContract];
    ReloadAssignmentData(false, false);
    closes = CloseWhenAllTaken();
    if (!closes)
      UpdateContractGroup();
  } else {
    if (!FTaken[grPeriod]) {
      // The unexpected entry carries floor(MinDateTime), which is never above MinDateTime, so
      // choosing it cannot be applied.
      if (FPeriodValue <= MinDateTime)
        return false;
      WriteRow({{QStringLiteral("contractexppaydate"), FPeriodValue}});
      FTaken[grPeriod] = true;
    } else {
      // Releasing writes null, which removes the hand-set expected payment date.
      WriteRow({{QStringLiteral("contractexppaydate"), QVariant()}});
      FTaken[grPeriod] = false;
    }
    FInfo[grPeriod] = Text(FTaken[grPeriod] ? QStringLiteral("IDS_MANASS") : QStringLiteral("IDS_AUTOASS"));
    ReloadAssignmentData(false, false);
    closes = CloseWhenAllTaken();
  }
  Changed();
  return closes;
}

// ---- Expected periods

void TfrmCommissionToContractAssignment::LoadExpectedPeriods() {
  FPeriods.clear();
  FPeriodValue = MinDateTime;
  const qint64 contract = FEdit[grContract];
  if (contract > 0 && HasRow() && FCommissionCalculator) {
    // The reference date is the hand-set expected payment date if there is one, otherwise the
    // period start, otherwise the value date.
    TDateTime reference = DateOf(Field(QStringLiteral("contractexppaydate")));
    const bool manual = reference > MinDateTime;
    if (!manual) {
      reference = DateOf(Field(QStringLiteral("periodfrom")));
      if (reference <= MinDateTime)
        reference = DateOf(Field(QStringLiteral("valdate")));
    }
    // Automatic matching needs an item with the commission's own pay record type. A hand-set date
    // matches any type.
    const qint64 type = FCommissionCalculator->GetPayRecordTypeByComType(VarToInt64Def(Field(QStringLiteral("commissiontypeid")), 0));
    std::unique_ptr<TCommissionAssignmentItemList> items(
        FCommissionCalculator->GetContractItems(contract, false, false, true, false, -1));
    // The first entry always offers assigning the row as unexpected.
    FPeriods.append({Text(QStringLiteral("IDS_UNEXP")), std::floor(MinDateTime)});
    TDateTime chosen = std::floor(MinDateTime);
    for (TCommissionAssignmentItem* item : *items) {
      const TDateTime start = std::floor(item->FExpectedPaymentDate);
      // Each entry reads like "250.00 <type caption> | <period>", keyed by the day of its expected
      // payment.
      FPeriods.append({Amount("0.00", item->FExpectedPaymentAmount) + u' ' + Caption(item->FExpectedPayRecordTypeID) +
                           QStringLiteral(" | ") + GetPeriodText(item->FExpectedPaymentDate, item->FExpectedPaymentDateTo, 0),
                       start});
      if (item->IsDateInPeriod(reference, FCommissionCalculator->ExactSingleBookingsMode()) &&
          (manual || item->FExpectedPayRecordTypeID == type))
        chosen = start;
    }
    FPeriodValue = chosen;
  }
  // The group counts as taken only when a real period is chosen, not the unexpected entry.
  FTaken[grPeriod] = !FPeriods.isEmpty() && FPeriodValue > MinDateTime;
  FEnabled[grPeriod] = HasRow();
}

TContractPayModeContractItem* TfrmCommissionToContractAssignment::ContractItem() const {
  if (!FCommissionCalculator || FContractDBID <= 0)
    return nullptr;
  return FCommissionCalculator->PeriodData().ByContractID(FContractDBID);
}

bool TfrmCommissionToContractAssignment::AddValidException() {
  TContractPayModeContractItem* contract = ContractItem();
  if (!contract || !HasRow())
    return false;
  TDateTime date = DateOf(Field(QStringLiteral("periodfrom")));
  if (date <= MinDateTime)
    date = DateOf(Field(QStringLiteral("valdate")));
  if (date <= MinDateTime)
    return false;
  TContractPayModePeriodItem* period = PremiumPeriod(*contract, date);
  if (!period) {
    // With no premium period for the date, the user is told and nothing is added.
    Error(Text(QStringLiteral("IDS_NOVCPFPF")).replace(QLatin1String("%s"), DateToStr(date, Formats())));
    return false;
  }
  const qint64 type = FCommissionCalculator->GetPayRecordTypeByComType(VarToInt64Def(Field(QStringLiteral("commissiontypeid")), 0));
  // If a payment of that type is already found for the date, there is nothing to add.
  if (period->GetByPayRecordTypeID(type, date))
    return false;
  const double income = VarToFloatDef(Field(QStringLiteral("amountincome")), 0);
  QString ask = Text(QStringLiteral("IDS_ASKADDVE"));
  // Each replace fills the next %s in turn: first the income amount, then the period text.
  ask.replace(ask.indexOf(QLatin1String("%s")), 2, Amount("#,##0.0", income));
  ask.replace(ask.indexOf(QLatin1String("%s")), 2, GetPeriodText(period->PeriodDate, period->PeriodEndDate, 0));
  if (!Confirm(ask))
    return false;
  // The exception takes the income as its fixed amount, and the row gets the date as its hand-set
  // expected payment date before EndUpdate.
  TContractPayModeExpectedPaymentItem* payment = period->AddPayment(type, date, etException);
  payment->BeginUpdate();
  payment->SetAmountMode(amFixed);
  payment->SetAmount(income);
  WriteRow({{QStringLiteral("contractexppaydate"), date}});
  payment->EndUpdate();
  return ExpectationChanged();
}

bool TfrmCommissionToContractAssignment::AddDiffAsException() {
  TContractPayModeContractItem* contract = ContractItem();
  if (!contract)
    return false;
  TContractPayModePeriodItem* period = PremiumPeriod(*contract, FContractPeriodDate);
  if (!period) {
    Error(Text(QStringLiteral("IDS_NOVCPFPF")).replace(QLatin1String("%s"), DateToStr(FContractPeriodDate, Formats())));
    return false;
  }
  TContractPayModeExpectedPaymentItem* payment = period->GetByPayRecordTypeID(FContractExpectedPayRecordTypID, FContractExpectedPayDate);
  if (!payment)
    payment = period->GetByPayRecordTypeID(FContractExpectedPayRecordTypID, MinDateTime);
  if (!payment)
    return false;
  // For example, a commission amount of 100, an expected 100 and a received 80 give a new fixed
  // amount of 100 - 20 = 80.
  const double amount = payment->CommissionAmount() - (FContractExpectedPayAmount - FIncomeAmount);
  const QString caption = Caption(payment->PayRecordTypeID());
  const QString day = DateToStr(payment->PeriodDate(), Formats());
  // Only a fixed amount can already hold the difference; other modes are always asked.
  if (payment->AmountMode() == amFixed && payment->Amount() == amount) {
    if (IMainInterface* main = HostMainInterface())
      main->Messages()->MessageDlg(Text(QStringLiteral("IDS_NOMODFC")).arg(caption, day).replace(QLatin1String("%s"), QString()),
                                   mtConfirmation, mbOK);
    return false;
  }
  QString ask = Text(QStringLiteral("IDS_ASKMODFC"));
  for (const QString& part : {caption, day, Amount("#,##0.0", payment->CommissionAmount()), Amount("#,##0.0", amount)})
    ask.replace(ask.indexOf(QLatin1String("%s")), 2, part);
  if (!Confirm(ask))
    return false;
  payment->BeginUpdate();
  payment->SetAmountMode(amFixed);
  payment->SetAmount(amount);
  payment->SetExceptionType(etChanged);
  payment->EndUpdate();
  return ExpectationChanged();
}

bool TfrmCommissionToContractAssignment::DeleteForecast() {
  TContractPayModeContractItem* contract = ContractItem();
  if (!contract)
    return false;
  // The period is looked up by the stored period date. Only an expectation found on both its type
  // and its date can be deleted.
  TContractPayModePeriodItem* period = contract->PeriodByDate(FContractPeriodDate, false);
  TContractPayModeExpectedPaymentItem* payment =
      period ? period->GetByPayRecordTypeID(FContractExpectedPayRecordTypID, FContractExpectedPayDate) : nullptr;
  if (!payment)
    return false;
  QString ask = Text(QStringLiteral("IDS_ASKDELFC"));
  // The parts fill the %s placeholders in this order: date, amount, caption.
  for (const QString& part : {DateToStr(payment->PeriodDate(), Formats()), Amount("#,##0.0", payment->Amount()),
                              Caption(payment->PayRecordTypeID())})
    ask.replace(ask.indexOf(QLatin1String("%s")), 2, part);
  if (!Confirm(ask))
    return false;
  contract->DeleteExpectedPayment(payment);
  return ExpectationChanged();
}

bool TfrmCommissionToContractAssignment::ExpectationChanged() {
  // The reload comes first so the periods are built from the changed expectations. The call always
  // answers true after offering to close.
  ReloadAssignmentData(false, false);
  LoadExpectedPeriods();
  if (OnClose)
    OnClose();
  return true;
}

void TfrmCommissionToContractAssignment::ReloadAssignmentData(bool ARefetchContracts, bool ARefetchCommissions) {
  if (!FCommissionCalculator)
    return;
  // The counter stops SetCommissionRecNo from reloading the groups. The row's id is read before
  // the reload so the row can be found again afterwards.
  ++FLoadAssignmentDataUpdate;
  struct TUnlock {
    int& Count;
    ~TUnlock() { --Count; }
  } unlock{FLoadAssignmentDataUpdate};
  const QVariant id = Field(QStringLiteral("id"));
  // Progress is shown only when something is refetched.
  FCommissionCalculator->LoadAssignmentData(ARefetchContracts, ARefetchCommissions, ARefetchContracts || ARefetchCommissions);
  int row = -1;
  if (!id.isNull() && FCommissionRS)
    for (int i = 0; i < FCommissionRS->RecordCount(); ++i)
      if (FCommissionRS->Value(i, QStringLiteral("id")) == id) {
        row = i;
        break;
      }
  // If the row is missing after the reload, the number becomes -1 and the form shows no row.
  SetCommissionRecNo(row);
}

// ---- Available commissions

int TfrmCommissionToContractAssignment::ContractRow() const {
  // This is a linear search of the calculator's contracts by id, and it gives -1 without a
  // contract.
  if (!FCommissionCalculator || FContractDBID <= 0)
    return -1;
  TQVRecordSet& contracts = FCommissionCalculator->Contracts();
  for (int i = 0; i < contracts.RecordCount(); ++i)
    if (VarToInt64Def(contracts.Value(i, QStringLiteral("id")), -1) == FContractDBID)
      return i;
  return -1;
}

void TfrmCommissionToContractAssignment::AvailableFilter(TDBSchemaFilters& AFilters) {
  const int row = ContractRow();
  if (row < 0) {
    // Without a contract row, the filter id -1 lists no commissions.
    AFilters.AddFilter(QStringLiteral("id"), -1);
    return;
  }
  TQVRecordSet& contracts = FCommissionCalculator->Contracts();
  // Names and numbers compare as texts, ignoring case.
  const auto anyOf = [&AFilters](const QList<std::pair<QString, QVariant>>& AConditions) {
    AFilters.AddFilterGroup(qfgOpen);
    for (const auto& [field, value] : AConditions)
      AFilters.AddFilter(field, value, value.typeId() == QMetaType::QString ? qftLike : qftEqual, qflOr);
    AFilters.AddFilterGroup(qfgClose);
  };
  if (FSearchOptions[soCustomer]) {
    // The address caption is upper-cased and also tried in swapped order, so "X Y" matches "Y X"
    // as well.
    const QString name = AddressText(contracts.Value(row, QStringLiteral("customerid"))).toUpper();
    QList<std::pair<QString, QVariant>> conditions{{QStringLiteral("guessedcustomerid"), contracts.Value(row, QStringLiteral("customerid"))},
                                                   {QStringLiteral("customername"), name}};
    const QString swapped = SwappedName(name);
    if (!swapped.isEmpty())
      conditions.append({QStringLiteral("customername"), swapped});
    anyOf(conditions);
  }
  if (FSearchOptions[soSociety])
    anyOf({{QStringLiteral("guessedsocietyid"), contracts.Value(row, QStringLiteral("societyid"))},
           {QStringLiteral("societyname"), AddressText(contracts.Value(row, QStringLiteral("societyid"))).toUpper()}});
  if (FSearchOptions[soContractNo]) {
    QList<std::pair<QString, QVariant>> conditions{{QStringLiteral("pnumber"), contracts.Value(row, QStringLiteral("pnumber")).toString().toUpper()}};
    const QString proposal = contracts.Value(row, QStringLiteral("proposalnumber")).toString().toUpper();
    if (!proposal.isEmpty())
      conditions.append({QStringLiteral("pnumber"), proposal});
    anyOf(conditions);
  }
  if (FSearchOptions[soCurrentPeriod]) {
    // Only commissions whose period starts inside the calculator's period are listed.
    AFilters.AddFilter(QStringLiteral("periodfrom"), FCommissionCalculator->FCalcFromDate, qftGreaterEqual);
    AFilters.AddFilter(QStringLiteral("periodfrom"), FCommissionCalculator->CalcToDate, qftLessEqual);
  }
  if (FSearchOptions[soHideAssigned]) {
    // A commission without contract may hold none at all.
    AFilters.AddFilterGroup(qfgOpen);
    // A contract id of 0 or below, or null, counts as unassigned.
    AFilters.AddFilter(QStringLiteral("contractid"), 0, qftLessEqual);
    AFilters.AddFilter(QStringLiteral("contractid"), QVariant(), qftEqual, qflOr);
    AFilters.AddFilterGroup(qfgClose);
  }
}

void TfrmCommissionToContractAssignment::SetSearchOption(TSearchOption AOption, bool AValue) {
  FSearchOptions[AOption] = AValue;
  // The list is refreshed only once the forecast page has been shown.
  if (FForecastShown)
    RefreshAvailable();
}

void TfrmCommissionToContractAssignment::RefreshAvailable() {
  FCommissions->Refresh();
  Changed();
}

void TfrmCommissionToContractAssignment::AssignToContract(TQVRecordSet& ARows, bool AWithAmounts, bool AWithContract) {
  const int row = ContractRow();
  if (row < 0)
    return;
  TQVRecordSet& contracts = FCommissionCalculator->Contracts();
  // The row takes the contract's number, its guessed society and customer with their address
  // captions, and the expected payment date. With amounts, it also takes the expected amount, the
  // commission type of the pay record type, the period start and the contract's currency.
  ARows.SetValue(QStringLiteral("pnumber"), contracts.Value(row, QStringLiteral("pnumber")));
  ARows.SetValue(QStringLiteral("guessedsocietyid"), contracts.Value(row, QStringLiteral("societyid")));
  ARows.SetValue(QStringLiteral("guessedcustomerid"), contracts.Value(row, QStringLiteral("customerid")));
  ARows.SetValue(QStringLiteral("societyname"), AddressText(contracts.Value(row, QStringLiteral("societyid"))));
  ARows.SetValue(QStringLiteral("customername"), AddressText(contracts.Value(row, QStringLiteral("customerid"))));
  ARows.SetValue(QStringLiteral("contractexppaydate"), FContractExpectedPayDate);
  if (AWithAmounts) {
    ARows.SetValue(QStringLiteral("amount"), FContractExpectedPayAmount);
    ARows.SetValue(QStringLiteral("commissiontypeid"), FCommissionCalculator->GetComTypeByPayRecordType(FContractExpectedPayRecordTypID));
    ARows.SetValue(QStringLiteral("periodfrom"), FContractExpectedPayDate);
    ARows.SetValue(QStringLiteral("currencyid"), contracts.Value(row, QStringLiteral("currencyid")));
  }
  if (AWithContract)
    ARows.SetValue(QStringLiteral("contractid"), FContractDBID);
}

bool TfrmCommissionToContractAssignment::AssignCommission() {
  // Nothing is assigned while a refresh of the list is pending.
  if (FCommissions->RefreshPending())
    return false;
  if (!FCommissions->Active() || FCommissions->RecNo() < 0 || FCommissions->RecNo() >= FCommissions->RecordCount()) {
    Error(Text(QStringLiteral("IDS_NOCOMSEL")));
    return false;
  }
  // A booked commission keeps its contract.
  const qint64 pass = FCommissions->AsInteger(QStringLiteral("calcpassid"));
  if (pass >= 1) {
    Error(Text(QStringLiteral("IDS_COMBOOKED")).replace(QLatin1String("%s"), QString::number(pass)));
    return false;
  }
  FCommissions->Edit();
  try {
    AssignToContract(*FCommissions, false, true);
    FCommissions->Post();
  } catch (...) {
    FCommissions->Cancel();
    throw;
  }
  // The commissions are refetched because a commission row changed.
  ReloadAssignmentData(false, true);
  if (OnClose)
    OnClose();
  return true;
}

void TfrmCommissionToContractAssignment::AppendCommission() {
  if (ContractRow() < 0)
    return;
  // The new commission is filled from the expectation, amounts included.
  FCommissions->Append();
  try {
    AssignToContract(*FCommissions, true, true);
    FCommissions->Post();
  } catch (...) {
    FCommissions->Cancel();
    throw;
  }
  ReloadAssignmentData(false, true);
  if (OnClose)
    OnClose();
}

// ---- Contracts

bool TfrmCommissionToContractAssignment::EditContract() {
  const qint64 id = FEdit[grContract];
  const IntfPtr<INWMCalcExtFunc> engine = FDm.NWMCalcClient.GetPlugin();
  if (id <= 0 || !engine)
    return false;
  qint64 productType = -1;
  // The product type of the chosen contract is taken from the look-up, and it stays -1 when the
  // contract is not listed.
  for (int i = 0; FProducts->Active() && i < FProducts->RecordCount(); ++i)
    if (VarToInt64Def(FProducts->Value(i, QStringLiteral("id")), -1) == id)
      productType = VarToInt64Def(FProducts->Value(i, QStringLiteral("prtypeid")), -1);
  // The change watch is reset before the editor opens, so Activated sees only what the editor
  // saved.
  FContractChanges->Reset();
  FWatchContracts = true;
  // When the call fails nothing is read now, but the watch stays on for Activated.
  if (!engine->Do_EditContract(id, 0, 0, productType))
    return false;
  ReadContractsAgain();
  return true;
}

bool TfrmCommissionToContractAssignment::OpenContract() {
  const IntfPtr<INWMCalcExtFunc> engine = FDm.NWMCalcClient.GetPlugin();
  if (FContractDBID <= 0 || !engine)
    return false;
  FContractChanges->Reset();
  FWatchContracts = true;
  if (!engine->Do_EditContract(FContractDBID, 0, 0, -1))
    return false;
  // The lock keeps ChooseFirst from replacing the contract choice while contracts and commissions
  // are refetched.
  ++FContractLockedCount;
  struct TUnlock {
    int& Count;
    ~TUnlock() { --Count; }
  } unlock{FContractLockedCount};
  ReloadAssignmentData(true, true);
  Changed();
  return true;
}

bool TfrmCommissionToContractAssignment::AddContract(qint64 AProductTypeID) {
  const IntfPtr<INWMCalcExtFunc> engine = FDm.NWMCalcClient.GetPlugin();
  if (FEdit[grCustomer] <= 0 || !engine || !EditEnabled(grContract))
    return false;
  IntfPtr<TNamedVariantList> defaults(NewInterfaced<TNamedVariantList>());
  // The new contract is preset with the row's contract number and guessed society.
  defaults->Append(QStringLiteral("pnumber"), Field(QStringLiteral("pnumber")));
  defaults->Append(QStringLiteral("societyid"), Field(QStringLiteral("guessedsocietyid")));
  const qint64 id = engine->Do_AddContract(FEdit[grCustomer], AProductTypeID, 0, 0, defaults.get());
  // A negative id means no contract was added.
  if (id < 0)
    return false;
  FContractSearch.clear();
  if (FProducts->Active())
    RefreshProducts();
  FEdit[grContract] = id;
  ReloadAssignmentData(true, false);
  LoadExpectedPeriods();
  Changed();
  return true;
}

bool TfrmCommissionToContractAssignment::AddAddress(TGroup AGroup) {
  if ((AGroup != grCustomer && AGroup != grSociety) || !EditEnabled(AGroup))
    return false;
  QStringList preset;
  if (AGroup == grCustomer) {
    // The line's customer: a person's first and last name (the last word of the name is the last name, as
    // the statement gives first name, then last name), the street, postcode and city.
    const QStringList words = Field(QStringLiteral("customername")).toString().simplified().split(u' ', Qt::SkipEmptyParts);
    if (!words.isEmpty()) {
      // For example, "A B C" gives the name "C" and the first name "A B".
      preset << QStringLiteral("name=") + words.last();
      if (words.size() > 1) preset << QStringLiteral("firstname=") + QStringList(words.mid(0, words.size() - 1)).join(u' ');
    }
    // Street, postcode and city are preset only when not blank, each under its address field key.
    for (const auto& [field, column] : {std::pair{"adress", "customeraddress"}, {"zip", "customerzip"}, {"city", "customercity"}})
      if (const QString text = Field(QLatin1String(column)).toString().trimmed(); !text.isEmpty())
        preset << QLatin1String(field) + u'=' + text;
  } else {
    preset << QStringLiteral("companyname=") + Field(QStringLiteral("societyname")).toString();
  }
  const qint64 id = TAdrivoPlugin(&FDm).NewAddress(preset);
  if (id < 0)
    return false;
  // The new address is shown alone and proposed but not taken, so Apply still writes it to the
  // row.
  TQVRecordSet& rs = AGroup == grCustomer ? *FCustomer : *FSociety;
  rs.Filters().Clear();
  rs.SetFilter(QStringLiteral("id"), id);
  rs.Refresh();
  FEdit[AGroup] = id;
  Changed();
  return true;
}

void TfrmCommissionToContractAssignment::Activated() {
  // The contract editor is not modal: what it saved is read when the user comes back.
  if (!FWatchContracts || !FContractChanges->HasChanges())
    return;
  // The watch is reset before reading, so the same changes are not read twice.
  FContractChanges->Reset();
  ReadContractsAgain();
}

void TfrmCommissionToContractAssignment::ReadContractsAgain() {
  // The edit keeps the contract chosen.
  ++FContractLockedCount;
  struct TUnlock {
    int& Count;
    ~TUnlock() { --Count; }
  } unlock{FContractLockedCount};
  // The contract list is refreshed first, then the calculator's contracts are refetched and the
  // periods rebuilt for the kept choice.
  if (FProducts->Active())
    RefreshProducts();
  ReloadAssignmentData(true, false);
  LoadExpectedPeriods();
  Changed();
}
