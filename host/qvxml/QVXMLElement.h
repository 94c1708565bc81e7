#pragma once
// One element of a QVXML part as the reader hands it to a part handler.
#include "host/qvxml/QVXMLExport.h"
#include "host/qvxml/XMLDataStore.h"

#include <QString>

// Text in a value element's code page: UTF-8 for 0 and 65001, Latin-1 for 1252 and 28591 (others: UTF-8).
inline bool IsLatin1CodePage(quint16 ACodePage) { return ACodePage == 1252 || ACodePage == 28591; }
inline QString QVXMLBytesToText(const QByteArray& AData, quint16 ACodePage)
{
  return IsLatin1CodePage(ACodePage) ? QString::fromLatin1(AData) : QString::fromUtf8(AData);
}
inline QByteArray QVXMLTextToBytes(const QString& AText, quint16 ACodePage)
{
  return IsLatin1CodePage(ACodePage) ? AText.toLatin1() : AText.toUtf8();
}

enum TQVXMLElementKind : quint8 {
  qekPart,        // the part element itself (BeginPart)
  qekItem,        // a record
  qekCommand,     // an item with a "qvxml_command" attribute
  qekValue,       // a value element of an item; its data is decoded
  qekNestedPart,  // a detail or sub-tree part inside an item
};

struct NWM_QVXML_EXPORT TQVXMLElement {
  QString Name;
  TQVXMLElementKind Kind = qekItem;
  int Level = 0;         // 0 the part element, 1 its items, 2 their value elements and nested parts, ...
  QString PartName;      // the part the element belongs to (its own name for parts)
  TXMLDataStore Attributes;
  QByteArray Value;      // value elements: the decoded bytes
  quint16 CodePage = 0;  // value elements: code page of text values (0 and 65001: UTF-8)
  TQVXMLBinaryHandlingMode BinaryHandlingMode = qbhInline;
  qint64 LineNumber = 0;

  // A value element's data as text, decoded by its code page.
  QString Text() const { return QVXMLBytesToText(Value, CodePage); }
};
