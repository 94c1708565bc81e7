// The standard library of scripts. Formatting, rounding and dates call the run-time library, so a script
// and C++ give the same text and the same rounding.

#include "host/rtl/Clock.h"
#include "host/rtl/DateTime.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Format.h"
#include "host/rtl/Math.h"
#include "host/rtl/Variant.h"
#include "host/script/Compiler.h"
#include "host/script/Conversions.h"

#include <QHash>
#include <cmath>

namespace fs {
namespace {

using R = Value*;

const QString& S(const Value& v) { return v.StrRef(); }
qint64 I(const Value& v) { return v.tag == VT::Int ? v.i : ToInt(v); }
double F(const Value& v) { return v.tag == VT::Float ? v.d : ToFloat(v); }
// Faults on a value outside the 32-bit range, e.g. 3000000000.
int I32(const Value& v)
{
    qint64 x = I(v);
    if (x < INT_MIN || x > INT_MAX)
        Fault(QString("%1 is out of range for a 32-bit integer").arg(x));
    return int(x);
}

// Runs fn and turns a run-time Exception into a script fault with the same message and class name,
// so a script sees e.g. EConvertError just as C++ would.
template <class Fn>
auto Convert(Fn fn) -> decltype(fn())
{
    try {
        return fn();
    } catch (const Exception& e) {
        Fault(e.Message(), e.ClassName());
    }
}

// Integer text as the dialect reads it: blanks may lead, a sign, then decimal digits or "$", "x", "0x"
// (hexadecimal), "&" (octal) or "%" (binary) and their digits, nothing after. Int64 text out of range is
// not a number. Integer results are 32-bit (hexadecimal text up to 8 digits wraps); other text out of that
// range is a range error rather than the truncated number some compilers give.
enum class IntText { Ok, Invalid, OutOfRange };

// Only spaces and tabs count as leading blanks, and nothing may follow the digits. " -$FF" gives
// -255, while "0x" or "&" alone and "12 " are all Invalid.
IntText ScriptIntText(const QString& text, qint64& out, bool wide)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    int base = 10;
    // $, x or X, or 0x/0X chooses hexadecimal; & chooses octal; % chooses binary. The sign goes
    // before the prefix, so "-$10" gives -16.
    if (i < n && (text[i] == u'$' || text[i] == u'x' || text[i] == u'X'))
        base = 16, ++i;
    else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X'))
        base = 16, i += 2;
    else if (i < n && text[i] == u'&')
        base = 8, ++i;
    else if (i < n && text[i] == u'%')
        base = 2, ++i;
    if (i >= n)
        return IntText::Invalid;
    // Sets the magnitude limit. Decimal Integer text allows 2147483647, or one more when negative
    // so that "-2147483648" fits. Hexadecimal, octal and binary allow 0xFFFFFFFF, or all 64 bits
    // when wide.
    const quint64 limit = base != 10 ? (wide ? ~quint64(0) : 0xFFFFFFFFu)
                                     : (wide ? quint64(INT64_MAX) : quint64(INT_MAX)) + (negative ? 1 : 0);
    quint64 v = 0;
    bool over = false;
    for (; i < n; ++i) {
        // Digits are looked up lower-cased in 0..f, and a digit at or above the base makes the
        // text invalid: "&8" and "%2" are Invalid.
        const int d = QStringLiteral("0123456789abcdef").indexOf(text[i].toLower());
        if (d < 0 || d >= base)
            return IntText::Invalid;
        // v > (limit - d) / base tests whether v * base + d would pass the limit. After an
        // overflow the loop keeps going, so a later bad digit still makes the text Invalid.
        if (over || v > (limit - quint64(d)) / quint64(base))
            over = true;
        else
            v = v * quint64(base) + quint64(d);
    }
    if (over)
        return wide ? IntText::Invalid : IntText::OutOfRange;
    // Non-decimal Integer text is reinterpreted as 32-bit signed: "$FFFFFFFF" gives -1.
    qint64 value = base != 10 && !wide ? qint64(qint32(quint32(v))) : qint64(v);
    // Negates through unsigned, so wide -9223372036854775808 comes out without signed overflow.
    out = negative ? qint64(0 - quint64(value)) : value;
    return IntText::Ok;
}

qint64 ScriptStrToInt(const QString& s, const qint64* def, bool wide)
{
    qint64 v = 0;
    switch (ScriptIntText(s, v, wide)) {
    case IntText::Ok: return v;
    // Out of range faults with ERangeError before the default is looked at. Invalid text takes the
    // default when one is given, and otherwise faults with EConvertError.
    case IntText::OutOfRange: Fault(QString("'%1' is out of the range of Integer (StrToInt64 reads it)").arg(s), "ERangeError");
    case IntText::Invalid: break;
    }
    if (def)
        return *def;
    Fault(QString("'%1' is not a valid integer value").arg(s), "EConvertError");
}

QVariantList ArgList(const Value& v)
{
    // Array items become QVariants through ToVariant with no declared type. A value that is not an
    // array gives an empty list.
    QVariantList list;
    if (ArrObj* arr = v.AsArr())
        for (const Value& item : arr->items)
            list << ToVariant(item, Type());
    return list;
}

// Makes a string without Made's length and work checks.
Value Str(const QString& s) { return Value::Str(s); }

// A string a built-in made: within the length and memory limits, its characters and those the built-in
// read besides (read) charged to the step budget.
Value Made(Engine& e, const QString& s, qint64 read = 0)
{
    CheckStringLength(s.size());
    e.ChargeWork(s.size() + read);
    return Value::Str(s);
}

// Count copies of C: the memory limit is asked before the string is made, so a count past it stops the run
// with the limit's error (a count of 0 or less gives '').
void StringOfChar(Engine& e, R r, int)
{
    const qint64 count = I(r[2]);
    // An empty C also gives '', since there is no character to repeat.
    if (S(r[1]).isEmpty() || count <= 0) {
        r[0] = Str(QString());
        return;
    }
    // Reserves two bytes per UTF-16 unit. Only the first character of C is repeated.
    CheckMemory(2 * count);
    CheckStringLength(count);
    r[0] = Made(e, QString(qsizetype(count), S(r[1])[0]));
}

// What FormatFloat holds per character of its format while it works (a token per character, a literal
// character's own text, the digits and the result): asked of the memory limit before it starts, so a
// format of millions of characters stops at the limit instead of taking the host's memory.
constexpr qint64 kFormatBytesPerChar = 96;

Value FormatFloatText(Engine& e, const QString& fmt, long double value)
{
    // The format's length is charged here and the result's length by Made, so a long format with a
    // short result still costs its length.
    CheckMemory(kFormatBytesPerChar * fmt.size());
    e.ChargeWork(fmt.size());
    return Made(e, Convert([&] { return ScriptFormatFloat(fmt, value, true, e.Format()); }));
}

// UpperCase and LowerCase make a second string as long as their argument: asked of the memory limit
// before it is made.
Value CaseText(Engine& e, const QString& text, bool upper)
{
    CheckMemory(2 * qint64(text.size()));
    return Made(e, upper ? text.toUpper() : text.toLower());
}

// Format's result is at most its format, each argument's text and every width and precision it names (a
// number, or "*" taking one from the arguments): asked of the memory limit before anything is made, so a
// width of millions stops at the limit instead of taking the host's memory.
Value FormatText(Engine& e, const QString& fmt, const Value& args)
{
    const QVariantList list = ArgList(args);
    // The bound starts at the format's length. Each string argument adds its length, and any other
    // argument adds 64.
    qint64 bound = fmt.size();
    for (const QVariant& arg : list)
        bound += arg.typeId() == QMetaType::QString ? arg.toString().size() : 64;
    // Each "*" takes the next argument, as each conversion does; "N:" chooses the next.
    qsizetype next = 0;
    // Reads a run of digits from i, capped at 2^40 so that a huge width cannot overflow the sum.
    const auto number = [&](qsizetype& i) {
        qint64 value = 0;
        for (; i < fmt.size() && fmt[i].isDigit(); ++i)
            value = std::min<qint64>(value * 10 + fmt[i].digitValue(), qint64(1) << 40);
        return value;
    };
    for (qsizetype i = 0; i < fmt.size(); ++i) {
        if (fmt[i] != u'%')
            continue;
        ++i;
        // %% is a literal percent sign and takes no argument.
        if (i < fmt.size() && fmt[i] == u'%')
            continue;
        const qsizetype start = i;
        const qint64 index = number(i);
        // An index followed by : sets which argument comes next. Without the colon the digits are
        // a width, so i goes back and the loop below reads them.
        if (i < fmt.size() && fmt[i] == u':') {
            next = qsizetype(index);
            ++i;
        } else {
            i = start;
        }
        // Scans up to the conversion letter: digits add a width or precision, and * adds the
        // absolute value of the argument it takes. "%*.*f" with 10, 3, x adds 10 and 3, and leaves
        // next at 3 after the conversion.
        while (i < fmt.size() && !fmt[i].isLetter()) {
            if (fmt[i].isDigit()) {
                bound += number(i);
                continue;
            }
            if (fmt[i] == u'*') {
                if (next < list.size())
                    bound += std::min<qint64>(std::abs(list.value(next).toLongLong()), qint64(1) << 40);
                ++next;
            }
            ++i;
        }
        ++next;
    }
    // Reserves two bytes per character of the bound. The format's length is charged as text read
    // besides the result.
    CheckMemory(2 * bound);
    return Made(e, Convert([&] { return Format(fmt, list, e.Format()); }), fmt.size());
}

void SuccChar(R r, int step)
{
    // Succ and Pred of a Char move one character by step, and fault with ERangeError below #0 or
    // above #$FFFF.
    if (S(r[1]).size() != 1)
        Fault("Succ and Pred need one character");
    const int c = S(r[1])[0].unicode() + step;
    if (c < 0 || c > 0xFFFF)
        Fault("Character out of range", "ERangeError");
    r[0] = Str(QString(QChar(char16_t(c))));
}

void Length(Engine&, R r, int)
{
    // A nil array has length 0, and an Empty value is measured as a string.
    if (r[1].tag == VT::Arr)
        r[0] = Value::Int(r[1].o ? qint64(r[1].AsArr()->items.size()) : 0);
    else if (r[1].tag == VT::Str || r[1].tag == VT::Empty)
        r[0] = Value::Int(S(r[1]).size());
    else
        Fault("Length needs a string or an array");
}

void High(Engine& e, R r, int n)
{
    Length(e, r, n);
    // High is Length plus Low minus 1: "abc" gives 3, an array of 4 from 0 gives 3, and an empty
    // array from 0 gives -1.
    qint64 low = r[1].AsArr() ? r[1].AsArr()->low : (r[1].tag == VT::Str ? 1 : 0);
    r[0] = Value::Int(r[0].i + low - 1);
}

void Low(Engine&, R r, int)
{
    // Arrays answer their own low bound, strings 1, and anything else 0.
    r[0] = Value::Int(r[1].AsArr() ? r[1].AsArr()->low : (r[1].tag == VT::Str ? 1 : 0));
}

void Copy(Engine& e, R r, int)
{
    const QString& s = S(r[1]);
    // An Index below 1 counts as 1. Copy('hello', 2, 3) gives 'ell'; an index past the end, or a
    // count of 0 or less, gives ''.
    qint64 index = std::max<qint64>(1, I(r[2])), count = I(r[3]);
    if (index > s.size() || count <= 0)
        r[0] = Str({});
    else
        r[0] = Made(e, s.mid(index - 1, std::min<qint64>(count, s.size())));
}

void Delete(Engine& e, R r, int)
{
    QString s = S(r[1]);
    qint64 index = I(r[2]), count = I(r[3]);
    // An index outside 1..Length, or a count of 0 or less, leaves S unchanged. Delete('hello', 2,
    // 2) gives 'hlo'. The result goes back to r[1], the var parameter.
    if (index >= 1 && index <= s.size() && count > 0)
        s.remove(index - 1, std::min<qint64>(count, s.size()));
    r[1] = Made(e, s);
}

void Insert(Engine& e, R r, int)
{
    // The final length is checked before the copy is made. The index is clamped to 1..Length+1, so
    // Insert('x', 'ab', 99) gives 'abx'. The result goes to r[2], the var parameter.
    CheckStringLength(qint64(S(r[2]).size()) + S(r[1]).size());
    QString s = S(r[2]);
    qint64 index = std::clamp<qint64>(I(r[3]), 1, s.size() + 1);
    s.insert(index - 1, S(r[1]));
    r[2] = Made(e, s);
}

// Where needle next occurs in hay from `from` on (-1: nowhere), in time linear in both lengths whatever
// the text (a prefix table, so repetitive patterns cost no more than others); ignoring case folds each
// character on its own, so positions stay those of the text.
class LinearFinder {
public:
    LinearFinder(const QString& needle, bool ignoreCase)
        : ci_(ignoreCase), n_((CheckMemory(6 * qint64(needle.size())), Fold(needle))), fail_(size_t(n_.size()), 0)
    {
        // fail_[i] is the length of the longest proper prefix of the needle that also ends at i:
        // "abab" gives 0, 0, 1, 2.
        for (qsizetype i = 1, k = 0; i < n_.size(); ++i) {
            while (k > 0 && n_[i] != n_[k])
                k = fail_[size_t(k - 1)];
            if (n_[i] == n_[k])
                ++k;
            fail_[size_t(i)] = qint32(k);
        }
    }
    qsizetype Find(const QString& hay, qsizetype from) const
    {
        // An empty needle is never found, so Pos('', S) answers 0.
        if (n_.isEmpty())
            return -1;
        for (qsizetype i = from, k = 0; i < hay.size(); ++i) {
            const QChar c = ci_ ? hay[i].toCaseFolded() : hay[i];
            // On a mismatch, k falls back through the table instead of moving the start, so each
            // character of hay is passed only once.
            while (k > 0 && c != n_[k])
                k = fail_[size_t(k - 1)];
            // A full match answers its start, i - k + 1.
            if (c == n_[k] && ++k == n_.size())
                return i - k + 1;
        }
        return -1;
    }

private:
    QString Fold(const QString& s) const
    {
        if (!ci_)
            return s;
        QString f = s;
        for (QChar& c : f)
            c = c.toCaseFolded();
        return f;
    }
    bool ci_;
    QString n_;
    std::vector<qint32> fail_;  // patterns are strings, shorter than 2^28
};

void StringReplace(Engine& e, R r, int)
{
    qint64 flags = 0;
    // Flags come either as a set (an array whose values are or-ed together) or as one integer. Bit
    // 1 replaces every match; bit 2 ignores case.
    if (ArrObj* arr = r[4].AsArr()) {
        for (const Value& v : arr->items)
            flags |= I(v);
    } else {
        flags = I(r[4]);
    }
    const QString& s = S(r[1]);
    const QString& from = S(r[2]);
    const QString& to = S(r[3]);
    e.ChargeWork(s.size() + from.size());  // the search reads each character a bounded number of times
    // An empty pattern replaces nothing.
    if (from.isEmpty()) {
        r[0] = Str(s);
        return;
    }
    const LinearFinder finder(from, flags & 2);
    const bool all = flags & 1;
    qint64 matches = 0;  // the result's length is known before it is built
    // This is the counting pass. Each search starts after the previous match, so matches never
    // overlap; without bit 1 the count stops after the first match.
    for (qsizetype at = finder.Find(s, 0); at >= 0; at = all ? finder.Find(s, at + from.size()) : -1)
        ++matches;
    if (matches == 0) {
        r[0] = Str(s);
        return;
    }
    // E.g. 10 characters with 3 matches of 'ab' replaced by 'xyz' give 10 + 3 × 1 = 13.
    const qint64 length = s.size() + matches * (qint64(to.size()) - from.size());
    CheckStringLength(length);
    CheckMemory(2 * length);
    e.ChargeWork(length);
    QString out;
    out.reserve(length);
    qsizetype done = 0;
    // The building pass repeats the counting pass's searches, starting each at done, the end of
    // the last match, so it meets the same matches.
    for (qsizetype at = finder.Find(s, 0); at >= 0; at = all ? finder.Find(s, done) : -1) {
        out += QStringView(s).mid(done, at - done);
        out += to;
        done = at + from.size();
    }
    out += QStringView(s).mid(done);
    r[0] = Made(e, out);
}

void Ord(Engine&, R r, int)
{
    const Value& v = r[1];
    // A string must be exactly one character, and a Boolean gives 0 or 1. Other values go through
    // I.
    if (v.tag == VT::Str) {
        if (S(v).size() != 1)
            Fault("Ord needs one character");
        r[0] = Value::Int(S(v)[0].unicode());
    } else if (v.tag == VT::Bool) {
        r[0] = Value::Int(v.b ? 1 : 0);
    } else {
        r[0] = Value::Int(I(v));
    }
}

void Chr(Engine&, R r, int)
{
    qint64 c = I(r[1]);
    // Codes outside 0..$FFFF fault.
    if (c < 0 || c > 0xFFFF)
        Fault(QString("Chr(%1) is out of range").arg(c));
    r[0] = Str(QString(QChar(char16_t(c))));
}

// Inc and Dec of a Char: its code moved by the step, wrapping around in one byte as the dialect's
// characters do (a character past #255 has no such code).
void IncChar(Engine&, R r, int)
{
    // An empty string counts as #0. The sum is taken modulo 256: 'A' (65) with step 200 gives #9,
    // and #0 with step -1 gives #255.
    const char16_t c = S(r[1]).isEmpty() ? 0 : S(r[1])[0].unicode();
    if (c > 255)
        Fault(QString("Inc and Dec work on characters #0..#255, not #%1").arg(int(c)));
    r[0] = Str(QString(QChar(char16_t((quint64(c) + quint64(I(r[2]))) & 255))));
}

// Abs, Sqr, Max and Min keep integers integers.
void Abs(Engine&, R r, int)
{
    if (r[1].tag == VT::Int)
        r[0] = Value::Int(r[1].i < 0 ? qint64(0 - quint64(r[1].i)) : r[1].i);
    else
        r[0] = Value::Float(std::fabs(F(r[1])));
}

void Sqr(Engine&, R r, int)
{
    // The product wraps modulo 2^64 through unsigned arithmetic.
    if (r[1].tag == VT::Int)
        r[0] = Value::Int(qint64(quint64(r[1].i) * quint64(r[1].i)));
    else
        r[0] = Value::Float(F(r[1]) * F(r[1]));
}

void MaxMin(R r, bool max)
{
    // The result is an integer only when both arguments are integers; one float makes both floats.
    if (r[1].tag == VT::Int && r[2].tag == VT::Int)
        r[0] = Value::Int(max ? std::max(r[1].i, r[2].i) : std::min(r[1].i, r[2].i));
    else
        r[0] = Value::Float(max ? std::max(F(r[1]), F(r[2])) : std::min(F(r[1]), F(r[2])));
}

qint64 ToInt64Checked(double d, const char* fn)
{
    // NaN, infinities and magnitudes from 9.2e18 up fault, which keeps the cast below 2^63.
    if (!std::isfinite(d) || std::fabs(d) >= 9.2e18)
        Fault(QString("%1: %2 is out of range").arg(fn).arg(d));
    return qint64(d);
}

void NewException(Engine& e, R r, int)
{
    // The object's instance field points to itself, and its class is the engine's exception class.
    // The message comes from r[1].
    auto* obj = new ObjRef(nullptr, e.exceptionClass, nullptr);
    obj->instance = obj;
    obj->message = S(r[1]);
    obj->className = "Exception";
    r[0] = Value::Object(obj);
}

void NewExceptionFmt(Engine& e, R r, int n)
{
    // The formatted message replaces r[1], charged with the format's length as text read.
    // NewException then reads it from there.
    QString msg = Convert([&] { return Format(S(r[1]), ArgList(r[2]), e.Format()); });
    r[1] = Made(e, msg, S(r[1]).size());
    NewException(e, r, n);
}

// A new array of n elements, counted against the memory limit.
ArrObj* NewArray(Engine& e, R r, qint64 n)
{
    // Memory is asked before allocating. Once the array is in r[0], its size plus 32 is charged to
    // it, and n to the step budget.
    CheckMemory(n * qint64(sizeof(Value)));
    auto* arr = new ArrObj;
    r[0] = Value::Array(arr);
    ChargeMemory(arr, 32 + n * qint64(sizeof(Value)));
    e.ChargeWork(n);
    return arr;
}

void MakeArray(Engine& e, R r, int n)
{
    // The n arguments r[1..n] become the elements, in order.
    NewArray(e, r, n)->items.assign(r + 1, r + 1 + n);
}

// Copy(A, Index, Count) of an array: a new array indexed from 0 (Index and Count clamped as for strings).
void CopyArrayPart(Engine& e, R r, int n)
{
    ArrObj* src = r[1].AsArr();
    const qint64 size = src ? qint64(src->items.size()) : 0;
    // n counts the arguments given. Index defaults to 0 and Count to the whole array, then both
    // are clamped: size 5 with Index 3 and Count 10 copies 2 items, and a negative Index counts as
    // 0.
    const qint64 from = std::clamp<qint64>(n > 1 ? I(r[2]) : 0, 0, size);
    const qint64 count = std::clamp<qint64>(n > 2 ? I(r[3]) : size, 0, size - from);
    const Value source = r[1];
    ArrObj* arr = NewArray(e, r, count);
    if (src)
        arr->items.assign(src->items.begin() + from, src->items.begin() + from + count);
}

// SetLength(A, n1, n2, ...): each level resized, elements kept, new ones the default (r[2]); sizes r[3..].
Value Resized(Engine& e, const Value& cur, R sizes, int levels, const Value& def)
{
    const qint64 n = I(sizes[0]);
    // Each level's length must lie in 0..2^24.
    if (n < 0 || n > (1 << 24))
        Fault(QString("Invalid array length %1").arg(n));
    Value out;
    ArrObj* arr = NewArray(e, &out, n);
    ArrObj* src = cur.AsArr();
    for (qint64 k = 0; k < n; ++k) {
        // Old elements are kept by position. New ones take the default at the last level and
        // become freshly sized arrays at inner levels: SetLength(A, 2, 3) gives 2 arrays of 3.
        const bool kept = src && k < qint64(src->items.size());
        if (levels > 1)
            arr->items.push_back(Resized(e, kept ? src->items[size_t(k)] : Value(), sizes + 1, levels - 1, def));
        else
            arr->items.push_back(kept ? src->items[size_t(k)] : def);
    }
    return out;
}

// x in [lo1..hi1, lo2..hi2, ...] with bounds known when it runs
void InRanges(Engine& e, R r, int n)
{
    bool in = false;
    // Bounds come in pairs starting at r[2]. The search stops at the first range that holds x, and
    // an unpaired last bound is ignored.
    for (int k = 2; k + 1 <= n && !in; k += 2)
        in = VariantCompare(r[1], r[k], e.Format()) >= 0 && VariantCompare(r[1], r[k], e.Format()) != 2
            && VariantCompare(r[1], r[k + 1], e.Format()) <= 0;
    r[0] = Value::Bool(in);
}

// [lo1..hi1, lo2..hi2, ...] as a set's bit mask
void RangeMask(R r, int n)
{
    for (int k = 1; k <= n; ++k)  // characters by their codes
        if (r[k].tag == VT::Str && S(r[k]).size() == 1)
            r[k] = Value::Int(S(r[k])[0].unicode());
        else if (r[k].tag == VT::Bool)
            r[k] = Value::Int(r[k].b);
    // Each pair sets bits from max(low, 0) up to high, and any bit above 63 faults. [1..3, 5..5]
    // sets bits 1, 2, 3 and 5, giving 46; a range with low above high sets nothing.
    quint64 mask = 0;
    for (int k = 1; k + 1 <= n; k += 2)
        for (qint64 x = std::max<qint64>(I(r[k]), 0), hi = I(r[k + 1]); x <= hi; ++x) {
            if (x > 63)
                Fault(QString("Set element %1 out of range 0..63").arg(x), "ERangeError");
            mask |= quint64(1) << x;
        }
    // A non-empty range that starts below 0 faults after the mask is built; an empty one does not.
    for (int k = 1; k + 1 <= n; k += 2)
        if (I(r[k]) < 0 && I(r[k]) <= I(r[k + 1]))
            Fault(QString("Set element %1 out of range 0..63").arg(I(r[k])), "ERangeError");
    r[0] = Value::Int(qint64(mask));
}

// StrToCurr: the text read as a float in extended precision, rounded to four places
qint64 StrToCurrency(Engine& e, const QString& text, const qint64* def)
{
    // Only the check and its exception are wanted here; the value is read again below.
    try {
        (void)StrToFloat(text, e.Format());  // the dialect's syntax and its error
    } catch (const Exception& x) {
        if (def)
            return *def;
        Fault(x.Message(), x.ClassName());
    }
    QString plain = text.trimmed();
    // Puts the text into C form for strtold: with German settings, "1.234,5" becomes "1234.5".
    plain.remove(e.Format().ThousandSeparator);
    plain.replace(e.Format().DecimalSeparator, u'.');
    return CurrFromExt(std::strtold(plain.toLatin1().constData(), nullptr));
}

// A Currency amount as the Double printing routines take: the nearest Double moved one step away from zero
// when it lies nearer zero than the amount, so that a tie at the places printed rounds away from zero.
void SetStrLen(Engine& e, R r, int)
{
    // Lengths outside 0..kMaxStringLength fault. The string is cut or padded with blanks: ('ab',
    // 4) gives 'ab  '.
    qint64 n = I(r[2]);
    if (n < 0 || n > kMaxStringLength)
        Fault(QString("Invalid string length %1").arg(n));
    CheckStringLength(n);
    QString s = S(r[1]);
    s.resize(n, QChar(' '));
    r[0] = Made(e, s);
}

void DecodeDateFn(Engine&, R r, int)
{
    int y = 0, m = 0, d = 0;
    // The parts go into r[2..4], the var parameters.
    DecodeDate(F(r[1]), y, m, d);
    r[2] = Value::Int(y);
    r[3] = Value::Int(m);
    r[4] = Value::Int(d);
}

// A set constructor's elements as a bit mask.
void SetMask(R r)
{
    quint64 mask = 0;
    if (ArrObj* arr = r[1].AsArr())
        for (const Value& v : arr->items) {
            // Booleans count as 0 and 1, and every element must lie in 0..63, so [0, 3] gives 9.
            const qint64 x = v.tag == VT::Bool ? qint64(v.b) : I(v);
            if (x < 0 || x > 63)
                Fault(QString("Set element %1 out of range 0..63").arg(x), "ERangeError");
            mask |= quint64(1) << x;
        }
    r[0] = Value::Int(qint64(mask));
}

void DecodeTimeFn(Engine&, R r, int)
{
    int h = 0, m = 0, s = 0, ms = 0;
    // Hours, minutes, seconds and milliseconds go into r[2..5], the var parameters.
    DecodeTime(F(r[1]), h, m, s, ms);
    r[2] = Value::Int(h);
    r[3] = Value::Int(m);
    r[4] = Value::Int(s);
    r[5] = Value::Int(ms);
}

// Turns each body into a lambda that takes the engine, the registers and the argument count. r[0]
// receives the result and r[1..] hold the arguments in declaration order; a var parameter is
// written back into its own slot. The empty last member is the signature, which ParseBuiltins
// fills in.
#define FN(decl, body) Builtin{decl, [](Engine & e, R r, int n) { (void)e; (void)n; body; }, {}}

std::vector<Builtin> MakeBuiltins()
{
    // A few entries have rules of their own. Pos adds 1 to Find, so no match gives 0. BoolToStr
    // without UseBoolStrs gives -1 and 0. __INMASK answers false for bits outside 0..63. The
    // StrToInt readers charge the text's length before parsing.
    return {
        // conversion and formatting
        FN("function IntToStr(Value: Int64): String", r[0] = Str(IntToStr(I(r[1])))),
        FN("function IntToHex(Value: Int64; Digits: Integer): String", { CheckStringLength(I(r[2])); r[0] = Made(e, IntToHex(I(r[1]), I32(r[2]))); }),
        FN("function StrToInt(S: String): Integer", { e.ChargeWork(S(r[1]).size()); r[0] = Value::Int(ScriptStrToInt(S(r[1]), nullptr, false)); }),
        FN("function StrToInt64(S: String): Int64", { e.ChargeWork(S(r[1]).size()); r[0] = Value::Int(ScriptStrToInt(S(r[1]), nullptr, true)); }),
        FN("function StrToIntDef(S: String; Default: Int64): Integer",
           { e.ChargeWork(S(r[1]).size()); const qint64 d = I(r[2]); r[0] = Value::Int(ScriptStrToInt(S(r[1]), &d, false)); }),
        FN("function StrToInt64Def(S: String; Default: Int64): Int64",
           { e.ChargeWork(S(r[1]).size()); const qint64 d = I(r[2]); r[0] = Value::Int(ScriptStrToInt(S(r[1]), &d, true)); }),
        FN("function FloatToStr(Value: Double): String", r[0] = Str(FloatToStr(F(r[1]), e.Format()))),
        FN("function __FLOATTOSTRSINGLE(Value: Double): String",
           r[0] = Str(FloatToStrF(F(r[1]), TFloatFormat::ffGeneral, 10, 0, e.Format()))),
        FN("function FloatToStrF(Value: Double; Format: Integer; Precision, Digits: Integer): String",
           r[0] = Str(Convert([&] { return FloatToStrF(F(r[1]), TFloatFormat(std::clamp<qint64>(I(r[2]), 0, 4)),
                                                        I32(r[3]), I32(r[4]), e.Format()); }))),
        FN("function StrToFloat(S: String): Double",
           { e.ChargeWork(S(r[1]).size()); r[0] = Value::Float(Convert([&] { return StrToFloat(S(r[1]), e.Format()); })); }),
        FN("function StrToFloatDef(S: String; Default: Double): Double",
           { e.ChargeWork(S(r[1]).size()); r[0] = Value::Float(StrToFloatDef(S(r[1]), F(r[2]), e.Format())); }),
        FN("function FormatFloat(Fmt: String; Value: Double): String", r[0] = FormatFloatText(e, S(r[1]), F(r[2]))),
        // an extended-precision argument, which the compiler leaves unrounded in the register
        FN("function __FORMATFLOATEXT(Fmt: String; Value: Double): String", r[0] = FormatFloatText(e, S(r[1]), r[2].X())),
        FN("function __FLOATTOSTREXT(Value: Double): String", r[0] = Str(FloatToStrExtended(r[1].X(), e.Format()))),
        FN("function Format(Fmt: String; Args: array of const): String", r[0] = FormatText(e, S(r[1]), r[2])),
        FN("function FormatDateTime(Fmt: String; Value: TDateTime): String",
           r[0] = Made(e, Convert([&] { return FormatDateTime(S(r[1]), F(r[2]), e.Format()); }), S(r[1]).size())),
        FN("function DateToStr(Value: TDateTime): String", r[0] = Str(DateToStr(F(r[1]), e.Format()))),
        FN("function TimeToStr(Value: TDateTime): String", r[0] = Str(TimeToStr(F(r[1]), e.Format()))),
        FN("function DateTimeToStr(Value: TDateTime): String", r[0] = Str(DateTimeToStr(F(r[1]), e.Format()))),
        FN("function BoolToStr(B: Boolean; UseBoolStrs: Boolean = False): String",
           r[0] = Str(r[2].b ? (r[1].b ? "True" : "False") : (r[1].b ? "-1" : "0"))),
        FN("function VarToStr(V: Variant): String", r[0] = Str(r[1].tag == VT::Null ? QString() : ToStr(r[1], e.Format()))),
        FN("function VarIsNull(V: Variant): Boolean", r[0] = Value::Bool(r[1].tag == VT::Null)),
        FN("function VarIsEmpty(V: Variant): Boolean", r[0] = Value::Bool(r[1].tag == VT::Empty)),
        FN("function VarIsClear(V: Variant): Boolean", r[0] = Value::Bool(r[1].tag == VT::Empty)),
        FN("function Null: Variant", r[0] = Value::Null()),
        FN("function Unassigned: Variant", r[0] = Value()),
        FN("function VarArrayOf(Args: array of const): Variant", r[0] = r[1]),
        // strings
        FN("function Length(S: Variant): Integer", Length(e, r, n)),
        FN("function High(S: Variant): Integer", High(e, r, n)),
        FN("function Low(S: Variant): Integer", Low(e, r, n)),
        FN("function Copy(S: String; Index, Count: Integer): String", Copy(e, r, n)),
        FN("procedure Delete(var S: String; Index, Count: Integer)", Delete(e, r, n)),
        FN("procedure Insert(Substr: String; var S: String; Index: Integer)", Insert(e, r, n)),
        FN("function Pos(Substr, S: String): Integer",
           { e.ChargeWork(S(r[1]).size() + S(r[2]).size()); r[0] = Value::Int(LinearFinder(S(r[1]), false).Find(S(r[2]), 0) + 1); }),
        FN("function UpperCase(S: String): String", r[0] = CaseText(e, S(r[1]), true)),
        FN("function LowerCase(S: String): String", r[0] = CaseText(e, S(r[1]), false)),
        FN("function AnsiUpperCase(S: String): String", r[0] = CaseText(e, S(r[1]), true)),
        FN("function AnsiLowerCase(S: String): String", r[0] = CaseText(e, S(r[1]), false)),
        FN("function Trim(S: String): String", r[0] = Made(e, S(r[1]).trimmed(), S(r[1]).size())),
        FN("function TrimLeft(S: String): String",
           { QString s = S(r[1]); qsizetype i = 0; while (i < s.size() && s[i].isSpace()) ++i; r[0] = Made(e, s.mid(i), i); }),
        FN("function TrimRight(S: String): String",
           { QString s = S(r[1]); qsizetype i = s.size(); while (i > 0 && s[i - 1].isSpace()) --i; r[0] = Made(e, s.left(i), s.size() - i); }),
        FN("function StringReplace(S, OldPattern, NewPattern: String; Flags: Variant = 0): String", StringReplace(e, r, n)),
        FN("function StringOfChar(C: Char; Count: Integer): String", StringOfChar(e, r, n)),
        FN("function CompareText(S1, S2: String): Integer",
           { e.ChargeWork(std::min(S(r[1]).size(), S(r[2]).size())); r[0] = Value::Int(S(r[1]).compare(S(r[2]), Qt::CaseInsensitive)); }),
        FN("function CompareStr(S1, S2: String): Integer",
           { e.ChargeWork(std::min(S(r[1]).size(), S(r[2]).size())); r[0] = Value::Int(S(r[1]).compare(S(r[2]))); }),
        FN("function SameText(S1, S2: String): Boolean",
           { e.ChargeWork(std::min(S(r[1]).size(), S(r[2]).size())); r[0] = Value::Bool(S(r[1]).compare(S(r[2]), Qt::CaseInsensitive) == 0); }),
        FN("function QuotedStr(S: String): String",
           { CheckStringLength(qint64(S(r[1]).size()) + S(r[1]).count(u'\'') + 2); r[0] = Made(e, "'" + QString(S(r[1])).replace("'", "''") + "'"); }),
        FN("function Ord(C: Variant): Integer", Ord(e, r, n)),
        FN("function Chr(Code: Integer): Char", Chr(e, r, n)),
        FN("function UpCase(C: Char): Char", r[0] = Str(S(r[1]).toUpper())),
        // math and rounding
        FN("function Abs(X: Variant): Variant", Abs(e, r, n)),
        FN("function Sqr(X: Variant): Variant", Sqr(e, r, n)),
        FN("function Max(A, B: Variant): Variant", MaxMin(r, true)),
        FN("function Min(A, B: Variant): Variant", MaxMin(r, false)),
        FN("function Sqrt(X: Double): Double", r[0] = Value::Float(std::sqrt(F(r[1])))),
        FN("function Power(Base, Exponent: Double): Double", r[0] = Value::Float(std::pow(F(r[1]), F(r[2])))),
        FN("function Exp(X: Double): Double", r[0] = Value::Float(std::exp(F(r[1])))),
        FN("function Ln(X: Double): Double",
           { if (F(r[1]) <= 0) Fault("Invalid floating point operation"); r[0] = Value::Float(std::log(F(r[1]))); }),
        FN("function Sin(X: Double): Double", r[0] = Value::Float(std::sin(F(r[1])))),
        FN("function Cos(X: Double): Double", r[0] = Value::Float(std::cos(F(r[1])))),
        FN("function ArcTan(X: Double): Double", r[0] = Value::Float(std::atan(F(r[1])))),
        FN("function Pi: Double", r[0] = Value::Float(M_PI)),
        // Round rounds ties to even, as the run-time's Round does
        FN("function Round(X: Double): Int64", r[0] = Value::Int(ToInt64Checked(std::nearbyint(F(r[1])), "Round"))),
        FN("function Trunc(X: Double): Int64", r[0] = Value::Int(ToInt64Checked(std::trunc(F(r[1])), "Trunc"))),
        FN("function Ceil(X: Double): Int64", r[0] = Value::Int(ToInt64Checked(std::ceil(F(r[1])), "Ceil"))),
        FN("function Floor(X: Double): Int64", r[0] = Value::Int(ToInt64Checked(std::floor(F(r[1])), "Floor"))),
        FN("function Int(X: Double): Double", r[0] = Value::Float(std::trunc(F(r[1])))),
        FN("function Frac(X: Double): Double", r[0] = Value::Float(F(r[1]) - std::trunc(F(r[1])))),
        FN("function Odd(X: Int64): Boolean", r[0] = Value::Bool(I(r[1]) & 1)),
        FN("function RoundTo(Value: Double; Digit: Integer): Double", r[0] = Value::Float(RoundTo(F(r[1]), I32(r[2])))),
        FN("function SimpleRoundTo(Value: Double; Digit: Integer = -2): Double",
           r[0] = Value::Float(SimpleRoundTo(F(r[1]), I32(r[2])))),
        FN("function SameValue(A, B: Double; Epsilon: Double = 0): Boolean",
           r[0] = Value::Bool(SameValue(F(r[1]), F(r[2]), F(r[3])))),
        FN("function IsZero(A: Double; Epsilon: Double = 0): Boolean", r[0] = Value::Bool(IsZero(F(r[1]), F(r[2])))),
        // dates
        FN("function Now: TDateTime", r[0] = Value::Float(Now())),
        FN("function Date: TDateTime", r[0] = Value::Float(Date())),
        FN("function Time: TDateTime", r[0] = Value::Float(TimeOf(Now()))),
        FN("function EncodeDate(Year, Month, Day: Integer): TDateTime",
           r[0] = Value::Float(Convert([&] { return EncodeDate(I32(r[1]), I32(r[2]), I32(r[3])); }))),
        FN("function EncodeTime(Hour, Min, Sec, MSec: Integer): TDateTime",
           r[0] = Value::Float(Convert([&] { return EncodeTime(I32(r[1]), I32(r[2]), I32(r[3]), I32(r[4])); }))),
        FN("procedure DecodeDate(Value: TDateTime; var Year, Month, Day: Integer)", DecodeDateFn(e, r, n)),
        FN("procedure DecodeTime(Value: TDateTime; var Hour, Min, Sec, MSec: Integer)", DecodeTimeFn(e, r, n)),
        FN("function DateOf(Value: TDateTime): TDateTime", r[0] = Value::Float(DateOf(F(r[1])))),
        FN("function TimeOf(Value: TDateTime): TDateTime", r[0] = Value::Float(TimeOf(F(r[1])))),
        FN("function YearOf(Value: TDateTime): Integer", r[0] = Value::Int(YearOf(F(r[1])))),
        FN("function MonthOf(Value: TDateTime): Integer", r[0] = Value::Int(MonthOf(F(r[1])))),
        FN("function DayOf(Value: TDateTime): Integer", r[0] = Value::Int(DayOf(F(r[1])))),
        FN("function DayOfWeek(Value: TDateTime): Integer", r[0] = Value::Int(DayOfWeek(F(r[1])))),
        FN("function IncDay(Value: TDateTime; Days: Integer = 1): TDateTime", r[0] = Value::Float(IncDay(F(r[1]), I32(r[2])))),
        FN("function IncWeek(Value: TDateTime; Weeks: Integer = 1): TDateTime", r[0] = Value::Float(IncWeek(F(r[1]), I32(r[2])))),
        FN("function IncMonth(Value: TDateTime; Months: Integer = 1): TDateTime",
           r[0] = Value::Float(IncMonth(F(r[1]), I32(r[2])))),
        FN("function IncYear(Value: TDateTime; Years: Integer = 1): TDateTime", r[0] = Value::Float(IncYear(F(r[1]), I32(r[2])))),
        FN("function StartOfTheDay(Value: TDateTime): TDateTime", r[0] = Value::Float(StartOfTheDay(F(r[1])))),
        FN("function EndOfTheDay(Value: TDateTime): TDateTime", r[0] = Value::Float(EndOfTheDay(F(r[1])))),
        FN("function StartOfTheMonth(Value: TDateTime): TDateTime", r[0] = Value::Float(StartOfTheMonth(F(r[1])))),
        FN("function EndOfTheMonth(Value: TDateTime): TDateTime", r[0] = Value::Float(EndOfTheMonth(F(r[1])))),
        FN("function StartOfTheYear(Value: TDateTime): TDateTime", r[0] = Value::Float(StartOfTheYear(F(r[1])))),
        FN("function EndOfTheYear(Value: TDateTime): TDateTime", r[0] = Value::Float(EndOfTheYear(F(r[1])))),
        FN("function DaysBetween(A, B: TDateTime): Integer", r[0] = Value::Int(DaysBetween(F(r[1]), F(r[2])))),
        FN("function MonthsBetween(A, B: TDateTime): Integer", r[0] = Value::Int(MonthsBetween(F(r[1]), F(r[2])))),
        FN("function YearsBetween(A, B: TDateTime): Integer", r[0] = Value::Int(YearsBetween(F(r[1]), F(r[2])))),
        FN("function IsSameDay(A, B: TDateTime): Boolean", r[0] = Value::Bool(IsSameDay(F(r[1]), F(r[2])))),
        FN("function WeekOfTheYear(Value: TDateTime): Integer", r[0] = Value::Int(WeekOfTheYear(F(r[1])))),
        FN("function DaysInAMonth(Year, Month: Integer): Integer",
           r[0] = Value::Int(Convert([&] { return DaysInAMonth(I32(r[1]), I32(r[2])); }))),
        FN("function IsLeapYear(Year: Integer): Boolean", r[0] = Value::Bool(IsLeapYear(I32(r[1])))),
        // objects and control
        FN("function Assigned(O: Variant): Boolean",
           r[0] = Value::Bool(r[1].tag == VT::Obj ? r[1].o != nullptr : r[1].tag == VT::Arr ? r[1].o != nullptr : false)),
        FN("procedure Abort", throw EAbort()),
        // used by the compiler
        FN("function __ARRAY: Variant", MakeArray(e, r, n)),
        FN("function __COPYARRAY(A: Variant; Index, Count: Integer): Variant", CopyArrayPart(e, r, n)),
        FN("function __SETLENGTHS(A: Variant; Default: Variant): Variant", r[0] = Resized(e, r[1], r + 3, n - 2, r[2])),
        FN("function __INRANGES(X: Variant): Boolean", InRanges(e, r, n)),
        FN("function __RANGEMASK: Int64", RangeMask(r, n)),
        FN("function __CURRFORMAT(C: Int64): Double", r[0] = Value::Float(CurrencyForPrinting(r[1].i))),
        FN("function __CURRARG(C: Int64): Variant", { r[0] = Value::Int(r[1].i); r[0].tag = VT::CurArg; }),
        FN("function CurrToStr(Value: Currency): String", r[0] = Str(CurrText(r[1].i, e.Format()))),
        FN("function StrToCurr(S: String): Currency",
           { e.ChargeWork(S(r[1]).size()); r[0] = Value::Int(StrToCurrency(e, S(r[1]), nullptr)); }),
        FN("function StrToCurrDef(S: String; Default: Currency): Currency",
           { e.ChargeWork(S(r[1]).size()); r[0] = Value::Int(StrToCurrency(e, S(r[1]), &r[2].i)); }),
        FN("function __NEWEXCEPTION(Msg: String): Exception", NewException(e, r, n)),
        FN("function __NEWEXCEPTIONFMT(Msg: String; Args: array of const): Exception", NewExceptionFmt(e, r, n)),
        FN("function __SETSTRLEN(S: String; N: Integer): String", SetStrLen(e, r, n)),
        FN("function __SETMASK(A: Variant): Int64", SetMask(r)),
        FN("function __INMASK(X: Int64; Mask: Int64): Boolean",
           r[0] = Value::Bool(I(r[1]) >= 0 && I(r[1]) <= 63 && (quint64(I(r[2])) >> I(r[1]) & 1))),
        FN("function __SUCCCHAR(C: Char): Char", SuccChar(r, 1)),
        FN("function __INCCHAR(C: Char; Step: Int64): Char", IncChar(e, r, n)),
        FN("function __PREDCHAR(C: Char): Char", SuccChar(r, -1)),
    };
}

std::vector<Builtin> ParseBuiltins()
{
    // Declarations are parsed once, against a context that knows only the built-ins' own types and
    // the constants True and False.
    std::vector<Builtin> list = MakeBuiltins();
    DeclContext ctx;
    // Matches upper-case names. TDateTime is a Float marked as a date and Char a String marked as
    // a character; an unknown name answers false.
    ctx.resolveType = [](const QString& key, Type& out) {
        static const QHash<QString, Type> types = {
            {"INTEGER", Type::Of(TK::Int, "Integer")}, {"INT64", Type::Of(TK::Int, "Int64")},
            {"DOUBLE", Type::Of(TK::Float, "Double")}, {"STRING", Type::Of(TK::Str, "String")},
            {"BOOLEAN", Type::Of(TK::Bool, "Boolean")}, {"VARIANT", Type::Of(TK::Variant, "Variant")},
            {"EXCEPTION", Type::Of(TK::Object, "Exception")}, {"CURRENCY", Type::Of(TK::Curr, "Currency")},
        };
        if (key == "TDATETIME") {
            out = Type::Of(TK::Float, "TDateTime");
            out.isDate = true;
            return true;
        }
        if (key == "CHAR") {
            out = Type::Of(TK::Str, "Char");
            out.isChar = true;
            return true;
        }
        if (!types.contains(key))
            return false;
        out = types.value(key);
        return true;
    };
    ctx.resolveConst = [](const QString& key, Value& out) {
        if (key != "TRUE" && key != "FALSE")
            return false;
        out = Value::Bool(key == "TRUE");
        return true;
    };
    // Parses each declaration text into its entry's signature.
    for (Builtin& b : list)
        DeclParser::Parse(b.decl, ctx, b.sig);
    return list;
}

} // namespace

std::vector<Builtin>& Builtins()
{
    // Built once, on the first call, as a function-local static; later calls share the same list.
    static std::vector<Builtin> list = ParseBuiltins();
    return list;
}

int FindBuiltin(const QString& key)
{
    // Maps each signature key to its position, built on first use. With a repeated key,
    // QHash::insert keeps the later entry. An unknown key answers -1.
    static const QHash<QString, int> index = [] {
        QHash<QString, int> m;
        for (size_t i = 0; i < Builtins().size(); ++i)
            m.insert(Builtins()[i].sig.key, int(i));
        return m;
    }();
    return index.value(key, -1);
}

} // namespace fs
