// The import direction of the dataset layer: field values as QVXML texts and the parts written for the
// configured tables, with their command elements, the post-process request and the output file.
#include "src/components/_CustomDataSetImportPreProcessor.h"

#include "src/components/CustomFilesDataSet.h"
#include "src/components/QVXMLItemSpool.h"

#include "host/dataset/ISO8601.h"
#include "host/dataset/SourceValueDecoding.h"
#include "host/dataset/UniqueFileName.h"
#include "host/qvxml/DateTimeText.h"
#include "host/qvxml/FileNameConversion.h"
#include "host/qvxml/IDataStream.h"
#include "host/qvxml/MemIniFile.h"
#include "host/qvxml/XMLValueTexts.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/OwnerFiles.h"
#include "host/rtl/StringLists.h"
#include "host/rtl/Variant.h"

#include <QFile>
#include <QFileInfo>

namespace {

// Types whose value is text, which FieldAsDateTime must parse before it can use the value as a
// date.
bool IsStringLike(TFieldType AType)
{
  return AType == ftString || AType == ftMemo || AType == ftFixedChar || AType == ftWideString ||
         AType == ftFixedWideChar || AType == ftWideMemo;
}

// Types whose value goes into a value element, not an attribute.
bool IsBinaryLike(TFieldType AType)
{
  // ftMemo and ftWideMemo are both string-like and binary-like, so they go into value elements as
  // parsed text.
  switch (AType) {
  case ftVarBytes: case ftBlob: case ftMemo: case ftGraphic: case ftFmtMemo: case ftParadoxOle: case ftDBaseOle:
  case ftTypedBinary: case ftOraBlob: case ftOraClob: case ftWideMemo:
    return true;
  default:
    return false;
  }
}

// Memo values are written with code page 65001 (UTF-8); other binary-like values carry code page
// 0.
bool IsMemo(TFieldType AType)
{
  return AType == ftMemo || AType == ftWideMemo || AType == ftFmtMemo || AType == ftOraClob;
}

QString LineValue(const QString& ALine)
{
  // Everything after the first '=': "1=a=b" gives "a=b", and a line without '=' gives an empty
  // text.
  const qsizetype eq = ALine.indexOf(QLatin1Char('='));
  return eq < 0 ? QString() : ALine.mid(eq + 1);
}

}  // namespace

// ---- values

TDateTime TCustomDataSetImportPreProcessor::FieldAsDateTime(TField* AField)
{
  // A field that is not text uses its own date conversion.
  if (!IsStringLike(AField->DataType()))
    return AField->AsDateTime();
  const QString text = AField->AsString().trimmed();
  // An empty text gives MinDateTime, which FieldToXMLValue writes as an empty attribute.
  if (text.isEmpty())
    return MinDateTime;
  const TFormatSettings formats = UserFormatSettings();
  TDateTime value = MinDateTime;
  // The user's locale form is tried before the ISO forms; text that neither accepts gives
  // MinDateTime.
  if (TryStrToDateTime(text, value, formats))  // the user's date-time or date
    return value;
  return ISO8601ToDate(text, MinDateTime);     // ISO date-time, date, time and the other ISO forms
}

QString TCustomDataSetImportPreProcessor::FieldAsText(TField* AField)
{
  return AField->AsString();
}

QVariant TCustomDataSetImportPreProcessor::FieldAsVariant(TField* AField)
{
  return AField->Value();
}

// The name match ignores case, so "memo" gives ftMemo; an unlisted name such as "Integer" gives
// ADefault, which BuildFieldList sets to ftUnknown.
TFieldType TCustomDataSetImportPreProcessor::DataFormatToFieldType(const QString& AName, TFieldType ADefault)
{
  static const struct { const char* Name; TFieldType Type; } formats[] = {
    {"String", ftString}, {"Date", ftDate}, {"Time", ftTime}, {"DateTime", ftDateTime},
    {"Float", ftFloat},   {"Blob", ftBlob}, {"Memo", ftMemo}};
  for (const auto& format : formats)
    if (AName.compare(QLatin1String(format.Name), Qt::CaseInsensitive) == 0)
      return format.Type;
  return ADefault;
}

QString TCustomDataSetImportPreProcessor::FieldToXMLValue(TDataSetTableSettings* ASettings, const QString& AXMLFieldName,
                                                          TFieldType ADataType, TField* AField)
{
  // A null field is written as an empty text and never passes the manipulations.
  if (AField->IsNull())
    return QString();
  QString text;
  // ADataType is the type from the mapping, which can differ from the field's own type: a string
  // field typed Date in [DataFormats] is parsed by FieldAsDateTime.
  if (IsDateTimeFieldType(ADataType)) {
    const TDateTime value = FieldAsDateTime(AField);
    if (value <= MinDateTime)
      return QString();
    // ftDate writes only the date and ftTime only the time; every other date type writes both.
    text = ADataType == ftDate ? DateToXMLStr(value) : ADataType == ftTime ? TimeToXMLStr(value) : DateTimeToXMLStr(value);
  } else if (ADataType == ftBoolean) {
    text = BoolToXMLStr(AField->AsBoolean());
  } else if (ADataType == ftFloat || ADataType == ftCurrency) {
    text = FloatToXMLStr(AField->AsFloat());
  } else {
    text = FieldAsText(AField);
  }
  // Manipulations and replacements run only for a named attribute with a non-empty text, so empty
  // values stay empty.
  if (!AXMLFieldName.isEmpty() && !text.isEmpty()) {
    ASettings->FieldValueManipulator().ManipulateValue(text, AXMLFieldName);
    ASettings->Replacements().Replace(text, AXMLFieldName);
  }
  return text;
}

void TCustomDataSetImportPreProcessor::AddFieldValue(TDataSetTableSettings* ASettings, const TXMLFieldData& AField,
                                                     TXMLDataStore& AValues, TXMLDataStore& AAttributes)
{
  TField* field = AField.FField;
  // An entry without an attribute name writes nothing.
  if (AField.FXMLFieldName.isEmpty())
    return;
  // Types that are not binary-like become attributes of the item; binary-like types become value
  // elements below it.
  if (!IsBinaryLike(AField.FDataType)) {
    AAttributes.Add(AField.FXMLFieldName, FieldToXMLValue(ASettings, AField.FXMLFieldName, AField.FDataType, field));
    return;
  }
  switch (ASettings->BinaryHandlingMode()) {
  case qbhInline: {
    // Raw bytes stay bytes; memos are text and pass the manipulations.
    const QByteArray value = IsMemo(AField.FDataType) || !IsBytesFieldType(field->DataType())
                               ? FieldToXMLValue(ASettings, AField.FXMLFieldName, AField.FDataType, field).toUtf8()
                               : field->AsBytes();
    AValues.AddValueElement(AField.FXMLFieldName, value, IsMemo(AField.FDataType) ? 65001 : 0, qbhInline,
                            ASettings->SourceBinaryDataEncoding());
    break;
  }
  case qbhAttachmentFile:
    // In attachment mode the value element holds the attachment path rather than the value, with
    // no source encoding.
    AValues.AddValueElement(AField.FXMLFieldName, WriteAttachment(ASettings, field).toUtf8(), 0, qbhAttachmentFile, qdeNone);
    break;
  }
}

// A new file in the attachment folder under a name the program makes, holding the decoded value;
// answers its path with the program folder as "$APP$".
QString TCustomDataSetImportPreProcessor::WriteAttachment(TDataSetTableSettings* ASettings, TField* AField)
{
  QByteArray content;
  try {
    // Decoding is capped by MaxValueSize; any failure here becomes a user message that names the
    // field and RecordSourceName.
    content = DecodeSourceValue(AField->AsBytes(), ASettings->SourceBinaryDataEncoding(), MaxValueSize());
  } catch (const Exception& E) {
    throw EQVUserMessageException(QStringLiteral("The value '%1' from '%2' cannot be written to a file: %3")
                                    .arg(AField->FieldName(), RecordSourceName(ASettings), E.Message()));
  }
  // Each call makes a new ".bin" file under the table's attachment path.
  const QString fileName = CreateUniqueFile(ASettings->BinaryAttachementPath(), QStringLiteral(".bin"));
  QFile file;
  QString error;
  // A failed open, a short write or a failed flush all raise an error; the text from OpenOwnerFile
  // is used first, otherwise QFile's own.
  if (!OpenOwnerFile(file, fileName, false, error) || file.write(content) != content.size() || !file.flush())
    throw Exception(QStringLiteral("Cannot write the attachment file '%1': %2")
                      .arg(fileName, error.isEmpty() ? file.errorString() : error));
  const QString program = ProgramFolder();
  // The prefix test is case-sensitive: with the program folder "/prog", "/prog/att/x.bin" is
  // answered as "$APP$/att/x.bin", while a file elsewhere keeps its full path.
  return fileName.startsWith(program) ? QStringLiteral("$APP$") + fileName.mid(program.size()) : fileName;
}

void TCustomDataSetImportPreProcessor::BuildFieldList(TDataSetTableSettings* ASettings, TMemDataSet* ADataSet,
                                                      TXMLFieldList& AList)
{
  // The list is rebuilt from nothing, so CachedFieldList can refill its cached list in place.
  AList.Clear();
  // The table's own [DataFormats] section, read under the table's prefix, is used for its fields
  // and its parent's.
  const QStringList formats = ASettings->Config()->ReadSectionValues(ASettings->Prefix() + QStringLiteral("DataFormats"));
  // An attribute listed in the formats gets the listed type, or ftUnknown for an unknown name; an
  // unlisted one keeps its field's type.
  auto typed = [&](const QStringList& AFormats, const QString& AAttr, TField* AField) {
    const int line = IndexOfName(AFormats, AAttr);
    return line < 0 ? AField->DataType() : DataFormatToFieldType(ValueFromIndex(AFormats, line), ftUnknown);
  };
  // A source key without a mapped attribute is skipped; each entry records the field's index,
  // whether it is a parent or child field, and the child dataset.
  auto add = [&](TField* AField, const QString& AKey, bool AParent, const QStringList& AFormats, TMemDataSet* AChild) {
    const QString attr = Values(ASettings->Mapping(), AKey);
    if (attr.isEmpty())
      return;
    AList.Add({attr, AField, typed(AFormats, attr, AField), AField->Index(), AChild != nullptr, AParent, AChild});
  };
  // The dataset's own fields come first and in the dataset's order; WriteRecord's walk over the
  // list depends on this.
  for (int i = 0; i < ADataSet->FieldCount(); ++i)
    add(ADataSet->Fields(i), ADataSet->Fields(i)->FieldName(), false, formats, nullptr);
  // Parent fields are mapped under "@Parent:<field>" and are added only when the parent table has
  // a dataset.
  if (TDataSetTableSettings* parent = ASettings->DataSetParent(); parent && parent->DataSet())
    for (int i = 0; i < parent->DataSet()->FieldCount(); ++i)
      add(parent->DataSet()->Fields(i), QStringLiteral("@Parent:") + parent->DataSet()->Fields(i)->FieldName(), true,
          formats, nullptr);
  // The child dataset WriteTreeChildren passes is not the table's dataset, so its list holds no
  // sub-fields.
  if (ADataSet != ASettings->DataSet())
    return;  // sub-fields belong to the table's own dataset
  // Sub-fields of dataset fields use the global [DataFormats] section, not the prefixed one.
  const QStringList globalFormats = ASettings->Config()->ReadSectionValues(QStringLiteral("DataFormats"));
  for (int i = 0; i < ADataSet->FieldCount(); ++i) {
    TField* field = ADataSet->Fields(i);
    if (field->DataType() != ftDataSet)
      continue;
    // The sub-fields of a dataset field are mapped as "<field>:<subfield>".
    TMemDataSet* child = ASettings->ChildDataSet(field);
    for (int k = 0; k < child->FieldCount(); ++k)
      add(child->Fields(k), field->FieldName() + QLatin1Char(':') + child->Fields(k)->FieldName(), false, globalFormats, child);
  }
}

// ---- parts

void TCustomDataSetImportPreProcessor::AddOptionsToStore(const QStringList& ALines, TXMLDataStore& AStore)
{
  // Each line is split at its first '=': "a=b=c" sets a to "b=c", and a line without '=' sets the
  // name with an empty value.
  for (const QString& line : ALines) {
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    AStore.SetValue(eq < 0 ? line : line.left(eq), eq < 0 ? QString() : line.mid(eq + 1));
  }
}

void TCustomDataSetImportPreProcessor::WriteSourceCommands(const QString& AItemName, const QString& ACommand,
                                                           const QStringList& ALines, IQVXMLWriter* AWriter)
{
  // Each line is cut after its first '=', and the rest is split again into attribute and value:
  // "1=file=a.csv" gives file="a.csv", while "1=a.csv" gives an empty attribute name with the
  // value "a.csv".
  for (const QString& line : ALines) {
    const QString text = LineValue(line);
    const qsizetype eq = text.indexOf(QLatin1Char('='));
    TXMLDataStore attributes;
    attributes.Add(QStringLiteral("qvxml_command"), ACommand);
    attributes.Add(eq < 0 ? QString() : text.left(eq), eq < 0 ? text : text.mid(eq + 1));
    // Each command is an empty item element, written before any record of the part.
    CheckWriter(AWriter, AWriter->StartElement(AItemName, &attributes, qdeNone, qdeNone, qbhInline, 0));
    CheckWriter(AWriter, AWriter->EndElement(AItemName));
  }
}

void TCustomDataSetImportPreProcessor::WriteDeleteRecordCommands(const QString& AItemName, const QStringList& ALines,
                                                                 IQVXMLWriter* AWriter)
{
  for (const QString& line : ALines) {
    // "<key>=Field;type;value" fills the three filter attributes; a missing piece gives an empty
    // text, and pieces after the third are ignored.
    const QStringList pieces = LineValue(line).split(QLatin1Char(';'));
    TXMLDataStore attributes;
    attributes.Add(QStringLiteral("qvxml_command"), QStringLiteral("deleterecords"));
    attributes.Add(QStringLiteral("filterfield"), pieces.value(0));
    attributes.Add(QStringLiteral("filtertype"), pieces.value(1));
    attributes.Add(QStringLiteral("filtervalue"), pieces.value(2));
    CheckWriter(AWriter, AWriter->StartElement(AItemName, &attributes, qdeNone, qdeNone, qbhInline, 0));
    CheckWriter(AWriter, AWriter->EndElement(AItemName));
  }
}

void TCustomDataSetImportPreProcessor::WritePostProcessCommand(IQVXMLWriter* AWriter, const QString& ACommand,
                                                               const QStringList& ALines, const QString& ARunType)
{
  const QString element = QStringLiteral("qvxmlpostprocess");
  TXMLDataStore attributes;
  attributes.Add(QStringLiteral("command"), ACommand);
  attributes.Add(QStringLiteral("runtype"), ARunType);
  QString text;
  // Every line, the last one included, ends with CR LF in the CDATA text.
  for (const QString& line : ALines)
    text += line + QStringLiteral("\r\n");
  // The element is declared Base64-encoded, so the writer encodes the command text.
  CheckWriter(AWriter, AWriter->StartElement(element, &attributes, qdeBase64, qdeNone, qbhInline, 0));
  CheckWriter(AWriter, AWriter->StartCData());
  CheckWriter(AWriter, AWriter->Characters(text));
  CheckWriter(AWriter, AWriter->EndCData());
  CheckWriter(AWriter, AWriter->EndElement(element));
}

void TCustomDataSetImportPreProcessor::WritePart(TDataSetTableSettings* ASettings, IQVXMLWriter* AWriter,
                                                 TMemDataSet* AMaster, TMemDataSet* ADataSet,
                                                 const QList<bool>* ASelection)
{
  // Details marked to come before the master are written first, each as a complete part with its
  // own dataset.
  for (int i = 0; i < ASettings->DetailDataTablesCount(); ++i) {
    auto* detail = static_cast<TDataSetTableSettings*>(ASettings->GetDetailDataTables(i));
    if (detail->DetailMode() == dmBeforeMaster)
      WritePart(detail, AWriter);
  }
  // ADataSet is given only for tree children; otherwise the table's own dataset is used.
  TMemDataSet* dataset = ADataSet ? ADataSet : ASettings->DataSet();
  // The master chosen is the given one, then the tree's own dataset, then the parent table's
  // dataset, and otherwise the dataset itself.
  TMemDataSet* master = AMaster ? AMaster
                        : ASettings->IsTree()      ? dataset
                        : ASettings->DataSetParent() ? ASettings->DataSetParent()->DataSet()
                                                     : dataset;
  // Tree children and details written inside an item of a detail table are not top level: they
  // take no progress and are never read in portions.
  const bool topLevel = !ADataSet && (ASettings->IsMaster() || ASettings->DetailMode() != dmInsideItem);
  // These datasets are closed and bound again to the master's current record before each use;
  // nested datasets and other top-level parts are opened as they stand.
  if ((!topLevel && !ASettings->IsNestedDataSet()) || ASettings->IsTree()) {
    dataset->Close();
    BindDetailDataSet(ASettings, master, dataset);
  }
  if (!dataset->Active())
    dataset->Open();
  // The filters now refer to this dataset; WriteTreeChildren binds them back to the parent
  // afterwards.
  ASettings->FilterExpressions().Bind(dataset);
  const TXMLFieldList fields = CachedFieldList(ASettings, dataset);  // a copy: a tree part rebuilds it inside
  // A preview selection indexes the records of the whole dataset, so a part with a selection is
  // never read in portions; PortionCount 0 also writes it whole.
  const int portions = topLevel && !ASelection ? PortionCount(dataset) : 0;
  if (portions > 0)
    WritePartInPortions(ASettings, AWriter, dataset, fields, portions);
  else
    WriteWholePart(ASettings, AWriter, dataset, fields, topLevel, ASelection);
  // Details marked to come after the master follow the master's end element.
  for (int i = 0; i < ASettings->DetailDataTablesCount(); ++i) {
    auto* detail = static_cast<TDataSetTableSettings*>(ASettings->GetDetailDataTables(i));
    if (detail->DetailMode() == dmAfterMaster)
      WritePart(detail, AWriter);
  }
}

namespace {

void AddFieldsOf(const TMemDataSet* ADataSet, std::vector<const TField*>& AFields, std::vector<QString>& ANames)
{
  // A null dataset adds nothing, as for a parent table that has no dataset.
  for (int i = 0; ADataSet && i < ADataSet->FieldCount(); ++i) {
    AFields.push_back(ADataSet->Fields(i));
    ANames.push_back(ADataSet->Fields(i)->FieldName());
  }
}

bool HasDataSetFields(const TMemDataSet* ADataSet)
{
  for (int i = 0; i < ADataSet->FieldCount(); ++i)
    if (ADataSet->Fields(i)->DataType() == ftDataSet)
      return true;
  return false;
}

}  // namespace

// BuildFieldList, kept while the dataset and its parent's hold the same fields. Datasets with
// dataset-typed fields are built each time (their sub-fields live in other datasets).
const TXMLFieldList& TCustomDataSetImportPreProcessor::CachedFieldList(TDataSetTableSettings* ASettings,
                                                                       TMemDataSet* ADataSet)
{
  // The cache belongs to the table settings and is compared by the field pointers and names of the
  // dataset and then its parent.
  TXMLFieldListCache& cache = ASettings->FieldListCache();
  std::vector<const TField*> fields;
  std::vector<QString> names;
  fields.reserve(cache.Fields.size());
  names.reserve(cache.Names.size());
  AddFieldsOf(ADataSet, fields, names);
  if (TDataSetTableSettings* parent = ASettings->DataSetParent())
    AddFieldsOf(parent->DataSet(), fields, names);
  // It is reused only when the pointers and names match in order; a dataset that recreates its
  // fields on reopening gives new pointers and forces a rebuild.
  if (cache.Valid && cache.Fields == fields && cache.Names == names && !HasDataSetFields(ADataSet))
    return cache.List;
  BuildFieldList(ASettings, ADataSet, cache.List);
  cache.Fields = std::move(fields);
  cache.Names = std::move(names);
  cache.Valid = true;
  return cache.List;
}

// The part element with its count, options and command items.
void TCustomDataSetImportPreProcessor::StartPart(TDataSetTableSettings* ASettings, IQVXMLWriter* AWriter, int ACount)
{
  TXMLDataStore attributes;
  // The count is the dataset's record count before filters, selection and DoBeforeExportRecord, so
  // it can exceed the number of items written.
  attributes.Add(QStringLiteral("count"), QString::number(ACount));
  // XMLOptions and then ProcessingOptions fill the same store.
  AddOptionsToStore(ASettings->XMLOptions(), attributes);
  AddOptionsToStore(ASettings->ProcessingOptions(), attributes);
  CheckWriter(AWriter, AWriter->StartElement(ASettings->XMLPartName(), &attributes, qdeNone, qdeNone, qbhInline, 0));
  // All three command kinds use the table's row element name and come right after the part's
  // start.
  WriteSourceCommands(ASettings->XMLRowName(), QStringLiteral("delete"), ASettings->DeleteSources(), AWriter);
  WriteSourceCommands(ASettings->XMLRowName(), QStringLiteral("sync"), ASettings->SyncSources(), AWriter);
  WriteDeleteRecordCommands(ASettings->XMLRowName(), ASettings->DeleteRecordCommands(), AWriter);
}

namespace {

// Ends a top-level part's progress once, at the end of its records or when it fails.
struct TProgressGuard {
  TCustomDataSetImportPreProcessor* Owner;
  bool Active;
  ~TProgressGuard() { End(); }
  void End()
  {
    // std::exchange makes End act once, so the destructor after an explicit End does nothing.
    if (std::exchange(Active, false))
      Owner->ProgressEnd();
  }
};

}  // namespace

bool TCustomDataSetImportPreProcessor::WritesRecord(TDataSetTableSettings* ASettings, TMemDataSet* ADataSet,
                                                    const QList<bool>* ASelection, int ACounter)
{
  // A missing selection writes every record; a position past the end of the selection counts as
  // not selected.
  const bool selected = !ASelection || (ACounter < ASelection->size() && ASelection->at(ACounter));
  // The && order means DoBeforeExportRecord runs only for records that pass the filter and the
  // selection.
  return ASettings->IsValidDataSetFilterRecord() && selected && DoBeforeExportRecord(ADataSet);
}

void TCustomDataSetImportPreProcessor::WriteWholePart(TDataSetTableSettings* ASettings, IQVXMLWriter* AWriter,
                                                      TMemDataSet* ADataSet, const TXMLFieldList& AFields,
                                                      bool ATopLevel, const QList<bool>* ASelection)
{
  const int count = ADataSet->RecordCount();
  StartPart(ASettings, AWriter, count);
  // Only top-level parts report progress, so nested parts do not restart it.
  if (ATopLevel)
    ProgressStart(count);
  TProgressGuard progress{this, ATopLevel};
  // The counter starts at -1 so that the first record Navigate reaches is index 0 of the
  // selection.
  int counter = -1;
  for (Navigate(ADataSet, naFirst); !ADataSet->Eof(); Navigate(ADataSet, naNext)) {
    ++counter;
    if (WritesRecord(ASettings, ADataSet, ASelection, counter))
      WriteRecord(ASettings, AWriter, ADataSet, AFields);
    if (ATopLevel)
      ProgressStep(counter + 1, count);
  }
  progress.End();  // before the parts that follow this one start their own
  CheckWriter(AWriter, AWriter->EndElement(ASettings->XMLPartName()));
}

// The records are written as each portion is read, into a spool: the part's count, written first, is
// known only after the last portion. Progress counts the portions.
void TCustomDataSetImportPreProcessor::WritePartInPortions(TDataSetTableSettings* ASettings, IQVXMLWriter* AWriter,
                                                           TMemDataSet* ADataSet, const TXMLFieldList& AFields,
                                                           int APortions)
{
  // Records go into the spool first and reach AWriter only when it is replayed.
  IntfPtr<TQVXMLItemSpool> spool(NewInterfaced<TQVXMLItemSpool>(AWriter));
  // A spool that failed to start raises its own error text.
  CheckWriter(spool.get(), spool->Get_ErrorText().isEmpty());
  ProgressStart(APortions);
  TProgressGuard progress{this, true};
  int count = 0;
  // ReadNextPortion also loads the first portion; with PortionCount 3 the loop writes portions 1
  // to 3 and stops when it answers false.
  for (int portion = 1; ReadNextPortion(ADataSet); ++portion) {
    // Counts, as in WriteWholePart, all records before filtering.
    count += ADataSet->RecordCount();
    for (Navigate(ADataSet, naFirst); !ADataSet->Eof(); Navigate(ADataSet, naNext))
      if (WritesRecord(ASettings, ADataSet, nullptr, 0))
        WriteRecord(ASettings, spool.get(), ADataSet, AFields);
    ProgressStep(portion, APortions);
  }
  progress.End();
  // The part starts only now that the count is known; its command items still come before the
  // replayed records.
  StartPart(ASettings, AWriter, count);
  CheckWriter(spool.get(), spool->Replay());
  CheckWriter(AWriter, AWriter->EndElement(ASettings->XMLPartName()));
}

void TCustomDataSetImportPreProcessor::WriteRecord(TDataSetTableSettings* ASettings, IQVXMLWriter* AWriter,
                                                   TMemDataSet* ADataSet, const TXMLFieldList& AFields)
{
  TXMLDataStore values, attributes;
  // Child datasets are opened only when needed, before their fields are read.
  for (int i = 0; i < AFields.Count(); ++i)
    if (AFields.Items(i).FIsChildField && !AFields.Items(i).FDataSet->Active())
      AFields.Items(i).FDataSet->Open();
  // Field by field, each followed by its split parts: of two values for one attribute the later wins.
  // The list holds the dataset's own fields first, in the dataset's order.
  int own = 0;
  for (int i = 0; i < ADataSet->FieldCount(); ++i) {
    TField* field = ADataSet->Fields(i);
    // own moves over the entries for this field; a field without a mapped entry leaves own where
    // it is, and parent and child entries are written below instead.
    for (; own < AFields.Count() && AFields.Items(own).FField == field; ++own)
      if (!AFields.Items(own).FIsParentField && !AFields.Items(own).FIsChildField)
        AddFieldValue(ASettings, AFields.Items(own), values, attributes);
    WriteSplitValues(ASettings, field, attributes);
  }
  // Constant values are "name=value" lines added after the dataset's fields; they pass the
  // manipulator but not the replacements, and a line without '=' gives an empty value.
  for (const QString& line : ASettings->ConstValues()) {
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    const QString name = eq < 0 ? line : line.left(eq);
    QString value = eq < 0 ? QString() : line.mid(eq + 1);
    ASettings->FieldValueManipulator().ManipulateValue(value, name);
    attributes.Add(name, value);
  }
  // Parent fields follow the constant values, and child dataset fields come last.
  for (int i = 0; i < AFields.Count(); ++i)
    if (AFields.Items(i).FIsParentField)
      AddFieldValue(ASettings, AFields.Items(i), values, attributes);
  for (int i = 0; i < AFields.Count(); ++i)
    if (AFields.Items(i).FIsChildField)
      AddFieldValue(ASettings, AFields.Items(i), values, attributes);

  // Items numbered by "identfields" are numbered within the file they come from: a line is known by what it
  // says and its place among equal lines of its file, so the same statement in any layout names the same rows.
  for (const QString& option : ASettings->ProcessingOptions())
    if (option.section(QLatin1Char('='), 0, 0).trimmed().compare(QLatin1String("identfields"), Qt::CaseInsensitive) == 0) {
      // The group is added once if any processing option is named identfields, in any case and
      // with spaces trimmed.
      attributes.Add(QStringLiteral("qvxml_identgroup"), RecordSourceName(ASettings));
      break;
    }
  // Where the record stands in its input file, so that the import names that place when it refuses the item.
  if (const auto* files = dynamic_cast<const TCustomFilesDataSet*>(ADataSet))
    if (const QString place = files->CurrentRecordPlace(); !place.isEmpty())
      attributes.Add(QStringLiteral("qvxml_source"), place);
  const QString item = ASettings->XMLRowName();
  // The item holds all attributes; its value elements, the inside details and the tree children
  // follow as its child elements.
  CheckWriter(AWriter, AWriter->StartElement(item, &attributes, qdeNone, qdeNone, qbhInline, 0));
  for (int i = 0; i < values.Count(); ++i) {
    const TXMLDataStoreEntry& value = values.Entry(i);
    // A plain inline value without a source encoding is written compressed in Base64; a value with
    // a source encoding, or an attachment path, keeps its source encoding.
    const TQVXMLDataEncoding encoding =
      value.SourceEncoding != qdeNone || value.BinaryHandlingMode != qbhInline ? value.SourceEncoding : qdeBase64Compressed;
    CheckWriter(AWriter, AWriter->StartElement(value.Name, nullptr, encoding, value.SourceEncoding,
                                               value.BinaryHandlingMode, value.CodePage));
    CheckWriter(AWriter, AWriter->StartCData());
    CheckWriter(AWriter, AWriter->Characters(value.Value));
    CheckWriter(AWriter, AWriter->EndCData());
    CheckWriter(AWriter, AWriter->EndElement(value.Name));
  }
  // Details written inside an item are written again for each record, bound to that record in
  // WritePart.
  for (int i = 0; i < ASettings->DetailDataTablesCount(); ++i) {
    auto* detail = static_cast<TDataSetTableSettings*>(ASettings->GetDetailDataTables(i));
    if (detail->DetailMode() == dmInsideItem)
      WritePart(detail, AWriter);
  }
  if (ASettings->IsTree())
    WriteTreeChildren(ASettings, AWriter, ADataSet);
  CheckWriter(AWriter, AWriter->EndElement(item));
}

void TCustomDataSetImportPreProcessor::WriteSplitValues(TDataSetTableSettings* ASettings, TField* AField,
                                                        TXMLDataStore& AAttributes)
{
  // Only a field with splitting configured writes extra attributes, one for each mapped part.
  const TSplittedFieldData* split = ASettings->FieldSplitting().GetSplitData(AField->FieldName());
  if (!split)
    return;
  for (int part = 0; part < split->Count(); ++part) {
    const QString attr = Values(ASettings->Mapping(), split->GetFieldName(part));
    if (attr.isEmpty())
      continue;
    // A null field gives every mapped part an empty attribute without manipulations.
    QString value = AField->IsNull() ? QString() : split->GetValue(part, FieldAsText(AField));
    if (!AField->IsNull()) {
      ASettings->FieldValueManipulator().ManipulateValue(value, attr);
      ASettings->Replacements().Replace(value, attr);
    }
    AAttributes.Add(attr, value);
  }
}

// The records below the current one, as a nested part of the same table.
void TCustomDataSetImportPreProcessor::WriteTreeChildren(TDataSetTableSettings* ASettings, IQVXMLWriter* AWriter,
                                                         TMemDataSet* ADataSet)
{
  // A new dataset is made for each record with children and bound to that record in WritePart,
  // because the current dataset is passed there as the master.
  std::unique_ptr<TMemDataSet> children = CreateDataSet(ASettings->TableName(), ASettings->Query(), ASettings,
                                                        ASettings->Prefix(), xpfImport, ASettings->FieldSplitting(),
                                                        ASettings->Mapping(), ASettings->InFile());
  if (!children)
    throw Exception(QStringLiteral("%1 has no dataset for the records below one of table '%2' (TableName '%3')")
                      .arg(GetCaption(), ASettings->XMLPartName(), ASettings->TableName()));
  // The children format their values as the parent dataset does.
  children->SetFormatSettings(ADataSet->FormatSettings());
  // WritePart binds the filters to the children, so they are bound back to the parent dataset both
  // on error and on success.
  try {
    WritePart(ASettings, AWriter, ADataSet, children.get());
  } catch (...) {
    ASettings->FilterExpressions().Bind(ADataSet);
    throw;
  }
  ASettings->FilterExpressions().Bind(ADataSet);
}

// ---- output file

void TCustomDataSetImportPreProcessor::WriteOutputFile(TMemIniFile* AConfig, IDataStream* AOutStream,
                                                       TXMLPreProcessorFunction AFunction)
{
  // Without [Output] FileName no file is written and the output stream stays as it is.
  const QString name = AConfig->ReadString(QStringLiteral("Output"), QStringLiteral("FileName"), QString());
  if (name.isEmpty())
    return;
  const QString fileName = BuildOutputFileName(AConfig, name, AFunction);
  // The check gets both the configured name and the built name.
  CheckOutputPath(name, fileName, QStringLiteral("[Output] FileName"), false);
  CopyOutputToFile(AOutStream, fileName);
  // FileOutputOnly empties the output stream after the copy, so only the file keeps the result.
  if (AConfig->ReadBool(QStringLiteral("Output"), QStringLiteral("FileOutputOnly"), false))
    AOutStream->SetSize(0);
}

QString TCustomDataSetImportPreProcessor::BuildOutputFileName(TMemIniFile* AConfig, const QString& AFileName,
                                                              TXMLPreProcessorFunction AFunction)
{
  const QString action = ProcessorFunctionActionName(AFunction);
  const TFormatSettings formats = UserFormatSettings();
  const QString dateText = DateToStr(HostNow(), formats);
  const QString timeText = TimeToStr(HostNow(), formats);
  const QString format = AConfig->ReadString(QStringLiteral("Output"), QStringLiteral("OutputFileFmt"), QString());
  // Backslashes become slashes before the name is split into folder and file.
  QString result = QString(AFileName).replace(QLatin1Char('\\'), QLatin1Char('/'));
  // OutputFileFmt replaces only the file name and keeps its folder and last suffix:
  // "$APP$/out/data.xml" with "%FILENAME%_%ACTION%" gives "<program
  // folder>/out/data_<action>.xml".
  if (!format.isEmpty()) {
    const QString file = QString(result).replace(QStringLiteral("$APP$"), ProgramFolder(), Qt::CaseInsensitive);
    const QFileInfo info(file);
    const QString folder = file.left(file.size() - info.fileName().size());
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    QString name = format;
    name.replace(QStringLiteral("%FILENAME%"), info.completeBaseName(), Qt::CaseInsensitive)
      .replace(QStringLiteral("%DATE%"), dateText, Qt::CaseInsensitive)
      .replace(QStringLiteral("%TIME%"), timeText, Qt::CaseInsensitive)
      .replace(QStringLiteral("%ACTION%"), action, Qt::CaseInsensitive);
    // Only the built name is made a valid file name; the folder and suffix stay as they were
    // given.
    result = folder + MakeValidFileName(name, 260) + suffix;
  }
  // The placeholders are then replaced across the whole path: $APP$ and %APP% become the program
  // folder, and %DATE% and %TIME% are made valid for file names.
  return result.replace(QStringLiteral("$APP$"), ProgramFolder(), Qt::CaseInsensitive)
    .replace(QStringLiteral("%APP%"), ProgramFolder(), Qt::CaseInsensitive)
    .replace(QStringLiteral("%DATE%"), MakeValidFileName(dateText, 260), Qt::CaseInsensitive)
    .replace(QStringLiteral("%TIME%"), MakeValidFileName(timeText, 260), Qt::CaseInsensitive)
    .replace(QStringLiteral("%ACTION%"), action, Qt::CaseInsensitive);
}

void TCustomDataSetImportPreProcessor::CopyOutputToFile(IDataStream* AOutStream, const QString& AFileName)
{
  // The file is opened, written and then committed as a whole; a failure in any of these steps
  // raises an Exception.
  TWholeFileOutput file(AFileName);
  QString error;
  if (!file.Open(error))
    throw Exception(QStringLiteral("Cannot create the output file '%1': %2").arg(AFileName, error));
  constexpr qint64 BlockSize = 1048576;
  // One 1 MiB buffer is used for every block.
  QByteArray block(BlockSize, '\0');
  // The copy starts at the beginning of the stream, wherever its position was.
  AOutStream->SetPosition(0);
  // The loop stops when Read answers 0 or less; a short write raises an error with the device's
  // text.
  for (qint64 read; (read = AOutStream->Read(block.data(), BlockSize)) > 0;)
    if (file.Device()->write(block.constData(), read) != read)
      throw Exception(QStringLiteral("Cannot write the output file '%1': %2").arg(AFileName, file.Device()->errorString()));
  // Data that fails to commit is reported as a write error.
  if (!file.Commit(error))
    throw Exception(QStringLiteral("Cannot write the output file '%1': %2").arg(AFileName, error));
}
