#include "host/dataset/XMLDocument.h"

#include "host/dataset/InputFile.h"
#include "host/rtl/XMLInputGuard.h"

#include <QFile>
#include <QXmlStreamReader>

#include <algorithm>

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
  TXMLInputGuard guarded(ADevice, MaxXMLAttributesPerElement);
  QXmlStreamReader reader(&guarded);
  QDomNode current;
  int depth = 0;
  qint64 elements = 0;       // elements read: their places in the file
  qint64 removed = 0;        // elements of records that left the document
  qint64 recordStart = -1;   // the place in the file of the record being read
  // What the document holds, toward the limit: elements, attributes and texts alike, each a node of its own.
  qint64 nodes = 0;
  qint64 recordNodes = 0;
  // A DOM node takes hundreds of bytes where its markup may take a few: what the document holds at once is
  // also bounded by the size of its input, so that reading a file takes a small multiple of its size.
  const qint64 inputSize = ADevice->isSequential() ? 0 : ADevice->size();
  const qint64 heldLimit = MaxHeldXMLNodes(inputSize);
  const auto count = [&](qint64 AMore) {
    nodes += AMore;
    if (nodes > ALimits.MaxElements)
      throw EQVUserMessageException(
        QStringLiteral("The file '%1' holds more than the %2 elements allowed for one file (attributes and texts count as elements)")
          .arg(ASourceName)
          .arg(ALimits.MaxElements));
    if (nodes > heldLimit)
      throw EQVUserMessageException(
        QStringLiteral("The file '%1' holds more than %2 elements in one %3 (attributes and texts count as elements): "
                       "too many for a file of its size to be read")
          .arg(ASourceName)
          .arg(heldLimit)
          .arg(ARecords && !ARecords->Names.isEmpty() ? QStringLiteral("record (%1)").arg(ARecords->Names.join(QStringLiteral(", ")))
                                                      : QStringLiteral("document")));
  };
  while (!reader.atEnd()) {
    switch (reader.readNext()) {
    case QXmlStreamReader::DTD:
      Refuse(reader, ASourceName, QStringLiteral("a DOCTYPE is not allowed"));
    case QXmlStreamReader::EntityReference:
      Refuse(reader, ASourceName, QStringLiteral("the entity '%1' is not allowed").arg(reader.name()));
    case QXmlStreamReader::StartElement:
      if (++depth > MaxXMLDocumentDepth)
        Refuse(reader, ASourceName, QStringLiteral("elements are nested deeper than %1 levels").arg(MaxXMLDocumentDepth));
      ++elements;
      count(1 + reader.attributes().size());
      if (AElementLines)
        AElementLines->push_back(int(reader.lineNumber()));
      AddElement(reader, document, current);
      if (ARecords && depth == 2 && ARecords->Names.contains(reader.name())) {
        recordStart = elements - 1;
        recordNodes = nodes - 1 - reader.attributes().size();
      }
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
          nodes = recordNodes;
          current.removeChild(ended);
        }
      }
      break;
    }
    case QXmlStreamReader::Characters:
      if (!reader.isWhitespace()) {
        count(1);
        current.appendChild(reader.isCDATA() ? QDomNode(document.createCDATASection(reader.text().toString()))
                                             : QDomNode(document.createTextNode(reader.text().toString())));
      }
      break;
    default:
      break;
    }
  }
  if (guarded.Refused())
    throw EQVUserMessageException(QStringLiteral("The file '%1' has %2 at line %3").arg(ASourceName, guarded.Problem()).arg(guarded.Line()));
  if (reader.hasError())
    Refuse(reader, ASourceName, reader.errorString());
  return document;
}

qint64 MaxHeldXMLNodes(qint64 AInputSize)
{
  const qint64 budget = std::max(MinHeldXMLBytes, HeldXMLBytesPerInputByte * std::max<qint64>(AInputSize, 0));
  return budget / XMLDOMNodeBytes;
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
