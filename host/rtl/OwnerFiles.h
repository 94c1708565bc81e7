#pragma once
// Files the host writes for its user (outputs, logs, stores) are created owner-only and never written
// through a symbolic link: a link planted at the name could send the data anywhere the user may write.
#include "host/rtl/RtlExport.h"

#include <QByteArray>
#include <QString>

class QFile;

// Opens AFile on APath for writing (appending or truncating), creating it with mode 0600. A symbolic
// link at APath is refused. False with AError set when the file cannot be opened.
NWM_RTL_EXPORT bool OpenOwnerFile(QFile& AFile, const QString& APath, bool AAppend, QString& AError);
// Whether APath is a symbolic link (also a dangling one): writers that replace a file whole refuse it.
NWM_RTL_EXPORT bool IsSymbolicLink(const QString& APath);
// Writes AData as the whole file APath: into a new owner-only file beside it, which replaces APath only once
// every byte is written and flushed. A symbolic link at APath is refused. False with AError (the cause)
// when anything fails; then APath is as it was and nothing new is left behind. A device or pipe at APath is
// written directly.
NWM_RTL_EXPORT bool WriteWholeFile(const QString& APath, const QByteArray& AData, QString& AError);
// Makes every file and folder this process creates owner-only (umask 077); programs call it first.
NWM_RTL_EXPORT void CreateFilesOwnerOnly();
