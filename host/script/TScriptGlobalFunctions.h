#pragma once
// Global functions that modules register with the framework (name, argument names with defaults, handler),
// callable from every script. The handler receives the arguments as Variants, a left-out one at its
// default and Null kept as Null; what it answers is the call's value (Null when it answers nothing).

#include <QList>
#include <QString>
#include <QVariant>
#include <functional>

struct TScriptGlobalFunctionArg {
    QString Name;
    bool HasDefault = false;
    QVariant Default;
};

using TScriptGlobalFunctionHandler = std::function<QVariant(const QString& AName, const QVariantList& AArgs)>;
using TScriptGlobalFunctionId = quint64;

class TScriptGlobalFunctions {
public:
    // Registering a name again replaces the earlier function for later compiles.
    static TScriptGlobalFunctionId Register(const QString& AName, const QList<TScriptGlobalFunctionArg>& AArgs,
                                            TScriptGlobalFunctionHandler AHandler);
    // Waits for running calls to end; later calls from compiled scripts are script errors.
    static void Unregister(TScriptGlobalFunctionId AId);
    static QStringList Names();
};
