// A dataset pre-processor built only for tests. Each configured table is a text file named by its
// [<prefix>DB] TableName ("$APP$" allowed); a missing file gives no dataset. The file:
//   #param id=parentid       optional: parameter "id" keeps the rows whose field parentid equals it
//                            (an empty or null parameter keeps the rows whose field is empty)
//   id:Integer;parentid:Integer;name:String;note:Memo;scan:Blob;day:Date
//   1;;Root;line 1\nline 2;aGVsbG8=;2024-02-29
// Values are separated by ";", "\n" stands for a line break, an empty value is null. Types: String,
// Integer, Largeint, Float, Boolean, Date, DateTime, Memo, Blob, and DataSet(name:Type,...), a
// dataset-typed field whose rows are written "a,b|c,d". [Test] RetryFailures=n makes the next n
// navigation steps fail with a retryable error; [Test] RefuseField=x refuses records whose field x is
// "refuse" through OnBeforeExportRecord; [Test] ParamLog=file appends "name=value" for every parameter
// when field definitions are asked for. After an export (AfterWriterFinished) every table is written
// back to its file; with [Test] SaveOnClose=1 also whenever a table's dataset closes, failed runs too.
#include "host/dataset/MemDataSet.h"
#include "host/qvxml/MemIniFile.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Format.h"
#include "host/rtl/Variant.h"
#include "src/components/_CustomDataSetImportPreProcessor.h"

#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <set>
#include <stdexcept>

namespace {

// A distinct exception type, so that IsRetryableException treats only the failures injected by
// AcceptRecord as retryable and leaves every other error as fatal.
class ERetryTest : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Maps a type name from the file header to a field type, with exact, case-sensitive matching. A
// name outside the table throws, and that includes a nested "DataSet(...)" inside a child list, so
// dataset fields can only be one level deep.
TFieldType TypeByName(const QString& AName)
{
  static const QHash<QString, TFieldType> types = {
    {QStringLiteral("String"), ftString},     {QStringLiteral("Integer"), ftInteger},
    {QStringLiteral("Largeint"), ftLargeint}, {QStringLiteral("Float"), ftFloat},
    {QStringLiteral("Boolean"), ftBoolean},   {QStringLiteral("Date"), ftDate},
    {QStringLiteral("DateTime"), ftDateTime}, {QStringLiteral("Memo"), ftMemo},
    {QStringLiteral("Blob"), ftBlob}};
  if (!types.contains(AName))
    throw Exception(QStringLiteral("unknown field type '%1'").arg(AName));
  return types.value(AName);
}

class TTextFileDataSet : public TMemDataSet {
public:
  // Registers itself in the shared set before anything else, so SaveTables can find it. It then
  // parses the header at once, which means the file must exist and be readable when the object is
  // built.
  TTextFileDataSet(const QString& AFileName, std::set<TTextFileDataSet*>* ARegistry)
    : FFileName(AFileName), FRegistry(ARegistry)
  {
    FRegistry->insert(this);
    ReadHeader();
  }
  // Unregisters on destruction, so the registry only ever holds live datasets.
  ~TTextFileDataSet() override { FRegistry->erase(this); }

  // The clone reads the same file again and joins the same registry, so it gets the same header
  // and parameters.
  std::unique_ptr<TMemDataSet> NewDataSet() const override
  {
    return std::make_unique<TTextFileDataSet>(FFileName, FRegistry);
  }

  std::function<void(TParams&)> OnInitFieldDefs;

  void SaveToFile()
  {
    QFile file(FFileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
      throw Exception(QStringLiteral("cannot write '%1'").arg(FFileName));
    QTextStream out(&file);
    for (const QString& line : FHeader)
      out << line << '\n';
    // Walks the whole dataset from First, which leaves the cursor at Eof when it returns.
    for (First(); !Eof(); Next()) {
      QStringList values;
      for (int i = 0; i < FieldCount(); ++i)
        values << FileText(Fields(i)).replace(QStringLiteral("\n"), QStringLiteral("\\n"));
      out << values.join(QLatin1Char(';')) << '\n';
    }
  }

protected:
  // Produces the inverse of the text that AppendRow parses. Null becomes empty, blobs round-trip
  // through Latin-1, and date fields use the SQL text form with 'T' in place of the space, for
  // example "2024-02-29T00:00:00".
  static QString FileText(TField* AField)
  {
    if (AField->IsNull())
      return QString();
    if (AField->DataType() == ftBlob)
      return QString::fromLatin1(AField->AsBytes());
    if (AField->DataType() == ftFloat)
      return FloatToStr(AField->AsFloat());
    if (IsDateTimeFieldType(AField->DataType()))
      return DateTimeToSqlText(AField->AsDateTime()).replace(QLatin1Char(' '), QLatin1Char('T'));
    return AField->AsString();
  }

  void InitFieldDefs() override
  {
    if (OnInitFieldDefs)
      OnInitFieldDefs(Params());
  }

  // A dataset bound to a dataset-typed field shows that field's rows, not the file's.
  void DoAfterOpen() override
  {
    // The header lines are skipped by count. Lines() drops empty lines, so a header made of one
    // #param line and one definition line skips exactly the first two non-empty lines.
    if (!DataSetField())
      for (const QString& line : Lines().mid(FHeader.size()))
        if (Accepts(line.split(QLatin1Char(';'))))
          AppendRow(line.split(QLatin1Char(';')));
    // Moves to the first row before the base after-open handling runs, so that handling sees the
    // first record rather than the last appended one.
    First();
    TMemDataSet::DoAfterOpen();
  }

private:
  QStringList Lines() const
  {
    QFile file(FFileName);
    if (!file.open(QIODevice::ReadOnly))
      throw Exception(QStringLiteral("cannot read '%1'").arg(FFileName));
    // Drops empty lines and strips '\r', so files with CRLF endings and blank lines parse the same
    // way as plain LF files.
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString& line : lines)
      line.remove(QLatin1Char('\r'));
    return lines;
  }

  void ReadHeader()
  {
    // Every #param line before the field definition line is kept and turns into one parameter. The
    // first other line is the definition line, and parsing stops there. Any data row reached here
    // is never treated as a header.
    for (const QString& line : Lines()) {
      FHeader << line;
      if (line.startsWith(QStringLiteral("#param "))) {
        // mid(7) skips "#param ". A line without '=' gives an empty field name, and Accepts then
        // rejects every row.
        const QStringList pair = line.mid(7).split(QLatin1Char('='));
        Params().CreateParam(ftString, pair.value(0).trimmed());
        FParamFields << pair.value(1).trimmed();
        continue;
      }
      for (const QString& def : line.split(QLatin1Char(';'))) {
        const QString name = def.section(QLatin1Char(':'), 0, 0);
        // section(':', 1) keeps everything after the first colon, so the inner colons of
        // "DataSet(a:Integer,b:String)" survive. mid(8) then removes "DataSet(" and chopped(1)
        // removes the closing parenthesis.
        const QString type = def.section(QLatin1Char(':'), 1);
        if (type.startsWith(QStringLiteral("DataSet(")))
          AddDataSetField(name, ChildDefs(type.mid(8).chopped(1)));
        else
          AddField(name, TypeByName(type), TypeByName(type) == ftString ? 100 : 0);
      }
      return;
    }
  }

  static TFieldDefs ChildDefs(const QString& AList)
  {
    TFieldDefs defs;
    for (const QString& def : AList.split(QLatin1Char(',')))
      defs.Add(def.section(QLatin1Char(':'), 0, 0), TypeByName(def.section(QLatin1Char(':'), 1)),
               TypeByName(def.section(QLatin1Char(':'), 1)) == ftString ? 100 : 0);
    return defs;
  }

  // Parameter i is paired with FParamFields[i] because ReadHeader creates both in the same order.
  // The field index is also the column index, since the values follow the definition order. The
  // comparison is on exact text, and a parameter whose field name is unknown rejects all rows.
  bool Accepts(const QStringList& AValues)
  {
    for (int i = 0; i < FParamFields.size(); ++i) {
      const int field = FieldDefs().IndexOf(FParamFields.at(i));
      const QString wanted = VarToStr(Params().Items(i).Value());
      if (field < 0 || AValues.value(field) != wanted)
        return false;
    }
    return true;
  }

  // The rows of a dataset-typed field, kept with the master record when it is posted.
  static std::unique_ptr<TMemDataSet> AppendChildRows(TField* AField, const QString& AValue)
  {
    auto child = std::make_unique<TMemDataSet>();
    child->SetDataSetField(AField);
    child->Open();
    for (const QString& row : AValue.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
      child->Append();
      const QStringList values = row.split(QLatin1Char(','));
      // Extra values in a child row are ignored, and missing ones leave their fields unset.
      for (int i = 0; i < child->FieldCount() && i < values.size(); ++i)
        child->Fields(i)->SetAsString(values.at(i));
      child->Post();
    }
    return child;
  }

  void AppendRow(const QStringList& AValues)
  {
    Append();
    std::vector<std::unique_ptr<TMemDataSet>> children;
    for (int i = 0; i < FieldCount(); ++i) {
      const QString value = QString(AValues.value(i)).replace(QStringLiteral("\\n"), QStringLiteral("\n"));
      // Empty or missing trailing values are skipped, so the field stays null.
      if (value.isEmpty())
        continue;
      if (Fields(i)->DataType() == ftDataSet)
        children.push_back(AppendChildRows(Fields(i), value));
      else if (Fields(i)->DataType() == ftBlob)
        Fields(i)->SetAsBytes(value.toLatin1());
      else if (Fields(i)->DataType() == ftFloat)
        Fields(i)->SetAsFloat(StrToFloat(value));  // files use "." whatever the user's format
      else
        Fields(i)->SetAsString(value);
    }
    Post();
  }

  QString FFileName;
  std::set<TTextFileDataSet*>* FRegistry;
  QStringList FHeader;
  QStringList FParamFields;
};

class TTestDataSetPreProcessor : public TCustomDataSetImportPreProcessor {
public:
  TTestDataSetPreProcessor()
  {
    FCaption = QStringLiteral("Test datasets");
    OnBeforeExportRecord = [](TCustomDataSetImportPreProcessor* ASender, TMemDataSet* ADataSet, bool& AAccept) {
      const QString field = static_cast<TTestDataSetPreProcessor*>(ASender)->FRefuseField;
      // Records are accepted when no field is configured or the dataset has no such field.
      // Otherwise a record is refused only when the field's text is exactly "refuse".
      AAccept = field.isEmpty() || !ADataSet->FindField(field) ||
                ADataSet->FieldByName(field)->AsString() != QLatin1String("refuse");
    };
  }
  static TCustomImportPreProcessor* Create() { return NewInterfaced<TTestDataSetPreProcessor>(); }
  QString ClassName() const override { return QStringLiteral("TTestDataSetPreProcessor"); }

  void AfterWriterFinished(TCustomProcessorQVXMLWriter*) override { SaveTables(); }
  bool GetSupportsNestedDataSets() override { return true; }

protected:
  void ProcessInput(IDataStream* AInStream, IQVXMLWriter* AWriter, TXMLPreProcessorFunction AFunction,
                    bool AIgnoreInStream, const QString& AConfig) override
  {
    // Settings are re-read at the start of each run, so the retry count starts fresh every time
    // rather than carrying over from an earlier run.
    FRetryFailures = GetConfig()->ReadInteger(QStringLiteral("Test"), QStringLiteral("RetryFailures"), 0);
    FRefuseField = GetConfig()->ReadString(QStringLiteral("Test"), QStringLiteral("RefuseField"), QString());
    TCustomDataSetImportPreProcessor::ProcessInput(AInStream, AWriter, AFunction, AIgnoreInStream, AConfig);
  }

  void CloseTableDataSet(TDataSetTableSettings* ASettings) override
  {
    // Saves before the base close, while the datasets are still active. SaveTables skips inactive
    // ones, so saving after the close would write nothing for this table. Every registered table
    // is saved, not just ASettings.
    if (GetConfig()->ReadBool(QStringLiteral("Test"), QStringLiteral("SaveOnClose"), false))
      SaveTables();
    TCustomDataSetImportPreProcessor::CloseTableDataSet(ASettings);
  }

  std::unique_ptr<TMemDataSet> CreateDataSet(const QString& ATableName, const QString& AQuery, TDataSetTableSettings*,
                                             const QString&, TXMLPreProcessorFunction, const TFieldSplitting&,
                                             const QStringList&, const QString&) override
  {
    // Only whole-table reads are supported; any query text is rejected before the file is touched.
    if (!AQuery.isEmpty())
      throw Exception(QStringLiteral("Queries not supported by %1-PreProcessor!").arg(GetCaption()));
    const QString fileName = ExpandHostPath(ATableName);
    if (fileName.isEmpty() || !QFileInfo::exists(fileName))
      return nullptr;
    auto dataset = std::make_unique<TTextFileDataSet>(fileName, &FDataSets);
    const QString paramLog = GetConfig()->ReadString(QStringLiteral("Test"), QStringLiteral("ParamLog"), QString());
    if (!paramLog.isEmpty())
      dataset->OnInitFieldDefs = [paramLog](TParams& AParams) {
        QFile log(paramLog);
        if (!log.open(QIODevice::Append))
          return;
        for (int i = 0; i < AParams.Count(); ++i)
          log.write((AParams.Items(i).Name() + QLatin1Char('=') + VarToStr(AParams.Items(i).Value()) + '\n').toUtf8());
      };
    return dataset;
  }

  bool AcceptRecord(TMemDataSet* ADataSet) override
  {
    // Each call while the counter is positive throws once and counts down. With RetryFailures=2,
    // the first two calls throw and the third reaches the base check.
    if (FRetryFailures > 0) {
      --FRetryFailures;
      throw ERetryTest("the table is busy");
    }
    return TCustomDataSetImportPreProcessor::AcceptRecord(ADataSet);
  }

  bool IsRetryableException(const std::exception& E) override
  {
    return dynamic_cast<const ERetryTest*>(&E) != nullptr;
  }

private:
  void SaveTables()
  {
    // Datasets bound to a dataset-typed field are skipped, because their rows live inside the
    // master record and not in a file of their own.
    for (TTextFileDataSet* dataset : FDataSets)
      if (dataset->Active() && !dataset->DataSetField())
        dataset->SaveToFile();
  }

  std::set<TTextFileDataSet*> FDataSets;
  int FRetryFailures = 0;
  QString FRefuseField;
};

}  // namespace

// The factory that the host uses to create this pre-processor.
TCustomImportPreProcessorClass RegisteredPreProcessorClass = &TTestDataSetPreProcessor::Create;
