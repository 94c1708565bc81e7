/*
 * Turns record set rows into XML elements. ApplyTextReplacements and RecordValueText produce the
 * text of names and values, TSAXRecordSetAttributes presents one row's fields as an attribute
 * list, and TQVXMLHandlerForRecordSet drives the SAX writer. A document is written by StartRoot,
 * then any elements, record sets and string lists, then EndRoot. Each record set row becomes one
 * empty element, written through a single attribute object whose row number is moved along.
 */
#include "_SAXRecordSetAttributes.h"

#include "host/data/CatalogueSchema.h"
#include "host/data/QVCustomRecordSet.h"
#include "host/framework/MainInterface.h"
#include "host/rtl/DateTime.h"

namespace {

// The host's format settings, or the invariant ones when there is no host main interface.
TFormatSettings HostFormatSettings()
{
  IMainInterface* main = HostMainInterface();
  return main ? main->FormatSettings() : TFormatSettings::Invariant();
}

QString ReplaceAllNoCase(const QString& AText, const QString& AName, const QString& AValue)
{
  // An empty name would be found at every position, and the loop below would never advance.
  if (AName.isEmpty())
    return AText;
  QString result;
  int from = 0;
  // The search resumes after each match in the source text, so inserted values are never searched
  // again; e.g. "AbcABC" with name "abc" and value "x" gives "xx".
  for (int at; (at = AText.indexOf(AName, from, Qt::CaseInsensitive)) >= 0; from = at + AName.size())
    result += AText.mid(from, at - from) + AValue;
  return result + AText.mid(from);
}

}  // namespace

QString ApplyTextReplacements(const QString& AText, const QStringList& AReplacements)
{
  QString text = AText;
  for (const QString& line : AReplacements) {
    // The line is split at its first '=', so "a=b=c" replaces "a" by "b=c"; a line without '='
    // removes every occurrence of its name.
    const int eq = line.indexOf(QLatin1Char('='));
    text = eq < 0 ? ReplaceAllNoCase(text, line, QString()) : ReplaceAllNoCase(text, line.left(eq), line.mid(eq + 1));
  }
  return text;
}

QString RecordValueText(const TQVCustomRecordSet& ARecordSet, int ARecNo, int AFieldIndex, const TFormatSettings& ASettings)
{
  const TCatalogueField& field = ARecordSet.Field(AFieldIndex);
  const QVariant value = ARecordSet.Value(ARecNo, field.Name);
  if (value.isNull())
    return {};
  // Numbers never carry a thousands separator, whatever the user's formats say.
  TFormatSettings settings = ASettings;
  settings.ThousandSeparator = QChar();
  switch (field.Type) {
  case TDbType::Id:
  case TDbType::Integer:
    return QString::number(value.toLongLong());
  case TDbType::Float:
  case TDbType::DateTime:
    return FloatToStr(value.toDouble(), settings);
  case TDbType::Boolean:
    return value.toBool() ? QStringLiteral("-1") : QStringLiteral("0");
  case TDbType::Text:
    return value.toString();
  case TDbType::Blob:
    return QString::fromLatin1(value.toByteArray());
  }
  // Field types the switch does not list fall back to the variant's own string conversion.
  return value.toString();
}

TSAXRecordSetAttributes::TSAXRecordSetAttributes(TQVCustomRecordSet* ARecordSet, const QStringList& AReplacementList)
  : TSAXRecordSetAttributes(ARecordSet, AReplacementList, HostFormatSettings())
{
}

TSAXRecordSetAttributes::TSAXRecordSetAttributes(TQVCustomRecordSet* ARecordSet, const QStringList& AReplacementList,
                                                 const TFormatSettings& ASettings)
  : FRecordSet(ARecordSet), FReplacementList(AReplacementList), FSettings(ASettings)
{
}

int TSAXRecordSetAttributes::GetLength()
{
  return FRecordSet->FieldCount();
}

QString TSAXRecordSetAttributes::GetQName(int AIndex)
{
  return ApplyTextReplacements(FRecordSet->FieldName(AIndex), FReplacementList);
}

QString TSAXRecordSetAttributes::GetValue(int AIndex)
{
  // Reading FRecNo on each call lets AppendRecordSet reuse one object for every row.
  const int recNo = FRecNo < 0 ? FRecordSet->RecNo() : FRecNo;
  // Replacements apply to values as well as to field names.
  return ApplyTextReplacements(RecordValueText(*FRecordSet, recNo, AIndex, FSettings), FReplacementList);
}

QString TSAXRecordSetAttributes::GetValueByQName(const QString& AQName)
{
  // An unknown field name gives an empty value rather than an error.
  const int index = FRecordSet->IndexOfField(AQName);
  return index < 0 ? QString() : GetValue(index);
}

int TSAXRecordSetAttributes::GetIndexByQName(const QString& AQName)
{
  // Looks up the record set's own field name, not the replaced name that GetQName reports.
  return FRecordSet->IndexOfField(AQName);
}

bool TSAXRecordSetAttributes::GetInterface(const TGUID& iid, void** obj)
{
  return GetInterfaceOf<IAttributes>(this, iid, obj) || TUncountedInterfacedObject::GetInterface(iid, obj);
}

TQVXMLHandlerForRecordSet::TQVXMLHandlerForRecordSet() : FormatSettings(HostFormatSettings())
{
  FXMLWriter.Indent = true;
}

TQVXMLHandlerForRecordSet::~TQVXMLHandlerForRecordSet() = default;

void TQVXMLHandlerForRecordSet::StartRoot()
{
  FXMLWriter.StartDocument();
  // The root is opened under RootName, which EndRoot uses again to close it.
  FXMLWriter.StartElement({}, {}, RootName, &FRootAttributes);
}

void TQVXMLHandlerForRecordSet::EndRoot()
{
  // Elements a failure left open are closed by the end of the document.
  if (FXMLWriter.Depth() == 1)
    FXMLWriter.EndElement({}, {}, RootName);
  FXMLWriter.EndDocument();
}

void TQVXMLHandlerForRecordSet::StartElement(const QString& AName, IAttributes* AAttributes)
{
  FXMLWriter.StartElement({}, {}, AName, AAttributes);
}

void TQVXMLHandlerForRecordSet::EndElement(const QString& AName)
{
  FXMLWriter.EndElement({}, {}, AName);
}

void TQVXMLHandlerForRecordSet::AppendRecordSet(const QString& ARowName, TQVCustomRecordSet* ARecordSet)
{
  // A copy of the replacements as they are now: lines added later reach only later record sets.
  TSAXRecordSetAttributes attributes(ARecordSet, FGlobalReplacements, FormatSettings);
  // A record set with zero rows writes nothing. Each row element is opened and closed at once, so
  // it carries only attributes.
  for (int row = 0; row < ARecordSet->RecordCount(); ++row) {
    attributes.FRecNo = row;
    FXMLWriter.StartElement({}, {}, ARowName, &attributes);
    FXMLWriter.EndElement({}, {}, ARowName);
  }
}

void TQVXMLHandlerForRecordSet::AddChildRecordSet(const QString& AChildName, const QString& ARowName,
                                                  TQVCustomRecordSet* ARecordSet, IAttributes* AAttributes)
{
  FXMLWriter.StartElement({}, {}, AChildName, AAttributes);
  try {
    AppendRecordSet(ARowName, ARecordSet);
  } catch (...) {
    // Closed so that a caller ending the root in its cleanup leaves a well-formed document; the first
    // failure is the one reported.
    try {
      FXMLWriter.EndElement({}, {}, AChildName);
    } catch (...) {
    }
    throw;
  }
  // Closes the child element on the normal path.
  FXMLWriter.EndElement({}, {}, AChildName);
}

void TQVXMLHandlerForRecordSet::AddChildStrings(const QString& AName, const QString& AItemName, const QStringList& AStrings)
{
  TSAXStringsAttributes attributes;
  // Attribute names are numbered from 0, e.g. item name "Line" gives Line0, Line1. An empty list
  // gives an element with no attributes.
  for (int i = 0; i < AStrings.size(); ++i)
    attributes.Add(AItemName + QString::number(i), AStrings[i]);
  FXMLWriter.StartElement({}, {}, AName, &attributes);
  FXMLWriter.EndElement({}, {}, AName);
}
