/*
 * Writes the user's files without following symbolic links. OpenOwnerFile opens with O_NOFOLLOW
 * and mode 0600 for streaming writes. TWholeFileOutput replaces a file whole through QSaveFile, or
 * writes a device in place. The whole-file path runs Open, writes to Device, then Commit or
 * Cancel; WriteWholeFile and CopyToWholeFile keep that order, and any early return cancels through
 * the destructor.
 */
#include "host/rtl/OwnerFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool OpenOwnerFile(QFile& AFile, const QString& APath, bool AAppend, QString& AError)
{
  // O_NOFOLLOW makes open fail with ELOOP when the last path component is a link; mode 0600
  // applies only when the file is created.
  const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (AAppend ? O_APPEND : O_TRUNC);
  const int fd = ::open(QFile::encodeName(APath).constData(), flags, 0600);
  if (fd < 0) {
    AError = errno == ELOOP ? QStringLiteral("it is a symbolic link") : QString::fromLocal8Bit(std::strerror(errno));
    return false;
  }
  const QIODevice::OpenMode mode = QIODevice::WriteOnly | (AAppend ? QIODevice::Append : QIODevice::Truncate);
  // With AutoCloseHandle the descriptor closes with AFile; when this open fails, it is closed here
  // instead.
  if (!AFile.open(fd, mode, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    AError = AFile.errorString();
    return false;
  }
  return true;
}

TWholeFileOutput::TWholeFileOutput(QString APath) : FPath(std::move(APath)) {}

TWholeFileOutput::~TWholeFileOutput() { Cancel(); }

bool TWholeFileOutput::Open(QString& AError)
{
  if (IsSymbolicLink(FPath)) {
    AError = QStringLiteral("it is a symbolic link");
    return false;
  }
  const QFileInfo info(FPath);
  // Something that exists but is neither a file nor a folder, such as a device or pipe, cannot be
  // replaced by a rename, so it is written in place.
  if (info.exists() && !info.isFile() && !info.isDir()) {
    FDevice = std::make_unique<QFile>(FPath);
    if (FDevice->open(QIODevice::WriteOnly))
      return true;
    AError = FDevice->errorString();
    FDevice.reset();
    return false;
  }
  FFile = std::make_unique<QSaveFile>(FPath);
  if (FFile->open(QIODevice::WriteOnly))
    return true;
  AError = FFile->errorString();
  FFile.reset();
  return false;
}

QIODevice* TWholeFileOutput::Device() const
{
  return FFile ? static_cast<QIODevice*>(FFile.get()) : FDevice.get();
}

bool TWholeFileOutput::Commit(QString& AError)
{
  bool ok = false;
  if (FFile) {
    // The last bytes are still in the file's buffer: QSaveFile::commit writes them while closing and replaces
    // the target even when that write fails (a full disk), so they are written and synced here first and the
    // target is replaced only when both succeeded.
    ok = FFile->flush() && FFile->error() == QFileDevice::NoError;
    if (!ok)
      AError = FFile->errorString();
    // EINVAL or EROFS mean the file does not support syncing, and the flushed data is then taken
    // as written.
    if (ok && ::fsync(FFile->handle()) != 0 && errno != EINVAL && errno != EROFS) {
      ok = false;
      AError = QString::fromLocal8Bit(std::strerror(errno));
    }
    if (ok && !FFile->commit()) {
      ok = false;
      AError = FFile->errorString();
    }
    // cancelWriting drops the temporary file, so the target stays as it was after any failed step.
    if (!ok)
      FFile->cancelWriting();
    FFile.reset();
  } else if (FDevice) {
    // A device has no temporary file to sync or rename, so a flush error is all Commit can report.
    ok = FDevice->flush() && FDevice->error() == QFileDevice::NoError;
    if (!ok)
      AError = FDevice->errorString();
    FDevice.reset();
  }
  return ok;
}

void TWholeFileOutput::Cancel()
{
  if (FFile)
    FFile->cancelWriting();
  FFile.reset();
  FDevice.reset();
}

bool WriteWholeFile(const QString& APath, const QByteArray& AData, QString& AError)
{
  TWholeFileOutput out(APath);
  if (!out.Open(AError))
    return false;
  if (out.Device()->write(AData) != AData.size()) {
    AError = out.Device()->errorString();
    return false;
  }
  return out.Commit(AError);
}

bool CopyToWholeFile(const QString& ASource, const QString& APath, QString& AError)
{
  QFile source(ASource);
  if (!source.open(QIODevice::ReadOnly)) {
    AError = QStringLiteral("cannot read '%1': %2").arg(ASource, source.errorString());
    return false;
  }
  TWholeFileOutput out(APath);
  if (!out.Open(AError))
    return false;
  // The copy goes in blocks of 1 << 20 bytes, so a large source is never held in memory whole.
  QByteArray block(1 << 20, Qt::Uninitialized);
  for (qint64 read; (read = source.read(block.data(), block.size())) != 0;) {
    if (read < 0) {
      AError = QStringLiteral("cannot read '%1': %2").arg(ASource, source.errorString());
      return false;
    }
    if (out.Device()->write(block.constData(), read) != read) {
      AError = out.Device()->errorString();
      return false;
    }
  }
  return out.Commit(AError);
}

bool IsSymbolicLink(const QString& APath) { return QFileInfo(APath).isSymLink(); }

// umask 077 clears the group and other bits from every mode the process creates afterwards, so
// 0666 becomes 0600.
void CreateFilesOwnerOnly() { ::umask(077); }
