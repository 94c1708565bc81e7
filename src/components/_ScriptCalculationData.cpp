/*
 * Wraps the bound structure's person items for scripts and caches the wrappers, each holding one
 * reference. Clearing the cache detaches them, so a wrapper a script kept raises instead of
 * reading a gone item. Bind and Restore swap the whole binding, cache included, around an inner
 * execution.
 */
#include "src/components/_ScriptCalculationData.h"

#include "host/rtl/Exceptions.h"

#include <utility>

// Detach sets the item to null when the cache is cleared; every accessor below goes through here.
IPersonItem& TCalcPerson::Checked() const {
  if (!FPerson)
    throw Exception(QStringLiteral("TCalcPerson: the person is no longer available (its person structure ended with "
                                   "the execution that handed it out)"));
  return *FPerson;
}

qint64 TCalcPerson::ID() const { return Checked().GetID(); }
qint64 TCalcPerson::BossID() const { return Checked().GetBossID(); }
QString TCalcPerson::PersonName() const { return Checked().GetCaption(); }
int TCalcPerson::PersonLevel(int AKind, const QString& ACareerModuleIdent) const {
  return Checked().GetLevel(AKind, ACareerModuleIdent, nullptr);
}

bool TCalcPerson::GetInterface(const TGUID& iid, void** obj) {
  return GetInterfaceOf<ICalcPersonObject>(this, iid, obj) || TInterfacedObject::GetInterface(iid, obj);
}

int TScriptPersonStructure::Count() const {
  IPersonStructure* structure = FOwner->PersonStructure();
  return structure ? structure->GetCount() : 0;
}

TCalcPerson* TScriptPersonStructure::Items(int AIndex) {
  IPersonStructure* structure = FOwner->PersonStructure();
  // An index out of range, or no structure bound, gives nullptr rather than raising.
  if (!structure || AIndex < 0 || AIndex >= structure->GetCount())
    return nullptr;
  return Wrap(structure->GetItem(AIndex));
}

TCalcPerson* TScriptPersonStructure::ItemByID(qint64 AID) {
  IPersonStructure* structure = FOwner->PersonStructure();
  return structure ? Wrap(structure->GetItemByID(AID)) : nullptr;
}

TCalcPerson* TScriptPersonStructure::Wrap(IPersonItem* APerson) {
  if (!APerson)
    return nullptr;
  // Found by item identity with a linear search, so a person asked for twice gets the same
  // wrapper.
  for (TCalcPerson* person : FItems)
    if (person->Person() == APerson)
      return person;
  auto* person = NewInterfaced<TCalcPerson>(APerson);
  // This is the cache's own reference; Clear gives it back.
  person->_AddRef();
  FItems.append(person);
  return person;
}

void TScriptPersonStructure::Clear() {
  // The cache is emptied before the wrappers are released, and each is detached first.
  const QList<TCalcPerson*> items = std::exchange(FItems, {});
  for (TCalcPerson* person : items) {
    person->Detach();
    person->_Release();
  }
}

void TScriptCalculationData::SetPersonStructure(IPersonStructure* AStructure) {
  // Wrappers of the old structure are detached before it is replaced.
  FScriptPersonStructure.Clear();
  FPersonStructure = AStructure;
}

void TScriptPersonStructure::PutItems(QList<TCalcPerson*> AItems) {
  Clear();
  FItems = std::move(AItems);
}

TScriptCalculationData::TBinding TScriptCalculationData::Bind(INWMCalcRecord* ARecord, IPersonStructure* AStructure) {
  // FCurrentPerson is saved but not reset; the inner execution keeps it until it sets its own.
  TBinding outer{FNWMCalcRecord, FPersonStructure, FCurrentPerson, FScriptPersonStructure.TakeItems()};
  FNWMCalcRecord = ARecord;
  FPersonStructure = AStructure;
  return outer;
}

void TScriptCalculationData::Restore(TBinding& ABinding) {
  // The binding's list is emptied so its references move back into the cache, not copied.
  FScriptPersonStructure.PutItems(std::exchange(ABinding.Persons, {}));
  FNWMCalcRecord = ABinding.Record;
  FPersonStructure = ABinding.Structure;
  FCurrentPerson = ABinding.CurrentPerson;
}
