#pragma once
// The engine behind TfsScript: its registrations, the compiled program and the entry points into the VM.

#include "host/script/Code.h"
#include "host/script/TfsScript.h"

#include "host/script/TfsRTTIModule.h"

#include <QHash>
#include <QSet>
#include <mutex>

namespace fs {

struct TypeEntry {
    Type type;
    QStringList values;  // enumeration values or set elements
    QString owner;
};

struct ConstEntry {
    Value value;
    Type type;
    QString owner;
    QString name;  // as registered
};

struct GlobalVarSource;  // a framework-wide global (TCVBFrameworkScriptGlobalFunctions)

struct HostVar {
    QString name;
    Type type;
    Value value;
    bool removed = false;
    bool readOnly = false;
    std::shared_ptr<GlobalVarSource> global;
};

struct ScriptGlobal {
    QString name;
    Type type;
};

struct Builtin;

class Engine {
public:
    explicit Engine(TfsScript* owner);
    ~Engine();

    // registration
    void ClearRegistrations();
    void AddModules();
    void AddEnum(const QString& typeName, const QString& names, bool isSet);
    void AddConst(const QString& name, const Type& type, const Value& value);
    ClassInfo* AddClass(const QString& name, const QString& parentName);
    MethodInfo* AddMethod(ClassInfo* cls, const QString& declText, TfsCallMethodEvent handler, MethodKind kind);
    void AddProperty(ClassInfo* cls, const QString& name, const QString& typeName, TfsGetPropEvent getter,
                     TfsSetPropEvent setter);
    void AddIndexProperty(ClassInfo* cls, const QString& name, const QString& indexTypes, const QString& typeName,
                          TfsCallMethodEvent getter, TfsCallMethodEvent setter);
    void AddEvent(ClassInfo* cls, const QString& name, const QString& params, TfsBindEvent binder);
    HostVar* AddHostVar(const QString& name, const Type& type, const Value& value, bool readOnly);
    void DropModule(const ModuleLife* life);

    // look-ups used by the compiler and the declaration parser
    bool ResolveType(const QString& name, Type& out) const;
    const ConstEntry* FindConst(const QString& key) const { return consts_.value(key); }
    ClassInfo* FindClass(const QString& key) const;
    HostVar* FindHostVar(const QString& key) const;
    MethodInfo* FindFunction(const QString& key);
    const TFormatSettings& Format() const { return format_; }

    // compile and run
    bool Compile(const QString& text);
    void Execute();
    QVariant Call(const QString& name, QVariantList& args);
    void ResetGlobals();
    QVariant CallProto(int protoIndex, QVariantList& args, quint64 generation);
    const Proto* FindProto(const QString& name) const;
    int ProtoIndex(const QString& name) const { return funcIndex_.value(name.toUpper(), -1); }

    TfsScript* owner;
    QString errorMsg;
    QString errorPos;
    bool compiled = false;
    quint64 generation = 0;  // bumped by each compile, so stale event bindings do nothing
    std::atomic<bool> terminated{false};
    qint64 stepBudget = 0;
    qint64 stepsUsed = 0;
    qint64 memoryLimit = 0;  // bytes a run's strings and arrays may hold; 0: none

    // Built-ins charge the step budget by their work: a step per 16 characters or elements they read or
    // write. Also notices a cancel.
    void ChargeWork(qint64 items)
    {
        if (items < 16)
            return;
        stepsUsed += items >> 4;
        if ((stepBudget > 0 && stepsUsed >= stepBudget) || terminated.load(std::memory_order_relaxed))
            StopFault();
    }
    // The fatal fault of a cancel or an exhausted budget.
    [[noreturn]] void StopFault() const;
    QStringList registrationErrors;
    std::shared_ptr<Engine*> alive;  // cleared by the destructor; event bindings hold it weakly
    std::recursive_mutex regLock;    // registrations against DropModule from another thread

    // compiled program
    std::vector<std::unique_ptr<Proto>> protos;
    QHash<QString, int> funcIndex_;
    std::vector<ScriptGlobal> globalsInfo;
    QHash<QString, int> globalIndex;
    std::vector<Value> globalInit;
    std::vector<Value> globals;
    std::vector<MethodInfo*> methodRefs;
    std::vector<PropInfo*> propRefs;
    std::vector<EventInfo*> eventRefs;
    std::vector<HostVar*> hostVarRefs;
    std::vector<const ClassInfo*> classRefs;  // targets of checked conversions to objects
    int runDepth = 0;  // activations of this engine on its thread

    // registrations
    LifePtr ownLife;          // the host's own registrations
    LifePtr currentLife;      // the module being added, or ownLife
    QString currentModule;
    QHash<QString, TypeEntry> types_;
    QHash<QString, ConstEntry*> consts_;
    std::vector<std::unique_ptr<ConstEntry>> constStore_;
    std::vector<std::unique_ptr<ClassInfo>> classes_;
    QMultiHash<QString, ClassInfo*> classByName_;
    std::vector<std::unique_ptr<MethodInfo>> methodStore_;
    std::vector<std::unique_ptr<PropInfo>> propStore_;
    std::vector<std::unique_ptr<EventInfo>> eventStore_;
    QHash<QString, MethodInfo*> functions_;
    std::vector<std::unique_ptr<HostVar>> hostVars_;
    QHash<QString, HostVar*> hostVarByName_;
    std::vector<LifePtr> moduleLives_;
    std::vector<std::pair<LifePtr, std::unique_ptr<TfsRTTIModule>>> moduleInstances_;
    QSet<quint64> addedModules_;
    ClassInfo* objectClass = nullptr;
    ClassInfo* exceptionClass = nullptr;
    TFormatSettings format_ = TFormatSettings::Invariant();

private:
    void RegisterBuiltinClasses();
    void Conflict(const QString& what, const QString& name, const QString& was, const QString& now) const;
    void Activate(std::vector<Value>& globalsOut);
    QVariant CallProtoEntered(const Proto* P, QVariantList& args);
    friend class Compiler;
};

// The engines alive in the process, so that a module leaving the list reaches every one of them.
void RegisterEngine(Engine* e);
void UnregisterEngine(Engine* e);
void ForEachEngine(const std::function<void(Engine*)>& fn);

} // namespace fs
