/*
 * Opens a named input file without letting the open block: the open is non-blocking, so a FIFO
 * without a writer returns at once, and fstat then decides how the file is read. A FIFO is drained
 * through poll into an in-memory QBuffer, checking the size limit and the cancel callback as it
 * goes. A regular file has its size checked up front, is switched back to blocking mode and is
 * handed to QFile. Anything else, like every open, stat or read failure, raises
 * EQVUserMessageException carrying the file name. THandle owns the descriptor until QFile takes it
 * over.
 */
#include "host/dataset/InputFile.h"

#include "host/rtl/Exceptions.h"

#include <QBuffer>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

QString SystemError(int AError)
{
  // The strerror text is decoded with the local 8-bit codec.
  return QString::fromLocal8Bit(std::strerror(AError));
}

[[noreturn]] void Refuse(const QString& AFileName, const QString& AText)
{
  // AText follows the quoted name, e.g. "The file 'x' is not a regular file".
  throw EQVUserMessageException(QStringLiteral("The file '%1' %2").arg(AFileName, AText));
}

QString TooLarge(qint64 AMaxSize)
{
  return QStringLiteral("is larger than the %1 bytes allowed for one file").arg(AMaxSize);
}

// Closes the handle unless it was handed on.
struct THandle {
  // -1 when the open failed or after Release; the destructor closes only non-negative values.
  int Value;
  ~THandle()
  {
    if (Value >= 0)
      ::close(Value);
  }
  // Gives up ownership so the destructor does not close a descriptor that QFile now owns.
  int Release() { return std::exchange(Value, -1); }
};

// The pipe stays non-blocking: poll waits, so that a cancel is seen while no writer sends anything.
QByteArray ReadPipe(int AHandle, const QString& AFileName, qint64 AMaxSize, const std::function<void()>& ACancelCheck)
{
  QByteArray data;
  char block[65536];
  for (;;) {
    pollfd request{AHandle, POLLIN, 0};
    // The 200 ms timeout bounds how long a silent writer can delay a cancel check; a timeout (0)
    // and EINTR (-1) both lead to the check below.
    const int ready = ::poll(&request, 1, 200);
    if (ready < 0 && errno != EINTR)
      Refuse(AFileName, QStringLiteral("cannot be read: %1").arg(SystemError(errno)));
    if (ready <= 0) {
      if (ACancelCheck)
        ACancelCheck();
      continue;
    }
    const ssize_t read = ::read(AHandle, block, sizeof block);
    if (read > 0) {
      // Checked before appending, so the data never exceeds AMaxSize: with a limit of 100000 and
      // 65536 bytes held, a second full block (131072) is refused.
      if (data.size() + read > AMaxSize)
        Refuse(AFileName, TooLarge(AMaxSize));
      data.append(block, qsizetype(read));
    } else if (read == 0) {
      return data;  // every writer has closed it
    } else if (errno != EAGAIN && errno != EINTR) {
      Refuse(AFileName, QStringLiteral("cannot be read: %1").arg(SystemError(errno)));
    }
  }
}

}  // namespace

std::unique_ptr<QIODevice> OpenInputFile(const QString& AFileName, qint64 AMaxSize,
                                         const std::function<void()>& ACancelCheck)
{
  // O_NOCTTY keeps a terminal from becoming the controlling one, and O_CLOEXEC keeps the
  // descriptor out of child processes.
  THandle handle{::open(QFile::encodeName(AFileName).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
  if (handle.Value < 0)
    Refuse(AFileName, QStringLiteral("cannot be opened: %1").arg(SystemError(errno)));
  struct stat status {};
  if (::fstat(handle.Value, &status) != 0)
    Refuse(AFileName, QStringLiteral("cannot be read: %1").arg(SystemError(errno)));
  // A pipe's size is unknown beforehand, so ReadPipe checks the limit while reading.
  if (S_ISFIFO(status.st_mode)) {
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(ReadPipe(handle.Value, AFileName, AMaxSize, ACancelCheck));
    buffer->open(QIODevice::ReadOnly);
    return buffer;
  }
  if (!S_ISREG(status.st_mode))
    Refuse(AFileName, QStringLiteral("is not a regular file"));
  // A file of exactly AMaxSize bytes is accepted.
  if (status.st_size > AMaxSize)
    Refuse(AFileName, TooLarge(AMaxSize));
  // A regular file never blocks; reads go through Qt from here.
  const int flags = ::fcntl(handle.Value, F_GETFL);
  ::fcntl(handle.Value, F_SETFL, flags & ~O_NONBLOCK);
  auto file = std::make_unique<QFile>();
  // If this fails, Release has not run yet, so THandle still closes the descriptor; on success
  // QFile closes it when it is destroyed.
  if (!file->open(handle.Value, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
    Refuse(AFileName, QStringLiteral("cannot be read: %1").arg(file->errorString()));
  handle.Release();
  return file;
}
