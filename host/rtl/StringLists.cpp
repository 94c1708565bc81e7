#include "host/rtl/StringLists.h"

#include <algorithm>

namespace {
constexpr QChar NameValueSeparator = QLatin1Char('=');

bool isBlank(QChar c) { return c.unicode() <= u' '; }

// Quotes an item that holds the quote, the delimiter or (unless strict) a blank or control character.
QString quotedIfNeeded(const QString& item, QChar delimiter, QChar quote, bool strictDelimiter)
{
    const bool needsQuotes = std::any_of(item.cbegin(), item.cend(), [&](QChar c) {
        return c == delimiter || c == quote || c.isNull() || (!strictDelimiter && isBlank(c));
    });
    if (!needsQuotes) return item;
    QString doubled = item;
    doubled.replace(quote, QString(2, quote));
    return quote + doubled + quote;
}

// Reads a quoted item starting at pos (on the opening quote); a doubled quote is one quote character.
// An unterminated quote takes the rest of the text.
QString readQuoted(const QString& text, qsizetype& pos, QChar quote)
{
    QString item;
    for (++pos; pos < text.size(); ++pos) {
        if (text[pos] != quote) {
            item += text[pos];
        } else if (pos + 1 < text.size() && text[pos + 1] == quote) {
            item += quote;
            ++pos;
        } else {
            ++pos;
            break;
        }
    }
    return item;
}

void skipBlanks(const QString& text, qsizetype& pos)
{
    while (pos < text.size() && isBlank(text[pos])) ++pos;
}
} // namespace

int IndexOfName(const QStringList& list, const QString& name)
{
    for (int i = 0; i < list.size(); ++i)
        if (Names(list, i).compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

QString Values(const QStringList& list, const QString& name)
{
    const int index = IndexOfName(list, name);
    return index >= 0 ? ValueFromIndex(list, index) : QString();
}

void SetValue(QStringList& list, const QString& name, const QString& value)
{
    const int index = IndexOfName(list, name);
    if (value.isEmpty()) {
        if (index >= 0) list.removeAt(index);
    } else if (index >= 0) {
        list[index] = name + NameValueSeparator + value;
    } else {
        list.append(name + NameValueSeparator + value);
    }
}

QString Names(const QStringList& list, int index)
{
    const QString& line = list.at(index);
    const qsizetype at = line.indexOf(NameValueSeparator);
    return at >= 0 ? line.left(at) : QString();
}

QString ValueFromIndex(const QStringList& list, int index)
{
    const QString& line = list.at(index);
    const qsizetype at = line.indexOf(NameValueSeparator);
    return at >= 0 ? line.mid(at + 1) : QString();
}

QString CommaText(const QStringList& list) { return DelimitedText(list); }

QStringList SplitCommaText(const QString& text) { return SplitDelimitedText(text); }

QString DelimitedText(const QStringList& list, QChar delimiter, QChar quote, bool strictDelimiter)
{
    // A lone empty item is written as an empty quoted string, else it would read back as no item at all.
    if (list.size() == 1 && list.first().isEmpty()) return QString(2, quote);
    QStringList items;
    items.reserve(list.size());
    for (const QString& item : list) items.append(quotedIfNeeded(item, delimiter, quote, strictDelimiter));
    return items.join(delimiter);
}

QStringList SplitDelimitedText(const QString& text, QChar delimiter, QChar quote, bool strictDelimiter)
{
    QStringList result;
    qsizetype pos = 0;
    if (!strictDelimiter) skipBlanks(text, pos);
    while (pos < text.size()) {
        if (text[pos] == quote) {
            result.append(readQuoted(text, pos, quote));
        } else {
            const qsizetype start = pos;
            while (pos < text.size() && text[pos] != delimiter && (strictDelimiter || !isBlank(text[pos]))) ++pos;
            result.append(text.mid(start, pos - start));
        }
        if (!strictDelimiter) skipBlanks(text, pos);
        if (pos < text.size() && text[pos] == delimiter) {
            ++pos;
            if (pos == text.size()) result.append(QString()); // a trailing delimiter ends an empty item
            if (!strictDelimiter) skipBlanks(text, pos);
        }
    }
    return result;
}
