#pragma once
// A calculation item of a module, held by its calculation client. The engine drives it through
// INWMCalc; the item calls the events its module set. Without a handler, or when a handler leaves
// its result alone, the item agrees: start, execute, per-booking execute, undo and can-undo answer
// True.

#include "host/calc/CalcExport.h"
#include "host/calc/CalcPassUndo.h"
#include "host/calc/INWMCalc.h"

#include <functional>

class TNWMCalcClient;

class NWM_CALC_EXPORT TNWMCalcItem : public TUncountedInterfacedObject, public INWMCalc, public INWMCalcStoredUndo {
public:
  using TItemEvent = std::function<void(TNWMCalcItem* Sender)>;
  using TResultEvent = std::function<void(TNWMCalcItem* Sender, bool& AResult)>;
  using TExecuteEvent =
      std::function<void(TNWMCalcItem* AItem, qint64 CalcPass, TDateTime CalcToDate, bool& AResult)>;
  using TPassEvent = std::function<void(TNWMCalcItem* AItem, qint64 CalcPass, bool& AResult)>;
  // Struct is nullptr for a forwarded contract-account booking (gross items).
  using TExecuteCalcRecordEvent = std::function<void(TNWMCalcItem* Sender, INWMCalcRecord* ANWMCalcRecord,
                                                     IPersonStructure* Struct, bool& AResult)>;
  using TAddPersonEvent = std::function<void(TNWMCalcItem* Sender, IPersonItem* APerson)>;
  using TActionEvent = std::function<void(TNWMCalcItem* Sender, TCalcAction AAction)>;
  using TContractEvent = std::function<void(TNWMCalcItem* Sender, qint64 AContractID)>;

  // Executors of a module without a priority of their own run before every other executor.
  static constexpr int DefaultPriority = 0;

  explicit TNWMCalcItem(TNWMCalcClient* AClient);
  ~TNWMCalcItem() override;

  TNWMCalcClient* Client() const { return FClient; }

  QString Caption;
  QString Descr;
  QString Identifier;
  qint64 DBID = -1;
  int Priority = DefaultPriority;
  TModuleType ModuleType = motCalcExecutor;
  TModulState State = mosReady;
  QString ErrorText;
  TCalcActionSet SupportedAction;
  QString SchemaName;
  QString NestedAddressSchemaPrefix;

  TItemEvent OnBeforeGetState;
  TResultEvent OnStart;
  TItemEvent OnStop;
  TExecuteEvent OnExecute;
  TPassEvent OnUndoCalculation;
  TPassEvent OnCanUndoCalculation;
  TExecuteCalcRecordEvent OnExecuteCalcRecord;
  TAddPersonEvent OnAddPerson;
  TActionEvent OnExecuteAction;
  TContractEvent OnShowSpecialAgreements;
  // Preset True; without a handler no special agreements are available.
  TResultEvent OnGetSpecialAgreementsAvailable;
  // An executor's undo as data, kept with each of its passes (INWMCalcStoredUndo); none: not kept.
  std::function<QList<TCalcPassUndoStep>(TNWMCalcItem* Sender)> OnStoredUndo;

  // INWMCalc
  QString Get_Title() override { return Caption; }
  QString Get_Descr() override { return Descr; }
  QString Get_ModuleID() override { return Identifier; }
  TModulState Get_State() override;
  TModuleType Get_ModuleType() override { return ModuleType; }
  QString Get_SchemaName() override { return SchemaName; }
  QString Get_NestedAddressSchemaPrefix() override { return NestedAddressSchemaPrefix; }
  bool Do_CheckSupport(TCalcAction CalcAction) override { return SupportedAction.Contains(CalcAction); }
  void Do_ExecuteAction(TCalcAction CalcAction) override;
  bool Do_ExecuteBruttoCalculation(INWMCalcRecord* ANWMCalcRecord) override;
  bool Do_ExecuteAccountRecordCalculation(INWMCalcRecord* ANWMCalcRecord, IPersonStructure* Struct) override;
  void Do_OnAddPerson(IPersonItem* DItem) override;
  bool Do_Start() override;
  void Do_Stop() override;
  bool Do_Execute(qint64 CalcPass, TDateTime CalcToDate) override;
  bool Do_UndoCalculation(qint64 CalcPass) override;
  bool Get_CanUndoCalculation(qint64 CalcPass) override;
  QString Get_ErrorString() override { return ErrorText; }
  int Get_Priority() override { return Priority; }
  void Do_ShowSpecialAgreements(qint64 AContractID) override;
  bool Get_SpecialAgreementsAvailable() override;

  // INWMCalcStoredUndo
  QList<TCalcPassUndoStep> Get_StoredUndo() override { return OnStoredUndo ? OnStoredUndo(this) : QList<TCalcPassUndoStep>{}; }

protected:
  bool GetInterface(const TGUID& iid, void** obj) override;

private:
  TNWMCalcClient* FClient;
};
