/*
 * Drives one QXmlStreamWriter through a document. StartDocument picks the target: the set device,
 * else a whole-file output it owns. StartElement and EndElement keep FOpen as the stack of open
 * names, so each end must match the last start. EndDocument closes the rest and commits the file,
 * and after each write Check turns a stream error into an Exception.
 */
#include "host/qvxml/SAXDocumentWriter.h"

#include "host/qvxml/XMLCharacters.h"
#include "host/rtl/Exceptions.h"

TSAXDocumentWriter::~TSAXDocumentWriter() = default;

void TSAXDocumentWriter::Fail(const QString& AWhat) const
{
  const QString target = FDevice ? QStringLiteral("the output") : QStringLiteral("'%1'").arg(FFileName);
  throw Exception(QStringLiteral("Cannot write %1: %2").arg(target, AWhat));
}

void TSAXDocumentWriter::Check() const
{
  // The stream writer keeps its error once set, so a check after each write reports the first
  // failed write.
  if (FXml.hasError())
    Fail(FXml.device() ? FXml.device()->errorString() : QStringLiteral("no output"));
}

void TSAXDocumentWriter::StartDocument()
{
  if (FStarted)
    Fail(QStringLiteral("the document was already started"));
  QIODevice* device = FDevice;
  if (!device) {
    if (FFileName.isEmpty())
      Fail(QStringLiteral("no file name"));
    FFile = std::make_unique<TWholeFileOutput>(FFileName);
    QString error;
    if (!FFile->Open(error)) {
      // The failed output is dropped before raising and FStarted stays false, so StartDocument can
      // be tried again.
      FFile.reset();
      Fail(error);
    }
    device = FFile->Device();
  }
  FXml.setDevice(device);
  FXml.setAutoFormatting(Indent);
  // With Indent set, each level is indented one space more.
  FXml.setAutoFormattingIndent(1);
  FXml.writeStartDocument();
  FStarted = true;
  FOpen.clear();
  Check();
}

void TSAXDocumentWriter::EndDocument()
{
  if (!FStarted)
    return;
  // Cleared before anything is written, so a failure below still leaves the writer unstarted.
  FStarted = false;
  FOpen.clear();
  // Closes every element still open before finishing the stream.
  FXml.writeEndDocument();
  Check();
  if (FFile) {
    QString error;
    const bool committed = FFile->Commit(error);
    // The output is released whether or not the commit worked.
    FFile.reset();
    if (!committed)
      Fail(error);
  }
}

void TSAXDocumentWriter::StartElement(const QString& /*AURI*/, const QString& /*ALocalName*/, const QString& AQName,
                                      IAttributes* AAttributes)
{
  if (!FStarted)
    Fail(QStringLiteral("element '%1' before the document was started").arg(AQName));
  if (!IsValidXMLName(AQName))
    Fail(QStringLiteral("'%1' is no element name").arg(AQName));
  // The names and values are read before anything is written, so that a failing attribute list leaves
  // no half-written element behind.
  QXmlStreamAttributes attributes;
  const int count = AAttributes ? AAttributes->GetLength() : 0;
  for (int i = 0; i < count; ++i) {
    const QString name = AAttributes->GetQName(i);
    if (!IsValidXMLName(name))
      Fail(QStringLiteral("'%1' is no attribute name (element '%2')").arg(name, AQName));
    // The check is exact in case, so "id" and "ID" may both appear.
    if (attributes.hasAttribute(name))
      Fail(QStringLiteral("attribute '%1' twice in element '%2'").arg(name, AQName));
    attributes.append(name, ToXMLCharacterText(AAttributes->GetValue(i)));
  }
  FXml.writeStartElement(AQName);
  FXml.writeAttributes(attributes);
  FOpen << AQName;
  Check();
}

void TSAXDocumentWriter::EndElement(const QString& /*AURI*/, const QString& /*ALocalName*/, const QString& AQName)
{
  // Names compare with case; the message names the element that is open, or nothing when none is.
  if (FOpen.isEmpty() || FOpen.last() != AQName)
    Fail(QStringLiteral("end of '%1' does not close the open element '%2'")
           .arg(AQName, FOpen.isEmpty() ? QString() : FOpen.last()));
  FOpen.removeLast();
  FXml.writeEndElement();
  Check();
}
