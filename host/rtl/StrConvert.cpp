/*
 * Converts between numbers and text under TFormatSettings, both in program form and as a user
 * types them. Each throwing StrTo form calls its Try form and turns false into an EConvertError
 * worded through ReaderText; each Def form answers the default instead. Floats are parsed by
 * std::from_chars on a plain ASCII copy, so the process locale never decides the result.
 */
#include "host/rtl/Format.h"
#include "host/rtl/TypedNumberText.h"

#include "host/rtl/Exceptions.h"
#include "host/rtl/ReaderTexts.h"

#include <charconv>
#include <cmath>
#include <limits>

// Number texts: IntToStr, IntToHex and the StrTo... family.

namespace {
[[noreturn]] void notAnInteger(const QString& text)
{
    throw EConvertError(ReaderText("NotInteger", "'%1' is not a valid integer value").arg(text));
}

[[noreturn]] void notAFloat(const QString& text)
{
    throw EConvertError(ReaderText("NotFloat", "'%1' is not a valid floating point value").arg(text));
}
} // namespace

QString IntToStr(qint64 value) { return QString::number(value); }

QString IntToHex(qint64 value, int digits)
{
    if (digits > MaxFormatWidth)
        throw EConvertError(QStringLiteral("IntToHex: %1 digits exceed %2").arg(digits).arg(MaxFormatWidth));
    // The value is shown as its 64-bit pattern, so -1 gives sixteen F digits; digits pads on the
    // left only and never cuts a longer result.
    return QString::number(quint64(value), 16).toUpper().rightJustified(digits, u'0');
}

bool TryStrToFloat(const QString& text, double& value, const TFormatSettings& settings)
{
    QString s = text.trimmed();
    // std::from_chars refuses a leading plus, so one is dropped here; a second plus still fails
    // there.
    if (s.startsWith(u'+')) s.remove(0, 1);
    // Only the settings' separator is a decimal point; a "." where "," is expected is a typing error.
    if (settings.DecimalSeparator != u'.') {
        if (s.contains(u'.')) return false;
        s.replace(settings.DecimalSeparator, u'.');
    }
    // Non-ASCII digits are refused here: isDigit accepts them, but toLatin1 below could not keep
    // them.
    for (QChar c : s)
        if (!(c.isDigit() && c.unicode() < 128) && c != u'.' && c != u'-' && c != u'+' && c.toLower() != u'e')
            return false;
    const QByteArray bytes = s.toLatin1();
    double result = 0;
    const auto [end, ec] = std::from_chars(bytes.constData(), bytes.constData() + bytes.size(), result);
    // The whole text must be read, so "1.5.2" stops after "1.5" and is refused; a text empty after
    // trimming is refused too.
    if (ec != std::errc() || end != bytes.constData() + bytes.size() || bytes.isEmpty()) return false;
    value = result;
    return true;
}

double StrToFloat(const QString& text, const TFormatSettings& settings)
{
    double value = 0;
    if (!TryStrToFloat(text, value, settings)) notAFloat(text);
    return value;
}

double StrToFloatDef(const QString& text, double def, const TFormatSettings& settings)
{
    double value = 0;
    return TryStrToFloat(text, value, settings) ? value : def;
}

namespace {
bool IsBlankSeparator(QChar c)
{
    return c == u' ' || c == QChar(0x00A0) || c == QChar(0x202F) || c == QChar(0x2009);
}

// Whether c stands for the settings' thousands separator as a keyboard types it.
bool IsGroupSeparator(QChar c, QChar separator)
{
    if (separator.isNull()) return false;
    if (c == separator) return true;
    // A blank separator, such as a no-break space, matches any of the four blanks, and an
    // apostrophe matches its typographic form.
    if (IsBlankSeparator(separator)) return IsBlankSeparator(c);
    const auto apostrophe = [](QChar a) { return a == u'\'' || a == QChar(0x2019); };
    return apostrophe(separator) && apostrophe(c);
}
} // namespace

bool TryReadTypedNumber(const QString& text, double& value, const TFormatSettings& settings)
{
    const QString s = text.trimmed();
    qsizetype i = 0;
    QByteArray plain;
    if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) {
        if (s[i] == u'-') plain += '-';
        ++i;
    }
    // The whole part: groups of three after the first once a separator is seen.
    int digits = 0, groupDigits = 0;
    bool grouped = false;
    for (; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c.isDigit() && c.unicode() < 128) {
            plain += char(c.unicode());
            ++digits;
            ++groupDigits;
            // Once a separator has been seen, a group longer than three digits fails: with ",",
            // "1,2345" is refused.
            if (grouped && groupDigits > 3) return false;
        } else if (c != settings.DecimalSeparator && IsGroupSeparator(c, settings.ThousandSeparator)) {
            // A separator needs digits before it: the first group may have one to three, later
            // ones exactly three. With ",", "12,345,678" passes, while ",5" and "1234,567" fail.
            if (groupDigits == 0 || (grouped ? groupDigits != 3 : groupDigits > 3)) return false;
            grouped = true;
            groupDigits = 0;
        } else {
            break;
        }
    }
    // The last group must be complete too, so "1,23" is refused rather than read as 123.
    if (grouped && groupDigits != 3) return false;
    if (i < s.size() && s[i] == settings.DecimalSeparator) {
        plain += '.';
        for (++i; i < s.size() && s[i].isDigit() && s[i].unicode() < 128; ++i) {
            plain += char(s[i].unicode());
            ++digits;
        }
    }
    if (i != s.size() || digits == 0) return false;
    double result = 0;
    const auto [end, ec] = std::from_chars(plain.constData(), plain.constData() + plain.size(), result);
    // Too many digits for a double give a range error from from_chars and are refused.
    if (ec != std::errc() || end != plain.constData() + plain.size() || !std::isfinite(result)) return false;
    value = result;
    return true;
}

QString TypedNumberText(double value, const TFormatSettings& settings)
{
    // Keeps about 15 significant digits: 15 decimals below 10, one fewer per power of ten, so
    // 1234.5 gets 12 decimals, and none from 10^15 on.
    QString text = QString::number(value, 'f', 15 - qBound(0, int(std::floor(std::log10(std::max(std::fabs(value), 1.0)))), 15));
    if (text.contains(u'.')) {
        while (text.endsWith(u'0')) text.chop(1);
        if (text.endsWith(u'.')) text.chop(1);
    }
    // A negative value that rounds to zero prints as "-0" and is shown as 0.
    if (text == u"-0") text = QStringLiteral("0");
    return text.replace(u'.', settings.DecimalSeparator);
}

bool TryStrToInt64(const QString& text, qint64& value)
{
    QStringView s = QStringView(text).trimmed();
    const bool negative = s.startsWith(u'-');
    if (negative || s.startsWith(u'+')) s = s.mid(1);
    bool ok = false;
    if (s.startsWith(u'$') || s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        // Hexadecimal is a bit pattern: $FFFFFFFFFFFFFFFF is -1.
        const QStringView digits = s.mid(s.startsWith(u'$') ? 1 : 2);
        // An empty digit part, or one that does not begin with a letter or digit, is refused here
        // rather than left to toULongLong.
        const quint64 bits = digits.isEmpty() || !digits.front().isLetterOrNumber() ? 0 : digits.toULongLong(&ok, 16);
        value = negative ? -qint64(bits) : qint64(bits);
        return ok;
    }
    if (s.isEmpty() || !s.front().isDigit()) return false;
    const quint64 magnitude = s.toULongLong(&ok, 10);
    // A negative magnitude may reach 2^63, since -9223372036854775808 fits; the positive side
    // stops at 2^63 - 1.
    const quint64 limit = quint64(std::numeric_limits<qint64>::max()) + (negative ? 1 : 0);
    if (!ok || magnitude > limit) return false;
    // 0 - magnitude is computed unsigned, so 2^63 wraps to the minimum without signed overflow.
    value = negative ? qint64(0 - magnitude) : qint64(magnitude);
    return true;
}

bool TryStrToInt(const QString& text, int& value)
{
    qint64 wide = 0;
    if (!TryStrToInt64(text, wide) || wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max())
        return false;
    value = int(wide);
    return true;
}

int StrToInt(const QString& text)
{
    int value = 0;
    if (!TryStrToInt(text, value)) notAnInteger(text);
    return value;
}

qint64 StrToInt64(const QString& text)
{
    qint64 value = 0;
    if (!TryStrToInt64(text, value)) notAnInteger(text);
    return value;
}

int StrToIntDef(const QString& text, int def)
{
    int value = 0;
    return TryStrToInt(text, value) ? value : def;
}

qint64 StrToInt64Def(const QString& text, qint64 def)
{
    qint64 value = 0;
    return TryStrToInt64(text, value) ? value : def;
}
