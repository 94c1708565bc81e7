/*
 * Converts script values and meters the memory they use. Each heap object records in its bytes
 * field what ChargeMemory added for it, and its destructor takes that amount back off a per-thread
 * total. MemoryLimitScope narrows the limit that CheckMemory and ChargeMemory test against, and
 * exceeding it raises a fatal fault. The conversion routines map values between script types, Qt
 * variants, Currency (stored as an integer count of ten-thousandths) and text. The variant
 * routines apply loosely typed arithmetic and comparison rules. Errors are raised by throwing
 * ScriptFault through Fault or FatalFault.
 */
#include "host/script/Conversions.h"

#include "host/rtl/Format.h"
#include "host/rtl/Interfaces.h"
#include "host/rtl/Variant.h"
#include "host/script/Code.h"

#include <QDateTime>
#include <cmath>
#include <limits>

namespace fs {

void Fault(const QString& message, const QString& className)
{
    // The class name is stored with the fault. The third field stays at its default, which
    // separates it from FatalFault.
    throw ScriptFault{message, className};
}

void FatalFault(const QString& message)
{
    // No class name is given, and the third field is set to true. Running out of memory raises
    // this kind of fault.
    throw ScriptFault{message, {}, true};
}

namespace {

// What the values of scripts hold on this thread, and the limit of the innermost scope that set one. Values
// freed on another thread than the one they were made on make the count lower there, never higher.
struct Meter {
    qint64 live = 0;
    qint64 limit = std::numeric_limits<qint64>::max();
    qint64 cap = 0;  // the limit as configured, for the message
};
thread_local Meter tlsMeter;

constexpr qint64 kObjectBytes = 32;  // what a string or an array costs besides its characters or elements

[[noreturn]] void OverLimit()
{
    // cap is the budget of the innermost scope, shown in whole MiB. For example, 64 MiB (67108864
    // bytes) is shown as 64.
    FatalFault(QString("Script memory limit of %1 MB exceeded").arg(tlsMeter.cap >> 20));
}

} // namespace

// The limit only ever tightens. A scope allows limitBytes beyond what is already live. An outer
// limit that is lower is kept, and so is a zero or negative budget. Example: live 1000 and
// limitBytes 1048576 give a limit of 1049576. A nested scope asking for 2 MiB inside that leaves
// the limit as it is.
MemoryLimitScope::MemoryLimitScope(qint64 limitBytes) : savedLimit_(tlsMeter.limit), savedCap_(tlsMeter.cap)
{
    if (limitBytes > 0 && tlsMeter.live + limitBytes < tlsMeter.limit) {
        tlsMeter.limit = tlsMeter.live + limitBytes;
        tlsMeter.cap = limitBytes;
    }
}

MemoryLimitScope::~MemoryLimitScope()
{
    // The outer limit is restored when the scope ends, so scopes must end in the reverse order of
    // their creation.
    tlsMeter.limit = savedLimit_;
    tlsMeter.cap = savedCap_;
}

void CheckMemory(qint64 bytes)
{
    // This runs before allocating. Writing the test as limit minus live avoids computing live plus
    // bytes, which could overflow while the limit is still the int64 maximum.
    if (bytes > tlsMeter.limit - tlsMeter.live)
        OverLimit();
}

void ChargeMemory(HeapObj* obj, qint64 bytes)
{
    // an object's count is kept in 32 bits: strings and arrays stay far below that by their own limits
    const qint64 charged = std::min<qint64>(bytes, std::numeric_limits<quint32>::max() - obj->bytes);
    // The charge is clamped so that obj->bytes holds exactly what was added to live. The
    // destructor then subtracts the same amount and the count stays balanced.
    obj->bytes += quint32(charged);
    tlsMeter.live += charged;
    // The charge has already been recorded before the fault is raised. Freeing the object removes
    // it again.
    if (tlsMeter.live > tlsMeter.limit)
        OverLimit();
}

HeapObj::~HeapObj()
{
    tlsMeter.live -= bytes;
}

ArrObj::~ArrObj()
{
    // While an outermost array is being freed, this points at its work list. Nested arrays then
    // hand their items over instead of recursing, so the stack depth does not grow with the
    // nesting depth.
    thread_local std::vector<std::vector<Value>>* pending = nullptr;
    if (pending) {  // freed inside an outer array: its items wait for the outer loop
        pending->push_back(std::move(items));
        return;
    }
    std::vector<std::vector<Value>> work;
    pending = &work;
    // Clearing the items releases the values inside them. Any inner array freed by that lands in
    // the branch above and pushes its items onto work.
    items.clear();
    while (!work.empty()) {
        std::vector<Value> next = std::move(work.back());
        work.pop_back();
        // Freeing these items may push further lists onto work. The loop runs until no inner array
        // is left.
        next.clear();
    }
    pending = nullptr;
}

CharRefObj::~CharRefObj()
{
    // The pin is dropped before releasing the string the reference keeps alive.
    --str->pins;
    Value::ReleaseObj(str);
}

QChar& CharRefObj::Char() const
{
    // index is zero-based, but the message counts from 1. Example: index 5 on a five-character
    // string reports "String index 6 out of bounds".
    if (index < 0 || index >= str->s.size())
        Fault(QString("String index %1 out of bounds").arg(index + 1));
    return str->s[index];
}

void RefFault(qint64 index)
{
    Fault(QString("Array index %1 out of bounds").arg(index));
}

void CheckStringLength(qint64 length)
{
    // The character limit is tested first. Then the memory budget is checked at 2 bytes per UTF-16
    // unit plus the object overhead.
    if (length > kMaxStringLength)
        Fault(QString("String too long (%1 characters)").arg(length));
    CheckMemory(2 * length + kObjectBytes);
}

ObjRef::ObjRef(void* inst, const ClassInfo* c, IInterface* counted) : instance(inst), cls(c), intf(counted)
{
    // Only counted interfaces are reference counted. A plain instance pointer (intf null) is held
    // without an added reference.
    if (intf)
        intf->_AddRef();
}

ObjRef::~ObjRef()
{
    if (intf)
        intf->_Release();
}

Value Value::Str(const QString& s)
{
    Value r;
    r.tag = VT::Str;
    // An empty string gets no object and is not charged.
    r.o = s.isEmpty() ? nullptr : new StrObj(s);
    r.Retain();
    if (r.o)
        ChargeMemory(r.o, kObjectBytes + 2 * qint64(s.size()));  // a fault frees r again
    return r;
}

const QString& Value::StrRef() const
{
    // Non-string values and empty strings share one static empty string, so the returned reference
    // stays valid after the call.
    static const QString empty;
    return tag == VT::Str && o ? static_cast<StrObj*>(o)->s : empty;
}

namespace {

QString Describe(const Value& v)
{
    switch (v.tag) {
    case VT::Empty: return "Unassigned";
    case VT::Null: return "Null";
    case VT::Int: return "Integer";
    case VT::Float: return "Double";
    case VT::Bool: return "Boolean";
    case VT::Str: return "String";
    case VT::Obj: return "Object";
    case VT::Arr: return "Array";
    case VT::CurArg: return "Currency";
    case VT::Ref: case VT::ERef: case VT::SRef: return "Reference";
    }
    return "?";
}

[[noreturn]] void CannotConvert(const Value& v, const QString& to)
{
    Fault(QString("Could not convert variant of type (%1) into type (%2)").arg(Describe(v), to));
}

} // namespace

qint64 ToInt(const Value& v)
{
    switch (v.tag) {
    case VT::Int: return v.i;
    // A true Boolean converts to -1, not 1.
    case VT::Bool: return v.b ? -1 : 0;  // a Variant True counts as -1
    case VT::Empty: return 0;
    case VT::Float:
        // The check at 9.2e18 is just below the int64 range, so llround cannot overflow. It rounds
        // halves away from zero: 2.5 becomes 3 and -2.5 becomes -3.
        if (!std::isfinite(v.d) || std::fabs(v.d) > 9.2e18)
            CannotConvert(v, "Integer");
        return qint64(std::llround(v.d));
    case VT::Str: {
        qint64 r = 0;
        // Surrounding spaces are ignored, but the fault message quotes the text as it was given.
        if (TryStrToInt64(v.StrRef().trimmed(), r))
            return r;
        Fault(QString("'%1' is not a valid integer value").arg(v.StrRef()));
    }
    default: CannotConvert(v, "Integer");
    }
}

double ToFloat(const Value& v)
{
    switch (v.tag) {
    case VT::Float: return v.d;
    case VT::Int: return double(v.i);
    case VT::Bool: return v.b ? -1 : 0;
    case VT::Empty: return 0;
    case VT::Str: {
        double r = 0;
        if (TryStrToFloat(v.StrRef().trimmed(), r))
            return r;
        Fault(QString("'%1' is not a valid floating point value").arg(v.StrRef()));
    }
    default: CannotConvert(v, "Double");
    }
}

bool ToBool(const Value& v)
{
    switch (v.tag) {
    case VT::Bool: return v.b;
    case VT::Int: return v.i != 0;
    case VT::Float: return v.d != 0;
    case VT::Empty: return false;
    case VT::Str: {
        QString s = v.StrRef().trimmed();
        // "true" and "false" are recognised in any case. Any other text must parse as a float and
        // counts as true when it is non-zero.
        if (s.compare("true", Qt::CaseInsensitive) == 0)
            return true;
        if (s.compare("false", Qt::CaseInsensitive) == 0)
            return false;
        double d = 0;
        if (TryStrToFloat(s, d))
            return d != 0;
        Fault(QString("'%1' is not a valid boolean value").arg(v.StrRef()));
    }
    default: CannotConvert(v, "Boolean");
    }
}

QString ToStr(const Value& v, const TFormatSettings& fs)
{
    switch (v.tag) {
    case VT::Str: return v.StrRef();
    case VT::Int: return QString::number(v.i);
    case VT::Float: return FloatToStr(v.d, fs);
    case VT::Bool: return v.b ? "True" : "False";
    // Unassigned becomes an empty string. Null, objects, arrays, Currency arguments and references
    // all fault.
    case VT::Empty: return {};
    case VT::Null: CannotConvert(v, "String");
    default: CannotConvert(v, "String");
    }
}

Value DefaultOf(const Type& t)
{
    switch (t.kind) {
    case TK::Int: return Value::Int(0);
    case TK::Float: return Value::Float(0);
    // A Currency value is an integer scaled by 10000, so its zero is the integer 0.
    case TK::Curr: return Value::Int(0);
    case TK::Bool: return Value::Bool(false);
    case TK::Str: return Value::Str({});
    case TK::Object: case TK::Nil: return Value::Nil();
    case TK::Array: {
        auto* arr = new ArrObj;
        Value v = Value::Array(arr);
        if (t.arr->isStatic) {
            // Example: array[1..3] gives n = 3 and low = 1. Memory is checked before anything is
            // reserved and charged only once the rows exist.
            const qint64 n = t.arr->high - t.arr->low + 1;
            CheckMemory(n * qint64(sizeof(Value)));
            arr->low = t.arr->low;
            arr->items.reserve(size_t(n));
            for (qint64 k = 0; k < n; ++k)  // each row its own array
                arr->items.push_back(DefaultOf(t.arr->elem));
            ChargeMemory(arr, kObjectBytes + n * qint64(sizeof(Value)));
        }
        return v;
    }
    default: return {};
    }
}

qint64 CurrFromExt(long double x)
{
    // Example: 1.23456 scales to 12345.6 and is stored as 12346.
    return CurrRound(x * 10000.0L);
}

qint64 CurrRound(long double tenThousandths)
{
    // nearbyintl rounds using the current rounding mode. The negated range test also catches NaN.
    // The bound 9223372036854775808.0 is 2^63 exactly, so only values inside the int64 range pass.
    const long double scaled = nearbyintl(tenThousandths);
    if (!(scaled >= -9223372036854775808.0L && scaled < 9223372036854775808.0L))
        Fault("Currency overflow: the value is out of range", "EOverflow");
    return qint64(scaled);
}

qint64 CurrChecked(__int128 v)
{
    // The caller forms the product in 128 bits, so the overflow is caught here instead of
    // wrapping.
    if (v < std::numeric_limits<qint64>::min() || v > std::numeric_limits<qint64>::max())
        Fault("Currency overflow: the value is out of range", "EOverflow");
    return qint64(v);
}

QString CurrText(qint64 c, const TFormatSettings& fs)
{
    // The absolute value is taken in unsigned arithmetic, so the int64 minimum does not overflow.
    const quint64 a = c < 0 ? 0 - quint64(c) : quint64(c);
    QString text = QString::number(a / 10000);
    if (const quint64 frac = a % 10000) {
        // Trailing zeros of the fraction are dropped. Example: -12500 has a whole part of 1 and a
        // fraction of 2500, which becomes "25", giving "-1.25" with the configured separator. 5
        // gives "0.0005".
        QString digits = QString::number(frac).rightJustified(4, u'0');
        while (digits.endsWith(u'0'))
            digits.chop(1);
        text += fs.DecimalSeparator + digits;
    }
    return c < 0 ? "-" + text : text;
}

Value Convert(const Value& v, const Type& t, const TFormatSettings& fs)
{
    switch (t.kind) {
    case TK::Curr:
        if (v.tag == VT::Int)
            return Value::Int(CurrChecked((__int128)v.i * 10000));
        if (v.tag == VT::Float)
            return Value::Int(CurrFromExt(v.d));
        return Value::Int(CurrFromExt(ToFloat(v)));
    case TK::Int: return v.tag == VT::Int ? v : Value::Int(ToInt(v));
    case TK::Float: return v.tag == VT::Float ? v : Value::Float(ToFloat(v));
    case TK::Bool: return v.tag == VT::Bool ? v : Value::Bool(ToBool(v));
    case TK::Str: {
        if (v.tag == VT::Str)
            return v;
        // An integer assigned to a Char becomes the single UTF-16 unit with that code.
        if (t.isChar && v.tag == VT::Int)
            return Value::Str(QString(QChar(char16_t(v.i))));
        return Value::Str(ToStr(v, fs));
    }
    case TK::Object:
        if (v.tag == VT::Obj)
            return v;
        // Unassigned, Null and the integer 0 all stand for nil here.
        if (v.tag == VT::Empty || v.tag == VT::Null || (v.tag == VT::Int && v.i == 0))
            return Value::Nil();
        CannotConvert(v, t.name);
    case TK::Array:
        if (v.tag == VT::Arr)
            return v;
        CannotConvert(v, "Array");
    // Other target kinds, such as Variant, keep the value unchanged.
    default: return v;
    }
}

namespace {

QVariant ToVariantAt(const Value& v, const Type& t, int depth);
Value FromVariantAt(const QVariant& v, const Type& t, const TFormatSettings& fs, int depth);

[[noreturn]] void NestedTooDeeply()
{
    Fault(QString("Arrays nested more than %1 deep").arg(kMaxValueNesting));
}

} // namespace

QVariant ToVariant(const Value& v, const Type& t)
{
    return ToVariantAt(v, t, 0);
}

Value FromVariant(const QVariant& v, const Type& t, const TFormatSettings& fs)
{
    return FromVariantAt(v, t, fs, 0);
}

namespace {

QVariant ToVariantAt(const Value& v, const Type& t, int depth)
{
    switch (v.tag) {
    // References are followed to their target. A character reference yields a one-character
    // string.
    case VT::Ref: case VT::ERef: return ToVariantAt(*v.Target(), t, depth);
    case VT::SRef: return QString(static_cast<CharRefObj*>(v.o)->Char());
    case VT::CurArg: return QVariant::fromValue(TCurrencyArg{v.i});
    case VT::Empty: return {};
    case VT::Null: return Null();
    case VT::Int:
        if (t.kind == TK::Curr)
            return double(CurrToExt(v.i));  // a Double on the host side
        return t.kind == TK::Float ? QVariant(double(v.i)) : QVariant(v.i);
    case VT::Float: return v.d;
    case VT::Bool: return v.b;
    case VT::Str: return v.StrRef();
    case VT::Obj: {
        ObjRef* obj = v.AsObj();
        if (!obj)
            return {};
        return obj->intf ? IntfToVar(obj->intf) : ObjectToVar(obj->instance);
    }
    case VT::Arr: {
        // The depth grows by one per nested array. It faults at kMaxValueNesting before building
        // any list deeper than that.
        if (depth >= kMaxValueNesting)
            NestedTooDeeply();
        QVariantList list;
        // An array type without element information converts its items with Type().
        Type elem = t.arr ? t.arr->elem : Type();
        for (const Value& item : v.AsArr()->items)
            list.append(ToVariantAt(item, elem, depth + 1));
        return list;
    }
    }
    return {};
}

Value FromVariantAt(const QVariant& v, const Type& t, const TFormatSettings& fs, int depth)
{
    if (t.kind == TK::Object) {
        // For an object target, an interface is tried first and held counted. Otherwise a raw
        // instance is held uncounted, and anything else becomes nil.
        if (IInterface* intf = VarToIntf(v))
            return Value::Object(new ObjRef(intf, t.cls, intf));
        void* p = VarToObject(v);
        return p ? Value::Object(new ObjRef(p, t.cls, nullptr)) : Value::Nil();
    }
    Value raw;
    if (VarIsNull(v)) {
        raw = Value::Null();
    } else if (!v.isValid()) {
        raw = Value();
    } else {
        switch (v.metaType().id()) {
        case QMetaType::Bool: raw = Value::Bool(v.toBool()); break;
        case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
        case QMetaType::Long: case QMetaType::ULong: case QMetaType::Short: case QMetaType::UShort:
        case QMetaType::Char: case QMetaType::SChar: case QMetaType::UChar:
            raw = Value::Int(v.toLongLong());
            break;
        case QMetaType::Double: case QMetaType::Float: raw = Value::Float(v.toDouble()); break;
        case QMetaType::QString: case QMetaType::QChar: case QMetaType::QByteArray:
            raw = Value::Str(v.toString());
            break;
        // Dates and date-times become floating-point date values.
        case QMetaType::QDateTime: raw = Value::Float(QDateTimeToDateTime(v.toDateTime())); break;
        case QMetaType::QDate: raw = Value::Float(QDateToDateTime(v.toDate())); break;
        case QMetaType::QVariantList: case QMetaType::QStringList: {
            if (depth >= kMaxValueNesting)
                NestedTooDeeply();
            const QVariantList items = v.toList();
            // Memory for the item slots is checked before the array is built. The array is
            // attached to raw before it is charged, so a fault during charging frees it.
            CheckMemory(items.size() * qint64(sizeof(Value)));
            auto* arr = new ArrObj;
            raw = Value::Array(arr);
            ChargeMemory(arr, kObjectBytes + items.size() * qint64(sizeof(Value)));
            for (const QVariant& item : items)
                arr->items.push_back(FromVariantAt(item, Type(), fs, depth + 1));
            break;
        }
        default:
            // Unknown types become an object if they hold one, and otherwise their text.
            if (IInterface* intf = VarToIntf(v))
                raw = Value::Object(new ObjRef(intf, t.cls, intf));
            else if (void* p = VarToObject(v))
                raw = Value::Object(new ObjRef(p, t.cls, nullptr));
            else
                raw = Value::Str(v.toString());
        }
    }
    // Variant and Void targets take the raw value. For other types, Null becomes the type's
    // default and everything else goes through Convert.
    if (t.kind == TK::Variant || t.kind == TK::Void)
        return raw;
    if (raw.tag == VT::Null)
        return DefaultOf(t);
    return Convert(raw, t, fs);
}

} // namespace

namespace {

bool IsNumber(const Value& v) { return v.tag == VT::Int || v.tag == VT::Float || v.tag == VT::Bool; }

// A string operand takes part in arithmetic as a number when the other one is a number.
bool BothInt(const Value& a, const Value& b)
{
    // Unassigned counts as integer. So does a string with no '.' and no 'e'. Example: "3" + 4
    // yields the integer 7, while "3.5" + 1 is computed in floating point.
    auto isInt = [](const Value& v) {
        return v.tag == VT::Int || v.tag == VT::Bool || v.tag == VT::Empty
            || (v.tag == VT::Str && !v.StrRef().contains('.') && !v.StrRef().contains('e', Qt::CaseInsensitive));
    };
    return isInt(a) && isInt(b);
}

qint64 IntOp(int op, qint64 x, qint64 y)
{
    auto u = [](qint64 v) { return quint64(v); };
    switch (op) {
    // Sums, differences and products go through unsigned arithmetic, so overflow wraps instead of
    // being undefined.
    case OP_ADDV: return qint64(u(x) + u(y));
    case OP_SUBV: return qint64(u(x) - u(y));
    case OP_MULV: return qint64(u(x) * u(y));
    case OP_IDIVV:
    case OP_MODV:
        if (y == 0)
            Fault("Division by zero", "EDivByZero");
        // A divisor of -1 is handled apart because the int64 minimum divided by -1 overflows. The
        // quotient is the wrapped negation, and the remainder is 0.
        if (y == -1)
            return op == OP_IDIVV ? qint64(0 - u(x)) : 0;
        return op == OP_IDIVV ? x / y : x % y;
    case OP_ANDV: return x & y;
    case OP_ORV: return x | y;
    case OP_XORV: return x ^ y;
    // Shift counts outside 0 to 63 give 0. The right shift is logical, done on the unsigned value.
    case OP_SHLV: return y >= 64 || y < 0 ? 0 : qint64(u(x) << y);
    case OP_SHRV: return y >= 64 || y < 0 ? 0 : qint64(u(x) >> y);
    }
    Fault("Invalid variant operation");
}

} // namespace

Value VariantArith(int op, const Value& a, const Value& b, const TFormatSettings& fs)
{
    // Null wins over every operator and operand.
    if (a.tag == VT::Null || b.tag == VT::Null)
        return Value::Null();
    // Concatenation is chosen when one operand is a string and neither is a number. Example: a
    // string plus Unassigned appends "", while "3" + 4 is arithmetic.
    if (op == OP_ADDV && (a.tag == VT::Str || b.tag == VT::Str) && !(IsNumber(a) || IsNumber(b))) {
        const QString x = ToStr(a, fs), y = ToStr(b, fs);
        CheckStringLength(qint64(x.size()) + y.size());
        return Value::Str(x + y);
    }
    if (op == OP_ADDV && a.tag == VT::Str && b.tag == VT::Str) {
        CheckStringLength(qint64(a.StrRef().size()) + b.StrRef().size());
        return Value::Str(a.StrRef() + b.StrRef());
    }
    if ((op == OP_ANDV || op == OP_ORV || op == OP_XORV) && a.tag == VT::Bool && b.tag == VT::Bool) {
        bool r = op == OP_ANDV ? (a.b && b.b) : op == OP_ORV ? (a.b || b.b) : (a.b != b.b);
        return Value::Bool(r);
    }
    if (a.tag == VT::Obj || a.tag == VT::Arr || b.tag == VT::Obj || b.tag == VT::Arr)
        Fault("Invalid variant operation");
    // "/" always yields a float, even for two integers.
    if (op == OP_DIVV) {
        double y = ToFloat(b);
        if (y == 0)
            Fault("Division by zero", "EDivByZero");
        return Value::Float(ToFloat(a) / y);
    }
    // Integer division, modulo, and every opcode numbered from OP_ANDV onward work on integers.
    // Strings in them must parse as integers.
    if (op == OP_IDIVV || op == OP_MODV || op >= OP_ANDV)
        return Value::Int(IntOp(op, ToInt(a), ToInt(b)));
    if (BothInt(a, b))
        return Value::Int(IntOp(op, ToInt(a), ToInt(b)));
    double x = ToFloat(a), y = ToFloat(b);
    return Value::Float(op == OP_ADDV ? x + y : op == OP_SUBV ? x - y : x * y);
}

Value VariantUnary(int op, const Value& a)
{
    // Null stays Null under both negation and not.
    if (a.tag == VT::Null)
        return a;
    if (op == OP_NOTV) {
        if (a.tag == VT::Bool)
            return Value::Bool(!a.b);
        // Booleans are negated logically. Every other operand is turned into an integer and
        // complemented bit by bit.
        return Value::Int(~ToInt(a));
    }
    if (a.tag == VT::Float)
        return Value::Float(-a.d);
    // Negation of integers wraps, so the int64 minimum stays unchanged. Strings must parse as
    // integers.
    return Value::Int(qint64(0 - quint64(ToInt(a))));
}

int VariantCompare(const Value& a, const Value& b, const TFormatSettings& fs)
{
    // The result is -1, 0 or 1 for ordered results. It is 2 when the values differ but have no
    // order: Null against anything else, or two objects that are not the same.
    if (a.tag == VT::Null || b.tag == VT::Null)
        return a.tag == b.tag ? 0 : 2;
    if (a.tag == VT::Obj || b.tag == VT::Obj) {
        // Objects compare by instance identity. Unassigned and the integer 0 count as nil, and any
        // other operand faults.
        auto inst = [](const Value& v) -> const void* {
            if (v.tag == VT::Obj)
                return v.AsObj() ? v.AsObj()->instance : nullptr;
            if (v.tag == VT::Empty || (v.tag == VT::Int && v.i == 0))
                return nullptr;
            Fault("Invalid variant operation");
        };
        return inst(a) == inst(b) ? 0 : 2;
    }
    if (a.tag == VT::Str && b.tag == VT::Str) {
        // Strings compare by UTF-16 code units and are case-sensitive.
        int c = a.StrRef().compare(b.StrRef());
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    if ((a.tag == VT::Str && b.tag == VT::Empty) || (a.tag == VT::Empty && b.tag == VT::Str)) {
        int c = ToStr(a, fs).compare(ToStr(b, fs));
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    if (a.tag == VT::Arr || b.tag == VT::Arr)
        Fault("Invalid variant operation");
    // Integer comparison is used only when neither operand is a string. Example: "10" against 9
    // compares 10.0 with 9.0 and gives 1.
    if (BothInt(a, b) && a.tag != VT::Str && b.tag != VT::Str) {
        qint64 x = ToInt(a), y = ToInt(b);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    double x = ToFloat(a), y = ToFloat(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

QString TypeName(const Type& t)
{
    // A declared name takes precedence. Unnamed types are described by kind, and arrays are
    // described recursively, for example "array of Integer".
    if (!t.name.isEmpty())
        return t.name;
    switch (t.kind) {
    case TK::Void: return {};
    case TK::Int: return "Integer";
    case TK::Float: return t.isDate ? "TDateTime" : "Double";
    case TK::Bool: return "Boolean";
    case TK::Str: return t.isChar ? "Char" : "String";
    case TK::Variant: return "Variant";
    case TK::Object: return "TObject";
    case TK::Array: return "array of " + TypeName(t.arr->elem);
    case TK::Nil: return "nil";
    case TK::Curr: return "Currency";
    }
    return {};
}

} // namespace fs
