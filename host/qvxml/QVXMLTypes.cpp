/*
 * Converts the three configurable enumerations to and from text, with one name list per
 * enumeration whose index is the enumeration value.
 */
#include "host/qvxml/QVXMLTypes.h"

#include <QStringList>

namespace {

// Index in ANames of AText, read as a number or a name; -1 when it is neither.
int IndexOfText(const QString& AText, const QStringList& ANames)
{
  // Trimmed first, so " 2 " reads as 2. A number is used directly when in range, and one out of
  // range gives -1 without being tried as a name: "Base64" gives 1, "7" gives -1 and so the
  // default.
  const QString text = AText.trimmed();
  bool ok = false;
  const int number = text.toInt(&ok);
  if (ok)
    return number >= 0 && number < ANames.size() ? number : -1;
  for (int i = 0; i < ANames.size(); ++i)
    if (text.compare(ANames[i], Qt::CaseInsensitive) == 0)
      return i;
  return -1;
}

// ORDER: the lists follow the enumerations' values.
const QStringList& BinaryHandlingNames()
{
  // Each list is built once, on first use.
  static const QStringList names{"inline", "attachmentfile"};
  return names;
}

const QStringList& DataEncodingNames()
{
  static const QStringList names{"none", "base64", "base64compressed", "hex"};
  return names;
}

const QStringList& LookupModeNames()
{
  static const QStringList names{"value", "displayvalue", "both", "customfield", "default"};
  return names;
}

}  // namespace

TQVXMLBinaryHandlingMode TextToQVXMLBinaryHandlingMode(const QString& AText, TQVXMLBinaryHandlingMode ADefault)
{
  const int index = IndexOfText(AText, BinaryHandlingNames());
  return index < 0 ? ADefault : TQVXMLBinaryHandlingMode(index);
}

TQVXMLDataEncoding TextToQVXMLDataEncoding(const QString& AText, TQVXMLDataEncoding ADefault)
{
  const int index = IndexOfText(AText, DataEncodingNames());
  return index < 0 ? ADefault : TQVXMLDataEncoding(index);
}

TLookupFieldValueMode TextToLookupFieldValueMode(const QString& AText, TLookupFieldValueMode ADefault)
{
  const int index = IndexOfText(AText, LookupModeNames());
  return index < 0 ? ADefault : TLookupFieldValueMode(index);
}

QString QVXMLBinaryHandlingModeToText(TQVXMLBinaryHandlingMode AMode)
{
  // QStringList::value gives an empty string for a value that has no name.
  return BinaryHandlingNames().value(AMode);
}

QString QVXMLDataEncodingToText(TQVXMLDataEncoding AEncoding)
{
  return DataEncodingNames().value(AEncoding);
}

QString LookupFieldValueModeToText(TLookupFieldValueMode AMode)
{
  return LookupModeNames().value(AMode);
}
