/*
 * Receives the host's element stream for one configured part and stores it in the table's dataset.
 * InternalStartElement, InternalCharacters and InternalEndElement keep a node level. The part
 * element sets the sync command. Each row element locates or appends a record and copies its
 * mapped attributes. Value elements fill the current field, and the end of a row sets constant
 * values and posts. An element naming a detail part sends every later event to that detail table's
 * writer until its level closes. The host's questions go to that child writer while one is active.
 * AttachDataTableSettings must run before any event, since every step reads FDataSetTableSettings.
 */
#include "src/components/DataSetProcessorQVXMLWriter.h"

#include "host/dataset/MemDataSet.h"
#include "host/dataset/SourceValueDecoding.h"
#include "host/qvxml/IQVXMLPartHandler.h"
#include "host/qvxml/XMLValueTexts.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/StringLists.h"
#include "src/components/DataSetTableSettings.h"
#include "src/components/DataTableRecordFilter.h"
#include "src/components/_CustomDataSetImportPreProcessor.h"

namespace {

// Takes the name part of a "name=value" line, which is everything before the first '=':
// "CustNo=ID" gives "CustNo", and a line without '=' is all name.
QString LineName(const QString& ALine)
{
  const qsizetype eq = ALine.indexOf(QLatin1Char('='));
  return eq < 0 ? ALine : ALine.left(eq);
}

// Takes everything after the first '=': "a=b=c" gives "b=c", and a line without '=' gives an empty
// string.
QString LineValue(const QString& ALine)
{
  const qsizetype eq = ALine.indexOf(QLatin1Char('='));
  return eq < 0 ? QString() : ALine.mid(eq + 1);
}

// A processing option that is "1" by default.
bool OptionOn(const QStringList& AOptions, const char* AName)
{
  // An absent option counts as on; a present one is on only when its trimmed value is exactly "1",
  // so " 1 " is on but "true" or an empty value is off.
  const int line = IndexOfName(AOptions, QString::fromLatin1(AName));
  return line < 0 || ValueFromIndex(AOptions, line).trimmed() == QLatin1String("1");
}

}  // namespace

TDataSetProcessorQVXMLWriter::~TDataSetProcessorQVXMLWriter() = default;

// Has the factory signature the host uses to make writers; the new writer is not yet attached to
// any table settings.
TCustomProcessorQVXMLWriter* TDataSetProcessorQVXMLWriter::CreateInstance(TCustomImportPreProcessor* AOwner,
                                                                          TCustomProcessorQVXMLWriter* AParentWriter,
                                                                          bool AOnlyThisPlace,
                                                                          INamedVariantListData* AOptions)
{
  return NewInterfaced<TDataSetProcessorQVXMLWriter>(AOwner, AParentWriter, AOnlyThisPlace, AOptions);
}

// Throws when the owner is not a dataset pre-processor, so every caller can use the result without
// a null check.
TCustomDataSetImportPreProcessor* TDataSetProcessorQVXMLWriter::Processor() const
{
  auto* processor = dynamic_cast<TCustomDataSetImportPreProcessor*>(FOwner);
  if (!processor)
    throw Exception(QStringLiteral("The dataset export writer needs a dataset pre-processor as its owner"));
  return processor;
}

// Reads through FDataSetTableSettings, so it needs AttachDataTableSettings to have run first.
TMemDataSet* TDataSetProcessorQVXMLWriter::DataSet() const
{
  return FDataSetTableSettings->DataSet();
}

// The child shares the owner and takes this writer as parent but gets no options object; instead
// it copies each of this writer's option lines. The detail table's own processing options then
// overwrite these in its AttachDataTableSettings.
TCustomProcessorQVXMLWriter* TDataSetProcessorQVXMLWriter::CreateChildWriter(TDataTableSettings*)
{
  auto* child = NewInterfaced<TDataSetProcessorQVXMLWriter>(FOwner, this, FParams.OnlyThisPlace, nullptr);
  for (const QString& line : FParams.Options())
    child->FParams.SetOption(LineName(line), LineValue(line));
  return child;
}

// ---- preparation

void TDataSetProcessorQVXMLWriter::AttachDataTableSettings(TDataTableSettings* ADataTableSettings)
{
  // Assumes every settings object given here is a TDataSetTableSettings.
  auto* settings = static_cast<TDataSetTableSettings*>(ADataTableSettings);
  // The early return keeps the body from running twice: SetXMLWriter stores this writer and calls
  // back in, and only that second call reaches the work below.
  if (!settings->XMLWriter()) {
    settings->SetXMLWriter(this);  // attaches the settings again, now with this writer as the table's
    return;
  }
  TCustomProcessorQVXMLWriter::AttachDataTableSettings(settings);
  FDataSetTableSettings = settings;
  // The dataset is opened before the field list is built, because the list is built from the
  // dataset's fields.
  Processor()->OpenDataSet(settings);
  Processor()->BuildFieldList(settings, DataSet(), FXMLFields);
  FConstantValues.clear();
  for (const QString& line : settings->ConstValues())
    FConstantValues.push_back({LineName(line), LineValue(line), DataSet()->FindField(LineName(line))});
  // Key fields depend on this table's options and mapping, so LocateKeyFields rebuilds them on its
  // next call.
  FLocateKeyFieldsValid = false;
  FRecordFilter.reset(NewInterfaced<TDataTableRecordFilter>(settings->FilterExpressions()));
  const QStringList& options = settings->ProcessingOptions();
  // updatecheck and modifyexisting default to on. After that every option line is set generically.
  // OnlyThisPlace comes from the settings last, so it replaces the value given at construction.
  FParams.UpdateCheck = OptionOn(options, "updatecheck");
  FParams.ModifyExisting = OptionOn(options, "modifyexisting");
  FParams.OnlyChanged = settings->OnlyChanged();
  FParams.LastChangedDate = settings->LastChangedDate();
  FParams.ProcessToDate = settings->ProcessStartDate();
  for (const QString& line : options)
    FParams.SetOption(LineName(line), LineValue(line));
  FParams.OnlyThisPlace = settings->OnlyThisPlace();
}

// ---- the part

void TDataSetProcessorQVXMLWriter::ExportPart()
{
  // A missing container and a missing handler both raise the same error, naming the processor's
  // caption and the part.
  const QString partName = FDataSetTableSettings->XMLPartName();
  IQVXMLPartHandlerContainer* container = Processor()->PartHandlerContainer();
  IQVXMLPartHandler* handler = container ? container->GetPartHandler(partName) : nullptr;
  if (!handler)
    throw Exception(QStringLiteral("%1: the host has no part handler for part '%2'").arg(Processor()->GetCaption(), partName));
  // BeforeExportPart runs only once a handler is found, and AfterExportPart only after a
  // successful export, so a failed part never reaches AfterWriterFinished.
  BeforeExportPart();
  QString error;
  if (!handler->ExportPart(this, error)) {
    // An empty handler text is replaced by the writer's recorded error text; if RaiseRecordedError
    // returns, that text is raised.
    if (error.isEmpty())
      error = Get_ErrorText();
    Processor()->LogErrorToFile(QStringLiteral("raising PartHandlerError: ") + error);
    RaiseRecordedError();
    throw Exception(error);
  }
  AfterExportPart();
}

void TDataSetProcessorQVXMLWriter::AfterExportPart()
{
  // Also runs for a child writer when its detail element closes, so the processor is told once per
  // written detail part.
  Processor()->AfterWriterFinished(this);
}

// Makes the detail table's writer only once. keep holds the new writer until SetXMLWriter stores
// it in the settings, which then keep it for the table's life.
TDataSetProcessorQVXMLWriter* TDataSetProcessorQVXMLWriter::ChildWriterFor(TDataTableSettings* ADetail)
{
  if (!ADetail->XMLWriter()) {
    IntfPtr<IQVXMLWriter> keep(CreateChildWriter(ADetail));
    ADetail->SetXMLWriter(static_cast<TCustomProcessorQVXMLWriter*>(keep.get()));
  }
  return static_cast<TDataSetProcessorQVXMLWriter*>(ADetail->XMLWriter());
}

// ---- element steps

void TDataSetProcessorQVXMLWriter::InternalStartElement(const QString& AName, const TXMLDataStore* AAttributes,
                                                        TQVXMLDataEncoding AEncoding, TQVXMLDataEncoding ASourceEncoding,
                                                        TQVXMLBinaryHandlingMode ABinaryHandlingMode, quint16 ACodePage)
{
  // The level rises even for elements forwarded to a child, so InternalEndElement can compare it
  // with the child's start level.
  ++FCurrentNodeLevel;
  // Kept for InternalCharacters, which decodes value data with FActiveEncoding.
  FActiveEncoding = AEncoding;
  FActiveCodePage = ACodePage;
  if (FActiveChildWriter) {
    FActiveChildWriter->InternalStartElement(AName, AAttributes, AEncoding, ASourceEncoding, ABinaryHandlingMode,
                                             ACodePage);
    return;
  }
  // Null attributes are read as an empty store.
  const TXMLDataStore none;
  const TXMLDataStore& attributes = AAttributes ? *AAttributes : none;
  if (AName == FDataSetTableSettings->XMLPartName()) {
    const int command = attributes.IndexOf(QStringLiteral("qvxml_command"));
    // Only the value "syncexisting" gives 1; any other value, or none, gives 0, so an ordinary
    // part ends a sync left over from an earlier part. The record list is cleared only when the
    // attribute is present.
    FActiveQVXMLCommand = attributes.Value(QStringLiteral("qvxml_command")) == QLatin1String("syncexisting") ? 1 : 0;
    if (command >= 0)
      FActiveQVXMLCommandRecordList.clear();
  } else if (AName == FDataSetTableSettings->XMLRowName()) {
    StartItem(attributes);
  } else {
    // An element counts as a value element when it has any encoding, source encoding, non-inline
    // binary mode or code page; other elements may open a detail part.
    StartOtherElement(AName, AEncoding != qdeNone || ASourceEncoding != qdeNone || ABinaryHandlingMode != qbhInline ||
                               ACodePage != 0);
  }
}

void TDataSetProcessorQVXMLWriter::StartItem(const TXMLDataStore& AAttributes)
{
  // In sync mode an item only marks the RecNo of its located record and writes nothing. Otherwise:
  // with UpdateCheck off, the item always appends. A located record is edited when ModifyExisting
  // is on. Without ModifyExisting it stays unedited, so attributes, value data and the post are
  // all skipped.
  TMemDataSet* dataset = DataSet();
  if (FActiveQVXMLCommand == 1) {
    if (LocateRecord(AAttributes))
      FActiveQVXMLCommandRecordList.insert(dataset->RecNo());
    return;
  }
  const bool found = FParams.UpdateCheck && LocateRecord(AAttributes);
  if (!found)
    dataset->Append();
  else if (FParams.ModifyExisting)
    dataset->Edit();
  if (dataset->IsEditing())
    SetMappedAttributes(AAttributes);
  // The row's attributes are kept for the function macros in SetConstantValues and as the store
  // that value data is added to.
  FCurrentRowValues = AAttributes;
}

// Returns the first field entry with this XML name that is neither a parent field nor a child
// field; otherwise null.
const TXMLFieldData* TDataSetProcessorQVXMLWriter::OwnField(const QString& AXMLFieldName) const
{
  for (int i = 0; i < FXMLFields.Count(); ++i) {
    const TXMLFieldData& data = FXMLFields.Items(i);
    if (data.FXMLFieldName == AXMLFieldName && !data.FIsParentField && !data.FIsChildField)
      return &data;
  }
  return nullptr;
}

void TDataSetProcessorQVXMLWriter::SetMappedAttributes(const TXMLDataStore& AAttributes)
{
  // Only attributes with an own field are written. Each text goes through the value manipulator,
  // then the replacements, then conversion by the field's data type.
  for (int i = 0; i < AAttributes.Count(); ++i) {
    const QString name = AAttributes.Name(i);
    const TXMLFieldData* data = OwnField(name);
    if (!data)
      continue;
    QString text = AAttributes.Text(i);
    FDataSetTableSettings->FieldValueManipulator().ManipulateValue(text, name);
    FDataSetTableSettings->Replacements().Replace(text, name);
    Processor()->SetFieldFromXMLText(text, data->FField, data->FDataType);
  }
}

void TDataSetProcessorQVXMLWriter::StartOtherElement(const QString& AName, bool AIsValueElement)
{
  // Adds an empty entry named after the element so its character data collects there. FCDATAField
  // is null when the element has no own field, so the data then stays only in the row values.
  if (AIsValueElement) {
    const TXMLFieldData* data = OwnField(AName);
    FCDATAField = data ? data->FField : nullptr;
    FCurrentRowValues.Add(AName, QString());
    return;
  }
  // A non-value element that names no detail part is ignored, and its inner elements still come to
  // this writer.
  TDataTableSettings* detail = FDataSetTableSettings->GetDetailDataTableByPartName(AName);
  if (!detail)
    return;
  FActiveChildWriter = ChildWriterFor(detail);
  // The child starts at this element's level L, and both writers count deeper levels. For example,
  // a nested element ends at L+1 and is forwarded; the detail element itself then ends at L, which
  // matches the child's start, so forwarding stops.
  FActiveChildWriter->FStartNodeLevel = FCurrentNodeLevel;
  FActiveChildWriter->FCurrentNodeLevel = FCurrentNodeLevel;
  // Runs once for each detail element, that is, once per master item that carries the detail part.
  FActiveChildWriter->BeforeExportPart();
}

void TDataSetProcessorQVXMLWriter::InternalCharacters(const QVariant& AData)
{
  if (FActiveChildWriter) {
    FActiveChildWriter->InternalCharacters(AData);
    return;
  }
  // Data that arrives while the row store is empty is dropped; otherwise it is added to the last
  // entry, normally the value element's.
  if (FCurrentRowValues.Count() == 0)
    return;
  TXMLDataStoreEntry& entry = FCurrentRowValues.Entry(FCurrentRowValues.Count() - 1);
  // Byte arrays are added as they are and other values as UTF-8, so data split over several calls
  // builds up. The field is set again from the whole decoded value each time, so after the last
  // call it holds everything.
  entry.Value += AData.typeId() == QMetaType::QByteArray ? AData.toByteArray() : AData.toString().toUtf8();
  // Written only when there is an own, writable field and the record is being appended or edited.
  if (!FCDATAField || FCDATAField->ReadOnly() || !DataSet()->IsEditing())
    return;
  const QByteArray data = DecodeSourceValue(entry.Value, FActiveEncoding);
  if (IsBytesFieldType(FCDATAField->DataType()))
    FCDATAField->SetAsBytes(data);
  else
    FCDATAField->SetAsString(QString::fromUtf8(data));
}

// Every branch is decided at the closing element's level; the decrement comes last.
void TDataSetProcessorQVXMLWriter::InternalEndElement(const QString& AName)
{
  if (FActiveChildWriter) {
    if (FActiveChildWriter->FStartNodeLevel == FCurrentNodeLevel) {
      FActiveChildWriter->AfterExportPart();
      FActiveChildWriter = nullptr;
    } else {
      FActiveChildWriter->InternalEndElement(AName);
    }
  } else if (AName == FDataSetTableSettings->XMLPartName() && FCurrentNodeLevel == FStartNodeLevel + 1) {
    EndPart();
  } else if (AName == FDataSetTableSettings->XMLRowName()) {
    EndItem();
  } else {
    // Ends the field target, so character data after the value element does not reach the field.
    FCDATAField = nullptr;
  }
  --FCurrentNodeLevel;
}

// A sync part deletes the records its items did not name: only once the part has ended, so a part
// whose export failed deletes nothing.
void TDataSetProcessorQVXMLWriter::EndPart()
{
  // Deletion needs sync mode and at least one key field. Records are walked from last to first so
  // deleting does not shift record numbers still to be checked: with 5 records and {2,4} marked,
  // it deletes 5, 3, then 1.
  TMemDataSet* dataset = DataSet();
  if (FActiveQVXMLCommand == 1 && !LocateKeyFields().empty())
    for (int recNo = dataset->RecordCount(); recNo >= 1; --recNo)
      if (!FActiveQVXMLCommandRecordList.count(recNo)) {
        dataset->SetRecNo(recNo);
        dataset->Delete();
      }
  // Always reset here, so the next part starts in normal mode.
  FActiveQVXMLCommandRecordList.clear();
  FActiveQVXMLCommand = 0;
}

void TDataSetProcessorQVXMLWriter::EndItem()
{
  // Only a record that StartItem put into append or edit is posted. Constants are set just before
  // the post, so they overwrite a mapped value of the same field.
  if (DataSet()->IsEditing()) {
    SetConstantValues();
    Processor()->Navigate(DataSet(), naPost);
  }
  FCurrentRowValues.Clear();
}

void TDataSetProcessorQVXMLWriter::SetConstantValues()
{
  // For each constant: a missing or read-only field is skipped. A function macro is run with the
  // current row's values; its result is converted as XML text by field type when the macro says
  // so, else set as a variant. Boolean fields take the text through XMLStrToBool, and all others
  // take it as a string.
  TQVXMLProcessorFunctionMacroHandler& macros = Processor()->FunctionMacroHandler();
  for (const TConstantValue& constant : FConstantValues) {
    if (!constant.Field || constant.Field->ReadOnly())
      continue;
    if (macros.IsFunctionMacro(constant.Value)) {
      bool isXMLText = false;
      const QVariant result = macros.Execute(constant.Value, &FCurrentRowValues, isXMLText);
      if (isXMLText)
        Processor()->SetFieldFromXMLText(result.toString(), constant.Field, constant.Field->DataType());
      else
        constant.Field->SetValue(result);
    } else if (constant.Field->DataType() == ftBoolean) {
      constant.Field->SetAsBoolean(XMLStrToBool(constant.Value));
    } else {
      constant.Field->SetAsString(constant.Value);
    }
  }
}

// ---- locating records

const std::vector<TDataSetProcessorQVXMLWriter::TLocateKeyField>& TDataSetProcessorQVXMLWriter::LocateKeyFields()
{
  // The list is cached, an empty one too, until AttachDataTableSettings clears the flag.
  if (FLocateKeyFieldsValid)
    return FLocateKeyFields;
  FLocateKeyFields.clear();
  // keyfields is a comma list of attribute names, with empty entries skipped. Each trimmed key
  // takes the first Mapping line whose value equals it exactly, untrimmed and case-sensitive, and
  // whose name is a dataset field. A key with no such line is dropped. For example, keyfields=ID
  // with Mapping CustNo=ID gives field CustNo read from attribute ID.
  const QStringList keys = Values(FDataSetTableSettings->ProcessingOptions(), QStringLiteral("keyfields"))
                             .split(QLatin1Char(','), Qt::SkipEmptyParts);
  for (const QString& key : keys) {
    for (const QString& line : FDataSetTableSettings->Mapping()) {
      TField* field = LineValue(line) == key.trimmed() ? DataSet()->FindField(LineName(line)) : nullptr;
      if (field) {
        FLocateKeyFields.push_back({key.trimmed(), field});
        break;
      }
    }
  }
  FLocateKeyFieldsValid = true;
  return FLocateKeyFields;
}

bool TDataSetProcessorQVXMLWriter::LocateRecord(const TXMLDataStore& AAttributes)
{
  TMemDataSet* dataset = DataSet();
  // In key-field mode, all key fields are located together, joined by ';' and matched without
  // regard to case, with the attribute texts converted to the field types. First-record mode moves
  // to the first record, so every item hits that same record unless the dataset is empty. Any
  // other mode reports not found, so the item is appended.
  switch (FDataSetTableSettings->RecordLocateMode()) {
  case rlmKeyFields: {
    const std::vector<TLocateKeyField>& keys = LocateKeyFields();
    if (keys.empty())
      return false;
    QStringList names;
    QVariantList values;
    for (const TLocateKeyField& key : keys) {
      names << key.Field->FieldName();
      values << TCustomDataSetImportPreProcessor::XMLTextToVariant(AAttributes.Value(key.QVXMLAttrName),
                                                                    key.Field->DataType());
    }
    return dataset->Locate(names.join(QLatin1Char(';')), values, loCaseInsensitive);
  }
  case rlmFirstRecord:
    dataset->First();
    return !dataset->IsEmpty();
  default:
    return false;
  }
}

// ---- questions of the exporting host

bool TDataSetProcessorQVXMLWriter::DoOnGetDataRequired()
{
  // Answers true only while the current record is being appended or edited, so the host supplies
  // data only for records that will be written.
  return FActiveChildWriter ? FActiveChildWriter->DoOnGetDataRequired() : DataSet()->IsEditing();
}

bool TDataSetProcessorQVXMLWriter::DoOnExportChildPartRequired(const QString& APartName)
{
  // A child part is wanted only when it names a detail table of the active writer's table.
  if (FActiveChildWriter)
    return FActiveChildWriter->DoOnExportChildPartRequired(APartName);
  return FDataSetTableSettings->GetDetailDataTableByPartName(APartName) != nullptr;
}

TLookupFieldValueMode TDataSetProcessorQVXMLWriter::DoOnGetLookupFieldExportMode(const QString& AFieldName,
                                                                                 QString& ACustomLookupField)
{
  if (FActiveChildWriter)
    return FActiveChildWriter->DoOnGetLookupFieldExportMode(AFieldName, ACustomLookupField);
  // With no configured entry the answer is lfvmDefault. A custom lookup field replaces the
  // caller's value only when it is non-empty.
  TLookupFieldValueMode mode = lfvmDefault;
  QString custom;
  if (!FDataSetTableSettings->LookupExportModes().QueryExportMode(AFieldName, mode, custom))
    return lfvmDefault;
  if (!custom.isEmpty())
    ACustomLookupField = custom;
  return mode;
}

IQVXMLRecordFilter* TDataSetProcessorQVXMLWriter::DoOnGetRecordExpressionFilter()
{
  return FActiveChildWriter ? FActiveChildWriter->DoOnGetRecordExpressionFilter() : FRecordFilter.get();
}

TQVXMLWriterParams* TDataSetProcessorQVXMLWriter::ActiveParams(const QString& APartName)
{
  // Gives the active child's parameters first. Then, for a named detail part, that detail writer's
  // parameters, creating the writer if needed. Then this writer's own, which also covers an empty
  // name or its own part name.
  if (FActiveChildWriter)
    return &FActiveChildWriter->FParams;
  if (!APartName.isEmpty() && APartName != FDataSetTableSettings->XMLPartName())
    if (TDataTableSettings* detail = FDataSetTableSettings->GetDetailDataTableByPartName(APartName))
      return &ChildWriterFor(detail)->FParams;
  return &FParams;
}
