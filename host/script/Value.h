#pragma once
// The VM's value: a 16-byte tagged struct. Integers, doubles and booleans live inline, so arithmetic never
// allocates; strings, arrays and objects are counted heap objects. Counts are not atomic: values never leave
// the thread of their engine (values that cross threads go through QVariant).

#include <QString>
#include <cstring>
#include <exception>
#include <vector>

class IInterface;

namespace fs {

struct ClassInfo;

// Ref, ERef and SRef are what a routine's var parameter holds: the caller's variable (Ref: a slot of the
// value stack or a global, which outlive the call), an array's element (ERef: the array, kept alive by the
// reference, and the element's index in aux) or a character of a string (SRef: a CharRefObj).
// CurArg is a Currency amount (i, ten-thousandths) in the argument list of Format, which prints it from
// its digits; nothing else holds one.
enum class VT : quint8 { Empty, Null, Int, Float, Bool, CurArg, Ref, Str, Obj, Arr, ERef, SRef };

struct HeapObj {
    int rc = 0;
    quint32 bytes = 0;  // what the object counts against the script memory limit (ChargeMemory)
    virtual ~HeapObj();
};

// Script memory: the strings and arrays values hold on this thread. A running engine with a memory limit
// refuses to let them grow past it with a fatal fault (one a script cannot catch).
void ChargeMemory(HeapObj* obj, qint64 bytes);
void CheckMemory(qint64 bytes);  // before an allocation of that size

struct Value;

struct StrObj final : HeapObj {
    QString s;
    int pins = 0;  // characters of it var parameters refer to (CharRefObj)
    explicit StrObj(QString v) : s(std::move(v)) {}
};

// Freeing an array frees the arrays nested in it one after another, not by recursion, so a deep chain of
// nested arrays cannot use up the stack.
struct ArrObj final : HeapObj {
    std::vector<Value> items;
    qint64 low = 0;
    ~ArrObj() override;
};

// A character of a string variable passed to a var parameter. As in the dialect, it refers to the
// characters the variable held when the call began (made its own first, were they shared with another
// variable): a write goes there even if the routine assigns the variable another string meanwhile.
struct CharRefObj final : HeapObj {
    StrObj* str;  // kept alive and pinned
    qint64 index;
    CharRefObj(StrObj* s, qint64 i) : str(s), index(i) { ++str->rc; ++str->pins; }
    ~CharRefObj() override;
    QChar& Char() const;  // the character, checked against the string's length
};

// A script object: a host instance of a registered class, optionally held through a counted interface.
// Script exceptions are objects of the class Exception that carry their message and, for one raised by
// the host, the original C++ exception.
struct ObjRef final : HeapObj {
    void* instance = nullptr;
    const ClassInfo* cls = nullptr;
    IInterface* intf = nullptr;
    QString message;
    QString className;
    std::exception_ptr hostException;
    ObjRef(void* inst, const ClassInfo* c, IInterface* counted);
    ~ObjRef() override;
};

struct Value {
    union {
        qint64 i;
        double d;
        bool b;
        HeapObj* o;
    };
    // the sign and exponent of an extended-precision float, so that the first 10 bytes are x87's 80-bit
    // format (its 64-bit mantissa is i): only registers of extended-precision expressions hold one, and
    // only the extended instructions read them
    quint16 xe = 0;
    VT tag;
    quint32 aux = 0;  // ERef: the element's index

    Value() : i(0), tag(VT::Empty) {}
    static Value Int(qint64 v) { Value r; r.tag = VT::Int; r.i = v; return r; }
    static Value Float(double v) { Value r; r.tag = VT::Float; r.d = v; return r; }
    static Value Bool(bool v) { Value r; r.tag = VT::Bool; r.i = 0; r.b = v; return r; }
    static Value Null() { Value r; r.tag = VT::Null; return r; }
    static Value Str(const QString& s);
    static Value Object(HeapObj* obj) { Value r; r.tag = VT::Obj; r.o = obj; r.Retain(); return r; }
    static Value Array(ArrObj* arr) { Value r; r.tag = VT::Arr; r.o = arr; r.Retain(); return r; }
    static Value Nil() { Value r; r.tag = VT::Obj; r.o = nullptr; return r; }
    static Value Ext(long double v);
    long double X() const;

    Value(const Value& v) : i(v.i), xe(v.xe), tag(v.tag), aux(v.aux) { Retain(); }
    Value(Value&& v) noexcept : i(v.i), xe(v.xe), tag(v.tag), aux(v.aux) { v.tag = VT::Empty; }
    Value& operator=(const Value& v)
    {
        if (this != &v) {
            HeapObj* old = IsHeap() ? o : nullptr;
            i = v.i;
            tag = v.tag;
            xe = v.xe;
            aux = v.aux;
            Retain();
            if (old)
                ReleaseObj(old);
        }
        return *this;
    }
    Value& operator=(Value&& v) noexcept
    {
        if (this != &v) {
            HeapObj* old = IsHeap() ? o : nullptr;
            i = v.i;
            tag = v.tag;
            xe = v.xe;
            aux = v.aux;
            v.tag = VT::Empty;
            if (old)
                ReleaseObj(old);
        }
        return *this;
    }
    ~Value()
    {
        if (IsHeap() && o)
            ReleaseObj(o);
    }

    bool IsHeap() const { return tag >= VT::Str; }
    void Retain() const
    {
        if (IsHeap() && o)
            ++o->rc;
    }
    static void ReleaseObj(HeapObj* obj)
    {
        if (--obj->rc == 0)
            delete obj;
    }

    // Fast stores used by typed instructions.
    void SetInt(qint64 v) { if (IsHeap()) Clear(); tag = VT::Int; i = v; }
    void SetFloat(double v) { if (IsHeap()) Clear(); tag = VT::Float; d = v; }
    void SetExt(long double v);
    void SetBool(bool v) { if (IsHeap()) Clear(); tag = VT::Bool; i = 0; b = v; }
    void Clear()
    {
        if (IsHeap() && o)
            ReleaseObj(o);
        tag = VT::Empty;
        i = 0;
    }

    const QString& StrRef() const;
    ObjRef* AsObj() const { return tag == VT::Obj ? static_cast<ObjRef*>(o) : nullptr; }
    ArrObj* AsArr() const { return tag == VT::Arr ? static_cast<ArrObj*>(o) : nullptr; }
    // the variable a var parameter's reference names
    Value* Target() const;
};

static_assert(sizeof(Value) == 16, "a value stays 16 bytes");

// x86-64's long double: the 80-bit value in the first 10 bytes, loaded and stored by the FPU directly
inline Value Value::Ext(long double v)
{
    Value r;
    r.SetExt(v);
    return r;
}
inline long double Value::X() const
{
    long double v;
    asm("fldt %1" : "=t"(v) : "m"(*reinterpret_cast<const char(*)[10]>(this)));
    return v;
}
inline void Value::SetExt(long double v)
{
    if (IsHeap())
        Clear();
    tag = VT::Float;
    asm("fstpt %0" : "=m"(*reinterpret_cast<char(*)[10]>(this)) : "t"(v) : "st");
}

[[noreturn]] void RefFault(qint64 index);
inline Value* Value::Target() const
{
    if (tag == VT::Ref)
        return reinterpret_cast<Value*>(i);
    auto* arr = static_cast<ArrObj*>(o);
    if (aux >= arr->items.size())
        RefFault(qint64(aux) + arr->low);
    return &arr->items[aux];
}

} // namespace fs
