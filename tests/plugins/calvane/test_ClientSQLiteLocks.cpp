// The desktop client on a SQLite file (offscreen) with nwmhost beside it: the file dialogs of the payout
// export ("QVXML exportieren...") and of the import ("Auswählen..."), opened in the database's folder,
// list it without reading the files they list, and the client's locks on the database stay. nwmhost runs
// and the client saves in turn: nwmhost never takes itself for the database's only user (it then
// checkpointed and removed the write-ahead log the client still wrote into), reads every save of the
// client, and the database stays whole. SQLite only: skipped on PostgreSQL.
#include "plugins/src/persons-ui/_frmPluginNWMCalculations.h"

#include "host/data/DbConnection.h"
#include "host/framework/UserAccess.h"
#include "host/ui/DataImportDialog.h"
#include "host/ui/QtFileChoiceService.h"

#include "host/apps/HostProgram.h"
#include "ExampleClient.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QTabWidget>
#include <QThread>
#include <QTimer>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

inline void PrintTo(const QString& AText, std::ostream* AOut) { *AOut << '"' << AText.toStdString() << '"'; }

namespace {

// What is opened in a folder while it is watched (inotify, any process): the names of the files, and
// whether the folder itself was opened, as listing it does.
class TFolderWatch {
public:
  explicit TFolderWatch(const QString& AFolder) : FFd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (FFd >= 0 && inotify_add_watch(FFd, QFile::encodeName(AFolder).constData(), IN_OPEN) < 0) {
      ::close(FFd);
      FFd = -1;
    }
  }
  ~TFolderWatch() {
    if (FFd >= 0) ::close(FFd);
  }
  bool Watching() const { return FFd >= 0; }
  QStringList OpenedFiles() {
    Read();
    return FFiles;
  }
  bool Listed() {
    Read();
    return FListed;
  }
  // Forgets what was seen so far.
  void Clear() {
    Read();
    FFiles.clear();
    FListed = false;
  }

private:
  void Read() {
    alignas(inotify_event) char buffer[8192];
    for (ssize_t length; FFd >= 0 && (length = ::read(FFd, buffer, sizeof buffer)) > 0;)
      for (char* at = buffer; at < buffer + length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        if (event->len == 0)
          FListed = true;  // the watched folder itself
        else if (!(event->mask & IN_ISDIR) && !FFiles.contains(QFile::decodeName(event->name)))
          FFiles << QFile::decodeName(event->name);
        at += sizeof(inotify_event) + event->len;
      }
  }

  int FFd;
  QStringList FFiles;
  bool FListed = false;
};

// Shows the next file dialog the folder of AWatch, waits until its model has listed it (and typed what it
// listed), then cancels it. A dialog may open in that folder already (the folder it showed last): it has
// then listed it before it is seen here, which the watch saw.
class TFileDialogInFolder {
public:
  TFileDialogInFolder(TFolderWatch& AWatch, const QString& AFolder) : FWatch(AWatch), FFolder(AFolder) {
    FWatch.Clear();
    FTimer.setInterval(20);
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Look(); });
    FTimer.start();
    FClock.start();
  }
  bool Shown() const { return FShown; }
  bool Listed() const { return FListed; }

private:
  void Look() {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) {
      if (FClock.elapsed() > 20000) FTimer.stop();
      return;
    }
    auto* model = dialog->findChild<QFileSystemModel*>();
    if (!FShown) {
      FShown = true;
      if (model)
        QObject::connect(model, &QFileSystemModel::directoryLoaded, dialog, [this](const QString& APath) {
          if (QFileInfo(APath) == QFileInfo(FFolder)) FLoaded = true;
        });
      dialog->setDirectory(FFolder);
      return;
    }
    const bool inFolder = model && QFileInfo(model->rootPath()) == QFileInfo(FFolder);
    if (inFolder && FWatch.Listed() && !FSinceListed.isValid()) FSinceListed.start();
    // Loaded as the model says, or listed before the dialog was seen and a moment given to typing.
    const bool listed = FSinceListed.isValid() && (FLoaded || FSinceListed.elapsed() > 1000);
    if (listed || FClock.elapsed() > 20000) {
      FListed = listed;
      FTimer.stop();
      dialog->reject();
    }
  }

  TFolderWatch& FWatch;
  QString FFolder;
  QTimer FTimer;
  QElapsedTimer FClock, FSinceListed;
  bool FShown = false, FLoaded = false, FListed = false;
};

class ClientSQLiteLocksTest : public ::testing::TestWithParam<const char*>, protected TExampleClient {
protected:
  static void SetUpTestSuite() { EnsureWidgetApplication("test_ClientSQLiteLocks"); }
  void SetUp() override {
    if (!qEnvironmentVariable("NWM_TEST_PG_URL").isEmpty()) GTEST_SKIP() << "the locks of a SQLite file";
    StartExampleClient(QLatin1String(GetParam()), QStringLiteral("examples/organisation/organisation.qvxml"), QSize(1200, 760));
    if (HasFatalFailure()) return;
    FSession->Main().SetFileChoice(std::make_unique<TQtFileChoiceService>());  // the client's own dialogs
    FFile = FTestDb->Url().mid(QStringLiteral("sqlite:").size());
    FFolder = QFileInfo(FFile).absolutePath();
  }
  void TearDown() override { StopExampleClient(); }
  QString T(const char* ADe, const char* AEn) const { return QString::fromUtf8(FLanguage == u"de" ? ADe : AEn); }

  // The locks that say the database is in use, as /proc/locks lists them (by the files' inodes: a lock of
  // an open file description shows no process): the database's shared lock and the shared memory's lock
  // of its users (byte 128; a read under way adds one of its own).
  // The client's locks once a lock another process or thread takes for a moment (a read that is just
  // ending on a busy machine) is gone again: more than the client's two are waited out for two seconds;
  // fewer are answered at once.
  int Locks() const {
    QElapsedTimer waited;
    waited.start();
    int count = LocksNow();
    while (count > 2 && waited.elapsed() < 2000) {
      QThread::msleep(20);
      count = LocksNow();
    }
    return count;
  }
  int LocksNow() const {
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly)) return -1;
    const QList<QByteArray> lines = locks.readAll().split('\n');
    int count = 0;
    for (const QString& file : {FFile, FFile + QStringLiteral("-shm")}) {
      struct stat st {};
      if (stat(QFile::encodeName(file).constData(), &st) != 0) continue;
      const QByteArray inode = ':' + QByteArray::number(qulonglong(st.st_ino));
      const bool memory = file.endsWith(QStringLiteral("-shm"));
      for (const QByteArray& line : lines) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        count += fields.size() > 6 && fields[5].endsWith(inode) && (!memory || fields[6] == "128");
      }
    }
    return count;
  }
  THostProgramRun Host(const QStringList& AArgs) const {
    const THostProgramRun run = RunHostProgram(QStringLiteral("nwmhost"), QStringList{QStringLiteral("--db"), FTestDb->Url(), QStringLiteral("--user"), QStringLiteral("tester")} + AArgs);
    EXPECT_EQ(run.ExitCode, 0) << AArgs.join(u' ').toStdString() << ": " << run.Err.toStdString();
    return run;
  }
  // A save of the client (a user added through its connection), then nwmhost's run up to AMonthEnd and its
  // list of the users, which must hold it; the client's locks stay throughout and the write-ahead log with
  // them.
  void SaveThenRun(const QString& ALogin, const QString& AMonthEnd) {
    SCOPED_TRACE(ALogin.toStdString());
    TUserAccess::AddUser(FSession->Database(), ALogin, false);
    EXPECT_EQ(Locks(), 2);
    Host({QStringLiteral("calc"), QStringLiteral("--to"), AMonthEnd});
    EXPECT_EQ(Locks(), 2);
    EXPECT_TRUE(QFile::exists(FFile + QStringLiteral("-wal"))) << "nwmhost took itself for the only user";
    const QStringList users = Host({QStringLiteral("user"), QStringLiteral("list")}).Out.split(u'\n');
    EXPECT_TRUE(users.contains(ALogin)) << users.join(u'|').toStdString();
    EXPECT_EQ(Locks(), 2);
  }
  QAbstractButton* Button(QWidget* AWindow, const QString& ACaption) {
    for (QAbstractButton* button : AWindow->findChildren<QAbstractButton*>())
      if (QString(button->text()).remove(u'&') == ACaption) return button;
    ADD_FAILURE() << "no button " << ACaption.toStdString();
    return nullptr;
  }

  QString FFile, FFolder;
};

TEST_P(ClientSQLiteLocksTest, FileDialogsInTheDatabasesFolderAndNwmhostCostTheClientNoLock) {
  ASSERT_EQ(Locks(), 2) << "the client's shared locks on the database and its shared memory";
  SaveThenRun(QStringLiteral("vor.export"), QStringLiteral("2024-04-30"));
  TFolderWatch watch(FFolder);
  ASSERT_TRUE(watch.Watching());

  // The payout export's file dialog.
  QWidget* calculation = ChooseMenuEntry(*FWindow, T("Vertrieb", "Sales"), T("Abrechnung", "Calculation"));
  ASSERT_TRUE(calculation && calculation->objectName() == u"frmPluginNWMCalculations");
  auto* form = static_cast<TfrmPluginNWMCalculations*>(calculation);
  for (int tab = 0; tab < form->Tabs()->count(); ++tab)
    if (QString(form->Tabs()->tabText(tab)).remove(u'&') == T("Berichte & Kontoauszüge", "Reports & Statements of account"))
      form->Tabs()->setCurrentIndex(tab);
  QApplication::processEvents();
  const QList<QAction*> exports = MenuEntries(Button(form->StatementsTab(), T("Auszahlungen exportieren", "Export payouts")));
  ASSERT_FALSE(exports.isEmpty());
  ASSERT_EQ(exports[0]->text(), T("QVXML exportieren...", "Export QVXML..."));
  {
    TFileDialogInFolder dialog(watch, FFolder);
    exports[0]->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(dialog.Shown());
    EXPECT_TRUE(dialog.Listed()) << "the export's dialog listed the database's folder";
  }
  EXPECT_EQ(watch.OpenedFiles(), QStringList()) << "the export's dialog read no file it listed";
  EXPECT_EQ(Locks(), 2);
  SaveThenRun(QStringLiteral("nach.export"), QStringLiteral("2024-05-31"));

  // The import's "Auswählen...".
  bool shown = false, listed = false;
  QStringList opened;
  QTimer::singleShot(0, [&] {
    auto* import = qobject_cast<TDataImportDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(import, nullptr);
    QAbstractButton* choose = Button(import, T("Auswählen...", "Choose..."));
    if (choose) {
      TFileDialogInFolder dialog(watch, FFolder);
      choose->click();
      shown = dialog.Shown();
      listed = dialog.Listed();
      opened = watch.OpenedFiles();
    }
    import->reject();
  });
  ChooseMenuEntry(*FWindow, QStringLiteral("Import"), T("Kommissionen...", "Commissions..."));
  EXPECT_TRUE(shown);
  EXPECT_TRUE(listed) << "the import's dialog listed the database's folder";
  EXPECT_EQ(opened, QStringList()) << "the import's dialog read no file it listed";
  EXPECT_EQ(Locks(), 2);
  SaveThenRun(QStringLiteral("nach.import"), QStringLiteral("2024-06-30"));

  // The client gone, the database is whole and holds every save.
  FWindow.reset();
  FSession.reset();
  TDbConnection& read = FTestDb->db().Connection();
  EXPECT_EQ(read.Exec(QStringLiteral("PRAGMA integrity_check")).Rows.value(0).value(0).toString(), QStringLiteral("ok"));
  const QStringList users = Host({QStringLiteral("user"), QStringLiteral("list")}).Out.split(u'\n');
  for (const char* login : {"vor.export", "nach.export", "nach.import"}) EXPECT_TRUE(users.contains(QLatin1String(login))) << login;
}

INSTANTIATE_TEST_SUITE_P(Languages, ClientSQLiteLocksTest, ::testing::Values("de", "en"));

}  // namespace
