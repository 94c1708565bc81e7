/*
 * Loads the pay-mode period data of one contract or of all contracts and keeps the look-up record
 * sets these need. Load reads contract fields from a caller's record set or from its own one, and
 * BuildContract turns each contract row into a contract item. Each item gets generated default
 * periods, then stored period rows, then stored expected-payment exceptions laid over them.
 * Look-ups are opened lazily through LookUp, and a TLookUpWalk held for a whole Load lets each
 * look-up check for a refresh at most once. A refresh of a premium-component set also empties the
 * typed component lists that were built from it.
 */
#include "_ContractPayModePeriodData.h"

#include "host/calc/NWMCalcClients.h"
#include "host/data/QVRecordSet.h"
#include "host/formula/IRecordFormulas.h"
#include "host/framework/HostDatabase.h"
#include "host/rtl/Variant.h"

#include <algorithm>

namespace {
const QString ID = QStringLiteral("id");
const QString ContractID = QStringLiteral("contractid");
const QString PeriodDate = QStringLiteral("perioddate");
// The pay modes and payment models both name their ship-period column this way.
const QString ShipPeriodID = QStringLiteral("shipperiodid");

// Cache identifiers of the shared look-up rows.
const QString PayModesCache = QStringLiteral("{6F0E2D5B-8C1A-4F3E-9B7D-2A4C6E8F1B3D}");
const QString PaymentModelsCache = QStringLiteral("{3B9A7C1E-5D2F-4A8B-8E6C-1F4D7A2B9C5E}");
const QString PayRecordTypesCache = QStringLiteral("{A5C3E1F7-2B4D-4C6E-9A8F-7D1B3E5C2A4F}");
const QString ModelExpectedCommissionCache = QStringLiteral("{D2F4A6C8-1E3B-4D5F-8A7C-9B2E4F6A1C3D}");
// ProductTypesRS passes an empty identifier, so LookUpRecordSet leaves that set without a cache.
const QString PremiumCompCache = QStringLiteral("{12BE3310-42FE-4781-85BB-0B52460C5C1B}");
const QString PremiumCompAssignmentCache = QStringLiteral("{B8846DED-5819-4F09-A956-14F581C0FE68}");

// A column the contract record lacks reads as Null.
QVariant FieldOf(const TQVCustomRecordSet& ARecord, int ARecNo, const QString& AField) {
  // IDOf and DateOfValue then turn that Null into -1 and MinDateTime.
  return ARecord.IndexOfField(AField) < 0 ? QVariant() : ARecord.Value(ARecNo, AField);
}

// -1 marks "no id"; later tests use <= 0, so a stored 0 also counts as absent.
qint64 IDOf(const QVariant& AValue) { return AValue.isNull() ? -1 : VarToInt64Def(AValue, -1); }

// AddDefaultPeriods tests StartDate <= MinDateTime, so a Null date ends up meaning "no date".
TDateTime DateOfValue(const QVariant& AValue) { return AValue.isNull() ? MinDateTime : AValue.toDouble(); }

// Returns the set unopened; LookUp or Load opens it. Fields in ANoLookups load no look-up values,
// and an empty ACacheID leaves the set uncached.
std::unique_ptr<TQVRecordSet> LookUpRecordSet(TDatabase& ADb, const QString& ASchema, const QString& ACacheID,
                                              const QStringList& ANoLookups = {}) {
  auto rs = std::make_unique<TQVRecordSet>(ADb, ASchema);
  for (const auto& field : ANoLookups)
    rs->SetLoadLookupValues(field, false);
  if (!ACacheID.isEmpty())
    rs->SetCacheIdentifier(ACacheID);
  return rs;
}

// The row index of each id of a look-up record set.
QHash<qint64, int> RowsByID(const TQVCustomRecordSet& ARows) {
  QHash<qint64, int> rows;
  // Walks backwards so that for a repeated id the lowest row index is kept. With one id at rows 2
  // and 5, row 5 is inserted first and then replaced by row 2.
  for (int r = ARows.RecordCount() - 1; r >= 0; --r)
    rows.insert(VarToInt64Def(ARows.Value(r, ID), -1), r);
  return rows;
}
}  // namespace

// What one Load reads besides the contracts: the period rows, the stored exceptions and the pay modes.
struct TContractPayModePeriodData::TLoadRows {
  // Periods and Exceptions are owned by one Load. Exceptions stays null unless
  // LoadExpectedPayments is set.
  std::unique_ptr<TQVRecordSet> Periods;
  std::unique_ptr<TQVRecordSet> Exceptions;
  std::unique_ptr<TQVRecordSet> PayModes;
  QHash<qint64, int> PayModeRows;
  // Models and Assignments point at look-ups owned by the data object. BuildContract fills
  // Assignments only when a contract has no model of its own.
  TQVCustomRecordSet* Models = nullptr;
  QHash<qint64, int> ModelRows;
  TQVCustomRecordSet* Assignments = nullptr;
};

// A null database is allowed; Database() then falls back to the host database.
TContractPayModePeriodData::TContractPayModePeriodData(TDatabase* ADatabase) : FDatabase(ADatabase) {}

TDatabase& TContractPayModePeriodData::Database() const { return FDatabase ? *FDatabase : HostDatabaseRef(); }

// The typed lists hold references to the premium-component record sets. Resetting them here puts
// them ahead of those members, which are destroyed after this body.
TContractPayModePeriodData::~TContractPayModePeriodData() {
  FContracts.clear();
  FTypedPremiumComps.reset();
  // A supplied assignment set is not owned and is handed back through the callback.
  if (FSuppliedAssignments && OnReleasePaymentModelAssignments)
    OnReleasePaymentModelAssignments(FSuppliedAssignments);
}

// The engine is looked up on each call and may be null.
IntfPtr<INWMCalcExtFunc> TContractPayModePeriodData::NWMCalc() const { return TNWMCalcClients::Instance().FindEngine(); }

IntfPtr<IRecordFormulas> TContractPayModePeriodData::ContractFormulas() const {
  const IntfPtr<INWMCalcExtFunc> calc = NWMCalc();
  return calc ? calc->Get_ContractFormulas() : IntfPtr<IRecordFormulas>();
}

// Walks may nest: only the outermost walk's end clears the checked set.
TContractPayModePeriodData::TLookUpWalk::TLookUpWalk(TContractPayModePeriodData& AOwner) : FOwner(AOwner) {
  ++FOwner.FWalkDepth;
}

TContractPayModePeriodData::TLookUpWalk::~TLookUpWalk() {
  if (--FOwner.FWalkDepth == 0)
    FOwner.FCheckedInWalk.clear();
}

// Outside a walk, every access may refresh. Inside a walk, the first check of a look-up returns
// true and later checks return false. The key is the address of the unique_ptr member, or the
// supplied record set itself.
bool TContractPayModePeriodData::CheckLookUp(const void* ALookUp) {
  if (FWalkDepth == 0)
    return true;
  if (FCheckedInWalk.contains(ALookUp))
    return false;
  FCheckedInWalk.insert(ALookUp);
  return true;
}

// On first access the set is created, opened and marked as checked, so it is not asked to refresh
// right after reading. Later accesses ask CheckLookUp first, so a set already checked in this walk
// is not asked to refresh again.
TQVCustomRecordSet& TContractPayModePeriodData::LookUp(std::unique_ptr<TQVRecordSet>& ARecordSet,
                                                      const std::function<TQVRecordSet*()>& ACreate) {
  if (!ARecordSet) {
    ARecordSet.reset(ACreate());
    ARecordSet->Open();
    CheckLookUp(&ARecordSet);  // just read: checked for this walk
  } else if (CheckLookUp(&ARecordSet) && ARecordSet->CheckForRefresh() && FTypedPremiumComps &&
             (&ARecordSet == &FPremiumCompPartRS || &ARecordSet == &FPremiumCompPartAssignmentRS ||
              &ARecordSet == &FProductTypesRS)) {
    // The component lists were built from the rows just replaced.
    FTypedPremiumComps->Clear();
  }
  // The set stays owned by the member passed in; the reference lasts as long as that member holds
  // it.
  return *ARecordSet;
}

TQVCustomRecordSet& TContractPayModePeriodData::ModelExpectedCommission() {
  return LookUp(FModelExpectedCommission, [this] {
    auto rs = LookUpRecordSet(Database(), QStringLiteral("nwm_cpmexpectedcommissons"), ModelExpectedCommissionCache,
                              {QStringLiteral("contractpaymodemodelid"), QStringLiteral("payrecordtypeid")});
    return rs.release();
  });
}

// No cache identifier is set. The two AddOrder calls give the row order that PaymentModelOf relies
// on.
TQVRecordSet* TContractPayModePeriodData::CreatePaymentModelAssignmentsRS(TDatabase& ADb) {
  auto rs = std::make_unique<TQVRecordSet>(ADb, QStringLiteral("nwm_paymentmodelassignments"));
  rs->SetSelectFields({QStringLiteral("prtypeid"), QStringLiteral("societyid"), QStringLiteral("contractpaymodemodelid")});
  for (const auto& field : rs->SelectFields())
    rs->SetLoadLookupValues(field, false);
  rs->AddOrder(QStringLiteral("prtypeid"), true);
  rs->AddOrder(QStringLiteral("societyid"), true);
  return rs.release();
}

// The callback is asked again on each call until it returns a set. While it returns null, the data
// object's own set is used.
TQVCustomRecordSet& TContractPayModePeriodData::PaymentModelAssignments() {
  if (OnGetPaymentModelAssignments) {
    if (!FSuppliedAssignments)
      FSuppliedAssignments = OnGetPaymentModelAssignments();
    if (FSuppliedAssignments) {
      // A supplied set is refreshed at most once per walk, like the owned look-ups, but this code
      // never opens it.
      if (CheckLookUp(FSuppliedAssignments))
        FSuppliedAssignments->CheckForRefresh();
      return *FSuppliedAssignments;
    }
  }
  return LookUp(FPaymentModelAssignments, [this] { return CreatePaymentModelAssignmentsRS(Database()); });
}

TQVCustomRecordSet& TContractPayModePeriodData::PaymentModels() {
  return LookUp(FPaymentModels, [this] {
    return LookUpRecordSet(Database(), QStringLiteral("nwm_contractpaymodemodels"), PaymentModelsCache).release();
  });
}

TQVCustomRecordSet& TContractPayModePeriodData::PayRecordTypes() {
  return LookUp(FPayRecordTypes, [this] {
    return LookUpRecordSet(Database(), QStringLiteral("nwm_payrecordtype"), PayRecordTypesCache).release();
  });
}

TQVCustomRecordSet& TContractPayModePeriodData::PremiumCompPartRS() {
  return LookUp(FPremiumCompPartRS, [this] {
    auto rs = LookUpRecordSet(Database(), QStringLiteral("nwm_productpremiumcomp"), PremiumCompCache,
                              {QStringLiteral("prtypeid"), QStringLiteral("comacquisitionformulaid"),
                               QStringLiteral("comrecurringformulaid"), QStringLiteral("comacquisitionprovisiontableid"),
                               QStringLiteral("comrecurringprovisiontableid")});
    // Component rows come in sortorder, the order TTypedPremiumComps receives them.
    rs->AddOrder(QStringLiteral("sortorder"));
    return rs.release();
  });
}

TQVCustomRecordSet& TContractPayModePeriodData::PremiumCompPartAssignmentRS() {
  return LookUp(FPremiumCompPartAssignmentRS, [this] {
    auto rs = LookUpRecordSet(Database(), QStringLiteral("nwm_productpremiumcompassignments"), PremiumCompAssignmentCache,
                              {QStringLiteral("prtypeid"), QStringLiteral("productpremiumcompid")});
    rs->SetSelectFields({QStringLiteral("prtypeid"), QStringLiteral("productpremiumcompid"),
                         QStringLiteral("producttypegroupid"), QStringLiteral("dbschema")});
    return rs.release();
  });
}

TQVCustomRecordSet& TContractPayModePeriodData::ProductTypesRS() {
  return LookUp(FProductTypesRS, [this] {
    auto rs = LookUpRecordSet(Database(), QStringLiteral("nwm_producttypes"), {});
    rs->SetSelectFields({QStringLiteral("producttypegroupid"), QStringLiteral("dbschema")});
    return rs.release();
  });
}

// Created on first access; later accesses ask the three record sets in order, and the first that
// reloads empties the cache (LookUp does), the others are asked at the next access.
TTypedPremiumComps& TContractPayModePeriodData::TypedPremiumComps() {
  if (!FTypedPremiumComps) {
    // FTypedPremiumComps is still null while these three sets open, so LookUp's clearing branch
    // cannot fire here.
    FTypedPremiumComps =
        std::make_unique<TTypedPremiumComps>(PremiumCompPartRS(), PremiumCompPartAssignmentRS(), ProductTypesRS());
    return *FTypedPremiumComps;
  }
  // Count tells whether a refresh emptied the lists. With 4 lists, if the component set reloads,
  // Count drops from 4 and the other two sets are left for the next access. With 0 lists no change
  // can be seen, so all three are asked.
  const int lists = FTypedPremiumComps->Count();
  PremiumCompPartRS();
  if (FTypedPremiumComps->Count() == lists || lists == 0)
    PremiumCompPartAssignmentRS();
  if (FTypedPremiumComps->Count() == lists || lists == 0)
    ProductTypesRS();
  return *FTypedPremiumComps;
}

TContractPayModeContractItem* TContractPayModePeriodData::AddContract() {
  // Contracts are owned by FContracts; the returned pointer stays valid until that list is
  // cleared.
  FContracts.push_back(std::make_unique<TContractPayModeContractItem>(this));
  return FContracts.back().get();
}

// A linear search that returns the first match. Contracts without an id carry -1, so asking for -1
// returns the first of them.
TContractPayModeContractItem* TContractPayModePeriodData::ByContractID(qint64 AID) const {
  for (const auto& contract : FContracts)
    if (contract->DBID == AID)
      return contract.get();
  return nullptr;
}

namespace {
// Rows ordered by product type, then society, both descending: the first row that fits is the most
// specific. An empty, 0 or negative product type or society fits any.
qint64 PaymentModelOf(const TQVCustomRecordSet& AAssignments, qint64 AProductTypeID, qint64 ASocietyID) {
  // With rows (type 7, society 3), (7, 0), (0, 0) in that order, type 7 with society 3 takes the
  // first row. Type 7 with society 9 takes the second row. Type 8 skips both type-7 rows and takes
  // the third.
  for (int r = 0; r < AAssignments.RecordCount(); ++r) {
    const qint64 type = VarToInt64Def(AAssignments.Value(r, QStringLiteral("prtypeid")), 0);
    if (type != AProductTypeID && type > 0)
      continue;
    const qint64 society = VarToInt64Def(AAssignments.Value(r, QStringLiteral("societyid")), 0);
    if (society == ASocietyID || society <= 0)
      return VarToInt64Def(AAssignments.Value(r, QStringLiteral("contractpaymodemodelid")), -1);
  }
  // No fitting row gives -1, the same value as a fitting row with no readable model id.
  return -1;
}
}  // namespace

qint64 TContractPayModePeriodData::GetPaymentModel(qint64 AProductTypeID, qint64 ASocietyID) {
  return PaymentModelOf(PaymentModelAssignments(), AProductTypeID, ASocietyID);
}

// A linear search by id. Only the low 8 bits of the stored mask are used, and an unknown id or an
// empty column gives an empty set.
TPaymentOccurenceTypeSet TContractPayModePeriodData::GetPaymentTypeOccurenceTypes(qint64 APaymentTypID) {
  const TQVCustomRecordSet& types = PayRecordTypes();
  for (int r = 0; r < types.RecordCount(); ++r)
    if (VarToInt64Def(types.Value(r, ID), -1) == APaymentTypID)
      return TPaymentOccurenceTypeSet::FromMask(
          quint32(VarToInt64Def(types.Value(r, QStringLiteral("occurencetypes")), 0)) & 0xFF);
  return {};
}

// Unions the occurrence types of every pay record type listed for the model. Once both acquisition
// and recurring are present, the scan stops early.
TPaymentOccurenceTypeSet TContractPayModePeriodData::GetExistingPaymentOccurences(qint64 AContractPaymentModeID) {
  const TPaymentOccurenceTypeSet both{prtAcquisition, prtRecurring};
  TPaymentOccurenceTypeSet result;
  const TQVCustomRecordSet& rows = ModelExpectedCommission();
  for (int r = 0; r < rows.RecordCount() && result != both; ++r)
    if (VarToInt64Def(rows.Value(r, QStringLiteral("contractpaymodemodelid")), -1) == AContractPaymentModeID)
      result = TPaymentOccurenceTypeSet::FromMask(
          result.Mask() |
          GetPaymentTypeOccurenceTypes(VarToInt64Def(rows.Value(r, QStringLiteral("payrecordtypeid")), -1)).Mask());
  return result;
}

void TContractPayModePeriodData::FillRequiredFields() {
  // These columns are the select list of the contract record Load opens itself.
  FRequiredContractFields = {QStringLiteral("pnumber"),
                             QStringLiteral("paymentmodid"),
                             QStringLiteral("startdate"),
                             QStringLiteral("stopdate"),
                             QStringLiteral("contractpaymodemodelid"),
                             QStringLiteral("societyid"),
                             QStringLiteral("prtypeid"),
                             QStringLiteral("coastnet"),
                             QStringLiteral("quitdate"),
                             QStringLiteral("mainsettlementmonth"),
                             QStringLiteral("mainsettlementday"),
                             QStringLiteral("ownerid")};
  // Without an engine or formulas the list stays at these twelve columns; otherwise the formulas
  // may add the columns they read.
  if (const IntfPtr<IRecordFormulas> formulas = ContractFormulas())
    formulas->Do_FillRequiredFields(FRequiredContractFields);
}

void TContractPayModePeriodData::AddDefaultPeriods(TContractPayModeContractItem& AContractItem) const {
  // A contract without a start date gets one period at MinDateTime and nothing else.
  if (AContractItem.StartDate <= MinDateTime) {
    AContractItem.AddPeriod(MinDateTime);
    return;
  }
  // The stop date bounds the forecast only if the model ends forecasts on it and infinite
  // forecasts are not forced.
  const TDateTime stop =
      AContractItem.HasStopDate() && AContractItem.PayModeModelEndForeCaseOnStopDate && !ForceInfinityForcastPeriods
          ? AContractItem.StopDate
          : OpenEndStopDate;
  QList<TDateTime> dates;
  // Dates come from the model's ship period, not the contract's own ShipPeriodID.
  FillExpectedPaymentDates(AContractItem, AContractItem.PayModeModelShipPeriodID, AContractItem.StartDate, stop, dates,
                           true);
  const bool quits = AContractItem.HasQuitDate();
  // The comparison is by whole days: with a quit date at day 45000.6, a date of 45000.9 is kept
  // and 45001.0 is dropped.
  const qint64 quitDay = qint64(DateOf(AContractItem.QuitDate));
  for (TDateTime date : dates)
    if (!quits || qint64(DateOf(date)) <= quitDay)
      AContractItem.AddPeriod(date);
}

void TContractPayModePeriodData::Load(qint64 AContractID, TQVCustomRecordSet* AContractRecordSet, int AContractRecNo,
                                      bool ALoadPeriodDataInDraftState) {
  Q_UNUSED(ALoadPeriodDataInDraftState);  // an unsaved contract reads no rows either way
  // Held for the whole load, so each look-up checks for a refresh at most once, however many
  // contracts are built.
  const TLookUpWalk walk(*this);
  // The field list is always needed when Load opens its own contract record.
  if (RequiredContractFieldsEnabled || !AContractRecordSet)
    FillRequiredFields();
  // "All contracts" means no record set and no id, or a record set with row -1. In that case rows
  // of many contracts share one set, so their ordering matters below.
  const bool allContracts = (!AContractRecordSet && AContractID <= 0) || (AContractRecordSet && AContractRecNo == -1);

  TLoadRows rows;
  rows.Periods = std::make_unique<TQVRecordSet>(Database(), QStringLiteral("nwm_contractpaymodeperioddata"));
  rows.Periods->SetLoadLookupValues(ContractID, false);
  // Ordering by contract first is what lets ReadPeriodRows and FirstRowOfContract binary-search a
  // contract's block. Within a contract, rows follow the period date.
  if (allContracts)
    rows.Periods->AddOrder(ContractID);
  rows.Periods->AddOrder(PeriodDate);
  if (LoadExpectedPayments) {
    rows.Exceptions = std::make_unique<TQVRecordSet>(Database(), QStringLiteral("nwm_expectedcontractpayments"));
    rows.Exceptions->SetLoadLookupValues(ContractID, false);
    rows.Exceptions->SetLoadLookupValues(QStringLiteral("payrecordtypeid"), false);
    if (allContracts)
      rows.Exceptions->AddOrder(ContractID);
    rows.Exceptions->AddOrder(QStringLiteral("planedperioddate"));
  }
  // Pay modes are read afresh on each load, selecting only the ship-period column.
  rows.PayModes = LookUpRecordSet(Database(), QStringLiteral("nwm_paymentmods"), PayModesCache);
  rows.PayModes->SetSelectFields({ShipPeriodID});

  // Any contract record from an earlier load is released. FContractRecord either borrows the
  // caller's set or points at the owned one.
  FOwnContractRecord.reset();
  FContractRecord = AContractRecordSet;
  if (!AContractRecordSet) {
    FOwnContractRecord = std::make_unique<TQVRecordSet>(Database(), QStringLiteral("@table:nwm_products"));
    FOwnContractRecord->SetSelectFields(FRequiredContractFields);
    for (const auto& field : FRequiredContractFields)
      FOwnContractRecord->SetLoadLookupValues(field, false);
    FContractRecord = FOwnContractRecord.get();
  }

  bool readRows = true;
  // Captures rows by reference, so it filters whichever period and exception sets exist at the
  // time of the call.
  const auto filterRows = [&](qint64 AID) {
    rows.Periods->Filters().AddFilter(ContractID, AID);
    if (rows.Exceptions)
      rows.Exceptions->Filters().AddFilter(ContractID, AID);
  };
  // An explicit id wins over a row number and filters the owned contract record to that contract.
  if (AContractID >= 0) {
    if (FOwnContractRecord)
      FOwnContractRecord->Filters().AddFilter(ID, AContractID);
    filterRows(AContractID);
  } else if (AContractRecordSet && AContractRecNo >= 0) {
    // An id of 0 or less, or a row still being inserted, reads no stored rows. The filters are
    // still set with that id.
    const qint64 id = VarToInt64Def(FieldOf(*AContractRecordSet, AContractRecNo, ID), 0);
    // A contract row not stored yet has no rows of its own.
    const bool unsaved = AContractRecordSet->State() == rsInsert && AContractRecordSet->RecNo() == AContractRecNo;
    readRows = id > 0 && !unsaved;
    filterRows(id);
  }

  if (FOwnContractRecord) {
    FOwnContractRecord->Open();
    // With an id, the owned record yields row 0, or -1 when the contract is missing. A -1 then
    // builds nothing, since the owned set is empty. Without an id, -1 builds every row.
    AContractRecNo = AContractID >= 0 && FOwnContractRecord->RecordCount() > 0 ? 0 : -1;
  }
  // Sets left unopened report inactive, and BuildContract skips them.
  if (readRows) {
    rows.Periods->Open();
    if (rows.Exceptions)
      rows.Exceptions->Open();
  }
  rows.PayModes->Open();
  rows.PayModeRows = RowsByID(*rows.PayModes);
  rows.Models = &PaymentModels();
  rows.ModelRows = RowsByID(*rows.Models);

  // Row -1 builds one contract item per row of the contract record.
  if (AContractRecNo == -1) {
    for (int r = 0; r < FContractRecord->RecordCount(); ++r)
      BuildContract(*FContractRecord, r, rows, allContracts);
  } else {
    BuildContract(*FContractRecord, AContractRecNo, rows, allContracts);
  }
}

void TContractPayModePeriodData::BuildContract(TQVCustomRecordSet& AContracts, int ARecNo, TLoadRows& ARows,
                                               bool AAllContracts) {
  // Order matters here. Fields and the model come first, then default periods and stored period
  // rows. Sorting follows, so that exceptions are matched against the final period list.
  TContractPayModeContractItem& contract = *AddContract();
  contract.DBID = IDOf(FieldOf(AContracts, ARecNo, ID));
  contract.RecNo = ARecNo;
  contract.Number = VarToStr(FieldOf(AContracts, ARecNo, QStringLiteral("pnumber")));

  // The ship period: a joined pay-mode column, else the named pay mode's; a pay mode not found gives -1.
  contract.ShipPeriodID = -1;
  // A joined pay-mode column is preferred over looking up the contract's pay mode by id.
  if (AContracts.IndexOfField(QStringLiteral("nwm_paymentmods.shipperiodid")) >= 0) {
    contract.ShipPeriodID =
        int(VarToInt64Def(AContracts.Value(ARecNo, QStringLiteral("nwm_paymentmods.shipperiodid")), -1));
  } else if (AContracts.IndexOfField(QStringLiteral("paymentmodid")) >= 0) {
    const qint64 payMode = IDOf(AContracts.Value(ARecNo, QStringLiteral("paymentmodid")));
    if (const auto row = ARows.PayModeRows.find(payMode); row != ARows.PayModeRows.end())
      contract.ShipPeriodID = int(VarToInt64Def(ARows.PayModes->Value(row.value(), ShipPeriodID), -1));
  }

  contract.PayModeModelID = IDOf(FieldOf(AContracts, ARecNo, QStringLiteral("contractpaymodemodelid")));
  contract.SocietyID = IDOf(FieldOf(AContracts, ARecNo, QStringLiteral("societyid")));
  contract.ProductTypeID = IDOf(FieldOf(AContracts, ARecNo, QStringLiteral("prtypeid")));
  contract.StartDate = DateOfValue(FieldOf(AContracts, ARecNo, QStringLiteral("startdate")));
  contract.StopDate = DateOfValue(FieldOf(AContracts, ARecNo, QStringLiteral("stopdate")));
  contract.MainSettlement.Month = int(VarToInt64Def(FieldOf(AContracts, ARecNo, QStringLiteral("mainsettlementmonth")), 0));
  contract.MainSettlement.Day = int(VarToInt64Def(FieldOf(AContracts, ARecNo, QStringLiteral("mainsettlementday")), 0));
  contract.OldPremium = VarToFloatDef(FieldOf(AContracts, ARecNo, QStringLiteral("coastnet")), 0);
  contract.QuitDate = DateOfValue(FieldOf(AContracts, ARecNo, QStringLiteral("quitdate")));

  // A contract without a model takes the most specific assignment. The assignment set is fetched
  // at most once per load, and only when some contract needs it.
  if (contract.PayModeModelID <= 0) {
    if (!ARows.Assignments)
      ARows.Assignments = &PaymentModelAssignments();
    contract.PayModeModelID = PaymentModelOf(*ARows.Assignments, contract.ProductTypeID, contract.SocietyID);
  }
  const auto model = contract.PayModeModelID > 0 ? ARows.ModelRows.find(contract.PayModeModelID) : ARows.ModelRows.end();
  if (model != ARows.ModelRows.end()) {
    const TQVCustomRecordSet& models = *ARows.Models;
    // A found model with no readable ship period falls back to 5, the same value used when no
    // model is found.
    contract.PayModeModelShipPeriodID = int(VarToInt64Def(models.Value(model.value(), ShipPeriodID), 5));
    contract.PayModeModelUseMainSettlement = VarToBoolDef(models.Value(model.value(), QStringLiteral("usemainsettlement")), false);
    contract.PayModeModelEndForeCaseOnStopDate =
        VarToBoolDef(models.Value(model.value(), QStringLiteral("endforecastonstopdate")), false);
  } else {
    contract.PayModeModelShipPeriodID = 5;
    contract.PayModeModelUseMainSettlement = true;
  }
  // A contract whose pay mode gave no ship period uses the model's.
  if (contract.ShipPeriodID < 0)
    contract.ShipPeriodID = contract.PayModeModelShipPeriodID;

  AddDefaultPeriods(contract);
  if (ARows.Periods->Active())
    ReadPeriodRows(contract, *ARows.Periods, AAllContracts);
  contract.SortAndSetupPeriods();
  if (ARows.Exceptions && ARows.Exceptions->Active())
    ReadExceptionRows(contract, *ARows.Exceptions, AAllContracts);
}

// The first row of AContractID in rows ordered by "contractid" (all contracts), else the first row.
static int FirstRowOfContract(const TQVCustomRecordSet& ARows, qint64 AContractID, bool AAllContracts) {
  if (!AAllContracts)
    return 0;
  int lo = 0, hi = ARows.RecordCount();
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (VarToInt64Def(ARows.Value(mid, ContractID), -1) < AContractID)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

// The stored expected payments over the generated ones: each in the period holding its planned date.
void TContractPayModePeriodData::ReadExceptionRows(TContractPayModeContractItem& AContract, TQVCustomRecordSet& ARows,
                                                   bool AAllContracts) {
  for (int r = FirstRowOfContract(ARows, AContract.DBID, AAllContracts);
       r < ARows.RecordCount() && VarToInt64Def(ARows.Value(r, ContractID), -1) == AContract.DBID; ++r) {
    const TDateTime planned = DateOfValue(ARows.Value(r, QStringLiteral("planedperioddate")));
    const TDateTime actual = DateOfValue(ARows.Value(r, PeriodDate));
    // Each payment is placed by its planned date; the actual date is kept on the payment.
    TContractPayModePeriodItem* period = AContract.PeriodOfDate(planned, false);
    if (!period) {
      // A planned date outside every period is kept only in one case. The actual date must lie
      // before the contract start and before the planned date, and must not lie past
      // MaxRequestDate. Such a payment goes to a period added at MinDateTime.
      if (!(actual < AContract.StartDate && planned > actual && actual <= MaxRequestDate))
        continue;
      period = AContract.AddPeriod(MinDateTime);
    }
    TContractPayModeExpectedPaymentItem* payment =
        period->AddPayment(VarToInt64Def(ARows.Value(r, QStringLiteral("payrecordtypeid")), -1), planned, etException);
    // A stored nonzero type wins. Otherwise the type AddPayment gave is kept, unless it is etNone,
    // which becomes etChanged.
    const int type = int(VarToInt64Def(ARows.Value(r, QStringLiteral("exceptiontype")), 0));
    if (type != 0)
      payment->FExceptionType = TExpectedPaymentItemExceptionType(type);
    else if (payment->FExceptionType == etNone)
      payment->FExceptionType = etChanged;
    payment->FAmountMode = TAmountMode(VarToInt64Def(ARows.Value(r, QStringLiteral("amountmode")), 0));
    payment->FAmount = VarToFloatDef(ARows.Value(r, QStringLiteral("commissionamount")), 0);
    payment->FPeriodDate = actual;
    payment->DBID = VarToInt64Def(ARows.Value(r, ID), -1);
    payment->FDisplayValueKept = false;
  }
}

void TContractPayModePeriodData::ReadPeriodRows(TContractPayModeContractItem& AContract, TQVCustomRecordSet& APeriods,
                                                bool AAllContracts) {
  const auto contractOf = [&](int r) { return VarToInt64Def(APeriods.Value(r, ContractID), -1); };
  // The column names, made once.
  static const struct TColumns {
    QString Amount[3];
    QString Parts[3][ContractAmountPartCount];
    QString Rates[2][ContractAmountPartCount];
    TColumns() {
      for (int type = apvNetto; type <= apvComPremium; ++type) {
        Amount[type] = GetContractAmountFieldName(type);
        for (int part = 0; part < ContractAmountPartCount; ++part)
          Parts[type][part] = GetContractAmountPartFieldName(part, type);
      }
      for (int kind = ccvRateAcquisition; kind <= ccvRateRecurring; ++kind)
        for (int part = 0; part < ContractAmountPartCount; ++part)
          Rates[kind][part] = GetContractComRatePartPartFieldName(part, kind);
    }
  } columns;
  // The same lower-bound search as FirstRowOfContract.
  int first = 0;
  if (AAllContracts) {
    // Rows are ordered by contract: the block of this contract starts at the first row not below its id.
    int lo = 0, hi = APeriods.RecordCount();
    while (lo < hi) {
      const int mid = (lo + hi) / 2;
      if (contractOf(mid) < AContract.DBID)
        lo = mid + 1;
      else
        hi = mid;
    }
    first = lo;
  }
  for (int r = first; r < APeriods.RecordCount() && contractOf(r) == AContract.DBID; ++r) {
    const TDateTime date = DateOfValue(APeriods.Value(r, PeriodDate));
    TContractPayModePeriodItem* period = nullptr;
    // A row without a date goes to the first period. Only the first such row is used, because
    // later ones find that period's DBID already set.
    if (date <= MinDateTime && AContract.PeriodCount() > 0) {
      period = AContract.GetPeriod(0);
      if (period->DBID != -1)
        continue;  // the first period already holds a row without date
    } else {
      // Asked with true; the result is used without a null check.
      period = AContract.PeriodByDate(date, true);
    }
    period->DBID = VarToInt64Def(APeriods.Value(r, ID), -1);
    period->UsedAmountFieldsMask = VarToInt64Def(APeriods.Value(r, QStringLiteral("usedamountfieldsmask")), 0);
    period->UsedCommissionAmountFieldsMask =
        VarToInt64Def(APeriods.Value(r, QStringLiteral("usedcommissionfieldsmask")), 0);
    // Missing amounts read as 0.
    for (int type = apvNetto; type <= apvComPremium; ++type) {
      period->RealContractAmount().Values[size_t(type)] = VarToFloatDef(APeriods.Value(r, columns.Amount[type]), 0);
      for (int part = 0; part < ContractAmountPartCount; ++part)
        period->RealContractAmountPart(part).Values[size_t(type)] =
            VarToFloatDef(APeriods.Value(r, columns.Parts[type][part]), 0);
    }
    for (int kind = ccvRateAcquisition; kind <= ccvRateRecurring; ++kind)
      for (int part = 0; part < ContractAmountPartCount; ++part) {
        // A Null rate is stored as NoRate, so a missing rate stays distinct from a rate of 0.
        const QVariant rate = APeriods.Value(r, columns.Rates[kind][part]);
        period->RealContractCommissionAmountPart(part).Values[size_t(kind)] =
            rate.isNull() ? TContractCommissionAmountPartRec::NoRate : rate.toDouble();
      }
    // Called after every amount of the row is written, so the mask is rebuilt from the loaded
    // values.
    period->InvalidateAmountFieldMask();
  }
}
