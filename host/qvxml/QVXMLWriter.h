#pragma once
// The QVXML document writer: the XML declaration, the root "qvxmldata", parts, items and value elements
// (docs/qvxml.md), escaped by QXmlStreamWriter. It refuses what would make the document ill-formed or
// unreadable: an invalid element or attribute name, an attribute name of the format's own, an element
// inside a value element, text outside one, and an end that does not close the open element.
// Characters XML 1.0 cannot carry become U+FFFD in attributes; a plain value holding one is written
// as Base64 instead, so no data is lost there.
#include "host/qvxml/QVXMLExport.h"
#include "host/qvxml/CustomQVXMLWriter.h"
#include "host/qvxml/XMLDataStore.h"

#include <QStringList>
#include <QXmlStreamWriter>

#include <memory>
#include <optional>

class IDataStream;
class QIODevice;

class NWM_QVXML_EXPORT TQVXMLWriter : public TCustomQVXMLWriter {
public:
  // Writes into AStream, wrapped as a device that the writer owns.
  TQVXMLWriter(IDataStream* AStream, bool AOnlyThisPlace, INamedVariantListData* AOptions);
  // Writes into ADevice, which stays open while the writer writes.
  explicit TQVXMLWriter(QIODevice* ADevice, bool AOnlyThisPlace = false, INamedVariantListData* AOptions = nullptr);
  ~TQVXMLWriter() override;

  qint64 Get_CurrentRequestSize() override;

protected:
  void InternalStartDocument(const QString& AApplication) override;
  void InternalEndDocument() override;
  void InternalStartElement(const QString& AName, const TXMLDataStore* AAttributes, TQVXMLDataEncoding AEncoding,
                            TQVXMLDataEncoding ASourceEncoding, TQVXMLBinaryHandlingMode ABinaryHandlingMode,
                            quint16 ACodePage) override;
  void InternalEndElement(const QString& AName) override;
  void InternalStartCData() override;
  void InternalCharacters(const QVariant& AData) override;

private:
  struct TPendingValue {
    QString Name;
    TXMLDataStore Attributes;
    TQVXMLDataEncoding Encoding = qdeNone;
    TQVXMLDataEncoding SourceEncoding = qdeNone;
    TQVXMLBinaryHandlingMode Mode = qbhInline;
    quint16 CodePage = 0;
    QByteArray Data;
    bool CData = false;
  };

  void WriteAttributes(const TXMLDataStore* AAttributes);
  void WriteValue(const TPendingValue& AValue);
  void WriteText(const QString& AText, bool ACData);
  void CheckDevice();

  std::unique_ptr<QIODevice> FOwnedDevice;
  QXmlStreamWriter FXml;
  QStringList FOpenElements;
  std::optional<TPendingValue> FValue;
};
