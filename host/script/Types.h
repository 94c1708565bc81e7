#pragma once
// Static types of the compiler and the registration records of classes, methods and properties.

#include "host/script/TfsScript.h"
#include "host/script/Value.h"

#include <QHash>
#include <memory>
#include <shared_mutex>

namespace fs {

// The life of one module's registrations: a handler is called only under a shared lock while alive, and the
// module list withdraws a module under the exclusive lock, so no call into an unloading library can start.
struct ModuleLife {
    std::shared_mutex lock;
    bool alive = true;
    QString name;
};
using LifePtr = std::shared_ptr<ModuleLife>;

// Enumerations and sets are integers here; Char and TDateTime are strings and doubles with a flag for
// the conversions that tell them apart.
// Currency: a 64-bit integer counting ten-thousandths (Value::Int holds the scaled number).
enum class TK : quint8 { Void, Int, Float, Bool, Str, Variant, Object, Array, Nil, Curr };

struct ArrayInfo;

struct Type {
    TK kind = TK::Variant;
    bool isChar = false;
    bool isDate = false;
    bool isSet = false;     // Int: a set of ordinals 0..63 as a bit mask
    bool isSetLit = false;  // Array: a constant [..] that may still become a set
    bool currExt = false;   // Curr: an expression's value, ten-thousandths in extended precision, not yet rounded
    // Float expressions: the precision the dialect computes them in (a constant takes the smallest that holds
    // it exactly); variables and results of routines are Double
    enum Prec : quint8 { Sgl, Dbl, Ext };  // in widening order
    Prec prec = Dbl;
    qint64 ordLow = 0;      // an enumeration's range when ordHigh >= ordLow
    qint64 ordHigh = -1;
    const ClassInfo* cls = nullptr;
    std::shared_ptr<const ArrayInfo> arr;
    QString name;  // as declared (an enumeration's or set's type name stays visible to handlers)

    static Type Of(TK k, const QString& n = {}) { Type t; t.kind = k; t.name = n; return t; }
    bool IsNumeric() const { return kind == TK::Int || kind == TK::Float; }
    bool IsOrdinal() const { return kind == TK::Int || kind == TK::Bool || isChar; }
};

struct ArrayInfo {
    Type elem;
    bool isStatic = false;
    qint64 low = 0;
    qint64 high = -1;
    enum Index : quint8 { ByInt, ByChar, ByBool };
    Index index = ByInt;  // Low and High answer a Char or a Boolean for these
};

struct ParamInfo {
    TfsParamInfo pub;
    Type type;
    Value defVal;
    bool openArray = false;  // "array of T" written in the parameter list: indexed from 0
};

enum class MethodKind : quint8 { Method, Constructor, Function, IndexGet, IndexSet };

struct MethodInfo {
    QString name;     // as declared
    QString key;      // upper case
    QString declText;
    MethodKind kind = MethodKind::Method;
    std::vector<ParamInfo> params;
    int required = 0;  // parameters without a default
    Type result;       // TK::Void for a procedure
    const ClassInfo* owner = nullptr;
    TfsCallMethodEvent handler;
    LifePtr life;
};

struct PropInfo {
    QString name;
    QString key;
    Type type;
    const ClassInfo* owner = nullptr;
    TfsGetPropEvent getter;
    TfsSetPropEvent setter;
    MethodInfo* indexGet = nullptr;  // index properties
    MethodInfo* indexSet = nullptr;
    LifePtr life;
};

struct EventInfo {
    QString name;
    QString key;
    std::vector<ParamInfo> params;
    const ClassInfo* owner = nullptr;
    TfsBindEvent binder;
    LifePtr life;
};

struct ClassInfo {
    QString name;
    QString key;
    const ClassInfo* parent = nullptr;
    LifePtr life;
    QHash<QString, MethodInfo*> methods;
    QHash<QString, PropInfo*> props;
    QHash<QString, EventInfo*> events;
    std::unique_ptr<TfsClassVariable> handle;

    bool InheritsFrom(const ClassInfo* other) const
    {
        for (const ClassInfo* c = this; c; c = c->parent)
            if (c == other)
                return true;
        return false;
    }
    template <class T>
    T* Find(QHash<QString, T*> ClassInfo::*table, const QString& key) const
    {
        for (const ClassInfo* c = this; c; c = c->parent)
            if (T* found = (c->*table).value(key))
                return found;
        return nullptr;
    }
};

} // namespace fs
