/*
 * Builds the rows of the commission control. Each item pairs an expected commission payment, taken
 * from a contract's pay-mode periods, with the booked commission rows that fall on it, or stands
 * alone for a commission row on no expectation. Load fetches contract infos from the engine, reads
 * the commissions of the pass range with a year either side and prepares them; LoadAssignmentData
 * then rebuilds the items through BuildItems, AddExpectedItems, ItemOnDate and AddIncome. Items
 * hold row numbers into the commission and contract record sets, so they are cleared before those
 * sets are read again. A lazily built filtered list and GetValue's numbered columns serve the
 * grid.
 */
#include "plugins/src/generalcalc-ui/_CommissionAssignmentCalculator.h"

#include "plugins/src/generalcalc/_dmCalvaneMain.h"
#include "plugins/src/shared/_ContractNumberIndex.h"
#include "plugins/src/shared/_ContractPayModePeriodData.h"

#include "host/calc/IContracInfoItem.h"
#include "host/calc/IContractInfos.h"
#include "host/calc/INWMCalcExtFunc.h"
#include "host/calc/NWMCalcClient.h"
#include "host/formula/IRecordFormulas.h"
#include "host/data/Catalogue.h"
#include "host/data/CatalogueSchema.h"
#include "host/data/Database.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/MainInterface.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Variant.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// A TDateTime at or below MinDateTime counts as no date.
bool HasDate(TDateTime AValue) { return AValue > MinDateTime; }
// False without an application object; progress windows are only used from the application's
// thread.
bool OnMainThread() { return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread(); }
// Zero counts as positive.
bool SameSign(double A, double B) { return (A < 0) == (B < 0); }

}  // namespace

// ---- Items

TSortedIntegerList& TCommissionAssignmentItem::GetIncomeComRecNoList() {
  // The list is made on first use. A row number held alone in FIncomeComRecNo moves into it, and
  // that slot is set to -1, so the slot and the list never both hold rows.
  if (!FIncomeComRecNoList) {
    FIncomeComRecNoList = std::make_unique<TSortedIntegerList>(true);
    if (FIncomeComRecNo >= 0)
      FIncomeComRecNoList->Add(FIncomeComRecNo);
    FIncomeComRecNo = -1;
  }
  return *FIncomeComRecNoList;
}

// The first row is kept in the single slot without allocating; a second one creates the list, and
// both go there. Example: rows 4 then 9 leave FIncomeComRecNo at -1 and the list holding 4 and 9.
void TCommissionAssignmentItem::AddIncomeComRecNo(int ARecNo) {
  if (!FIncomeComRecNoList && FIncomeComRecNo < 0)
    FIncomeComRecNo = ARecNo;
  else
    GetIncomeComRecNoList().Add(ARecNo);
}

// A date belongs to the item in three cases. First, it lies within the item's range, where the end
// compares by day, so an item running to the 31st holds the 31st at noon. Second, it lies before
// the start, if the item is an expectation and the contract's first payment. Third, it lies after
// the end, if the item is in the last period of a contract with a quit date.
bool TCommissionAssignmentItem::IsDateInPeriod(TDateTime ADate, bool AExactSingleBookingsMode) {
  if (FExpectedPaymentDate <= ADate && std::floor(ADate) <= FExpectedPaymentDateTo)
    return true;
  if (FIsExpectedAssignment && ADate < FExpectedPaymentDate && IsFirstPayment(AExactSingleBookingsMode))
    return true;
  return ADate > FExpectedPaymentDateTo && IsLastBeforeQuitPayment();
}

// Computed once and cached; a mode passed in later calls is not looked at again. In single
// bookings mode, the item is first only if its payment index is 0 or below and no earlier period
// has expected payments; otherwise its period must be the contract's first. Without a period item
// it is never first.
bool TCommissionAssignmentItem::IsFirstPayment(bool AExactSingleBookingsMode) {
  if (FIsFirstPaymentStateValid)
    return FIs1stpayment;
  FIsFirstPaymentStateValid = true;
  FIs1stpayment = false;
  if (!FPeriodItem)
    return false;
  TContractPayModeContractItem* contract = FPeriodItem->ContractItem();
  const int index = contract->IndexOfPeriod(FPeriodItem);
  if (AExactSingleBookingsMode) {
    bool earlier = false;
    for (int i = 0; i < index && !earlier; ++i)
      earlier = contract->GetPeriod(i)->ExpectedPaymentCount() > 0;
    FIs1stpayment = FExpectedPaymentIndex <= 0 && !earlier;
  } else {
    FIs1stpayment = index == 0;
  }
  return FIs1stpayment;
}

// Cached like IsFirstPayment: true only for an item in the contract's last period when the
// contract has a quit date.
bool TCommissionAssignmentItem::IsLastBeforeQuitPayment() {
  if (FIsLastBeforeQuitPaymentValid)
    return FIsLastBeforeQuitPayment;
  FIsLastBeforeQuitPaymentValid = true;
  FIsLastBeforeQuitPayment = false;
  if (FPeriodItem) {
    TContractPayModeContractItem* contract = FPeriodItem->ContractItem();
    FIsLastBeforeQuitPayment =
        contract->HasQuitDate() && contract->IndexOfPeriod(FPeriodItem) == contract->PeriodCount() - 1;
  }
  return FIsLastBeforeQuitPayment;
}

// A linear search returning the first item with that expected pay record type, or null.
TCommissionAssignmentItem* TCommissionAssignmentItemList::FindByExpectedPayRecordTypeID(qint64 AExpectedPayRecordTypeID) const {
  for (TCommissionAssignmentItem* item : *this)
    if (item->FExpectedPayRecordTypeID == AExpectedPayRecordTypeID)
      return item;
  return nullptr;
}

// ---- The calculator

TCommissionAssignmentCalculator::TCommissionAssignmentCalculator(TdmCalvaneMain* AOwner)
    : TCommissionCalculator(AOwner), FDm(AOwner) {
  TDatabase& db = HostDatabaseRef();
  // The inherited commission set is reset to no filters and to id order before its field list is
  // narrowed.
  Commissions().Filters().Clear();
  Commissions().ClearOrder();
  Commissions().AddOrder(QStringLiteral("id"));
  // The fields the control, its pop-up and the preparation of commissions read (the key and the row
  // version come with them); the booking figures only a calculation pass reads stay unread. The grid shows
  // the texts of the contract and the commission type alone.
  Commissions().SetSelectFields(
      {QStringLiteral("calcpassid"), QStringLiteral("contractid"), QStringLiteral("commissiontypeid"), QStringLiteral("valdate"),
       QStringLiteral("periodfrom"), QStringLiteral("periodto"), QStringLiteral("descr"), QStringLiteral("amount"),
       QStringLiteral("amountincome"), QStringLiteral("commission_baseamount"), QStringLiteral("commission_rate"),
       QStringLiteral("currencyid"), QStringLiteral("pnumber"), QStringLiteral("customername"), QStringLiteral("societyname"),
       QStringLiteral("birthday"), QStringLiteral("customeraddress"), QStringLiteral("customerzip"), QStringLiteral("customercity"),
       QStringLiteral("snumber"), QStringLiteral("insnumber"), QStringLiteral("ahvinsnumber"), QStringLiteral("custnumber"),
       QStringLiteral("guessedprtypeid"), QStringLiteral("guessedsocietyid"), QStringLiteral("guessedcustomerid"),
       QStringLiteral("contractexppaydate"), QStringLiteral("recordflags")});
  // The guessed ids are read without their look-up texts.
  for (const char* field : {"guessedprtypeid", "guessedsocietyid", "guessedcustomerid"})
    Commissions().SetLoadLookupValues(QLatin1String(field), false);
  // Period data and payment modes are opened here. Contracts wait for SetCalcClient, since their
  // field list needs the engine's formulas.
  FContractPayModePeriodData = std::make_unique<TContractPayModePeriodData>(&db);
  FPaymentMods = std::make_unique<TQVRecordSet>(db, QStringLiteral("nwm_paymentmods"));
}

TCommissionAssignmentCalculator::~TCommissionAssignmentCalculator() = default;

// A null client keeps the previous contract record set; a non-null one builds a new set from its
// formulas.
void TCommissionAssignmentCalculator::SetCalcClient(TNWMCalcClient* AValue) {
  FCalcClient = AValue;
  if (FCalcClient)
    SetupContractRecordSet();
}

// Every field of the contract view, and every field the engine's contract formulas read, each once.
void TCommissionAssignmentCalculator::SetupContractRecordSet() {
  TDatabase& db = HostDatabaseRef();
  const QString schema = QStringLiteral("nwmgc_contract_expectedcommission");
  FContracts = std::make_unique<TQVRecordSet>(db, schema);
  QStringList fields;
  const TCatalogueSchema& view = db.Catalogue().Schema(schema);
  for (const TCatalogueField& field : view.Fields)
    fields.append(field.Name);
  QStringList required;
  // Without a plugin or contract formulas, only the view's own fields are read.
  if (const IntfPtr<INWMCalcExtFunc> engine = FCalcClient->GetPlugin())
    if (const IntfPtr<IRecordFormulas> formulas = engine->Get_ContractFormulas())
      formulas->Do_FillRequiredFields(required);
  // A required field is added only if the view has it and it is not already listed in any letter
  // case.
  for (const QString& field : required)
    if (!fields.contains(field, Qt::CaseInsensitive) && view.FindField(field))
      fields.append(field);
  // The key goes first if missing; LoadContracts maps contract ids to rows through it.
  if (!fields.contains(QStringLiteral("id")))
    fields.prepend(QStringLiteral("id"));
  FContracts->SetSelectFields(fields);
  // Look-up texts cost a join each: only those the control shows are read (GetValue).
  static const QStringList shown{QStringLiteral("customerid"), QStringLiteral("societyid"), QStringLiteral("prtypeid"),
                                 QStringLiteral("ownerid")};
  // Every other field is read without its look-up text.
  for (const QString& field : fields)
    FContracts->SetLoadLookupValues(field, shown.contains(field, Qt::CaseInsensitive));
}

// The commissions of the period and a year either side (a commission without period by its value date),
// leaving out types excluded from the control.
void TCommissionAssignmentCalculator::CommissionsCustomFilter(TDBSchemaFilters& AFilters) {
  // Example: a pass from month 3 to month 6 of a year reads from month 3 of the year before to
  // month 6 of the year after, both ends inclusive.
  const TDateTime from = IncMonth(FCalcFromDate, -12), to = IncMonth(CalcToDate, 12);
  AFilters.AddFilterGroup(qfgOpen);
  AFilters.AddFilterGroup(qfgOpen);
  AFilters.AddFilter(QStringLiteral("periodfrom"), from, qftGreaterEqual);
  AFilters.AddFilter(QStringLiteral("periodfrom"), to, qftLessEqual);
  AFilters.AddFilterGroup(qfgClose);
  // The second group is joined to the first by or: either a period start within the range, or no
  // period start and a value date within it.
  AFilters.AddFilterGroup(qfgOpen, qflOr);
  AFilters.AddFilter(QStringLiteral("periodfrom"), MinDateTime, qftLessEqual);  // no date reads as the smallest
  AFilters.AddFilter(QStringLiteral("valdate"), from, qftGreaterEqual);
  AFilters.AddFilter(QStringLiteral("valdate"), to, qftLessEqual);
  AFilters.AddFilterGroup(qfgClose);
  AFilters.AddFilterGroup(qfgClose);
  // Commission types flagged iscontrollingdisabled are left out through a sub-select on their ids.
  TDBSchemaFilters& disabled = AFilters.AddSubSelectFilter(QStringLiteral("commissiontypeid"),
                                                           QStringLiteral("nwmgc_commissiontypes"), QStringLiteral("id"),
                                                           qftNotIn);
  disabled.AddFilter(QStringLiteral("iscontrollingdisabled"), true);
}

// The parameter is not used. After the read, the bounds of the periods to build are reset to the
// pass range, and the contracts are read for them.
void TCommissionAssignmentCalculator::RefreshCommissions(bool) {
  Commissions().Refresh();
  // Every row is read by the load: read here, before the periods are built, a read whose rows wait for
  // their first use (PostgreSQL) lets go of its result before they take their memory.
  for (int i = 0; i < Commissions().RecordCount(); ++i)
    Commissions().Value(i, QStringLiteral("id"));
  FMinCommissionPeriodDate = FCalcFromDate;
  FMaxCommissionPeriodDate = CalcToDate;
  LoadContracts(false);
}

// Throws while SetCalcClient has not yet built the contract set. Old periods are cleared and old
// contract rows released before the new read. The id-to-row map is then rebuilt, with a missing id
// mapped as 0, and the period data is built on the new rows up to FMaxCommissionPeriodDate.
void TCommissionAssignmentCalculator::LoadContracts(bool) {
  if (!FContracts)
    throw Exception(QStringLiteral("The commission control has no calculation client"));
  FContractPayModePeriodData->ClearContracts();
  FContractPayModePeriodData->MaxRequestDate = FMaxCommissionPeriodDate;
  ReleaseRows(*FContracts);
  FContracts->Refresh();
  FContractRows.clear();
  for (int i = 0; i < FContracts->RecordCount(); ++i)
    FContractRows.insert(VarToInt64Def(FContracts->Value(i, QStringLiteral("id")), 0), i);
  FContractPayModePeriodData->Load(-1, FContracts.get(), -1, false);
}

// A progress window can be shown only on the main thread with a progress service present.
bool TCommissionAssignmentCalculator::ProgressShown() const {
  IMainInterface* main = FDm->MainInterface();
  return OnMainThread() && main && main->Progress();
}

// Returns whether to go on: true off the main thread, without a progress service, or when no
// window could be opened. The window opens on the first call, while AHandle is zero or below, and
// later calls update it. Update's answer is passed on, and callers throw EAbort on false.
bool TCommissionAssignmentCalculator::Progress(int& AHandle, const QString& ACaption, int APosition, int AMax,
                                               const QString& AText) {
  if (!OnMainThread())
    return true;
  IMainInterface* main = FDm->MainInterface();
  IProgressService* progress = main ? main->Progress() : nullptr;
  if (!progress)
    return true;
  if (AHandle <= 0)
    AHandle = progress->Open(ACaption, APosition, AMax, true);
  return AHandle <= 0 || progress->Update(AHandle, APosition, AMax, AText);
}

// A record set read again first lets go of the rows it holds, so the old and the new rows are never held
// at once; one with a change pending keeps them (and its refresh refuses, as before).
void TCommissionAssignmentCalculator::ReleaseRows(TQVCustomRecordSet& ARows) {
  // A closed set keeps no rows. A set that is editing, inserting or holding pending changes is
  // left open.
  if (ARows.State() == rsBrowse && !ARows.HasPendingChanges())
    ARows.Close();
}

// Dropping the items also invalidates the filtered list, which points into them.
void TCommissionAssignmentCalculator::ClearItems() {
  FItems.clear();
  FFiltredItems.clear();
  FFiltredItemsValid = false;
}

// The progress windows opened under the handles close when the work ends, however it ends.
struct TCommissionAssignmentCalculator::TProgressWindows {
  TdmCalvaneMain* Dm;
  std::vector<int*> Handles;
  // The struct holds pointers to the handle variables, so windows opened after it was built are
  // closed too. Handles at zero or below are skipped, and so are all of them when no progress
  // service remains.
  ~TProgressWindows() {
    IProgressService* progress = Dm->MainInterface() ? Dm->MainInterface()->Progress() : nullptr;
    for (int* handle : Handles)
      if (*handle > 0 && progress)
        progress->Close(*handle);
  }
};

// Four steps, with progress from 0 to 4. Engine contract infos come first: when the engine or its
// answer is missing, EAbort leaves the items, commissions and contracts of the last load
// untouched.
void TCommissionAssignmentCalculator::Load(bool APrepareAll) {
  int handle = 0;
  const QString wait = FDm->GetText(QStringLiteral("IDS_CTRLLDRDB"));
  const TProgressWindows windows{FDm, {&handle}};
  const QString caption = FDm->GetText(QStringLiteral("IDS_CTRLLDR"));
  Progress(handle, caption, 0, 4, wait);
  // The engine's contracts first: without them the last load stays whole.
  IntfPtr<INWMCalcExtFunc> engine = FCalcClient->GetPlugin();
  if (!engine || !engine->Get_ContractInfo(-1, -1, -1, MinDateTime, FContractInfos))
    throw EAbort();
  Progress(handle, caption, 1, 4, wait);
  // The items and periods of the last load point into the rows read again: they go before them (the
  // change is told when the items are built again).
  ClearItems();
  FContractPayModePeriodData->ClearContracts();
  ReleaseRows(Commissions());
  if (FContracts)
    ReleaseRows(*FContracts);
  RefreshCommissions(false);
  Progress(handle, caption, 2, 4, wait);
  // The new commissions are prepared against the engine's contract infos before any item is built;
  // APrepareAll is passed through.
  AutoPrepareCommissions(Commissions(), FContractInfos.get(), true, APrepareAll);
  Progress(handle, caption, 3, 4, wait);
  // Builds items on the rows just read, without reading them again, with progress shown.
  LoadAssignmentData(false, false, true);
  Progress(handle, caption, 4, 4, wait);
}

// The filtered list is always invalidated, but the notice goes out only outside an update, so a
// rebuild sends one notice at its end instead of one per added item.
void TCommissionAssignmentCalculator::ItemsChanged() {
  FFiltredItemsValid = false;
  if (FUpdateCount == 0 && OnItemsChanged)
    OnItemsChanged(this);
}

TCommissionAssignmentItem* TCommissionAssignmentCalculator::Add() {
  // FItems owns each added item, and ItemsChanged announces it.
  FItems.push_back(std::make_unique<TCommissionAssignmentItem>(this));
  ItemsChanged();
  return FItems.back().get();
}

void TCommissionAssignmentCalculator::LoadAssignmentData(bool ARefetchContractData, bool ARefetchCommissionData,
                                                         bool AShowProgress) {
  // The guard lowers the count and sends the single change notice when the function leaves, also
  // when it leaves by an exception such as a cancelled progress.
  ++FUpdateCount;
  struct TDone {
    TCommissionAssignmentCalculator* Self;
    ~TDone() {
      --Self->FUpdateCount;
      Self->ItemsChanged();
    }
  } done{this};
  // Payment modes are read on every rebuild, since GetValue looks them up by row. Contract and
  // commission rows are read again only on request.
  ClearItems();
  FPaymentMods->Refresh();
  if (ARefetchContractData)
    LoadContracts(false);
  if (ARefetchCommissionData) {
    ReleaseRows(Commissions());
    Commissions().Refresh();
  }
  BuildItems(AShowProgress);
}

// One contract at a time: its expected items, then the commissions of the contract that fall on them (those
// with a fixed expected payment date first, each group in the order of its rows), then its items outside the
// period go. So the items of the payments outside the period are never all held at once (three times as many
// as those inside on a yearly period). Commissions on no item become items of their own after the expected
// ones, in the order of their rows. A cancel keeps the items built so far.
void TCommissionAssignmentCalculator::BuildItems(bool AShowProgress) {
  TContractPayModePeriodData& data = *FContractPayModePeriodData;
  TCommissionRecordSet& rs = Commissions();
  const int count = rs.RecordCount();
  // Progress is shown only if it was asked for and can be shown; with it off, no cancel can
  // happen.
  AShowProgress = AShowProgress && ProgressShown();
  int contractHandle = 0, commissionHandle = 0, done = 0;
  const TProgressWindows windows{FDm, {&contractHandle, &commissionHandle}};
  const QString contractCaption = FDm->GetText(QStringLiteral("IDS_LDCOMCDATA"));
  const QString commissionCaption = FDm->GetText(QStringLiteral("IDS_LDCOMCOMDATA"));
  // Each row once, when it is first dealt with.
  std::vector<quint8> state(size_t(count), 0);  // 0 not yet, 1 dealt with, 2 placed on an item
  // Marks a row as dealt with and advances the commission progress once per row, throwing EAbort
  // when the user cancels.
  const auto deal = [&](int ARow) {
    if (state[size_t(ARow)] != 0)
      return;
    state[size_t(ARow)] = 1;
    if (AShowProgress && !Progress(commissionHandle, commissionCaption, done, count,
                                   FDm->FormatText(QStringLiteral("IDS_LDCOMCOMDATAP"), {done + 1, count})))
      throw EAbort();
    ++done;
  };
  // A row's date is its period start, or its value date when it has no period start; with neither,
  // it is MinDateTime.
  const auto dateOf = [&rs](int ARow) {
    const TDateTime period = VarToDateTimeDef(rs.Value(ARow, QStringLiteral("periodfrom")), MinDateTime);
    return HasDate(period) ? period : VarToDateTimeDef(rs.Value(ARow, QStringLiteral("valdate")), MinDateTime);
  };
  // The pay record type of each commission type, looked up once for the pass.
  QHash<qint64, qint64> payRecordTypes;
  const auto payRecordTypeOf = [&](int ARow) {
    const qint64 commissionType = VarToInt64Def(rs.Value(ARow, QStringLiteral("commissiontypeid")), 0);
    const auto it = payRecordTypes.constFind(commissionType);
    if (it != payRecordTypes.constEnd())
      return it.value();
    // Example: ten rows of one commission type cost a single GetPayRecordTypeByComType call.
    return payRecordTypes.insert(commissionType, GetPayRecordTypeByComType(commissionType)).value();
  };
  const auto passOf = [&rs](int ARow) { return VarToInt64Def(rs.Value(ARow, QStringLiteral("calcpassid")), 0); };
  // Adds the row's income to the item and marks the row as placed, so the later passes skip it.
  const auto place = [&](TCommissionAssignmentItem* AItem, int ARow, TDateTime ADate, qint64 APayRecordType) {
    AddIncome(AItem, ARow, ADate, passOf(ARow), APayRecordType);
    state[size_t(ARow)] = 2;
  };
  // The rows of each contract, by contract and row.
  std::vector<std::pair<qint64, int>> byContract;
  // Rows without a contract id are left to the final loop. Sorting the pairs orders them by
  // contract id, then by row.
  for (int i = 0; i < count; ++i)
    if (const qint64 contract = ContractIdOfRow(i); contract > 0)
      byContract.emplace_back(contract, i);
  std::sort(byContract.begin(), byContract.end());
  TCommissionAssignmentItemList items;
  for (int c = 0; c < data.ContractCount(); ++c) {
    TContractPayModeContractItem* contract = data.GetContract(c);
    if (AShowProgress &&
        !Progress(contractHandle, contractCaption, c, data.ContractCount(),
                  FDm->FormatText(QStringLiteral("IDS_LDCOMCDATAP"), {c + 1, data.ContractCount()})))
      throw EAbort();
    // The contract's row comes from the id map, falling back to the contract item's own RecNo.
    const int contractRow = FContractRows.value(contract->DBID, contract->RecNo);
    const size_t first = FItems.size();
    AddExpectedItems(contract, contractRow);
    // A contract without expected items skips matching; its commission rows become items of their
    // own in the final loop.
    if (FItems.size() == first)
      continue;
    items.clear();
    for (size_t i = first; i < FItems.size(); ++i)
      items.append(FItems[i].get());
    const qint64 id = VarToInt64Def(FContracts->Value(contractRow, QStringLiteral("id")), 0);
    // equal_range compares contract ids only, so it yields all of this contract's rows in row
    // order; the 0 in the probe pair is never looked at.
    const auto rows = std::equal_range(byContract.begin(), byContract.end(), std::pair<qint64, int>(id, 0),
                                       [](const auto& A, const auto& B) { return A.first < B.first; });
    // First pass: rows with a fixed expected payment date go to a still free item of any pay
    // record type that starts on that date or whose range holds it.
    for (auto it = rows.first; it != rows.second; ++it) {
      const int row = it->second;
      deal(row);
      const TDateTime fixed = VarToDateTimeDef(rs.Value(row, QStringLiteral("contractexppaydate")), MinDateTime);
      if (!HasDate(fixed))
        continue;
      if (TCommissionAssignmentItem* item = ItemOnDate(items, fixed, true, -1, 0, false))
        place(item, row, dateOf(row), payRecordTypeOf(row));
    }
    // Second pass, for the other dated rows. In single bookings mode each row takes a free item of
    // its pay record type, with the sign rule applied to its income. Otherwise several rows may
    // share an item of their type.
    for (auto it = rows.first; it != rows.second; ++it) {
      const int row = it->second;
      const TDateTime date = dateOf(row);
      if (state[size_t(row)] == 2 || !HasDate(date))
        continue;
      const qint64 payRecordType = payRecordTypeOf(row);
      TCommissionAssignmentItem* item =
          FExactSingleBookingsMode
              ? ItemOnDate(items, date, true, payRecordType, VarToFloatDef(rs.Value(row, QStringLiteral("amountincome")), 0), true)
              : ItemOnDate(items, date, false, payRecordType, 0, false);
      if (item)
        place(item, row, date, payRecordType);
    }
    // Items outside the pass range are dropped now, keeping their order, so out-of-range items
    // never pile up across contracts.
    size_t kept = first;
    for (size_t i = first; i < FItems.size(); ++i)
      if (InPeriod(*FItems[i]))
        FItems[kept++] = std::move(FItems[i]);
    FItems.resize(kept);
  }
  // The commissions on no item, each an item of its own: a known contract's without expectation.
  for (int i = 0; i < count; ++i) {
    deal(i);
    if (state[size_t(i)] == 2)
      continue;
    TCommissionAssignmentItem* own = Add();
    own->FComRecNo = i;
    own->FContractRecNo = -1;
    own->FIncomeAmount = VarToFloatDef(rs.Value(i, QStringLiteral("amountincome")), 0);
    own->FIncomePeriodDate = dateOf(i);
    own->FIncomePayRecordTypeID = payRecordTypeOf(i);
    own->FComCalcPassID = passOf(i);
    const qint64 contract = ContractIdOfRow(i);
    if (contract > 0 && FContractRows.contains(contract)) {
      own->FContractRecNo = FContractRows.value(contract);
      own->FIsExpectedAssignment = false;
    }
    // The item is kept only if its income date falls in the pass range.
    if (!InPeriod(*own))
      FItems.pop_back();
  }
}

// An expected item for each payment of the contract's periods (one item per period and pay record type
// outside single bookings).
void TCommissionAssignmentCalculator::AddExpectedItems(TContractPayModeContractItem* AContract, int AContractRow) {
  for (int p = 0; p < AContract->PeriodCount(); ++p) {
    TContractPayModePeriodItem* period = AContract->GetPeriod(p);
    QHash<qint64, TCommissionAssignmentItem*> byType;
    for (int e = 0; e < period->ExpectedPaymentCount(); ++e) {
      TContractPayModeExpectedPaymentItem* payment = period->GetExpectedPayment(e);
      // Payments marked deleted by an exception get no item.
      if (payment->ExceptionType() == etDeleted)
        continue;
      const double amount = payment->CommissionAmount();
      TCommissionAssignmentItem* item = nullptr;
      // In single bookings mode there is one item per payment. Its range ends at the contract's
      // last period end for payments repeating from contract start or end. Otherwise it ends at
      // the next payment of the same pay record type in the period, or at the period end. Example:
      // payments in months 1, 4, 7 and 10 give items that each end at the next one, and the last
      // ends at the period end.
      if (FExactSingleBookingsMode) {
        item = Add();
        item->FExpectedPaymentIndex = e;
        item->FExpectedPaymentDate = payment->PeriodDate();
        if (payment->RepeateModeValid &&
            (payment->RepeatMode == rmContractStart || payment->RepeatMode == rmContractEnd)) {
          item->FExpectedPaymentDateTo = AContract->GetPeriod(AContract->PeriodCount() - 1)->PeriodEndDate;
        } else {
          TDateTime next = MinDateTime;
          for (int n = e + 1; n < period->ExpectedPaymentCount() && !HasDate(next); ++n)
            if (period->GetExpectedPayment(n)->PayRecordTypeID() == payment->PayRecordTypeID())
              next = period->GetExpectedPayment(n)->PeriodDate();
          item->FExpectedPaymentDateTo = HasDate(next) ? next : period->PeriodEndDate;
        }
        item->FExpectedPaymentAmount = amount;
      } else {
        // Otherwise there is one item per pay record type and period, spanning the whole period
        // and summing amounts: four payments of 100 of one type give one item of 400.
        item = byType.value(payment->PayRecordTypeID());
        if (item) {
          item->FExpectedPaymentAmount += amount;
          continue;
        }
        item = Add();
        byType.insert(payment->PayRecordTypeID(), item);
        item->FExpectedPaymentDate = period->PeriodDate;
        item->FExpectedPaymentDateTo = period->PeriodEndDate;
        item->FExpectedPaymentAmount = amount;
      }
      // Fields shared by both modes; a merged payment has already left the loop, since its item
      // has them.
      item->FContractRecNo = AContractRow;
      item->FComRecNo = -1;
      item->FPeriodItem = period;
      item->FExpectedPayRecordTypeID = payment->PayRecordTypeID();
      item->FIsExpectedAssignment = true;
    }
  }
}

qint64 TCommissionAssignmentCalculator::ContractIdOfRow(int ARecNo) const {
  // A missing or unconvertible contract id reads as 0.
  return VarToInt64Def(const_cast<TCommissionAssignmentCalculator*>(this)->Commissions().Value(ARecNo, QStringLiteral("contractid")), 0);
}

// The first income on an item sets its amount, date and pay record type; later ones add to the
// amount and move the date to the latest. Negative amounts also add up into the cancellation
// amount: +500 then -200 leave income 300 and cancellation -200. Only in single bookings mode does
// the first row become the item's commission row, with its pass. The row is always added to the
// item's row list.
void TCommissionAssignmentCalculator::AddIncome(TCommissionAssignmentItem* AItem, int ARecNo, TDateTime ADate,
                                                qint64 APass, qint64 APayRecordType) {
  const double amount = VarToFloatDef(Commissions().Value(ARecNo, QStringLiteral("amountincome")), 0);
  if (AItem->FIncomeAssigned) {
    if (amount < 0)
      AItem->FIncomeCancellationAmount += amount;
    AItem->FIncomeAmount += amount;
    if (ADate > AItem->FIncomePeriodDate)
      AItem->FIncomePeriodDate = ADate;
  } else {
    if (amount < 0)
      AItem->FIncomeCancellationAmount = amount;
    AItem->FIncomeAmount = amount;
    AItem->FIncomePeriodDate = ADate;
    AItem->FIncomePayRecordTypeID = APayRecordType;
    AItem->FIncomeAssigned = true;
    if (FExactSingleBookingsMode) {
      AItem->FComRecNo = ARecNo;
      AItem->FComCalcPassID = APass;
    }
  }
  AItem->GetIncomeComRecNoList().Add(ARecNo);
}

bool TCommissionAssignmentCalculator::InPeriod(const TCommissionAssignmentItem& AItem) const {
  // An item counts if its contract side has an expected date in the pass range, or its commission
  // side has an income date in it, both ends inclusive.
  return (AItem.FContractRecNo >= 0 && FCalcFromDate <= AItem.FExpectedPaymentDate && AItem.FExpectedPaymentDate <= CalcToDate) ||
         (AItem.FComRecNo >= 0 && FCalcFromDate <= AItem.FIncomePeriodDate && AItem.FIncomePeriodDate <= CalcToDate);
}

// With ASkipComAssigned, only free items are considered. A pay record type of -1 matches any type,
// and the sign rule counts zero as positive. Without a date, the first passing item is taken. An
// item starting on the date returns at once; otherwise the first item whose range holds the date
// is kept, unless exact period matching is on, in which case only same-day starts match.
TCommissionAssignmentItem* TCommissionAssignmentCalculator::ItemOnDate(const TCommissionAssignmentItemList& AItems, TDateTime ADate,
                                                                       bool ASkipComAssigned, qint64 APayRecordType,
                                                                       double ACommissionAmount, bool AMatchAmount) {
  // An item starting on the date wins over an earlier one whose period holds it.
  TCommissionAssignmentItem* containing = nullptr;
  for (TCommissionAssignmentItem* item : AItems) {
    if (ASkipComAssigned && (item->FComRecNo >= 0 || item->FIncomeAssigned))
      continue;
    if (APayRecordType != -1 && item->FExpectedPayRecordTypeID != APayRecordType)
      continue;
    if (AMatchAmount && FMatchOnlySameAmountSign && !SameSign(item->FExpectedPaymentAmount, ACommissionAmount))
      continue;
    if (!HasDate(ADate) || item->FExpectedPaymentDate == ADate)
      return item;
    if (!containing && !FUseExactPeriodMatch && item->IsDateInPeriod(ADate, FExactSingleBookingsMode))
      containing = item;
  }
  return containing;
}

// The list is allocated with new and handed to the caller, who owns it. Items without a contract,
// of another contract, or of another pay record type (unless -1 is given) are left out, and then
// the four ignore flags apply.
TCommissionAssignmentItemList* TCommissionAssignmentCalculator::GetContractItems(qint64 AContractID, bool AIgnoreAssigned,
                                                                                 bool AIgnoreExpected, bool AIgnoreUnExpected,
                                                                                 bool AIgnoreCalculated,
                                                                                 qint64 APayRecordTypeID) {
  auto* list = new TCommissionAssignmentItemList;
  for (auto& item : FItems) {
    if (item->FContractRecNo < 0 ||
        VarToInt64Def(FContracts->Value(item->FContractRecNo, QStringLiteral("id")), 0) != AContractID)
      continue;
    if (APayRecordTypeID != -1 && item->FExpectedPayRecordTypeID != APayRecordTypeID)
      continue;
    if ((AIgnoreAssigned && IsAssignedItem(item.get())) || (AIgnoreExpected && IsExpectedItem(item.get())) ||
        (AIgnoreUnExpected && !IsExpectedItem(item.get())) || (AIgnoreCalculated && IsCalculatedItem(item.get())))
      continue;
    list->append(item.get());
  }
  return list;
}

bool TCommissionAssignmentCalculator::IsAssignedItem(const TCommissionAssignmentItem* AItem) const {
  // An item counts as assigned when it is linked to a contract and carries income or a commission
  // row.
  return AItem->FContractRecNo >= 0 && (AItem->FIncomeAssigned || AItem->FComRecNo >= 0);
}

bool TCommissionAssignmentCalculator::IsExpectedItem(const TCommissionAssignmentItem* AItem) const {
  // An item counts as expected when it is flagged as an expectation or has an expected date.
  return AItem->FIsExpectedAssignment || HasDate(AItem->FExpectedPaymentDate);
}

// Rebuilt from FItems in their order; any hide flag that is set removes the items it names.
void TCommissionAssignmentCalculator::LoadFiltredItems() {
  FFiltredItems.clear();
  for (auto& item : FItems) {
    if ((FFilterHideAssigned && IsAssignedItem(item.get())) || (FFilterHideCalculated && IsCalculatedItem(item.get())) ||
        (FFilterHideExpected && IsExpectedItem(item.get())) || (FFilterHideUnExpected && !IsExpectedItem(item.get())))
      continue;
    FFiltredItems.append(item.get());
  }
  FFiltredItemsValid = true;
}

int TCommissionAssignmentCalculator::FiltredCount() {
  // Both accessors build the filtered list on demand once a change has invalidated it.
  if (!FFiltredItemsValid)
    LoadFiltredItems();
  return int(FFiltredItems.size());
}

TCommissionAssignmentItem* TCommissionAssignmentCalculator::GetFiltredItems(int AIndex) {
  if (!FFiltredItemsValid)
    LoadFiltredItems();
  return FFiltredItems.at(AIndex);
}

void TCommissionAssignmentCalculator::Reload() {
  // While the update lock count is above zero, the items stay as they are.
  if (FUpdateLockCount <= 0)
    LoadAssignmentData(false, false, true);
}

// Mode changes rebuild all items from the rows already read.
void TCommissionAssignmentCalculator::SetExactSingleBookingsMode(bool AValue) {
  FExactSingleBookingsMode = AValue;
  Reload();
}
void TCommissionAssignmentCalculator::SetMatchOnlySameAmountSign(bool AValue) {
  FMatchOnlySameAmountSign = AValue;
  Reload();
}
void TCommissionAssignmentCalculator::SetUseExactPeriodMatch(bool AValue) {
  FUseExactPeriodMatch = AValue;
  Reload();
}

// Filter flags only refilter the existing items, without a rebuild; under the lock, the flag is
// stored and the filtered list is left as it was.
#define NWM_FILTER_SETTER(NAME, FIELD)                                   \
  void TCommissionAssignmentCalculator::NAME(bool AValue) {              \
    FIELD = AValue;                                                      \
    if (FUpdateLockCount <= 0) {                                         \
      FFiltredItemsValid = false;                                        \
      LoadFiltredItems();                                                \
    }                                                                    \
  }
NWM_FILTER_SETTER(SetFilterHideAssigned, FFilterHideAssigned)
NWM_FILTER_SETTER(SetFilterHideCalculated, FFilterHideCalculated)
NWM_FILTER_SETTER(SetFilterHideExpected, FFilterHideExpected)
NWM_FILTER_SETTER(SetFilterHideUnExpected, FFilterHideUnExpected)
#undef NWM_FILTER_SETTER

int TCommissionAssignmentCalculator::PaymentModRow(qint64 AID) {
  // A linear search over the payment modes; -1 when the id is not among them.
  for (int i = 0; i < FPaymentMods->RecordCount(); ++i)
    if (VarToInt64Def(FPaymentMods->Value(i, QStringLiteral("id")), 0) == AID)
      return i;
  return -1;
}

// Columns are chosen by ranges of ADataIndex: 1 to 99 for the contract and expectation, 100 to 199
// for the item's commission row, 200 to 210 for deviations of income from expectation, 211 for the
// assignment state, and 230 to 250 for the income. Empty texts come back as null. The display
// look-ups make the item's row the record set's current row.
QVariant TCommissionAssignmentCalculator::GetValue(TCommissionAssignmentItem* AItem, int ADataIndex) {
  const QVariant null;
  const auto text = [](const QVariant& AValue) { return AValue.isNull() || AValue.toString().isEmpty() ? QVariant() : AValue; };
  const bool hasContract = AItem->FContractRecNo >= 0, hasCommission = AItem->FComRecNo >= 0;
  const bool expectation = AItem->FIsExpectedAssignment;
  if (ADataIndex >= 1 && ADataIndex <= 99) {
    if (!hasContract)
      return null;
    TQVRecordSet& c = *FContracts;
    const int r = AItem->FContractRecNo;
    const auto display = [&](const char* AField) {
      c.SetRecNo(r);
      return text(c.DisplayText(QLatin1String(AField)));
    };
    switch (ADataIndex) {
    case 1: return expectation ? QVariant(AItem->FExpectedPaymentAmount) : null;
    case 2: return expectation ? QVariant(AItem->FExpectedPayRecordTypeID) : null;
    case 3: return display("customerid");
    case 4: return c.Value(r, QStringLiteral("customerid"));
    case 5: return text(c.Value(r, QStringLiteral("pnumber")));
    case 6: return display("societyid");
    case 7: return c.Value(r, QStringLiteral("societyid"));
    case 8:
    case 9: {
      // Cases 8 and 9 look up the contract's payment mode among the rows read in
      // LoadAssignmentData; 8 gives its description and 9 its shipperiodid.
      const int row = PaymentModRow(VarToInt64Def(c.Value(r, QStringLiteral("paymentmodid")), 0));
      if (row < 0)
        return null;
      return text(FPaymentMods->Value(row, ADataIndex == 8 ? QStringLiteral("descr") : QStringLiteral("shipperiodid")));
    }
    case 10: return AItem->FPeriodItem ? QVariant(AItem->FPeriodItem->GetContractAmount(TContractAmountPartValueType(0))) : null;
    case 11: return c.Value(r, QStringLiteral("id"));
    case 12: return expectation && HasDate(AItem->FExpectedPaymentDate) ? QVariant(AItem->FExpectedPaymentDate) : null;
    case 13: return display("prtypeid");
    case 14: return c.Value(r, QStringLiteral("prtypeid"));
    case 15:
      return AItem->FPeriodItem ? QVariant(AItem->FPeriodItem->ContractItem()->PayModeModelID) : null;
    case 16: return display("ownerid");
    case 17: return c.Value(r, QStringLiteral("ownerid"));
    case 18: return text(c.Value(r, QStringLiteral("proposalnumber")));
    case 19: return expectation && HasDate(AItem->FExpectedPaymentDate) ? QVariant(AItem->FExpectedPaymentDateTo) : null;
    }
    return null;
  }
  if (ADataIndex >= 100 && ADataIndex < 200) {
    if (!hasCommission)
      return null;
    TCommissionRecordSet& rs = Commissions();
    const int r = AItem->FComRecNo;
    const auto field = [&](const char* AField) { return text(rs.Value(r, QLatin1String(AField))); };
    const auto display = [&](const char* AField) {
      rs.SetRecNo(r);
      return text(rs.DisplayText(QLatin1String(AField)));
    };
    switch (ADataIndex) {
    case 101: return field("valdate");
    case 102: return field("amount");
    case 103: return display("currencyid");
    case 104: return field("currencyid");
    case 105: return field("descr");
    case 106: return field("commission_baseamount");
    case 107: return field("commission_rate");
    case 108: return field("calcpassid");
    case 109: return display("calcpassid");
    case 110: return field("customername");
    case 111: return field("societyname");
    case 112: return field("pnumber");
    case 113: return field("contractid");
    case 114: return display("contractid");
    case 115: return display("commissiontypeid");
    case 116: return field("commissiontypeid");
    case 117: return field("id");
    case 118: return field("periodfrom");
    }
    return null;
  }
  if (ADataIndex >= 200 && ADataIndex <= 210) {
    // Deviations need a contract, assigned income and an expectation.
    if (!hasContract || !AItem->FIncomeAssigned || !IsExpectedItem(AItem))
      return null;
    const double expected = AItem->FExpectedPaymentAmount;
    switch (ADataIndex) {
    // Example: expected 500 and income 450 give -50 for 201, 90 for 202 and -10 for 204; an
    // expected 0 gives null for both percentages.
    case 201: return AItem->FIncomeAmount - expected;
    case 202: return expected == 0 ? null : QVariant(AItem->FIncomeAmount * 100 / expected);
    case 203: {
      const double net = AItem->FPeriodItem ? AItem->FPeriodItem->GetContractAmount(TContractAmountPartValueType(0)) : 0;
      return net == 0 ? null : QVariant(AItem->FIncomeAmount * 100 / net);
    }
    case 204: return expected == 0 ? null : QVariant(AItem->FIncomeAmount * 100 / expected - 100);
    }
    return null;
  }
  if (ADataIndex >= 211 && ADataIndex <= 220) {
    if (ADataIndex != 211)
      return null;
    // 0 means unassigned, 1 assigned to an expectation, and 2 assigned without one.
    if (!IsAssignedItem(AItem))
      return 0;
    return AItem->FIsExpectedAssignment ? 1 : 2;
  }
  if (ADataIndex >= 230 && ADataIndex <= 250) {
    // Income columns need a commission row or assigned income.
    if (!hasCommission && !AItem->FIncomeAssigned)
      return null;
    switch (ADataIndex) {
    case 230: return AItem->FIncomePayRecordTypeID;
    case 231: {
      const IntfPtr<INWMCalcExtFunc> engine = FCalcClient ? FCalcClient->GetPlugin() : IntfPtr<INWMCalcExtFunc>();
      return engine ? text(engine->Get_PayRecordTypeCaption(AItem->FIncomePayRecordTypeID)) : null;
    }
    case 232: return AItem->FIncomeAmount;
    case 233: return HasDate(AItem->FIncomePeriodDate) ? QVariant(AItem->FIncomePeriodDate) : null;
    case 234: return AItem->FIncomeAssigned ? QVariant(AItem->GetIncomeBookingCount()) : null;
    case 235: return AItem->FIncomeCancellationAmount;
    }
  }
  return null;
}

// Works on every commission row without a contract whose name field equals AName, ignoring case.
// The guessed id is written when it differs, and an AID of 0 writes 0. When AID is above zero and
// both guessed customer and society are set, the contract number index, built once from the
// engine's contract infos, is searched by the row's pnumber, and a contract found there is written
// to the row. Any change rebuilds the items, with contracts read again.
void TCommissionAssignmentCalculator::UpdateGuessed(const QString& ANameField, const QString& AGuessedField,
                                                    const QString& AName, qint64 AID) {
  TCommissionRecordSet& rs = Commissions();
  bool changed = false;
  std::optional<TContractNumberIndex> numbers;  // read once when the first row needs it
  for (int i = 0; i < rs.RecordCount(); ++i) {
    if (ContractIdOfRow(i) > 0 || rs.Value(i, ANameField).toString().compare(AName, Qt::CaseInsensitive) != 0)
      continue;
    // The row is made current before it is edited and posted.
    rs.SetRecNo(i);
    if (VarToInt64Def(rs.Value(i, AGuessedField), 0) != AID) {
      rs.Edit();
      rs.SetValue(AGuessedField, AID);
      rs.Post();
      changed = true;
    }
    const qint64 customer = VarToInt64Def(rs.Value(i, QStringLiteral("guessedcustomerid")), 0);
    const qint64 society = VarToInt64Def(rs.Value(i, QStringLiteral("guessedsocietyid")), 0);
    if (AID > 0 && customer > 0 && society > 0) {
      if (!numbers)
        numbers.emplace(FContractInfos.get());
      // Contracts that fit alike are no match: the line waits to be assigned by hand.
      const IntfPtr<IContracInfoItem> found =
          numbers->Find(rs.Value(i, QStringLiteral("pnumber")).toString(), nullptr, customer, society, false, false).Item;
      if (found && found->Get_DBID() != ContractIdOfRow(i)) {
        rs.Edit();
        rs.SetValue(QStringLiteral("contractid"), found->Get_DBID());
        rs.Post();
        changed = true;
      }
    }
  }
  // The rebuild reads contracts again and keeps the commission rows as they were posted.
  if (changed)
    LoadAssignmentData(true, false, false);
}

void TCommissionAssignmentCalculator::UpdateCommissionsByGuessedCustomer(const QString& ACustomerName, qint64 ACustomerDBID) {
  // Matches rows by customer name and writes the guessed customer.
  UpdateGuessed(QStringLiteral("customername"), QStringLiteral("guessedcustomerid"), ACustomerName, ACustomerDBID);
}

void TCommissionAssignmentCalculator::UpdateCommissionsByGuessedSociety(const QString& ACustomerName, qint64 ACustomerDBID) {
  // Matches rows by society name and writes the guessed society.
  UpdateGuessed(QStringLiteral("societyname"), QStringLiteral("guessedsocietyid"), ACustomerName, ACustomerDBID);
}
