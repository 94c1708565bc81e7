/*
 * Declares the pure-virtual contract of a calculation item: getters for its identity, state, type,
 * schema names, priority and last error text, a support check for each TCalcAction next to the
 * call that executes it, the brutto and account-record calculations that receive an
 * INWMCalcRecord, and execute, undo and undo-check calls keyed by a calc pass id.
 */
#pragma once
// One calculation item as the engine drives it through a run.

#include "host/calc/INWMCalcRecord.h"
#include "host/calc/IPersonStructure.h"

class INWMCalc : public virtual IInterface {
public:
  NWM_IID("{1C0C0DB7-D874-4B7A-8EE4-9A6D80D3CA4A}");

  // ORDER: slot order of the host interface and of the script class.
  virtual QString Get_Title() = 0;
  virtual QString Get_Descr() = 0;
  virtual QString Get_ModuleID() = 0;
  virtual TModulState Get_State() = 0;
  virtual TModuleType Get_ModuleType() = 0;
  virtual QString Get_SchemaName() = 0;
  virtual QString Get_NestedAddressSchemaPrefix() = 0;
  virtual bool Do_CheckSupport(TCalcAction CalcAction) = 0;
  virtual void Do_ExecuteAction(TCalcAction CalcAction) = 0;
  virtual bool Do_ExecuteBruttoCalculation(INWMCalcRecord* ANWMCalcRecord) = 0;
  virtual bool Do_ExecuteAccountRecordCalculation(INWMCalcRecord* ANWMCalcRecord, IPersonStructure* Struct) = 0;
  virtual void Do_OnAddPerson(IPersonItem* DItem) = 0;
  virtual bool Do_Start() = 0;
  virtual void Do_Stop() = 0;
  virtual bool Do_Execute(qint64 CalcPass, TDateTime CalcToDate) = 0;
  virtual bool Do_UndoCalculation(qint64 CalcPass) = 0;
  virtual bool Get_CanUndoCalculation(qint64 CalcPass) = 0;
  virtual QString Get_ErrorString() = 0;
  virtual int Get_Priority() = 0;
  virtual void Do_ShowSpecialAgreements(qint64 AContractID) = 0;
  virtual bool Get_SpecialAgreementsAvailable() = 0;

protected:
  // Being protected and non-virtual, the destructor stops anyone deleting an item through an
  // INWMCalc pointer.
  ~INWMCalc() = default;
};
