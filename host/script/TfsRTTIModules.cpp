/*
 * Keeps the process-wide module list in one lock-guarded registry. Add appends an entry with a
 * fresh id and its own shared life record. Remove takes the entry out, then retires its life
 * record across all engines. ModuleList::Snapshot hands engines a copy of the entries, so each new
 * engine sees the list as it stood at that moment.
 */
#include "host/script/TfsRTTIModule.h"

#include "host/script/Engine.h"
#include "host/script/ModuleList.h"

#include <QStringList>
#include <mutex>

namespace {

struct Registry {
    std::mutex lock;
    std::vector<fs::ModuleEntry> entries;
    // Starts at 1 and only grows, so Add never returns 0 as an id.
    quint64 nextId = 1;
};

Registry& TheRegistry()
{
    static Registry r;
    return r;
}

} // namespace

TfsRTTIModuleId TfsRTTIModules::Add(const QString& className, TfsRTTIModuleFactory factory)
{
    Registry& r = TheRegistry();
    std::lock_guard lock(r.lock);
    auto life = std::make_shared<fs::ModuleLife>();
    life->name = className;
    quint64 id = r.nextId++;
    r.entries.push_back({id, className, std::move(factory), life});
    return id;
}

void TfsRTTIModules::Remove(TfsRTTIModuleId id)
{
    Registry& r = TheRegistry();
    fs::ModuleEntry entry;
    {
        std::lock_guard lock(r.lock);
        auto it = std::find_if(r.entries.begin(), r.entries.end(), [&](const auto& e) { return e.id == id; });
        // An unknown or already removed id is ignored.
        if (it == r.entries.end())
            return;
        // Taking the entry off the list first keeps engines built from a later snapshot from
        // instantiating the module.
        entry = std::move(*it);
        r.entries.erase(it);
    }
    // waits for calls in progress; afterwards no engine holds a handler of the module
    std::unique_lock lock(entry.life->lock);
    entry.life->alive = false;
    fs::ForEachEngine([&](fs::Engine* e) { e->DropModule(entry.life.get()); });
    entry.factory = nullptr;
}

int TfsRTTIModules::Count() const
{
    Registry& r = TheRegistry();
    std::lock_guard lock(r.lock);
    return int(r.entries.size());
}

QStringList TfsRTTIModules::Names() const
{
    Registry& r = TheRegistry();
    std::lock_guard lock(r.lock);
    QStringList names;
    for (const auto& e : r.entries)
        names << e.name;
    return names;
}

TfsRTTIModules& fsRTTIModules()
{
    static TfsRTTIModules list;
    return list;
}

namespace fs {

std::vector<ModuleEntry> ModuleList::Snapshot()
{
    Registry& r = TheRegistry();
    std::lock_guard lock(r.lock);
    return r.entries;
}

} // namespace fs
