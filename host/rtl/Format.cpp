/*
 * Expands %-specifiers in a format string against a list of QVariant arguments. Format builds a
 * Formatter that walks the string once. For each specifier, readSpec parses it into CurrentItem,
 * convert turns the argument into text by its type letter, and pad applies the width. The shared
 * cursor Next picks arguments in order, and a * in an index, width or precision consumes one as
 * well. Currency amounts are printed from their own decimal digits for %e and %g
 * (currencyScientific, currencyToStrF); otherwise CurrencyForPrinting turns them into a double.
 * Every error throws EConvertError quoting the whole format.
 */
#include "host/rtl/Format.h"

#include "host/rtl/Exceptions.h"
#include "host/rtl/Variant.h"

#include <algorithm>
#include <cmath>

// Format: %[index:][-][width][.precision]type.

namespace {
struct FormatItem
{
    int index = -1; // explicit argument index, or -1 for the next one
    bool leftAlign = false;
    // -1 when no width is given; pad then leaves the text as it is.
    int width = -1;
    // -1 when absent; each type then uses its own default, such as 15 significant digits for e and
    // g or 2 decimals for f and n.
    int precision = -1;
    QChar type;
    QString text; // the specifier as written, for messages
};

// d, u, x and * accept only these types, so a Double given for %d is refused; floatArg admits
// these as well as floating types.
bool isIntegerType(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Char: return true;
    default: return false;
    }
}

bool isFloatType(const QVariant& v)
{
    return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float || isIntegerType(v);
}

// Str(c:len) of a Currency amount (ten-thousandths) in scientific form, as the dialect's run-time writes
// it: the digits that fit rounded half up, a two-digit exponent. False when the rounding carries into a
// new leading digit: the run-time then writes the mantissa 10.0 with the old exponent.
bool currencyScientific(qint64 c, int len, QString& out)
{
    // buf[0] and the slots above tlen stay '0', so a rounding carry can run one place past the top
    // digit and be detected there.
    char buf[22];  // the digits from the last, buf[1..tlen]
    std::fill(std::begin(buf), std::end(buf), '0');
    // Unsigned negation keeps the most negative qint64 from overflowing.
    quint64 ic = c >= 0 ? quint64(c) : 0 - quint64(c);
    int tlen = 0;
    do {
        buf[++tlen] = char('0' + ic % 10);
        ic /= 10;
    } while (ic != 0);
    // Six characters go to sign, point, 'E', exponent sign and two exponent digits, so len - 6
    // digits are kept, at least two.
    len = std::max(len, 8);
    int reslen = std::max(tlen + 6, len);  // digits, point, sign and exponent
    // Example: 12345 (1.2345) with len 23 gives r = 5 + 6 - 23 = -12, so twelve zeros follow the
    // five digits for 17 significant ones.
    int r = tlen + 6 - len;                // digits dropped (< 0: zeros appended)
    int point = tlen;
    if (r > 0) {
        reslen = len;
        point = tlen - r;
        // buf[r] is the highest dropped digit and buf[r + 1] the lowest kept one; a carry ripples
        // upward through nines.
        int i = r + 2;
        if (buf[i - 2] >= '5') {
            if (buf[i - 1] < '9') {
                ++buf[i - 1];
            } else {
                buf[i - 1] = '0';
                while (buf[i] == '9')
                    buf[i++] = '0';
                ++buf[i];
                // Example: 99999 (9.9999) with len 8 keeps two nines; the carry reaches buf[6],
                // above the top digit, so the mantissa would need a new leading digit.
                if (i > tlen)
                    return false;
            }
        }
    }
    // Filled right to left through a 1-based accessor; the slot left for a sign stays blank for
    // positive amounts and is trimmed.
    QString s(reslen, u' ');
    auto at = [&s](int j) -> QChar& { return s[j - 1]; };
    int j = reslen;
    // The first digit stands tlen - 5 places from the units because the amount counts
    // ten-thousandths; zero gets exponent 0.
    int k = c == 0 ? 0 : tlen - 5;
    at(j - 2) = k >= 0 ? u'+' : u'-';
    k = std::abs(k);
    at(j--) = QChar(u'0' + k % 10);
    at(j) = QChar(u'0' + k / 10);
    j -= 2;
    at(j--) = u'E';
    // Zeros are appended when more digits were asked for than the amount has.
    for (; r < 0; ++r)
        at(j--) = u'0';
    for (int i = r + 1; i <= tlen; ++i) {
        // point counts down from the number of kept digits, so the point lands just after the most
        // significant one.
        if (--point == 0)
            at(j--) = u'.';
        at(j--) = QLatin1Char(buf[i]);
    }
    if (c < 0)
        at(j--) = u'-';
    out = s.trimmed();
    return true;
}

// The amount's exact decimal text ("-12.5").
QString currencyText(qint64 c)
{
    const quint64 a = c >= 0 ? quint64(c) : 0 - quint64(c);
    QString text = QString::number(a / 10000);
    if (a % 10000 != 0) {
        // Four places padded, then trailing zeros dropped: 125000 gives 12.5.
        QString fraction = QString::number(a % 10000).rightJustified(4, u'0');
        while (fraction.endsWith(u'0'))
            fraction.chop(1);
        text += u'.' + fraction;
    }
    return c < 0 ? u'-' + text : text;
}

// FloatToStrF of a Currency amount in the exponent or general format, as the dialect's run-time prints
// it; false where it would print a wrong exponent (see currencyScientific).
bool currencyToStrF(qint64 c, TFloatFormat format, int precision, int digits, QChar ds, QString& s)
{
    // 1-based accessor to match the positions computed below.
    auto at = [&s](int i) -> QChar& { return s[i - 1]; };
    if (format == ffExponent) {
        // %e keeps precision significant digits, 17 when absent or out of range; the six extra
        // characters cover sign, point and exponent.
        if (precision < 0 || precision > 17)
            precision = 17;
        if (!currencyScientific(c, precision + 6, s))
            return false;
        // The point follows the first digit, one place later after a minus sign.
        if (s[0] == u'-' && s[2] == u'.')
            s[2] = ds;
        else if (s[1] == u'.')
            s[1] = ds;
        // p is the 1-based position of the first exponent digit, after 'E' and its sign.
        int p = int(s.indexOf(u'E')) + 1 + 2;
        // digits becomes how many exponent digits to drop (positive) or zeros to add (negative) so
        // the exponent has at least min(digits, 4) digits; Format passes 3, turning E+00 into
        // E+000.
        digits = int(s.size()) - p - std::min(digits, 4) + 1;
        if (digits < 0)
            s.insert(p - 1, QString(-digits, u'0'));
        for (; digits > 0 && at(p) == u'0'; --digits) {
            s.remove(p - 1, 1);
            // When every exponent digit is gone, the 'E' and its sign are removed too.
            if (p > s.size()) {
                s.remove(p - 3, 2);
                break;
            }
        }
        return true;
    }
    // Up to 19 significant digits, as many as a qint64 amount can have.
    if (precision < 0 || precision > 19)
        precision = 19;
    if (!currencyScientific(c, precision + 6, s))
        return false;
    int p = int(s.indexOf(u'.')) + 1;
    at(p) = ds;
    int pe = int(s.indexOf(u'E')) + 1;
    int exponent = 0;
    for (int q = pe + 2; q <= s.size(); ++q)
        exponent = exponent * 10 + at(q).digitValue();
    if (at(pe + 1) == u'-')
        exponent = -exponent;
    // Plain notation when the shifted point still falls inside the written digits and the exponent
    // is at least -5; otherwise scientific.
    if (p + exponent < pe && exponent > -6) {
        s.truncate(pe - 1);  // without the exponent
        // The separator moves right by exponent places; leading zeros are then dropped, keeping
        // one directly before the separator.
        if (exponent >= 0) {
            for (int q = 0; q < exponent; ++q, ++p)
                at(p) = at(p + 1);
            at(p) = ds;
            p = at(1) == u'-' ? 2 : 1;
            while (at(p) == u'0' && p < s.size() && at(p + 1) != ds)
                s.remove(p - 1, 1);
        } else {
            // Example: 1.2345 with exponent -2 becomes 001.2345, then 00112345 after copying the
            // first digit right, then 0.012345 once the separator and the zero are written.
            s.insert(p - 2, QString(-exponent, u'0'));
            at(p - exponent) = at(p - exponent - 1);
            at(p) = ds;
            if (exponent != -1)
                at(p - exponent - 1) = u'0';
        }
        // Trailing zeros and a bare separator are cut; an amount with no digits left prints as 0,
        // even when negative.
        int q = int(s.size());
        while (q > 0 && at(q) == u'0')
            --q;
        if (q > 0 && at(q) == ds)
            --q;
        if (q == 0 || (q == 1 && at(1) == u'-'))
            s = QStringLiteral("0");
        else
            s.truncate(q);
    } else {
        // Scientific form: trailing mantissa zeros and a bare separator go, and the exponent loses
        // a plus sign and its leading zeros.
        for (; at(pe - 1) == u'0'; --pe)
            s.remove(pe - 2, 1);
        if (at(pe - 1) == ds)
            s.remove(pe-- - 2, 1);
        // Either way, at(pe + 1) ends up on the first exponent digit.
        if (at(pe + 1) == u'+')
            s.remove(pe, 1);
        else
            ++pe;
        while (pe + 1 <= s.size() && at(pe + 1) == u'0')
            s.remove(pe, 1);
    }
    return true;
}

// Anything not 64-bit counts as 32 bits, so an Int of -1 prints as FFFFFFFF with %x and 4294967295
// with %u.
bool is32Bit(const QVariant& v) { return v.typeId() != QMetaType::LongLong && v.typeId() != QMetaType::ULongLong; }

// Holds references to the format, the arguments and the settings, so it must not outlive the
// Format call that creates it.
class Formatter
{
public:
    Formatter(const QString& fmt, const QVariantList& args, const TFormatSettings& settings)
        : Fmt(fmt),
          Args(args),
          FS(settings)
    {
    }

    // readSpec leaves Pos on the type letter, so the loop's increment steps past it.
    QString run()
    {
        QString out;
        for (Pos = 0; Pos < Fmt.size(); ++Pos) {
            if (Fmt[Pos] != u'%') {
                out += Fmt[Pos];
            } else if (Pos + 1 < Fmt.size() && Fmt[Pos + 1] == u'%') {
                out += u'%';
                ++Pos;
            } else {
                readSpec();
                out += pad(convert());
            }
        }
        return out;
    }

private:
    // A leading number is an index only when ':' follows; otherwise it is the width, and '-' is
    // looked for only when no number came first.
    void readSpec()
    {
        const qsizetype start = Pos++;
        CurrentItem = FormatItem();
        int number = readNumber();
        if (Pos < Fmt.size() && Fmt[Pos] == u':') {
            CurrentItem.index = number;
            ++Pos;
            number = -1;
        }
        if (number < 0 && Pos < Fmt.size() && Fmt[Pos] == u'-') {
            CurrentItem.leftAlign = true;
            ++Pos;
        }
        CurrentItem.width = number >= 0 ? number : readNumber();
        if (Pos < Fmt.size() && Fmt[Pos] == u'.') {
            ++Pos;
            CurrentItem.precision = readNumber();
        }
        // The text includes the type letter; mid clips it when the string ends early.
        CurrentItem.text = Fmt.mid(start, Pos - start + 1);
        checkSize(CurrentItem.width, "width");
        checkSize(CurrentItem.precision, "precision");
        if (Pos >= Fmt.size())
            fail(QStringLiteral("the specifier \"%1\" at position %2 has no type")
                     .arg(CurrentItem.text, QString::number(start + 1)));
        CurrentItem.type = Fmt[Pos].toLower();
        // Setting Next only here lets * widths and precisions take arguments in sequence before
        // the index repositions the cursor; later specifiers continue after the indexed argument.
        if (CurrentItem.index >= 0) Next = CurrentItem.index;
    }

    // Digits, or * taking the value from the next argument; -1 when neither is there.
    int readNumber()
    {
        if (Pos < Fmt.size() && Fmt[Pos] == u'*') {
            ++Pos;
            const QVariant& arg = nextArg();
            if (!isIntegerType(arg)) mistyped(arg, QStringLiteral("an integer for *"));
            // A negative * value is clamped to 0.
            return std::max(0, arg.toInt());
        }
        const qsizetype start = Pos;
        while (Pos < Fmt.size() && Fmt[Pos].isDigit() && Pos - start < 9) ++Pos;
        return Pos > start ? Fmt.mid(start, Pos - start).toInt() : -1;
    }

    void checkSize(int size, const char* what) const
    {
        if (size > MaxFormatWidth)
            fail(QStringLiteral("the %1 %2 in \"%3\" exceeds %4")
                     .arg(QLatin1String(what), QString::number(size), CurrentItem.text, QString::number(MaxFormatWidth)));
    }

    const QVariant& nextArg()
    {
        if (Next >= Args.size())
            fail(QStringLiteral("no argument %1 for \"%2\" (%3 given)")
                     .arg(QString::number(Next), CurrentItem.text, QString::number(Args.size())));
        // Each call advances Next, which mistyped relies on when it reports Next - 1.
        return Args[Next++];
    }

    QString convert()
    {
        const FormatItem& item = CurrentItem;
        const char type = char(item.type.unicode());
        QVariant arg = nextArg();
        if (arg.metaType() == QMetaType::fromType<TCurrencyArg>()) {
            const qint64 scaled = arg.value<TCurrencyArg>().scaled;
            if (type == 'e' || type == 'g') {
                QString text;
                // A three-digit exponent is always requested here.
                if (!currencyToStrF(scaled, type == 'e' ? ffExponent : ffGeneral, item.precision, 3,
                                    FS.DecimalSeparator, text))
                    fail(QStringLiteral("%1 rounded for \"%2\" carries into a new digit, which Pascal prints with "
                                        "a wrong exponent: use FormatFloat")
                             .arg(currencyText(scaled), item.text));
                return text;
            }
            // Every other type gets the nudged double, so fixed-place output rounds ties away from
            // zero.
            arg = CurrencyForPrinting(scaled);
        }
        switch (type) {
        case 'd': return integerText(arg, item, false);
        case 'u': return integerText(arg, item, true);
        case 'x': return hexText(arg, item);
        case 's': return stringText(arg, item);
        case 'e': return FloatToStrF(floatArg(arg), ffExponent, item.precision < 0 ? 15 : item.precision, 3, FS);
        case 'f': return FloatToStrF(floatArg(arg), ffFixed, 17, item.precision < 0 ? 2 : item.precision, FS);
        case 'g': return FloatToStrF(floatArg(arg), ffGeneral, item.precision < 0 ? 15 : item.precision, 0, FS);
        case 'n': return FloatToStrF(floatArg(arg), ffNumber, 17, item.precision < 0 ? 2 : item.precision, FS);
        case 'm':
            return FloatToStrF(floatArg(arg), ffCurrency, 17, item.precision < 0 ? FS.CurrencyDecimals : item.precision,
                               FS);
        default: fail(QStringLiteral("unknown type in \"%1\"").arg(item.text));
        }
    }

    QString integerText(const QVariant& arg, const FormatItem& item, bool asUnsigned)
    {
        if (!isIntegerType(arg)) mistyped(arg, QStringLiteral("an integer"));
        // Only %d of a signed source can be negative; the magnitude uses unsigned negation so the
        // most negative qint64 prints correctly.
        const bool negative = !asUnsigned && arg.typeId() != QMetaType::ULongLong && arg.toLongLong() < 0;
        const quint64 value =
            asUnsigned || arg.typeId() == QMetaType::ULongLong ? unsignedValue(arg) : quint64(arg.toLongLong());
        const quint64 magnitude = negative ? 0 - value : value;
        // Precision zero-pads the digits after the sign: %.4d of -7 gives -0007, while -1 pads
        // nothing.
        const QString digits = QString::number(magnitude).rightJustified(item.precision, u'0');
        return negative ? u'-' + digits : digits;
    }

    QString hexText(const QVariant& arg, const FormatItem& item)
    {
        if (!isIntegerType(arg)) mistyped(arg, QStringLiteral("an integer"));
        return QString::number(unsignedValue(arg), 16).toUpper().rightJustified(item.precision, u'0');
    }

    // Negative values as their two's complement in the argument's width.
    static quint64 unsignedValue(const QVariant& arg)
    {
        if (arg.typeId() == QMetaType::ULongLong) return arg.toULongLong();
        const qint64 value = arg.toLongLong();
        return is32Bit(arg) ? quint64(quint32(value)) : quint64(value);
    }

    QString stringText(const QVariant& arg, const FormatItem& item)
    {
        // Unassigned and null values are accepted and printed as VarToStr gives them.
        if (arg.isValid() && !arg.isNull() && !arg.canConvert<QString>()) mistyped(arg, QStringLiteral("a string"));
        // A Double goes through FloatToStr so the settings' decimal separator applies; precision
        // then truncates to that many characters.
        const QString text = arg.typeId() == QMetaType::Double ? FloatToStr(arg.toDouble(), FS) : VarToStr(arg);
        return item.precision >= 0 ? text.left(item.precision) : text;
    }

    double floatArg(const QVariant& arg)
    {
        if (!isFloatType(arg)) mistyped(arg, QStringLiteral("a number"));
        return arg.toDouble();
    }

    QString pad(const QString& text) const
    {
        // Width only pads with spaces; longer text is never cut.
        if (CurrentItem.width <= text.size()) return text;
        return CurrentItem.leftAlign ? text.leftJustified(CurrentItem.width) : text.rightJustified(CurrentItem.width);
    }

    [[noreturn]] void mistyped(const QVariant& arg, const QString& expected) const
    {
        const QString type = arg.isValid() ? QString::fromLatin1(arg.typeName()) : QStringLiteral("Unassigned");
        fail(QStringLiteral("argument %1 for \"%2\" is %3 \"%4\", not %5")
                 .arg(QString::number(Next - 1), CurrentItem.text, type, VarToStr(arg), expected));
    }

    [[noreturn]] void fail(const QString& what) const
    {
        // Every failure quotes the whole format string.
        throw EConvertError(QStringLiteral("Format \"%1\": %2").arg(Fmt, what));
    }

    const QString& Fmt;
    const QVariantList& Args;
    const TFormatSettings& FS;
    qsizetype Pos = 0;
    int Next = 0;
    FormatItem CurrentItem;
};
} // namespace

double CurrencyForPrinting(qint64 scaled)
{
    // Example: 5 (0.0005) has no exact double; if the nearest one lies below 0.0005, it is moved
    // one step up so that printing at three places gives 0.001.
    const long double exact = (long double)scaled / 10000.0L;
    double d = double(exact);
    if (scaled > 0 && (long double)d < exact)
        d = std::nextafter(d, HUGE_VAL);
    else if (scaled < 0 && (long double)d > exact)
        d = std::nextafter(d, -HUGE_VAL);
    return d;
}

QString Format(const QString& fmt, const QVariantList& args, const TFormatSettings& settings)
{
    // The temporary Formatter keeps its references valid for exactly this call.
    return Formatter(fmt, args, settings).run();
}
