// The calculation run form as a user opens it from the desktop client's menu (offscreen), with the
// persons module's client flavour and the calculation test module: a run whose executor steps hand
// control to the test (no sleeps), the progress window modal meanwhile, a second job refused, and a
// deletion from the protocol tab. Only the widgets' inline accessors are used: the form's code is the
// loaded module's. Pictures of the form
// and the progress window in English and German go to screenshots/ in the build folder.
#include "plugins/calc/ICalcTestModule.h"
#include "plugins/src/persons-ui/_frmPluginNWMCalcProgressWidget.h"
#include "plugins/src/persons-ui/_frmPluginNWMCalculations.h"

#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/framework/CVBLang.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/HostMainInterface.h"
#include "host/framework/HostSession.h"
#include "host/framework/MappedLibraries.h"
#include "host/framework/ScriptedFileChoiceService.h"
#include "host/framework/ScriptedMessageService.h"
#include "host/framework/SettingsStore.h"
#include "host/framework/UserAccess.h"
#include "host/reporting/ReportTemplates.h"
#include "host/rtl/Clock.h"
#include "host/ui/ClientMainWindow.h"
#include "host/ui/QVGridView.h"

#include "support/ClientUiTest.h"
#include "support/TestDatabase.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

void PrintTo(const QString& AText, std::ostream* AOut) { *AOut << '"' << AText.toStdString() << '"'; }

void Save(QWidget* AWidget, const QString& AName) { SaveScreenshot(AWidget, AName); }

// File choices over which the clerk takes 20 s of the progress window's clock each.
class TSlowFileChoices : public TScriptedFileChoiceService {
public:
  bool ChooseFile(TFileChoiceKind AKind, const QString& ATitle, const QString& AFilter, const QString& ADefaultExt,
                  QString& AFileName) override {
    Now += 20000;
    return TScriptedFileChoiceService::ChooseFile(AKind, ATitle, AFilter, ADefaultExt, AFileName);
  }
  bool ChooseFolder(const QString& ATitle, QString& AFolder) override {
    Now += 20000;
    return TScriptedFileChoiceService::ChooseFolder(ATitle, AFolder);
  }
  quint64 Now = 1;
};

// The entries of a button's pop-up as they are when it opens.
QList<QAction*> MenuEntries(QPushButton* AButton) {
  if (!AButton->menu()) return {};
  emit AButton->menu()->aboutToShow();
  return AButton->menu()->actions();
}

// A report button's template chosen with its default action, as a click in its pop-up does.
void RunTemplate(QPushButton* AButton, int ATemplate = 0) {
  const QList<QAction*> entries = MenuEntries(AButton);
  ASSERT_GT(entries.size(), ATemplate);
  ASSERT_NE(entries[ATemplate]->menu(), nullptr) << entries[ATemplate]->text().toStdString();
  ASSERT_NE(entries[ATemplate]->menu()->defaultAction(), nullptr);
  entries[ATemplate]->menu()->defaultAction()->trigger();
}

class CalculationsFormUiTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { EnsureWidgetApplication("test_CalculationsFormUi"); }
  void Open(const QString& ALanguage) {
    HostClock::setFixed(EncodeDate(2024, 3, 10));
    FTestDb = std::make_unique<TestDatabase>();
    StartClientSession(FSession, FMessages, FTestDb->Url(),
                       {BuildPath(QStringLiteral("plugins/Pertrix.so")), BuildPath(QStringLiteral("tests/plugins/CalcTestModule.so"))},
                       ALanguage, [] {
                         HostGlobalSettingsRef().WriteString(QStringLiteral("CALCTEST"), QStringLiteral("CLIENT0"),
                                                             QStringLiteral("EXA executor 100 steps=3; EXB executor 200 steps=3"));
                       });
    if (::testing::Test::HasFatalFailure()) return;
    void* module = nullptr;
    ASSERT_TRUE(FSession->Main().GetPluginInterface(ICalcTestModule::IID, &module));
    FTestModule = IntfPtr<ICalcTestModule>::adopt(static_cast<ICalcTestModule*>(module)).get();
    FWindow = std::make_unique<TClientMainWindow>(*FSession);
    FWindow->resize(1000, 650);
    FWindow->show();
    FForm = Choose(ALanguage == u"de" ? QStringLiteral("Vertrieb") : QStringLiteral("Sales"),
                   ALanguage == u"de" ? QStringLiteral("Abrechnung") : QStringLiteral("Calculation"));
  }
  void TearDown() override {
    if (FTestModule)
      FTestModule->SetJournal({});
    FWindow.reset();
    if (FSession)
      TUserAccess::SetCurrent(FSession->User());
    FSession.reset();
    FTestDb.reset();
    TCVBLang::SetLanguageOverride(QString());
    HostClock::reset();
  }
  TfrmPluginNWMCalculations* Choose(const QString& AMenu, const QString& AEntry) {
    for (QAction* section : FWindow->menuBar()->actions())
      if (section->text() == AMenu && section->menu())
        for (QAction* action : section->menu()->actions())
          if (action->text() == AEntry) {
            action->trigger();
            QApplication::processEvents();
            return static_cast<TfrmPluginNWMCalculations*>(FWindow->findChild<QTabWidget*>()->currentWidget());
          }
    ADD_FAILURE() << "no entry " << AEntry.toStdString() << " in " << FWindow->MenuOutline().join(u'\n').toStdString();
    return nullptr;
  }
  QStringList Passes() {
    TClientSQL sql(FSession->Database(), QStringLiteral("nwm_calcpasses"), csaSelect);
    for (const char* field : {"id", "calcmodule", "calcpassstateid"})
      sql.AddField(QLatin1String(field));
    sql.Execute();
    QStringList rows;
    for (const QVariantList& row : sql.Rows())
      rows.append(QStringLiteral("%1 %2 %3").arg(row[0].toLongLong()).arg(row[1].toString()).arg(row[2].toInt()));
    return rows;
  }

  std::unique_ptr<TestDatabase> FTestDb;
  std::unique_ptr<THostSession> FSession;
  std::unique_ptr<TClientMainWindow> FWindow;
  TScriptedMessageService* FMessages = nullptr;
  ICalcTestModule* FTestModule = nullptr;
  TfrmPluginNWMCalculations* FForm = nullptr;
};

TEST_F(CalculationsFormUiTest, ARunWithTheProgressWindowThenADeletion) {
  Open(QStringLiteral("en"));
  ASSERT_NE(FForm, nullptr);
  ASSERT_EQ(FForm->objectName(), QStringLiteral("frmPluginNWMCalculations"));
  EXPECT_EQ(FForm->Tabs()->tabText(0), QStringLiteral("Execute calculation"));
  QListWidget* modules = FForm->ModuleList();
  ASSERT_EQ(modules->count(), 2);
  EXPECT_EQ(FForm->CalcToEdit()->date(), QDate(2024, 2, 29));
  Save(FForm, QStringLiteral("CalculationsForm_en"));

  // Each step of the executors hands control to the test while the run is on.
  quint64 ticks = 1;
  FForm->Form().Progress().Ticks = [&] { return ticks += 150; };
  bool queuedRan = false;
  QStringList seen;
  FTestModule->SetJournal([&](const QString& AEntry) {
    if (AEntry != u"step EXA 2")
      return;
    TfrmPluginNWMCalcProgressWidget* window = FForm->ProgressWindow();
    seen << (QApplication::activeModalWidget() == window ? "modal" : "not modal");
    seen << (window->close() ? "closed" : "stays");
    QTimer::singleShot(0, [&] { queuedRan = true; });
    FMessages->Expect(QStringLiteral("already running"));
    FForm->RunButton()->click();  // a second job
  });
  FMessages->Expect(QStringLiteral("Do you really want to calculate everything up to 29/02/2024"), mrYes);
  FForm->RunButton()->click();
  EXPECT_TRUE(FMessages->Unanswered().isEmpty()) << FMessages->Unanswered().join(u',').toStdString();
  EXPECT_EQ(seen, (QStringList{"modal", "stays"}));
  EXPECT_TRUE(queuedRan) << "pending events are processed during the run";
  EXPECT_EQ(Passes(), (QStringList{"1 EXA 1", "2 EXB 1"}));
  TfrmPluginNWMCalcProgressWidget* window = FForm->ProgressWindow();
  EXPECT_EQ(window->windowModality(), Qt::NonModal) << "a normal window afterwards";
  EXPECT_EQ(window->ResultLabel()->text(), QStringLiteral("Calculation successfully finished"));
  Save(window, QStringLiteral("CalcProgress_en"));

  // A deletion from the protocol tab deletes the run.
  FForm->Tabs()->setCurrentIndex(2);
  QApplication::processEvents();
  TQVGridView* grid = FForm->PassGrid();
  ASSERT_EQ(grid->model()->rowCount(), 2);
  grid->setCurrentIndex(grid->model()->index(1, 0));
  Save(FForm, QStringLiteral("CalculationsFormProtocol_en"));
  FMessages->Expect(QStringLiteral("revert this calculation run"), mrYes);
  grid->UserButton(0)->click();
  EXPECT_EQ(Passes(), (QStringList{"1 EXA 2", "2 EXB 2"}));
  EXPECT_EQ(window->ResultLabel()->text(), QStringLiteral("Calculation run reverted")) << "what was done, not a finished calculation";
  Save(window, QStringLiteral("CalcProgressReverted_en"));
  EXPECT_EQ(grid->model()->rowCount(), 0) << "deleted passes hidden";
  // Shown again, the deleted passes are on red.
  FForm->Tabs()->widget(2)->findChild<QCheckBox*>()->setChecked(false);
  ASSERT_EQ(grid->model()->rowCount(), 2);
  EXPECT_EQ(grid->model()->index(0, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(0xFF, 0x00, 0x00));
}

TEST_F(CalculationsFormUiTest, InGerman) {
  Open(QStringLiteral("de"));
  ASSERT_NE(FForm, nullptr);
  EXPECT_EQ(FForm->Tabs()->tabText(1), QStringLiteral("Berichte && Kontoauszüge"));
  EXPECT_EQ(FForm->Tabs()->tabText(2), QStringLiteral("Abrechnungsprotokoll"));
  Save(FForm, QStringLiteral("CalculationsForm_de"));
  FMessages->Expect(QStringLiteral("wirklich alles bis am 29.02.2024"), mrYes);
  FForm->RunButton()->click();
  EXPECT_EQ(FForm->ProgressWindow()->ResultLabel()->text(), QStringLiteral("Abrechnung erfolgreich beendet"));
  Save(FForm->ProgressWindow(), QStringLiteral("CalcProgress_de"));
  FForm->Tabs()->setCurrentIndex(2);
  QApplication::processEvents();
  Save(FForm, QStringLiteral("CalculationsFormProtocol_de"));
  // The run reverted: the window says so over the deletion's lines.
  TQVGridView* grid = FForm->PassGrid();
  ASSERT_EQ(grid->model()->rowCount(), 2);
  grid->setCurrentIndex(grid->model()->index(0, 0));
  FMessages->Expect(QStringLiteral("wirklich rückgängig machen"), mrYes);
  grid->UserButton(0)->click();
  EXPECT_EQ(Passes(), (QStringList{"1 EXA 2", "2 EXB 2"}));
  EXPECT_EQ(FForm->ProgressWindow()->ResultLabel()->text(), QStringLiteral("Abrechnung rückgängig gemacht"));
  Save(FForm->ProgressWindow(), QStringLiteral("CalcProgressReverted_de"));
}

// The statements tab: last month proposed (the free period's dates showing it too), the statements'
// templates to choose, a period that cannot run refused before the folder is asked, a cancelled folder
// choice running nothing, a run of the partners' statements in the progress window, a delivery through
// the CRM, the payouts of the month exported, and the ticks kept for the next opening.
TEST_F(CalculationsFormUiTest, TheStatementsTab) {
  for (const QString language : {QStringLiteral("en"), QStringLiteral("de")}) {
    Open(language);
    ASSERT_NE(FForm, nullptr);
    TDatabase& db = FSession->Database();
    TReportTemplates::Import(db, TestDatabase::SourcePath(QStringLiteral("examples/reports/persons-statement.json")));
    TReportTemplates::Import(db, TestDatabase::SourcePath(QStringLiteral("examples/reports/persons-accounts.json")));
    auto files = std::make_unique<TSlowFileChoices>();
    TSlowFileChoices* choices = files.get();
    FSession->Main().SetFileChoice(std::move(files));
    FForm->Form().Progress().Ticks = [choices] { return ++choices->Now; };
    FForm->Tabs()->setCurrentIndex(1);
    QApplication::processEvents();
    QWidget* tab = FForm->StatementsTab();
    ASSERT_EQ(FForm->Tabs()->currentWidget(), tab);
    QComboBox* month = tab->findChild<QComboBox*>(QStringLiteral("cbMonth"));
    ASSERT_NE(month, nullptr);
    EXPECT_EQ(month->currentText(), language == u"de" ? QStringLiteral("Februar") : QStringLiteral("February"));
    EXPECT_EQ(tab->findChild<QSpinBox*>(QStringLiteral("medtYeahr"))->value(), 2024);
    const QList<QDateEdit*> dates = tab->findChildren<QDateEdit*>();
    ASSERT_EQ(dates.size(), 2);
    EXPECT_EQ(dates[0]->date(), QDate(2024, 2, 1));
    EXPECT_EQ(dates[1]->date(), QDate(2024, 2, 29));
    EXPECT_FALSE(dates[0]->isEnabled());
    // The person statements offer the statement, the person list the account list (both template number
    // 4000), each naming its language; the list shows it by default.
    QPushButton* list = FForm->PersonListButton();
    EXPECT_EQ(list->text(), language == u"de" ? QStringLiteral("Liste erstellen") : QStringLiteral("Create list"));
    for (QPushButton* button : {FForm->PersonStatementsButton(), list}) {
      const QList<QAction*> entries = MenuEntries(button);
      ASSERT_EQ(entries.size(), 1) << button->objectName().toStdString();
      const QString english = language == u"de" ? QStringLiteral(" (Englisch)") : QStringLiteral(" (English)");
      EXPECT_EQ(entries[0]->text(), (button == list ? QStringLiteral("Account list") : QStringLiteral("Statement of account")) + english);
      ASSERT_NE(entries[0]->menu(), nullptr);
      EXPECT_EQ(entries[0]->menu()->actions().size(), button == list ? 4 : 1);
    }
    Save(FForm, QStringLiteral("CalculationsFormStatements_") + language);

    // A free period ending before it starts: the information, no folder asked.
    tab->findChild<QRadioButton*>(QStringLiteral("cbFromTo"))->setChecked(true);
    dates[0]->setDate(QDate(2024, 3, 31));
    dates[1]->setDate(QDate(2024, 3, 1));
    FMessages->Expect(language == u"de" ? QStringLiteral("gültige Auszugs-Periode") : QStringLiteral("valid report period"));
    RunTemplate(FForm->PersonStatementsButton());
    EXPECT_TRUE(FMessages->Unanswered().isEmpty()) << FMessages->Unanswered().join(u',').toStdString();
    EXPECT_TRUE(choices->Asked().isEmpty());
    tab->findChild<QRadioButton*>(QStringLiteral("cbPeriod"))->setChecked(true);

    // The folder choice cancelled: nothing runs.
    choices->Expect(QString());
    RunTemplate(FForm->PersonStatementsButton());
    ASSERT_EQ(choices->Asked().size(), 1);
    EXPECT_TRUE(choices->Asked().first().startsWith(u"folder ")) << choices->Asked().first().toStdString();
    EXPECT_FALSE(FForm->ProgressWindow()->isVisible());

    // A run: no partner in this installation, so none written, and the window says why.
    QTemporaryDir folder;
    choices->Expect(folder.path());
    RunTemplate(FForm->PersonStatementsButton());
    EXPECT_TRUE(FMessages->Unanswered().isEmpty()) << FMessages->Unanswered().join(u',').toStdString();
    EXPECT_TRUE(FForm->ProgressWindow()->isVisible());
    EXPECT_EQ(FForm->ProgressWindow()->ResultLabel()->text(),
              language == u"de"
                  ? QStringLiteral("Kein Kontoauszug geschrieben: für die Gruppe \"Vertriebspartner\" ist keine Zuordnung eingestellt "
                                   "(Konfiguration / Produkte, Reiter \"Zuordnungen\").")
                  : QStringLiteral("No statement written: no assignment is set for the group \"Distribution partner\" "
                                   "(Configuration / Products, tab \"Assignments\")."));
    Save(FForm->ProgressWindow(), QStringLiteral("StatementsNoneWritten_") + language);

    // A delivery through the CRM: a partner whose ship type writes the account file gets it in the outbox,
    // and the summary is saved where the save dialog says.
    const auto insert = [&db](const char* ATable, const QList<QPair<const char*, QVariant>>& AValues) {
      TClientSQL sql(db, QLatin1String(ATable), csaInsert);
      for (const auto& [field, value] : AValues) sql.AddField(QLatin1String(field), value);
      return sql.Execute();
    };
    const qint64 partnerType = insert("adr_assignments", {{"descr", QStringLiteral("Partner")}});
    HostGlobalSettingsRef().WriteString(QStringLiteral("NWM"), QStringLiteral("VPAss"), QString::number(partnerType));
    const qint64 partner = insert("adresses", {{"firstname", QStringLiteral("Pia")}, {"name", QStringLiteral("Quell")}});
    // A partner of the persons module only (no address-module assignment), as the organisation's are.
    insert("nwm_persons", {{"adressid", partner}, {"ptypeid", partnerType}});
    const qint64 shipType = insert("nwm_shiptypes", {{"descr", QStringLiteral("File")}, {"shipformat", 1}});
    insert("nwm_addressfields", {{"addressid", partner}, {"shiptypeid", shipType}});
    QTemporaryDir outbox;
    HostGlobalSettingsRef().WriteString(QStringLiteral("CRM"), QStringLiteral("Outbox"), outbox.path());
    tab->findChild<QCheckBox*>(QStringLiteral("cbCreateSummary"))->setChecked(true);
    const QString summary = folder.filePath(QStringLiteral("summary.csv"));
    choices->Expect(summary);
    FForm->PersonDeliveryButton()->click();
    EXPECT_TRUE(FMessages->Unanswered().isEmpty()) << FMessages->Unanswered().join(u',').toStdString();
    EXPECT_TRUE(QFile::exists(QDir(outbox.path()).filePath(QString::number(partner) + QStringLiteral("/Pia Quell.cfxb"))));
    EXPECT_TRUE(choices->Asked().last().startsWith(u"save ")) << choices->Asked().last().toStdString();
    // The save dialog came before the delivery began, and the window left open by the run before counts
    // from this job: it shows the delivery's own time, not the clerk's 20 s in the dialog.
    EXPECT_TRUE(FForm->Form().Progress().TimeText().startsWith(u'0')) << FForm->Form().Progress().TimeText().toStdString();
    QFile file(summary);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("\"Pia Quell.cfxb\";"))) << lines[1].toStdString();

    // The partners' list of the month, saved as its pop-up's save action does: Pia is on it, assigned in the
    // persons module.
    const QString partnerList = folder.filePath(QStringLiteral("partners.pdf"));
    ASSERT_TRUE(FForm->Form().PersonListReport().Execute(db, 0, raSaveToFile, partnerList));
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {partnerList, QStringLiteral("-")});
    pdftotext.waitForFinished(30000);
    EXPECT_TRUE(QString::fromUtf8(pdftotext.readAllStandardOutput()).contains(u"Quell"));

    // The payouts of February exported by the plain entry of the export menu, the file chosen.
    insert("nwm_payoutrecords", {{"addressid", partner}, {"valdate", QVariant::fromValue(EncodeDate(2024, 2, 20))}, {"amount", 12.5},
                                 {"descr", QStringLiteral("February payout")}});
    insert("nwm_payoutrecords", {{"addressid", partner}, {"valdate", QVariant::fromValue(EncodeDate(2024, 3, 1))}, {"amount", 7.25},
                                 {"descr", QStringLiteral("March payout")}});
    const QList<QAction*> exports = MenuEntries(tab->findChild<QPushButton*>(QStringLiteral("btnExportPayouts")));
    ASSERT_FALSE(exports.isEmpty());
    EXPECT_EQ(exports[0]->text(), language == u"de" ? QStringLiteral("QVXML exportieren...") : QStringLiteral("Export QVXML..."));
    const QString payouts = folder.filePath(QStringLiteral("payouts.qvxml"));
    choices->Expect(payouts);
    FMessages->Expect((language == u"de" ? QStringLiteral("1 Auszahlungen vom 01.02.2024 bis 29.02.2024 exportiert in ")
                                         : QStringLiteral("1 payouts from 01/02/2024 to 29/02/2024 exported to ")) +
                      payouts);
    exports[0]->trigger();
    EXPECT_TRUE(FMessages->Unanswered().isEmpty()) << FMessages->Unanswered().join(u',').toStdString();
    QFile exported(payouts);
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    const QByteArray xml = exported.readAll();
    EXPECT_TRUE(xml.contains("February payout")) << xml.toStdString();
    EXPECT_FALSE(xml.contains("March payout"));

    // Closed and opened again: the summary stays ticked, the free period stays chosen.
    tab->findChild<QRadioButton*>(QStringLiteral("cbFromTo"))->setChecked(true);
    QTabWidget* forms = FWindow->findChild<QTabWidget*>();
    emit forms->tabCloseRequested(forms->indexOf(FForm));
    QApplication::processEvents();
    FForm = Choose(language == u"de" ? QStringLiteral("Vertrieb") : QStringLiteral("Sales"),
                   language == u"de" ? QStringLiteral("Abrechnung") : QStringLiteral("Calculation"));
    ASSERT_NE(FForm, nullptr);
    EXPECT_TRUE(FForm->StatementsTab()->findChild<QCheckBox*>(QStringLiteral("cbCreateSummary"))->isChecked());
    EXPECT_TRUE(FForm->StatementsTab()->findChild<QRadioButton*>(QStringLiteral("cbFromTo"))->isChecked());
    TearDown();
    FTestModule = nullptr;
  }
}

}  // namespace
