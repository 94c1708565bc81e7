#pragma once
// The script engine's public API: everything outside host/script includes only this header (and, for the
// module list and the framework registries, TfsRTTIModule.h and TCVBFrameworkScriptGlobalFunctions.h).
//
// A TfsScript compiles one PascalScript text and runs it. Hosts publish to scripts: enumerations, sets,
// constants, objects, variables, classes with methods (from their declaration texts), properties, index
// properties and events, and global functions. One engine runs on one thread at a time; separate engines
// may run on different threads at once.

#include "host/rtl/Exceptions.h"
#include "host/rtl/Format.h"

#include <QStringList>
#include <QVariant>
#include <atomic>
#include <functional>
#include <memory>

class IInterface;

namespace fs {
class Engine;
struct MethodInfo;
struct ClassInfo;
struct Value;
}

// A compile or run-time error of a script, with its position in the script text.
class EfsScriptError : public Exception {
public:
    EfsScriptError(const QString& message, int line, int col);
    int Line() const { return FLine; }
    int Col() const { return FCol; }
    QString ErrorPos() const;  // "line:column"
    // A script's raise names the class of what it raised ("Exception" for Exception.Create).
    QString ClassName() const override { return FScriptClass.isEmpty() ? "EfsScriptError" : FScriptClass; }
    void SetScriptClass(const QString& name) { FScriptClass = name; }
    // An exhausted step budget, a cancel or the memory limit: no try of a script catches it.
    bool Fatal() const { return FFatal; }
    void SetFatal() { FFatal = true; }

private:
    int FLine;
    int FCol;
    QString FScriptClass;
    bool FFatal = false;
};

// A registration that names an unknown type or gives a known name another value.
class EfsRegistrationError : public Exception {
public:
    using Exception::Exception;
    QString ClassName() const override { return "EfsRegistrationError"; }
};

// One declared parameter of a registered method, as the handler may inspect it.
struct TfsParamInfo {
    QString Name;
    QString TypeName;
    bool IsVar = false;
    bool IsConst = false;
    bool HasDefault = false;
    QVariant Default;
};

// What a method handler gets to read its arguments and hand back `var` arguments. Arguments are counted from
// 0 in declaration order; a left-out argument arrives as its declared default.
class TfsMethodHelper {
public:
    TfsMethodHelper(const fs::MethodInfo* method, QVariantList& args) : FMethod(method), FArgs(args) {}
    int Count() const { return int(FArgs.size()); }
    QVariant Param(int i) const;
    QVariant operator[](int i) const { return Param(i); }
    void SetParam(int i, const QVariant& value);  // write-back of a `var` argument
    const TfsParamInfo& ParamInfo(int i) const;
    QString DeclText() const;

private:
    const fs::MethodInfo* FMethod;
    QVariantList& FArgs;
};

// instance: the object the script called the method on (for an interface class: the IInterface*);
// className: the class under which the method was registered; methodName: upper case.
using TfsCallMethodEvent = std::function<QVariant(void* instance, const QString& className,
                                                  const QString& methodName, TfsMethodHelper& caller)>;
using TfsGetPropEvent = std::function<QVariant(void* instance, const QString& className, const QString& propName)>;
using TfsSetPropEvent = std::function<void(void* instance, const QString& className, const QString& propName,
                                           const QVariant& value)>;
// A script procedure bound to an event, callable from C++ while its engine lives (afterwards it does nothing).
using TfsEventHandler = std::function<QVariant(const QVariantList& args)>;
// Called when a script assigns a procedure (or nil: an empty handler) to an event of an object.
using TfsBindEvent = std::function<void(void* instance, const QString& eventName, TfsEventHandler handler)>;

// The registration object of one class; methods, properties and events are added to it.
class TfsClassVariable {
public:
    explicit TfsClassVariable(fs::ClassInfo* info, fs::Engine* engine) : FInfo(info), FEngine(engine) {}
    // The declaration text as a Pascal header: "function Get_Count: Integer;".
    void AddMethod(const QString& declText, TfsCallMethodEvent handler);
    // "constructor Create(...)": the handler answers ObjectToVar / IntfToVar of the new instance.
    void AddConstructor(const QString& declText, TfsCallMethodEvent handler);
    void AddProperty(const QString& name, const QString& typeName, TfsGetPropEvent getter,
                     TfsSetPropEvent setter = {});
    // Index property: the handler gets the index arguments, and for a write the value after them.
    // indexTypes is a comma list of the index types ("Integer"); setter empty for a read-only property.
    void AddIndexProperty(const QString& name, const QString& indexTypes, const QString& typeName,
                          TfsCallMethodEvent getter, TfsCallMethodEvent setter = {});
    // eventParams: the parameter list of the handler procedure, "(Sender: TObject)"; may be empty.
    void AddEvent(const QString& name, const QString& eventParams, TfsBindEvent binder);
    QString Name() const;

private:
    fs::ClassInfo* FInfo;
    fs::Engine* FEngine;
};

class TfsScript {
public:
    TfsScript();  // adds the modules of fsRTTIModules, in list order
    ~TfsScript();
    TfsScript(const TfsScript&) = delete;
    TfsScript& operator=(const TfsScript&) = delete;

    QStringList Lines;
    QString SyntaxType = "PascalScript";
    qint64 Tag = 0;

    // Clears the text, the compiled code and every registration; AddRTTI adds the module list again.
    void Clear();
    void AddRTTI();

    bool Compile();
    QString ErrorMsg() const;
    QString ErrorPos() const;  // "line:column" of the last compile or run-time error
    bool Compiled() const;

    // Runs the main block. Run-time errors raise EfsScriptError; host exceptions pass unchanged.
    void Execute();
    // Calls a script function or procedure; `var` arguments are written back into args. The result is
    // Null when the function did not assign it.
    QVariant CallFunction(const QString& name, QVariantList& args);
    QVariant CallFunction(const QString& name, const QVariantList& args = {});
    // Sets the script's global variables back to what the compile left (between runs; not while it runs).
    void ResetGlobals();
    bool FunctionExists(const QString& name) const;
    // Parameter type names in order, then the result type name ("" for a procedure).
    QStringList FunctionSignature(const QString& name) const;
    QStringList FunctionNames() const;

    // What the prepared engine offers a script, for a tree view, each list by name: the classes with their
    // parent and members (methods and global functions as declared, properties "Name: Type", events
    // "Name (event)"), the constants and the host's variables "Name: Type".
    struct TOfferedClass {
        QString Name;
        QString Parent;  // empty: none
        QStringList Members;
    };
    struct TOffer {
        QList<TOfferedClass> Classes;
        QStringList Functions, Constants, Variables;
    };
    TOffer Offer() const;

    void AddObject(const QString& name, void* instance, const QString& className);
    void AddInterface(const QString& name, IInterface* intf, const QString& className);
    void* FindObject(const QString& name) const;
    void AddVariable(const QString& name, const QString& typeName, const QVariant& value);
    void RemoveVariable(const QString& name);
    QVariant GetVariable(const QString& name) const;  // a host variable or a script global after a run
    void SetVariable(const QString& name, const QVariant& value);
    void AddConst(const QString& name, const QString& typeName, const QVariant& value);
    void AddEnum(const QString& typeName, const QString& names);
    void AddEnumSet(const QString& typeName, const QString& elements);
    TfsClassVariable* AddClass(const QString& name, const QString& parentName);
    TfsClassVariable* FindClass(const QString& name);
    // A global function: "function Name(A: Integer; B: String = ''): Variant;".
    void AddMethod(const QString& declText, TfsCallMethodEvent handler);

    // Stopping: Terminate may be called from any thread; the run ends with an EfsScriptError.
    void Terminate();
    // A step is a loop iteration or a call, and built-ins charge a step per 16 characters or elements they
    // handle; each run (Execute, CallFunction) gets the whole budget. 0: no budget.
    void SetStepBudget(qint64 steps);
    // The memory a run's strings and arrays may take (compiling counts too). 0: no limit.
    void SetMemoryLimit(qint64 bytes);
    // An exhausted budget, a cancel and the memory limit end the run with an EfsScriptError that is Fatal():
    // no try of the script catches it.

    // The limits every new engine starts with: production values unless the host configured others.
    static constexpr qint64 ProductionStepBudget = 100'000'000;
    static constexpr qint64 ProductionMemoryLimit = qint64(256) << 20;
    static void SetDefaultLimits(qint64 steps, qint64 memoryBytes);
    static qint64 DefaultStepBudget();
    static qint64 DefaultMemoryLimit();
    void SetFormatSettings(const TFormatSettings& settings);

    // Modules of the list that failed to register (each "module: error"); the others are in place.
    QStringList RegistrationErrors() const;

private:
    std::unique_ptr<fs::Engine> FEngine;
    friend class TfsClassVariable;
};

// Interface and object values inside a QVariant, as handlers receive and answer them.
QVariant IntfToVar(IInterface* intf);        // a counted reference travels with the variant
IInterface* VarToIntf(const QVariant& v);    // nullptr for an empty value or a plain object
QVariant ObjectToVar(void* instance);        // an uncounted host object
void* VarToObject(const QVariant& v);        // the instance of either kind; nullptr for nil
