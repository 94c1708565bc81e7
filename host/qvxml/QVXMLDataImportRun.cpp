#include "host/qvxml/QVXMLDataImportRun.h"

#include "host/qvxml/IODeviceDataStream.h"
#include "host/qvxml/QVXMLPostProcessor.h"
#include "host/qvxml/QVXMLReader.h"
#include "host/qvxml/XMLPreProcessorLibrary.h"

#include "host/qvxml/ConsolePreProcessorHost.h"

#include <QBuffer>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QLatin1String SuccessRunType("success");

// A document given through a named pipe is kept in memory for its two reads, up to this size.
constexpr qint64 MaxPipeBytes = qint64(256) << 20;

QString SystemError(int AError) { return QString::fromLocal8Bit(std::strerror(AError)); }

// Closes the handle unless it was handed on.
struct THandle {
  int Value;
  ~THandle()
  {
    if (Value >= 0)
      ::close(Value);
  }
};

// The pipe stays non-blocking: poll waits, so that Ctrl-C is seen while no writer sends anything.
bool ReadPipe(int AHandle, QByteArray& AData, QString& AError)
{
  char block[65536];
  for (;;) {
    if (TConsolePreProcessorHost::Interrupted()) {
      AError = QStringLiteral("cancelled");
      return false;
    }
    pollfd request{AHandle, POLLIN, 0};
    const int ready = ::poll(&request, 1, 200);
    if (ready < 0 && errno != EINTR) {
      AError = QStringLiteral("cannot be read: %1").arg(SystemError(errno));
      return false;
    }
    if (ready <= 0)
      continue;
    const ssize_t read = ::read(AHandle, block, sizeof block);
    if (read > 0) {
      if (AData.size() + read > MaxPipeBytes) {
        AError = QStringLiteral("holds more than the %1 MB read from a pipe; give the document as a file").arg(MaxPipeBytes >> 20);
        return false;
      }
      AData.append(block, qsizetype(read));
    } else if (read == 0) {
      return true;  // every writer has closed it
    } else if (errno != EAGAIN && errno != EINTR) {
      AError = QStringLiteral("cannot be read: %1").arg(SystemError(errno));
      return false;
    }
  }
}

}  // namespace

TQVXMLDataImportRun::TQVXMLDataImportRun(IMainInterface* AMainInterface, IXMLPreProcessorHost* AHost,
                                         IQVXMLPartHandlerContainer* AContainer, TLogProc ALog)
  : FMainInterface(AMainInterface), FHost(AHost), FContainer(AContainer), FLog(std::move(ALog))
{
}

bool TQVXMLDataImportRun::Fail(const QString& AText)
{
  FResult.ErrorText = AText;
  return false;
}

bool TQVXMLDataImportRun::CheckFunction(IXMLPreProcessor* AProcessor, TXMLPreProcessorFunction AFunction)
{
  if (AProcessor->GetSupportedFunctions() & XMLPreProcessorFunctionBit(AFunction))
    return true;
  return Fail(QStringLiteral("The pre-processor '%1' does not support function %2")
                .arg(AProcessor->GetCaption())
                .arg(int(AFunction)));
}

bool TQVXMLDataImportRun::Preprocess(const TQVXMLDataImportRequest& ARequest, QIODevice* AOutput)
{
  FResult = TQVXMLDataImportResult();
  FSourceName = ARequest.LibraryFileName;
  TXMLPreProcessorLibrary library(ARequest.LibraryFileName);
  QString error;
  if (!library.Load(error))
    return Fail(error);
  IntfPtr<IXMLPreProcessor> processor = library.CreatePreProcessor(error);
  if (!processor)
    return Fail(error);
  if (!CheckFunction(processor.get(), ARequest.Function))
    return false;

  QByteArray input = ARequest.InputFiles.join(QLatin1Char('\n')).toUtf8();
  QBuffer inBuffer(&input);
  QBuffer outBuffer(&FResult.Document);
  inBuffer.open(QIODevice::ReadOnly);
  if (!AOutput)
    outBuffer.open(QIODevice::ReadWrite);
  IntfPtr<IDataStream> inStream(NewInterfaced<TIODeviceDataStream>(&inBuffer));
  IntfPtr<IDataStream> outStream(NewInterfaced<TIODeviceDataStream>(AOutput ? AOutput : &outBuffer));
  FResult.Executed = processor->Execute(inStream.get(), outStream.get(), ARequest.Config,
                                        ARequest.InputFiles.isEmpty(), ARequest.ConfigIsText, FMainInterface, FHost,
                                        ARequest.Function, FContainer, ARequest.OnlyThisPlace, nullptr,
                                        FResult.ErrorText, FResult.IsUserMessage);
  if (!FResult.Executed) {
    FResult.Cancelled = FResult.ErrorText.isEmpty();
    FResult.Document.clear();
  } else if (auto stores = IntfPtr<IXMLPreProcessorStoreFiles>::queryFrom(processor.get())) {
    FResult.StoreFiles = stores->GetRunStoreFiles();
  }
  return FResult.Executed;
}

bool TQVXMLDataImportRun::Import()
{
  if (!FResult.Executed)
    return false;
  QBuffer buffer(&FResult.Document);
  buffer.open(QIODevice::ReadOnly);
  return ReadIntoHandlers(&buffer, FSourceName, FResult.StoreFiles);
}

bool TQVXMLDataImportRun::ImportDocument(const QString& AFileName)
{
  FResult = TQVXMLDataImportResult();
  FSourceName = AFileName;
  // Opened without waiting: a device or a socket is refused at once (it could block or never end), a named
  // pipe is read to its end within a bound.
  THandle handle{::open(QFile::encodeName(AFileName).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
  if (handle.Value < 0)
    return Fail(QStringLiteral("Cannot read '%1': %2").arg(AFileName, SystemError(errno)));
  struct stat status {};
  if (::fstat(handle.Value, &status) != 0)
    return Fail(QStringLiteral("Cannot read '%1': %2").arg(AFileName, SystemError(errno)));
  if (S_ISFIFO(status.st_mode)) {
    QByteArray data;
    QString error;
    if (!ReadPipe(handle.Value, data, error)) {
      if (TConsolePreProcessorHost::Interrupted()) {
        FResult.Cancelled = true;
        return false;
      }
      return Fail(QStringLiteral("Cannot read '%1': it %2").arg(AFileName, error));
    }
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    FResult.Executed = true;
    return ReadIntoHandlers(&buffer, AFileName, {});
  }
  if (!S_ISREG(status.st_mode))
    return Fail(QStringLiteral("Cannot read '%1': it is not a regular file").arg(AFileName));
  ::fcntl(handle.Value, F_SETFL, ::fcntl(handle.Value, F_GETFL) & ~O_NONBLOCK);
  QFile file;
  if (!file.open(handle.Value, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
    return Fail(QStringLiteral("Cannot read '%1': %2").arg(AFileName, file.errorString()));
  handle.Value = -1;
  FResult.Executed = true;
  return ReadIntoHandlers(&file, AFileName, {});
}

bool TQVXMLDataImportRun::ReadIntoHandlers(QIODevice* ADevice, const QString& ASourceName,
                                           const QStringList& AStoreFiles)
{
  // A document that cannot be read to its end stores nothing: it is read through once, without handlers,
  // before its first item reaches one (a malformed end would otherwise leave its first items stored).
  // A device that cannot go back (a named pipe) is kept in memory for the two reads.
  QByteArray kept;
  QBuffer keptDevice(&kept);
  if (ADevice->isSequential()) {
    kept = ADevice->readAll();
    keptDevice.open(QIODevice::ReadOnly);
    ADevice = &keptDevice;
  }
  const qint64 start = ADevice->pos();
  TQVXMLReader check(nullptr);
  if (!check.Read(ADevice, ASourceName))
    return Fail(check.ErrorText());
  if (!ADevice->seek(start))
    return Fail(QStringLiteral("Cannot read '%1' again: %2").arg(ASourceName, ADevice->errorString()));
  // What the document's parts write is asked whole before its first item is stored.
  if (QString refusal; FContainer && !FContainer->CheckParts(check.PartNames(), refusal))
    return Fail(refusal);
  TQVXMLReader reader(FContainer);
  if (!reader.Read(ADevice, ASourceName))
    return Fail(reader.ErrorText());
  QString error;
  if (!TQVXMLPostProcessor(FLog, AStoreFiles).Run(reader.PostProcessRequests(), SuccessRunType, error))
    return Fail(error);
  FResult.Imported = true;
  return true;
}

bool TQVXMLDataImportRun::Run(const TQVXMLDataImportRequest& ARequest)
{
  if (!Preprocess(ARequest))
    return false;
  return ARequest.Function != xpfImport || Import();
}
