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
  const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (AAppend ? O_APPEND : O_TRUNC);
  const int fd = ::open(QFile::encodeName(APath).constData(), flags, 0600);
  if (fd < 0) {
    AError = errno == ELOOP ? QStringLiteral("it is a symbolic link") : QString::fromLocal8Bit(std::strerror(errno));
    return false;
  }
  const QIODevice::OpenMode mode = QIODevice::WriteOnly | (AAppend ? QIODevice::Append : QIODevice::Truncate);
  if (!AFile.open(fd, mode, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    AError = AFile.errorString();
    return false;
  }
  return true;
}

bool WriteWholeFile(const QString& APath, const QByteArray& AData, QString& AError)
{
  if (IsSymbolicLink(APath)) {
    AError = QStringLiteral("it is a symbolic link");
    return false;
  }
  const QFileInfo info(APath);
  if (info.exists() && !info.isFile() && !info.isDir()) {
    // A device or pipe (/dev/stdout, /dev/full) is written as it is: there is no file to replace.
    QFile device(APath);
    if (!device.open(QIODevice::WriteOnly) || device.write(AData) != AData.size() || !device.flush()) {
      AError = device.errorString();
      return false;
    }
    return true;
  }
  QSaveFile file(APath);
  if (!file.open(QIODevice::WriteOnly) || file.write(AData) != AData.size() || !file.commit()) {
    AError = file.errorString();
    file.cancelWriting();
    return false;
  }
  return true;
}

bool IsSymbolicLink(const QString& APath) { return QFileInfo(APath).isSymLink(); }

void CreateFilesOwnerOnly() { ::umask(077); }
