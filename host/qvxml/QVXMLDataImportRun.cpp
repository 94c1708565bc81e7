#include "host/qvxml/QVXMLDataImportRun.h"

#include "host/qvxml/IODeviceDataStream.h"
#include "host/qvxml/QVXMLPostProcessor.h"
#include "host/qvxml/QVXMLReader.h"
#include "host/qvxml/XMLPreProcessorLibrary.h"

#include <QBuffer>
#include <QFile>

namespace {

const QLatin1String SuccessRunType("success");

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
  QFile file(AFileName);
  if (!file.open(QIODevice::ReadOnly))
    return Fail(QStringLiteral("Cannot read '%1': %2").arg(AFileName, file.errorString()));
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
