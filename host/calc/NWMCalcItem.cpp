/*
 * Turns each INWMCalc call from the engine into a call of the matching event. Results are passed
 * to the handler preset, by reference, so the handler's final value is the answer. State, captions
 * and priority are plain fields the module sets.
 */
#include "host/calc/NWMCalcItem.h"

TNWMCalcItem::TNWMCalcItem(TNWMCalcClient* AClient) : FClient(AClient) {}

TNWMCalcItem::~TNWMCalcItem() = default;

bool TNWMCalcItem::GetInterface(const TGUID& iid, void** obj) {
  // Answers INWMCalc and INWMCalcStoredUndo from this object before falling back to the base's
  // interfaces.
  return GetInterfaceOf<INWMCalc>(this, iid, obj) || GetInterfaceOf<INWMCalcStoredUndo>(this, iid, obj) ||
         TUncountedInterfacedObject::GetInterface(iid, obj);
}

TModulState TNWMCalcItem::Get_State() {
  // The handler may refresh State or ErrorText just before the state is read.
  if (OnBeforeGetState)
    OnBeforeGetState(this);
  return State;
}

void TNWMCalcItem::Do_ExecuteAction(TCalcAction CalcAction) {
  if (OnExecuteAction)
    OnExecuteAction(this, CalcAction);
}

bool TNWMCalcItem::Do_ExecuteBruttoCalculation(INWMCalcRecord* ANWMCalcRecord) {
  // A gross booking goes to the same OnExecuteCalcRecord handler, with no person structure.
  return Do_ExecuteAccountRecordCalculation(ANWMCalcRecord, nullptr);
}

bool TNWMCalcItem::Do_ExecuteAccountRecordCalculation(INWMCalcRecord* ANWMCalcRecord, IPersonStructure* Struct) {
  bool result = true;
  if (OnExecuteCalcRecord)
    OnExecuteCalcRecord(this, ANWMCalcRecord, Struct, result);
  return result;
}

void TNWMCalcItem::Do_OnAddPerson(IPersonItem* DItem) {
  if (OnAddPerson)
    OnAddPerson(this, DItem);
}

bool TNWMCalcItem::Do_Start() {
  // A handler that sets false refuses the start.
  bool result = true;
  if (OnStart)
    OnStart(this, result);
  return result;
}

void TNWMCalcItem::Do_Stop() {
  if (OnStop)
    OnStop(this);
}

bool TNWMCalcItem::Do_Execute(qint64 CalcPass, TDateTime CalcToDate) {
  bool result = true;
  if (OnExecute)
    OnExecute(this, CalcPass, CalcToDate, result);
  return result;
}

bool TNWMCalcItem::Do_UndoCalculation(qint64 CalcPass) {
  // A handler that sets false refuses the undo of that pass.
  bool allow = true;
  if (OnUndoCalculation)
    OnUndoCalculation(this, CalcPass, allow);
  return allow;
}

bool TNWMCalcItem::Get_CanUndoCalculation(qint64 CalcPass) {
  bool result = true;
  if (OnCanUndoCalculation)
    OnCanUndoCalculation(this, CalcPass, result);
  return result;
}

void TNWMCalcItem::Do_ShowSpecialAgreements(qint64 AContractID) {
  if (OnShowSpecialAgreements)
    OnShowSpecialAgreements(this, AContractID);
}

bool TNWMCalcItem::Get_SpecialAgreementsAvailable() {
  if (!OnGetSpecialAgreementsAvailable)
    return false;
  bool result = true;
  OnGetSpecialAgreementsAvailable(this, result);
  return result;
}
