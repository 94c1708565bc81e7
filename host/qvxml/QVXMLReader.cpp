/*
 * Reads a QVXML document token by token through a guarding device and keeps a stack of open
 * elements (FOpen) whose depth decides what each element is: the root, then top-level parts, the
 * post-process element and header elements, and inside a part its items, commands, nested parts
 * and value elements. Read resets the per-read state, runs ReadDocument, and always finishes with
 * EndImport for each handler that began a part. Start, character and end tokens go to
 * ReadStartElement, ReadCharacters and ReadEndElement. Value elements gather their text and are
 * decoded and handed on only at their end. Every fault goes through Fail, which records the
 * message and unwinds to Read.
 */
#include "host/qvxml/QVXMLReader.h"

#include "host/rtl/ReaderTexts.h"
#include "host/rtl/XMLInputGuard.h"

#include <QIODevice>
#include <QtEndian>

#include <cctype>

#include <zlib.h>

namespace {

// Thrown inside the reader only, to leave the token loop with the error already recorded.
struct TReadFailure {};

// True for empty text as well, so the whitespace between elements passes while any other stray
// text fails.
bool IsBlank(QStringView AText)
{
  for (QChar c : AText)
    if (!c.isSpace())
      return false;
  return true;
}

// A 4-byte big-endian size, then a zlib stream (qCompress). The size bounds the buffer: qUncompress
// would keep doubling it for a stream that unpacks to more than announced.
bool Unpack(const QByteArray& APacked, qint64 AMaxBytes, QByteArray& AResult)
{
  // Fewer than 4 bytes cannot even hold the size header.
  if (APacked.size() < 4)
    return false;
  // The header is big-endian: the bytes 00 00 10 00 announce 4096 bytes.
  const quint32 size = qFromBigEndian<quint32>(APacked.constData());
  // Refusing before allocating keeps a forged header from reserving more than the value limit.
  if (size > AMaxBytes)
    return false;
  AResult = QByteArray(qsizetype(size), Qt::Uninitialized);
  // A zero size gives an empty value without looking at the stream that follows.
  if (size == 0)
    return true;
  uLongf length = size;
  // uncompress writes at most length bytes into the fixed buffer and fails on a stream that
  // unpacks to more; on success length holds the count actually written.
  if (::uncompress(reinterpret_cast<Bytef*>(AResult.data()), &length,
                   reinterpret_cast<const Bytef*>(APacked.constData() + 4), uLong(APacked.size() - 4)) != Z_OK)
    return false;
  // Shrinks the buffer when the stream unpacked to less than announced.
  AResult.truncate(qsizetype(length));
  return true;
}

bool DecodeHex(const QByteArray& AText, QByteArray& AResult)
{
  // Only the ends are trimmed, so whitespace between digits is refused below.
  const QByteArray text = AText.trimmed();
  // Two digits per byte: "0A1" (3 characters) fails here.
  if (text.size() % 2 != 0)
    return false;
  // Every character is checked first because QByteArray::fromHex skips characters it cannot read
  // instead of failing.
  for (char c : text)
    if (!std::isxdigit(static_cast<unsigned char>(c)))
      return false;
  AResult = QByteArray::fromHex(text);
  return true;
}

}  // namespace

TQVXMLReader::TQVXMLReader(IQVXMLPartHandlerContainer* AContainer, TQVXMLReadLimits ALimits)
  : FContainer(AContainer), FLimits(ALimits)
{
}

bool TQVXMLReader::Read(QIODevice* ADevice, const QString& ASourceName)
{
  // Each read starts with no error, no post-process requests, no open element, no current handler
  // and no begun handlers.
  FSourceName = ASourceName;
  FErrorText.clear();
  FPostProcessRequests.clear();
  FOpen.clear();
  FHandler = nullptr;
  FBegunHandlers.clear();
  // The input is not trusted: an element with too many attributes, a NUL byte or a byte that is not
  // UTF-8 stops the reading at the line that holds it.
  TXMLInputGuard guarded(ADevice);
  // The stream reader reads through the guard, so the guard sees every byte before the parser
  // does.
  FXml.setDevice(&guarded);
  // With namespace processing off, prefixes stay part of element and attribute names, which are
  // compared as written.
  FXml.setNamespaceProcessing(false);
  // A TReadFailure thrown at any depth lands here with FErrorText already set.
  try {
    ReadDocument();
  } catch (const TReadFailure&) {
  }
  // When the guard refused input, its message (source:line: problem) replaces whatever the token
  // loop recorded.
  if (guarded.Refused())
    FErrorText = QStringLiteral("%1:%2: %3").arg(FSourceName).arg(guarded.Line()).arg(guarded.Problem());
  // Detached before the guard, a local of this method, goes out of scope.
  FXml.setDevice(nullptr);
  // Runs after success and failure alike, so each handler that began a part learns how the import
  // ended.
  EndImport();
  return FErrorText.isEmpty();
}

void TQVXMLReader::Fail(const QString& AText)
{
  // Line and column come from the stream reader's position at the fault, e.g. "orders.xml:12:5:
  // text".
  FErrorText = QStringLiteral("%1:%2:%3: %4")
                 .arg(FSourceName)
                 .arg(FXml.lineNumber())
                 .arg(FXml.columnNumber())
                 .arg(AText);
  // Fail never returns, which is why the switch cases in ReadDocument need no break after calling
  // it.
  throw TReadFailure();
}

void TQVXMLReader::ReadDocument()
{
  bool rootSeen = false;
  while (!FXml.atEnd()) {
    const auto token = FXml.readNext();
    // The offset is checked after each token, so the token that crosses MaxDocumentChars is the
    // one that fails.
    if (FXml.characterOffset() > FLimits.MaxDocumentChars)
      Fail(ReaderText("DocTooLarge", "the document is larger than %1 characters").arg(FLimits.MaxDocumentChars));
    switch (token) {
    // The DOCTYPE is refused as a whole, so no entity can ever be declared.
    case QXmlStreamReader::DTD:
      Fail(ReaderText("DocType", "a DOCTYPE is not allowed in QVXML"));
    // Predefined entities and character references arrive resolved inside character data; only a
    // reference the stream reader reports as a token of its own reaches this case.
    case QXmlStreamReader::EntityReference:
      Fail(ReaderText("DocEntity", "entity reference '%1' is not allowed in QVXML").arg(FXml.name()));
    case QXmlStreamReader::StartElement:
      // An empty stack after a root has been seen means the root has closed, so this start is a
      // second top-level element.
      if (FOpen.isEmpty() && rootSeen)
        Fail(ReaderText("DocSecondRoot", "a second root element"));
      rootSeen = true;
      ReadStartElement();
      break;
    case QXmlStreamReader::EndElement:
      ReadEndElement();
      break;
    case QXmlStreamReader::Characters:
      ReadCharacters();
      break;
    // The stream reader's own message is passed on for malformed input.
    case QXmlStreamReader::Invalid:
      Fail(FXml.errorString());
    default:
      break;  // declaration, comments, processing instructions
    }
  }
  // Empty input, or input with only a declaration and comments, ends the loop without a root.
  if (!rootSeen)
    Fail(ReaderText("DocNoRoot", "the document has no root element"));
}

void TQVXMLReader::ReadStartElement()
{
  const QString name = FXml.name().toString();
  // FOpen includes the root, so with MaxDepth 64 an element that would become the 65th open level
  // fails.
  if (FOpen.size() >= FLimits.MaxDepth)
    Fail(ReaderText("DocTooDeep", "elements are nested deeper than %1 levels").arg(FLimits.MaxDepth));
  // An empty stack means this is the root; its stack entry carries no element data and only marks
  // depth 1.
  if (FOpen.isEmpty()) {
    if (name != QVXMLRootElement)
      Fail(ReaderText("DocRoot", "the root element is '%1', not '%2'").arg(name, QVXMLRootElement));
    // A missing application attribute gives an empty string.
    FApplication = FXml.attributes().value(QVXMLApplicationAttr).toString();
    FOpen.append(TOpenElement{});
    if (FContainer)
      FContainer->DocumentStarted(FSourceName, FApplication);
    return;
  }
  // Value elements hold only text, so any child element is refused.
  if (FOpen.last().Element.Kind == qekValue)
    Fail(ReaderText("DocInsideValue", "element '%1' inside the value element '%2'").arg(name, FOpen.last().Element.Name));

  TOpenElement open;
  open.Element.Name = name;
  // The start line is kept for post-process requests, which report where they stood.
  open.Element.LineNumber = FXml.lineNumber();
  const QXmlStreamAttributes attributes = FXml.attributes();
  for (const QXmlStreamAttribute& attribute : attributes) {
    const QString attrName = attribute.qualifiedName().toString();
    // The three format attributes describe the value's encoding and are kept out of the element's
    // data attributes.
    if (attrName == QVXMLEncodingAttr || attrName == QVXMLCodePageAttr || attrName == QVXMLBinaryHandlingAttr)
      continue;
    open.Element.Attributes.Add(attrName, attribute.value().toString());
  }
  // The presence of the encoding attribute, whatever its number, is what later makes an element
  // below an item a value element.
  if (attributes.hasAttribute(QVXMLEncodingAttr)) {
    bool ok = false;
    const int encoding = attributes.value(QVXMLEncodingAttr).toInt(&ok);
    // Only the numbers 0 to 3 are accepted, not names; "0" is valid and leaves the encoding
    // qdeNone.
    if (!ok || encoding < qdeNone || encoding > qdeHex)
      Fail(ReaderText("DocEncoding", "value element '%1' has the unknown encoding '%2'")
             .arg(name, attributes.value(QVXMLEncodingAttr)));
    open.Encoding = TQVXMLDataEncoding(encoding);
    // A missing or non-numeric code page reads as 0.
    open.Element.CodePage = quint16(attributes.value(QVXMLCodePageAttr).toUInt());
    // A missing mode gives empty text, which falls back to qbhInline.
    open.Element.BinaryHandlingMode =
      TextToQVXMLBinaryHandlingMode(attributes.value(QVXMLBinaryHandlingAttr).toString());
  }

  // Size 1 means only the root is open, so this element stands directly below the root.
  if (FOpen.size() == 1) {
    // The post-process element is collected like a value; ReadEndElement recognises it by the
    // stack holding only the root once it is popped.
    if (name == QVXMLPostProcessElement) {
      open.Element.Kind = qekValue;
      FOpen.append(open);
      return;
    }
    // Who sent the document and for whom: lines, no part.
    if (name == QLatin1String("publisher") || name == QLatin1String("receiver")) {
      open.Element.Kind = qekValue;
      open.Header = true;
      FOpen.append(open);
      return;
    }
    StartPart(open);
  } else {
    StartInsidePart(open);
  }
}

void TQVXMLReader::StartPart(TOpenElement& AOpen)
{
  // A part is a container, so an encoding attribute on it is an error rather than a value marker.
  if (AOpen.Encoding != qdeNone)
    Fail(ReaderText("DocPartEncoding", "part '%1' carries an encoding").arg(AOpen.Element.Name));
  AOpen.Element.Kind = qekPart;
  // Levels count from the part: its items are 1, their values or nested parts 2, a nested part's
  // items 3.
  AOpen.Element.Level = 0;
  AOpen.Element.PartName = AOpen.Element.Name;
  FOpen.append(AOpen);
  // The linear check keeps a part name that repeats from being listed twice.
  if (!FPartNames.contains(AOpen.Element.Name))
    FPartNames << AOpen.Element.Name;
  if (!FContainer)
    return;
  // FHandler stays set until this part's end element, so every element inside reaches the same
  // handler.
  FHandler = FContainer->GetPartHandler(AOpen.Element.Name);
  // SkipPart is asked only when no handler exists; a skipped part leaves FHandler null, so its
  // content passes without handler calls.
  if (!FHandler && FContainer->SkipPart(AOpen.Element))
    return;  // its elements pass without a handler
  // Neither handled nor skipped: the read stops.
  if (!FHandler)
    Fail(ReaderText("DocNoHandler", "no import handler for part '%1'").arg(AOpen.Element.Name));
  // A handler serving several parts is recorded once, so EndImport calls it once.
  if (!FBegunHandlers.contains(FHandler))
    FBegunHandlers.append(FHandler);
  QString error;
  CallHandler(FHandler->BeginPart(AOpen.Element, error), error);
}

TQVXMLElementKind TQVXMLReader::KindInsidePart(const QXmlStreamAttributes& AAttributes) const
{
  // Directly below a part or nested part an element is an item, or a command when it carries
  // qvxml_command; below an item or command it is a value element when it carries the encoding
  // attribute, else a nested part. Example: part "orders", item "order", nested part "lines", item
  // "line", value "text".
  const TQVXMLElementKind parent = FOpen.last().Element.Kind;
  if (parent == qekPart || parent == qekNestedPart)
    return AAttributes.hasAttribute(QVXMLCommandAttr) ? qekCommand : qekItem;
  return AAttributes.hasAttribute(QVXMLEncodingAttr) ? qekValue : qekNestedPart;
}

void TQVXMLReader::StartInsidePart(TOpenElement& AOpen)
{
  // The reference is read only before FOpen.append, which can reallocate the list and leave it
  // dangling.
  const TOpenElement& parent = FOpen.last();
  AOpen.Element.Kind = KindInsidePart(FXml.attributes());
  if (AOpen.Encoding != qdeNone && AOpen.Element.Kind != qekValue)
    Fail(ReaderText("DocNotValue", "element '%1' carries an encoding but is no value element").arg(AOpen.Element.Name));
  // A command item must stay empty: any child element fails, whatever kind it would have been.
  if (parent.Element.Kind == qekCommand)
    Fail(ReaderText("DocCommandContent", "command item '%1' has content").arg(parent.Element.Name));
  AOpen.Element.Level = parent.Element.Level + 1;
  // A nested part names itself; everything else inherits its parent's part name, so the items of
  // nested part "lines" carry PartName "lines".
  AOpen.Element.PartName = AOpen.Element.Kind == qekNestedPart ? AOpen.Element.Name : parent.Element.PartName;
  FOpen.append(AOpen);
  if (AOpen.Element.Kind == qekNestedPart && !FPartNames.contains(AOpen.Element.Name))
    FPartNames << AOpen.Element.Name;
  // Without a handler (no container, or a skipped part) items and nested parts are only tracked on
  // the stack.
  if (AOpen.Element.Kind == qekValue || !FHandler)
    return;  // a value element reaches its handler with its data, at its end
  QString error;
  CallHandler(FHandler->PartElement(AOpen.Element, error), error);
}

void TQVXMLReader::ReadCharacters()
{
  // An empty stack here means text before the root or after it.
  if (FOpen.isEmpty() || FOpen.last().Element.Kind != qekValue) {
    if (!IsBlank(FXml.text()))
      Fail(ReaderText("DocStrayText", "text outside a value element"));
    return;
  }
  TOpenElement& open = FOpen.last();
  // CDATA sections arrive as character data too; the chunks of one value are appended as UTF-8.
  open.Data += FXml.text().toUtf8();
  // The limit applies to the still-encoded text in UTF-8 bytes, checked after each chunk, so a
  // Base64 value is bounded before it is decoded.
  if (open.Data.size() > FLimits.MaxValueBytes)
    Fail(ReaderText("DocValueTooLarge", "value element '%1' is larger than %2 bytes").arg(open.Element.Name).arg(FLimits.MaxValueBytes));
}

void TQVXMLReader::ReadEndElement()
{
  // The element leaves the stack before it is handled, so FOpen.size() below is its parent's
  // depth: 1 means it stood directly below the root.
  TOpenElement open = FOpen.takeLast();
  QString error;
  switch (open.Element.Kind) {
  case qekValue:
    // A header element passes its attribute values as lines, in document order; its character data
    // is collected but not used.
    if (open.Header) {
      if (FContainer) {
        QStringList lines;
        for (int i = 0; i < open.Element.Attributes.Count(); ++i)
          lines << open.Element.Attributes.Text(i);
        FContainer->DocumentHeader(open.Element.Name, lines);
      }
    } else if (FOpen.size() == 1)
      FinishPostProcess(open);
    else
      FinishValue(open);
    break;
  case qekItem:
  case qekCommand:
    if (FHandler)
      CallHandler(FHandler->EndItem(open.Element, error), error);
    break;
  case qekNestedPart:
    if (FHandler)
      CallHandler(FHandler->EndNestedPart(open.Element, error), error);
    break;
  case qekPart:
    if (FOpen.size() == 1 && FHandler) {
      CallHandler(FHandler->EndPart(open.Element, error), error);
      // Cleared so a following top-level element never reaches this part's handler.
      FHandler = nullptr;
    }
    break;
  }
}

void TQVXMLReader::FinishValue(TOpenElement& AOpen)
{
  QByteArray& data = AOpen.Data;
  switch (AOpen.Encoding) {
  case qdeNone:
    // Unencoded text is decoded from UTF-8 and turned into bytes with the element's code page
    // through QVXMLTextToBytes.
    AOpen.Element.Value = QVXMLTextToBytes(QString::fromUtf8(data), AOpen.Element.CodePage);
    break;
  case qdeBase64:
  case qdeBase64Compressed: {
    // Decoding aborts on any character outside Base64 instead of skipping it; only the ends are
    // trimmed.
    auto decoded = QByteArray::fromBase64Encoding(data.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
      Fail(ReaderText("DocBase64", "value element '%1' holds no valid Base64").arg(AOpen.Element.Name));
    AOpen.Element.Value = *decoded;
    // The packed bytes are copied because Unpack overwrites its result, here the same array,
    // before reading its input.
    if (AOpen.Encoding == qdeBase64Compressed &&
        !Unpack(QByteArray(AOpen.Element.Value), FLimits.MaxValueBytes, AOpen.Element.Value))
      Fail(ReaderText("DocCompressed", "value element '%1' holds no valid compressed data").arg(AOpen.Element.Name));
    break;
  }
  case qdeHex:
    if (!DecodeHex(data, AOpen.Element.Value))
      Fail(ReaderText("DocHex", "value element '%1' holds no valid hexadecimal data").arg(AOpen.Element.Name));
    break;
  }
  // Post-process values and values of skipped parts end here, decoded but handed to nobody.
  if (!FHandler)
    return;
  QString error;
  // A value element reaches its handler once, with its decoded Value, after its end.
  CallHandler(FHandler->PartElement(AOpen.Element, error), error);
}

void TQVXMLReader::FinishPostProcess(TOpenElement& AOpen)
{
  // FHandler is null between top-level parts, so this call only decodes the value.
  FinishValue(AOpen);
  TQVXMLPostProcessRequest request;
  request.Command = AOpen.Element.Attributes.Value(QVXMLPostProcessCommandAttr);
  request.RunType = AOpen.Element.Attributes.Value(QVXMLPostProcessRunTypeAttr);
  // The text is split at CR LF and a trailing separator's empty piece is dropped: "a\r\nb\r\n"
  // gives the lines "a" and "b".
  request.Lines = AOpen.Element.Text().split(QStringLiteral("\r\n"));
  if (!request.Lines.isEmpty() && request.Lines.last().isEmpty())
    request.Lines.removeLast();
  request.LineNumber = AOpen.Element.LineNumber;
  FPostProcessRequests.append(request);
}

void TQVXMLReader::CallHandler(bool AOk, const QString& AHandlerError)
{
  // The handler's own text is used, or a generic one when it is empty; the part named is the
  // element at depth 1 on the stack, empty when only the root is open.
  if (!AOk)
    Fail(ReaderText("DocPart", "part '%1': %2")
           .arg(FOpen.size() > 1 ? FOpen[1].Element.Name : QString(),
                AHandlerError.isEmpty() ? ReaderText("DocHandlerFailed", "the import handler failed") : AHandlerError));
}

void TQVXMLReader::EndImport()
{
  // Taken before the loop, so every handler receives the same outcome even when one of them fails
  // here.
  const bool success = FErrorText.isEmpty();
  for (IQVXMLPartHandler* handler : std::as_const(FBegunHandlers)) {
    QString error;
    // Every begun handler is called; only the first failure is recorded, and only when the read
    // itself succeeded.
    if (!handler->EndImport(success, error) && FErrorText.isEmpty())
      FErrorText = ReaderText("DocHandlerEnd", "%1: import handler '%2': %3").arg(FSourceName, handler->GetIdentifier(), error);
  }
}
