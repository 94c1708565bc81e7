// The month's person statements delivered through the CRM from the desktop client, as a clerk does it:
// the client's modules loaded, its start page and the calculation form opened from the menu, "Per CRM
// versenden" clicked (the outbox set in the global settings), against the same statements written into a
// folder through the form's statements button in the same process (the faster of two writes after the
// process's first). Reported per size:
// - ratio_to_write: the first delivery into an empty outbox against the write (aim: 1.2);
// - ratio_large_outbox: the month delivered again, each statement replacing its first delivery, after the
//   outbox and the journal have grown by earlier months' deliveries to others (NWM_BENCH_OUTBOX rows,
//   default 20,000), against the write (aim: 1.2);
// - shown_to_taken: the time the progress window shows for the first delivery against the time it took,
//   when the clerk looked at the window of the write for a second before (aim: 1.0; the second would
//   show as 1 s more);
// - first_write_ms: the process's first write, with the report engine's start-up (fonts, PDF engine).
// N is 3 and 200 partners (NWM_BENCH_ROWS sets the larger). SQLite (a file) always; PostgreSQL when
// NWM_TEST_PG_URL names a server. NWM_BENCH_SHORT=1 runs 3 and 20 partners over a small outbox.
#include "plugins/src/persons-ui/_frmPluginNWMCalculations.h"

#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/data/DbConnection.h"
#include "host/data/ScopedTransaction.h"
#include "host/framework/CVBLang.h"
#include "host/framework/GlobalSettings.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/HostMainInterface.h"
#include "host/framework/HostSession.h"
#include "host/framework/ScriptedFileChoiceService.h"
#include "host/framework/ScriptedMessageService.h"
#include "host/modules/CRMPlugin.h"
#include "host/reporting/ReportRun.h"
#include "host/reporting/ReportTemplates.h"
#include "host/rtl/Clock.h"
#include "host/rtl/DateTime.h"
#include "host/ui/ClientApplication.h"
#include "host/ui/ClientCRMDelivery.h"
#include "host/ui/ClientMainWindow.h"

#include "bench/BenchSupport.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>

#include <memory>
#include <stdexcept>

namespace {

const bool Short = qEnvironmentVariableIntValue("NWM_BENCH_SHORT") == 1;

int LargeSize() {
  if (Short)
    return 20;
  const int rows = qEnvironmentVariableIntValue("NWM_BENCH_ROWS");
  return rows > 0 ? rows : 200;
}

int OutboxSize() {
  if (Short)
    return 500;
  const int rows = qEnvironmentVariableIntValue("NWM_BENCH_OUTBOX");
  return rows > 0 ? rows : 20000;
}

qint64 Insert(TDatabase& ADb, const char* ATable, const QList<QPair<QString, QVariant>>& AValues) {
  TClientSQL sql(ADb, QLatin1String(ATable), csaInsert);
  for (const auto& [field, value] : AValues)
    sql.AddField(field, value);
  return sql.Execute();
}

// N sales partners with five bookings each in April 2024.
void GeneratePartners(TDatabase& ADb, int APartners) {
  TScopedTransaction scope(ADb);
  const qint64 type = Insert(ADb, "adr_assignments", {{"descr", "Vertriebspartner"}});
  TGlobalSettings(ADb).WriteString(QStringLiteral("NWM"), QStringLiteral("VPAss"), QString::number(type));
  for (int i = 0; i < APartners; ++i) {
    const qint64 address = Insert(ADb, "adresses", {{"firstname", "Partner"}, {"name", QStringLiteral("Muster %1").arg(i)}});
    Insert(ADb, "nwm_persons", {{"adressid", address}, {"ptypeid", type}});
    for (int day = 1; day <= 5; ++day)
      Insert(ADb, "nwm_accountrecords", {{"adressid", address}, {"valdate", QVariant::fromValue(EncodeDate(2024, 4, day * 5))},
                                         {"descr", QStringLiteral("Provision %1").arg(day)}, {"amount", 10.0 * day}});
  }
  scope.Commit();
}

// Earlier months' deliveries to customers who are no partners: an outbox row and its journal entry each.
void GenerateOutbox(TDatabase& ADb, int ARows, const QString& AFolder) {
  TScopedTransaction scope(ADb);
  qint64 last = 0;
  for (int i = 0; i < ARows; ++i) {
    if (i % 50 == 0)
      last = Insert(ADb, "adresses", {{"firstname", "Kunde"}, {"name", QStringLiteral("Alt %1").arg(i)}});
    const int month = 1 + i % 3;
    const qint64 outbox = Insert(ADb, "crm_outbox", {{"deliveryidentifier", "exrepBtnContracts"}, {"sourceidentifier", "earlier"},
                                                     {"title", "Vertragsauszug"}, {"recipientid", last}, {"deliverytype", 3},
                                                     {"idlist", QString::number(i)}, {"folder", QDir(AFolder).filePath(QString::number(last))},
                                                     {"files", QStringLiteral("Vertrag %1.pdf").arg(i)},
                                                     {"deliverykey", QStringLiteral("%1 2024-0%2-01..2024-0%2-28").arg(i).arg(month)},
                                                     {"sender", "bench"}});
    Insert(ADb, "crm_actions", {{"ownerid", last}, {"subject", "Vertragsauszug"}, {"outboxid", outbox}});
  }
  scope.Commit();
}

QWidget* ChooseMenuEntry(TClientMainWindow& AWindow, const QString& AMenu, const QString& AEntry) {
  for (QAction* section : AWindow.menuBar()->actions())
    if (section->text() == AMenu && section->menu())
      for (QAction* action : section->menu()->actions())
        if (action->text() == AEntry) {
          action->trigger();
          QApplication::processEvents();
          return AWindow.findChild<QTabWidget*>()->currentWidget();
        }
  throw std::runtime_error(("no menu entry " + AEntry).toStdString());
}

// The client as nwmclient starts it, on a new database of N partners, in German, on 2 May 2024; the
// calculation form open on its statements tab.
class TClientDeliveryBench {
public:
  TClientDeliveryBench(bool APostgres, int APartners) : FPartners(APartners) {
    HostClock::setFixed(EncodeDate(2024, 5, 2));
    const QByteArray saved = qgetenv("NWM_TEST_PG_URL");
    if (!APostgres)
      qunsetenv("NWM_TEST_PG_URL");
    FTestDb = std::make_unique<TestDatabase>();
    qputenv("NWM_TEST_PG_URL", saved);
    THostOptions options;
    options.DatabaseUrl = FTestDb->Url();
    options.Modules = THostSession::InstalledModules({"Pertrix", "Calvane", "Forexa", "Pecuma"});
    options.Startup = {hrmClient, false, false};
    options.Language = QStringLiteral("de");
    options.UserLogin = QStringLiteral("clerk");
    FSession = std::make_unique<THostSession>(options);
    if (const QStringList errors = FSession->LoadModules(); !errors.isEmpty())
      throw std::runtime_error(errors.join(u'\n').toStdString());
    FSession->OpenDatabase(true);
    if (const QStringList errors = FSession->StartModules(); !errors.isEmpty())
      throw std::runtime_error(errors.join(u'\n').toStdString());
    TCVBLang::SetLanguageOverride(QStringLiteral("de"));
    FSession->Main().SetFormatSettings(TFormatSettings::German());
    auto messages = std::make_unique<TScriptedMessageService>();
    FMessages = messages.get();
    FSession->Main().SetMessages(std::move(messages));
    auto files = std::make_unique<TScriptedFileChoiceService>();
    FFiles = files.get();
    FSession->Main().SetFileChoice(std::move(files));
    TDatabase& db = FSession->Database();
    GeneratePartners(db, APartners);
    for (const char* file : {"examples/reports/persons-statement.json", "examples/reports/de/persons-statement.json"})
      TReportTemplates::Import(db, QStringLiteral(NWM_BENCH_SOURCE_DIR "/") + QLatin1String(file));
    TCRMPlugin::SetOutboxFolder(HostGlobalSettingsRef(), FOutbox.path());
    if (APostgres)
      db.Connection().Exec(QStringLiteral("ANALYZE"));
    TClientCRMDelivery::Install(db, HostGlobalSettingsRef());
    FWindow = std::make_unique<TClientMainWindow>(*FSession);
    FWindow->ShowStartPage();
    FWindow->resize(1100, 700);
    FWindow->show();
    // The form's class lives in the module: known by its name, its accessors are inline.
    QWidget* form = ChooseMenuEntry(*FWindow, QStringLiteral("Vertrieb"), QStringLiteral("Abrechnung"));
    if (!form || form->objectName() != u"frmPluginNWMCalculations")
      throw std::runtime_error("the calculation form did not open");
    FForm = static_cast<TfrmPluginNWMCalculations*>(form);
    FForm->Tabs()->setCurrentIndex(1);
    QApplication::processEvents();
  }
  ~TClientDeliveryBench() {
    FWindow.reset();
    TClientCRMDelivery::Uninstall();
    SetReportPrintHandler(nullptr);
    FSession.reset();
    FTestDb.reset();
    TCVBLang::SetLanguageOverride(QString());
    HostClock::reset();
  }
  TDatabase& Db() { return FSession->Database(); }
  QString Shown() { return FForm->Form().Progress().TimeText(); }
  QString Outbox() const { return FOutbox.path(); }

  // The statements written through the statements button's German template into a new folder: seconds.
  double Write() {
    const QString folder = FWritten.filePath(QString::number(++FWrites));
    FFiles->Expect(folder);
    QPushButton* button = FForm->PersonStatementsButton();
    emit button->menu()->aboutToShow();
    QAction* run = nullptr;
    for (QAction* entry : button->menu()->actions())
      if (entry->text() == u"Kontoauszug (Deutsch)" && entry->menu())
        run = entry->menu()->defaultAction();
    if (!run)
      throw std::runtime_error("the statements button has no German statement");
    QElapsedTimer timer;
    timer.start();
    run->trigger();
    const double seconds = timer.nsecsElapsed() / 1e9;
    Check(QDir(folder).exists(), "wrote nothing");
    return seconds;
  }
  // "Per CRM versenden" clicked: seconds.
  double Deliver() {
    QElapsedTimer timer;
    timer.start();
    FForm->PersonDeliveryButton()->click();
    const double seconds = timer.nsecsElapsed() / 1e9;
    TClientSQL rows(Db(), QStringLiteral("crm_outbox"), csaSelect);
    rows.AddField(QStringLiteral("id"));
    rows.Filters().AddFilter(QStringLiteral("deliveryidentifier"), QStringLiteral("exrepBtnPersons"));
    rows.Execute();
    Check(rows.Rows().size() == FPartners, "did not deliver every statement");
    return seconds;
  }

private:
  void Check(bool AOk, const char* AWhat) {
    if (!FMessages->Unanswered().isEmpty())
      throw std::runtime_error(FMessages->Unanswered().join(u'\n').toStdString());
    if (!AOk)
      throw std::runtime_error(AWhat);
  }

  int FPartners = 0;
  int FWrites = 0;
  QTemporaryDir FOutbox, FWritten;
  std::unique_ptr<TestDatabase> FTestDb;
  std::unique_ptr<THostSession> FSession;
  std::unique_ptr<TClientMainWindow> FWindow;
  TfrmPluginNWMCalculations* FForm = nullptr;
  TScriptedMessageService* FMessages = nullptr;
  TScriptedFileChoiceService* FFiles = nullptr;
};

// The seconds the progress window shows, as the clerk reads them ("1,96 s", "1,50 m").
double ShownSeconds(const QString& AText) {
  const QString number = AText.section(u' ', 0, 0);
  const double value = QString(number).replace(u',', u'.').toDouble();
  return AText.endsWith(u'h') ? value * 3600 : AText.endsWith(u'm') ? value * 60 : value;
}

void BM_ClientDelivery(benchmark::State& AState, bool APostgres) {
  const int partners = int(AState.range(0));
  double firstWrite = 0, write = 0, first = 0, again = 0, shown = 0;
  for (auto _ : AState) {
    TClientDeliveryBench bench(APostgres, partners);
    firstWrite = bench.Write();
    write = bench.Write();
    // The clerk looks at the written statements for a second before delivering them.
    QThread::msleep(1000);
    first = bench.Deliver();
    shown = ShownSeconds(bench.Shown());
    GenerateOutbox(bench.Db(), OutboxSize(), bench.Outbox());
    if (APostgres)
      bench.Db().Connection().Exec(QStringLiteral("ANALYZE"));
    write = std::min(write, bench.Write());
    again = bench.Deliver();
    AState.SetIterationTime(first + again);
  }
  AState.counters["partners"] = partners;
  AState.counters["first_write_ms"] = firstWrite * 1e3;
  AState.counters["write_ms"] = write * 1e3;
  AState.counters["deliver_ms"] = first * 1e3;
  AState.counters["redeliver_large_outbox_ms"] = again * 1e3;
  AState.counters["ratio_to_write"] = first / write;
  AState.counters["ratio_large_outbox"] = again / write;
  AState.counters["shown_to_taken"] = shown / first;
}

void Register() {
  RegisterOnEachDatabase("ClientDelivery", BM_ClientDelivery, {3, LargeSize()}, benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  TClientApplication application(argc, argv);
  return RunBenchmarks(argc, argv, Register);
}
