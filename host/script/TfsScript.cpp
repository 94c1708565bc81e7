/*
 * Implements the TfsScript facade over the fs::Engine it owns, forwarding each call and converting
 * between QVariant and engine values. Conversion faults become EfsRegistrationError while
 * registering, or EfsScriptError while reading or writing variables. FunctionExists,
 * FunctionSignature and FunctionNames answer only while the engine is compiled. It also holds the
 * process-wide default limits that each new engine copies, and the QVariant wrappers that carry
 * interfaces and objects to handlers.
 */
#include "host/script/TfsScript.h"

#include "host/rtl/Interfaces.h"
#include "host/script/Conversions.h"
#include "host/script/Engine.h"

#include <algorithm>

namespace {

// An interface inside a QVariant: a counted reference that follows the variant's copies.
struct IntfHolder {
    IntfPtr<IInterface> ptr;
};

} // namespace

// Lets QVariant store an IntfHolder, so copying the variant copies the counted reference.
Q_DECLARE_METATYPE(IntfHolder)

EfsScriptError::EfsScriptError(const QString& message, int line, int col)
    : Exception(message), FLine(line), FCol(col)
{
}

QString EfsScriptError::ErrorPos() const
{
    return QString("%1:%2").arg(FLine).arg(FCol);
}

QVariant IntfToVar(IInterface* intf)
{
    // nil becomes an invalid QVariant, which VarToIntf and VarToObject read back as nullptr.
    if (!intf)
        return {};
    return QVariant::fromValue(IntfHolder{IntfPtr<IInterface>(intf)});
}

IInterface* VarToIntf(const QVariant& v)
{
    // Only a variant made by IntfToVar qualifies; any other type, such as a void* from
    // ObjectToVar, gives nullptr.
    return v.metaType() == QMetaType::fromType<IntfHolder>() ? v.value<IntfHolder>().ptr.get() : nullptr;
}

QVariant ObjectToVar(void* instance)
{
    return instance ? QVariant::fromValue(instance) : QVariant();
}

void* VarToObject(const QVariant& v)
{
    // An interface is checked before a plain pointer; a variant of any other type, an integer say,
    // yields nullptr.
    if (IInterface* intf = VarToIntf(v))
        return intf;
    return v.metaType().id() == QMetaType::VoidStar ? v.value<void*>() : nullptr;
}

// ---- TfsMethodHelper

QVariant TfsMethodHelper::Param(int i) const
{
    // An out-of-range index reads as an invalid QVariant instead of failing.
    return i >= 0 && i < FArgs.size() ? FArgs[i] : QVariant();
}

void TfsMethodHelper::SetParam(int i, const QVariant& value)
{
    // A write to an index outside the argument list is dropped.
    if (i >= 0 && i < FArgs.size())
        FArgs[i] = value;
}

const TfsParamInfo& TfsMethodHelper::ParamInfo(int i) const
{
    // Unlike Param, an index outside the declared parameters throws std::out_of_range from at().
    return FMethod->params.at(size_t(i)).pub;
}

QString TfsMethodHelper::DeclText() const
{
    return FMethod->declText;
}

// ---- TfsClassVariable

void TfsClassVariable::AddMethod(const QString& declText, TfsCallMethodEvent handler)
{
    // Each registration call of the class forwards to the engine with this class's info; the
    // method kind tells a method from a constructor.
    FEngine->AddMethod(FInfo, declText, std::move(handler), fs::MethodKind::Method);
}

void TfsClassVariable::AddConstructor(const QString& declText, TfsCallMethodEvent handler)
{
    FEngine->AddMethod(FInfo, declText, std::move(handler), fs::MethodKind::Constructor);
}

void TfsClassVariable::AddProperty(const QString& name, const QString& typeName, TfsGetPropEvent getter,
                                   TfsSetPropEvent setter)
{
    FEngine->AddProperty(FInfo, name, typeName, std::move(getter), std::move(setter));
}

void TfsClassVariable::AddIndexProperty(const QString& name, const QString& indexTypes, const QString& typeName,
                                        TfsCallMethodEvent getter, TfsCallMethodEvent setter)
{
    FEngine->AddIndexProperty(FInfo, name, indexTypes, typeName, std::move(getter), std::move(setter));
}

void TfsClassVariable::AddEvent(const QString& name, const QString& eventParams, TfsBindEvent binder)
{
    FEngine->AddEvent(FInfo, name, eventParams, std::move(binder));
}

QString TfsClassVariable::Name() const
{
    return FInfo->name;
}

// ---- TfsScript

namespace {

// Atomic, so SetDefaultLimits on one thread and an engine being constructed on another do not
// race. Each engine copies the values once, so later changes leave existing engines as they are.
std::atomic<qint64> gDefaultStepBudget{TfsScript::ProductionStepBudget};
std::atomic<qint64> gDefaultMemoryLimit{TfsScript::ProductionMemoryLimit};

} // namespace

TfsScript::TfsScript() : FEngine(std::make_unique<fs::Engine>(this))
{
    FEngine->stepBudget = gDefaultStepBudget.load();
    FEngine->memoryLimit = gDefaultMemoryLimit.load();
    // The modules are added after the limits are set, so every engine gets the module list as it
    // stands at construction.
    AddRTTI();
}

void TfsScript::SetDefaultLimits(qint64 steps, qint64 memoryBytes)
{
    // Negative values clamp to 0, which means no budget or no limit: SetDefaultLimits(-5, 1024)
    // stores 0 steps and 1024 bytes.
    gDefaultStepBudget = std::max<qint64>(0, steps);
    gDefaultMemoryLimit = std::max<qint64>(0, memoryBytes);
}

qint64 TfsScript::DefaultStepBudget()
{
    return gDefaultStepBudget.load();
}

qint64 TfsScript::DefaultMemoryLimit()
{
    return gDefaultMemoryLimit.load();
}

TfsScript::~TfsScript() = default;

void TfsScript::Clear()
{
    Lines.clear();
    // Compiling the empty text replaces the old code. compiled is then forced false, so
    // FunctionExists, FunctionSignature and FunctionNames report nothing until the next Compile.
    FEngine->Compile(QString());
    FEngine->compiled = false;
    FEngine->ClearRegistrations();
}

QStringList TfsScript::RegistrationErrors() const
{
    return FEngine->registrationErrors;
}

void TfsScript::AddRTTI()
{
    FEngine->AddModules();
}

bool TfsScript::Compile()
{
    // The Lines entries are joined with '\n' into one text for the engine.
    return FEngine->Compile(Lines.join('\n'));
}

QString TfsScript::ErrorMsg() const { return FEngine->errorMsg; }
QString TfsScript::ErrorPos() const { return FEngine->errorPos; }
bool TfsScript::Compiled() const { return FEngine->compiled; }

void TfsScript::Execute()
{
    FEngine->Execute();
}

QVariant TfsScript::CallFunction(const QString& name, QVariantList& args)
{
    return FEngine->Call(name, args);
}

QVariant TfsScript::CallFunction(const QString& name, const QVariantList& args)
{
    // The copy receives any var write-backs and is then discarded, so a caller passing a const
    // list sees no change.
    QVariantList copy = args;
    return FEngine->Call(name, copy);
}

void TfsScript::ResetGlobals()
{
    FEngine->ResetGlobals();
}

bool TfsScript::FunctionExists(const QString& name) const
{
    // False before a successful compile, even if the name appears in Lines.
    return FEngine->compiled && FEngine->FindProto(name);
}

QStringList TfsScript::FunctionSignature(const QString& name) const
{
    const fs::Proto* p = FEngine->compiled ? FEngine->FindProto(name) : nullptr;
    if (!p)
        return {};
    QStringList types;
    for (const fs::ParamInfo& param : p->params)
        types << param.pub.TypeName;
    types << fs::TypeName(p->result);
    return types;
}

TfsScript::TOffer TfsScript::Offer() const
{
    // Holds the engine's registration lock for the whole walk over its class, function, constant
    // and variable tables.
    std::lock_guard lock(FEngine->regLock);
    const auto byName = [](QStringList& AList) { AList.sort(Qt::CaseInsensitive); };
    const auto typed = [](const QString& AName, const fs::Type& AType) { return AName + QStringLiteral(": ") + fs::TypeName(AType); };
    TOffer offer;
    for (const fs::ClassInfo* cls : FEngine->classByName_) {
        // Classes of a removed module are left out; classes with no life record are kept.
        if (cls->life && !cls->life->alive)
            continue;
        TOfferedClass entry{cls->name, cls->parent ? cls->parent->name : QString(), {}};
        // A method without a declaration text is shown by its name only.
        for (const fs::MethodInfo* method : cls->methods)
            entry.Members << (method->declText.isEmpty() ? method->name : method->declText);
        for (const fs::PropInfo* prop : cls->props)
            entry.Members << typed(prop->name, prop->type);
        for (const fs::EventInfo* event : cls->events)
            entry.Members << event->name + QStringLiteral(" (event)");
        byName(entry.Members);
        offer.Classes << entry;
    }
    std::sort(offer.Classes.begin(), offer.Classes.end(),
              [](const TOfferedClass& A, const TOfferedClass& B) { return A.Name.compare(B.Name, Qt::CaseInsensitive) < 0; });
    // Global functions follow the same liveness rule as classes. Constants are listed without a
    // liveness check, and removed host variables are skipped.
    for (const fs::MethodInfo* function : FEngine->functions_)
        if (!function->life || function->life->alive)
            offer.Functions << (function->declText.isEmpty() ? function->name : function->declText);
    for (const fs::ConstEntry* constant : FEngine->consts_)
        offer.Constants << typed(constant->name, constant->type);
    for (const auto& variable : FEngine->hostVars_)
        if (!variable->removed)
            offer.Variables << typed(variable->name, variable->type);
    byName(offer.Functions);
    byName(offer.Constants);
    byName(offer.Variables);
    return offer;
}

QStringList TfsScript::FunctionNames() const
{
    QStringList names;
    // Empty until compiled; entry 0 is skipped, and only prototypes of level 1 are listed.
    if (FEngine->compiled)
        for (size_t i = 1; i < FEngine->protos.size(); ++i)
            if (FEngine->protos[i]->level == 1)
                names << FEngine->protos[i]->name;
    return names;
}

namespace {

fs::Type ObjectType(fs::Engine& e, const QString& className)
{
    fs::Type t;
    // The class name is upper-cased before lookup, so case is ignored. A known name that is not an
    // object type is refused like an unknown one.
    if (!e.ResolveType(className.toUpper(), t) || t.kind != fs::TK::Object)
        throw EfsRegistrationError(QString("Unknown class '%1'").arg(className));
    return t;
}

} // namespace

void TfsScript::AddObject(const QString& name, void* instance, const QString& className)
{
    fs::Type t = ObjectType(*FEngine, className);
    // A null instance registers the variable as nil instead of wrapping a null pointer.
    fs::Value v = instance ? fs::Value::Object(new fs::ObjRef(instance, t.cls, nullptr)) : fs::Value::Nil();
    FEngine->AddHostVar(name, t, v, true);
}

void TfsScript::AddInterface(const QString& name, IInterface* intf, const QString& className)
{
    fs::Type t = ObjectType(*FEngine, className);
    // The interface goes to the ObjRef both as instance and as interface, whereas AddObject leaves
    // the interface slot null.
    fs::Value v = intf ? fs::Value::Object(new fs::ObjRef(intf, t.cls, intf)) : fs::Value::Nil();
    FEngine->AddHostVar(name, t, v, true);
}

void* TfsScript::FindObject(const QString& name) const
{
    fs::HostVar* hv = FEngine->hostVarByName_.value(name.toUpper());
    // nullptr for an unknown, removed, non-object or nil variable.
    if (!hv || hv->removed || hv->value.tag != fs::VT::Obj || !hv->value.AsObj())
        return nullptr;
    return hv->value.AsObj()->instance;
}

void TfsScript::AddVariable(const QString& name, const QString& typeName, const QVariant& value)
{
    fs::Type t;
    if (!FEngine->ResolveType(typeName.toUpper(), t))
        throw EfsRegistrationError(QString("Variable '%1': unknown type '%2'").arg(name, typeName));
    try {
        // The value is converted to the resolved type now; a failed conversion surfaces as a
        // registration error that names the variable.
        FEngine->AddHostVar(name, t, fs::FromVariant(value, t, FEngine->Format()), false);
    } catch (const fs::ScriptFault& f) {
        throw EfsRegistrationError(QString("Variable '%1': %2").arg(name, f.message));
    }
}

void TfsScript::RemoveVariable(const QString& name)
{
    if (fs::HostVar* hv = FEngine->hostVarByName_.value(name.toUpper())) {
        // The entry stays in the table, marked removed and with its value cleared, and FindObject,
        // GetVariable, SetVariable and Offer skip it. An unknown name is ignored.
        hv->removed = true;
        hv->value.Clear();
    }
}

QVariant TfsScript::GetVariable(const QString& name) const
{
    QString key = name.toUpper();
    try {
        // A live host variable shadows a script global of the same name.
        if (fs::HostVar* hv = FEngine->hostVarByName_.value(key); hv && !hv->removed)
            return fs::ToVariant(hv->value, hv->type);
        int g = FEngine->globalIndex.value(key, -1);
        // The bounds check keeps a name that globalIndex knows but that has no slot in globals
        // from indexing past the end. That case, like an unknown name, answers an invalid
        // QVariant.
        if (g >= 0 && size_t(g) < FEngine->globals.size())
            return fs::ToVariant(FEngine->globals[size_t(g)], FEngine->globalsInfo[size_t(g)].type);
    } catch (const fs::ScriptFault& f) {
        // Conversion faults carry position 0:0, since no script line is involved.
        throw EfsScriptError(QString("Variable '%1': %2").arg(name, f.message), 0, 0);
    }
    return {};
}

void TfsScript::SetVariable(const QString& name, const QVariant& value)
{
    QString key = name.toUpper();
    try {
        if (fs::HostVar* hv = FEngine->hostVarByName_.value(key); hv && !hv->removed) {
            hv->value = fs::FromVariant(value, hv->type, FEngine->Format());
            return;
        }
        int g = FEngine->globalIndex.value(key, -1);
        // A name that is neither a live host variable nor an indexed global is ignored silently.
        if (g >= 0 && size_t(g) < FEngine->globals.size())
            FEngine->globals[size_t(g)] = fs::FromVariant(value, FEngine->globalsInfo[size_t(g)].type, FEngine->Format());
    } catch (const fs::ScriptFault& f) {
        throw EfsScriptError(QString("Variable '%1': %2").arg(name, f.message), 0, 0);
    }
}

void TfsScript::AddConst(const QString& name, const QString& typeName, const QVariant& value)
{
    fs::Type t;
    if (!FEngine->ResolveType(typeName.toUpper(), t))
        throw EfsRegistrationError(QString("Constant '%1': unknown type '%2'").arg(name, typeName));
    try {
        // Uses the same conversion and error wrapping as AddVariable.
        FEngine->AddConst(name, t, fs::FromVariant(value, t, FEngine->Format()));
    } catch (const fs::ScriptFault& f) {
        throw EfsRegistrationError(QString("Constant '%1': %2").arg(name, f.message));
    }
}

void TfsScript::AddEnum(const QString& typeName, const QString& names)
{
    FEngine->AddEnum(typeName, names, false);
}

void TfsScript::AddEnumSet(const QString& typeName, const QString& elements)
{
    // Makes the same engine call as AddEnum; the true flag marks the type as a set.
    FEngine->AddEnum(typeName, elements, true);
}

TfsClassVariable* TfsScript::AddClass(const QString& name, const QString& parentName)
{
    // The returned handle belongs to the engine's class info; the caller does not own it.
    return FEngine->AddClass(name, parentName)->handle.get();
}

TfsClassVariable* TfsScript::FindClass(const QString& name)
{
    // The lookup upper-cases the name; the result is nullptr when no such class exists.
    fs::ClassInfo* c = FEngine->FindClass(name.toUpper());
    return c ? c->handle.get() : nullptr;
}

void TfsScript::AddMethod(const QString& declText, TfsCallMethodEvent handler)
{
    // A null class info makes this a global function rather than a method.
    FEngine->AddMethod(nullptr, declText, std::move(handler), fs::MethodKind::Function);
}

void TfsScript::Terminate()
{
    // Only raises the engine's flag; the run ends once the engine sees it.
    FEngine->terminated = true;
}

void TfsScript::SetStepBudget(qint64 steps)
{
    // A negative value clamps to 0, meaning no budget; the change applies to this engine only, not
    // to the defaults.
    FEngine->stepBudget = std::max<qint64>(0, steps);
}

void TfsScript::SetMemoryLimit(qint64 bytes)
{
    FEngine->memoryLimit = std::max<qint64>(0, bytes);
}

void TfsScript::SetFormatSettings(const TFormatSettings& settings)
{
    FEngine->format_ = settings;
}
