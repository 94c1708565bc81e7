// The dataset pre-processor layer through the test dataset pre-processor, loaded as the host loads it.
#include "QVXMLTestSupport.h"

#include "host/qvxml/IODeviceDataStream.h"
#include "host/qvxml/QVXMLReader.h"
#include "host/qvxml/XMLPreProcessorLibrary.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QXmlStreamReader>
#include <QTemporaryDir>

namespace {

// A host that answers the preview with a scripted selection and records progress.
class TScriptedHost : public TInterfacedObject, public IXMLPreProcessorHost {
public:
  // AcceptPreview false makes the preview refuse the run; Selection is handed back as the
  // preview's choice; Events records preview and progress calls in the order they arrive.
  bool AcceptPreview = true;
  QList<bool> Selection;
  QStringList Events;

  // Logs the part, the record count and every field of record index 1, the second record, which
  // PreviewRefusedOrSelecting expects to be id=2.
  bool ShowImportPreview(IXMLPreProcessorPreviewDataSource* ASource, QList<bool>& ASelection) override
  {
    QStringList row;
    for (int field = 0; field < ASource->GetFieldCount(); ++field) {
      QVariant value;
      ASource->GetValue(1, field, value);
      row << ASource->GetFieldName(field) + QLatin1Char('=') + value.toString();
    }
    Events << QStringLiteral("preview %1 %2: %3").arg(ASource->GetPartIdent()).arg(ASource->GetRecordCount()).arg(row.join(QLatin1Char(' ')));
    ASelection = Selection;
    return AcceptPreview;
  }
  void ProgressStart(int ACount, int& AHandle) override
  {
    // Any handle will do: the step and end calls ignore it.
    AHandle = 1;
    Events << QStringLiteral("start %1").arg(ACount);
  }
  void ProgressStep(int, int APosition, int, bool&) override { Events << QStringLiteral("step %1").arg(APosition); }
  void ProgressEnd(int) override { Events << QStringLiteral("end"); }

protected:
  bool GetInterface(const TGUID& AIID, void** AObj) override
  {
    return GetInterfaceOf<IXMLPreProcessorHost>(this, AIID, AObj) || TInterfacedObject::GetInterface(AIID, AObj);
  }
};

class DataSetPreProcessorTest : public ::testing::Test {
protected:
  // $APP$ resolves to the temporary folder. The contracts memo holds an escaped \n that the run
  // turns into a line break. The #param lines bind the parameter id to a column: in DetailModes,
  // contract 1 gets its two detail rows, contract 2 none and contract 3 one, and tree.txt nests
  // each record below the one its parentid names.
  DataSetPreProcessorTest()
  {
    Main->Folder = Dir.path();
    WriteFile(QStringLiteral("contracts.txt"),
              "id:Integer;no:String;name:String;amount:Float;signed:Date;note:Memo;kind:String\n"
              "1;0042;carl von ossietzky;12.5;2024-02-29;line 1\\nline 2;A\n"
              "2;7;n/a;;0100-01-01;;B\n"
              "3;x9;refuse;3;;;A\n");
    WriteFile(QStringLiteral("details.txt"),
              "#param id=contractid\n"
              "contractid:Integer;pos:Integer;text:String\n"
              "1;1;first\n1;2;second\n3;1;third\n");
    WriteFile(QStringLiteral("tree.txt"),
              "#param id=parentid\n"
              "id:Integer;parentid:String;name:String\n"
              "1;;root\n2;1;child\n3;2;grandchild\n4;;other root\n");
  }

  void WriteFile(const QString& AName, const QByteArray& AText)
  {
    QFile file(Dir.filePath(AName));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(AText);
  }

  struct TRun {
    bool Result = false;
    QString ErrorText;
    QByteArray Output;
    QStringList Events;  // what the reader handed to the part handlers
    QStringList StoreFiles;  // the stores the run names as its own to the host
  };

  // Runs the pre-processor with AConfig (the INI text, or a file name when AIsFile) and reads its output.
  TRun Run(const QString& AConfig, bool AIsFile = false, const QStringList& AParts = {QStringLiteral("contracts")})
  {
    // Static, so one library object serves every Run in the process.
    static TXMLPreProcessorLibrary library(QStringLiteral(NWM_TEST_DATASET_PREPROCESSOR));
    QString error;
    EXPECT_TRUE(library.Load(error)) << error.toStdString();
    IntfPtr<IXMLPreProcessor> processor = library.CreatePreProcessor(error);
    TRun run;
    QBuffer out(&run.Output);
    out.open(QIODevice::ReadWrite);
    IntfPtr<IDataStream> stream(NewInterfaced<TIODeviceDataStream>(&out));
    bool isUser = false;
    // The flag !AIsFile tells Execute whether AConfig is INI text or a file name; Host receives
    // the preview and the progress calls; xpfImport selects an import.
    run.Result = processor->Execute(nullptr, stream.get(), AConfig, true, !AIsFile, Main.get(), Host.get(), xpfImport,
                                    nullptr, false, nullptr, run.ErrorText, isUser);
    // Store files are asked for even when the run failed, so a failed run reports them as well.
    if (auto stores = IntfPtr<IXMLPreProcessorStoreFiles>::queryFrom(processor.get()))
      run.StoreFiles = stores->GetRunStoreFiles();
    // Reading is skipped when the run failed or wrote nothing to the stream, as with
    // FileOutputOnly, leaving Events empty.
    if (!run.Result || run.Output.isEmpty())
      return run;
    IntfPtr<TTestPartHandlerContainer> container(NewInterfaced<TTestPartHandlerContainer>());
    // Only the parts listed in AParts get a test handler; the test container records what the
    // reader hands each of them.
    for (const QString& part : AParts)
      container->Add(part);
    TQVXMLReader reader(container.get());
    QBuffer in(&run.Output);
    in.open(QIODevice::ReadOnly);
    EXPECT_TRUE(reader.Read(&in, QStringLiteral("output"))) << reader.ErrorText().toStdString();
    run.Events = container->Events;
    // Application and PostProcess are overwritten only when the output is read, so a failed or
    // empty run leaves the values of the previous one.
    Application = reader.Application();
    PostProcess = reader.PostProcessRequests();
    return run;
  }

  static QString Contracts(const QString& AExtra)
  {
    // Maps only id and name, so the items in the events carry just these two attributes unless a
    // test adds more.
    return QStringLiteral("[QVXML]\nPartName=contracts\nItemName=c\n[DB]\nTableName=$APP$contracts.txt\n"
                          "[Mapping]\nid=id\nname=name\n") + AExtra;
  }

  QTemporaryDir Dir;
  IntfPtr<TTestMainInterface> Main{NewInterfaced<TTestMainInterface>()};
  IntfPtr<TScriptedHost> Host{NewInterfaced<TScriptedHost>()};
  QString Application;
  QList<TQVXMLPostProcessRequest> PostProcess;
};

TEST_F(DataSetPreProcessorTest, WritesCountCommandsAndOneItemPerAcceptedRecord)
{
  // Traced: kind=A keeps ids 1 and 3, yet the part still counts all three records. The part shows
  // its processing options, so LATER wins there, while DeleteSources gives its own
  // "importsource=TEST". The constant "  test  " is trimmed and upper-cased to TEST, "origin=x=y"
  // splits at its first '=', and "no;1" becomes field no, type 1 and an empty value. The three
  // commands precede the items in that order.
  const TRun run = Run(Contracts(QStringLiteral(
    "[FilterExpressionsImport]\nkind=A\n"
    "[QVXML Options]\nimportsource=TEST\n[ProcessingOptions]\ndetailmode=1\nimportsource=LATER\n"
    "[DeleteSources]\n1=importsource=TEST\n[SyncSources]\n1=origin=x=y\n"
    "[DeleteRecordCommands]\n1=no;1\n[ConstantValuesImport]\nsource=  test  \n[Manipulation]\nsource=trim;uppercase\n")));
  ASSERT_TRUE(run.Result) << run.ErrorText.toStdString();
  EXPECT_EQ(run.Events, QStringList({
    "BeginPart contracts L0 count=3 importsource=LATER detailmode=1",
    "Command c L1 qvxml_command=delete importsource=TEST",
    "EndItem c L1 qvxml_command=delete importsource=TEST",
    "Command c L1 qvxml_command=sync origin=x=y",
    "EndItem c L1 qvxml_command=sync origin=x=y",
    "Command c L1 qvxml_command=deleterecords filterfield=no filtertype=1 filtervalue=",
    "EndItem c L1 qvxml_command=deleterecords filterfield=no filtertype=1 filtervalue=",
    "Item c L1 id=1 name=carl von ossietzky source=TEST",
    "EndItem c L1 id=1 name=carl von ossietzky source=TEST",
    "Item c L1 id=3 name=refuse source=TEST",
    "EndItem c L1 id=3 name=refuse source=TEST",
    "EndPart contracts L0 count=3 importsource=LATER detailmode=1",
    "EndImport contracts ok"})) << run.Events.join('\n').toStdString();
}

TEST_F(DataSetPreProcessorTest, FieldValuesPassTheirConversionsKeyedByAttribute)
{
  // Rules follow the attribute: "no" is mapped to number, so tryasint turns "0042" into 42, while
  // the Replacements_name and name=uppercase rules name a field rather than an attribute and
  // change nothing ("refuse" is never turned into "ignored"). {N/A}= empties the second record's
  // "n/a"; id=<3 keeps ids 1 and 2. The second record's empty amount and date give empty
  // attributes, and the memo note comes as its own Value event.
  const TRun run = Run(QStringLiteral(
    "[QVXML]\nPartName=contracts\nItemName=c\n[DB]\nTableName=$APP$contracts.txt\n"
    "[Mapping]\nno=number\nname=person\namount=amount\nsigned=signed\nnote=note\nkind=kind\n"
    "[Manipulation]\nnumber=tryasint\nperson=captialfirst_ex\nkind=lowercase\n"
    "[Replacements_person]\n{N/A}=\n[Replacements_name]\nrefuse=ignored\n[Manipulation]\nname=uppercase\n"
    "[FilterExpressionsImport]\nid=<3\n"));
  ASSERT_TRUE(run.Result) << run.ErrorText.toStdString();
  EXPECT_EQ(run.Events.mid(1, 4), QStringList({
    "Item c L1 number=42 person=Carl von Ossietzky amount=12.5 signed=2024-02-29 kind=a",
    "Value note L2=line 1\nline 2",
    "EndItem c L1 number=42 person=Carl von Ossietzky amount=12.5 signed=2024-02-29 kind=a",
    "Item c L1 number=7 person= amount= signed= kind=b"})) << run.Events.join('\n').toStdString();
  // 65001 is the Windows code page number for UTF-8.
  EXPECT_TRUE(run.Output.contains("qvxml_codepage=\"65001\"")) << run.Output.toStdString();
}

TEST_F(DataSetPreProcessorTest, SplitFieldsGiveOneAttributePerPart)
{
  WriteFile(QStringLiteral("split.txt"), "id:Integer;parts:String\n1;a,\"b,c\",d,e\n");
  // parts=3,44 asks for three parts split at character 44, the comma: the quoted "b,c" stays one
  // part, the third part keeps the rest "d,e", and p1 alone is upper-cased.
  const TRun run = Run(QStringLiteral("[QVXML]\nPartName=contracts\nItemName=c\n[DB]\nTableName=$APP$split.txt\n"
                                      "[FieldSplitting]\nparts=3,44\n"
                                      "[Mapping]\nparts_PART1=p1\nparts_PART2=p2\nparts_PART3=p3\n"
                                      "[Manipulation]\np1=uppercase\n"));
  ASSERT_TRUE(run.Result) << run.ErrorText.toStdString();
  EXPECT_EQ(run.Events.value(1), QStringLiteral("Item c L1 p1=A p2=b,c p3=d,e"));
}

// Each field is followed by its split parts: of a part and a later field mapped to one attribute, the
// later field's value stands, and an earlier field gives way to a later part.
TEST_F(DataSetPreProcessorTest, LaterFieldsAndPartsWinTheirAttribute)
{
  WriteFile(QStringLiteral("split.txt"), "before:String;parts:String;after:String\nB;a,b;C\n");
  // Traced: before sets p2=B, the split then sets p1=a and p2=b, and after sets p1=C; each
  // attribute keeps the place of its first setting, so p2 comes first.
  const TRun run = Run(QStringLiteral("[QVXML]\nPartName=contracts\nItemName=c\n[DB]\nTableName=$APP$split.txt\n"
                                      "[FieldSplitting]\nparts=2,44\n"
                                      "[Mapping]\nbefore=p2\nparts_PART1=p1\nparts_PART2=p2\nafter=p1\n"));
  ASSERT_TRUE(run.Result) << run.ErrorText.toStdString();
  EXPECT_EQ(run.Events.value(1), QStringLiteral("Item c L1 p2=b p1=C"));
}

struct TDetailModeCase {
  int Mode;
  const char* Events;
};

// Lets GoogleTest name a failing case by its mode instead of its raw bytes.
void PrintTo(const TDetailModeCase& ACase, std::ostream* AOut)
{
  *AOut << "detailmode=" << ACase.Mode;
}

class DetailModes : public DataSetPreProcessorTest, public ::testing::WithParamInterface<TDetailModeCase> {};

TEST_P(DetailModes, PlaceTheDetailPartInsideBeforeOrAfterTheMaster)
{
  // @Parent:id=contract copies the master's id into each detail item as "contract"; the mode is
  // filled in by arg.
  const TRun run = Run(Contracts(QStringLiteral("[DetailParts]\ndet=1\n[det_QVXML]\nPartName=details\n"
                                                "[det_DB]\nTableName=$APP$details.txt\n"
                                                "[det_Mapping]\npos=pos\n@Parent:id=contract\n"
                                                "[det_ProcessingOptions]\ndetailmode=%1\n")
                                   .arg(GetParam().Mode)),
                       false, {QStringLiteral("contracts"), QStringLiteral("details")});
  ASSERT_TRUE(run.Result) << run.ErrorText.toStdString();
  QStringList compact;
  // End events are dropped and so is the third word, the level, leaving the event kind, its name
  // and the attributes from the fourth word on.
  for (const QString& event : run.Events)
    if (!event.startsWith(QStringLiteral("End")))
      compact << event.section(QLatin1Char(' '), 0, 1) + QLatin1Char(' ') + event.section(QLatin1Char(' '), 3);
  EXPECT_EQ(compact.join(QStringLiteral(" | ")).toStdString(), std::string(GetParam().Events));
}

// Outside an item a detail is bound to no master record: its parameter stays empty and keeps no row.
INSTANTIATE_TEST_SUITE_P(Modes, DetailModes, ::testing::Values(
  TDetailModeCase{1, "BeginPart contracts count=3 | Item c id=1 name=carl von ossietzky | "
                     "NestedPart details count=2 detailmode=1 | Item details_item pos=1 contract=1 | "
                     "Item details_item pos=2 contract=1 | Item c id=2 name=n/a | NestedPart details count=0 detailmode=1 | "
                     "Item c id=3 name=refuse | NestedPart details count=1 detailmode=1 | Item details_item pos=1 contract=3"},
  TDetailModeCase{2, "BeginPart details count=0 detailmode=2 | BeginPart contracts count=3 | "
                     "Item c id=1 name=carl von ossietzky | Item c id=2 name=n/a | Item c id=3 name=refuse"},
  TDetailModeCase{3, "BeginPart contracts count=3 | Item c id=1 name=carl von ossietzky | Item c id=2 name=n/a | "
                     "Item c id=3 name=refuse | BeginPart details count=0 detailmode=3"}));


TEST_F(DataSetPreProcessorTest, TreeModeNestsTheRecordsBelowEachRecord)
{
  // TreeRootParams sets id empty, so the roots are the records with no parentid and the part
  // counts two; each record then nests the records whose parentid is its id, two levels deeper per
  // step.
  const TRun run = Run(QStringLiteral("[QVXML]\nPartName=contracts\nItemName=n\n[DB]\nTableName=$APP$tree.txt\n"
                                      "[Mapping]\nname=name\n[ProcessingOptions]\ntreemode=1\n[TreeRootParams]\nid=\n"));
  ASSERT_TRUE(run.Result) << run.ErrorText.toStdString();
  QStringList compact;
  for (const QString& event : run.Events)
    if (event.startsWith(QStringLiteral("Item")) || event.startsWith(QStringLiteral("NestedPart")) ||
        event.startsWith(QStringLiteral("BeginPart")))
      compact << event.section(QLatin1Char(' '), 0, 2) + QLatin1Char(' ') + event.section(QLatin1Char(' '), 3, 3);
  EXPECT_EQ(compact.join(QStringLiteral(" | ")).toStdString(),
            "BeginPart contracts L0 count=2 | Item n L1 name=root | NestedPart contracts L2 count=1 | "
            "Item n L3 name=child | NestedPart contracts L4 count=1 | Item n L5 name=grandchild | "
            "NestedPart contracts L6 count=0 | Item n L1 name=other | NestedPart contracts L2 count=0");
}

TEST_F(DataSetPreProcessorTest, ApplicationTextNamesTheConfigurationFile)
{
  QFile ini(Dir.filePath(QStringLiteral("igb2b.ini")));
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  ini.write(Contracts(QString()).toUtf8());
  ini.close();
  // A configuration named by file puts its file name after "DB2QVXML;"; INI text given directly
  // leaves that part empty.
  ASSERT_TRUE(Run(QStringLiteral("$APP$igb2b.ini"), true).Result);
  EXPECT_EQ(Application, QStringLiteral("DB2QVXML;igb2b.ini"));
  ASSERT_TRUE(Run(Contracts(QString())).Result);
  EXPECT_EQ(Application, QStringLiteral("DB2QVXML;"));
}

TEST_F(DataSetPreProcessorTest, RunsThatFailEndInTheirErrorText)
{
  const struct {
    QString Config;
    bool IsFile;
    const char* Error;
  } cases[] = {
    {QStringLiteral("$APP$missing.ini"), true, "Exception: Configuration file '%1/missing.ini' not found!"},
    {QString(), true, "Exception: There is no config file assigned!"},
    {Contracts(QString()).replace(QStringLiteral("contracts.txt"), QStringLiteral("contrcats.txt")), false,
     "Exception: Test datasets has no dataset for table 'contracts' (TableName '$APP$contrcats.txt')"},
    {QStringLiteral("[QVXML]\nPartName=contracts\n[DB]\nTableName=x\nQuery=select\n"), false,
     "Exception: Queries not supported by Test datasets-PreProcessor!"},
    {Contracts(QStringLiteral("[QVXML Options]\nDebugPreProcessorException=1\n")), false,
     "EPreProcessorErrorTest: PreProcessor Error Test Exception for debug purpose."},
  };
  for (const auto& c : cases) {
    const TRun run = Run(c.Config, c.IsFile);
    EXPECT_FALSE(run.Result);
    EXPECT_EQ(run.ErrorText, QString::fromUtf8(c.Error).replace(QStringLiteral("%1"), Dir.path())) << c.Error;
  }
}

TEST_F(DataSetPreProcessorTest, PreviewRefusedOrSelecting)
{
  const QString config = Contracts(QStringLiteral("[Settings]\nImportPreview=1\n"));
  Host->AcceptPreview = false;
  TRun run = Run(config);
  // A refused preview ends the run with no error text: refusal is not treated as an error.
  EXPECT_FALSE(run.Result);
  EXPECT_TRUE(run.ErrorText.isEmpty());
  EXPECT_EQ(Host->Events.value(0).toStdString(),
            "preview contracts 3: id=2 no=7 name=n/a amount= signed=0100-01-01 note= kind=B");
  Host->AcceptPreview = true;
  // Record 1 is deselected and only id=2 reaches the handlers, so value(3) is already the end of
  // the part, whose count stays 3.
  Host->Selection = {false, true};  // the third record lies beyond the selection
  run = Run(config);
  ASSERT_TRUE(run.Result) << run.ErrorText.toStdString();
  EXPECT_EQ(run.Events.value(1), QStringLiteral("Item c L1 id=2 name=n/a"));
  EXPECT_EQ(run.Events.value(3), QStringLiteral("EndPart contracts L0 count=3"));
}

TEST_F(DataSetPreProcessorTest, RefusedRecordsStillCountForProgress)
{
  // RefuseField and RetryFailures are options of the test pre-processor; the "refuse" record is
  // left out of the output, yet progress still steps through all three records.
  const TRun run = Run(Contracts(QStringLiteral("[Test]\nRefuseField=name\nRetryFailures=2\n")));
  ASSERT_TRUE(run.Result) << run.ErrorText.toStdString();
  EXPECT_EQ(Host->Events, QStringList({"start 3", "step 1", "step 2", "step 3", "end"}));
  EXPECT_FALSE(run.Output.contains("refuse"));
}

// A part written after its master starts its progress once the master's has ended.
TEST_F(DataSetPreProcessorTest, MasterProgressEndsBeforeAPartAfterIt)
{
  // The detail part, placed after its master, is bound to no master record and counts 0, but it
  // still gets its own start and end after the master's progress has ended.
  const TRun run = Run(Contracts(QStringLiteral("[DetailParts]\ndet=1\n[det_QVXML]\nPartName=details\n"
                                                "[det_DB]\nTableName=$APP$details.txt\n[det_Mapping]\npos=pos\n"
                                                "[det_ProcessingOptions]\ndetailmode=3\n")),
                       false, {QStringLiteral("contracts"), QStringLiteral("details")});
  ASSERT_TRUE(run.Result) << run.ErrorText.toStdString();
  EXPECT_EQ(Host->Events, QStringList({"start 3", "step 1", "step 2", "step 3", "end", "start 0", "end"}));
}

TEST_F(DataSetPreProcessorTest, LastChangedDateFromTheStoreAndThePostProcessRequest)
{
  // The #param line binds since to the changed column, so the date in the store selects record 1
  // and record 2's "x" matches nothing; UID=contracts names the store qvxml/contracts.store.
  WriteFile(QStringLiteral("changed.txt"), "#param since=changed\nid:Integer;changed:String\n1;2024-03-01 10:00:00.000\n2;x\n");
  QDir(Dir.path()).mkpath(QStringLiteral("qvxml"));
  WriteFile(QStringLiteral("qvxml/contracts.store"), "[DB]\nLastChangedDate=01.03.2024 10:00:00\n");
  const QString base = QStringLiteral("[QVXML]\nPartName=contracts\nUID=contracts\n[Mapping]\nid=id\n[DB]\n"
                                      "TableName=$APP$changed.txt\nOnlyChanged=1\nLastChangedParamName=since\n");
  // UpdateLastChanged=1 yields one WriteINIFileValue request with file, section, key and new
  // value, and lists the store as the run's own; without it the second run has neither.
  TRun run = Run(base + QStringLiteral("UpdateLastChanged=1\n"));
  ASSERT_TRUE(run.Result) << run.ErrorText.toStdString();
  EXPECT_EQ(run.Events.value(1), QStringLiteral("Item contracts_item L1 id=1")) << run.Output.toStdString();
  ASSERT_EQ(PostProcess.size(), 1) << run.Output.toStdString();
  EXPECT_EQ(PostProcess.at(0).Command, QStringLiteral("WriteINIFileValue"));
  EXPECT_EQ(PostProcess.at(0).Lines, QStringList({Dir.filePath(QStringLiteral("qvxml/contracts.store")), "DB",
                                                   "LastChangedDate", "15.03.2024 13:45:30"}));
  EXPECT_EQ(run.StoreFiles, QStringList{Dir.filePath(QStringLiteral("qvxml/contracts.store"))});
  run = Run(base);
  ASSERT_TRUE(run.Result);
  EXPECT_TRUE(PostProcess.isEmpty());
  EXPECT_TRUE(run.StoreFiles.isEmpty());
}

TEST_F(DataSetPreProcessorTest, OutputFileNameAndFileOutputOnly)
{
  QDir(Dir.path()).mkpath(QStringLiteral("out"));
  // OutputFileFmt turns igb2b.xml into igb2b_import.xml, and the backslash in FileName resolves
  // into the out folder; FileOutputOnly leaves the stream empty, so Run reads nothing.
  TRun run = Run(Contracts(QStringLiteral("[Output]\nFileName=$APP$out\\igb2b.xml\nOutputFileFmt=%FILENAME%_%ACTION%\n"
                                          "FileOutputOnly=1\n")));
  ASSERT_TRUE(run.Result) << run.ErrorText.toStdString();
  EXPECT_TRUE(run.Output.isEmpty());
  QFile written(Dir.filePath(QStringLiteral("out/igb2b_import.xml")));
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_TRUE(written.readAll().contains("<contracts count=\"3\""));
  // Without FileOutputOnly the document goes both to the stream and to the file named by the
  // expanded %APP% and %DATE%.
  run = Run(Contracts(QStringLiteral("[Output]\nFileName=%APP%x_%DATE%.xml\n")));
  ASSERT_TRUE(run.Result) << run.ErrorText.toStdString();
  EXPECT_FALSE(run.Output.isEmpty());
  EXPECT_TRUE(QFile::exists(Dir.filePath(QStringLiteral("x_15.03.2024.xml"))));
}

// What a configuration names for the run to write (error log, store folder, attachment folder, copy of
// the document) stays inside the folder it is given in: no ".." step, and a link on the way under the
// program folder that leads elsewhere is refused before anything is written there.
TEST_F(DataSetPreProcessorTest, ConfiguredOutputPathsStayInsideTheirFolder)
{
  QTemporaryDir outside;
  // A link named "elsewhere" inside the program folder that leads to a folder outside it.
  ASSERT_TRUE(QFile::link(outside.path(), Dir.filePath(QStringLiteral("elsewhere"))));
  WriteFile(QStringLiteral("blobs.txt"), "id:Integer;scan:Blob\n1;" + QByteArray("blob").toBase64() + "\n");
  const QString attachments = QStringLiteral("[QVXML]\nPartName=contracts\n[DB]\nTableName=$APP$blobs.txt\n"
                                             "[Mapping]\nscan=scan\n[ProcessingOptions]\nbinaryhandlingmode=1\n"
                                             "sourcebinaryencoding=1\nbinaryattachementpath=%1\n");
  // Inserts ALine into the [QVXML] section right after ItemName.
  const auto qvxml = [](const QString& ALine) {
    return Contracts(QString()).replace(QStringLiteral("ItemName=c\n"), QStringLiteral("ItemName=c\n") + ALine + u'\n');
  };
  const struct {
    const char* Name;
    QString Config;
    const char* Error;
  } cases[] = {
    {"error log", qvxml(QStringLiteral("ErrorLogFile=$APP$logs/../../x.log")),
     "The configured [QVXML] ErrorLogFile '$APP$logs/../../x.log' leaves its folder: it climbs out with '..'"},
    {"store folder", qvxml(QStringLiteral("StorePath=$APP$..\\stores")),
     "The configured [QVXML] StorePath '$APP$..\\stores' leaves its folder: it climbs out with '..'"},
    {"relative output", Contracts(QStringLiteral("[Output]\nFileName=../x.xml\n")),
     "The configured [Output] FileName '../x.xml' leaves its folder: it climbs out with '..'"},
    {"output through a link", Contracts(QStringLiteral("[Output]\nFileName=%APP%elsewhere/x.xml\n")),
     "The configured [Output] FileName '%APP%elsewhere/x.xml' leaves its folder: '"},
    {"log through a link", qvxml(QStringLiteral("ErrorLogFile=$APP$elsewhere/new/x.log")),
     "The configured [QVXML] ErrorLogFile '$APP$elsewhere/new/x.log' leaves its folder: '"},
    {"attachments through a link", attachments.arg(QStringLiteral("$APP$elsewhere")),
     "The configured binaryattachementpath '$APP$elsewhere' leaves its folder: '"},
  };
  for (const auto& c : cases) {
    const TRun run = Run(c.Config);
    EXPECT_FALSE(run.Result) << c.Name;
    EXPECT_TRUE(run.ErrorText.contains(QString::fromLatin1(c.Error))) << c.Name << ": " << run.ErrorText.toStdString();
    // Each refused case must also leave the linked folder empty.
    EXPECT_TRUE(QDir(outside.path()).isEmpty()) << c.Name;
  }
  EXPECT_FALSE(QFile::exists(Dir.filePath(QStringLiteral("../x.log"))));
  // The same folders named without the detour are written.
  const TRun run = Run(attachments.arg(outside.path()));
  ASSERT_TRUE(run.Result) << run.ErrorText.toStdString();
  EXPECT_FALSE(QDir(outside.path()).isEmpty());
}

TEST_F(DataSetPreProcessorTest, BlobsBecomeAttachmentFilesInTheirFolder)
{
  // The blob holds a NUL, so its length of 8 is passed; row 1 stores it in Base64 (encoding 1),
  // row 2 in hex (encoding 3), and the id filter picks one row per pass.
  const QByteArray content("\x00\x01binary", 8);
  WriteFile(QStringLiteral("blobs.txt"), "id:Integer;scan:Blob\n1;" + content.toBase64() + "\n2;" +
                                            content.toHex() + "\n");
  for (const auto& [encoding, row] : {std::pair{1, 1}, std::pair{3, 2}}) {
    const TRun run = Run(QStringLiteral("[QVXML]\nPartName=contracts\n[DB]\nTableName=$APP$blobs.txt\n"
                                        "[Mapping]\nscan=scan\n[FilterExpressionsImport]\nid=%1\n"
                                        "[ProcessingOptions]\nbinaryhandlingmode=1\nsourcebinaryencoding=%2\n"
                                        "binaryattachementpath=$APP$att\n").arg(row).arg(encoding));
    ASSERT_TRUE(run.Result) << run.ErrorText.toStdString();
    const QString value = run.Events.value(2);
    // Event 2 is the blob's Value event, right after the Item event; mid(5) strips the five
    // characters of "$APP$" to get the path below the temporary folder.
    ASSERT_TRUE(value.startsWith(QStringLiteral("Value scan L2=$APP$att/nwm"))) << value.toStdString();
    QFile file(Dir.filePath(value.section(QLatin1Char('='), 1).mid(5)));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    EXPECT_EQ(file.readAll(), content);
  }
}

TEST_F(DataSetPreProcessorTest, PreprocessCommandRunsTheDataSetPreProcessor)
{
  QFile ini(Dir.filePath(QStringLiteral("run.ini")));
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  // The child process has no test main interface to resolve $APP$, so the folder is written out in
  // full.
  ini.write(Contracts(QString()).replace(QStringLiteral("$APP$"), Dir.path() + QLatin1Char('/')).toUtf8());
  ini.close();
  QProcess process;
  // Gives the child an empty standard input instead of the test's own.
  process.setStandardInputFile(QProcess::nullDevice());
  process.start(QStringLiteral(NWM_HOST_PROGRAM),
                {QStringLiteral("preprocess"), QStringLiteral("--qip"), QStringLiteral(NWM_TEST_DATASET_PREPROCESSOR), QStringLiteral("--config"),
                 ini.fileName()});
  ASSERT_TRUE(process.waitForFinished(30000));
  EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
  const QByteArray output = process.readAllStandardOutput();
  IntfPtr<TTestPartHandlerContainer> container(NewInterfaced<TTestPartHandlerContainer>());
  container->Add(QStringLiteral("contracts"));
  TQVXMLReader reader(container.get());
  QBuffer in;
  in.setData(output);
  in.open(QIODevice::ReadOnly);
  ASSERT_TRUE(reader.Read(&in, QStringLiteral("stdout"))) << reader.ErrorText().toStdString();
  EXPECT_EQ(container->Events.value(1), QStringLiteral("Item c L1 id=1 name=carl von ossietzky"));
}

TEST_F(DataSetPreProcessorTest, DetailFieldListSetsTheEmptyParameterValueByItsType)
{
  const QString log = Dir.filePath(QStringLiteral("params.log"));
  SetHostMainInterface(Main.get());  // outside a run the library reads the host's through the host library
  const struct {
    const char* Keys;
    const char* Logged;
  } cases[] = {
    {"[det_DB]\nMasterDetailParamType=guid\n", "id={00000000-0000-0000-0000-000000000000}"},
    {"[DB]\nMasterDetailParamType=integer\n", "id=0"},
    {"[DB]\nMasterDetailParamType=guid\n[det_DB]\nMasterDetailParamType=string\n", "id="},
    {"[DB]\nMasterDetailEmptyParamValue=7\n[det_DB]\nMasterDetailParamType=guid\n", "id=7"},
  };
  for (const auto& c : cases) {
    // Removed first, so each case reads only the line its own run logs.
    QFile::remove(log);
    const QString config = QStringLiteral("[Test]\nParamLog=%1\n[det_DB]\nTableName=$APP$details.txt\n%2").arg(log, c.Keys);
    static TXMLPreProcessorLibrary library(QStringLiteral(NWM_TEST_DATASET_PREPROCESSOR));
    QString error;
    ASSERT_TRUE(library.Load(error)) << error.toStdString();
    IntfPtr<IXMLPreProcessor> processor = library.CreatePreProcessor(error);
    QStringList fields;
    // "det" selects the detail's prefixed sections; the fields are the columns of details.txt,
    // without its #param line.
    ASSERT_TRUE(processor->GetFieldList(config, true, nullptr, true, false, fields, error, QStringLiteral("det")))
      << error.toStdString();
    EXPECT_EQ(fields, QStringList({"contractid", "pos", "text"}));
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.Keys;
    EXPECT_EQ(QString::fromUtf8(file.readAll()).trimmed(), QString::fromLatin1(c.Logged)) << c.Keys;
  }
  SetHostMainInterface(nullptr);
}

TEST_F(DataSetPreProcessorTest, DataSetFieldsBecomeNestedDetailTables)
{
  // A DataSet column names its inner columns in parentheses; its value separates rows with '|' and
  // values with ',', and record 2's empty value gives no rows.
  WriteFile(QStringLiteral("nested.txt"), "id:Integer;name:String;items:DataSet(pos:Integer,text:String)\n"
                                          "1;one;1,a|2,b\n2;two;\n");
  // items:text maps the text of the first inner row to firsttext, and DetailConfig sends the inner
  // rows to the part configured by the lines_ sections.
  const TRun run = Run(QStringLiteral("[QVXML]\nPartName=contracts\nItemName=c\n[DB]\nTableName=$APP$nested.txt\n"
                                      "[Mapping]\nid=id\nitems:text=firsttext\n[DetailConfig]\nitems=lines\n"
                                      "[lines_QVXML]\nPartName=lines\n[lines_Mapping]\npos=pos\ntext=text\n"),
                       false, {QStringLiteral("contracts"), QStringLiteral("lines")});
  ASSERT_TRUE(run.Result) << run.ErrorText.toStdString();
  QStringList compact;
  for (const QString& event : run.Events)
    if (event.startsWith(QStringLiteral("Item")) || event.startsWith(QStringLiteral("NestedPart")))
      compact << event;
  EXPECT_EQ(compact.join(QStringLiteral(" | ")).toStdString(),
            "Item c L1 id=1 firsttext=a | NestedPart lines L2 count=2 | Item lines_item L3 pos=1 text=a | "
            "Item lines_item L3 pos=2 text=b | Item c L1 id=2 firsttext= | NestedPart lines L2 count=0");
}

TEST_F(DataSetPreProcessorTest, TableListAndExtendedConfigOfTheDataSetLayer)
{
  static TXMLPreProcessorLibrary library(QStringLiteral(NWM_TEST_DATASET_PREPROCESSOR));
  QString error;
  ASSERT_TRUE(library.Load(error)) << error.toStdString();
  IntfPtr<IXMLPreProcessor> processor = library.CreatePreProcessor(error);
  auto support = IntfPtr<IPreConverterDataBaseConfigSupport>::queryFrom(processor.get());
  ASSERT_TRUE(support);
  SetHostMainInterface(Main.get());
  // Pre-filled with "stale" to show the call clears the list even though table lists are not
  // supported.
  QStringList tables{QStringLiteral("stale")};
  EXPECT_FALSE(support->GetSupportsTableList());
  EXPECT_FALSE(support->GetTableList(Contracts(QString()), true, nullptr, true, mxcImport, tables, error, QString()));
  EXPECT_TRUE(tables.isEmpty());
  EXPECT_TRUE(error.isEmpty());
  EXPECT_FALSE(support->GetTableList(QStringLiteral("$APP$none.ini"), false, nullptr, true, mxcImport, tables, error, QString()));
  // Unlike Execute's error text, this one has no "Exception: " prefix.
  EXPECT_EQ(error, QStringLiteral("Configuration file '%1/none.ini' not found!").arg(Dir.path()));
  QString value = QStringLiteral("v");
  EXPECT_FALSE(support->GetSupportsExtendedConfig());
  EXPECT_FALSE(support->ExtendConfigValue(value, QStringLiteral("text"), error));
  // An unsupported extension leaves the value as given and sets no error.
  EXPECT_EQ(value, QStringLiteral("v"));
  EXPECT_TRUE(error.isEmpty());
  SetHostMainInterface(nullptr);
}

// Garbled and mutated configurations: every run ends in an error text or a well-formed document.
class GarbledConfigurations : public DataSetPreProcessorTest {
protected:
  // A failure must come with an error text and a success with well-formed XML; the output is only
  // parsed, never handed to part handlers.
  void ExpectErrorOrDocument(const QString& AConfig, const std::string& AName)
  {
    const TRun run = RunUnread(AConfig);
    if (!run.Result) {
      EXPECT_FALSE(run.ErrorText.isEmpty()) << AName;
      return;
    }
    QXmlStreamReader xml(run.Output);
    while (!xml.atEnd())
      xml.readNext();
    EXPECT_FALSE(xml.hasError()) << AName << ": " << xml.errorString().toStdString();
  }

  // Runs without a host, so no preview or progress is shown, and returns the output unread.
  TRun RunUnread(const QString& AConfig)
  {
    static TXMLPreProcessorLibrary library(QStringLiteral(NWM_TEST_DATASET_PREPROCESSOR));
    QString error;
    EXPECT_TRUE(library.Load(error));
    IntfPtr<IXMLPreProcessor> processor = library.CreatePreProcessor(error);
    TRun run;
    QBuffer out(&run.Output);
    out.open(QIODevice::ReadWrite);
    IntfPtr<IDataStream> stream(NewInterfaced<TIODeviceDataStream>(&out));
    bool isUser = false;
    run.Result = processor->Execute(nullptr, stream.get(), AConfig, true, true, Main.get(), nullptr, xpfImport, nullptr,
                                    false, nullptr, run.ErrorText, isUser);
    return run;
  }

  // Combines detail parts, splitting, filters, manipulation, replacements, delete sources and
  // constants, so mutations reach each of these readers.
  static QString Rich()
  {
    return Contracts(QStringLiteral("[DetailParts]\ndet=1\n[det_QVXML]\nPartName=details\n[det_DB]\nTableName=$APP$details.txt\n"
                                    "[det_Mapping]\npos=pos\n@Parent:id=contract\n[FieldSplitting]\nname=2,32\n"
                                    "[FilterExpressionsImport]\nkind=A|B\n[Manipulation]\nname=trim;captialfirst_ex\n"
                                    "[Replacements_name]\n{n/a}=-\n[DeleteSources]\n1=src=x\n[ConstantValuesImport]\nc={fn:NOW}\n"));
  }
};

TEST_F(GarbledConfigurations, EndInAnErrorTextOrADocument)
{
  const QString rich = Rich();
  // A chain of 61 detail levels, d0 to d60; the last names a d61 that has no sections.
  QString chain = QStringLiteral("[QVXML]\nPartName=p\n[DB]\nTableName=$APP$contracts.txt\n[DetailParts]\nd0=1\n");
  for (int i = 0; i < 60; ++i)
    chain += QStringLiteral("[d%1_QVXML]\nPartName=p%1\n[d%1_DB]\nTableName=$APP$details.txt\n[d%1_DetailParts]\nd%2=1\n")
               .arg(i).arg(i + 1);
  const std::pair<const char*, QString> cases[] = {
    {"truncated", rich.left(rich.size() / 2)},
    {"binary", QString::fromLatin1(QByteArray("\x00\xff\xfe\x01[QVXML\x00]garbage", 20))},
    {"unclosed section", QStringLiteral("[QVXML\nPartName=contracts\n[DB\nTableName=$APP$contracts.txt\n")},
    {"DOCTYPE with entities", QStringLiteral("<!DOCTYPE q [<!ENTITY a \"aaaa\">]>\n[QVXML]\nPartName=&a;\n")},
    {"deep detail chain", chain},
    {"detail cycle", Contracts(QStringLiteral("[DetailParts]\nd=1\n[d_QVXML]\nPartName=d\n[d_DB]\nTableName=$APP$details.txt\n"
                                              "[d_DetailParts]\nd=1\n"))},
  };
  for (const auto& [name, config] : cases)
    ExpectErrorOrDocument(config, name);
}

// A fixed count keeps the run to a few seconds.
TEST_F(GarbledConfigurations, SeededMutationsNeverCrash)
{
  // A fixed seed repeats the same mutations on every run, so a failing round number reproduces.
  QRandomGenerator random(20240316);
  const QString original = Rich();
  const QString pieces[] = {"[", "]", "=", "\n", "$APP$", "{fn:", "{fn:VALUE(", "%", ";", "@Parent:", "_PART1",
                            "detailmode=3\n", "treemode=1\n", "[DetailParts]\n", "\\", QString(QChar(0))};
  for (int round = 0; round < 3000; ++round) {
    QString mutated = original;
    // One to four edits per round; bounded excludes its upper limit.
    for (int edits = 1 + random.bounded(4); edits > 0; --edits) {
      // at may equal the size, so text can be inserted at the very end.
      const int at = random.bounded(int(mutated.size()) + 1);
      switch (random.bounded(3)) {
      case 0:
        mutated.insert(at, pieces[random.bounded(int(std::size(pieces)))]);
        break;
      case 1:
        // Removes up to 11 characters; remove clips at the end of the text.
        mutated.remove(at, random.bounded(12));
        break;
      default:
        // Replaces one character with printable ASCII, codes 32 to 126, only when at lies inside
        // the text.
        if (at < mutated.size())
          mutated[at] = QChar(char16_t(random.bounded(32, 127)));
      }
    }
    ExpectErrorOrDocument(mutated, "round " + std::to_string(round));
  }
}

}  // namespace
