#pragma once
// Carries out the post-process requests of an imported QVXML document. Only one request is honoured:
// "WriteINIFileValue" with the key "LastChangedDate" on a file whose name ends in ".store" (a
// pre-processor's store of last-changed dates) and that the run which made the document named as its own
// store (IXMLPreProcessorStoreFiles). Anything else is ignored with a log line, so a document cannot make
// the host write other files or keys; a document read without its pre-processor run writes no store.
#include "host/qvxml/QVXMLExport.h"
#include "host/qvxml/QVXMLPostProcessRequest.h"

#include <QStringList>

#include <functional>

class NWM_QVXML_EXPORT TQVXMLPostProcessor {
public:
  using TLogProc = std::function<void(const QString&)>;
  // AStoreFiles: the store files the producing run named; no other file is written.
  TQVXMLPostProcessor(TLogProc ALog, QStringList AStoreFiles);

  // Carries out the requests of run type ARunType (others are skipped with a log line). False with
  // AErrorText when an honoured request cannot be carried out.
  bool Run(const QList<TQVXMLPostProcessRequest>& ARequests, const QString& ARunType, QString& AErrorText);

private:
  bool WriteINIFileValue(const TQVXMLPostProcessRequest& ARequest, QString& AErrorText);
  void Ignore(const TQVXMLPostProcessRequest& ARequest, const QString& AReason);

  TLogProc FLog;
  QStringList FStoreFiles;
};
