/*
 * Renders a TDateTime as text from a format made of letter runs, quoted literals and separators.
 * partsOf decodes the value once into Parts. DateTimeWriter then walks the format: matchesAmPm
 * takes AM/PM markers first, runLength measures each run of one letter in either case, and
 * writeToken prints a number or a settings name for it, or calls write again for one of the
 * settings' own formats, going at most MaxNesting levels deeper. Any AM/PM marker anywhere in the
 * format puts every hour token on the 12-hour clock, and an empty format means "c".
 */
#include "host/rtl/Format.h"

// FormatDateTime and the date and time texts built on it.

namespace {
// The settings' own formats are expanded inside a format; the limit stops a format that names itself.
constexpr int MaxNesting = 3;

// The decoded value, read once so that every token, nested formats included, prints from the same
// fields.
struct Parts
{
    int year, month, day, hour, minute, second, msec, dayOfWeek; // dayOfWeek 1 = Sunday
    bool hasTime;
};

Parts partsOf(TDateTime value)
{
    Parts p{};
    DecodeDateTime(value, p.year, p.month, p.day, p.hour, p.minute, p.second, p.msec);
    p.dayOfWeek = DayOfWeek(value);
    // False only at exactly midnight; "c" then leaves the time out.
    p.hasTime = p.hour || p.minute || p.second || p.msec;
    return p;
}

// Pads to at least width digits and never truncates: number(7, 2) gives "07", number(123, 1) gives
// "123".
QString number(int value, int width) { return QString::number(value).rightJustified(width, u'0'); }

QString nameAt(const QStringList& names, int index)
{
    // One-based as the name lists are stored; an index outside 1..size gives an empty string
    // rather than failing.
    return index >= 1 && index <= names.size() ? names[index - 1] : QString();
}

class DateTimeWriter
{
public:
    DateTimeWriter(const Parts& parts, const TFormatSettings& settings) : P(parts), FS(settings) {}

    QString write(const QString& fmt, int depth = 0)
    {
        QString out;
        // Decided once for the whole format, so "hh" already prints 12-hour when the marker comes
        // later, as in "hh:nn am/pm".
        const bool twelveHour = hasAmPm(fmt);
        // Whether the last letter token was an hour, which makes a following "m" run print minutes
        // instead of the month.
        bool lastWasHour = false;
        for (qsizetype i = 0; i < fmt.size();) {
            const QChar c = fmt[i];
            const QChar lower = c.toLower();
            // Quoted text is copied without its quotes; with no closing quote the rest of the
            // format is literal, and i = size + 1 ends the loop.
            if (c == u'"' || c == u'\'') {
                const qsizetype close = fmt.indexOf(c, i + 1);
                const qsizetype end = close < 0 ? fmt.size() : close;
                out += fmt.mid(i + 1, end - i - 1);
                i = end + 1;
                continue;
            }
            // Tried before runs are measured, so the "m" inside "am/pm" or "ampm" is never read as
            // a month or minute token.
            if (matchesAmPm(fmt, i, out)) continue;
            const int count = int(runLength(fmt, i, lower));
            // A character that is no token is copied alone and only one position is skipped, even
            // when it repeats.
            if (!writeToken(out, lower, count, twelveHour, lastWasHour, depth)) {
                out += c;
                i += 1;
                continue;
            }
            // Only letters update the flag, so the ':' in "hh:mm" keeps it set and "mm" prints
            // minutes, while a 'd' or 'n' in between clears it.
            if (lower.isLetter()) lastWasHour = lower == u'h';
            i += count;
        }
        return out;
    }

private:
    // Case-insensitive, so "Dd" is one run of two; at least 1, since fmt[i] itself matches.
    static qsizetype runLength(const QString& fmt, qsizetype i, QChar lower)
    {
        qsizetype n = 1;
        while (i + n < fmt.size() && fmt[i + n].toLower() == lower) ++n;
        return n;
    }

    static bool hasAmPm(const QString& fmt)
    {
        return fmt.contains(QLatin1String("am/pm"), Qt::CaseInsensitive)
               || fmt.contains(QLatin1String("a/p"), Qt::CaseInsensitive)
               || fmt.contains(QLatin1String("ampm"), Qt::CaseInsensitive);
    }

    // "am/pm" and "a/p" write the half they name as spelled in the format; "ampm" the settings' texts.
    bool matchesAmPm(const QString& fmt, qsizetype& i, QString& out) const
    {
        const bool pm = P.hour >= 12;
        const QStringView rest = QStringView(fmt).mid(i);
        if (rest.startsWith(QLatin1String("am/pm"), Qt::CaseInsensitive)) {
            // The half is copied as spelled in the format: at 14:00 "AM/PM" writes "PM" and
            // "am/pm" writes "pm".
            out += pm ? rest.mid(3, 2) : rest.mid(0, 2);
            i += 5;
        } else if (rest.startsWith(QLatin1String("a/p"), Qt::CaseInsensitive)) {
            out += pm ? rest.mid(2, 1) : rest.mid(0, 1);
            i += 3;
        } else if (rest.startsWith(QLatin1String("ampm"), Qt::CaseInsensitive)) {
            out += pm ? FS.TimePMString : FS.TimeAMString;
            i += 4;
        } else {
            return false;
        }
        return true;
    }

    // Answers false for a character that is not a token; the caller copies it.
    bool writeToken(QString& out, QChar lower, int count, bool twelveHour, bool lastWasHour, int depth)
    {
        switch (lower.unicode()) {
        // "y" and "yy" both give the last two digits (2024 prints "24"); three or more letters
        // give the year padded to four.
        case u'y': out += count <= 2 ? number(P.year % 100, 2) : number(P.year, 4); return true;
        case u'm':
            if (lastWasHour)
                out += number(P.minute, count >= 2 ? 2 : 1);
            else
                out += monthText(count);
            return true;
        case u'd': out += dayText(count, depth); return true;
        // Maps hour 0 to 12, 12 to 12 and 13 to 1: (0 + 11) % 12 + 1 = 12 and (13 + 11) % 12 + 1 =
        // 1.
        case u'h': out += number(twelveHour ? (P.hour + 11) % 12 + 1 : P.hour, count >= 2 ? 2 : 1); return true;
        case u'n': out += number(P.minute, count >= 2 ? 2 : 1); return true;
        case u's': out += number(P.second, count >= 2 ? 2 : 1); return true;
        case u'z': out += number(P.msec, count >= 3 ? 3 : 1); return true;
        // A single "t" gives the short time format; "tt" or longer gives the long one.
        case u't': out += nested(count == 1 ? FS.ShortTimeFormat : FS.LongTimeFormat, depth); return true;
        case u'c': out += dateAndTime(depth); return true;
        // A run repeats the settings' separator, so "//" writes it twice.
        case u'/': out += QString(count, FS.DateSeparator); return true;
        case u':': out += QString(count, FS.TimeSeparator); return true;
        default: return false;
        }
    }

    QString monthText(int count) const
    {
        // "m" gives the month unpadded, "mm" padded to two, "mmm" the short name and four or more
        // letters the long name.
        if (count <= 2) return number(P.month, count);
        return nameAt(count == 3 ? FS.ShortMonthNames : FS.LongMonthNames, P.month);
    }

    QString dayText(int count, int depth)
    {
        switch (count) {
        case 1:
        case 2: return number(P.day, count);
        case 3: return nameAt(FS.ShortDayNames, P.dayOfWeek);
        case 4: return nameAt(FS.LongDayNames, P.dayOfWeek);
        // Five letters give the short date format and six or more the long date format, each
        // written as a nested format.
        case 5: return nested(FS.ShortDateFormat, depth);
        default: return nested(FS.LongDateFormat, depth);
        }
    }

    // The short date, and the long time unless it is midnight.
    QString dateAndTime(int depth)
    {
        QString text = nested(FS.ShortDateFormat, depth);
        if (P.hasTime) text += u' ' + nested(FS.LongTimeFormat, depth);
        return text;
    }

    // Depth 0 is the caller's format; once depth reaches MaxNesting a further nested format writes
    // nothing, so a settings format that names itself stops after three expansions.
    QString nested(const QString& fmt, int depth) { return depth < MaxNesting ? write(fmt, depth + 1) : QString(); }

    // References only: the writer lives inside one FormatDateTime call, within the lifetime of its
    // Parts and settings.
    const Parts& P;
    const TFormatSettings& FS;
};
} // namespace

QString FormatDateTime(const QString& fmt, TDateTime value, const TFormatSettings& settings)
{
    // An empty format falls back to "c", the short date plus the long time when the value has a
    // time.
    return DateTimeWriter(partsOf(value), settings).write(fmt.isEmpty() ? QStringLiteral("c") : fmt);
}

QString DateToStr(TDateTime value, const TFormatSettings& settings)
{
    // The short date format alone, so any time of day is not printed.
    return FormatDateTime(settings.ShortDateFormat, value, settings);
}

QString TimeToStr(TDateTime value, const TFormatSettings& settings)
{
    // The long time format alone, so the date part is not printed.
    return FormatDateTime(settings.LongTimeFormat, value, settings);
}

QString DateTimeToStr(TDateTime value, const TFormatSettings& settings)
{
    // Same as an empty format: the short date, and the long time unless the value is exactly
    // midnight.
    return FormatDateTime(QStringLiteral("c"), value, settings);
}
