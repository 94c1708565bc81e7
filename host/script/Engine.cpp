/*
 * Holds one script host: a registry of types, constants, classes, methods, properties, events and
 * host variables, the compiled routines of one script, and the entry points that run them.
 * Registrations are tagged with currentLife, which AddModules points at each module while its
 * factory registers. DropModule can then disable one module's handlers while keeping the entries
 * that compiled code points at. Compile replaces all compiled state and bumps generation. Execute
 * and CallProto enter through EntryGuard, reset run state only at the outermost entry, and give
 * nested runs their own copy of the globals. Script faults leave as EfsScriptError.
 */
#include "host/script/Engine.h"

#include "host/script/Compiler.h"
#include "host/script/Conversions.h"
#include "host/script/GlobalVarSource.h"
#include "host/script/ModuleList.h"
#include "host/script/StackGuard.h"
#include "host/script/Vm.h"

#include "host/rtl/Variant.h"

#include <QDebug>
#include <QSet>

namespace fs {
namespace {

// Function-local statics built on first use; the set lists every live engine for ForEachEngine,
// across threads.
std::mutex& EnginesLock()
{
    static std::mutex m;
    return m;
}

QSet<Engine*>& Engines()
{
    static QSet<Engine*> engines;
    return engines;
}

// Counted per thread across all engines, since a handler of one engine may run another engine's
// script.
constexpr int kMaxEntries = 48;  // nested entries of engines on one thread (handlers calling scripts)
thread_local int tlsEntries = 0;

// The memory scope is built before the checks. If the checks throw, the scope is unwound and the
// destructor does not run, so the counters change only for an admitted entry.
struct EntryGuard {
    Engine& e;
    MemoryLimitScope memory;
    explicit EntryGuard(Engine& engine) : e(engine), memory(engine.memoryLimit)
    {
        if (tlsEntries >= kMaxEntries || StackGuard::Low())
            throw EfsScriptError("Script entered again too deeply", 0, 0);
        ++tlsEntries;
        ++e.runDepth;
    }
    ~EntryGuard()
    {
        --tlsEntries;
        --e.runDepth;
    }
};

// Built once. Many names share one kind: every integer width is an Int named Integer except Int64,
// Currency and the other reals are Floats named Double, dates are Floats marked isDate, characters
// are Strs marked isChar, and Pointer is a Variant.
const QHash<QString, Type>& BuiltinTypes()
{
    static const QHash<QString, Type> map = [] {
        QHash<QString, Type> m;
        for (const char* n : {"INTEGER", "INT64", "CARDINAL", "WORD", "BYTE", "SMALLINT", "SHORTINT", "LONGINT",
                              "LONGWORD", "UINT64", "NATIVEINT"})
            m.insert(n, Type::Of(TK::Int, "Integer"));
        m["INT64"].name = "Int64";
        for (const char* n : {"DOUBLE", "EXTENDED", "CURRENCY", "SINGLE", "REAL"})
            m.insert(n, Type::Of(TK::Float, "Double"));
        for (const char* n : {"TDATETIME", "TDATE", "TTIME"}) {
            Type t = Type::Of(TK::Float, "TDateTime");
            t.isDate = true;
            m.insert(n, t);
        }
        for (const char* n : {"STRING", "ANSISTRING", "WIDESTRING", "UNICODESTRING", "SHORTSTRING"})
            m.insert(n, Type::Of(TK::Str, "String"));
        for (const char* n : {"CHAR", "WIDECHAR", "ANSICHAR"}) {
            Type t = Type::Of(TK::Str, "Char");
            t.isChar = true;
            m.insert(n, t);
        }
        for (const char* n : {"BOOLEAN", "WORDBOOL", "LONGBOOL", "BYTEBOOL"})
            m.insert(n, Type::Of(TK::Bool, "Boolean"));
        for (const char* n : {"VARIANT", "OLEVARIANT", "POINTER"})
            m.insert(n, Type::Of(TK::Variant, "Variant"));
        return m;
    }();
    return map;
}

// Text of a constant for conflict messages; strings are shown quoted.
QString Show(const Value& v)
{
    return v.tag == VT::Str ? "'" + v.StrRef() + "'" : ToStr(v, TFormatSettings::Invariant());
}

// Requires equal tags. Strings must have equal text, heap values must be the same object, and
// other values compare the i field.
bool SameValue(const Value& a, const Value& b)
{
    if (a.tag != b.tag)
        return false;
    if (a.tag == VT::Str)
        return a.StrRef() == b.StrRef();
    return a.IsHeap() ? a.o == b.o : a.i == b.i;
}

} // namespace

void RegisterEngine(Engine* e)
{
    std::lock_guard lock(EnginesLock());
    Engines().insert(e);
}

void UnregisterEngine(Engine* e)
{
    std::lock_guard lock(EnginesLock());
    Engines().remove(e);
}

void ForEachEngine(const std::function<void(Engine*)>& fn)
{
    // The lock is held while fn runs, so fn must not register or unregister an engine on this
    // thread: std::mutex is not recursive.
    std::lock_guard lock(EnginesLock());
    for (Engine* e : Engines())
        fn(e);
}

// alive is shared with anything that may outlive the engine; the destructor sets it to null so
// holders can tell the engine is gone. ownLife, named host, owns the built-in registrations.
Engine::Engine(TfsScript* o) : owner(o), alive(std::make_shared<Engine*>(this))
{
    ownLife = std::make_shared<ModuleLife>();
    ownLife->name = "host";
    currentLife = ownLife;
    RegisterBuiltinClasses();
    RegisterEngine(this);
}

Engine::~Engine()
{
    *alive = nullptr;
    UnregisterEngine(this);
    std::lock_guard lock(regLock);
    moduleInstances_.clear();
}

void Engine::RegisterBuiltinClasses()
{
    // TObject is registered first because Exception names it as parent, and AddClass throws for an
    // unknown parent.
    objectClass = AddClass("TObject", {});
    exceptionClass = AddClass("Exception", "TObject");
    // a caught exception is an ObjRef whose instance is itself
    auto text = [](void* instance, const QString&, const QString& prop) -> QVariant {
        auto* obj = static_cast<ObjRef*>(instance);
        // Both properties share this getter. The upper-cased property name picks the field, so any
        // name other than MESSAGE reads className.
        return prop == "MESSAGE" ? obj->message : obj->className;
    };
    AddProperty(exceptionClass, "Message", "String", text, [](void* instance, const QString&, const QString&,
                                                             const QVariant& v) {
        static_cast<ObjRef*>(instance)->message = v.toString();
    });
    // ClassName is given no setter.
    AddProperty(exceptionClass, "ClassName", "String", text, {});
    AddClass("DIInterface", "TObject");
    AddConst("True", Type::Of(TK::Bool, "Boolean"), Value::Bool(true));
    AddConst("False", Type::Of(TK::Bool, "Boolean"), Value::Bool(false));
    // The replace flags are distinct bits, 1 and 2, so they can be combined; the float formats
    // take 0 to 4 in list order.
    AddConst("rfReplaceAll", Type::Of(TK::Int, "TReplaceFlags"), Value::Int(1));
    AddConst("rfIgnoreCase", Type::Of(TK::Int, "TReplaceFlags"), Value::Int(2));
    AddConst("MaxInt", Type::Of(TK::Int, "Integer"), Value::Int(2147483647));
    const char* floatFormats[] = {"ffGeneral", "ffExponent", "ffFixed", "ffNumber", "ffCurrency"};
    for (int i = 0; i < 5; ++i)
        AddConst(floatFormats[i], Type::Of(TK::Int, "TFloatFormat"), Value::Int(i));
}

void Engine::ClearRegistrations()
{
    std::lock_guard lock(regLock);
    moduleInstances_.clear();
    // addedModules_ is forgotten too, so the next AddModules registers every live module again.
    addedModules_.clear();
    types_.clear();
    consts_.clear();
    constStore_.clear();
    classByName_.clear();
    functions_.clear();
    hostVarByName_.clear();
    for (auto& hv : hostVars_)
        hv->removed = true;  // compiled code may still name them; they are freed with the engine
    hostVarRefs.clear();
    classRefs.clear();
    methodRefs.clear();
    propRefs.clear();
    eventRefs.clear();
    registrationErrors.clear();
    // classes, methods and properties stay allocated (compiled code and live objects point at them) but
    // become unreachable by name
    currentLife = ownLife;
    // Built-ins are registered again under ownLife.
    RegisterBuiltinClasses();
}

void Engine::AddModules()
{
    // Works on a snapshot of the module list, so modules added meanwhile wait for the next call.
    for (const ModuleEntry& m : ModuleList::Snapshot()) {
        if (addedModules_.contains(m.id))
            continue;  // the list added again changes nothing
        // The shared lock on the module's life keeps it from being ended while its factory runs.
        std::shared_lock lock(m.life->lock);
        if (!m.life->alive)
            continue;
        addedModules_.insert(m.id);
        // While the factory runs, each Add* call records this module as the owner, and FindClass
        // prefers this module's classes.
        currentLife = m.life;
        currentModule = m.name;
        try {
            auto instance = m.factory(owner);
            // regLock is taken only to store the instance; the factory's own Add* calls lock it
            // themselves.
            std::lock_guard reg(regLock);
            moduleInstances_.emplace_back(m.life, std::move(instance));
        } catch (const Exception& e) {
            registrationErrors << QString("%1: %2").arg(m.name, e.Message());
            qWarning().noquote() << "script module" << m.name << "failed to register:" << e.Message();
        }
        currentLife = ownLife;
        currentModule.clear();
    }
}

void Engine::StopFault() const
{
    // terminated tells a cancel apart from an exhausted step budget; both are fatal faults that
    // end the run past every script try.
    if (terminated.load(std::memory_order_relaxed))
        FatalFault("Script terminated");
    FatalFault(QString("Step budget of %1 exhausted").arg(stepBudget));
}

void Engine::DropModule(const ModuleLife* life)
{
    std::lock_guard lock(regLock);
    // The module's entries stay allocated but lose their handlers, getters, setters and binders;
    // only its instances are freed.
    for (auto& m : methodStore_)
        if (m->life.get() == life)
            m->handler = nullptr;
    for (auto& p : propStore_)
        if (p->life.get() == life) {
            p->getter = nullptr;
            p->setter = nullptr;
        }
    for (auto& ev : eventStore_)
        if (ev->life.get() == life)
            ev->binder = nullptr;
    std::erase_if(moduleInstances_, [&](const auto& inst) { return inst.first.get() == life; });
}

void Engine::Conflict(const QString& what, const QString& name, const QString& was, const QString& now) const
{
    throw EfsRegistrationError(QString("%1 '%2' is already registered as %3; cannot register it as %4")
                                   .arg(what, name, was, now));
}

void Engine::AddEnum(const QString& typeName, const QString& names, bool isSet)
{
    std::lock_guard lock(regLock);
    // Names are split on commas, trimmed, and empty ones are skipped. Registering the same list
    // again only replaces the entry and its owner. A different list, or a name already used by a
    // built-in type or a class, is a conflict.
    QStringList values;
    for (const QString& n : names.split(',', Qt::SkipEmptyParts))
        values << n.trimmed();
    QString key = typeName.toUpper();
    QString shown = QString("%1 (%2)").arg(isSet ? "set" : "enumeration", values.join(", "));
    if (types_.contains(key)) {
        const TypeEntry& old = types_[key];
        if (old.values != values)
            Conflict("Type", typeName, QString("(%1) by %2").arg(old.values.join(", "), old.owner),
                     QString("(%1) by %2").arg(values.join(", "), currentLife->name));
    } else if (BuiltinTypes().contains(key) || FindClass(key)) {
        Conflict("Type", typeName, "a built-in type or class", shown);
    }
    types_.insert(key, TypeEntry{Type::Of(TK::Int, typeName), values, currentLife->name});
    // Each value becomes a constant of the type: its ordinal for an enumeration, a bit mask for a
    // set. For a set, the third name is 1 << 2 = 4; the shift is capped at 62, so names past the
    // 63rd share 1 << 62. AddConst locks regLock again on this thread, so regLock must allow
    // re-entry.
    for (int i = 0; i < values.size(); ++i)
        AddConst(values[i], Type::Of(TK::Int, typeName), Value::Int(isSet ? (qint64(1) << std::min(i, 62)) : i));
}

void Engine::AddConst(const QString& name, const Type& type, const Value& value)
{
    std::lock_guard lock(regLock);
    QString key = name.toUpper();
    // A name registered again with the same value is ignored; a different value is a conflict.
    if (ConstEntry* old = consts_.value(key)) {
        if (!SameValue(old->value, value))
            Conflict("Constant", name, QString("%1 by %2").arg(Show(old->value), old->owner),
                     QString("%1 by %2").arg(Show(value), currentLife->name));
        return;
    }
    // constStore_ owns the entry; consts_ only indexes it by upper-case key.
    auto entry = std::make_unique<ConstEntry>(ConstEntry{value, type, currentLife->name, name});
    consts_.insert(key, entry.get());
    constStore_.push_back(std::move(entry));
}

ClassInfo* Engine::FindClass(const QString& key) const
{
    // the registering module's own class first, so two libraries may each have a class of one name
    const auto all = classByName_.values(key);
    for (ClassInfo* c : all)
        if (c->life == currentLife)
            return c;
    // Failing a class of the current module, the oldest live class of the name is returned, else
    // the oldest of any.
    ClassInfo* first = nullptr;
    for (ClassInfo* c : all)
        if (c->life->alive)
            first = c;  // QMultiHash hands out the newest first: the last one seen is the oldest
    return first ? first : (all.isEmpty() ? nullptr : all.last());
}

ClassInfo* Engine::AddClass(const QString& name, const QString& parentName)
{
    std::lock_guard lock(regLock);
    QString key = name.toUpper();
    // A module that registers a class again gets its existing class back; the parent is not
    // checked again.
    for (ClassInfo* c : classByName_.values(key))
        if (c->life == currentLife)
            return c;  // the same module again
    if (types_.contains(key) || BuiltinTypes().contains(key))
        Conflict("Type", name, "an enumeration or built-in type", "a class");
    const ClassInfo* parent = nullptr;
    if (!parentName.isEmpty()) {
        // The parent is found through FindClass, so the registering module's own class of that
        // name wins.
        parent = FindClass(parentName.toUpper());
        if (!parent)
            throw EfsRegistrationError(QString("Class '%1': unknown parent class '%2'").arg(name, parentName));
    }
    auto cls = std::make_unique<ClassInfo>();
    cls->name = name;
    cls->key = key;
    cls->parent = parent;
    cls->life = currentLife;
    cls->handle = std::make_unique<TfsClassVariable>(cls.get(), this);
    ClassInfo* raw = cls.get();
    classes_.push_back(std::move(cls));
    classByName_.insert(key, raw);
    return raw;
}

bool Engine::ResolveType(const QString& key, Type& out) const
{
    // Built-ins are checked first, then enumerations and sets, then classes, so a built-in name
    // cannot be shadowed. key must already be upper-case.
    if (auto it = BuiltinTypes().find(key); it != BuiltinTypes().end()) {
        out = *it;
        return true;
    }
    if (auto it = types_.find(key); it != types_.end()) {
        out = it->type;
        return true;
    }
    if (ClassInfo* c = FindClass(key)) {
        out = Type::Of(TK::Object, c->name);
        out.cls = c;
        return true;
    }
    return false;
}

MethodInfo* Engine::AddMethod(ClassInfo* cls, const QString& declText, TfsCallMethodEvent handler, MethodKind kind)
{
    std::lock_guard lock(regLock);
    auto m = std::make_unique<MethodInfo>();
    DeclContext ctx;
    ctx.resolveType = [this](const QString& key, Type& out) { return ResolveType(key, out); };
    // Defaults may name TRUE, FALSE or any registered constant.
    ctx.resolveConst = [this](const QString& key, Value& out) {
        if (key == "TRUE" || key == "FALSE") {
            out = Value::Bool(key == "TRUE");
            return true;
        }
        if (const ConstEntry* c = FindConst(key)) {
            out = c->value;
            return true;
        }
        return false;
    };
    try {
        DeclParser::Parse(declText, ctx, *m);
    } catch (const DeclError& e) {
        // The method's name shows as '?' when parsing failed before reaching it.
        throw EfsRegistrationError(QString("%1%2: %3 in \"%4\"")
                                       .arg(cls ? cls->name + "." : QString(), m->name.isEmpty() ? "?" : m->name,
                                            e.message, declText));
    }
    m->kind = kind;
    m->owner = cls;
    if (kind == MethodKind::Constructor && cls) {
        // a constructor answers the new object of its class
        m->result = Type::Of(TK::Object, cls->name);
        m->result.cls = cls;
    }
    m->handler = std::move(handler);
    m->life = currentLife;
    MethodInfo* raw = m.get();
    methodStore_.push_back(std::move(m));
    // Inserting by key replaces an earlier method of the same name in the lookup, but the earlier
    // one stays allocated in methodStore_.
    if (cls)
        cls->methods.insert(raw->key, raw);
    else
        functions_.insert(raw->key, raw);
    return raw;
}

void Engine::AddProperty(ClassInfo* cls, const QString& name, const QString& typeName, TfsGetPropEvent getter,
                         TfsSetPropEvent setter)
{
    std::lock_guard lock(regLock);
    Type t;
    // The type is resolved at registration time, and cls must be non-null.
    if (!ResolveType(typeName.toUpper(), t))
        throw EfsRegistrationError(QString("%1.%2: Unknown type '%3'").arg(cls->name, name, typeName));
    auto p = std::make_unique<PropInfo>();
    p->name = name;
    p->key = name.toUpper();
    p->type = t;
    p->owner = cls;
    p->getter = std::move(getter);
    p->setter = std::move(setter);
    p->life = currentLife;
    cls->props.insert(p->key, p.get());
    propStore_.push_back(std::move(p));
}

void Engine::AddIndexProperty(ClassInfo* cls, const QString& name, const QString& indexTypes, const QString& typeName,
                              TfsCallMethodEvent getter, TfsCallMethodEvent setter)
{
    std::lock_guard lock(regLock);
    // Builds parameters from the comma list of index types. Items with 'Integer, String' of type
    // Variant gets 'function Items(Index0: Integer; Index1: String): Variant;' and, with a setter,
    // 'procedure Items(Index0: Integer; Index1: String; Value: Variant);'.
    QStringList params;
    int n = 0;
    for (const QString& t : indexTypes.split(',', Qt::SkipEmptyParts))
        params << QString("Index%1: %2").arg(n++).arg(t.trimmed());
    auto p = std::make_unique<PropInfo>();
    p->name = name;
    p->key = name.toUpper();
    p->owner = cls;
    p->life = currentLife;
    if (!ResolveType(typeName.toUpper(), p->type))
        throw EfsRegistrationError(QString("%1.%2: Unknown type '%3'").arg(cls->name, name, typeName));
    // Parsed as a free function through AddMethod, which re-enters regLock. It is then taken out
    // of functions_ so scripts cannot call it by name, and is given cls as owner.
    p->indexGet = AddMethod(nullptr, QString("function %1(%2): %3;").arg(name, params.join("; "), typeName),
                            std::move(getter), MethodKind::IndexGet);
    functions_.remove(p->indexGet->key);
    p->indexGet->owner = cls;
    if (setter) {
        params << QString("Value: %1").arg(typeName);
        p->indexSet = AddMethod(nullptr, QString("procedure %1(%2);").arg(name, params.join("; ")), std::move(setter),
                                MethodKind::IndexSet);
        functions_.remove(p->indexSet->key);
        p->indexSet->owner = cls;
    }
    cls->props.insert(p->key, p.get());
    propStore_.push_back(std::move(p));
}

void Engine::AddEvent(ClassInfo* cls, const QString& name, const QString& params, TfsBindEvent binder)
{
    std::lock_guard lock(regLock);
    auto ev = std::make_unique<EventInfo>();
    ev->name = name;
    ev->key = name.toUpper();
    ev->owner = cls;
    ev->binder = std::move(binder);
    ev->life = currentLife;
    (void)params;
    cls->events.insert(ev->key, ev.get());
    eventStore_.push_back(std::move(ev));
}

HostVar* Engine::AddHostVar(const QString& name, const Type& type, const Value& value, bool readOnly)
{
    std::lock_guard lock(regLock);
    QString key = name.toUpper();
    // A non-global variable of the same name is updated in place and revived, so compiled code
    // holding its pointer sees the new type and value.
    if (HostVar* old = hostVarByName_.value(key); old && !old->global) {
        old->type = type;
        old->value = value;
        old->readOnly = readOnly;
        old->removed = false;
        return old;
    }
    auto hv = std::make_unique<HostVar>();
    hv->name = name;
    hv->type = type;
    hv->value = value;
    hv->readOnly = readOnly;
    HostVar* raw = hv.get();
    hostVars_.push_back(std::move(hv));
    hostVarByName_.insert(key, raw);
    return raw;
}

HostVar* Engine::FindHostVar(const QString& key) const
{
    // A live registered variable wins. Otherwise a global source of the name is wrapped in a new
    // HostVar, typed by resolving the source's type name. The wrapper is not put in
    // hostVarByName_, so each such lookup allocates another, freed with the engine.
    if (HostVar* hv = hostVarByName_.value(key); hv && !hv->removed && !hv->global)
        return hv;
    auto src = FindGlobalSource(key);
    if (!src)
        return nullptr;
    auto* self = const_cast<Engine*>(this);
    Type t;
    QString typeName;
    {
        // Only the type name is read under the source's lock, which is released before regLock is
        // taken.
        std::lock_guard lock(src->lock);
        typeName = src->typeName;
    }
    if (!ResolveType(typeName.toUpper(), t))
        throw EfsScriptError(QString("Unknown type '%1' of the global '%2'").arg(typeName, src->name), 0, 0);
    std::lock_guard lock(self->regLock);
    auto hv = std::make_unique<HostVar>();
    hv->name = src->name;
    hv->type = t;
    hv->global = src;
    HostVar* raw = hv.get();
    self->hostVars_.push_back(std::move(hv));
    return raw;
}

MethodInfo* Engine::FindFunction(const QString& key)
{
    // Engine-registered functions come before the module list's global ones.
    if (MethodInfo* m = functions_.value(key))
        return m;
    return ModuleList::GlobalFunction(*this, key);
}

const Proto* Engine::FindProto(const QString& name) const
{
    int i = ProtoIndex(name);
    return i < 0 ? nullptr : protos[size_t(i)].get();
}

bool Engine::Compile(const QString& text)
{
    // Every compiled output and reference list is reset first, so a failed compile leaves nothing
    // runnable; the bumped generation makes CallProto ignore handles from earlier compiles.
    compiled = false;
    ++generation;
    errorMsg.clear();
    errorPos.clear();
    protos.clear();
    funcIndex_.clear();
    globalsInfo.clear();
    globalIndex.clear();
    globalInit.clear();
    globals.clear();
    methodRefs.clear();
    propRefs.clear();
    eventRefs.clear();
    hostVarRefs.clear();
    classRefs.clear();
    MemoryLimitScope memory(memoryLimit);  // constants and initial values count too
    try {
        std::vector<Token> toks = Tokenize(text);
        Compiler c(*this, toks);
        try {
            c.Program();
        } catch (const ScriptFault& f) {
            // A fault inside the compiler is reported at the compiler's current token.
            throw CompileError{c.Where().line, c.Where().col, f.message};
        }
    } catch (const LexError& e) {
        errorMsg = e.message;
        errorPos = QString("%1:%2").arg(e.line).arg(e.col);
    } catch (const CompileError& e) {
        errorMsg = e.message;
        errorPos = QString("%1:%2").arg(e.line).arg(e.col);
    } catch (const EfsScriptError& e) {
        errorMsg = e.Message();
        errorPos = e.ErrorPos();
    }
    // Each error kind ends here with a message and a 'line:col' position.
    if (!errorMsg.isEmpty()) {
        protos.clear();
        return false;
    }
    compiled = true;
    try {
        Activate(globals);  // the initial values stay as they are for later runs
    } catch (const ScriptFault& f) {
        // Copying the initial values can exceed the memory limit; the compile then fails at 1:1.
        errorMsg = f.message;
        errorPos = "1:1";
        compiled = false;
        protos.clear();
        return false;
    }
    return true;
}

void Engine::ResetGlobals()
{
    // Runs only between runs, so a running script's globals are never replaced under it.
    if (compiled && runDepth == 0)
        Activate(globals);
}

void Engine::Activate(std::vector<Value>& g)
{
    g.clear();
    g.reserve(globalInit.size());
    qint64 copied = 0;  // counted by the memory limit
    for (const Value& v : globalInit)
        g.push_back(v.tag == VT::Arr && v.o ? CopyArray(v, copied) : v);
}

namespace {

[[noreturn]] void ThrowFault(const ScriptFault& f)
{
    // Carries the script class name and the fatal flag over to the host's error type; the position
    // is left at 0,0.
    EfsScriptError err(f.message, 0, 0);
    if (!f.className.isEmpty())
        err.SetScriptClass(f.className);
    if (f.fatal)
        err.SetFatal();
    throw err;
}

// Runs proto with the given arguments on the thread's value stack; args come back with `var` values.
// A var parameter refers to its value's place below the routine's frame.
Value RunProto(Engine& e, const Proto* proto, std::vector<Value>& args, Value* globals)
{
    // Frame layout on the value stack: first one slot for each var argument, then base[0] for the
    // result and base[1..] for the arguments. For (a; var b; c), vars[0] holds b, base[1] is a,
    // base[2] is a Ref to vars[0], and base[3] is c.
    Value* vars = Vm::StackTop();
    size_t nvars = 0;
    for (size_t i = 0; i < args.size(); ++i)
        nvars += proto->params[i].pub.IsVar ? 1 : 0;
    Value* base = vars + nvars;
    // The routine's slots plus the result slot must fit below the stack limit.
    if (base + proto->nslots + 1 >= Vm::StackLimit())
        throw EfsScriptError("Stack overflow", 0, 0);
    for (size_t i = 0, k = 0; i < args.size(); ++i) {
        if (!proto->params[i].pub.IsVar) {
            base[1 + i] = args[i];
            continue;
        }
        vars[k] = args[i];
        base[1 + i].Clear();
        base[1 + i].tag = VT::Ref;
        base[1 + i].i = reinterpret_cast<qint64>(&vars[k++]);
    }
    Vm vm(e, globals);
    // Clears the var slots, the result and the arguments on every exit, releasing any heap values
    // they hold.
    auto clearArgs = [&]() {
        for (Value* v = vars; v <= base + args.size(); ++v)
            v->Clear();
    };
    try {
        vm.Run(proto, base);
    } catch (const ScriptFault& f) {
        clearArgs();
        ThrowFault(f);
    } catch (...) {
        clearArgs();
        throw;
    }
    // var values are copied out before the slots are cleared.
    for (size_t i = 0, k = 0; i < args.size(); ++i)
        if (proto->params[i].pub.IsVar)
            args[i] = vars[k++];
    Value result = base[0];
    clearArgs();
    return result;
}

} // namespace

void Engine::Execute()
{
    // Without a compiled script, the compile error is reported if there is one.
    if (!compiled)
        throw EfsScriptError(errorMsg.isEmpty() ? QString("The script is not compiled") : errorMsg, 0, 0);
    EntryGuard guard(*this);
    try {
        // runDepth is 1 only at the outermost entry, which resets termination, steps, errors and
        // the globals.
        if (runDepth == 1) {
            terminated = false;
            stepsUsed = 0;
            errorMsg.clear();
            errorPos.clear();
            Activate(globals);
        }
        std::vector<Value> none;
        if (runDepth == 1) {
            RunProto(*this, protos[0].get(), none, globals.data());
            return;
        }
        std::vector<Value> own;  // an inner run gets its own main block variables
        Activate(own);
        RunProto(*this, protos[0].get(), none, own.data());
    } catch (const ScriptFault& f) {  // copying the initial values ran over the memory limit
        ThrowFault(f);
    }
}

QVariant Engine::Call(const QString& name, QVariantList& args)
{
    if (!compiled)
        throw EfsScriptError(errorMsg.isEmpty() ? QString("The script is not compiled") : errorMsg, 0, 0);
    int index = ProtoIndex(name);
    if (index < 0)
        throw EfsScriptError(QString("Unknown function '%1'").arg(name), 0, 0);
    // The current generation is passed, so the call always matches this compile.
    return CallProto(index, args, generation);
}

QVariant Engine::CallProto(int protoIndex, QVariantList& args, quint64 gen)
{
    // A handle from an earlier or a failed compile answers an empty QVariant instead of running.
    if (!compiled || gen != generation)
        return {};
    const Proto* P = protos[size_t(protoIndex)].get();
    // Checked before entry; missing arguments are filled from defaults later.
    if (size_t(args.size()) > P->params.size())
        throw EfsScriptError(QString("Too many arguments for '%1'").arg(P->name), 0, 0);
    EntryGuard guard(*this);
    // Unlike Execute, the outermost call does not reset the globals, so they keep what earlier
    // runs left.
    if (runDepth == 1) {
        terminated = false;
        stepsUsed = 0;
        errorMsg.clear();
        errorPos.clear();
    }
    try {
        return CallProtoEntered(P, args);
    } catch (const ScriptFault& f) {
        ThrowFault(f);
    }
}

QVariant Engine::CallProtoEntered(const Proto* P, QVariantList& args)
{
    std::vector<Value> values;
    // Each argument is converted to its parameter's type with the engine's format settings. A
    // missing argument takes its default, or else the call fails. For (a; b = 1) called with [5],
    // values is [5, 1].
    for (size_t i = 0; i < P->params.size(); ++i) {
        const ParamInfo& p = P->params[i];
        if (qsizetype(i) < args.size()) {
            try {
                values.push_back(FromVariant(args[qsizetype(i)], p.type, format_));
            } catch (const ScriptFault& f) {
                throw EfsScriptError(QString("Argument '%1' of '%2': %3").arg(p.pub.Name, P->name, f.message), 0, 0);
            }
        } else if (p.pub.HasDefault) {
            values.push_back(p.defVal);
        } else {
            throw EfsScriptError(QString("Not enough arguments for '%1'").arg(P->name), 0, 0);
        }
    }
    std::vector<Value> own;
    Value* g = globals.data();
    // A nested call runs on a fresh copy of the globals, as in Execute.
    if (runDepth > 1) {
        Activate(own);
        g = own.data();
    }
    Value result = RunProto(*this, P, values, g);
    // var results are written back only for the arguments the caller passed.
    for (size_t i = 0; i < P->params.size() && qsizetype(i) < args.size(); ++i)
        if (P->params[i].pub.IsVar)
            args[qsizetype(i)] = ToVariant(values[i], P->params[i].type);
    // Procedures, and functions that left no result, answer Null.
    if (!P->isFunction || result.tag == VT::Empty)
        return Null();
    return ToVariant(result, P->result);
}

} // namespace fs
