#pragma once
// Writes an XML document element by element into a file (or a device), as it is told: UTF-8 with a
// standard declaration, attribute values escaped once (the attribute lists give plain text), characters
// XML cannot carry written as U+FFFD. Nothing is kept in memory but the names of the open elements.
// Every failure raises an Exception naming the file.
#include "host/qvxml/IAttributes.h"

#include "host/rtl/OwnerFiles.h"

#include <QFile>
#include <QStringList>
#include <QXmlStreamWriter>

#include <memory>

class QIODevice;

class NWM_QVXML_EXPORT TSAXDocumentWriter {
public:
  TSAXDocumentWriter() = default;
  ~TSAXDocumentWriter();
  TSAXDocumentWriter(const TSAXDocumentWriter&) = delete;
  TSAXDocumentWriter& operator=(const TSAXDocumentWriter&) = delete;

  const QString& FileName() const { return FFileName; }
  void SetFileName(const QString& AFileName) { FFileName = AFileName; }
  // Writes into ADevice (open for writing, not owned) in place of the file.
  void SetDevice(QIODevice* ADevice) { FDevice = ADevice; }
  // One element per line, indented by its depth.
  bool Indent = false;

  void StartDocument();
  // Closes what is still open and completes the file.
  void EndDocument();
  void StartElement(const QString& AURI, const QString& ALocalName, const QString& AQName, IAttributes* AAttributes);
  void EndElement(const QString& AURI, const QString& ALocalName, const QString& AQName);
  bool Started() const { return FStarted; }
  int Depth() const { return FOpen.size(); }

private:
  [[noreturn]] void Fail(const QString& AWhat) const;
  void Check() const;

  QString FFileName;
  QIODevice* FDevice = nullptr;
  std::unique_ptr<TWholeFileOutput> FFile;  // a document named by file: written whole or not at all
  QXmlStreamWriter FXml;
  QStringList FOpen;
  bool FStarted = false;
};
