#pragma once
// An ordered list of named values handed to the QVXML writer: the attributes of one element (name and
// text), or the value elements of one item (name, bytes, code page, binary handling and source encoding).
#include "host/qvxml/QVXMLExport.h"
#include "host/qvxml/QVXMLTypes.h"

#include <QByteArray>
#include <QList>
#include <QString>

struct NWM_QVXML_EXPORT TXMLDataStoreEntry {
  QString Name;
  QByteArray Value;  // UTF-8 text for attributes; raw or encoded bytes for value elements
  quint16 CodePage = 0;
  TQVXMLBinaryHandlingMode BinaryHandlingMode = qbhInline;
  TQVXMLDataEncoding SourceEncoding = qdeNone;
};

class NWM_QVXML_EXPORT TXMLDataStore {
public:
  void Clear() { FEntries.clear(); }
  int Count() const { return int(FEntries.size()); }
  const TXMLDataStoreEntry& Entry(int AIndex) const { return FEntries.at(AIndex); }
  TXMLDataStoreEntry& Entry(int AIndex) { return FEntries[AIndex]; }
  QString Name(int AIndex) const { return FEntries.at(AIndex).Name; }
  QString Text(int AIndex) const { return QString::fromUtf8(FEntries.at(AIndex).Value); }
  int IndexOf(const QString& AName) const;  // exact name; -1 when absent

  // Appends an attribute even when the name is present.
  void Add(const QString& AName, const QString& AValue);
  // Replaces the value of the first entry of that name, or appends one.
  void SetValue(const QString& AName, const QString& AValue);
  QString Value(const QString& AName, const QString& ADefault = {}) const;
  void AddValueElement(const QString& AName, const QByteArray& AValue, quint16 ACodePage,
                       TQVXMLBinaryHandlingMode AMode, TQVXMLDataEncoding ASourceEncoding);

private:
  QList<TXMLDataStoreEntry> FEntries;
};
