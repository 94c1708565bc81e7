/*
 * Tests how a custom import pre-processor builds the settings of the main data table from INI
 * text: detail parts read sections prefixed with their key, constant values are chosen by the
 * processing function, and configuration faults answer exact messages. Binary attachment folders
 * and config store files resolve $app$ paths against the folder of a test main interface, which
 * points at a temporary directory. Each Load sets the in-file first and the INI config after it,
 * and the fixture keeps the INI alive while the settings use it.
 */
#include "QVXMLTestSupport.h"

#include "host/qvxml/MemIniFile.h"
#include "host/rtl/Exceptions.h"
#include "src/components/ConfigStoreIniFile.h"
#include "src/components/DataTableSettings.h"
#include "src/components/_CustomImportPreProcessor.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

class DataTableSettingsTest : public ::testing::Test {
protected:
  // Folder is set before the interface is registered, so $app$ paths below resolve into the
  // temporary directory.
  DataTableSettingsTest()
  {
    Main->Folder = Dir.path();
    SetHostMainInterface(Main.get());
  }
  // Unregisters the interface so that no later test sees one whose fixture is gone.
  ~DataTableSettingsTest() override { SetHostMainInterface(nullptr); }

  // The main table's settings loaded from AText.
  std::unique_ptr<TDataTableSettings> Load(const QString& AText, TXMLPreProcessorFunction AFunction = xpfImport,
                                           const QString& AInFile = {})
  {
    // The fixture owns the INI because the settings receive only its raw pointer; each Load
    // replaces the previous one.
    Ini = std::make_unique<TMemIniFile>(TMemIniFile::FromText(AText, Main->Formats));
    auto settings = Processor->CreateMainTableSettings(AFunction);
    // AInFile can hold several files separated by line breaks; the attachment cases show that the
    // first one's folder is used.
    settings->SetInFile(AInFile);
    settings->SetConfig(Ini.get());
    return settings;
  }

  QTemporaryDir Dir;
  IntfPtr<TTestMainInterface> Main{NewInterfaced<TTestMainInterface>()};
  IntfPtr<TCustomImportPreProcessor> Processor{TCustomImportPreProcessor::Create()};
  std::unique_ptr<TMemIniFile> Ini;
};

}  // namespace

TEST_F(DataTableSettingsTest, DetailTablesReadTheirPrefixedSections)
{
  const auto settings = Load(QStringLiteral("[QVXML]\nPartName=nwm_contractrecord\n[Mapping]\nNR=no\n"
                                            "[DetailParts]\ncommissiondetails=1\n"
                                            "[commissiondetails_QVXML]\nPartName=nwm_contractrecord_detail\nItemName=d\n"
                                            "[commissiondetails_Mapping]\nAMOUNT=amount\n"
                                            "[commissiondetails_ProcessingOptions]\ndetailmode=3\n"));
  // With no ItemName, the row name is PartName followed by "_item".
  EXPECT_EQ(settings->XMLRowName(), QStringLiteral("nwm_contractrecord_item"));  // ItemName's default
  EXPECT_EQ(settings->Mapping(), QStringList({"NR=no"}));
  // The main table has no detailmode and answers dmNone; the detail's detailmode=3 reads as
  // dmAfterMaster.
  EXPECT_EQ(settings->DetailMode(), dmNone);
  ASSERT_EQ(settings->DetailDataTablesCount(), 1);
  TDataTableSettings* detail = settings->GetDetailDataTableByPartName(QStringLiteral("nwm_contractrecord_detail"));
  ASSERT_EQ(detail, settings->GetDetailDataTables(0));
  EXPECT_EQ(detail->Prefix(), QStringLiteral("commissiondetails_"));
  EXPECT_EQ(detail->XMLRowName(), QStringLiteral("d"));
  EXPECT_EQ(detail->Mapping(), QStringList({"AMOUNT=amount"}));
  EXPECT_EQ(detail->DetailMode(), dmAfterMaster);
  // The section is the detail's prefix followed by "DB".
  EXPECT_EQ(detail->LastChangedDateSection(), QStringLiteral("commissiondetails_DB"));
  // Lookup by part name is case sensitive, so the upper-case name finds nothing.
  EXPECT_EQ(settings->GetDetailDataTableByPartName(QStringLiteral("NWM_CONTRACTRECORD_DETAIL")), nullptr);
}

TEST_F(DataTableSettingsTest, ConstantValuesFollowTheFunction)
{
  struct Case {
    const char* sections;
    TXMLPreProcessorFunction function;
    QStringList expected;
  };
  const char* both = "[ConstantValues]\nsrc=plain\n[ConstantValuesImport]\nsrc=import\n[ConstantValuesExport]\nsrc=export\n";
  // Import and export each prefer their own section. Import falls back to the plain
  // [ConstantValues], but export gets nothing from it.
  const Case cases[] = {
    {both, xpfImport, {"src=import"}},
    {both, xpfExportToTables, {"src=export"}},
    {"[ConstantValues]\nsrc=plain\n", xpfImport, {"src=plain"}},  // the import falls back
    {"[ConstantValues]\nsrc=plain\n", xpfExportToTables, {}},     // the export does not
  };
  for (const Case& c : cases)
    EXPECT_EQ(Load(QStringLiteral("[QVXML]\nPartName=p\n") + c.sections, c.function)->ConstValues(), c.expected)
      << c.sections << c.function;
}

TEST_F(DataTableSettingsTest, ConfigurationFaultsAreNamed)
{
  // Seventeen detail parts, each below the one before.
  QByteArray DeepChain = "[QVXML]\nPartName=p\n[DetailParts]\nd1=1\n";
  for (int i = 1; i <= 17; ++i)
    DeepChain += "[d" + QByteArray::number(i) + "_QVXML]\nPartName=p" + QByteArray::number(i) + "\n[d" + QByteArray::number(i) +
                 "_DetailParts]\nd" + QByteArray::number(i + 1) + "=1\n";
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
    {"[QVXML]\nItemName=x\n", "PartName for QVXML not found in configuration!"},
    {"[QVXML]\nPartName=p\n[DetailParts]\na=1\n[a_QVXML]\nPartName=pa\n[a_DetailParts]\nb=1\n"
     "[b_QVXML]\nPartName=pb\n[b_DetailParts]\nA=1\n",
     "[b_DetailParts] names 'A', which is already on its own path (main table > a > b)"},
    {"[QVXML]\nPartName=p\n[DetailParts]\na=1\n[a_QVXML]\nPartName=pa\n[a_DetailParts]\na\n",
     "[a_DetailParts] names 'a', which is already on its own path (main table > a)"},
    // A field mapped twice (without regard to case; a repeated section continues the first): only the first
    // line would act.
    {"[QVXML]\nPartName=p\n[Mapping]\nNR=no\namount=betrag\n; a comment\n[Settings]\nx=1\n[Mapping]\nAmount=summe\n",
     "[Mapping] line 10: the field 'Amount' is mapped already at line 5; a field takes one attribute"},
    {"[QVXML]\nPartName=p\n[DetailParts]\nd=1\n[d_QVXML]\nPartName=pd\n[d_Mapping]\nX=a\nX=b\n",
     "[d_Mapping] line 9: the field 'X' is mapped already at line 8; a field takes one attribute"},
    {DeepChain.constData(),
     "[d16_DetailParts] names 'd17' deeper than 16 levels of detail parts (main table > d1 > d2 > d3 > d4 > d5 > d6 > d7 > d8 > "
     "d9 > d10 > d11 > d12 > d13 > d14 > d15 > d16)"},
  };
  // Every case must throw, and the message is compared in full.
  for (const Case& c : cases) {
    try {
      Load(QString::fromLatin1(c.text));
      ADD_FAILURE() << c.expected;
    } catch (const Exception& E) {
      EXPECT_EQ(E.Message(), QString::fromLatin1(c.expected));
    }
  }
}

TEST_F(DataTableSettingsTest, BinarySettingsFindTheirAttachmentFolder)
{
  // Nothing under Dir exists before loading, so an existing folder below shows that loading
  // created it.
  const QString input = Dir.filePath(QStringLiteral("in/a.xml"));
  struct Case {
    const char* options;
    QString inFile;
    QString expectedPath;
    TQVXMLBinaryHandlingMode mode;
  };
  const Case cases[] = {
    {"binaryhandlingmode=1\nbinaryattachementpath=$app$\\att", {}, Dir.filePath("att/"), qbhAttachmentFile},
    {"binaryhandlingmode=1", input, Dir.filePath("in/"), qbhAttachmentFile},
    {"binaryhandlingmode=1", input + "\n" + Dir.filePath("other/b.xml"), Dir.filePath("in/"), qbhAttachmentFile},
    {"binaryhandlingmode=1", {}, QDir::tempPath() + "/", qbhAttachmentFile},
    {"binaryhandlingmode=0", input, {}, qbhInline},
  };
  for (const Case& c : cases) {
    const auto settings =
      Load(QStringLiteral("[QVXML]\nPartName=p\n[ProcessingOptions]\n") + c.options, xpfImport, c.inFile);
    EXPECT_EQ(settings->BinaryHandlingMode(), c.mode) << c.options;
    EXPECT_EQ(settings->BinaryAttachementPath(), c.expectedPath) << c.options;
    if (!c.expectedPath.isEmpty()) {
      EXPECT_TRUE(QDir(c.expectedPath).exists()) << c.options;
    }
  }
  const auto keys = Load(QStringLiteral("[QVXML]\nPartName=p\n[ProcessingOptions]\nkeyfields=no\nsourcebinaryencoding=2"));
  // keyfields selects key-field location; the unknown keylocatemode value below falls back to
  // rlmNone.
  EXPECT_EQ(keys->RecordLocateMode(), rlmKeyFields);
  EXPECT_EQ(keys->SourceBinaryDataEncoding(), qdeBase64Compressed);
  EXPECT_EQ(Load(QStringLiteral("[QVXML]\nPartName=p\n[ProcessingOptions]\nkeylocatemode=x"))->RecordLocateMode(), rlmNone);
}

TEST_F(DataTableSettingsTest, TheStoreFileIsNamedAndSavedOnlyInTheExplicitStep)
{
  struct Case {
    const char* qvxml;
    QString expectedFile;  // "" for an in-memory store
  };
  const Case cases[] = {
    {"UID=igb2b:2024/x\nApplication=app", Dir.filePath("qvxml/igb2b_2024_x.store")},
    {"Application=App One", Dir.filePath("qvxml/App One.store")},
    {"UID=u\nStorePath=$APP$stores\\sub", Dir.filePath("stores/sub/u.store")},
    {"", {}},
  };
  const TDateTime when = EncodeDateTime(2024, 3, 15, 13, 45, 30, 0);
  for (const Case& c : cases) {
    {
      const auto settings = Load(QStringLiteral("[QVXML]\nPartName=p\n") + c.qvxml);
      EXPECT_EQ(settings->ConfigStore()->FileName(), c.expectedFile) << c.qvxml;
      // With no stored date yet, it answers MinDateTime.
      EXPECT_EQ(settings->LastChangedDate(), MinDateTime);
      settings->SetLastChangedDate(when);
      EXPECT_TRUE(settings->ConfigStore()->Modified());
      EXPECT_EQ(settings->LastChangedDate(), when);
      if (!c.expectedFile.isEmpty()) {
        // Changing the date only marks the store modified; the file appears only after
        // SaveConfigStores.
        EXPECT_FALSE(QFile::exists(c.expectedFile)) << "written before the explicit step";
      }
      settings->SaveConfigStores();
    }
    if (c.expectedFile.isEmpty())
      continue;
    ASSERT_TRUE(QFile::exists(c.expectedFile)) << c.qvxml;
    // A fresh Load reads the saved date back from the store file.
    EXPECT_EQ(Load(QStringLiteral("[QVXML]\nPartName=p\n") + c.qvxml)->LastChangedDate(), when);
  }
  // Every store file went into a subfolder, so none sits directly in Dir.
  EXPECT_EQ(QDir(Dir.path()).entryList({"*.store"}, QDir::Files), QStringList());
}
