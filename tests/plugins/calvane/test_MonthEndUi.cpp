// The month end of the example organisation through the desktop client alone (offscreen), in German and
// English: Aurum's April statement imported through "Import / Kommissionen..." with the file chosen in
// the import dialog, its one unmatched line assigned in the commission form the dialog opens, the run of
// April in "Abrechnung", the partners' statements written and delivered into the outbox set in the
// settlement configuration (a second delivery replacing the first), the payouts exported, a statement of
// account from the "Berichte" menu asking for the partner and the month, and the run's undo refused while a
// payout is marked transferred and asked about while it is only exported. The progress window keeps the
// files each run wrote. Pictures go to screenshots/ in the build folder.
#include "plugins/src/generalcalc-ui/_frmCalvaneContractBookings.h"
#include "plugins/src/persons-ui/_frmPluginNWMCalcProgressWidget.h"
#include "plugins/src/persons-ui/_frmPluginNWMCalculations.h"

#include "host/data/ClientSQL.h"
#include "host/dataimport/DataImportPlugin.h"
#include "host/framework/CVBLang.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/HostSession.h"
#include "host/framework/MappedLibraries.h"
#include "host/framework/ScriptedFileChoiceService.h"
#include "host/framework/ScriptedMessageService.h"
#include "host/framework/SettingsStore.h"
#include "host/modules/CRMPlugin.h"
#include "host/reporting/ReportRun.h"
#include "host/reporting/ReportTemplates.h"
#include "host/rtl/Clock.h"
#include "host/ui/ClientCRMDelivery.h"
#include "host/ui/ClientMainWindow.h"
#include "host/ui/DataImportDialog.h"
#include "host/ui/QVGridView.h"

#include "ExampleClient.h"
#include "support/ClientUiTest.h"
#include "support/TestDatabase.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class MonthEndUiTest : public ::testing::Test, protected TExampleClient {
protected:
  static void SetUpTestSuite() { EnsureWidgetApplication("test_MonthEndUi"); }

  void Start(const QString& ALanguage) {
    StartExampleClient(ALanguage, QStringLiteral("examples/organisation/organisation.qvxml"), QSize(1100, 700));
  }
  void TearDown() override { StopExampleClient(); }
  bool German() const { return FLanguage == u"de"; }
  QString T(const char* ADe, const char* AEn) const { return QString::fromUtf8(German() ? ADe : AEn); }
  // The partners' statement in the user's language, as the report entries name it.
  QString StatementTemplate() const { return T("Kontoauszug (Deutsch)", "Statement of account (English)"); }

  QAction* Entry(const QString& AMenu, const QString& AEntry) {
    for (QAction* section : FWindow->menuBar()->actions())
      if (section->text() == AMenu && section->menu())
        for (QAction* action : section->menu()->actions())
          if (action->text() == AEntry) return action;
    ADD_FAILURE() << "no entry " << AEntry.toStdString() << " in " << FWindow->MenuOutline().join(u'\n').toStdString();
    return nullptr;
  }
  QWidget* Choose(const QString& AMenu, const QString& AEntry) {
    QAction* action = Entry(AMenu, AEntry);
    if (!action) return nullptr;
    action->trigger();
    QApplication::processEvents();
    return FWindow->findChild<QTabWidget*>()->currentWidget();
  }
  // The progress window's entries, oldest first.
  QStringList Protocol(TfrmPluginNWMCalculations* AForm) {
    QStringList lines;
    for (const TLogItemData& item : AForm->Form().Progress().Entries()) lines << item.Text;
    return lines;
  }
  static bool AnyEndsWith(const QStringList& ALines, const QString& AEnd) {
    for (const QString& line : ALines)
      if (line.endsWith(AEnd)) return true;
    return false;
  }

  quint64 FTicks = 1;
};

TEST_F(MonthEndUiTest, TheMonthEndThroughTheClient) {
  for (const QString language : {QStringLiteral("de"), QStringLiteral("en")}) {
    Start(language);
    ASSERT_NE(FWindow, nullptr);
    QTemporaryDir work;
    // Aurum's April statement, one of its lines written with a wrong policy number.
    const QString statement = work.filePath(QStringLiteral("aurum-2024-04.xml"));
    ASSERT_NO_FATAL_FAILURE(WriteStatementWithAWrongPolicyNumber(statement));

    // 1. The import asks for the file, then says what it did: three lines and a detail, one line not assigned yet.
    QStringList result;
    int unmatched = -1;
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<TDataImportDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      EXPECT_EQ(dialog->windowTitle(), T("Kommissionen", "Commissions"));
      EXPECT_EQ(dialog->Buttons()->button(QDialogButtonBox::Ok)->text(), T("Importieren", "Import"));
      EXPECT_EQ(dialog->BrowseButton()->text(), T("Auswählen...", "Choose..."));
      dialog->FilesEdit()->setText(statement);
      dialog->Buttons()->button(QDialogButtonBox::Ok)->click();
      EXPECT_TRUE(dialog->ShowsResult());
      result = dialog->ResultLabel()->text().split(QStringLiteral("<br>"));
      unmatched = dialog->UnmatchedList()->count();
      EXPECT_TRUE(dialog->DetailsText()->isHidden()) << "the import's own lines are folded away";
      SaveScreenshot(dialog, QStringLiteral("MonthEndImport_") + FLanguage);
      dialog->AssignButton()->click();
    });
    Entry(QStringLiteral("Import"), T("Kommissionen...", "Commissions..."))->trigger();
    QApplication::processEvents();
    // The lines and their details counted apart, as the insurer counts them.
    ASSERT_EQ(result.size(), 3) << result.join(u'|').toStdString();
    EXPECT_EQ(result[0], T("<b>Import abgeschlossen.</b>", "<b>Import finished.</b>"));
    EXPECT_EQ(result[1], T("Kommissionen: 3 Zeilen importiert", "Commissions: 3 lines imported"));
    EXPECT_EQ(result[2], T("Details zu Kommission: 1 Zeile importiert", "Details of commission: 1 line imported"));
    EXPECT_EQ(unmatched, 1);

    // 2. The commission form shows the unmatched line; the clerk names its contract.
    QWidget* commissions = FWindow->findChild<QTabWidget*>()->currentWidget();
    ASSERT_NE(commissions, nullptr);
    ASSERT_EQ(commissions->objectName(), QStringLiteral("frmCalvaneContractBookings"));
    TQVGridView* list = static_cast<TfrmCalvaneContractBookings*>(commissions)->CommissionList();
    TQVCustomRecordSet* rows = list->RecordSet();
    const int row = list->currentIndex().row();
    ASSERT_GE(row, 0);
    EXPECT_EQ(rows->Value(row, QStringLiteral("pnumber")).toString(), QStringLiteral("C-2O02"));
    const QModelIndex contract = list->model()->index(row, rows->IndexOfField(QStringLiteral("contractid")));
    ASSERT_TRUE(list->model()->setData(contract, ContractID(QStringLiteral("C-2002")), Qt::EditRole));
    EXPECT_EQ(TableRows(FSession->Database(), QStringLiteral("nwmgc_commissions"), {"contractid"}).count(QString()), 0)
        << "every line has its contract";
    SaveScreenshot(commissions, QStringLiteral("MonthEndAssigned_") + FLanguage);
    // Values, not codes: an open line has no pass (an empty cell), its value date no time, its marks a name.
    const auto cell = [&](const char* AField) {
      return list->model()->index(row, rows->IndexOfField(QLatin1String(AField))).data().toString();
    };
    EXPECT_EQ(cell("calcpassid"), QString());
    EXPECT_EQ(cell("valdate"), T("20.04.2024", "20/04/2024"));
    // Assigned by the clerk: the line is hers, an import of its statement again leaves it, and a re-issue of its
    // number is compared with it whatever contract she gave it.
    EXPECT_EQ(cell("recordflags"), T("Nicht freigegeben; Vertrag vom Sachbearbeiter zugeordnet; Von Hand entschieden oder geändert",
                                     "Not approved; Contract assigned by the clerk; Decided or changed by hand"));

    // 3. The run of April.
    auto* form = static_cast<TfrmPluginNWMCalculations*>(Choose(T("Vertrieb", "Sales"), T("Abrechnung", "Calculation")));
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(form->objectName(), QStringLiteral("frmPluginNWMCalculations"));
    EXPECT_EQ(form->CalcToEdit()->date(), QDate(2024, 4, 30));
    FMessages->Expect(T("wirklich alles bis am 30.04.2024", "everything up to 30/04/2024"), mrYes);
    form->RunButton()->click();
    EXPECT_EQ(form->ProgressWindow()->ResultLabel()->text(), T("Abrechnung erfolgreich beendet", "Calculation successfully finished"));
    // The pass list names who ran it: the clerk has no address, so the login.
    form->Tabs()->setCurrentIndex(2);
    QApplication::processEvents();
    auto* passes = form->findChild<TQVGridView*>(QStringLiteral("gvtbCalcPasses"));
    ASSERT_NE(passes, nullptr);
    ASSERT_GT(passes->model()->rowCount(), 0);
    const QString login = TableRows(FSession->Database(), QStringLiteral("nwm_calcpasses"), {"login"}).value(0);
    ASSERT_FALSE(login.isEmpty());
    const int executedBy = passes->RecordSet()->IndexOfField(QStringLiteral("addressid"));
    EXPECT_EQ(passes->model()->headerData(executedBy, Qt::Horizontal).toString(), T("Ausgeführt von", "Executed by"));
    for (int row = 0; row < passes->model()->rowCount(); ++row)
      EXPECT_EQ(passes->model()->index(row, executedBy).data().toString(), login);
    SaveScreenshot(form, QStringLiteral("MonthEndPasses_") + FLanguage);

    // 4. The partners' statements of April into a folder: the protocol keeps each file and the count.
    form->Tabs()->setCurrentIndex(1);
    QApplication::processEvents();
    const QString folder = work.filePath(QStringLiteral("statements"));
    FFiles->Expect(folder);
    // Each look at the clock is 150 ms later: the window repaints whenever it is told something.
    form->Form().Progress().Ticks = [this] { return FTicks += 150; };
    const int repaints = form->ProgressWindow()->Repaints();
    RunTemplate(form->PersonStatementsButton(), StatementTemplate());
    // It is told while each statement is written, not only between the three.
    EXPECT_GT(form->ProgressWindow()->Repaints() - repaints, 30);
    EXPECT_TRUE(FMessages->Unanswered().isEmpty()) << FMessages->Unanswered().join(u',').toStdString();
    const QString group = T("Vertriebspartner", "Distribution partner");
    const QString mia = QDir(folder).filePath(group + T("/2024_4/Unbekannt/Mia Middle.pdf", "/2024_4/Unknown/Mia Middle.pdf"));
    EXPECT_TRUE(QFile::exists(mia)) << mia.toStdString();
    QStringList protocol = Protocol(form);
    EXPECT_TRUE(AnyEndsWith(protocol, T("Speichere '%1'", "Saving '%1'").arg(mia))) << protocol.join(u'\n').toStdString();
    EXPECT_TRUE(AnyEndsWith(protocol, T("3 Kontoauszüge geschrieben", "3 statements written"))) << protocol.join(u'\n').toStdString();
    EXPECT_EQ(form->ProgressWindow()->ResultLabel()->text(), T("3 Kontoauszüge geschrieben", "3 statements written"));
    SaveScreenshot(form->ProgressWindow(), QStringLiteral("MonthEndStatements_") + FLanguage);

    // A Cancel ends the next run inside its first statement; nothing more is written.
    QTimer::singleShot(0, [form] { form->ProgressWindow()->CancelButton()->click(); });
    const QString cancelled = work.filePath(QStringLiteral("cancelled"));
    FFiles->Expect(cancelled);
    RunTemplate(form->PersonStatementsButton(), StatementTemplate());
    EXPECT_EQ(form->ProgressWindow()->ResultLabel()->text(), T("Abgebrochen: 0 Kontoauszüge geschrieben", "Cancelled: 0 statements written"));
    EXPECT_FALSE(QFile::exists(QDir(cancelled).filePath(group + T("/2024_4/Unbekannt/Tom Top.pdf", "/2024_4/Unknown/Tom Top.pdf"))));

    // 5. The outbox is set in the settlement configuration; "Per CRM versenden" delivers into it.
    QWidget* config = Choose(T("Konfiguration", "Configuration"), T("Produkte", "Products"));
    ASSERT_NE(config, nullptr);
    auto* outboxEdit = config->findChild<QLineEdit*>(QStringLiteral("edtOutbox"));
    ASSERT_NE(outboxEdit, nullptr);
    const QString outbox = work.filePath(QStringLiteral("outbox"));
    outboxEdit->setText(outbox);
    emit outboxEdit->textEdited(outbox);
    QTabWidget* tabs = FWindow->findChild<QTabWidget*>();
    emit tabs->tabCloseRequested(tabs->indexOf(config));
    QApplication::processEvents();
    EXPECT_EQ(TCRMPlugin::OutboxFolder(HostGlobalSettingsRef()), QDir::toNativeSeparators(outbox));
    tabs->setCurrentWidget(form);
    form->PersonDeliveryButton()->click();
    EXPECT_TRUE(FMessages->Unanswered().isEmpty()) << FMessages->Unanswered().join(u',').toStdString();
    const QString delivered = QDir(outbox).filePath(QStringLiteral("3/Mia Middle.pdf"));
    EXPECT_TRUE(QFile::exists(delivered));
    protocol = Protocol(form);
    EXPECT_TRUE(AnyEndsWith(protocol, T("Zugestellt: '%1'", "Delivered: '%1'").arg(delivered))) << protocol.join(u'\n').toStdString();
    // Delivered again: each statement replaces its earlier delivery, and the protocol says so.
    form->PersonDeliveryButton()->click();
    EXPECT_TRUE(FMessages->Unanswered().isEmpty()) << FMessages->Unanswered().join(u',').toStdString();
    EXPECT_EQ(TableRows(FSession->Database(), QStringLiteral("crm_outbox"), {"sender"}), QStringList({"tester", "tester", "tester"}));
    protocol = Protocol(form);
    EXPECT_TRUE(AnyEndsWith(protocol, T("'%1' wurde schon am 02.05.2024 zugestellt, ersetzt", "'%1' already delivered on 02/05/2024, replaced").arg(delivered)))
        << protocol.join(u'\n').toStdString();

    // 6. The payouts of April exported: Mia's 144.00 and Sam's 96.00.
    const QList<QAction*> exports = MenuEntries(form->StatementsTab()->findChild<QPushButton*>(QStringLiteral("btnExportPayouts")));
    ASSERT_FALSE(exports.isEmpty());
    const QString payoutsFile = work.filePath(QStringLiteral("payouts.qvxml"));
    FFiles->Expect(payoutsFile);
    FMessages->Expect(T("2 Auszahlungen vom 01.04.2024 bis 30.04.2024 exportiert in ", "2 payouts from 01/04/2024 to 30/04/2024 exported to ") +
                      payoutsFile);
    exports[0]->trigger();
    EXPECT_TRUE(FMessages->Unanswered().isEmpty()) << FMessages->Unanswered().join(u',').toStdString();
    QFile exported(payoutsFile);
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    const QByteArray xml = exported.readAll();
    EXPECT_TRUE(xml.contains("144") && xml.contains("96")) << xml.toStdString();
    // March had no payouts: no file, and the clerk is told so.
    QComboBox* month = form->StatementsTab()->findChild<QComboBox*>(QStringLiteral("cbMonth"));
    ASSERT_NE(month, nullptr);
    month->setCurrentIndex(2);
    const QString none = work.filePath(QStringLiteral("payouts-march.qvxml"));
    FFiles->Expect(none);
    FMessages->Expect(T("Keine Auszahlungen vom 01.03.2024 bis 31.03.2024: es wurde keine Datei geschrieben.",
                        "No payouts from 01/03/2024 to 31/03/2024: no file was written."));
    MenuEntries(form->StatementsTab()->findChild<QPushButton*>(QStringLiteral("btnExportPayouts")))[0]->trigger();
    EXPECT_TRUE(FMessages->Unanswered().isEmpty()) << FMessages->Unanswered().join(u',').toStdString();
    EXPECT_FALSE(QFile::exists(none));
    month->setCurrentIndex(3);

    // 7. "Berichte / Personen: Kontoauszug" asks for the partner and the month, then shows the statement.
    QStringList shown;
    SetReportPrintHandler([&](TReportRun& ARun, int) {
      for (const TReportLine& line : ARun.Lines()) shown << line.Cells.join(u' ');
    });
    // A year and more later April is still offered, with the months that have no bookings of the last year.
    HostClock::setFixed(EncodeDate(2025, 9, 2));
    QMenu* statementMenu = nullptr;
    for (QAction* action : Entry(T("Berichte", "Reports"), T("Personen: Kontoauszug", "Persons: Statement of account"))->menu()->actions())
      if (action->text() == StatementTemplate()) statementMenu = action->menu();
    ASSERT_NE(statementMenu, nullptr);
    FMessages->ExpectChoice(T("Kontoauszug für", "Statement of account for"), 0);  // Middle, Mia
    FMessages->ExpectChoice(T("Monat", "Month"), -1);
    statementMenu->defaultAction()->trigger();
    const QStringList months = FMessages->Choices().last().mid(1);
    EXPECT_EQ(months.value(0), T("September 2025", "September 2025"));
    EXPECT_EQ(months.value(1), T("August 2025", "August 2025"));
    EXPECT_EQ(months.value(11), T("Oktober 2024", "October 2024"));
    const int april = int(months.indexOf(QStringLiteral("*April 2024")));
    EXPECT_GE(april, 0) << "the month of the last run first chosen: " << months.join(u',').toStdString();
    ASSERT_GE(april, 12) << months.join(u',').toStdString();
    EXPECT_FALSE(months.contains(T("September 2024", "September 2024"))) << "no bookings then";
    FMessages->ExpectChoice(T("Kontoauszug für", "Statement of account for"), 0);
    FMessages->ExpectChoice(T("Monat", "Month"), april);
    statementMenu->defaultAction()->trigger();
    EXPECT_TRUE(FMessages->Unanswered().isEmpty()) << FMessages->Unanswered().join(u',').toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Mia Middle"))) << shown.join(u'\n').toStdString();
    EXPECT_TRUE(shown.contains(T("Provisionen im Zeitraum: 144,00", "Commissions in the period: 144.00"))) << shown.join(u'\n').toStdString();
    EXPECT_TRUE(shown.contains(T("Auszahlung 144,00 am 30.04.2024", "Payout 144.00 on 30/04/2024"))) << shown.join(u'\n').toStdString();
    // A contract's statement needs its contract: the entry says where it is written and shows nothing.
    shown.clear();
    FMessages->Expect(T("Kontoauszüge von Verträgen entstehen", "Statements of contracts are written"));
    QMenu* contractMenu =
        Entry(T("Berichte", "Reports"), T("Vertragskonten: Kontoauszug", "Contract accounts: Statement of account"))->menu()->actions().value(0)->menu();
    ASSERT_NE(contractMenu, nullptr);
    contractMenu->defaultAction()->trigger();
    EXPECT_TRUE(FMessages->Unanswered().isEmpty()) << FMessages->Unanswered().join(u',').toStdString();
    EXPECT_TRUE(shown.isEmpty());

    // 8. "Abrechnung rückbuchen" of April. Mia's payout transferred: refused, naming her; nothing is undone.
    const auto payouts = [this] { return TableRows(FSession->Database(), QStringLiteral("nwm_payoutrecords"), {"amount"}).size(); };
    const auto transferred = [this](const QVariant& ADate) {
      TClientSQL sql(FSession->Database(), QStringLiteral("nwm_payoutrecords"), csaUpdate);
      sql.AddField(QStringLiteral("payedoutdate"), ADate);
      sql.Filters().AddFilter(QStringLiteral("addressid"), 3);
      sql.Execute();
    };
    transferred(QVariant::fromValue(EncodeDate(2024, 5, 2)));
    form->Tabs()->setCurrentIndex(2);
    QApplication::processEvents();
    TQVGridView* passGrid = form->PassGrid();
    ASSERT_GT(passGrid->model()->rowCount(), 1);
    // The run's first pass is focused: the payout pass after it keeps it too.
    passGrid->setCurrentIndex(passGrid->model()->index(passGrid->model()->rowCount() - 1, 0));
    FMessages->Expect(T("wirklich rückgängig", "really want to revert"), mrYes);
    FMessages->Expect(T("Middle, Mia (Graz) 144,00, überwiesen am 02.05.2024", "Middle, Mia (Graz) 144.00, transferred on 02/05/2024"));
    passGrid->UserButton(0)->click();
    EXPECT_TRUE(FMessages->Unanswered().isEmpty()) << FMessages->Unanswered().join(u',').toStdString();
    EXPECT_EQ(payouts(), 2);
    // Not transferred, but exported in step 6: the question names the export; No keeps the run, Yes undoes it.
    transferred(QVariant());
    for (const int answer : {mrNo, mrYes}) {
      passGrid->setCurrentIndex(passGrid->model()->index(0, 0));
      FMessages->Expect(T("wirklich rückgängig", "really want to revert"), mrYes);
      FMessages->Expect(T("exportiert am 02.05.2024 von tester nach '%1'", "exported on 02/05/2024 by tester to '%1'").arg(payoutsFile), answer);
      if (answer == mrYes)  // the statements delivered in the month end are named too: undone all the same
        FMessages->Expect(T("Kontoauszüge, die Buchungen dieser Abrechnung zeigen, wurden zugestellt",
                            "Statements showing bookings of this calculation run were delivered"), mrYes);
      passGrid->UserButton(0)->click();
      EXPECT_TRUE(FMessages->Unanswered().isEmpty()) << FMessages->Unanswered().join(u',').toStdString();
      EXPECT_EQ(payouts(), answer == mrNo ? 2 : 0);
    }
    TearDown();
  }
}

}  // namespace
