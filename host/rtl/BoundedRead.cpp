/*
 * Reads a whole file under a byte limit with POSIX calls: the descriptor is opened without
 * blocking, checked as a regular file by fstat on that same descriptor, sized against the limit,
 * then read in 64 KiB chunks. The throwing overload wraps the boolean one.
 */
#include "host/rtl/BoundedRead.h"

#include "host/rtl/Exceptions.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool ReadRegularFile(const QString& APath, qint64 AMaxBytes, QByteArray& AData, QString& ACause)
{
  AData.clear();
  // Every failure empties AData, so a partly read file is never handed back.
  const auto fail = [&](const QString& ACauseText) {
    ACause = ACauseText;
    AData.clear();
    return false;
  };
  const auto failErrno = [&] { return fail(QString::fromLocal8Bit(std::strerror(errno))); };
  // O_NONBLOCK: opening a named pipe must not wait for a writer; the type is checked on what was opened.
  const int fd = ::open(QFile::encodeName(APath).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return failErrno();
  // Closes the descriptor on every return path.
  struct TCloser {
    int Fd;
    ~TCloser() { ::close(Fd); }
  } closer{fd};
  struct stat status {};
  if (::fstat(fd, &status) != 0)
    return failErrno();
  if (!S_ISREG(status.st_mode))
    return fail(QStringLiteral("it is not a regular file"));
  const QString tooLarge = QStringLiteral("it is larger than %1 bytes").arg(AMaxBytes);
  if (status.st_size > AMaxBytes)
    return fail(tooLarge);
  AData.reserve(qsizetype(status.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t read = ::read(fd, buffer, sizeof buffer);
    // A signal interrupted the read; try again.
    if (read < 0 && errno == EINTR)
      continue;
    if (read < 0)
      return failErrno();
    if (read == 0)
      return true;
    // The file may grow after fstat, so the limit is checked again for each chunk.
    if (AData.size() + read > AMaxBytes)
      return fail(tooLarge);
    AData.append(buffer, read);
  }
}

QByteArray ReadRegularFile(const QString& APath, qint64 AMaxBytes, const QString& AWhat)
{
  QByteArray data;
  QString cause;
  if (!ReadRegularFile(APath, AMaxBytes, data, cause))
    throw Exception(QStringLiteral("Cannot read the %1 '%2': %3").arg(AWhat, APath, cause));
  return data;
}
