/*
 * Exposes the record-formula processor's three interfaces to the script engine. The constructor
 * registers the class rows and the method rows with a script. Every scripted call then comes back
 * through CallMethod, which finds the row by class and method name and lets that row's Invoke
 * binding call the interface member on the instance. ScriptedInterface maps a class name to its
 * interface GUID using the same class rows.
 */
#include "plugins/src/shared/_fs_CVBRecordFormulaProcessorDefRTTI.h"

#include "host/formula/IRecordFormulas.h"

using ScriptDispatch::Invoke;

// Registration entry: the module's name and a factory that creates one module for a given script.
const TfsRTTIModuleClass TCVBRecordFormulaProcessorDefRTTIFunctions::ClassRef{"TCVBRecordFormulaProcessorDefRTTIFunctions", [](TfsScript* AScript) -> TfsRTTIModule* { return new TCVBRecordFormulaProcessorDefRTTIFunctions(AScript); }};

TCVBRecordFormulaProcessorDefRTTIFunctions::TCVBRecordFormulaProcessorDefRTTIFunctions(TfsScript* AScript) : TfsRTTIModule(AScript) {
  // Hands the script both tables, with CallMethod as the single handler for every method row.
  ScriptDispatch::Register(AScript, {}, Classes(), Methods(), &TCVBRecordFormulaProcessorDefRTTIFunctions::CallMethod);
}

QVariant TCVBRecordFormulaProcessorDefRTTIFunctions::CallMethod(void* AInstance, const QString& AClassName,
                                                                const QString& AMethodName, TfsMethodHelper& ACaller) {
  // Built once, on the first call, from the method rows; all later calls share it.
  static const QHash<QString, const ScriptDispatch::TRow*> index = ScriptDispatch::IndexRows(Methods());
  return ScriptDispatch::Dispatch(index, AInstance, AClassName, AMethodName, ACaller);
}

QString TCVBRecordFormulaProcessorDefRTTIFunctions::ScriptedInterface(const QString& AClassName) {
  // Class names match in any letter case, and the first matching row wins.
  for (const ScriptDispatch::TClassRow& row : Classes())
    if (AClassName.compare(QLatin1String(row.Name), Qt::CaseInsensitive) == 0)
      return QLatin1String(row.InterfaceGUID);
  return {};
}

// ORDER: registration order of the script view; declaration texts exactly as scripts see them.
const QList<ScriptDispatch::TClassRow>& TCVBRecordFormulaProcessorDefRTTIFunctions::Classes() {
  static const QList<ScriptDispatch::TClassRow> rows = {
      {"DIRecordProcessor", "DIInterface", "{E6CFB518-072B-4306-A00B-7E4138946EC5}"},
      {"DIRecordConditions", "DIRecordProcessor", "{994966DB-0102-4820-93DA-C21EF33FD6F7}"},
      {"DIRecordFormulas", "DIRecordProcessor", "{D6663D60-4A2C-4371-943F-37EC32FA9BF4}"},
  };
  return rows;
}

const QList<ScriptDispatch::TRow>& TCVBRecordFormulaProcessorDefRTTIFunctions::Methods() {
  // Each row binds a declaration to an interface member through Invoke. The name Do_Evaluate
  // occurs under two classes with different types, so rows are told apart by class as well as by
  // name.
  static const QList<ScriptDispatch::TRow> rows = {
      {"DIRecordProcessor", "function Get_CollectionIDByName( AName: String): Int64;", &Invoke<&IRecordProcessor::Get_CollectionIDByName>},
      {"DIRecordProcessor", "function Get_NameByCollectionID(const AID: Int64): String;", &Invoke<&IRecordProcessor::Get_NameByCollectionID>},
      {"DIRecordProcessor", "procedure Do_FillRequiredFields( AFields: DIStringListData);", &Invoke<&IRecordProcessor::Do_FillRequiredFields>},
      {"DIRecordProcessor", "function Get_SchemaName: String;", &Invoke<&IRecordProcessor::Get_SchemaName>},
      {"DIRecordConditions", "function Do_Evaluate(const ACollectionID: Int64 ;const ADataRecord: DIQVDataRecordEx ; ADataRecNo: Integer ;const AStartValue: Boolean): Boolean;", &Invoke<&IRecordConditions::Do_Evaluate>},
      {"DIRecordFormulas", "function Get_Conditions: DIRecordConditions;", &Invoke<&IRecordFormulas::Get_Conditions>},
      {"DIRecordFormulas", "function Do_Evaluate(const ACollectionID: Int64 ;const ADataRecord: DIQVDataRecordEx ; ADataRecNo: Integer ;const AStartValue: double): double;", &Invoke<&IRecordFormulas::Do_Evaluate>},
      {"DIRecordFormulas", "function Do_CreateClone( ACreatedThreadedClone: Boolean): DIRecordFormulas;", &Invoke<&IRecordFormulas::Do_CreateClone>},
  };
  return rows;
}
