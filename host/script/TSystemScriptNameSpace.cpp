/*
 * Answers questions about one namespace by asking the repository for the namespace's current
 * compiled scripts on every call and walking them in storage order. Lookups go by each script's
 * Signature (parameter type names, then the result type name) and its FunctionNames. Execute runs
 * the first script that has the function, on an engine it borrows. Errors reports the scripts that
 * do not compile.
 */
#include "host/script/TSystemScriptNameSpace.h"

#include "host/rtl/Exceptions.h"
#include "host/script/CompiledScript.h"
#include "host/script/TSystemScriptRepository.h"

namespace {

// Compares element by element, ignoring case, so "integer" matches "Integer"; lists of different
// lengths never match.
bool SameTypes(const QStringList& a, const QStringList& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].compare(b[i], Qt::CaseInsensitive) != 0)
            return false;
    return true;
}

} // namespace

int TSystemScriptNameSpace::Count() const
{
    return int(FRepository->Scripts(FName).size());
}

bool TSystemScriptNameSpace::FunctionExists(const QString& AFunction) const
{
    for (const auto& script : FRepository->Scripts(FName))
        if (!script->Signature(AFunction).isEmpty())
            return true;
    return false;
}

QStringList TSystemScriptNameSpace::FunctionNames(const QStringList& ATypes) const
{
    QStringList names;
    // A name found in several scripts is listed once, at its first place; the duplicate check
    // ignores case.
    for (const auto& script : FRepository->Scripts(FName))
        for (const QString& f : script->FunctionNames())
            if (SameTypes(script->Signature(f), ATypes) && !names.contains(f, Qt::CaseInsensitive))
                names << f;
    return names;
}

QStringList TSystemScriptNameSpace::FunctionNamesByParameters(const QStringList& AParameterTypes) const
{
    QStringList names;
    for (const auto& script : FRepository->Scripts(FName))
        for (const QString& f : script->FunctionNames()) {
            const QStringList signature = script->Signature(f);
            // Drops the last element, the result type: ["Integer","String","Boolean"] is compared
            // as ["Integer","String"].
            if (!signature.isEmpty() && SameTypes(signature.mid(0, signature.size() - 1), AParameterTypes) &&
                !names.contains(f, Qt::CaseInsensitive))
                names << f;
        }
    return names;
}

bool TSystemScriptNameSpace::Execute(const QString& AFunction, QVariantList& AValues) const
{
    for (const auto& script : FRepository->Scripts(FName)) {
        const QStringList signature = script->Signature(AFunction);
        if (signature.isEmpty())
            continue;
        // Signature carries the result type last, so a two-parameter function wants three values.
        const qsizetype params = signature.size() - 1;
        if (AValues.size() != params + 1)
            throw Exception(QString("System script %1 of %2: %3 takes %4 values (one per parameter and the result), "
                                    "not %5")
                                .arg(script->Name(), FName, AFunction)
                                .arg(params + 1)
                                .arg(AValues.size()));
        QVariantList args = AValues.mid(0, params);
        auto engine = script->Borrow();
        engine->ResetGlobals();  // a call never sees what an earlier call on this engine left
        const QVariant result = engine->CallFunction(AFunction, args);
        // Only the parameter values go to the call; afterwards args holds what var parameters
        // assigned, and those values are copied back in place.
        for (qsizetype i = 0; i < params; ++i)
            AValues[i] = args[i];
        AValues[params] = result;
        // The first script in storage order that has the function answers; later scripts are not
        // consulted.
        return true;
    }
    return false;
}

QStringList TSystemScriptNameSpace::Errors() const
{
    QStringList errors;
    for (const auto& script : FRepository->Scripts(FName))
        if (!script->Compiles())
            errors << script->Name() + " " + script->Error();
    return errors;
}
