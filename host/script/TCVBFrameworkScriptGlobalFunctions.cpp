/*
 * Keeps the process-wide table of framework globals, keyed by upper-case name, each held as a
 * shared GlobalVarSource that engines may keep after its removal. The table lock guards the map
 * and each source's own lock guards its fields. Register takes both, nested in that order, while
 * Remove releases the table lock before taking the source lock. Reads and writes call Fault on a
 * source marked removed.
 */
#include "host/script/TCVBFrameworkScriptGlobalFunctions.h"

#include "host/script/Conversions.h"
#include "host/script/GlobalVarSource.h"

#include <QHash>
#include <mutex>

namespace {

struct Globals {
    std::mutex lock;
    QHash<QString, std::shared_ptr<fs::GlobalVarSource>> byKey;
};

Globals& TheGlobals()
{
    static Globals g;
    return g;
}

} // namespace

void TCVBFrameworkScriptGlobalFunctions::RegisterGlobalScriptVar(const QString& AName, const QString& ATypeName,
                                                                 const QVariant& AValue)
{
    Globals& g = TheGlobals();
    std::lock_guard lock(g.lock);
    auto& src = g.byKey[AName.toUpper()];
    // Registering a live name again updates the same source in place, so engines already holding
    // it see the new value. After a removal a fresh source is created, and holders of the old one
    // still see it as removed.
    if (!src)
        src = std::make_shared<fs::GlobalVarSource>();
    std::lock_guard vlock(src->lock);
    src->name = AName;
    src->typeName = ATypeName;
    src->value = AValue;
    src->removed = false;
}

void TCVBFrameworkScriptGlobalFunctions::RemoveGlobalScriptVar(const QString& AName)
{
    std::shared_ptr<fs::GlobalVarSource> src;
    {
        Globals& g = TheGlobals();
        std::lock_guard lock(g.lock);
        src = g.byKey.take(AName.toUpper());
    }
    if (!src)
        return;
    QVariant old;
    {
        std::lock_guard vlock(src->lock);
        src->removed = true;
        // old is declared outside this block, so the previous value is destroyed after the source
        // lock is released.
        old.swap(src->value);  // the interface is released here, not by a later script
    }
}

bool TCVBFrameworkScriptGlobalFunctions::GlobalScriptVarExists(const QString& AName)
{
    Globals& g = TheGlobals();
    std::lock_guard lock(g.lock);
    return g.byKey.contains(AName.toUpper());
}

QStringList TCVBFrameworkScriptGlobalFunctions::GlobalScriptVarNames()
{
    Globals& g = TheGlobals();
    std::lock_guard lock(g.lock);
    QStringList names;
    for (const auto& src : g.byKey)
        names << src->name;
    names.sort();
    return names;
}

namespace fs {

std::shared_ptr<GlobalVarSource> FindGlobalSource(const QString& key)
{
    Globals& g = TheGlobals();
    std::lock_guard lock(g.lock);
    return g.byKey.value(key);
}

Value ReadGlobalSource(GlobalVarSource& src, const Type& type, const TFormatSettings& fmt)
{
    QVariant v;
    {
        std::lock_guard lock(src.lock);
        if (src.removed)
            Fault(QString("The global '%1' no longer exists").arg(src.name));
        // The value is copied under the lock and converted outside it.
        v = src.value;
    }
    return FromVariant(v, type, fmt);
}

void WriteGlobalSource(GlobalVarSource& src, const QVariant& value)
{
    // Declared before the lock guard, so the replaced value is destroyed after the lock is
    // released.
    QVariant old;
    std::lock_guard lock(src.lock);
    if (src.removed)
        Fault(QString("The global '%1' no longer exists").arg(src.name));
    old = std::exchange(src.value, value);
}

} // namespace fs
