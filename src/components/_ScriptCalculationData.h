#pragma once
// What a calculation script sees as its object "Calculation": the booking and the person structure bound
// for one execution, and wrappers of the structure's persons. Outside an execution nothing is bound and
// every member answers its type's zero.
#include "host/calc/INWMCalcRecord.h"
#include "host/calc/IPersonStructure.h"
#include "host/rtl/Interfaces.h"

#include <QList>

class TNWMCalcClient;
class TScriptCalculationData;

// One person of the bound structure as a script keeps it. A script may hold it past its execution: the
// wrapper is counted, and once its structure is unbound it raises a clear error instead of reading a
// person item that is gone.
class ICalcPersonObject : public virtual IInterface {
public:
  NWM_IID("{3C9E1F52-6A0B-4D7E-8B21-5F4A7C0D9E13}");
  virtual class TCalcPerson* Self() = 0;

protected:
  ~ICalcPersonObject() = default;
};

class TCalcPerson : public TInterfacedObject, public ICalcPersonObject {
public:
  explicit TCalcPerson(IPersonItem* APerson) : FPerson(APerson) {}
  TCalcPerson* Self() override { return this; }
  IPersonItem* Person() const { return FPerson; }
  // The person item; raises when its structure was unbound.
  IPersonItem& Checked() const;
  void Detach() { FPerson = nullptr; }

  qint64 ID() const;
  qint64 BossID() const;
  QString PersonName() const;
  int PersonLevel(int AKind, const QString& ACareerModuleIdent) const;

protected:
  bool GetInterface(const TGUID& iid, void** obj) override;

private:
  IPersonItem* FPerson;
};

class TScriptPersonStructure {
public:
  explicit TScriptPersonStructure(TScriptCalculationData* AOwner) : FOwner(AOwner) {}
  ~TScriptPersonStructure() { Clear(); }
  TScriptPersonStructure(const TScriptPersonStructure&) = delete;
  TScriptPersonStructure& operator=(const TScriptPersonStructure&) = delete;

  int Count() const;
  // The cached wrapper of the item at AIndex or of the person AID; nullptr when absent or none bound.
  TCalcPerson* Items(int AIndex);
  TCalcPerson* ItemByID(qint64 AID);
  // The wrapper of a person item, made on first use (cache by identity of the item).
  TCalcPerson* Wrap(IPersonItem* APerson);
  // Drops the cache; wrappers a script still holds are detached.
  void Clear();
  // The cache handed out and taken back around an inner execution (references move with the list).
  QList<TCalcPerson*> TakeItems() { return std::exchange(FItems, {}); }
  void PutItems(QList<TCalcPerson*> AItems);

private:
  TScriptCalculationData* FOwner;
  QList<TCalcPerson*> FItems;  // one reference each
};

class TScriptCalculationData {
public:
  explicit TScriptCalculationData(TNWMCalcClient* ACalcClient)
      : FScriptPersonStructure(this), FCalcClient(ACalcClient) {}
  TScriptCalculationData(const TScriptCalculationData&) = delete;
  TScriptCalculationData& operator=(const TScriptCalculationData&) = delete;

  INWMCalcRecord* NWMCalcRecord() const { return FNWMCalcRecord.get(); }
  void SetNWMCalcRecord(INWMCalcRecord* ARecord) { FNWMCalcRecord = ARecord; }
  IPersonStructure* PersonStructure() const { return FPersonStructure.get(); }
  // Binding a structure (also none) empties the person cache.
  void SetPersonStructure(IPersonStructure* AStructure);
  IPersonItem* CurrentPerson() const { return FCurrentPerson; }
  void SetCurrentPerson(IPersonItem* APerson) { FCurrentPerson = APerson; }
  TNWMCalcClient* CalcClient() const { return FCalcClient; }
  TScriptPersonStructure& ScriptPersonStructure() { return FScriptPersonStructure; }

  // What one execution binds; an inner execution of the same item (a booking forwarded back to it)
  // saves the outer binding and restores it when it ends.
  struct TBinding {
    IntfPtr<INWMCalcRecord> Record;
    IntfPtr<IPersonStructure> Structure;
    IPersonItem* CurrentPerson = nullptr;
    QList<TCalcPerson*> Persons;  // the outer execution's wrappers, one reference each
  };
  // Takes the current binding out (the person cache moves with it) and binds the booking and structure.
  TBinding Bind(INWMCalcRecord* ARecord, IPersonStructure* AStructure);
  // Gives the outer binding back; the persons the inner execution handed out are detached.
  void Restore(TBinding& ABinding);

private:
  TScriptPersonStructure FScriptPersonStructure;
  IntfPtr<INWMCalcRecord> FNWMCalcRecord;
  TNWMCalcClient* FCalcClient;
  IntfPtr<IPersonStructure> FPersonStructure;
  IPersonItem* FCurrentPerson = nullptr;
};
