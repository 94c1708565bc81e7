/*
 * Builds the in-memory person tree of one sales-person type. It reads the person rows, then the
 * career-level rows, into owned items with an id index. Two change managers watch the person and
 * address tables, so CheckForRefresh reloads only after a change. Boss changes are written
 * straight to the person table. TInterfacedPersonStructure adds atomic reference counting and a
 * Create that returns the structure already loaded.
 */
#include "_PersonStructure.h"

#include "host/data/ClientSQL.h"
#include "host/data/DataChangeNotifyManager.h"
#include "host/data/QVCustomRecordSet.h"
#include "host/framework/HostDatabase.h"
#include "host/rtl/Clock.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Variant.h"

namespace {
// Serves both as the schema read for career levels and as a table watched for changes.
const QString CarreerLevelSchema = QStringLiteral("nwm_personcarreerlevels");
// The tables whose changes make a loaded structure stale: "persons" (the structure and its career
// levels) and "adressid" (the addresses the persons' names and settings come from).
const QStringList PersonsTables = {QStringLiteral("nwm_persons"), CarreerLevelSchema};
const QStringList AddressTables = {QStringLiteral("adresses"), QStringLiteral("nwm_addressfields")};
}  // namespace

// The owner pointer is not stored.
TPersonStructure::TPersonStructure(const void*) {}

TPersonStructure::~TPersonStructure() = default;

bool TPersonStructure::GetInterface(const TGUID& iid, void** obj) {
  return GetInterfaceOf<IPersonStructure, IObjectLife>(this, iid, obj) || TUncountedInterfacedObject::GetInterface(iid, obj);
}

TDatabase& TPersonStructure::Database() const {
  return FDatabase ? *FDatabase : HostDatabaseRef();
}

// Items come from PersonItemClass when it is set, so callers can supply their own item class.
// Adding marks the index stale, and ItemByID falls back to a list scan until the next rebuild.
int TPersonStructure::Add() {
  FItems.push_back(PersonItemClass ? PersonItemClass(this) : std::make_unique<TPersonItem>(this));
  FIndexed = false;
  return Count() - 1;
}

// The change managers stay, so a later CheckForRefresh still knows the structure was loaded
// before.
void TPersonStructure::Clear() {
  FItems.clear();
  FIndex.clear();
  FIndexed = false;
  FLastLoaded = Now();
}

TPersonItem* TPersonStructure::GetItems(int Index) const {
  if (Index < 0 || Index >= Count())
    throw EListError(QStringLiteral("Person structure: index %1 out of range (%2 persons)").arg(Index).arg(Count()));
  return FItems[size_t(Index)].get();
}

// The index and the scan give the same item for duplicate ids, because RebuildIndex keeps the
// first one.
TPersonItem* TPersonStructure::ItemByID(qint64 ID) const {
  if (FIndexed)
    return FIndex.value(ID, nullptr);
  for (const auto& item : FItems)
    if (item->ID == ID)
      return item.get();
  return nullptr;
}

// QHash::insert replaces an existing key. With ids [7 (a), 7 (b)], b is inserted and then a
// replaces it, leaving a as a forward search would find it.
void TPersonStructure::RebuildIndex() {
  FIndex.clear();
  // The first item of an id wins, as a search in list order would find it.
  for (auto it = FItems.rbegin(); it != FItems.rend(); ++it)
    FIndex.insert((*it)->ID, it->get());
  FIndexed = true;
}

// The managers are created on the first load only. They are reset on every load, so changes are
// measured from the latest load.
void TPersonStructure::PrepareChangeManagers() {
  if (FChangeManagers.empty()) {
    FChangeManagers.push_back(std::make_unique<TDataChangeNotifyManager>(Database(), PersonsTables));
    FChangeManagers.push_back(std::make_unique<TDataChangeNotifyManager>(Database(), AddressTables));
  }
  for (const auto& manager : FChangeManagers)
    manager->Reset();
}

// Both managers are queried every time, because HasChanges comes before the || and is never
// short-circuited. Having no managers means the structure was never loaded.
bool TPersonStructure::CheckForRefresh() {
  bool changed = FChangeManagers.empty();
  for (const auto& manager : FChangeManagers)
    changed = manager->HasChanges() || changed;
  if (changed)
    LoadFromTable();
  return changed;
}

// The old items are cleared and the load count rises before anything is read, so a failed load
// leaves an empty structure that still counts as a load.
void TPersonStructure::LoadFromTable() {
  Clear();
  ++FLoadCount;
  TQVCustomRecordSet recordSet(Database(), PersonSchema);
  FLoadingRecordSet = &recordSet;
  // On every exit, including an exception, this guard ends LoadingFieldText and rebuilds the index
  // over whatever items were loaded.
  struct TLoadingEnd {
    TPersonStructure* Self;
    ~TLoadingEnd() {
      Self->FLoadingRecordSet = nullptr;
      Self->RebuildIndex();
    }
  } loadingEnd{this};

  recordSet.Filters().AddFilter(QStringLiteral("ptypeid"), FSalesPersonTypeID);
  // No look-up is read: the structure keeps ids and the address's own name fields.
  for (const QString& field : {QStringLiteral("ptypeid"), QStringLiteral("bossid"), QStringLiteral("adressid")})
    recordSet.SetLoadLookupValues(field, false);
  for (const QString& field :
       {QStringLiteral("currencyid"), QStringLiteral("paymentsplittertypeid"), QStringLiteral("stornobookingruleid")})
    recordSet.SetLoadLookupValues(NestedAddressSchemaPrefix + field, false);
  PrepareChangeManagers();
  recordSet.Open();
  LoadPersons(recordSet);

  // The same record set is reused for career levels: closed, unfiltered and switched to the career
  // schema before it is opened again.
  recordSet.Close();
  recordSet.Filters().Clear();
  recordSet.SetSchemaName(CarreerLevelSchema);
  recordSet.SetLoadLookupValues(QStringLiteral("addressid"), false);
  recordSet.Open();
  LoadCarreerLevels(recordSet);
  FLastLoaded = Now();
}

// A first pass collects every loaded id so that the second pass can mark as top level each person
// whose boss is not among them. This covers boss 0 and a boss of another person type. A missing id
// reads as 0.
void TPersonStructure::LoadPersons(TQVCustomRecordSet& ARecordSet) {
  const QString& prefix = NestedAddressSchemaPrefix;
  const TLoadFieldNames fields{prefix + QStringLiteral("id"),          QStringLiteral("bossid"),
                               prefix + QStringLiteral("name"),        prefix + QStringLiteral("surname"),
                               prefix + QStringLiteral("companyname"), prefix + QStringLiteral("level"),
                               prefix + QStringLiteral("currencyid"),  prefix + QStringLiteral("personcalcmodegroupid")};
  QSet<qint64> loadedIDs;
  loadedIDs.reserve(ARecordSet.RecordCount());
  for (int row = 0; row < ARecordSet.RecordCount(); ++row)
    loadedIDs.insert(VarToInt64Def(ARecordSet.Value(row, fields.ID), 0));
  FItems.reserve(FItems.size() + size_t(ARecordSet.RecordCount()));
  for (ARecordSet.First(); !ARecordSet.Eof(); ARecordSet.Next())
    LoadPerson(ARecordSet, loadedIDs, fields);
}

// Currency and calculation mode group default to -1 when empty. The item's own LoadFromRecordSet
// and then OnLoadPersonItem run while the record set is still positioned on this row.
void TPersonStructure::LoadPerson(TQVCustomRecordSet& ARecordSet, const QSet<qint64>& ALoadedIDs, const TLoadFieldNames& AFields) {
  TPersonItem* item = GetItems(Add());
  item->ID = VarToInt64Def(ARecordSet.Value(AFields.ID), 0);
  item->SetBossID(VarToInt64Def(ARecordSet.Value(AFields.Boss), 0));
  item->Name = ARecordSet.AsString(AFields.Name);
  item->SurName = ARecordSet.AsString(AFields.SurName);
  item->CompanyName = ARecordSet.AsString(AFields.CompanyName);
  item->Level = int(ARecordSet.AsInteger(AFields.Level));
  item->CurrencyDBID = VarToInt64Def(ARecordSet.Value(AFields.Currency), -1);
  item->PersonCalcModeGroupDBID = VarToInt64Def(ARecordSet.Value(AFields.CalcModeGroup), -1);
  item->SetIsTopLevel(!ALoadedIDs.contains(item->BossID()));
  item->LoadFromRecordSet(&ARecordSet);
  if (OnLoadPersonItem)
    OnLoadPersonItem(this, item);
}

// The index is rebuilt first so each row's lookup is a hash lookup. Rows whose addressid matches
// no loaded person are skipped.
void TPersonStructure::LoadCarreerLevels(TQVCustomRecordSet& ARecordSet) {
  RebuildIndex();
  for (ARecordSet.First(); !ARecordSet.Eof(); ARecordSet.Next()) {
    TPersonItem* person = ItemByID(VarToInt64Def(ARecordSet.Value(QStringLiteral("addressid")), 0));
    if (person)
      person->AddCarreerLevel(ARecordSet.AsString(QStringLiteral("modulident")),
                              int(ARecordSet.AsInteger(QStringLiteral("level"))));
  }
}

std::optional<QString> TPersonStructure::LoadingFieldText(const QString& AField) const {
  if (!FLoadingRecordSet)
    return std::nullopt;
  return FLoadingRecordSet->AsString(AField);
}

// Both the person id and the person type filter the update, so only this type's row of that person
// changes.
void TPersonStructure::WriteBossChange(qint64 APersonID, qint64 ABossID) {
  TClientSQL sql(Database(), PersonTable, csaUpdate);
  sql.AddField(QStringLiteral("bossid"), ABossID);
  sql.Filters().AddFilter(QStringLiteral("adressid"), APersonID);
  sql.Filters().AddFilter(QStringLiteral("ptypeid"), FSalesPersonTypeID);
  sql.Execute();
}

// The reference count starts at 1, so nothing can free the structure while it loads, and a failed
// load deletes it directly. Wrapping it in the answer raises the count to 2, and the _Release
// below brings it back to 1, held by the answer alone.
IntfPtr<IPersonStructure> TInterfacedPersonStructure::Create(IMainInterface* AMainInterface, qint64 ASalesPersonTypeID,
                                                             TLoadPersonItemEvent ALoadPersonItem,
                                                             TDatabase* ADatabase) {
  auto* structure = new TInterfacedPersonStructure;
  IntfPtr<IPersonStructure> result;
  try {
    structure->FMainInterface = AMainInterface;
    structure->FSalesPersonTypeID = ASalesPersonTypeID;
    structure->OnLoadPersonItem = std::move(ALoadPersonItem);
    structure->FDatabase = ADatabase;
    structure->LoadFromTable();
  } catch (...) {
    delete structure;
    throw;
  }
  result = IntfPtr<IPersonStructure>(structure);
  structure->_Release();  // drops the construction guard: the answer holds the only reference
  return result;
}

int TInterfacedPersonStructure::_AddRef() {
  return FRefCount.fetch_add(1, std::memory_order_acq_rel) + 1;
}

// The object deletes itself when the count reaches zero, so it must not be used after this call
// releases the last reference.
int TInterfacedPersonStructure::_Release() {
  const int count = FRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (count == 0)
    delete this;
  return count;
}
