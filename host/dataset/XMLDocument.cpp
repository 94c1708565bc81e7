#include "host/dataset/XMLDocument.h"

#include "host/dataset/InputFile.h"

#include <QFile>
#include <QXmlStreamReader>

QString EXMLDocumentError::ClassName() const
{
  return QStringLiteral("EXMLDocumentError");
}

namespace {

[[noreturn]] void Refuse(const QXmlStreamReader& AReader, const QString& ASourceName, const QString& AText)
{
  throw EXMLDocumentError(QStringLiteral("%1:%2:%3: %4")
                            .arg(ASourceName)
                            .arg(AReader.lineNumber())
                            .arg(AReader.columnNumber())
                            .arg(AText));
}

// A default-constructed document has no node of its own until its first element is made, so the root
// element is appended to the document itself.
void AddElement(QXmlStreamReader& AReader, QDomDocument& ADocument, QDomNode& ACurrent)
{
  QDomElement element = ADocument.createElement(AReader.name().toString());
  const QXmlStreamAttributes attributes = AReader.attributes();  // const: iterating must not detach a copy
  for (const QXmlStreamAttribute& attribute : attributes)
    element.setAttribute(attribute.qualifiedName().toString(), attribute.value().toString());
  ACurrent = ACurrent.isNull() ? ADocument.appendChild(element) : ACurrent.appendChild(element);
}

// Hands a device's bytes to the reader while counting the attributes of each start tag: the reader's own
// checks take time that grows with the square of an element's attributes, so an element with more than
// the limit stops the reading before the reader sees them all. A light scan of the markup: comments,
// CDATA sections, processing instructions and declarations are passed over, quoted values are skipped.
class TAttributeCountingDevice : public QIODevice {
public:
  TAttributeCountingDevice(QIODevice* ASource, int AMaxAttributes) : FSource(ASource), FMax(AMaxAttributes)
  {
    open(QIODevice::ReadOnly);
  }
  bool Refused() const { return FRefused; }
  qint64 Line() const { return FLine; }
  bool isSequential() const override { return true; }
  qint64 bytesAvailable() const override { return QIODevice::bytesAvailable() + FSource->bytesAvailable(); }
  bool atEnd() const override { return QIODevice::bytesAvailable() == 0 && (FRefused || FSource->atEnd()); }

protected:
  qint64 readData(char* AData, qint64 AMaxSize) override
  {
    if (FRefused)
      return -1;
    const qint64 read = FSource->read(AData, AMaxSize);
    for (qint64 i = 0; i < read; ++i)
      if (!Scan(AData[i])) {
        FRefused = true;
        return -1;
      }
    return read;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

private:
  enum TState { Text, Lt, Bang, InTag, InQuote, Skip };
  bool Scan(char AChar)
  {
    if (AChar == '\n')
      ++FLine;
    switch (FState) {
    case Text:
      if (AChar == '<')
        FState = Lt;
      break;
    case Lt:
      if (AChar == '?') {
        Skipping("?>");
      } else if (AChar == '!') {
        FState = Bang;
      } else if (AChar == '/') {
        Skipping(">");
      } else {
        FState = InTag;
        FCount = 0;
      }
      break;
    case Bang:
      Skipping(AChar == '-' ? "-->" : AChar == '[' ? "]]>" : ">");
      break;
    case InTag:
      if (AChar == '"' || AChar == '\'') {
        FQuote = AChar;
        FState = InQuote;
      } else if (AChar == '=') {
        if (++FCount > FMax)
          return false;
      } else if (AChar == '>') {
        FState = Text;
      }
      break;
    case InQuote:
      if (AChar == FQuote)
        FState = InTag;
      break;
    case Skip:
      FTail = (FTail + AChar).right(FEnd.size());
      if (FTail == FEnd)
        FState = Text;
      break;
    }
    return true;
  }
  void Skipping(const char* AEnd)
  {
    FState = Skip;
    FEnd = AEnd;
    FTail.clear();
  }

  QIODevice* FSource;
  int FMax;
  TState FState = Text;
  char FQuote = 0;
  int FCount = 0;
  QByteArray FEnd, FTail;
  qint64 FLine = 1;
  bool FRefused = false;
};

}  // namespace

// Built from a stream reader rather than QDomDocument::setContent so that DTDs and entity references
// are refused before anything is expanded, and the error position is the reader's.
QDomDocument LoadXMLDocument(QIODevice* ADevice, const QString& ASourceName, const TXMLDocumentLimits& ALimits,
                             std::vector<int>* AElementLines, TXMLRecordStream* ARecords)
{
  if (AElementLines)
    AElementLines->clear();
  if (ARecords)
    ARecords->Removed.clear();
  QDomDocument document;
  TAttributeCountingDevice counted(ADevice, MaxXMLAttributesPerElement);
  QXmlStreamReader reader(&counted);
  QDomNode current;
  int depth = 0;
  qint64 elements = 0;
  qint64 removed = 0;        // elements of records that left the document
  qint64 recordStart = -1;   // the place in the file of the record being read
  while (!reader.atEnd()) {
    switch (reader.readNext()) {
    case QXmlStreamReader::DTD:
      Refuse(reader, ASourceName, QStringLiteral("a DOCTYPE is not allowed"));
    case QXmlStreamReader::EntityReference:
      Refuse(reader, ASourceName, QStringLiteral("the entity '%1' is not allowed").arg(reader.name()));
    case QXmlStreamReader::StartElement:
      if (++depth > MaxXMLDocumentDepth)
        Refuse(reader, ASourceName, QStringLiteral("elements are nested deeper than %1 levels").arg(MaxXMLDocumentDepth));
      if (++elements - removed > ALimits.MaxElements)
        throw EQVUserMessageException(QStringLiteral("The file '%1' holds more than the %2 elements allowed for one file")
                                        .arg(ASourceName)
                                        .arg(ALimits.MaxElements));
      if (AElementLines)
        AElementLines->push_back(int(reader.lineNumber()));
      AddElement(reader, document, current);
      if (ARecords && depth == 2 && ARecords->Names.contains(reader.name()))
        recordStart = elements - 1;
      break;
    case QXmlStreamReader::EndElement: {
      QDomNode ended = current;
      current = --depth == 0 ? QDomNode() : current.parentNode();
      if (depth == 1 && recordStart >= 0) {
        QDomElement record = ended.toElement();
        const qint64 size = elements - recordStart;
        const qint64 start = recordStart;
        recordStart = -1;
        if (ARecords->OnElement(record)) {
          ARecords->Removed.emplace_back(int(start - removed), int(size));
          removed += size;
          current.removeChild(ended);
        }
      }
      break;
    }
    case QXmlStreamReader::Characters:
      if (!reader.isWhitespace())
        current.appendChild(reader.isCDATA() ? QDomNode(document.createCDATASection(reader.text().toString()))
                                             : QDomNode(document.createTextNode(reader.text().toString())));
      break;
    default:
      break;
    }
  }
  if (counted.Refused())
    throw EQVUserMessageException(QStringLiteral("The file '%1' has an element with more than %2 attributes (line %3)")
                                    .arg(ASourceName)
                                    .arg(MaxXMLAttributesPerElement)
                                    .arg(counted.Line()));
  if (reader.hasError())
    Refuse(reader, ASourceName, reader.errorString());
  return document;
}

QDomDocument LoadXMLDocumentFile(const QString& AFileName, const TXMLDocumentLimits& ALimits,
                                 const std::function<void()>& ACancelCheck, std::vector<int>* AElementLines)
{
  const std::unique_ptr<QIODevice> file = OpenInputFile(AFileName, ALimits.MaxFileSize, ACancelCheck);
  return LoadXMLDocument(file.get(), AFileName, ALimits, AElementLines);
}

int XMLElementIndex(const QDomNode& ANode, const std::vector<std::pair<int, int>>& ARemoved)
{
  int index = XMLElementIndex(ANode);
  if (index < 0)
    return index;
  const int held = index;
  for (const auto& [place, size] : ARemoved)
    if (place <= held)
      index += size;
  return index;
}

int XMLElementIndex(const QDomNode& ANode)
{
  QDomNode target = ANode;
  if (target.isAttr())
    target = target.toAttr().ownerElement();
  else if (!target.isElement())
    target = target.parentNode();
  int index = 0;
  // Pre-order, as the elements were read.
  for (QDomNode node = target.ownerDocument().documentElement(); !node.isNull(); ++index) {
    if (node == target)
      return index;
    QDomNode next = node.firstChildElement();
    while (next.isNull() && !node.isNull()) {
      next = node.nextSiblingElement();
      if (next.isNull())
        node = node.parentNode();
      if (node.isDocument())
        return -1;
    }
    node = next;
  }
  return -1;
}
