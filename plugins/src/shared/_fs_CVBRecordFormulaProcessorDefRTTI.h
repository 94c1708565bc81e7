#pragma once
// The record-formula processor's interfaces as scripts see them: DIRecordProcessor, DIRecordConditions and
// DIRecordFormulas with their eight methods, each calling the same-named operation of the interface.
#include "host/calc/ScriptDispatch.h"
#include "host/framework/ScriptModuleList.h"

class TCVBRecordFormulaProcessorDefRTTIFunctions : public TfsRTTIModule {
public:
  explicit TCVBRecordFormulaProcessorDefRTTIFunctions(TfsScript* AScript);
  static const TfsRTTIModuleClass ClassRef;

  // The one handler of every method: the registering class's row of that upper-case name; 0 for none.
  static QVariant CallMethod(void* AInstance, const QString& AClassName, const QString& AMethodName,
                                       TfsMethodHelper& ACaller);
  // The GUID of the interface a class wraps; empty for a class of another module.
  static QString ScriptedInterface(const QString& AClassName);

  // What the module registers, in order.
  static const QList<ScriptDispatch::TClassRow>& Classes();
  static const QList<ScriptDispatch::TRow>& Methods();
};
