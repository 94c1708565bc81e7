#pragma once
// Reading a file the user names (a configuration, a script, a template, an attachment) with bounds: it must
// be a regular file (a device, pipe or socket could block or never end) no larger than a limit, and it is
// opened without waiting.
#include "host/rtl/RtlExport.h"

#include <QByteArray>
#include <QString>

// The whole file APath into AData; false with the cause (a text without the file's name) when it is missing or
// unreadable, is no regular file, or holds more than AMaxBytes (also when it grows past them while read).
NWM_RTL_EXPORT bool ReadRegularFile(const QString& APath, qint64 AMaxBytes, QByteArray& AData, QString& ACause);
// The same, raising Exception "Cannot read the AWHAT 'APATH': cause". Raises Exception naming AWhat and the file when it is missing or unreadable, is no
// regular file, or holds more than AMaxBytes.
NWM_RTL_EXPORT QByteArray ReadRegularFile(const QString& APath, qint64 AMaxBytes, const QString& AWhat);
