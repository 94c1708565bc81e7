#pragma once

#include "host/rtl/RtlExport.h"
#include "host/rtl/TSortedIntegerList.h"

#include <QList>
#include <QString>
#include <QStringList>

// name=value lines; names compare without regard to case. A line without "=" has an empty name.
NWM_RTL_EXPORT int IndexOfName(const QStringList& list, const QString& name);
NWM_RTL_EXPORT QString Values(const QStringList& list, const QString& name);
// An empty value removes the line; a new name is appended.
NWM_RTL_EXPORT void SetValue(QStringList& list, const QString& name, const QString& value);
NWM_RTL_EXPORT QString Names(const QStringList& list, int index);
NWM_RTL_EXPORT QString ValueFromIndex(const QStringList& list, int index);

// Joined with the delimiter; items holding a blank or control character, the delimiter or the quote
// are quoted (quotes doubled). The split undoes it; without strictDelimiter blanks also separate items.
NWM_RTL_EXPORT QString CommaText(const QStringList& list);
NWM_RTL_EXPORT QStringList SplitCommaText(const QString& text);
NWM_RTL_EXPORT QString DelimitedText(const QStringList& list, QChar delimiter = QLatin1Char(','),
                                     QChar quote = QLatin1Char('"'), bool strictDelimiter = false);
NWM_RTL_EXPORT QStringList SplitDelimitedText(const QString& text, QChar delimiter = QLatin1Char(','),
                                              QChar quote = QLatin1Char('"'), bool strictDelimiter = false);
