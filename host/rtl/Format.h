#pragma once

#include "host/rtl/DateTime.h"
#include "host/rtl/RtlExport.h"

#include <QChar>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QMetaType>
#include <QVariantList>

// Number and date conventions for formatting and parsing. Date and time formats use the run-time's own
// letters (d m y h n s z, "am/pm"), not Qt's. Day names start with Sunday.
struct NWM_RTL_EXPORT TFormatSettings
{
    QChar DecimalSeparator = QLatin1Char('.');
    QChar ThousandSeparator = QLatin1Char(','); // a null QChar: no grouping
    QChar DateSeparator = QLatin1Char('-');
    QChar TimeSeparator = QLatin1Char(':');
    QString ShortDateFormat;
    QString LongDateFormat;
    QString ShortTimeFormat;
    QString LongTimeFormat;
    QString TimeAMString = QStringLiteral("AM");
    QString TimePMString = QStringLiteral("PM");
    QString CurrencyString;
    // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $"; NegCurrFormat as the run-time numbers its 16 forms.
    int CurrencyFormat = 0;
    int NegCurrFormat = 0;
    int CurrencyDecimals = 2;
    QStringList ShortMonthNames; // 12
    QStringList LongMonthNames;  // 12
    QStringList ShortDayNames;   // 7, Sunday first
    QStringList LongDayNames;    // 7, Sunday first

    static TFormatSettings English();
    static TFormatSettings German();
    // "." decimal, "," thousands, ISO dates: for exchange files, whatever the user's locale.
    static TFormatSettings Invariant();
    static TFormatSettings FromLocale(const QLocale& locale);
};

enum TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// Format strings such as "0.00", "#,##0.00", "0.###", "0.00E+00", '0.00" %"', with up to three sections
// (positive;negative;zero). Rounds half away from zero on the double's exact value.
NWM_RTL_EXPORT QString FormatFloat(const QString& fmt, double value, const TFormatSettings& settings);
// FormatFloat as the dialect's run-time prints, for scripts: a double as above, an extended-precision
// value (extended) from its 17 significant digits rounded half up again at the places shown; a value
// that is not 0 but rounds to 0 keeps its sign and every decimal place ("-0.00" for -0.001 in "0.##"),
// and only an exact 0 takes the zero section.
NWM_RTL_EXPORT QString ScriptFormatFloat(const QString& fmt, long double value, bool extended,
                                         const TFormatSettings& settings);

// Widths, precisions and digit counts come from scripts as well: one item is never padded past this
// many characters (a larger one raises EConvertError rather than exhausting memory).
constexpr int MaxFormatWidth = 1 << 24;

// A Currency amount for Format (QVariant::fromValue): a 64-bit count of ten-thousandths. %e and %g
// print it from its own digits as the dialect's run-time does (17 significant digits for %e, up to 19 for
// %g, rounded half up); every other conversion takes CurrencyForPrinting of it.
struct TCurrencyArg
{
    qint64 scaled = 0;
};
// The Double nearest the amount, moved one step away from zero where it falls nearer zero, so that
// printing it at fewer places rounds ties away from zero as the dialect's run-time does.
NWM_RTL_EXPORT double CurrencyForPrinting(qint64 scaled);

// %[index:][-][width][.prec]type with types s d u x e f g n m and %%; index, width and precision may be *.
// Raises EConvertError naming the format and the argument when an argument is missing or mistyped, or
// a width or precision exceeds MaxFormatWidth, and for a Currency amount whose %e or %g rounding carries
// into a new leading digit (9.9999 as %.2e), which the dialect's run-time prints with a wrong exponent.
NWM_RTL_EXPORT QString Format(const QString& fmt, const QVariantList& args, const TFormatSettings& settings);

// Letters: c d dd ddd dddd ddddd dddddd m mm mmm mmmm yy yyyy h hh n nn s ss z zzz t tt am/pm a/p ampm
// / : and quoted literal text.
NWM_RTL_EXPORT QString FormatDateTime(const QString& fmt, TDateTime value, const TFormatSettings& settings);
NWM_RTL_EXPORT QString DateToStr(TDateTime value, const TFormatSettings& settings);
NWM_RTL_EXPORT QString TimeToStr(TDateTime value, const TFormatSettings& settings);
NWM_RTL_EXPORT QString DateTimeToStr(TDateTime value, const TFormatSettings& settings);

// General format with 15 significant digits.
NWM_RTL_EXPORT QString FloatToStr(double value, const TFormatSettings& settings = TFormatSettings::Invariant());
// 15 significant digits of an extended-precision value's exact value, rounded half away from zero.
NWM_RTL_EXPORT QString FloatToStrExtended(long double value, const TFormatSettings& settings);
NWM_RTL_EXPORT QString FloatToStrF(double value, TFloatFormat format, int precision, int digits,
                                   const TFormatSettings& settings = TFormatSettings::Invariant());
NWM_RTL_EXPORT QString IntToStr(qint64 value);
// Raises EConvertError when digits exceeds MaxFormatWidth.
NWM_RTL_EXPORT QString IntToHex(qint64 value, int digits);

// Parsing takes surrounding blanks, the settings' decimal separator and an exponent, no thousands
// separators. The plain forms raise EConvertError naming the text.
NWM_RTL_EXPORT bool TryStrToFloat(const QString& text, double& value,
                                  const TFormatSettings& settings = TFormatSettings::Invariant());
NWM_RTL_EXPORT double StrToFloat(const QString& text, const TFormatSettings& settings = TFormatSettings::Invariant());
NWM_RTL_EXPORT double StrToFloatDef(const QString& text, double def,
                                    const TFormatSettings& settings = TFormatSettings::Invariant());

// Decimal, or hexadecimal after "$" or "0x".
NWM_RTL_EXPORT bool TryStrToInt(const QString& text, int& value);
NWM_RTL_EXPORT bool TryStrToInt64(const QString& text, qint64& value);
NWM_RTL_EXPORT int StrToInt(const QString& text);
NWM_RTL_EXPORT qint64 StrToInt64(const QString& text);
NWM_RTL_EXPORT int StrToIntDef(const QString& text, int def);
NWM_RTL_EXPORT qint64 StrToInt64Def(const QString& text, qint64 def);

Q_DECLARE_METATYPE(TCurrencyArg)
