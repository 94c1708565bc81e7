#pragma once
// Conversions between script values, QVariant and the typed forms, and the Variant operators. A failed
// conversion throws ScriptFault, which the VM turns into an EfsScriptError at the current position.

#include "host/script/Types.h"

struct TFormatSettings;

namespace fs {

// className: what "on E: X do" sees (EDivByZero, EConvertError ...); empty for the engine's own errors.
// fatal: the run ends, past every try of the script (an exhausted step budget, a cancel, the memory limit).
struct ScriptFault {
    QString message;
    QString className;
    bool fatal = false;
};
[[noreturn]] void Fault(const QString& message, const QString& className = {});
[[noreturn]] void FatalFault(const QString& message);

// Arrays nested in arrays deeper than this are a script error where a value is copied or converted; freeing
// them needs no bound (ArrObj).
constexpr int kMaxValueNesting = 100;

// While it lives, scripts on this thread may hold at most limitBytes more than they hold now (0: no limit
// of its own); an inner scope can only lower the limit.
class MemoryLimitScope {
public:
    explicit MemoryLimitScope(qint64 limitBytes);
    ~MemoryLimitScope();
    MemoryLimitScope(const MemoryLimitScope&) = delete;
    MemoryLimitScope& operator=(const MemoryLimitScope&) = delete;

private:
    qint64 savedLimit_;
    qint64 savedCap_;
};

// The longest string a script may build (SetLength's bound): growing one further is a script error
// rather than an allocation that can take the host's memory. The check also asks the memory limit.
constexpr qint64 kMaxStringLength = qint64(1) << 28;
void CheckStringLength(qint64 length);

qint64 ToInt(const Value& v);
double ToFloat(const Value& v);
bool ToBool(const Value& v);
QString ToStr(const Value& v, const TFormatSettings& fs);
Value Convert(const Value& v, const Type& t, const TFormatSettings& fs);
Value DefaultOf(const Type& t);

// Currency: the scaled number nearest x * 10000 (ties to even, as the FPU rounds); its value as an
// extended-precision float; its text as CurrToStr writes it
qint64 CurrFromExt(long double x);
qint64 CurrRound(long double tenThousandths);
inline long double CurrToExt(qint64 c) { return (long double)c / 10000.0L; }
QString CurrText(qint64 c, const TFormatSettings& fs);
// n / d rounded to the nearest whole number, ties to even
inline __int128 CurrQuotient(__int128 n, __int128 d)
{
    __int128 q = n / d, rem = n % d;
    const __int128 twice = 2 * (rem < 0 ? -rem : rem), ad = d < 0 ? -d : d;
    if (twice > ad || (twice == ad && (q & 1)))
        q += (n < 0) != (d < 0) ? -1 : 1;
    return q;
}
qint64 CurrChecked(__int128 v);  // a Currency result, or the overflow error

QVariant ToVariant(const Value& v, const Type& t);
Value FromVariant(const QVariant& v, const Type& t, const TFormatSettings& fs);

// Variant arithmetic; op is one of the OP_...V opcodes.
Value VariantArith(int op, const Value& a, const Value& b, const TFormatSettings& fs);
Value VariantUnary(int op, const Value& a);
// -1, 0, 1, or 2 for "not comparable" (Null against a value)
int VariantCompare(const Value& a, const Value& b, const TFormatSettings& fs);

QString TypeName(const Type& t);

} // namespace fs
