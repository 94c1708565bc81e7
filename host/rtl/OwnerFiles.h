#pragma once
// Files the host writes for its user (outputs, logs, stores) are created owner-only and never written
// through a symbolic link: a link planted at the name could send the data anywhere the user may write.
#include "host/rtl/RtlExport.h"

#include <QByteArray>
#include <QString>

#include <memory>

class QFile;
class QIODevice;
class QSaveFile;

// Opens AFile on APath for writing (appending or truncating), creating it with mode 0600. A symbolic
// link at APath is refused. False with AError set when the file cannot be opened.
NWM_RTL_EXPORT bool OpenOwnerFile(QFile& AFile, const QString& APath, bool AAppend, QString& AError);
// Whether APath is a symbolic link (also a dangling one): writers that replace a file whole refuse it.
NWM_RTL_EXPORT bool IsSymbolicLink(const QString& APath);
// A file written whole: into a new owner-only file beside APath, which replaces APath only when Commit finds
// every byte written and flushed; Cancel, or destruction without Commit, leaves APath as it was and nothing
// new behind. A symbolic link at APath is refused; a device or pipe (/dev/full, /dev/stdout) is written
// directly (there is no file to replace) and its failure reported by Commit.
class NWM_RTL_EXPORT TWholeFileOutput {
public:
  explicit TWholeFileOutput(QString APath);
  ~TWholeFileOutput();
  TWholeFileOutput(const TWholeFileOutput&) = delete;
  TWholeFileOutput& operator=(const TWholeFileOutput&) = delete;

  bool Open(QString& AError);
  QIODevice* Device() const;
  bool Commit(QString& AError);
  void Cancel();

private:
  QString FPath;
  std::unique_ptr<QSaveFile> FFile;
  std::unique_ptr<QFile> FDevice;
};
// Writes AData as the whole file APath through TWholeFileOutput; false with AError (the cause).
NWM_RTL_EXPORT bool WriteWholeFile(const QString& APath, const QByteArray& AData, QString& AError);
// Copies the file ASource as the whole file APath through TWholeFileOutput; false with AError (the cause).
NWM_RTL_EXPORT bool CopyToWholeFile(const QString& ASource, const QString& APath, QString& AError);
// Makes every file and folder this process creates owner-only (umask 077); programs call it first.
NWM_RTL_EXPORT void CreateFilesOwnerOnly();
