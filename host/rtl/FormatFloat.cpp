/*
 * Turns floating-point values into text in two ways: FormatFloat's picture formats of up to three
 * ';'-separated sections for positive, negative and zero values, and FloatToStrF's general,
 * exponent, fixed, number and currency forms. A picture section is tokenized and summed up into a
 * Section, kept per thread by analysed. SectionWriter then rounds the value through FloatDigits to
 * the places that Section asks for, splits the rounded digits into integer and fraction strings
 * and walks the tokens a second time to print them with the separators of TFormatSettings. Number
 * carries whether the value is extended precision and whether the script rules for zero apply.
 * Infinities and NaN print as INF, -INF or NAN before any format is read.
 */
#include "host/rtl/Format.h"

#include "host/rtl/CurrencyForms.h"
#include "host/rtl/FloatDigits.h"

#include <QHash>
#include <cmath>

// FormatFloat, FloatToStr and FloatToStrF.

namespace {
enum class Kind { Literal, Digit, Point, Comma, Exponent };

struct Token
{
    explicit Token(Kind k, const QString& t = {}, bool z = false, QChar s = {}) : kind(k), text(t), zero(z), sign(s) {}

    Kind kind;
    QString text;      // Literal: the text; Exponent: the letter as written
    bool zero = false; // Digit: '0' (shown always) rather than '#'
    QChar sign;        // Exponent: '+' (sign always) or '-' (only when negative)
    // The number of '0's written straight after "E+" or "E-", so "E+000" asks for three exponent
    // digits.
    int expDigits = 0; // Exponent: least number of digits
};

// What a section asks for, read from its tokens.
struct Section
{
    QList<Token> tokens;
    int intPlaces = 0; // digit placeholders before the point
    // Example: "#0#" has intPlaces 3 and its first '0' at index 1, so minInt is 3 - 1 = 2.
    int minInt = 0;    // shown even when 0: from the first '0' before the point on
    int maxFrac = 0;
    // Example: ".0#0#" has maxFrac 4 and minFrac 3, since the last '0' is the third place.
    int minFrac = 0; // up to the last '0' after the point
    bool grouping = false;
    bool scientific = false;
    bool hasDigits = false;
};

QList<Token> tokenize(const QString& s)
{
    QList<Token> tokens;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == u'"' || c == u'\'') {
            const qsizetype close = s.indexOf(c, i + 1);
            const qsizetype end = close < 0 ? s.size() : close;
            tokens.append(Token(Kind::Literal, s.mid(i + 1, end - i - 1)));
            // Leaves i on the closing quote; the loop's ++i steps past it.
            i = end;
        } else if (c == u'0' || c == u'#') {
            tokens.append(Token(Kind::Digit, {}, c == u'0'));
        } else if (c == u'.') {
            tokens.append(Token(Kind::Point));
        } else if (c == u',') {
            tokens.append(Token(Kind::Comma));
        } else if ((c == u'E' || c == u'e') && i + 1 < s.size() && (s[i + 1] == u'+' || s[i + 1] == u'-')) {
            Token exponent(Kind::Exponent, QString(c), false, s[i + 1]);
            for (i += 2; i < s.size() && s[i] == u'0'; ++i) ++exponent.expDigits;
            // Steps back one, because the zero loop stopped on the first character after the zeros
            // and the for loop's ++i would otherwise skip it.
            --i;
            tokens.append(exponent);
        } else {
            tokens.append(Token(Kind::Literal, QString(c)));
        }
    }
    return tokens;
}

Section analyse(const QString& text)
{
    Section section;
    section.tokens = tokenize(text);
    bool beforePoint = true;
    int firstZero = -1;
    for (const Token& token : section.tokens) {
        // Placeholders, points and commas after the exponent add nothing to the counts; literals
        // there still print.
        if (section.scientific && token.kind != Kind::Literal) continue; // nothing counts after the exponent
        switch (token.kind) {
        case Kind::Digit:
            section.hasDigits = true;
            if (beforePoint) {
                // Index among the integer placeholders of the first '0', which sets how many
                // leading places always print.
                if (token.zero && firstZero < 0) firstZero = section.intPlaces;
                ++section.intPlaces;
            } else {
                ++section.maxFrac;
                if (token.zero) section.minFrac = section.maxFrac;
            }
            break;
        case Kind::Point: beforePoint = false; break;
        case Kind::Comma: section.grouping = true; break;
        case Kind::Exponent: section.scientific = true; break;
        case Kind::Literal: break;
        }
    }
    // Example: "#,##0.00" has four integer placeholders with the '0' at index 3, so minInt is 1;
    // with no '0' before the point it is 0.
    section.minInt = firstZero < 0 ? 0 : section.intPlaces - firstZero;
    return section;
}

// A format's sections, read once per format and thread: a log line formats its amounts with the same few
// formats again and again. A long one is read each time, so that no long format stays held after its call.
Section analysed(const QString& text)
{
    // Caps on the cache: once 64 formats are held the whole table is emptied before the next one
    // is added, and formats over 256 characters are never kept.
    constexpr int MaxKept = 64;
    constexpr qsizetype MaxKeptLength = 256;
    if (text.size() > MaxKeptLength)
        return analyse(text);
    // One table per thread, so no lock is taken; each call returns its own copy of the Section.
    thread_local QHash<QString, Section> kept;
    const auto it = kept.constFind(text);
    if (it != kept.cend())
        return *it;
    if (kept.size() >= MaxKept)
        kept.clear();
    return *kept.insert(text, analyse(text));
}

QStringList splitSections(const QString& fmt)
{
    // Starts with one empty section so that text before the first ';' has a place; quotes are kept
    // in the text for tokenize, and a ';' inside quotes does not split.
    QStringList sections(1);
    QChar quote;
    for (QChar c : fmt) {
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u';') {
            sections.append(QString());
            continue;
        }
        sections.last().append(c);
    }
    // Sections after the third are dropped.
    return sections.mid(0, 3);
}

// The number a format prints: a double, or an extended-precision value, which prints from its 17
// significant digits rounded half up, as the dialect's run-time prints one.
// Scripts print a value that is not 0 but rounds to 0 as the dialect's run-time does: with its sign and
// every decimal place ("-0.00" for -0.001 in "0.##"), and only an exact 0 takes the zero section.
struct Number
{
    long double value;
    bool extended;
    bool script = false;

    FloatDigits fixed(int decimals) const
    {
        // A double rounds straight to the decimal places; an extended value is first cut to 17
        // significant digits and then rounded to the digits that end at the requested decimal
        // place.
        if (!extended) return FloatDigits::fixed(double(value), decimals);
        const FloatDigits d = FloatDigits::significantExtended(value, 17);
        return d.rounded(d.Exponent + decimals);
    }
    FloatDigits significant(int precision) const
    {
        if (!extended) return FloatDigits::significant(double(value), precision);
        // The precision is held to 1..17 because an extended value never gives more than 17
        // significant digits here.
        return FloatDigits::significantExtended(value, 17).rounded(std::clamp(precision, 1, 17));
    }
};

struct Rendered
{
    QString text;
    bool zero;
};

class SectionWriter
{
public:
    SectionWriter(const Section& section, const TFormatSettings& settings) : S(section), FS(settings) {}

    Rendered write(const Number& value, bool showMinus)
    {
        // A scientific section rounds to as many significant digits as it has placeholders; any
        // other rounds to its most fraction places.
        const FloatDigits d = S.scientific ? value.significant(S.intPlaces + S.maxFrac) : value.fixed(S.maxFrac);
        // Only for script values: non-zero, rounded to zero and not scientific, which keeps the
        // sign and all decimal places.
        const bool signedZero = value.script && value.value != 0 && d.isZero() && !S.scientific;
        split(d, signedZero);
        QString out;
        // The minus is left out when the negative section prints the magnitude, and when the
        // section has no digit placeholders at all.
        if (showMinus && (d.Negative || (signedZero && value.value < 0)) && S.hasDigits) out += u'-';
        emitTokens(out);
        // The zero flag comes from the rounded digits, so 0.001 in "0.00" counts as zero.
        return {out, d.isZero()};
    }

private:
    void split(const FloatDigits& d, bool allPlaces)
    {
        // A fixed section takes every digit before the point (none below 1); a scientific one
        // takes exactly intPlaces leading digits and moves the rest into the exponent.
        const int intCount = S.scientific ? S.intPlaces : std::max(d.Exponent, 0);
        const int first = S.scientific ? 0 : d.Exponent - intCount;
        IntDigits.clear();
        for (int i = 0; i < intCount; ++i) IntDigits += QLatin1Char(d.digit(first + i));
        // Example: 0.5 in "0.0" has no integer digits, and padding to minInt 1 gives "0".
        if (IntDigits.size() < S.minInt) IntDigits = IntDigits.rightJustified(S.minInt, u'0');
        FracDigits.clear();
        for (int j = 0; j < S.maxFrac; ++j) FracDigits += QLatin1Char(d.digit(first + intCount + j));
        while (!allPlaces && FracDigits.size() > S.minFrac && FracDigits.endsWith(u'0')) FracDigits.chop(1);
        // Example: 1234 in "0.00E+00" rounds to three digits "123" with Exponent 4; with one
        // integer place the exponent is 4 - 1 = 3, printing "1.23E+03".
        ShownExponent = d.isZero() ? 0 : d.Exponent - S.intPlaces;
    }

    void emitTokens(QString& out)
    {
        bool beforePoint = true;
        bool afterExponent = false;
        int intPlace = 0;
        int fracPlace = 0;
        for (const Token& token : S.tokens) {
            if (token.kind == Kind::Literal) {
                out += token.text;
            } else if (afterExponent) {
                continue;
            } else if (token.kind == Kind::Digit) {
                if (beforePoint)
                    emitIntPlace(out, intPlace++);
                else if (fracPlace < FracDigits.size())
                    out += FracDigits[fracPlace++];
            } else if (token.kind == Kind::Point && beforePoint) {
                beforePoint = false;
                // With no integer placeholder before the point, as in ".00", all integer digits
                // are written at the point; only the first point is acted on.
                if (S.intPlaces == 0) emitIntDigits(out, 0, IntDigits.size() - 1);
                // The separator is written only if fraction digits are left after trimming, so 2
                // in "0.##" prints "2".
                if (!FracDigits.isEmpty()) out += FS.DecimalSeparator;
            } else if (token.kind == Kind::Exponent) {
                afterExponent = true;
                emitExponent(out, token);
            }
        }
    }

    // Placeholders take the integer digits right-aligned; the first one also takes any surplus.
    void emitIntPlace(QString& out, int place)
    {
        // Example: "12345" on two placeholders gives offset 3, so place 0 prints "1234" and place
        // 1 prints "5"; "5" on "##0" gives offset -2, so both '#' places print nothing and the '0'
        // prints "5".
        const int offset = int(IntDigits.size()) - S.intPlaces;
        emitIntDigits(out, place == 0 ? 0 : offset + place, offset + place);
    }

    void emitIntDigits(QString& out, qsizetype from, qsizetype to)
    {
        const qsizetype count = IntDigits.size();
        for (qsizetype p = std::max<qsizetype>(from, 0); p <= to; ++p) {
            out += IntDigits[p];
            const qsizetype rest = count - 1 - p;
            // A separator goes after each digit that has a multiple of three digits to its right,
            // so "1234567" becomes 1,234,567; the comma tokens themselves print nothing.
            if (S.grouping && !S.scientific && !FS.ThousandSeparator.isNull() && rest > 0 && rest % 3 == 0)
                out += FS.ThousandSeparator;
        }
    }

    void emitExponent(QString& out, const Token& token) const
    {
        out += token.text;
        // A negative exponent always shows its minus; a positive one shows '+' only for "E+".
        if (ShownExponent < 0)
            out += u'-';
        else if (token.sign == u'+')
            out += u'+';
        out += QString::number(std::abs(ShownExponent)).rightJustified(token.expDigits, u'0');
    }

    const Section& S;
    const TFormatSettings& FS;
    QString IntDigits;
    QString FracDigits;
    int ShownExponent = 0;
};

QString special(double value)
{
    if (std::isnan(value)) return QStringLiteral("NAN");
    // NaN is checked first; any other value reaching here is an infinity.
    return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

QString groupThousands(const QString& digits, QChar separator)
{
    if (separator.isNull()) return digits;
    QString out;
    for (qsizetype p = 0; p < digits.size(); ++p) {
        out += digits[p];
        const qsizetype rest = digits.size() - 1 - p;
        // Same rule as emitIntDigits: a separator before each group of three counted from the
        // right.
        if (rest > 0 && rest % 3 == 0) out += separator;
    }
    return out;
}

QString exponentText(int exponent, bool plusSign, int minDigits)
{
    const QString sign = exponent < 0 ? QStringLiteral("-") : plusSign ? QStringLiteral("+") : QString();
    return QLatin1Char('E') + sign + QString::number(std::abs(exponent)).rightJustified(minDigits, u'0');
}

// Mantissa digits with the point after the first one; trailing zeros kept only when keepZeros.
QString scientificText(const FloatDigits& d, int precision, bool plusSign, int expDigits, bool keepZeros,
                       const TFormatSettings& settings)
{
    QString mantissa(QLatin1Char(d.digit(0)));
    QString rest;
    // With keepZeros the mantissa is filled to precision digits; without it only the digits d
    // holds are shown.
    const int shown = keepZeros ? precision : int(d.Digits.size());
    for (int i = 1; i < shown; ++i) rest += QLatin1Char(d.digit(i));
    if (!rest.isEmpty()) mantissa += settings.DecimalSeparator + rest;
    const QString sign = d.Negative ? QStringLiteral("-") : QString();
    // The point follows the first digit, so the exponent is one less than Exponent: 1234 prints as
    // 1.234E+3 with expDigits 1; zero prints exponent 0.
    return sign + mantissa + exponentText(d.isZero() ? 0 : d.Exponent - 1, plusSign, expDigits);
}

QString generalText(const FloatDigits& d, int precision, int expDigits, const TFormatSettings& settings)
{
    if (d.isZero()) return QStringLiteral("0");
    // Scientific when the value needs more integer digits than the precision or is below 0.0001:
    // 1e15 at precision 15 has Exponent 16 and prints "1E15", while 0.00001 has Exponent -4 and
    // prints "0.00001".
    if (d.Exponent > precision || d.Exponent < -4)
        return scientificText(d, precision, false, expDigits, false, settings);
    QString intPart;
    for (int i = 0; i < d.Exponent; ++i) intPart += QLatin1Char(d.digit(i));
    QString frac;
    for (int i = std::max(d.Exponent, 0); i < d.Digits.size(); ++i) frac += QLatin1Char(d.digit(i));
    // For Exponent below 0 the zeros between the point and the first digit are added: 0.05 has
    // Exponent -1, so "5" becomes "05" and the text "0.05".
    if (d.Exponent < 0) frac.prepend(QString(-d.Exponent, u'0'));
    QString text = (d.Negative ? QStringLiteral("-") : QString()) + (intPart.isEmpty() ? QStringLiteral("0") : intPart);
    if (!frac.isEmpty()) text += settings.DecimalSeparator + frac;
    return text;
}

QString generalText(double value, int precision, int expDigits, const TFormatSettings& settings)
{
    return generalText(FloatDigits::significant(value, precision), precision, expDigits, settings);
}

// Unsigned fixed text of d with `decimals` places, grouped when separator is set.
QString fixedText(const FloatDigits& d, int decimals, QChar separator, const TFormatSettings& settings)
{
    QString intPart;
    for (int i = 0; i < d.Exponent; ++i) intPart += QLatin1Char(d.digit(i));
    // Values below 1 still print a "0" before the point.
    if (intPart.isEmpty()) intPart = QStringLiteral("0");
    QString text = groupThousands(intPart, separator);
    if (decimals > 0) {
        text += settings.DecimalSeparator;
        for (int j = 0; j < decimals; ++j) text += QLatin1Char(d.digit(d.Exponent + j));
    }
    return text;
}

QString currencyText(const QString& number, bool negative, const TFormatSettings& s)
{
    // Out-of-range settings are held to the last form; in a form '$' stands for the currency
    // string, '1' for the number and every other character is copied.
    const char* form = negative ? NegativeCurrencyForms[std::clamp(s.NegCurrFormat, 0, 15)]
                                : PositiveCurrencyForms[std::clamp(s.CurrencyFormat, 0, 3)];
    QString text;
    for (const char* p = form; *p; ++p)
        text += *p == '$' ? s.CurrencyString : *p == '1' ? number : QString(QLatin1Char(*p));
    return text;
}

QString formatFloat(const QString& fmt, const Number& value, const TFormatSettings& settings)
{
    const QStringList sections = splitSections(fmt);
    // An empty format prints like FloatToStr, with 15 significant digits.
    if (sections.size() == 1 && sections[0].isEmpty())
        return value.extended ? FloatToStrExtended(value.value, settings) : generalText(double(value.value), 15, 0, settings);
    // The second section is used only for a negative value when it exists and is not empty; the
    // value is then negated and printed without a minus, since the section spells its own sign.
    const bool negativeSection = value.value < 0 && sections.size() >= 2 && !sections[1].isEmpty();
    const Section main = analysed(sections[negativeSection ? 1 : 0]);
    const Number shown{negativeSection ? -value.value : value.value, value.extended, value.script};
    Rendered rendered = SectionWriter(main, settings).write(shown, !negativeSection);
    // Script values take the zero section only when exactly 0; other values take it whenever they
    // round to zero in the chosen section.
    if ((value.script ? value.value == 0 : rendered.zero) && sections.size() == 3 && !sections[2].isEmpty())
        rendered = SectionWriter(analysed(sections[2]), settings).write(Number{0, false}, false);
    return rendered.text;
}
} // namespace

QString FormatFloat(const QString& fmt, double value, const TFormatSettings& settings)
{
    if (!std::isfinite(value)) return special(value);
    return formatFloat(fmt, Number{value, false}, settings);
}

QString ScriptFormatFloat(const QString& fmt, long double value, bool extended, const TFormatSettings& settings)
{
    // Non-finite checks come first so that the digit code is never given an infinity or NaN.
    if (!std::isfinite(value)) return special(double(value));
    return formatFloat(fmt, Number{value, extended, true}, settings);
}

QString FloatToStrExtended(long double value, const TFormatSettings& settings)
{
    if (!std::isfinite(value)) return special(double(value));
    return generalText(FloatDigits::significantExtended(value, 15), 15, 0, settings);
}

QString FloatToStr(double value, const TFormatSettings& settings)
{
    return FloatToStrF(value, ffGeneral, 15, 0, settings);
}

QString FloatToStrF(double value, TFloatFormat format, int precision, int digits, const TFormatSettings& settings)
{
    if (!std::isfinite(value)) return special(value);
    // Precision is held to 1..17 significant digits; the exponent and general forms take 0..4
    // exponent digits, the fixed forms 0..18 decimals.
    precision = std::clamp(precision, 1, 17);
    if (format == ffGeneral) return generalText(value, precision, std::clamp(digits, 0, 4), settings);
    if (format == ffExponent)
        return scientificText(FloatDigits::significant(value, precision), precision, true, std::clamp(digits, 0, 4),
                              true, settings);
    // Fixed forms: more integer digits than the precision fall back to the general form.
    digits = std::clamp(digits, 0, 18);
    const int exponent = FloatDigits::significant(value, precision).Exponent;
    // Example: 1e20 at precision 15 has Exponent 21 and falls back to the general form.
    if (exponent > precision) return generalText(value, precision, 0, settings);
    // Rounding stops at precision significant digits while fixedText still writes digits places:
    // 123.456 at precision 4 with 2 digits rounds at one decimal place.
    const FloatDigits d = FloatDigits::fixed(value, std::min(digits, precision - exponent));
    // Every fixed form except ffFixed groups thousands.
    const QChar separator = format == ffFixed ? QChar() : settings.ThousandSeparator;
    const QString number = fixedText(d, digits, separator, settings);
    // The currency form decides where the sign and currency string go, so the number is passed
    // unsigned.
    if (format == ffCurrency) return currencyText(number, d.Negative, settings);
    return d.Negative ? u'-' + number : number;
}
