/*
 * Keeps the process-wide table of script global functions and turns an entry into an engine method
 * on demand. Register gives each entry an increasing id and a fresh ModuleLife. Unregister removes
 * the entry by id and marks that life as not alive. GlobalFunction copies an entry's signature
 * into a new MethodInfo owned by the engine, and that method's handler reaches the entry only
 * through a weak reference.
 */
#include "host/script/TScriptGlobalFunctions.h"

#include "host/rtl/Variant.h"
#include "host/script/Conversions.h"
#include "host/script/Engine.h"
#include "host/script/ModuleList.h"

#include <QHash>
#include <mutex>

namespace {

struct Entry {
    TScriptGlobalFunctionId id;
    QString name;
    QList<TScriptGlobalFunctionArg> args;
    TScriptGlobalFunctionHandler handler;
    fs::LifePtr life;
};

struct Functions {
    std::mutex lock;
    QHash<QString, std::shared_ptr<Entry>> byKey;
    TScriptGlobalFunctionId nextId = 1;
};

Functions& TheFunctions()
{
    static Functions f;
    return f;
}

} // namespace

TScriptGlobalFunctionId TScriptGlobalFunctions::Register(const QString& AName,
                                                         const QList<TScriptGlobalFunctionArg>& AArgs,
                                                         TScriptGlobalFunctionHandler AHandler)
{
    auto e = std::make_shared<Entry>();
    e->name = AName;
    e->args = AArgs;
    e->handler = std::move(AHandler);
    e->life = std::make_shared<fs::ModuleLife>();
    e->life->name = AName;
    Functions& f = TheFunctions();
    std::lock_guard lock(f.lock);
    e->id = f.nextId++;
    // A second registration under the same name, in any letter case, replaces the earlier entry in
    // the map.
    f.byKey.insert(AName.toUpper(), e);
    return e->id;
}

void TScriptGlobalFunctions::Unregister(TScriptGlobalFunctionId AId)
{
    std::shared_ptr<Entry> e;
    {
        Functions& f = TheFunctions();
        std::lock_guard lock(f.lock);
        // A linear search, because the map is keyed by name rather than by id. An unknown id
        // changes nothing.
        for (auto it = f.byKey.begin(); it != f.byKey.end(); ++it)
            if ((*it)->id == AId) {
                e = *it;
                f.byKey.erase(it);
                break;
            }
    }
    if (!e)
        return;
    // The flag and the handler change under the life's lock. Methods made from this entry share
    // that life through m->life.
    std::unique_lock lock(e->life->lock);
    e->life->alive = false;
    e->handler = nullptr;  // destroyed while its library is still loaded
}

QStringList TScriptGlobalFunctions::Names()
{
    Functions& f = TheFunctions();
    std::lock_guard lock(f.lock);
    QStringList names;
    for (const auto& e : f.byKey)
        names << e->name;
    names.sort();
    return names;
}

namespace fs {

MethodInfo* ModuleList::GlobalFunction(Engine& engine, const QString& key)
{
    std::shared_ptr<Entry> e;
    {
        Functions& f = TheFunctions();
        std::lock_guard lock(f.lock);
        e = f.byKey.value(key);
    }
    if (!e)
        return nullptr;
    auto m = std::make_unique<MethodInfo>();
    m->name = e->name;
    m->key = key;
    m->kind = MethodKind::Function;
    m->result = Type::Of(TK::Variant, "Variant");
    m->life = e->life;
    bool optional = false;
    for (const auto& a : e->args) {
        ParamInfo p;
        p.pub.Name = a.Name;
        p.pub.TypeName = "Variant";
        p.pub.HasDefault = a.HasDefault;
        p.pub.Default = a.Default;
        p.type = Type::Of(TK::Variant, "Variant");
        // Defaults are converted once, when the method is created, using this engine's formats.
        p.defVal = a.HasDefault ? FromVariant(a.Default, p.type, engine.Format()) : Value();
        optional = optional || a.HasDefault;
        // Parameters before the first default are required and every one after it is optional. For
        // (A, B = 1, C), required is 1.
        if (!optional)
            ++m->required;
        m->params.push_back(std::move(p));
    }
    m->declText = e->name;
    std::weak_ptr<Entry> weak = e;
    // Holding the entry weakly lets it die after Unregister. A dead entry or a cleared handler
    // makes the call return Null instead of calling the handler.
    m->handler = [weak](void*, const QString&, const QString&, TfsMethodHelper& caller) -> QVariant {
        auto entry = weak.lock();
        if (!entry || !entry->handler)
            return Null();
        QVariantList args;
        for (int i = 0; i < caller.Count(); ++i)
            args << caller.Param(i);
        QVariant r = entry->handler(entry->name, args);
        // An invalid result from the handler becomes Null.
        return r.isValid() ? r : Null();
    };
    // Each call appends a new MethodInfo. The engine's store owns it, and the lock guards the
    // store against DropModule on another thread.
    std::lock_guard lock(engine.regLock);
    MethodInfo* raw = m.get();
    engine.methodStore_.push_back(std::move(m));
    return raw;
}

} // namespace fs
