/*
 * Holds one part's items in memory as rows and writes them back out. BeginPart clears the rows;
 * PartElement turns items at level 1 into rows, value elements at level 2 into the last row's
 * values and items at level 3 into child rows grouped by their nested part's name. ExportPart
 * drives ExportRows, which writes the part element and each accepted row through ExportRecord;
 * that writes the attributes shaped by ExportAttributes, then values and child parts, recursing
 * into ExportRows. Any writer call that returns false ends the export at once.
 */
#include "host/qvxml/QVXMLTablePartHandler.h"

#include "host/qvxml/IQVXMLWriter.h"
#include "host/qvxml/QVXMLWriterParams.h"

TQVXMLTablePartHandler::TQVXMLTablePartHandler(const QString& APartName, const QString& AItemName)
  : FPartName(APartName), FItemName(AItemName.isEmpty() ? APartName + QStringLiteral("_item") : AItemName)
{
}

bool TQVXMLTablePartHandler::GetInterface(const TGUID& AIID, void** AObj)
{
  return GetInterfaceOf<IQVXMLPartHandler>(this, AIID, AObj) || TInterfacedObject::GetInterface(AIID, AObj);
}

void TQVXMLTablePartHandler::AddLookupField(const QString& AField, const QString& ADisplayField)
{
  // insert replaces an earlier display field for the same field.
  FLookupFields.insert(AField, ADisplayField);
}

bool TQVXMLTablePartHandler::BeginPart(const TQVXMLElement&, QString&)
{
  // Each import of the part replaces the rows held before.
  FRows.clear();
  return true;
}

// Items of the part become rows; items of a nested part become child rows of the last row.
bool TQVXMLTablePartHandler::PartElement(const TQVXMLElement& AElement, QString&)
{
  // Only plain items become rows: command items, nested part elements and anything deeper than
  // level 3 are ignored, as are values before the first row.
  if (AElement.Kind == qekItem && AElement.Level == 1) {
    FRows.append({AElement.Attributes, {}, {}});
  } else if (!FRows.isEmpty() && AElement.Kind == qekValue && AElement.Level == 2) {
    // A value name repeated within one item keeps its last text.
    FRows.last().Values.insert(AElement.Name, AElement.Text());
  } else if (!FRows.isEmpty() && AElement.Kind == qekItem && AElement.Level == 3) {
    // Child rows attach to the last row read, keyed by PartName, which the reader sets to the
    // nested part's name.
    FRows.last().Children[AElement.PartName].append({AElement.Attributes, {}, {}});
  }
  return true;
}

void TQVXMLTablePartHandler::GetFieldNames(QStringList& ANames, QStringList& ACaptions)
{
  ANames.clear();
  // Names come from all rows in first-seen order, each once; the captions are the names
  // themselves.
  for (const TQVXMLTableRow& row : std::as_const(FRows))
    for (int i = 0; i < row.Attributes.Count(); ++i)
      if (!ANames.contains(row.Attributes.Name(i)))
        ANames.append(row.Attributes.Name(i));
  ACaptions = ANames;
}

bool TQVXMLTablePartHandler::ExportPart(IQVXMLWriter* AWriter, QString& AErrorText)
{
  if (ExportRows(AWriter, FPartName, FItemName, FRows, false))
    return true;
  // The writer's own error is preferred over the generic text.
  AErrorText = AWriter->Get_ErrorText();
  if (AErrorText.isEmpty())
    AErrorText = QStringLiteral("part '%1': the export stopped").arg(FPartName);
  return false;
}

bool TQVXMLTablePartHandler::ExportRows(IQVXMLWriter* AWriter, const QString& APartName, const QString& AItemName,
                                        const QList<TQVXMLTableRow>& ARows, bool ANested)
{
  TXMLDataStore part;
  // The count is the number of rows held, taken before the filter drops any.
  part.Add(QStringLiteral("count"), QString::number(ARows.size()));
  const TQVXMLWriterParams* params = AWriter->Get_Params(APartName);
  // Child parts written with ANested never carry the command.
  if (!ANested && params && params->HasOption(QStringLiteral("qvxml_command")))
    part.Add(QStringLiteral("qvxml_command"), params->Option(QStringLiteral("qvxml_command")));
  if (!AWriter->StartElement(APartName, &part, qdeNone, qdeNone, qbhInline, 0))
    return false;
  IQVXMLRecordFilter* filter = AWriter->GetRecordExpressionFilter();
  for (const TQVXMLTableRow& row : ARows)
    if ((!filter || filter->AcceptRecord(row.Attributes)) && !ExportRecord(AWriter, AItemName, row))
      return false;
  return AWriter->EndElement(APartName);
}

TXMLDataStore TQVXMLTablePartHandler::ExportAttributes(IQVXMLWriter* AWriter, const TXMLDataStore& AAttributes)
{
  TXMLDataStore attributes;
  for (int i = 0; i < AAttributes.Count(); ++i) {
    const QString name = AAttributes.Name(i);
    // A display field is left out here because its value goes out with its look-up field. Example:
    // with cust mapped to cust_name and mode lfvmBoth, a row cust="7", cust_name="North" writes
    // cust="7" and cust_display="North".
    if (FLookupFields.values().contains(name))
      continue;  // display fields travel as their look-up field says
    if (!FLookupFields.contains(name)) {
      attributes.Add(name, AAttributes.Text(i));
      continue;
    }
    QString custom;
    const QString display = AAttributes.Value(FLookupFields.value(name));
    // lfvmValue, lfvmDefault and any other mode fall to default and write the field's own value.
    switch (AWriter->GetLookupFieldExportMode(name, custom)) {
    case lfvmDisplayValue:
      attributes.Add(name, display);
      break;
    case lfvmBoth:
      attributes.Add(name, AAttributes.Text(i));
      attributes.Add(name + QStringLiteral("_display"), display);
      break;
    case lfvmCustomField:
      // An empty custom name keeps the field's own name.
      attributes.Add(custom.isEmpty() ? name : custom, display);
      break;
    default:
      attributes.Add(name, AAttributes.Text(i));
    }
  }
  return attributes;
}

bool TQVXMLTablePartHandler::ExportRecord(IQVXMLWriter* AWriter, const QString& AItemName, const TQVXMLTableRow& ARow)
{
  const TXMLDataStore attributes = ExportAttributes(AWriter, ARow.Attributes);
  if (!AWriter->StartElement(AItemName, &attributes, qdeNone, qdeNone, qbhInline, 0))
    return false;
  if (AWriter->GetDataRequired())
    for (auto value = ARow.Values.cbegin(); value != ARow.Values.cend(); ++value)
      if (!AWriter->StartElement(value.key(), nullptr, qdeNone, qdeNone, qbhInline, 65001) ||
          !AWriter->Characters(value.value()) || !AWriter->EndElement(value.key()))
        return false;
  // Child parts are written in name order, each with items named "<part>_item".
  for (auto child = ARow.Children.cbegin(); child != ARow.Children.cend(); ++child)
    if (AWriter->ExportChildPartRequired(child.key()) &&
        !ExportRows(AWriter, child.key(), child.key() + QStringLiteral("_item"), child.value(), true))
      return false;
  return AWriter->EndElement(AItemName);
}
