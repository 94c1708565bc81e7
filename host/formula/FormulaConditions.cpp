/*
 * Forwards every condition-processor call to the owning formula processor. Names and ids are
 * looked up in the owner's current definitions, the required fields and schema name come from the
 * owner, and evaluation runs through the owner's EvaluateCondition.
 */
#include "host/formula/FormulaConditions.h"

#include "host/formula/CustomFormula.h"

long TFormulaConditions::QueryInterface(const TGUID& iid, void** obj) {
  if (GetInterfaceOf<IRecordConditions, IRecordProcessor, IInterface>(this, iid, obj)) {
    _AddRef();
    return S_OK;
  }
  *obj = nullptr;
  return E_NOINTERFACE;
}

// Reference counts go to the owner, so this object keeps no count of its own and lives exactly as
// long as its owner.
int TFormulaConditions::_AddRef() { return FOwner._AddRef(); }

int TFormulaConditions::_Release() { return FOwner._Release(); }

qint64 TFormulaConditions::Get_CollectionIDByName(const QString& AName) { return FOwner.Definitions()->ConditionIDByName(AName); }

QString TFormulaConditions::Get_NameByCollectionID(qint64 AID) {
  const TConditionCollection* collection = FOwner.Definitions()->Condition(AID);
  return collection ? collection->Name : QString();
}

void TFormulaConditions::Do_FillRequiredFields(QStringList& AFields) { FOwner.Do_FillRequiredFields(AFields); }

QString TFormulaConditions::Get_SchemaName() { return FOwner.Get_SchemaName(); }

bool TFormulaConditions::Do_Evaluate(qint64 ACollectionID, TQVCustomRecordSet* ADataRecord, int ADataRecNo, bool AStartValue) {
  return FOwner.EvaluateCondition(ACollectionID, ADataRecord, ADataRecNo, AStartValue);
}
