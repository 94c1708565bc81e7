/*
 * Keeps entries in insertion order; attribute text is stored as UTF-8 and decoded again by Text,
 * while value-element bytes are kept as given.
 */
#include "host/qvxml/XMLDataStore.h"

int TXMLDataStore::IndexOf(const QString& AName) const
{
  // The match is exact and case-sensitive, and the first entry wins.
  for (int i = 0; i < Count(); ++i)
    if (FEntries[i].Name == AName)
      return i;
  return -1;
}

void TXMLDataStore::Add(const QString& AName, const QString& AValue)
{
  FEntries.append(TXMLDataStoreEntry{AName, AValue.toUtf8()});
}

void TXMLDataStore::SetValue(const QString& AName, const QString& AValue)
{
  // Only the first entry of the name changes; later duplicates made by Add stay.
  const int index = IndexOf(AName);
  if (index < 0)
    Add(AName, AValue);
  else
    FEntries[index].Value = AValue.toUtf8();
}

QString TXMLDataStore::Value(const QString& AName, const QString& ADefault) const
{
  const int index = IndexOf(AName);
  return index < 0 ? ADefault : Text(index);
}

void TXMLDataStore::AddValueElement(const QString& AName, const QByteArray& AValue, quint16 ACodePage,
                                    TQVXMLBinaryHandlingMode AMode, TQVXMLDataEncoding ASourceEncoding)
{
  FEntries.append(TXMLDataStoreEntry{AName, AValue, ACodePage, AMode, ASourceEncoding});
}
