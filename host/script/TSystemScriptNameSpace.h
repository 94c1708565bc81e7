#pragma once
// One namespace of the host's system scripts (TSystemScriptRepository). Every call reads what is stored
// now, so an edited script is seen by the next call.

#include <QStringList>
#include <QVariantList>

class TSystemScriptRepository;

class TSystemScriptNameSpace {
public:
    TSystemScriptNameSpace(TSystemScriptRepository& ARepository, QString AName)
        : FRepository(&ARepository), FName(std::move(AName)) {}

    const QString& Name() const { return FName; }
    // How many scripts are stored under the namespace (0: it does not exist).
    int Count() const;
    bool Exists() const { return Count() > 0; }

    // Whether a stored script that compiles has a function or procedure of this name.
    bool FunctionExists(const QString& AFunction) const;
    // The functions whose parameter types, in order, and then result type are ATypes (type names ignore case;
    // "" stands for a procedure's result), in storage order.
    QStringList FunctionNames(const QStringList& ATypes) const;
    // The same for parameter types only: functions of any result type and procedures.
    QStringList FunctionNamesByParameters(const QStringList& AParameterTypes) const;
    // Runs a function with one value per parameter and, last, one for the result: `var` parameters and the
    // result (Null when the function did not assign it) come back in AValues. False when the namespace or
    // the function is missing; a list of another length is refused, and run-time errors pass to the caller.
    bool Execute(const QString& AFunction, QVariantList& AValues) const;
    // The stored scripts that do not compile: "NAME line:column: message".
    QStringList Errors() const;

private:
    TSystemScriptRepository* FRepository;
    QString FName;
};
