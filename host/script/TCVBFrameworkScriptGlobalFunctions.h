#pragma once
// Script globals shared by every engine ("FinanceCore", "FinanceCalc"): a name, a script type name
// resolved when a script compiles, and a value (an interface travels as IntfToVar). A script that uses a
// global after it was removed gets a script error at its position.

#include <QStringList>
#include <QVariant>

class TCVBFrameworkScriptGlobalFunctions {
public:
    static void RegisterGlobalScriptVar(const QString& AName, const QString& ATypeName, const QVariant& AValue);
    static void RemoveGlobalScriptVar(const QString& AName);
    static bool GlobalScriptVarExists(const QString& AName);
    static QStringList GlobalScriptVarNames();
};
