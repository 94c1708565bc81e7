/*
 * Loads each file as XML in one of two ways. By default the whole DOM is parsed at load time,
 * along with each element's line. When a descendant names record elements, only the raw bytes are
 * kept, capped at the size limit, and they are parsed during import so that finished records go
 * straight to ImportRecord. FImporting points at the content only while ImportContent runs, which
 * lets NodePlace turn a node into "file:line" for errors. The field setters convert node text by
 * field type and raise EConvertError for bad integers, out-of-range amounts and numbers that are
 * not finite.
 */
#include "src/components/CustomOXmlFilesDataSet.h"

#include "host/dataset/InputFile.h"
#include "host/dataset/XMLDocument.h"
#include "host/dataset/XMLNodePath.h"
#include "host/qvxml/XMLValueTexts.h"
#include "host/rtl/AmountRange.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/ImportNumber.h"
#include "host/rtl/ReaderTexts.h"

#include <QBuffer>
#include <QLocale>

#include <cmath>

TCustomOXmlFilesDataSet::TCustomOXmlFilesDataSet(const QString& AName) : TCustomFilesDataSet(AName)
{
  // A folder search with no mask set of its own picks up XML files.
  FFileMask = QStringLiteral("*.xml");
}

void TCustomOXmlFilesDataSet::LoadContentFromFile(const QString& AFileName, TFilesContent* AContent)
{
  // The static_cast holds because this class's CreateContent always makes a TXMLContent.
  auto* content = static_cast<TXMLContent*>(AContent);
  content->FFileName = AFileName;
  // In record mode no DOM is built here; parsing waits until ImportContent streams the records.
  if (!RecordElementNames().isEmpty()) {
    const std::unique_ptr<QIODevice> file = OpenInputFile(AFileName, FLimits.MaxFileSize, FCancelCheck);
    KeepBytes(file.get(), content);
    return;
  }
  // The document is parsed now, and each element's line is recorded for NodePlace.
  content->FXMLDocument = LoadXMLDocumentFile(AFileName, FLimits, FCancelCheck, &content->FElementLines);
}

void TCustomOXmlFilesDataSet::LoadContentFromStream(QIODevice* AStream, TFilesContent* AContent)
{
  auto* content = static_cast<TXMLContent*>(AContent);
  // "stream" is the name that error places show for content read from a stream.
  content->FFileName = QStringLiteral("stream");
  if (!RecordElementNames().isEmpty()) {
    KeepBytes(AStream, content);
    return;
  }
  content->FXMLDocument = LoadXMLDocument(AStream, content->FFileName, FLimits, &content->FElementLines);
}

void TCustomOXmlFilesDataSet::KeepBytes(QIODevice* ADevice, TXMLContent* AContent) const
{
  // Reading one byte past the limit detects oversize. With MaxFileSize 1000, a 1001-byte read is
  // refused and exactly 1000 bytes pass.
  AContent->FBytes = ADevice->read(FLimits.MaxFileSize + 1);
  if (AContent->FBytes.size() > FLimits.MaxFileSize) {
    AContent->FBytes.clear();
    throw EQVUserMessageException(QStringLiteral("The file '%1' is larger than the %2 bytes allowed for one file")
                                    .arg(AContent->FFileName)
                                    .arg(FLimits.MaxFileSize));
  }
  // The record mode is set only after the size check passes.
  AContent->FByRecords = true;
}

void TCustomOXmlFilesDataSet::CreateFieldsFromContent(TFilesContent* AContent)
{
  // In record mode FXMLDocument is still empty here, so the descendant gets a document with no
  // root.
  CreateFieldsFromDocument(static_cast<TXMLContent*>(AContent)->FXMLDocument);
}

void TCustomOXmlFilesDataSet::ImportContent(TFilesContent* AContent)
{
  auto* content = static_cast<TXMLContent*>(AContent);
  // This guard sets FImporting for the import and resets it to null on return or throw. The
  // assignment expression binds Slot to FImporting itself.
  struct TImporting {
    const TXMLContent*& Slot;
    ~TImporting() { Slot = nullptr; }
  } importing{FImporting = content};
  if (content->FByRecords) {
    // The document is read again for each import, one record at a time.
    QBuffer bytes(&content->FBytes);
    bytes.open(QIODevice::ReadOnly);
    TXMLRecordStream records;
    records.Names = RecordElementNames();
    QDomDocument document;
    records.OnElement = [&](QDomElement& ARecord) {
      // FRemoved is updated before ImportRecord runs, so a NodePlace call inside it maps element
      // indices past the records already removed.
      content->FRemoved = records.Removed;
      document = ARecord.ownerDocument();
      return ImportRecord(document, ARecord);
    };
    // What LoadXMLDocument returns is the rest of the document, without the records that
    // ImportRecord took.
    content->FXMLDocument = LoadXMLDocument(&bytes, content->FFileName, FLimits, &content->FElementLines, &records);
    content->FRemoved = records.Removed;
    struct TRelease {
      TXMLContent& Content;
      // This guard frees that remainder when ImportContent ends, even on a throw, while the bytes
      // stay.
      ~TRelease() { Content.FXMLDocument = QDomDocument(); }
    } release{*content};
    if (!content->FXMLDocument.documentElement().isNull())
      ImportDocument(content->FXMLDocument);
    return;
  }
  // A document without a root element imports nothing.
  if (content->FXMLDocument.documentElement().isNull())
    return;
  ImportDocument(content->FXMLDocument);
}

QString TCustomOXmlFilesDataSet::GetNodeText(const QDomNode& ANode, const QString& APath)
{
  return XMLNodeText(SelectXMLNode(ANode, APath));
}

bool TCustomOXmlFilesDataSet::SetFieldByPath(const QDomNode& ANode, const QString& APath, const QString& AFieldName)
{
  // Returns false without touching the record when the field or the node is missing.
  TField* field = FindField(AFieldName);
  if (!field)
    return false;
  const QDomNode node = SelectXMLNode(ANode, APath);
  if (node.isNull())
    return false;
  SetFieldValue(node, field);
  return true;
}

void TCustomOXmlFilesDataSet::SetFieldFromNode(const QDomNode& ANode, const QString& AFieldName)
{
  // When FindField finds no field, the text is read but nothing is stored.
  SetFieldValue(ANode, FindField(AFieldName));
}

void TCustomOXmlFilesDataSet::SetFieldValue(const QDomNode& ANode, TField* AField)
{
  if (ANode.isNull())
    return;
  const QString text = XMLNodeText(ANode);
  try {
    // The decimals come from FieldDecimals for the field's name, and are -1 when there is no
    // field.
    SetFieldFromText(text, AField, AField ? FieldDecimals(AField->FieldName()) : -1);
  } catch (const EConvertError& e) {
    // The conversion error is raised again with the file, line, field and element named.
    RaiseBadValue(ANode, e.Message(), AField->FieldName());
  }
  // SetFieldFromText stores a value that is not finite, such as "INF" read as infinity, without a
  // range check. It is caught here after storing.
  if (AField && (AField->DataType() == ftFloat || AField->DataType() == ftCurrency) && !AField->IsNull() &&
      !std::isfinite(AField->AsFloat()))
    RaiseNonFinite(ANode, text, AField->FieldName());
}

QString TCustomOXmlFilesDataSet::NodePlace(const QDomNode& ANode) const
{
  if (!FImporting)
    return QString();
  // XMLElementIndex uses FRemoved to give the node's index in document order, counting records
  // already removed, which indexes FElementLines.
  const int index = XMLElementIndex(ANode, FImporting->FRemoved);
  const bool known = index >= 0 && index < int(FImporting->FElementLines.size());
  // For example, index 4 with lines {1,2,3,5,8} gives "name:8". An index out of range gives the
  // file name alone.
  return known ? QStringLiteral("%1:%2").arg(FImporting->FFileName).arg(FImporting->FElementLines[index])
               : FImporting->FFileName;
}

bool TCustomOXmlFilesDataSet::IsNonFiniteNumber(const QString& AText)
{
  // Every text of a number that is not finite holds an "n" ("NaN", "INF", "nan", "-Infinity").
  if (!AText.contains(QLatin1Char('n'), Qt::CaseInsensitive))
    return false;
  const QString text = AText.trimmed();
  // These three spellings are the exact XML Schema ones.
  if (text == QLatin1String("NaN") || text == QLatin1String("INF") || text == QLatin1String("-INF"))
    return true;
  bool ok = false;
  // Any other text counts when the C locale reads it as a number that is not finite.
  const double value = QLocale::c().toDouble(text, &ok);
  return ok && !std::isfinite(value);
}

void TCustomOXmlFilesDataSet::RaiseBadValue(const QDomNode& ANode, const QString& AMessage, const QString& AFieldName) const
{
  // An insurer's file is one of several: the message names the file, the line and the field.
  throw EConvertError(ReaderText("FileField", "%1: field '%2' (element '%3'): %4")
                        .arg(NodePlace(ANode), AFieldName, ANode.isAttr() ? ANode.nodeName() : ANode.toElement().tagName(), AMessage));
}

void TCustomOXmlFilesDataSet::CheckFieldText(const QString& AText, TFieldType AType, int ADecimals)
{
  // Blank text passes for every type, matching SetFieldFromText, which clears the field.
  if (AText.trimmed().isEmpty())
    return;
  if (IsIntegerFieldType(AType)) {
    bool ok = false;
    // This is the same trimmed 64-bit integer test as SetFieldFromText, with the result discarded.
    AText.trimmed().toLongLong(&ok);
    if (!ok)
      throw EConvertError(ReaderText("NotInteger", "'%1' is not a valid integer value").arg(AText));
  } else if (AType == ftFloat || AType == ftCurrency) {
    // Not finite is the callers' own finding; beyond an amount's range is refused here.
    if (const double value = ImportNumber(AText, ADecimals); std::isfinite(value))
      CheckAmountRange(value, AText);
  } else if (IsDateTimeFieldType(AType)) {
    // The parsed value is discarded; only a raised error matters here.
    XMLStrToDateTime(AText.trimmed());
  }
}

void TCustomOXmlFilesDataSet::RaiseNonFinite(const QDomNode& ANode, const QString& AText, const QString& AFieldName) const
{
  throw EConvertError(ReaderText("FileNotFinite", "%1: '%2' is not a finite number for field '%3'")
                        .arg(NodePlace(ANode), AText.trimmed(), AFieldName));
}

void TCustomOXmlFilesDataSet::SetFieldFromText(const QString& AText, TField* AField, int ADecimals)
{
  if (!AField)
    return;
  // Text types take the text untrimmed, including empty text.
  if (IsTextFieldType(AField->DataType())) {
    AField->SetAsString(AText);
    return;
  }
  if (AText.trimmed().isEmpty()) {
    // A blank typed field is cleared to null, not set to zero.
    AField->Clear();
    return;
  }
  if (IsIntegerFieldType(AField->DataType())) {
    bool ok = false;
    // "  42 " gives 42, while "4.2" or "" after trimming fails.
    const qint64 value = AText.trimmed().toLongLong(&ok);
    if (!ok)
      throw EConvertError(ReaderText("NotIntegerField", "'%1' is not a valid integer value for field '%2'").arg(AText, AField->FieldName()));
    AField->SetAsLargeInt(value);
  } else if (AField->DataType() == ftFloat || AField->DataType() == ftCurrency) {
    const double value = ImportNumber(AText, ADecimals);
    // A value that is not finite skips the range check and is still stored; SetFieldValue then
    // refuses it.
    if (std::isfinite(value))
      CheckAmountRange(value, AText);
    AField->SetAsFloat(value);
  } else if (IsDateTimeFieldType(AField->DataType())) {
    AField->SetAsDateTime(XMLStrToDateTime(AText.trimmed()));
  } else {
    AField->SetAsString(AText);
  }
}
