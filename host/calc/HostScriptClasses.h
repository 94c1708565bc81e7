#pragma once
// The host's script classes that the calculation script views name: the extension-function base, the
// person structure, record data, named-value lists and the counted integer and string lists. The
// module is in the engines' module list from the moment this library is loaded, so it stands before the
// module of every deliverable.
//
// Script values of these classes are counted references, so a script variable never outlives what it
// reaches: a person item keeps its structure's holder alive, and what ends with an uncounted owner (the
// pass's person structure, a booking record's contract data) is checked on each use and raises then.

#include "host/calc/CalcExport.h"
#include "host/calc/HostDataTypes.h"
#include "host/calc/IPersonStructure.h"
#include "host/rtl/TSortedIntegerList.h"
#include "host/script/TfsRTTIModule.h"

#include <QStringList>
#include <QVariant>
#include <memory>

class TfsMethodHelper;
namespace ScriptDispatch {
struct TClassRow;
struct TRow;
}

// Whether an uncounted object is still there: a token that ends with it. Untracked (the default) means
// the holder keeps the object alive by its count.
class TObjectLife {
public:
  TObjectLife() = default;
  explicit TObjectLife(std::weak_ptr<const void> AToken) : FToken(std::move(AToken)), FTracked(true) {}
  bool Alive() const { return !FTracked || !FToken.expired(); }

private:
  std::weak_ptr<const void> FToken;
  bool FTracked = false;
};

// Answered, by GUID, by an object whose references are not counted (or that hands out what it frees
// early): the life of what it hands to scripts.
class IObjectLife : public virtual IInterface {
public:
  NWM_IID("{7287AFF4-4C8C-4083-AC6F-38CBF2D35701}");
  virtual TObjectLife Life() = 0;

protected:
  ~IObjectLife() = default;
};

// Counted holders of the plain lists the calculation interfaces pass (script classes DIIntegerListData
// and DIStringListData). Index out of range raises EListError.
class IIntegerListData : public virtual IInterface {
public:
  NWM_IID("{BF50EDE0-6C77-41F5-B320-85D26A60581C}");
  virtual int GetCount() = 0;
  virtual qint64 GetItem(int AIndex) = 0;
  virtual TSortedIntegerList& List() = 0;

protected:
  ~IIntegerListData() = default;
};

class IStringListData : public virtual IInterface {
public:
  NWM_IID("{6ACC125C-511C-4943-89C1-5CAC80FF0DD6}");
  virtual int GetCount() = 0;
  virtual QString GetItem(int AIndex) = 0;
  virtual QStringList& List() = 0;

protected:
  ~IStringListData() = default;
};

class NWM_CALC_EXPORT TIntegerListData : public TInterfacedObject, public IIntegerListData {
public:
  explicit TIntegerListData(TSortedIntegerList AList = TSortedIntegerList()) : FList(std::move(AList)) {}
  int GetCount() override { return FList.Count(); }
  qint64 GetItem(int AIndex) override { return FList[AIndex]; }
  TSortedIntegerList& List() override { return FList; }

protected:
  bool GetInterface(const TGUID& AIID, void** AObj) override;

private:
  TSortedIntegerList FList;
};

class NWM_CALC_EXPORT TStringListData : public TInterfacedObject, public IStringListData {
public:
  explicit TStringListData(QStringList AList = {}) : FList(std::move(AList)) {}
  int GetCount() override { return int(FList.size()); }
  QString GetItem(int AIndex) override;
  QStringList& List() override { return FList; }

protected:
  bool GetInterface(const TGUID& AIID, void** AObj) override;

private:
  QStringList FList;
};

// Script values of host objects. A person structure and its items become counted holders that check,
// before each use, that an uncounted structure (one answering IObjectLife) is still there. A record set
// is given to a script as a plain object (ObjectToVar, valid while the script runs) or, when it may go
// before the script does, through DataRecordToVar with the life of its owner.
NWM_CALC_EXPORT QVariant PersonStructureToVar(IPersonStructure* AStructure);
NWM_CALC_EXPORT QVariant PersonItemToVar(IPersonStructure* AStructure, IPersonItem* AItem);
NWM_CALC_EXPORT QVariant DataRecordToVar(TQVCustomRecordSet* ARecordSet, TObjectLife ALife);
// The record set of a DIQVDataRecord value or instance (plain object or holder); nullptr for nil; raises
// when its owner has gone.
NWM_CALC_EXPORT TQVCustomRecordSet* VarToDataRecord(const QVariant& AValue);
NWM_CALC_EXPORT TQVCustomRecordSet* InstanceToDataRecord(void* AInstance);

// The module registering the classes; in fsRTTIModules() while this library is loaded.
class NWM_CALC_EXPORT THostCalcScriptClasses : public TfsRTTIModule {
public:
  explicit THostCalcScriptClasses(TfsScript* AScript);
  static QVariant CallMethod(void* AInstance, const QString& AClassName, const QString& AMethodName,
                             TfsMethodHelper& ACaller);
  // What the module registers, in order.
  static const QList<ScriptDispatch::TClassRow>& Classes();
  static const QList<ScriptDispatch::TRow>& Methods();
};
