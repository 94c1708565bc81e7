// Held commission lines in the desktop client (offscreen), German and English, on the example organisation
// with Aurum's April statement: the month's run books every other line and names the held ones in its
// progress window; in "Vertrieb / Kommissionen" ("Sales / Commissions") the clerk sees the stored line a
// held line may repeat or correct and takes each decision, confirmed first; the next run books the
// difference, the second payment and a copy, so the partners end with the insurer's last word.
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

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class CommissionDecisionUiTest : public ::testing::TestWithParam<const char*>, protected TExampleClient {
protected:
  static void SetUpTestSuite() { EnsureWidgetApplication("test_CommissionDecisionUi"); }
  void SetUp() override {
    StartExampleClient(QString::fromLatin1(GetParam()), QStringLiteral("examples/organisation/organisation.qvxml"), QSize(1200, 700));
  }
  void TearDown() override { StopExampleClient(); }
  QString T(const char* ADe, const char* AEn) const { return QString::fromUtf8(FLanguage == u"de" ? ADe : AEn); }

  QWidget* Choose(const QString& AMenu, const QString& AEntry) {
    for (QAction* section : FWindow->menuBar()->actions())
      if (section->text() == AMenu && section->menu())
        for (QAction* action : section->menu()->actions())
          if (action->text() == AEntry) {
            action->trigger();
            QApplication::processEvents();
            return FWindow->findChild<QTabWidget*>()->currentWidget();
          }
    ADD_FAILURE() << "no entry " << AEntry.toStdString();
    return nullptr;
  }
  // Line AFrom once more with another amount, held: it may repeat or correct AFrom. Answers its id.
  qint64 Held(qint64 AFrom, double AAmount) {
    TClientSQL read(FSession->Database(), QStringLiteral("nwmgc_commissions"), csaSelect);
    const QStringList fields{"contractid", "commissiontypeid", "valdate", "pnumber", "descr", "commission_baseamount",
                             "customername", "societyname", "guessedcustomerid", "guessedsocietyid"};
    for (const QString& field : fields)
      read.AddField(field);
    read.Filters().AddFilter(QStringLiteral("id"), AFrom);
    EXPECT_EQ(read.Execute(), 1);
    TClientSQL insert(FSession->Database(), QStringLiteral("nwmgc_commissions"), csaInsert);
    for (int i = 0; i < fields.size(); ++i)
      insert.AddField(fields[i], read.Rows().first().value(i));
    insert.AddField(QStringLiteral("amount"), AAmount);
    insert.AddField(QStringLiteral("amountincome"), AAmount);
    insert.AddField(QStringLiteral("calcpassid"), 0);
    insert.AddField(QStringLiteral("recordflags"), 8);
    insert.AddField(QStringLiteral("correctsid"), AFrom);
    return insert.Execute();
  }
  // A statement of its own (AFile) whose lines each repeat a stored line with another amount and wait for a
  // decision on it, as its import holds them. Answers their ids.
  QList<qint64> HeldStatement(const QString& AFile, const QList<QPair<qint64, double>>& ALines) {
    TClientSQL statement(FSession->Database(), QStringLiteral("nwmgc_commission_statements"), csaInsert);
    statement.AddField(QStringLiteral("filename"), AFile);
    const qint64 id = statement.Execute();
    QList<qint64> held;
    for (const auto& [from, amount] : ALines) {
      held << Held(from, amount);
      TClientSQL join(FSession->Database(), QStringLiteral("nwmgc_commissions"), csaUpdate);
      join.AddField(QStringLiteral("statementid"), id);
      join.Filters().AddFilter(QStringLiteral("id"), held.last());
      join.Execute();
    }
    return held;
  }
  QString Marks(TfrmCalvaneContractBookings* AForm, qint64 AID) {
    const int row = Select(AForm, AID);
    TQVGridView* list = AForm->CommissionList();
    return row < 0 ? QString() : list->model()->index(row, list->RecordSet()->IndexOfField(QStringLiteral("recordflags"))).data().toString();
  }
  // Imports April's statement through "Import / Kommissionen...".
  void ImportApril() {
    ImportCommissionFile(TestDatabase::SourcePath(QStringLiteral("examples/organisation/statement-5.4.xml")));
  }
  // Runs the month up to ATo from "Vertrieb / Abrechnung"; answers the progress window's lines.
  QStringList RunMonth(const QDate& ATo) {
    auto* form = static_cast<TfrmPluginNWMCalculations*>(Choose(T("Vertrieb", "Sales"), T("Abrechnung", "Calculation")));
    if (!form || form->objectName() != u"frmPluginNWMCalculations") {
      ADD_FAILURE() << "no calculation form";
      return {};
    }
    form->Tabs()->setCurrentIndex(0);
    form->CalcToEdit()->setDate(ATo);
    FMessages->Expect(ATo.toString(FLanguage == u"de" ? QStringLiteral("dd.MM.yyyy") : QStringLiteral("dd/MM/yyyy")), mrYes);
    form->RunButton()->click();
    EXPECT_EQ(form->ProgressWindow()->ResultLabel()->text(), T("Abrechnung erfolgreich beendet", "Calculation successfully finished"));
    QStringList lines;
    for (const TLogItemData& item : form->Form().Progress().Entries())
      lines << item.Text;
    FPicture = form->ProgressWindow();
    return lines;
  }
  // The row of the line AID in the form's list, made current.
  int Select(TfrmCalvaneContractBookings* AForm, qint64 AID) {
    TQVGridView* list = AForm->CommissionList();
    for (int row = 0; row < list->model()->rowCount(); ++row)
      if (list->RecordSet()->Value(row, QStringLiteral("id")).toLongLong() == AID) {
        list->setCurrentIndex(list->model()->index(row, 1));
        QApplication::processEvents();
        return row;
      }
    ADD_FAILURE() << "line " << AID << " not listed";
    return -1;
  }
  // What a partner earned from the received commission lines.
  double Earned(qint64 APartner) {
    double sum = 0;
    for (const QString& row : TableRows(FSession->Database(), QStringLiteral("nwm_accountrecords"), {"adressid", "sourcecommissionid", "amount"}))
      if (row.section(u' ', 0, 0).toLongLong() == APartner && !row.section(u' ', 1, 1).isEmpty())
        sum += row.section(u' ', 2).toDouble();
    return sum;
  }
  QWidget* FPicture = nullptr;
};

TEST_P(CommissionDecisionUiTest, TheClerkDecidesHeldLinesInTheCommissionForm) {
  ASSERT_NE(FWindow, nullptr);
  // April's statement: 1 ab-1001 1,000.00, 2 and 3 C-2002 100.00 each.
  QTemporaryDir work;
  ImportApril();
  ASSERT_EQ(TableRows(FSession->Database(), QStringLiteral("nwmgc_commissions"), {"id", "amount"}),
            (QStringList{"1 1000", "2 100", "3 100"}));
  // Held: 4 may correct line 1 (900.00), 5 may repeat line 2 (60.00), 6 may repeat line 3 (100.00).
  ASSERT_EQ(Held(1, 900), 4);
  ASSERT_EQ(Held(2, 60), 5);
  ASSERT_EQ(Held(3, 100), 6);

  // April's run books lines 1 to 3 and names each held line in its progress window.
  const QStringList april = RunMonth(QDate(2024, 4, 30));
  for (const char* id : {"4", "5", "6"})
    EXPECT_TRUE(april.filter(T("Die Kommissionszeile %1 (", "The commission line %1 (").arg(QLatin1String(id)))
                    .filter(T("bleibt offen: sie wiederholt oder korrigiert vielleicht die gespeicherte Zeile",
                              "stays open: it may repeat or correct the stored line"))
                    .size() == 1)
        << id << "\n" << april.join(u'\n').toStdString();
  if (FPicture) SaveScreenshot(FPicture, QStringLiteral("CommissionsHeldRun_") + FLanguage);
  const QStringList passes = TableRows(FSession->Database(), QStringLiteral("nwmgc_commissions"), {"calcpassid"});
  ASSERT_EQ(passes.size(), 6);
  for (int line = 0; line < 6; ++line)
    EXPECT_EQ(passes[line].toLongLong() > 0, line < 3) << "line " << line + 1;

  auto* form = static_cast<TfrmCalvaneContractBookings*>(Choose(T("Vertrieb", "Sales"), T("Kommissionen", "Commissions")));
  ASSERT_NE(form, nullptr);
  ASSERT_EQ(form->objectName(), QStringLiteral("frmCalvaneContractBookings"));
  TQVGridView* list = form->CommissionList();
  QAbstractButton* decide = list->UserButton(4);
  QAbstractButton* copy = list->UserButton(5);
  EXPECT_EQ(decide->text(), T("Entscheiden...", "Decide..."));
  EXPECT_EQ(copy->text(), T("Nochmals buchen...", "Book again..."));
  const int heldRow = Select(form, 4);
  ASSERT_GE(heldRow, 0);
  EXPECT_TRUE(decide->isEnabled());
  EXPECT_EQ(list->model()->index(heldRow, list->RecordSet()->IndexOfField(QStringLiteral("recordflags"))).data().toString(),
            T("Wartet auf Entscheidung: wiederholt oder korrigiert vielleicht Zeile 1", "Waits for a decision: may repeat or correct line 1"));
  SaveScreenshot(form, QStringLiteral("CommissionsHeld_") + FLanguage);

  // No decision is preselected: the list starts with an entry that chooses none, and that one is shown.
  const QStringList choices{T("*(bitte wählen)", "*(please choose)"),
                            T("Beide buchen: der Versicherer hat zweimal gezahlt", "Book both: the insurer paid twice"),
                            T("Die neue Zeile ersetzt die gespeicherte: eine Korrektur", "The new line replaces the stored one: a correction"),
                            T("Die neue Zeile verwerfen", "Drop the new line")};
  // Declined at the question, which states the effect in one currency: nothing is written.
  FMessages->ExpectChoice(QStringLiteral("1: ab-1001, Paula Private, ") + T("1.000,00", "1,000.00"), 2);
  // It names whose rows are taken back and for whom the new line is booked, each with the amount.
  FMessages->Expect(T("der nächste Lauf bucht deren 1.000,00 EUR zurück und bucht 900,00 EUR, zusammen -100,00 EUR",
                      "the next run takes back its 1,000.00 EUR and books 900.00 EUR, -100.00 EUR in all"),
                    mrNo);
  const QString partners = T("Zurückgebucht bei:\n   NWM Vertrieb AG -800,00 EUR\n   Middle Mia -120,00 EUR\n   Seller Sam -80,00 EUR\n"
                             "Gebucht für:\n   NWM Vertrieb AG 720,00 EUR\n   Middle Mia 108,00 EUR\n   Seller Sam 72,00 EUR",
                             "Taken back from:\n   NWM Vertrieb AG -800.00 EUR\n   Middle Mia -120.00 EUR\n   Seller Sam -80.00 EUR\n"
                             "Booked for:\n   NWM Vertrieb AG 720.00 EUR\n   Middle Mia 108.00 EUR\n   Seller Sam 72.00 EUR");
  decide->click();
  ASSERT_FALSE(FMessages->Choices().isEmpty());
  EXPECT_EQ(FMessages->Choices().last().mid(1), choices);
  ASSERT_FALSE(FMessages->Shown().isEmpty());
  EXPECT_TRUE(FMessages->Shown().last().endsWith(partners)) << FMessages->Shown().last().toStdString();
  // The entry that chooses nothing decides nothing.
  FMessages->ExpectChoice(QString(), 0);
  decide->click();
  QApplication::processEvents();
  EXPECT_TRUE(FMessages->Choices().last().first().contains(QStringLiteral("4: ab-1001, Paula Private, ") + T("900,00", "900.00")))
      << FMessages->Choices().last().first().toStdString();
  EXPECT_EQ(TableRows(FSession->Database(), QStringLiteral("nwmgc_commissions"), {"id", "recordflags"}).value(3), QStringLiteral("4 8"));
  // 4 replaces the booked line 1; 5 is booked beside line 2; 6 is dropped.
  const struct {
    qint64 ID;
    int Choice;
    const char* AskDe;
    const char* AskEn;
  } decisions[] = {{4, 2, "ersetzt die gebuchte Zeile 1", "replaces the booked line 1"},
                   {5, 1, "wird neben der Zeile 2 gebucht", "is booked beside line 2"},
                   {6, 3, "Die neue Zeile 6 wird verworfen", "The new line 6 is dropped"}};
  for (const auto& d : decisions) {
    ASSERT_GE(Select(form, d.ID), 0);
    FMessages->ExpectChoice(QString(), d.Choice);
    FMessages->Expect(T(d.AskDe, d.AskEn), mrYes);
    decide->click();
    QApplication::processEvents();
  }
  EXPECT_TRUE(FMessages->Unanswered().isEmpty()) << FMessages->Unanswered().join(u'|').toStdString();
  // A decision not booked yet is taken back with the same button and taken anew.
  ASSERT_GE(Select(form, 5), 0);
  EXPECT_TRUE(decide->isEnabled());
  FMessages->Expect(T("zurücknehmen? Sie wartet dann wieder auf eine Entscheidung zur Zeile 2",
                      "It then waits for a decision on line 2 again"),
                    mrYes);
  decide->click();
  QApplication::processEvents();
  EXPECT_EQ(TableRows(FSession->Database(), QStringLiteral("nwmgc_commissions"), {"id", "recordflags", "correctsid"}).value(4),
            QStringLiteral("5 24 2"));
  ASSERT_GE(Select(form, 5), 0);
  FMessages->ExpectChoice(QString(), 1);
  FMessages->Expect(T("wird neben der Zeile 2 gebucht", "is booked beside line 2"), mrYes);
  decide->click();
  QApplication::processEvents();
  EXPECT_TRUE(FMessages->Unanswered().isEmpty()) << FMessages->Unanswered().join(u'|').toStdString();
  // A dropped line stays in the list, marked, and is taken back and dropped anew the same way.
  const int droppedRow = Select(form, 6);
  ASSERT_GE(droppedRow, 0);
  EXPECT_EQ(list->model()->index(droppedRow, list->RecordSet()->IndexOfField(QStringLiteral("recordflags"))).data().toString(),
            T("Verworfen zugunsten der Zeile 3: wird nicht gebucht; Von Hand entschieden oder geändert",
              "Dropped in favour of line 3: never booked; Decided or changed by hand"));
  EXPECT_TRUE(decide->isEnabled());
  FMessages->Expect(T("zurücknehmen? Sie wartet dann wieder auf eine Entscheidung zur Zeile 3",
                      "It then waits for a decision on line 3 again"),
                    mrYes);
  decide->click();
  QApplication::processEvents();
  EXPECT_EQ(TableRows(FSession->Database(), QStringLiteral("nwmgc_commissions"), {"id", "recordflags", "correctsid"}).value(5),
            QStringLiteral("6 24 3"));
  ASSERT_GE(Select(form, 6), 0);
  FMessages->ExpectChoice(QString(), 3);
  FMessages->Expect(T("Die neue Zeile 6 wird verworfen", "The new line 6 is dropped"), mrYes);
  decide->click();
  QApplication::processEvents();
  EXPECT_TRUE(FMessages->Unanswered().isEmpty()) << FMessages->Unanswered().join(u'|').toStdString();
  const QString login = TableRows(FSession->Database(), QStringLiteral("nwmgc_commissions"), {"decidedby"}).value(3);
  EXPECT_FALSE(login.isEmpty());
  EXPECT_EQ(TableRows(FSession->Database(), QStringLiteral("nwmgc_commissions"), {"id", "recordflags", "correctsid"}),
            (QStringList{"1 66 ", "2 2 ", "3 2 ", "4 48 1", "5 16 2", "6 144 3"}));
  // A line the insurer really paid twice, booked again: line 3's copy.
  form->OptionBox(TCalvaneContractBookingsEditor::opHideCalced)->click();
  QApplication::processEvents();
  ASSERT_GE(Select(form, 3), 0);
  EXPECT_FALSE(decide->isEnabled()) << "a booked line waits for no decision";
  FMessages->Expect(T("nochmals buchen", "once more"), mrYes);
  copy->click();
  QApplication::processEvents();
  EXPECT_EQ(TableRows(FSession->Database(), QStringLiteral("nwmgc_commissions"), {"id", "amount", "calcpassid", "recordflags"}).last(),
            QStringLiteral("7 100 0 18"));
  // The details of a booked line are as read-only as its amounts.
  ASSERT_GE(Select(form, 1), 0);
  EXPECT_TRUE(form->Editor().CommissionDetails().ReadOnly());
  ASSERT_GE(Select(form, 7), 0);
  EXPECT_FALSE(form->Editor().CommissionDetails().ReadOnly());

  // May's run: the correction (April's 1,000.00 taken back, 900.00 booked), the second payment (60.00) and
  // the copy (100.00).
  HostClock::setFixed(EncodeDate(2024, 6, 3));
  const QStringList may = RunMonth(QDate(2024, 5, 31));
  EXPECT_TRUE(may.filter(QStringLiteral("stays open")).isEmpty() && may.filter(QStringLiteral("bleibt offen")).isEmpty())
      << may.join(u'\n').toStdString();
  const QStringList accounts = TableRows(FSession->Database(), QStringLiteral("nwm_productaccountrecords"), {"sourcecommissionid", "amount"});
  for (const char* row : {"1 1000", "2 100", "3 100", "1 -1000", "4 900", "5 60", "7 100"})
    EXPECT_TRUE(accounts.contains(QLatin1String(row))) << row << "\n" << accounts.join(u'|').toStdString();
  for (const QString& row : accounts)
    EXPECT_FALSE(row.startsWith(QStringLiteral("6 "))) << "the dropped line is booked by no run: " << row.toStdString();
  // The insurer's last word: 900.00 + 100.00 + 60.00 + 100.00 + 100.00 = 1,260.00; Mia 12 %, Sam 8 %.
  EXPECT_NEAR(Earned(3), 151.20, 0.005);
  EXPECT_NEAR(Earned(4), 100.80, 0.005);

  // June: the insurer corrects ab-1001 once more (950.00); the held line names line 1, which line 4 replaced,
  // and the dialog names the version in force, line 4.
  ASSERT_EQ(Held(1, 950), 8);
  form = static_cast<TfrmCalvaneContractBookings*>(Choose(T("Vertrieb", "Sales"), T("Kommissionen", "Commissions")));
  ASSERT_NE(form, nullptr);
  list = form->CommissionList();
  decide = list->UserButton(4);
  // The list read again, as the option's change reads it.
  for (int k = 0; k < 2; ++k) {
    form->OptionBox(TCalvaneContractBookingsEditor::opHideCalced)->click();
    QApplication::processEvents();
  }
  ASSERT_GE(Select(form, 8), 0);
  ASSERT_TRUE(decide->isEnabled());
  FMessages->ExpectChoice(QStringLiteral("4: ab-1001, Paula Private, ") + T("900,00", "900.00"), 2);
  FMessages->Expect(T("der nächste Lauf bucht deren 900,00 EUR zurück und bucht 950,00 EUR, zusammen 50,00 EUR",
                      "the next run takes back its 900.00 EUR and books 950.00 EUR, 50.00 EUR in all"),
                    mrYes);
  decide->click();
  QApplication::processEvents();
  EXPECT_TRUE(FMessages->Unanswered().isEmpty()) << FMessages->Unanswered().join(u'|').toStdString();
  EXPECT_TRUE(FMessages->Choices().last().first().contains(QStringLiteral("8: ab-1001, Paula Private, ") + T("950,00", "950.00")))
      << FMessages->Choices().last().first().toStdString();
  EXPECT_EQ(TableRows(FSession->Database(), QStringLiteral("nwmgc_commissions"), {"id", "recordflags", "correctsid"}).last(),
            QStringLiteral("8 48 4"));
  HostClock::setFixed(EncodeDate(2024, 7, 3));
  RunMonth(QDate(2024, 6, 30));
  // The partners' rows of June mark the correction of May's line; the insurer's last word is 950.00.
  QStringList june;
  for (const QString& row : TableRows(FSession->Database(), QStringLiteral("nwm_accountrecords"), {"adressid", "sourcecommissionid", "descr"}))
    if (row.startsWith(QStringLiteral("3 4 ")))
      june << row;
  EXPECT_FALSE(june.filter(T("(Korrektur der Zeile 4 aus 05/2024: zurückgebucht)", "(correction of line 4 of 05/2024: taken back)")).isEmpty())
      << june.join(u'|').toStdString();
  EXPECT_NEAR(Earned(3), 157.20, 0.005);
  EXPECT_NEAR(Earned(4), 104.80, 0.005);
}

// The chain in words and a statement decided at once: May's statement re-issues line 1 at 900.00 and line 2 at
// 120.00; one decision replaces both, asked once with the totals; the marks say what replaced what and, once
// May is run, the month the old lines were taken back. Replacing a line whose stored line is gone is refused in
// the user's words.
TEST_P(CommissionDecisionUiTest, TheChainInWordsAndAStatementDecidedAtOnce) {
  ASSERT_NE(FWindow, nullptr);
  ImportApril();
  ASSERT_EQ(TableRows(FSession->Database(), QStringLiteral("nwmgc_commissions"), {"id", "amount"}), (QStringList{"1 1000", "2 100", "3 100"}));
  RunMonth(QDate(2024, 4, 30));
  ASSERT_EQ(HeldStatement(QStringLiteral("may.xml"), {{1, 900}, {2, 120}}), (QList<qint64>{4, 5}));
  auto* form = static_cast<TfrmCalvaneContractBookings*>(Choose(T("Vertrieb", "Sales"), T("Kommissionen", "Commissions")));
  ASSERT_NE(form, nullptr);
  form->OptionBox(TCalvaneContractBookingsEditor::opHideCalced)->click();
  QApplication::processEvents();
  TQVGridView* list = form->CommissionList();
  QAbstractButton* decide = list->UserButton(4);
  EXPECT_EQ(Marks(form, 5), T("Wartet auf Entscheidung: wiederholt oder korrigiert vielleicht Zeile 2",
                              "Waits for a decision: may repeat or correct line 2"));
  ASSERT_GE(Select(form, 4), 0);
  // Each decision for this line, and for every waiting line of its statement.
  FMessages->ExpectChoice(QStringLiteral("4: ab-1001"), 5);
  FMessages->Expect(T("\"Die neue Zeile ersetzt die gespeicherte: eine Korrektur\" für 2 Zeilen (4, 5): der nächste Lauf bucht 1.100,00 EUR "
                      "zurück und bucht 1.020,00 EUR, zusammen -80,00 EUR",
                      "\"The new line replaces the stored one: a correction\" for 2 lines (4, 5): the next run takes back 1,100.00 EUR and "
                      "books 1,020.00 EUR, -80.00 EUR in all"),
                    mrYes);
  decide->click();
  QApplication::processEvents();
  EXPECT_TRUE(FMessages->Unanswered().isEmpty()) << FMessages->Unanswered().join(u'|').toStdString();
  ASSERT_FALSE(FMessages->Choices().isEmpty());
  EXPECT_EQ(FMessages->Choices().last().value(6),
            T("Die neue Zeile ersetzt die gespeicherte: eine Korrektur – alle 2 wartenden Zeilen der Abrechnung 'may.xml'",
              "The new line replaces the stored one: a correction – every one of the 2 waiting lines of the statement 'may.xml'"));
  EXPECT_EQ(TableRows(FSession->Database(), QStringLiteral("nwmgc_commissions"), {"id", "recordflags", "correctsid"}),
            (QStringList{"1 66 ", "2 66 ", "3 2 ", "4 48 1", "5 48 2"}));
  EXPECT_EQ(Marks(form, 1), T("Ersetzt durch Zeile 4; Nicht freigegeben", "Replaced by line 4; Not approved"));
  EXPECT_EQ(Marks(form, 4), T("Ersetzt Zeile 1; Von Hand entschieden oder geändert", "Replaces line 1; Decided or changed by hand"));
  {
    // The marks column in view.
    TQVGridView* grid = form->CommissionList();
    grid->scrollTo(grid->model()->index(0, grid->RecordSet()->IndexOfField(QStringLiteral("recordflags"))));
    QApplication::processEvents();
  }
  SaveScreenshot(form, QStringLiteral("CommissionsChainDecided_") + FLanguage);

  HostClock::setFixed(EncodeDate(2024, 6, 3));
  RunMonth(QDate(2024, 5, 31));
  form = static_cast<TfrmCalvaneContractBookings*>(Choose(T("Vertrieb", "Sales"), T("Kommissionen", "Commissions")));
  ASSERT_NE(form, nullptr);
  for (int k = 0; k < 2; ++k) {
    form->OptionBox(TCalvaneContractBookingsEditor::opHideCalced)->click();
    QApplication::processEvents();
  }
  EXPECT_EQ(Marks(form, 1), T("Ersetzt durch Zeile 4, zurückgebucht in 05/2024; Nicht freigegeben",
                              "Replaced by line 4, taken back in 05/2024; Not approved"));
  EXPECT_EQ(Marks(form, 2), T("Ersetzt durch Zeile 5, zurückgebucht in 05/2024; Nicht freigegeben",
                              "Replaced by line 5, taken back in 05/2024; Not approved"));
  {
    // The marks column in view.
    TQVGridView* grid = form->CommissionList();
    grid->scrollTo(grid->model()->index(0, grid->RecordSet()->IndexOfField(QStringLiteral("recordflags"))));
    QApplication::processEvents();
  }
  SaveScreenshot(form, QStringLiteral("CommissionsChainTakenBack_") + FLanguage);
  // The insurer's last word: 900.00 + 120.00 + 100.00; Mia 12 %, Sam 8 %.
  EXPECT_NEAR(Earned(3), 134.40, 0.005);
  EXPECT_NEAR(Earned(4), 89.60, 0.005);

  list = form->CommissionList();
  decide = list->UserButton(4);
  // A line whose stored line was removed waits alone: there is nothing to replace.
  TClientSQL open(FSession->Database(), QStringLiteral("nwmgc_commissions"), csaInsert);
  open.AddField(QStringLiteral("pnumber"), QStringLiteral("C-2002"));
  open.AddField(QStringLiteral("amount"), 50);
  open.AddField(QStringLiteral("calcpassid"), 0);
  const qint64 stored = open.Execute();
  const qint64 held = Held(stored, 60);
  {
    TQVRecordSet line(FSession->Database(), QStringLiteral("nwmgc_commissions"));
    line.Filters().AddFilter(QStringLiteral("id"), stored);
    line.Open();
    line.Delete();
  }
  for (int k = 0; k < 2; ++k) {
    form->OptionBox(TCalvaneContractBookingsEditor::opHideCalced)->click();
    QApplication::processEvents();
  }
  EXPECT_EQ(Marks(form, held), T("Wartet auf Entscheidung: ihre gespeicherte Zeile wurde entfernt", "Waits for a decision: its stored line was removed"));
  ASSERT_GE(Select(form, held), 0);
  FMessages->ExpectChoice(T("wartet allein auf Ihre Entscheidung", "waits alone for your decision"), 2);
  FMessages->Expect(T("Die Kommissionszeile %1 wartet allein (ihre gespeicherten Zeilen sind entfernt): es gibt nichts zu ersetzen",
                      "The commission line %1 waits alone (its stored lines were removed): there is nothing to replace")
                        .arg(held));
  decide->click();
  QApplication::processEvents();
  EXPECT_TRUE(FMessages->Unanswered().isEmpty()) << FMessages->Unanswered().join(u'|').toStdString();
  EXPECT_EQ(Marks(form, held), T("Wartet auf Entscheidung: ihre gespeicherte Zeile wurde entfernt", "Waits for a decision: its stored line was removed"));
}

INSTANTIATE_TEST_SUITE_P(Languages, CommissionDecisionUiTest, ::testing::Values("de", "en"));

}  // namespace
