/*
 * Writes a QVXML document through QXmlStreamWriter, either to a device it creates around an
 * IDataStream and owns, or to a device it is given. Ordinary elements are written as they start.
 * An element started with an encoding, a source encoding, a non-inline mode or a code page is held
 * as a pending value (FValue) that gathers character data and is written whole when it ends.
 * FOpenElements tracks the open names, so each end must match and the document cannot close with
 * an element open. After each write step CheckDevice turns a stream writer error into an
 * exception.
 */
#include "host/qvxml/QVXMLWriter.h"

#include "host/qvxml/DataStreamDevice.h"
#include "host/qvxml/QVXMLElement.h"
#include "host/qvxml/XMLCharacters.h"
#include "host/rtl/Exceptions.h"

namespace {

bool IsReservedAttribute(const QString& AName)
{
  // WriteValue writes these three from the value's own settings, so callers may not set them as
  // data.
  return AName == QVXMLEncodingAttr || AName == QVXMLCodePageAttr || AName == QVXMLBinaryHandlingAttr;
}

}  // namespace

TQVXMLWriter::TQVXMLWriter(IDataStream* AStream, bool AOnlyThisPlace, INamedVariantListData* AOptions)
  : TCustomQVXMLWriter(AOnlyThisPlace, AOptions), FOwnedDevice(std::make_unique<TDataStreamDevice>(AStream))
{
  // The owned device is opened here; a device passed to the other constructor is used as it is.
  FOwnedDevice->open(QIODevice::ReadWrite);
  FXml.setDevice(FOwnedDevice.get());
  FXml.setAutoFormatting(true);
  FXml.setAutoFormattingIndent(1);
}

TQVXMLWriter::TQVXMLWriter(QIODevice* ADevice, bool AOnlyThisPlace, INamedVariantListData* AOptions)
  : TCustomQVXMLWriter(AOnlyThisPlace, AOptions), FXml(ADevice)
{
  FXml.setAutoFormatting(true);
  FXml.setAutoFormattingIndent(1);
}

TQVXMLWriter::~TQVXMLWriter() = default;

qint64 TQVXMLWriter::Get_CurrentRequestSize()
{
  return FXml.device() ? FXml.device()->pos() : 0;
}

void TQVXMLWriter::CheckDevice()
{
  // The stream writer records an error when its device fails to write.
  if (FXml.hasError())
    throw Exception(QStringLiteral("Cannot write the QVXML document: %1")
                      .arg(FXml.device() ? FXml.device()->errorString() : QStringLiteral("no output")));
}

void TQVXMLWriter::InternalStartDocument(const QString& AApplication)
{
  FXml.writeStartDocument();
  FXml.writeStartElement(QVXMLRootElement);
  FXml.writeAttribute(QVXMLApplicationAttr, ToXMLCharacterText(AApplication));
  CheckDevice();
}

void TQVXMLWriter::InternalEndDocument()
{
  // The root is not in FOpenElements; writeEndElement below closes it.
  if (!FOpenElements.isEmpty())
    throw Exception(QStringLiteral("QVXML writer: element '%1' is still open at the end of the document")
                      .arg(FOpenElements.last()));
  FXml.writeEndElement();
  FXml.writeEndDocument();
  CheckDevice();
}

void TQVXMLWriter::InternalStartElement(const QString& AName, const TXMLDataStore* AAttributes,
                                        TQVXMLDataEncoding AEncoding, TQVXMLDataEncoding ASourceEncoding,
                                        TQVXMLBinaryHandlingMode ABinaryHandlingMode, quint16 ACodePage)
{
  if (!IsValidXMLName(AName))
    throw Exception(QStringLiteral("QVXML writer: '%1' is not a valid element name").arg(AName));
  if (FValue)
    throw Exception(QStringLiteral("QVXML writer: element '%1' inside the value element '%2'").arg(AName, FValue->Name));
  FOpenElements.append(AName);
  // Any of these four non-default settings makes the element a value element.
  if (AEncoding != qdeNone || ASourceEncoding != qdeNone || ABinaryHandlingMode != qbhInline || ACodePage != 0) {
    // Nothing is written yet: the start tag waits for the data so the encoding attribute can
    // record what WriteValue finally chooses.
    FValue = TPendingValue{AName, AAttributes ? *AAttributes : TXMLDataStore(), AEncoding, ASourceEncoding,
                           ABinaryHandlingMode, ACodePage, {}, false};
    return;
  }
  FXml.writeStartElement(AName);
  WriteAttributes(AAttributes);
  CheckDevice();
}

void TQVXMLWriter::WriteAttributes(const TXMLDataStore* AAttributes)
{
  if (!AAttributes)
    return;
  const int count = AAttributes->Count();
  for (int i = 0; i < count; ++i) {
    const QString& name = AAttributes->Entry(i).Name;
    if (!IsValidXMLName(name))
      throw Exception(QStringLiteral("QVXML writer: '%1' is not a valid attribute name").arg(name));
    if (IsReservedAttribute(name))
      throw Exception(QStringLiteral("QVXML writer: the attribute name '%1' is reserved").arg(name));
    bool repeated = false;
    // A repeated name is written once, at its first position with its last value: a=1, b=2, a=3
    // gives a="3" b="2".
    for (int k = 0; k < i && !repeated; ++k)
      repeated = AAttributes->Entry(k).Name == name;
    if (repeated)
      continue;  // a repeated name: its last value is written with the first
    int last = i;
    for (int j = i + 1; j < count; ++j)
      if (AAttributes->Entry(j).Name == name)
        last = j;
    FXml.writeAttribute(name, ToXMLCharacterText(AAttributes->Text(last)));
  }
}

void TQVXMLWriter::InternalEndElement(const QString& AName)
{
  // An end must close the innermost open element; with nothing open the message names the root.
  if (FOpenElements.isEmpty() || FOpenElements.last() != AName)
    throw Exception(QStringLiteral("QVXML writer: end of '%1' does not close the open element '%2'")
                      .arg(AName, FOpenElements.isEmpty() ? QVXMLRootElement : FOpenElements.last()));
  FOpenElements.removeLast();
  if (FValue) {
    // FValue is cleared before WriteValue, which may throw.
    const TPendingValue value = *FValue;
    FValue.reset();
    WriteValue(value);
  } else {
    FXml.writeEndElement();
  }
  CheckDevice();
}

void TQVXMLWriter::InternalStartCData()
{
  // A CDATA start only marks a pending value; elsewhere it has no effect.
  if (FValue)
    FValue->CData = true;
}

void TQVXMLWriter::InternalCharacters(const QVariant& AData)
{
  if (!FValue)
    throw Exception(QStringLiteral("QVXML writer: character data outside a value element (in '%1')")
                      .arg(FOpenElements.isEmpty() ? QVXMLRootElement : FOpenElements.last()));
  // Byte arrays are kept as they are; any other variant goes in as its text in UTF-8.
  FValue->Data += AData.typeId() == QMetaType::QByteArray ? AData.toByteArray() : AData.toString().toUtf8();
}

void TQVXMLWriter::WriteValue(const TPendingValue& AValue)
{
  // A source encoding takes precedence over the requested one.
  TQVXMLDataEncoding encoding = AValue.SourceEncoding != qdeNone ? AValue.SourceEncoding : AValue.Encoding;
  QString text;
  if (AValue.SourceEncoding != qdeNone) {
    // Latin-1 maps each byte to one character, so the already-encoded bytes pass unchanged.
    text = QString::fromLatin1(AValue.Data);  // already encoded by the source
    if (!IsXMLCharacterText(text))
      throw Exception(QStringLiteral("QVXML writer: value element '%1' holds encoded data with characters XML "
                                     "cannot carry")
                        .arg(AValue.Name));
  } else if (encoding == qdeNone) {
    text = QVXMLBytesToText(AValue.Data, AValue.CodePage);
    // Text that IsXMLCharacterText refuses falls back to Base64, and the encoding attribute then
    // records 1 so a reader decodes it.
    if (!IsXMLCharacterText(text)) {
      encoding = qdeBase64;
      text = QString::fromLatin1(AValue.Data.toBase64());
    }
  } else if (encoding == qdeBase64) {
    text = QString::fromLatin1(AValue.Data.toBase64());
  } else if (encoding == qdeBase64Compressed) {
    // qCompress puts the 4-byte big-endian size in front of the zlib stream, which is the form the
    // reader's Unpack expects.
    text = QString::fromLatin1(qCompress(AValue.Data).toBase64());
  } else {
    text = QString::fromLatin1(AValue.Data.toHex());
  }
  FXml.writeStartElement(AValue.Name);
  WriteAttributes(&AValue.Attributes);
  // Always written, even as 0: the reader takes an element below an item as a value element by
  // this attribute's presence.
  FXml.writeAttribute(QVXMLEncodingAttr, QString::number(encoding));
  // A code page of 0 is left out; the reader reads the missing attribute as 0.
  if (AValue.CodePage != 0)
    FXml.writeAttribute(QVXMLCodePageAttr, QString::number(AValue.CodePage));
  // The mode goes out as its number, which TextToQVXMLBinaryHandlingMode accepts on reading.
  if (AValue.Mode != qbhInline)
    FXml.writeAttribute(QVXMLBinaryHandlingAttr, QString::number(AValue.Mode));
  // CDATA is used only for unencoded text.
  WriteText(text, AValue.CData && encoding == qdeNone);
  FXml.writeEndElement();
}

void TQVXMLWriter::WriteText(const QString& AText, bool ACData)
{
  // A reader turns CR LF in character data into LF: a CR survives only as a character reference.
  if (!AText.contains(QLatin1Char('\r'))) {
    if (ACData)
      FXml.writeCDATA(AText);
    else
      FXml.writeCharacters(AText);
    return;
  }
  // A character reference does not work inside CDATA, so text with a CR is never written as CDATA.
  // Example: "a\r\nb" splits into "a" and "\nb", written as a, &#13;, then \nb.
  const QStringList pieces = AText.split(QLatin1Char('\r'));
  for (qsizetype i = 0; i < pieces.size(); ++i) {
    if (i > 0)
      FXml.writeEntityReference(QStringLiteral("#13"));
    FXml.writeCharacters(pieces[i]);
  }
}
