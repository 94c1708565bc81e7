// The QVXML menu entries of the persons forms over a test "qvxml" folder: which entries a menu gets and
// in which order, their captions, the file dialog they ask with and the event they fire.
#include "plugins/src/persons-ui/_QVXMLMenuHelper.h"

#include "host/framework/HostMainInterface.h"
#include "host/framework/ScriptedFileChoiceService.h"
#include "host/ui/ITranslator.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Google Test prints a value in failure output through a matching PrintTo overload; this one shows
// a QString as quoted UTF-8 text.
inline void PrintTo(const QString& AText, std::ostream* AOut) { *AOut << '"' << AText.toStdString() << '"'; }

namespace {

class Translator : public ITranslator {
public:
  // Gives the fixed export caption for "MNU_ExportQVXML" and the import caption for any other key,
  // so an export-only menu with this translator shows "Export QVXML...".
  QString Translate(const QString& AKey) override { return AKey == u"MNU_ExportQVXML" ? QStringLiteral("Export QVXML...") : QStringLiteral("Import QVXML..."); }
};

class QVXMLMenuHelperTest : public ::testing::Test {
protected:
  void SetUp() override {
    // QApplication keeps argc and argv for its whole life, so they are static and outlive every
    // test. The application is made once per process and reused by later tests.
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
      new QApplication(argc, argv);
    // The temporary folder becomes the program folder, so the "qvxml" folder that Definition fills
    // is the one the helper scans.
    FMain = IntfPtr<THostMainInterface>(NewInterfaced<THostMainInterface>());
    FMain->SetProgramFolder(FDir.path());
    auto files = std::make_unique<TScriptedFileChoiceService>();
    // FMain takes ownership of the service. Files stays valid only while FMain lives, and it is
    // used to script answers and read back what was asked.
    Files = files.get();
    FMain->SetFileChoice(std::move(files));
    SetHostMainInterface(FMain.get());
  }
  // The global host pointer is cleared because FMain dies with the fixture; otherwise the next
  // test would find a dangling interface.
  void TearDown() override { SetHostMainInterface(nullptr); }

  void Definition(const QString& AFile, const QString& ABody) {
    QDir(FDir.path()).mkpath(QStringLiteral("qvxml"));
    // Each file gets an "[Import]" section and a fixed ID line, then the body's keys. QFile closes
    // and flushes at scope end, before Entries reads the folder.
    QFile file(FDir.filePath(QStringLiteral("qvxml/") + AFile));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(("[Import]\nID={11111111-2222-3333-4444-555555555555}\n" + ABody).toUtf8());
  }
  // Each entry as "import|export caption ext ask part".
  QStringList Entries(TXMLImportCollectionLoadTypeSet ATypes, ITranslator* ATranslator = nullptr) {
    // A fresh menu on each call keeps entries from an earlier call out. It also destroys the old
    // items, so pointers from Item taken before the call are no longer valid.
    FMenu = std::make_unique<QMenu>();
    TQVXMLExportMenuHelper::CreateMXCExportMenus(FMenu.get(), QStringLiteral("persons"),
                                                 [this](TMXCExecuteMenuItem*, const QString& AFile) { Fired << AFile; }, ATypes,
                                                 ATranslator);
    QStringList entries;
    for (QAction* action : FMenu->actions()) {
      // The cast holds because the fresh menu is filled only by CreateMXCExportMenus.
      auto* item = static_cast<TMXCExecuteMenuItem*>(action);
      // For example "export Both ways .csv 1 nwm_contract". The ask flag appears as 1 or 0, and an
      // empty part leaves a trailing space.
      entries << QStringLiteral("%1 %2 %3 %4 %5")
                     .arg(item->FMXCType == xicltExport ? "export" : "import", item->text(), item->FDestFileExt)
                     .arg(item->FAskForDataFile)
                     .arg(item->FPartName);
    }
    return entries;
  }
  // Indexes follow menu order and are valid only after Entries.
  TMXCExecuteMenuItem* Item(int AIndex) { return static_cast<TMXCExecuteMenuItem*>(FMenu->actions().at(AIndex)); }

  QTemporaryDir FDir;
  IntfPtr<THostMainInterface> FMain;
  TScriptedFileChoiceService* Files = nullptr;
  std::unique_ptr<QMenu> FMenu;
  QStringList Fired;
};

const TXMLImportCollectionLoadTypeSet Both = XMLImportLoadTypes({xicltImport, xicltExport});
const TXMLImportCollectionLoadTypeSet ExportOnly = XMLImportLoadTypes({xicltExport});

TEST_F(QVXMLMenuHelperTest, EntriesByFolderDefinitionAndDirection) {
  // No folder: the plain entries only, captions the keys themselves or the translator's texts.
  EXPECT_EQ(Entries(Both), QStringList({"import MNU_ImportQVXML .qvxml 1 ", "export MNU_ExportQVXML .qvxml 1 "}));
  Translator translator;
  EXPECT_EQ(Entries(ExportOnly, &translator), QStringList({"export Export QVXML... .qvxml 1 "}));

  Definition("a.qvximport", "Caption=Both ways\nCollections=persons\nImport=1\nExport=1\nDataFileExt=csv\nPart=nwm_contract\n");
  Definition("b.qvximport", "Caption=Silent\nCollections=Persons,claims\nImport=0\nExport=1\nAskForFile=0\n");
  Definition("c.qvximport", "Caption=Other menu\nCollections=claims\nExport=1\n");
  Definition("d.qvximport", "Caption=Import only\n");
  // a.qvximport gives both directions with its extension and part. b.qvximport matches "Persons"
  // against "persons" and yields only an export that asks for no file. c.qvximport is dropped for
  // naming only "claims". d.qvximport, with no Collections, Import or Export line, still yields an
  // import entry.
  EXPECT_EQ(Entries(Both), QStringList({"import MNU_ImportQVXML .qvxml 1 ", "export MNU_ExportQVXML .qvxml 1 ",
                                        "import Both ways .csv 1 nwm_contract", "export Both ways .csv 1 nwm_contract",
                                        "export Silent .qvxml 0 ", "import Import only .qvxml 1 "}));
  EXPECT_EQ(Entries(ExportOnly), QStringList({"export MNU_ExportQVXML .qvxml 1 ", "export Both ways .csv 1 nwm_contract",
                                              "export Silent .qvxml 0 "}));
  // Item(1) here is the "Both ways" export, and it carries the path of its definition file.
  EXPECT_TRUE(Item(1)->FMXCFileName.endsWith(QLatin1String("qvxml/a.qvximport"))) << Item(1)->FMXCFileName.toStdString();
}

TEST_F(QVXMLMenuHelperTest, ClicksAskForTheFileOrFireAtOnce) {
  Definition("b.qvximport", "Caption=Silent\nExport=1\nImport=0\nAskForFile=0\n");
  Entries(Both);
  // Without the ask-for-file flag the event fires at once with no file name.
  Item(2)->trigger();
  EXPECT_EQ(Fired, QStringList({""}));
  EXPECT_TRUE(Files->Asked().isEmpty());

  // The scripted answer is returned by the next dialog. Item(1) is the plain export, which asks
  // with a save dialog.
  Files->Expect(QStringLiteral("/tmp/out.qvxml"));
  Item(1)->trigger();
  EXPECT_EQ(Fired, QStringList({"", "/tmp/out.qvxml"}));
  // An empty answer is taken as a cancelled dialog, so Fired stays at two entries.
  Files->Expect(QString());  // cancelled: no event
  Item(0)->trigger();
  EXPECT_EQ(Fired.size(), 2);
  // Each request is recorded in order; the export asks with "save" and the import with "open".
  EXPECT_EQ(Files->Asked(), QStringList({"save .qvxml - MNU_ExportQVXML [.qvxml-File (*.qvxml)|*.qvxml] *.qvxml",
                                         "open .qvxml - MNU_ImportQVXML [.qvxml-File (*.qvxml)|*.qvxml] *.qvxml"}));

  // A title format of the entry's own: caption, then extension.
  Item(0)->FDialogCaption = QStringLiteral("%s (%s)");
  EXPECT_EQ(Item(0)->DialogTitle(), "MNU_ImportQVXML (.qvxml)");
  // Assign carries the type and the title format over to an item with no parent.
  TMXCExecuteMenuItem copy(nullptr);
  copy.Assign(*Item(0));
  EXPECT_EQ(copy.DialogTitle(), "MNU_ImportQVXML (.qvxml)");
  EXPECT_EQ(copy.FMXCType, xicltImport);
}

}  // namespace
