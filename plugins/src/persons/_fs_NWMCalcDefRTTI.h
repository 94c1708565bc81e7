#pragma once
// The calculation interfaces as scripts see them: 36 enumerations, 7 sets and 8 classes with 176 methods,
// each method calling the same-named operation of the interface its class wraps ("FinanceCore" is the
// engine's INWMCalcExtFunc as a DINWMCalcExtFunc).
#include "host/calc/ScriptDispatch.h"
#include "host/framework/ScriptModuleList.h"

class TNWMCalcDefRTTIFunctions : public TfsRTTIModule {
public:
  explicit TNWMCalcDefRTTIFunctions(TfsScript* AScript);
  static const TfsRTTIModuleClass ClassRef;

  // The one handler of every method: the registering class's row of that upper-case name; 0 for none.
  static QVariant DispatchScriptMethod(void* AInstance, const QString& AClassName, const QString& AMethodName,
                                       TfsMethodHelper& ACaller);
  // The GUID of the interface a class wraps; empty for a class of another module.
  static QString ScriptedInterface(const QString& AClassName);

  // What the module registers, in order.
  static const QList<ScriptDispatch::TEnumRow>& Enums();
  static const QList<ScriptDispatch::TClassRow>& Classes();
  static const QList<ScriptDispatch::TRow>& Methods();
};
