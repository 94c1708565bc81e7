/*
 * Exposes host objects to the script engine: it registers script classes with their method rows,
 * and wraps person structures, person items and record sets in counted holders that check their
 * owner's life before each use. A script call reaches CallMethod, which looks the class and method
 * up in an index built once from Methods(). It then either calls the interface member through
 * Invoke or calls a local function that unwraps the instance or wraps the result. Record-set
 * holders are kept in a mutex-guarded set of live addresses, so InstanceToDataRecord can tell a
 * holder from a plain record set passed as a raw object.
 */
#include "host/calc/HostScriptClasses.h"

#include "host/calc/IExtFuncPlugin.h"
#include "host/calc/ScriptDispatch.h"
#include "host/data/QVCustomRecordSet.h"
#include "host/qvxml/IWritableNamedVariantListData.h"
#include "host/qvxml/NamedVariantList.h"
#include "host/rtl/Exceptions.h"
#include "host/script/TfsScript.h"

#include <QMutex>
#include <QSet>

bool TIntegerListData::GetInterface(const TGUID& AIID, void** AObj) {
  return GetInterfaceOf<IIntegerListData>(this, AIID, AObj) || TInterfacedObject::GetInterface(AIID, AObj);
}

// Bounds are checked here: on a three-item list, index 3 or -1 raises EListError with that index
// in the message.
QString TStringListData::GetItem(int AIndex) {
  if (AIndex < 0 || AIndex >= FList.size())
    throw EListError(QStringLiteral("List index out of bounds (%1)").arg(AIndex));
  return FList[AIndex];
}

bool TStringListData::GetInterface(const TGUID& AIID, void** AObj) {
  return GetInterfaceOf<IStringListData>(this, AIID, AObj) || TInterfacedObject::GetInterface(AIID, AObj);
}

namespace {

// A reference that counts when the object counts; an uncounted object (its _AddRef answers -1) is held
// raw, and never released, since it may be gone by then.
template <class I>
class TMaybeCounted {
public:
  TMaybeCounted() = default;
  // The _AddRef is the held reference itself: when it answers 0 or more, the destructor releases
  // it exactly once. A null object is neither counted nor released.
  explicit TMaybeCounted(I* AObject) : FObject(AObject) { FCounted = AObject && AObject->_AddRef() >= 0; }
  // Copying is deleted so that each _AddRef is matched by a single _Release.
  TMaybeCounted(const TMaybeCounted&) = delete;
  TMaybeCounted& operator=(const TMaybeCounted&) = delete;
  ~TMaybeCounted() {
    if (FCounted)
      FObject->_Release();
  }
  I* get() const { return FObject; }

private:
  I* FObject = nullptr;
  bool FCounted = false;
};

// An object that does not answer IObjectLife gets an untracked life, which Alive always reports as
// true, so the holder relies on the count alone. adopt takes over the reference that
// QueryInterface added and drops it when holder goes out of scope.
TObjectLife LifeOfObject(IInterface* AObject) {
  void* life = nullptr;
  if (!AObject || AObject->QueryInterface(IObjectLife::IID, &life) != S_OK)
    return {};
  IntfPtr<IObjectLife> holder = IntfPtr<IObjectLife>::adopt(static_cast<IObjectLife*>(life));
  return holder->Life();
}

const QString StructureGone = QStringLiteral("The person structure is no longer available: the calculation pass it belonged to has ended");

// The person structure as scripts hold it.
class TScriptPersonStructure : public TInterfacedObject, public IPersonStructure, public IObjectLife {
public:
  // The life is read once, at wrapping. Once its token expires, every call raises StructureGone
  // instead of reaching the target.
  explicit TScriptPersonStructure(IPersonStructure* ATarget) : FLife(LifeOfObject(ATarget)), FTarget(ATarget) {}
  int GetCount() override { return Target()->GetCount(); }
  IPersonItem* GetItem(int Index) override { return Target()->GetItem(Index); }
  IPersonItem* GetItemByID(qint64 ID) override { return Target()->GetItemByID(ID); }
  TObjectLife Life() override { return FLife; }

protected:
  // The wrapper answers IObjectLife with its target's life. An item holder that reads the life of
  // this wrapper therefore still follows the real structure.
  bool GetInterface(const TGUID& AIID, void** AObj) override {
    return GetInterfaceOf<IPersonStructure, IObjectLife>(this, AIID, AObj) || TInterfacedObject::GetInterface(AIID, AObj);
  }

private:
  IPersonStructure* Target() {
    if (!FLife.Alive())
      throw Exception(StructureGone);
    return FTarget.get();
  }
  TObjectLife FLife;
  TMaybeCounted<IPersonStructure> FTarget;
};

// A person item as scripts hold it: it keeps its structure's holder and checks the structure's life.
class TScriptPersonItem : public TInterfacedObject, public IPersonItem {
public:
  // FLife is read from FStructure, which works only because FStructure is declared before FLife.
  // Reordering the fields would read an empty pointer.
  TScriptPersonItem(IntfPtr<IPersonStructure> AStructure, IPersonItem* AItem)
      : FStructure(std::move(AStructure)), FLife(LifeOfObject(FStructure.get())), FItem(AItem) {}
  qint64 GetBossID() override { return Item()->GetBossID(); }
  qint64 GetID() override { return Item()->GetID(); }
  QString GetAdvDetail(const QString& FieldName) override { return Item()->GetAdvDetail(FieldName); }
  int GetLevel(int Kind, const QString& ModuleIdent, IPersonItem* OtherPerson) override {
    return Item()->GetLevel(Kind, ModuleIdent, OtherPerson);
  }
  QString GetCaption() override { return Item()->GetCaption(); }
  void AddAdvDetail(const QString& FieldName) override { Item()->AddAdvDetail(FieldName); }
  qint64 GetPersonCalcModeGroupDBID() override { return Item()->GetPersonCalcModeGroupDBID(); }

protected:
  bool GetInterface(const TGUID& AIID, void** AObj) override {
    return GetInterfaceOf<IPersonItem>(this, AIID, AObj) || TInterfacedObject::GetInterface(AIID, AObj);
  }

private:
  // FItem is a raw pointer into the structure, so it is checked against the structure's life
  // before every call.
  IPersonItem* Item() {
    if (!FLife.Alive())
      throw Exception(StructureGone);
    return FItem;
  }
  IntfPtr<IPersonStructure> FStructure;
  TObjectLife FLife;
  IPersonItem* FItem;
};

// A null structure gives a null holder. Otherwise each call makes a new wrapper.
IntfPtr<IPersonStructure> StructureHolder(IPersonStructure* AStructure) {
  return AStructure ? IntfPtr<IPersonStructure>(NewInterfaced<TScriptPersonStructure>(AStructure)) : nullptr;
}

// A null item becomes an empty QVariant (nil for the script). Each item gets a fresh structure
// holder, which keeps the structure wrapper alive while the item lives.
QVariant ItemOf(IPersonStructure* AStructure, IPersonItem* AItem) {
  return AItem ? IntfToVar(NewInterfaced<TScriptPersonItem>(StructureHolder(AStructure), AItem)) : QVariant();
}

// A record set that a script holds beside the life of its owner.
class IScriptDataRecord : public virtual IInterface {
public:
  NWM_IID("{D1544CF6-9300-4E0E-B0A5-E13FC8C066A1}");
  virtual TQVCustomRecordSet* RecordSet() = 0;

protected:
  ~IScriptDataRecord() = default;
};

// The holders alive, by the address scripts see them at, so that an instance can be told from a plain
// record set.
QMutex gHoldersLock;
// The set is a function-local static, so it is built on first use, whenever the first holder is
// made.
QSet<const void*>& Holders() {
  static QSet<const void*> holders;
  return holders;
}

class TScriptDataRecord : public TInterfacedObject, public IScriptDataRecord {
public:
  // The address stored is the IInterface* view, the one scripts see as the instance. The
  // destructor removes it, so a later object at the same address is not mistaken for a holder.
  TScriptDataRecord(TQVCustomRecordSet* ARecordSet, TObjectLife ALife) : FRecordSet(ARecordSet), FLife(std::move(ALife)) {
    QMutexLocker lock(&gHoldersLock);
    Holders().insert(static_cast<IInterface*>(this));
  }
  ~TScriptDataRecord() override {
    QMutexLocker lock(&gHoldersLock);
    Holders().remove(static_cast<IInterface*>(this));
  }
  TQVCustomRecordSet* RecordSet() override {
    if (!FLife.Alive())
      throw Exception(QStringLiteral("The record data is no longer available: its owner has gone (a booking record's contract "
                                     "data lasts as long as its forward)"));
    return FRecordSet;
  }

protected:
  bool GetInterface(const TGUID& AIID, void** AObj) override {
    return GetInterfaceOf<IScriptDataRecord>(this, AIID, AObj) || TInterfacedObject::GetInterface(AIID, AObj);
  }

private:
  TQVCustomRecordSet* FRecordSet;
  TObjectLife FLife;
};

// Raises when the interface is not a record-data holder. A holder whose owner has gone raises
// inside RecordSet.
TQVCustomRecordSet* HolderRecordSet(IInterface* AHolder) {
  IntfPtr<IScriptDataRecord> holder = IntfPtr<IScriptDataRecord>::queryFrom(AHolder);
  if (!holder)
    throw Exception(QStringLiteral("The object is not a DIQVDataRecord"));
  return holder->RecordSet();
}

using namespace ScriptDispatch;

// A negative row means the current row. A row at or past RecordCount raises unless it is the row
// being inserted. Example: with three rows and an insert at RecNo 3, row 3 is allowed and rows 4
// and up raise.
QVariant FieldValue(void* AInstance, const QString&, TfsMethodHelper& H) {
  TQVCustomRecordSet* rows = InstanceToDataRecord(AInstance);
  if (!rows)
    throw Exception(QStringLiteral("Get_FieldValue called on nil"));
  const QString field = H.Param(0).toString();
  int row = ToInt32(H.Param(1), 1, H);
  if (row < 0)
    row = rows->RecNo();
  const bool newRow = rows->State() == rsInsert && row == rows->RecNo();  // the row being added
  if (row >= rows->RecordCount() && !newRow)
    throw Exception(QStringLiteral("Row %1 of \"%2\" does not exist").arg(row).arg(rows->SchemaName()));
  return rows->Value(row, field);
}

// QueryInstance hands back a counted reference, and adopt releases it on return. The item found is
// wrapped against this structure so that it checks its life.
QVariant StructureItem(void* AInstance, const QString& AClassName, TfsMethodHelper& H) {
  auto* structure = static_cast<IPersonStructure*>(QueryInstance(AInstance, IPersonStructure::IID, AClassName, H));
  IntfPtr<IPersonStructure> self = IntfPtr<IPersonStructure>::adopt(structure);
  return ItemOf(self.get(), self->GetItem(ToInt32(H.Param(0), 0, H)));
}

QVariant StructureItemByID(void* AInstance, const QString& AClassName, TfsMethodHelper& H) {
  auto* structure = static_cast<IPersonStructure*>(QueryInstance(AInstance, IPersonStructure::IID, AClassName, H));
  IntfPtr<IPersonStructure> self = IntfPtr<IPersonStructure>::adopt(structure);
  return ItemOf(self.get(), self->GetItemByID(ToInt64(H.Param(0), 0, H)));
}

QVariant NewNamedValues(void*, const QString&, TfsMethodHelper&) { return IntfToVar(NewInterfaced<TNamedVariantList>()); }
QVariant NewIntegerList(void*, const QString&, TfsMethodHelper&) { return IntfToVar(NewInterfaced<TIntegerListData>()); }
QVariant NewStringList(void*, const QString&, TfsMethodHelper&) { return IntfToVar(NewInterfaced<TStringListData>()); }

// The integer returned by Add is widened to qlonglong before it goes into the QVariant.
int AddToIntegerList(IIntegerListData* AList, qint64 AValue) { return AList->List().Add(AValue); }
QVariant IntegerListAdd(void* AInstance, const QString& AClassName, TfsMethodHelper& H) {
  auto* list = static_cast<IIntegerListData*>(QueryInstance(AInstance, IIntegerListData::IID, AClassName, H));
  IntfPtr<IIntegerListData> self = IntfPtr<IIntegerListData>::adopt(list);
  return QVariant(qlonglong(AddToIntegerList(self.get(), ToInt64(H.Param(0), 0, H))));
}

} // namespace

// Each row gives the script class, its parent and, where given, the GUID of the interface behind
// it. For example, DIIntegerListData's GUID is IIntegerListData's NWM_IID. DIQVDataRecord is
// listed before DIQVDataRecordEx, which derives from it.
const QList<ScriptDispatch::TClassRow>& THostCalcScriptClasses::Classes() {
  using ScriptDispatch::TClassRow;
  static const QList<TClassRow> classes = {
      {"DIExtFuncPlugin", "DIInterface", "{7E9FBF14-049A-4EBB-9A79-09E8BC49A0F0}"},
      {"DIPersonStructure", "DIInterface", "{92659343-B2AF-43B9-9B6F-5E2EF7E122D6}"},
      {"DIPersonItem", "DIInterface", "{0271A3C2-7CEA-4BC3-B846-7C37D460EC66}"},
      {"DIQVDataRecord", "DIInterface", ""},
      {"DIQVDataRecordEx", "DIQVDataRecord", ""},
      {"DINamedVariantListData", "DIInterface", "{689834AE-25E9-4A35-83BD-B8ADF0434C5C}"},
      {"DINamedVariantListRecords", "DIInterface", "{8D1DF806-5E2A-445C-BAD6-2164CBB1EF23}"},
      {"DIIntegerListData", "DIInterface", "{BF50EDE0-6C77-41F5-B320-85D26A60581C}"},
      {"DIStringListData", "DIInterface", "{6ACC125C-511C-4943-89C1-5CAC80FF0DD6}"},
  };
  return classes;
}

// Rows that point at Invoke call the interface member as declared. The local functions are used
// where an instance must be unwrapped (record data), a result must be wrapped (person items) or a
// new object must be made (constructors).
const QList<ScriptDispatch::TRow>& THostCalcScriptClasses::Methods() {
  using namespace ScriptDispatch;
  static const QList<TRow> rows = {
      {"DIPersonStructure", "function GetCount: Integer;", &Invoke<&IPersonStructure::GetCount>},
      {"DIPersonStructure", "function GetItem( Index: Integer): DIPersonItem;", &StructureItem},
      {"DIPersonStructure", "function GetItemByID(const ID: Int64): DIPersonItem;", &StructureItemByID},
      {"DIPersonItem", "function GetBossID: Int64;", &Invoke<&IPersonItem::GetBossID>},
      {"DIPersonItem", "function GetID: Int64;", &Invoke<&IPersonItem::GetID>},
      {"DIPersonItem", "function GetLevel( Kind: Integer ;const ModuleIdent: String ; OtherPerson: DIPersonItem): Integer;",
       &Invoke<&IPersonItem::GetLevel>},
      {"DIPersonItem", "function GetCaption: String;", &Invoke<&IPersonItem::GetCaption>},
      {"DIPersonItem", "function GetPersonCalcModeGroupDBID: Int64;", &Invoke<&IPersonItem::GetPersonCalcModeGroupDBID>},
      {"DIQVDataRecord", "function Get_FieldValue(const AFieldName: String ; ARecNo: Integer): Variant;", &FieldValue},
      {"DINamedVariantListData", "constructor Create;", &NewNamedValues},
      {"DINamedVariantListData", "function GetCount: Integer;", &Invoke<&INamedVariantListData::GetCount>},
      {"DINamedVariantListData", "function GetName( AIndex: Integer): String;", &Invoke<&INamedVariantListData::GetName>},
      {"DINamedVariantListData", "function GetValue( AIndex: Integer): Variant;", &Invoke<&INamedVariantListData::GetValue>},
      {"DINamedVariantListData", "function GetValueByName(const AName: String): Variant;",
       &Invoke<&INamedVariantListData::GetValueByName>},
      {"DINamedVariantListData", "procedure SetValueByName(const AName: String ;const AValue: Variant);",
       &Invoke<&IWritableNamedVariantListData::SetValueByName>},
      {"DINamedVariantListData", "procedure SetValueByIndex( AIndex: Integer ;const AValue: Variant);",
       &Invoke<&IWritableNamedVariantListData::SetValueByIndex>},
      {"DINamedVariantListData", "function Append(const AName: String ;const AValue: Variant): Integer;",
       &Invoke<&IWritableNamedVariantListData::Append>},
      {"DINamedVariantListRecords", "function GetCount: Integer;", &Invoke<&INamedVariantListRecords::GetCount>},
      {"DINamedVariantListRecords", "function GetRecord( AIndex: Integer): DINamedVariantListData;",
       &Invoke<&INamedVariantListRecords::GetRecord>},
      {"DIIntegerListData", "constructor Create;", &NewIntegerList},
      {"DIIntegerListData", "function GetCount: Integer;", &Invoke<&IIntegerListData::GetCount>},
      {"DIIntegerListData", "function GetItem( AIndex: Integer): Int64;", &Invoke<&IIntegerListData::GetItem>},
      {"DIIntegerListData", "function Add(const AValue: Int64): Integer;", &IntegerListAdd},
      {"DIStringListData", "constructor Create;", &NewStringList},
      {"DIStringListData", "function GetCount: Integer;", &Invoke<&IStringListData::GetCount>},
      {"DIStringListData", "function GetItem( AIndex: Integer): String;", &Invoke<&IStringListData::GetItem>},
  };
  return rows;
}

namespace {

// In the module list from load on, for the life of the process: this library is loaded before any
// deliverable and unloaded only at exit, when removing the module would reach the engines' list after it
// has gone.
[[maybe_unused]] const TfsRTTIModuleId gRegistration =
    fsRTTIModules().Add<THostCalcScriptClasses>(QStringLiteral("THostCalcScriptClasses"));

} // namespace

QVariant PersonStructureToVar(IPersonStructure* AStructure) {
  return IntfToVar(StructureHolder(AStructure).get());
}

QVariant PersonItemToVar(IPersonStructure* AStructure, IPersonItem* AItem) {
  return ItemOf(AStructure, AItem);
}

// A null record set gives an empty QVariant. Otherwise the holder takes the owner's life and is
// registered in Holders().
QVariant DataRecordToVar(TQVCustomRecordSet* ARecordSet, TObjectLife ALife) {
  return ARecordSet ? IntfToVar(NewInterfaced<TScriptDataRecord>(ARecordSet, std::move(ALife))) : QVariant();
}

// An interface value must be a record-data holder, or this raises. Any other value is taken as a
// plain record-set object.
TQVCustomRecordSet* VarToDataRecord(const QVariant& AValue) {
  if (IInterface* intf = VarToIntf(AValue))
    return HolderRecordSet(intf);
  return static_cast<TQVCustomRecordSet*>(VarToObject(AValue));
}

// The lock is released before HolderRecordSet runs, since that call may raise. An address not in
// the set is cast as a plain record set.
TQVCustomRecordSet* InstanceToDataRecord(void* AInstance) {
  bool holder = false;
  {
    QMutexLocker lock(&gHoldersLock);
    holder = Holders().contains(AInstance);
  }
  return holder ? HolderRecordSet(static_cast<IInterface*>(AInstance)) : static_cast<TQVCustomRecordSet*>(AInstance);
}

// Each script gets the module's classes and method rows, with CallMethod as the single entry point
// for their calls.
THostCalcScriptClasses::THostCalcScriptClasses(TfsScript* AScript) : TfsRTTIModule(AScript) {
  ScriptDispatch::Register(AScript, {}, Classes(), Methods(), &THostCalcScriptClasses::CallMethod);
}

QVariant THostCalcScriptClasses::CallMethod(void* AInstance, const QString& AClassName, const QString& AMethodName,
                                            TfsMethodHelper& ACaller) {
  // The index is built once, on the first call. Initialising a function-local static is
  // thread-safe in C++, so concurrent first calls build it only once.
  static const QHash<QString, const TRow*> index = IndexRows(Methods());
  return Dispatch(index, AInstance, AClassName, AMethodName, ACaller);
}
