#pragma once
// One run of the host's data import with a pre-processor: load the ".qip" library, create a
// pre-processor, call Execute with the input reference, the configuration, the host callback and the
// part-handler container; then, for an import, read the document into the part handlers and carry out
// its post-process requests of run type "success" (a store file only when the pre-processor named it
// as its run's own). After a failed Execute or a failed import no request is carried out.
#include "host/qvxml/QVXMLExport.h"
#include "host/qvxml/IXMLPreProcessor.h"

#include <QByteArray>
#include <QStringList>

#include <functional>

class QIODevice;

struct NWM_QVXML_EXPORT TQVXMLDataImportRequest {
  QString LibraryFileName;
  QString Config;  // INI file name, or the INI text when ConfigIsText
  bool ConfigIsText = false;
  TXMLPreProcessorFunction Function = xpfImport;
  // Handed over as one input reference, one file name per line; empty: the input is ignored and the
  // configuration finds its files itself.
  QStringList InputFiles;
  bool OnlyThisPlace = false;
};

struct NWM_QVXML_EXPORT TQVXMLDataImportResult {
  bool Executed = false;   // Execute answered True
  bool Cancelled = false;  // Execute answered False without text: a cancel or a refused preview
  bool Imported = false;   // the document reached the part handlers and its requests were carried out
  QString ErrorText;
  bool IsUserMessage = false;
  QByteArray Document;     // the pre-processor's output
  QStringList StoreFiles;  // the store files the run's post-process requests may write
};

class NWM_QVXML_EXPORT TQVXMLDataImportRun {
public:
  using TLogProc = std::function<void(const QString&)>;

  // None is owned; AContainer may be null when the run only pre-processes.
  TQVXMLDataImportRun(IMainInterface* AMainInterface, IXMLPreProcessorHost* AHost,
                      IQVXMLPartHandlerContainer* AContainer, TLogProc ALog);

  // Loads the library and calls Execute; the document is kept in Result().Document, or written to
  // AOutput (open for reading and writing: a pre-processor may read back what it wrote) as it is made.
  bool Preprocess(const TQVXMLDataImportRequest& ARequest, QIODevice* AOutput = nullptr);
  // Reads the kept document into the part handlers, then carries out its "success" requests.
  bool Import();
  // Preprocess and, for function 0, Import.
  bool Run(const TQVXMLDataImportRequest& ARequest);
  // Imports a QVXML document that needs no pre-processor: read into the part handlers, then its
  // "success" requests carried out.
  bool ImportDocument(const QString& AFileName);

  const TQVXMLDataImportResult& Result() const { return FResult; }

private:
  bool Fail(const QString& AText);
  bool ReadIntoHandlers(QIODevice* ADevice, const QString& ASourceName, const QStringList& AStoreFiles);
  bool CheckFunction(IXMLPreProcessor* AProcessor, TXMLPreProcessorFunction AFunction);

  IMainInterface* FMainInterface;
  IXMLPreProcessorHost* FHost;
  IQVXMLPartHandlerContainer* FContainer;
  TLogProc FLog;
  QString FSourceName;
  TQVXMLDataImportResult FResult;
};
