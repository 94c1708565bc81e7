// Exports into a pre-processor's own tables (function 2) through the test dataset pre-processor: the
// host's table part handler exports its rows into the dataset export writer, which stores them into the
// pre-processor's text-file tables.
#include "QVXMLTestSupport.h"

#include "host/qvxml/IODeviceDataStream.h"
#include "host/qvxml/QVXMLTablePartHandler.h"
#include "host/qvxml/XMLPreProcessorLibrary.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

namespace {

// A host part handler that fails after a number of items.
class TFailingTableHandler : public TQVXMLTablePartHandler {
public:
  using TQVXMLTablePartHandler::TQVXMLTablePartHandler;
  // Counted down by each ExportRecord call; the call that finds it at 0 fails. From the default -1
  // it only moves further below zero, so the handler never fails.
  int FailAfter = -1;

protected:
  bool ExportRecord(IQVXMLWriter* AWriter, const QString& AItemName, const TQVXMLTableRow& ARow) override
  {
    // Post-decrement: with FailAfter=2 the first two calls see 2 and 1 and export, the third sees
    // 0 and returns false; the short-circuit then skips the base export, so that row is never
    // passed on.
    return FailAfter-- != 0 && TQVXMLTablePartHandler::ExportRecord(AWriter, AItemName, ARow);
  }
};

// Gives the pre-processor the single handler when the part name equals its identifier, and nullptr
// for any other part, which PartWithoutHostHandlerFails relies on.
class TContainer : public TInterfacedObject, public IQVXMLPartHandlerContainer {
public:
  // One handler per fixture; tests set its rows through Rows() and its failure point through
  // FailAfter before calling Export.
  IntfPtr<TFailingTableHandler> Handler{NewInterfaced<TFailingTableHandler>(QStringLiteral("contracts"), QStringLiteral("c"))};
  IQVXMLPartHandler* GetPartHandler(const QString& APartName) override
  {
    return APartName == Handler->GetIdentifier() ? Handler.get() : nullptr;
  }

protected:
  bool GetInterface(const TGUID& AIID, void** AObj) override
  {
    // Answers the container interface itself and leaves every other interface to the base object.
    return GetInterfaceOf<IQVXMLPartHandlerContainer>(this, AIID, AObj) || TInterfacedObject::GetInterface(AIID, AObj);
  }
};

// Builds a row with no children from name/value pairs: names are read as Latin-1 and values as
// UTF-8.
TQVXMLTableRow Row(std::initializer_list<std::pair<const char*, const char*>> AAttributes)
{
  TQVXMLTableRow row;
  for (const auto& [name, value] : AAttributes)
    row.Attributes.Add(QString::fromLatin1(name), QString::fromUtf8(value));
  return row;
}

class DataSetExport : public ::testing::Test {
protected:
  // $APP$ in the configurations resolves to the temporary folder through Main->Folder; export.txt
  // starts with a typed header and five records, ids 1 to 5 with numbers A1 to A5.
  DataSetExport()
  {
    Main->Folder = Dir.path();
    Write(QStringLiteral("export.txt"), "id:Integer;no:String;name:String;amount:Float;kind:String;stamp:String\n"
                                        "1;A1;one;1;;\n2;A2;two;2;;\n3;A3;three;3;;\n4;A4;four;4;;\n5;A5;five;5;;\n");
  }

  void Write(const QString& AName, const QByteArray& AText)
  {
    QFile file(Dir.filePath(AName));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(AText);
  }

  QStringList Read(const QString& AName)
  {
    QFile file(Dir.filePath(AName));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    // Drops empty lines and the header line (mid(1)), so the list holds data records only, in file
    // order; a file that cannot be opened yields an empty list after the failed expectation.
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(1);
  }

  static QString Config(const QString& AExtra)
  {
    // Mapping lines name the table field on the left and the item attribute on the right, so the
    // attribute "number" fills the field "no"; the error log goes into the temporary folder.
    return QStringLiteral("[QVXML]\nPartName=contracts\nItemName=c\nErrorLogFile=$APP$error.log\n"
                          "[DB]\nTableName=$APP$export.txt\n"
                          "[Mapping]\nid=id\nno=number\nname=name\namount=amount\nkind=kind\nstamp=stamp\n") + AExtra;
  }

  bool Export(const QString& AConfig)
  {
    // Static, so one library object serves every Export call in the process.
    static TXMLPreProcessorLibrary library(QStringLiteral(NWM_TEST_DATASET_PREPROCESSOR));
    QString error;
    EXPECT_TRUE(library.Load(error)) << error.toStdString();
    IntfPtr<IXMLPreProcessor> processor = library.CreatePreProcessor(error);
    QByteArray output;
    QBuffer out(&output);
    out.open(QIODevice::ReadWrite);
    IntfPtr<IDataStream> stream(NewInterfaced<TIODeviceDataStream>(&out));
    bool isUser = false;
    ErrorText.clear();
    // xpfExportToTables selects the export into the pre-processor's tables and Container supplies
    // the host handler whose rows are exported; no preview host is given. The true after AConfig
    // marks it as INI text rather than a file name.
    return processor->Execute(nullptr, stream.get(), AConfig, true, true, Main.get(), nullptr, xpfExportToTables,
                              Container.get(), false, nullptr, ErrorText, isUser);
  }

  // A reference, so assigning to Rows() replaces the rows the next Export hands to the writer.
  QList<TQVXMLTableRow>& Rows() { return Container->Handler->Rows(); }

  QTemporaryDir Dir;
  IntfPtr<TTestMainInterface> Main{NewInterfaced<TTestMainInterface>()};
  IntfPtr<TContainer> Container{NewInterfaced<TContainer>()};
  QString ErrorText;
};

TEST_F(DataSetExport, UpdateCheckAndModifyExisting)
{
  // Traced: with keyfields=number the item "a2" finds record A2 although case differs and
  // overwrites its number and name while id and amount stay; "X9" finds nothing and is appended
  // with empty fields. modifyexisting=0 still finds A2 but leaves it as it was, updatecheck=0
  // looks up nothing and appends both items, and a key with no Mapping line is dropped, so
  // "missing, number" behaves as "number" and "missing" alone as no key.
  const struct {
    const char* Options;
    QStringList Rows;
  } cases[] = {
    {"keyfields=number\n", {"1;A1;one;1;;", "2;a2;TWO;2;;", "3;A3;three;3;;", "4;A4;four;4;;", "5;A5;five;5;;", ";X9;new;;;"}},
    {"keyfields=number\nmodifyexisting=0\n",
     {"1;A1;one;1;;", "2;A2;two;2;;", "3;A3;three;3;;", "4;A4;four;4;;", "5;A5;five;5;;", ";X9;new;;;"}},
    {"keyfields=number\nupdatecheck=0\n",
     {"1;A1;one;1;;", "2;A2;two;2;;", "3;A3;three;3;;", "4;A4;four;4;;", "5;A5;five;5;;", ";a2;TWO;;;", ";X9;new;;;"}},
    // A key without a Mapping line is left out; with no key left, every item is appended.
    {"keyfields=missing, number\n", {"1;A1;one;1;;", "2;a2;TWO;2;;", "3;A3;three;3;;", "4;A4;four;4;;", "5;A5;five;5;;", ";X9;new;;;"}},
    {"keyfields=missing\n",
     {"1;A1;one;1;;", "2;A2;two;2;;", "3;A3;three;3;;", "4;A4;four;4;;", "5;A5;five;5;;", ";a2;TWO;;;", ";X9;new;;;"}},
  };
  for (const auto& c : cases) {
    // The previous case has changed the file, so each case starts from the same five records.
    Write(QStringLiteral("export.txt"), "id:Integer;no:String;name:String;amount:Float;kind:String;stamp:String\n"
                                        "1;A1;one;1;;\n2;A2;two;2;;\n3;A3;three;3;;\n4;A4;four;4;;\n5;A5;five;5;;\n");
    Rows() = {Row({{"number", "a2"}, {"name", "TWO"}}), Row({{"number", "X9"}, {"name", "new"}})};
    ASSERT_TRUE(Export(Config(QStringLiteral("[ProcessingOptions]\n") + c.Options))) << ErrorText.toStdString();
    EXPECT_EQ(Read(QStringLiteral("export.txt")), c.Rows) << c.Options;
  }
}

TEST_F(DataSetExport, SyncPartKeepsTheRecordsItNamesAndAFailedOneDeletesNothing)
{
  const QString config = Config(QStringLiteral("[ProcessingOptions]\nkeyfields=number\nqvxml_command=syncexisting\n"
                                               "[Test]\nSaveOnClose=1\n"));
  Rows() = {Row({{"number", "A2"}}), Row({{"number", "A5"}}), Row({{"number", "A9"}})};
  // The third export call fails, so A2 and A5 reach the writer and A9 does not; the run fails and
  // all five records remain. On the second run every item passes and the sync keeps only A2 and
  // A5; A9, absent from the file, is not added.
  Container->Handler->FailAfter = 2;
  EXPECT_FALSE(Export(config));
  EXPECT_EQ(ErrorText, QStringLiteral("Exception: part 'contracts': the export stopped"));
  EXPECT_EQ(Read(QStringLiteral("export.txt")).size(), 5);
  Container->Handler->FailAfter = -1;
  ASSERT_TRUE(Export(config)) << ErrorText.toStdString();
  EXPECT_EQ(Read(QStringLiteral("export.txt")), QStringList({"2;A2;two;2;;", "5;A5;five;5;;"}));
}

TEST_F(DataSetExport, NestedDetailPartIsStoredByTheDetailTablesWriter)
{
  // The detail table starts with one line so the test shows the new lines are added after it.
  Write(QStringLiteral("lines.txt"), "contractid:Integer;pos:Integer;text:String\n1;1;old\n");
  TQVXMLTableRow row = Row({{"number", "A1"}, {"name", "uno"}});
  // Children are keyed by the part name "lines", which matches the [DetailParts] entry and the
  // lines_ prefix of its sections.
  row.Children[QStringLiteral("lines")] = {Row({{"contract", "1"}, {"pos", "2"}, {"text", "new line"}}),
                                           Row({{"contract", "1"}, {"pos", "3"}, {"text", "more"}})};
  Rows() = {row, Row({{"number", "A2"}})};
  ASSERT_TRUE(Export(Config(QStringLiteral("[ProcessingOptions]\nkeyfields=number\n[DetailParts]\nlines=1\n"
                                           "[lines_QVXML]\nPartName=lines\n[lines_DB]\nTableName=$APP$lines.txt\n"
                                           "[lines_Mapping]\ncontractid=contract\npos=pos\ntext=text\n"
                                           "[lines_ProcessingOptions]\nupdatecheck=0\n"))))
    << ErrorText.toStdString();
  // A1 is matched by its number and its name updated to "uno"; the detail lines are appended after
  // "old" because the detail part sets updatecheck=0.
  EXPECT_EQ(Read(QStringLiteral("export.txt")).value(0), QStringLiteral("1;A1;uno;1;;"));
  EXPECT_EQ(Read(QStringLiteral("lines.txt")), QStringList({"1;1;old", "1;2;new line", "1;3;more"}));
}

TEST_F(DataSetExport, FilterLookupModesAndConstantValues)
{
  // Registers "kindname" as the display field of the look-up field "kind" on the host handler.
  Container->Handler->AddLookupField(QStringLiteral("kind"), QStringLiteral("kindname"));
  const struct {
    const char* Extra;
    const char* Last;  // the row appended last
  } cases[] = {
    {"", ";B1;b;;7;"},                                                   // the look-up's own value by default
    {"[LookupFieldMode]\nkind=displayvalue\n", ";B1;b;;Gold;"},
    {"[LookupFieldMode]\nkind=customfield\n[LookupFieldMode_kind]\nLookupFieldName=name\n", ";B1;Gold;;;"},
    {"[FilterExpressionsExport]\nnumber=A*\n", ";A7;a;;7;"},             // B1 is left out
    {"[ConstantValuesExport]\nstamp={fn:NOW}\nkind={fn:VALUE(number)}\n", ";B1;b;;B1;2024-03-15T13:45:30"},
  };
  for (const auto& c : cases) {
    // Only the header is written, so with updatecheck=0 both rows are appended and Last checks the
    // second one that passes the filter.
    Write(QStringLiteral("export.txt"), "id:Integer;no:String;name:String;amount:Float;kind:String;stamp:String\n");
    Rows() = {Row({{"number", "A7"}, {"name", "a"}, {"kind", "7"}, {"kindname", "Gold"}}),
              Row({{"number", "B1"}, {"name", "b"}, {"kind", "7"}, {"kindname", "Gold"}})};
    ASSERT_TRUE(Export(Config(QStringLiteral("[ProcessingOptions]\nupdatecheck=0\n") + c.Extra))) << ErrorText.toStdString();
    EXPECT_EQ(Read(QStringLiteral("export.txt")).last().toStdString(), c.Last) << c.Extra;
  }
}

TEST_F(DataSetExport, ConversionErrorEndsTheRunAndIsLogged)
{
  // "12x" cannot be converted for the Integer column id, which stops the run before anything is
  // stored.
  Rows() = {Row({{"number", "A1"}, {"id", "12x"}})};
  EXPECT_FALSE(Export(Config(QStringLiteral("[ProcessingOptions]\nupdatecheck=0\n"))));
  EXPECT_TRUE(ErrorText.startsWith(QStringLiteral("EConvertError: ")) && ErrorText.contains(QStringLiteral("12x")))
    << ErrorText.toStdString();
  QFile log(Dir.filePath(QStringLiteral("error.log")));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(log.readAll());
  // mid(15) strips the 15 characters of "EConvertError: ", so the log is checked for the bare
  // message under both of its prefixes.
  EXPECT_TRUE(text.contains(QStringLiteral("raising PartHandlerError: ") + ErrorText.mid(15))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("(EConvertError) ") + ErrorText.mid(15))) << text.toStdString();
  EXPECT_EQ(Read(QStringLiteral("export.txt")).size(), 5);
}

TEST_F(DataSetExport, PartWithoutHostHandlerFails)
{
  // Renaming the part to "other" makes the container return nullptr, which the run reports as its
  // error.
  EXPECT_FALSE(Export(Config(QString()).replace(QStringLiteral("PartName=contracts"), QStringLiteral("PartName=other"))));
  EXPECT_EQ(ErrorText, QStringLiteral("Exception: Test datasets: the host has no part handler for part 'other'"));
}

}  // namespace
