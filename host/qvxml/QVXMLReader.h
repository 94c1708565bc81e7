#pragma once
// Reads a QVXML document as a stream and hands each part to the part handler of its name.
// Untrusted input: a DOCTYPE (and with it every entity declaration) is refused, entity references are
// refused, and the document's size, its nesting depth and each value's size are limited. Every fault
// ends the read with an error text "source:line:column: what"; nothing is thrown.
#include "host/qvxml/QVXMLExport.h"
#include "host/qvxml/IQVXMLPartHandler.h"
#include "host/qvxml/QVXMLPostProcessRequest.h"

#include <QList>
#include <QString>
#include <QXmlStreamReader>

class QIODevice;

struct NWM_QVXML_EXPORT TQVXMLReadLimits {
  qint64 MaxDocumentChars = qint64(1) << 31;
  int MaxDepth = 64;
  qint64 MaxValueBytes = qint64(256) << 20;
};

class NWM_QVXML_EXPORT TQVXMLReader {
public:
  // AContainer may be null: the document is then only checked and its post-process requests collected.
  explicit TQVXMLReader(IQVXMLPartHandlerContainer* AContainer, TQVXMLReadLimits ALimits = {});

  bool Read(QIODevice* ADevice, const QString& ASourceName);
  const QString& ErrorText() const { return FErrorText; }
  const QString& Application() const { return FApplication; }
  const QList<TQVXMLPostProcessRequest>& PostProcessRequests() const { return FPostProcessRequests; }
  // The names of the parts and nested parts read, each once, in document order.
  const QStringList& PartNames() const { return FPartNames; }

private:
  struct TOpenElement {
    TQVXMLElement Element;
    QByteArray Data;  // collected character data of a value element
    TQVXMLDataEncoding Encoding = qdeNone;
    bool Header = false;  // "publisher" or "receiver" below the root
  };

  void ReadDocument();
  void ReadStartElement();
  void ReadEndElement();
  void ReadCharacters();
  void StartPart(TOpenElement& AOpen);
  void StartInsidePart(TOpenElement& AOpen);
  void FinishValue(TOpenElement& AOpen);
  void FinishPostProcess(TOpenElement& AOpen);
  void EndImport();
  void CallHandler(bool AOk, const QString& AHandlerError);
  TQVXMLElementKind KindInsidePart(const QXmlStreamAttributes& AAttributes) const;
  [[noreturn]] void Fail(const QString& AText);

  IQVXMLPartHandlerContainer* FContainer;
  TQVXMLReadLimits FLimits;
  QXmlStreamReader FXml;
  QString FSourceName;
  QString FErrorText;
  QString FApplication;
  QList<TQVXMLPostProcessRequest> FPostProcessRequests;
  QStringList FPartNames;
  QList<TOpenElement> FOpen;                 // the open elements, root first
  IQVXMLPartHandler* FHandler = nullptr;     // handler of the open top-level part
  QList<IQVXMLPartHandler*> FBegunHandlers;  // handlers that saw a part, for EndImport
};
