/*
 * Builds TFormatSettings values: three fixed presets and one read from a QLocale. FromLocale first
 * runs Qt's date and time patterns through fromQtFormat, then takes the date and time separators
 * from the translated patterns, so those steps must stay in that order. Currency form indexes come
 * from rendering 1 and -1 through the locale and matching that text against the templates of the
 * run-time's form tables. Name lists are filled in the run-time's order: months from January, days
 * from Sunday.
 */
#include "host/rtl/Format.h"

#include "host/rtl/CurrencyForms.h"

#include <cmath>

namespace {
const QStringList EnglishLongMonths{"January", "February", "March",     "April",   "May",      "June",
                                    "July",    "August",   "September", "October", "November", "December"};
const QStringList EnglishShortMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const QStringList EnglishLongDays{"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const QStringList EnglishShortDays{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// Takes the settings by value and returns the copy with the four English name lists set. Every
// other field keeps what the argument held, which both callers pass as a default-constructed
// value.
TFormatSettings withEnglishNames(TFormatSettings s)
{
    s.LongMonthNames = EnglishLongMonths;
    s.ShortMonthNames = EnglishShortMonths;
    s.LongDayNames = EnglishLongDays;
    s.ShortDayNames = EnglishShortDays;
    return s;
}

// Qt's date and time format letters turned into the run-time's: M is the month, m the minute (n),
// H the hour, AP the half of the day; quoted text stays quoted.
QString fromQtFormat(const QString& qt)
{
    QString out;
    for (qsizetype i = 0; i < qt.size(); ++i) {
        const QChar c = qt[i];
        // Text in single quotes is copied inside double quotes. A quote with no closing one runs
        // to the end, e.g. "h 'Uhr" gives h "Uhr".
        if (c == u'\'') {
            const qsizetype close = qt.indexOf(u'\'', i + 1);
            const qsizetype end = close < 0 ? qt.size() : close;
            out += u'"' + qt.mid(i + 1, end - i - 1) + u'"';
            // i lands on the closing quote, so the loop's ++i steps past it.
            i = end;
        } else if (c == u'M') {
            out += u'm';
        } else if (c == u'm') {
            out += u'n';
        } else if (c == u'H') {
            out += u'h';
        } else if (c.toLower() == u'a') {
            out += QStringLiteral("ampm");
            if (i + 1 < qt.size() && qt[i + 1].toLower() == u'p') ++i;
        } else if (c == u't') {
            continue; // time zone: TDateTime has none
        } else {
            out += c;
        }
    }
    // Trimming drops the blank that a removed time zone letter leaves behind: "HH:mm:ss t" gives
    // "hh:nn:ss".
    return out.trimmed();
}

// Finds the first character that is not a letter, a blank or the double quote that fromQtFormat
// puts around literal text. "dd.mm.yyyy" gives '.' and "hh:nn:ss" gives ':'; a pattern of only
// letters and blanks gives the fallback.
QChar firstSeparator(const QString& fmt, QChar fallback)
{
    for (QChar c : fmt)
        if (!c.isLetter() && !c.isSpace() && c != u'"') return c;
    return fallback;
}

// Which of the run-time's currency forms the locale writes for 1 and -1.
template<size_t N>
int currencyForm(const QLocale& locale, const QString& symbol, double value, const char* const (&forms)[N])
{
    // The locale's text for 1 with no decimals replaces the template's 1, and the symbol replaces
    // its $. The locale's no-break and narrow no-break spaces are first turned into plain blanks,
    // so templates written with ordinary spaces can match.
    const QString number = locale.toString(std::abs(value), 'f', 0);
    QString written = locale.toCurrencyString(value, symbol, 0);
    written.replace(QChar::Nbsp, u' ').replace(QChar(0x202F), u' ');
    for (int i = 0; i < int(N); ++i) {
        QString form = QString::fromLatin1(forms[i]);
        // The first template that equals the written text after replacement gives the index. When
        // none matches, the answer is 1 for negatives and 0 for positives.
        if (form.replace(u'$', symbol).replace(u'1', number) == written) return i;
    }
    return value < 0 ? 1 : 0;
}
} // namespace

// Uses English names, dates as yyyy-mm-dd, 24-hour times, and the generic currency sign U+00A4 in
// place of a real symbol. Fields not set here keep their defaults.
TFormatSettings TFormatSettings::Invariant()
{
    TFormatSettings s = withEnglishNames({});
    s.ShortDateFormat = QStringLiteral("yyyy-mm-dd");
    s.LongDateFormat = QStringLiteral("yyyy-mm-dd");
    s.ShortTimeFormat = QStringLiteral("hh:nn");
    s.LongTimeFormat = QStringLiteral("hh:nn:ss");
    s.CurrencyString = QStringLiteral("\u00A4");
    return s;
}

// Uses English names with day-first dates. Currency form 0 and negative form 1 are indexes into
// the run-time's currency form tables.
TFormatSettings TFormatSettings::English()
{
    TFormatSettings s = withEnglishNames({});
    s.DateSeparator = u'/';
    s.ShortDateFormat = QStringLiteral("dd/mm/yyyy");
    s.LongDateFormat = QStringLiteral("dddd, d mmmm yyyy");
    s.ShortTimeFormat = QStringLiteral("hh:nn");
    s.LongTimeFormat = QStringLiteral("hh:nn:ss");
    s.CurrencyString = QStringLiteral("\u20AC");
    s.CurrencyFormat = 0;
    s.NegCurrFormat = 1;
    return s;
}

// The German separators swap the English ones: ',' for decimals, '.' for thousands and dates. The
// names are set directly because withEnglishNames is not used here.
TFormatSettings TFormatSettings::German()
{
    TFormatSettings s;
    s.DecimalSeparator = u',';
    s.ThousandSeparator = u'.';
    s.DateSeparator = u'.';
    s.ShortDateFormat = QStringLiteral("dd.mm.yyyy");
    s.LongDateFormat = QStringLiteral("dddd, d. mmmm yyyy");
    s.ShortTimeFormat = QStringLiteral("hh:nn");
    s.LongTimeFormat = QStringLiteral("hh:nn:ss");
    s.CurrencyString = QStringLiteral("\u20AC");
    s.CurrencyFormat = 3;
    s.NegCurrFormat = 8;
    s.LongMonthNames = QStringList{"Januar", "Februar", "M\u00E4rz", "April",   "Mai",      "Juni",
                                   "Juli",   "August",  "September", "Oktober", "November", "Dezember"};
    s.ShortMonthNames =
        QStringList{"Jan", "Feb", "M\u00E4r", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
    s.LongDayNames = QStringList{"Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"};
    s.ShortDayNames = QStringList{"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"};
    return s;
}

TFormatSettings TFormatSettings::FromLocale(const QLocale& locale)
{
    TFormatSettings s;
    s.DecimalSeparator = locale.decimalPoint().front();
    const QString group = locale.groupSeparator();
    // The thousands separator is a null QChar when the locale omits grouping or names no group
    // separator.
    s.ThousandSeparator =
        (locale.numberOptions() & QLocale::OmitGroupSeparator) || group.isEmpty() ? QChar() : group.front();
    s.ShortDateFormat = fromQtFormat(locale.dateFormat(QLocale::ShortFormat));
    s.LongDateFormat = fromQtFormat(locale.dateFormat(QLocale::LongFormat));
    s.ShortTimeFormat = fromQtFormat(locale.timeFormat(QLocale::ShortFormat));
    s.LongTimeFormat = fromQtFormat(locale.timeFormat(QLocale::LongFormat));
    // Both separators come from the patterns translated above, e.g. "dd.mm.yyyy" gives '.'. The
    // fallbacks apply only to patterns with no punctuation.
    s.DateSeparator = firstSeparator(s.ShortDateFormat, u'/');
    s.TimeSeparator = firstSeparator(s.LongTimeFormat, u':');
    s.TimeAMString = locale.amText();
    s.TimePMString = locale.pmText();
    s.CurrencyString = locale.currencySymbol();
    s.CurrencyFormat = currencyForm(locale, s.CurrencyString, 1, PositiveCurrencyForms);
    s.NegCurrFormat = currencyForm(locale, s.CurrencyString, -1, NegativeCurrencyForms);
    // Qt numbers months from 1, so index 0 of each list holds the first month.
    for (int month = 1; month <= 12; ++month) {
        s.LongMonthNames.append(locale.monthName(month, QLocale::LongFormat));
        s.ShortMonthNames.append(locale.monthName(month, QLocale::ShortFormat));
    }
    for (int day : {7, 1, 2, 3, 4, 5, 6}) { // Qt counts from Monday, the run-time from Sunday
        s.LongDayNames.append(locale.dayName(day, QLocale::LongFormat));
        s.ShortDayNames.append(locale.dayName(day, QLocale::ShortFormat));
    }
    return s;
}
