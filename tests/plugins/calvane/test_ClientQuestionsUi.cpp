// The desktop client's questions as a clerk meets them (offscreen, in German and English, on the example
// organisation): the client's real message boxes come up and are answered by a click on their buttons, so
// the focus leaves the form as it does on a desktop. A value typed into a cell or a panel's field without
// Enter is written only when the clerk confirms it: while a question is open the database holds what it held
// before; "Ja"/"Yes" stores exactly what was typed, "Nein"/"No" drops it, "Abbrechen"/"Cancel" keeps it
// unwritten in its editor. The same holds for closing a tab, closing the window, opening a menu, switching
// the language and moving the focus to a button of the form. The forms walked are those of EditedForms.h.
#include "ClientQuestions.h"

#include <gtest/gtest.h>

namespace {

TEST_P(ClientQuestionsUiTest, TypedValuesAndClosingATab) { RunTable(TTrigger::TabClose); }
TEST_P(ClientQuestionsUiTest, TypedValuesAndClosingTheWindow) { RunTable(TTrigger::WindowClose); }
TEST_P(ClientQuestionsUiTest, TypedValuesAndOpeningAMenu) { RunTable(TTrigger::MenuOpen); }
TEST_P(ClientQuestionsUiTest, TypedValuesAndSwitchingTheLanguage) { RunTable(TTrigger::LanguageSwitch); }
TEST_P(ClientQuestionsUiTest, TypedValuesAndTheFocusOnAButton) { RunTable(TTrigger::FocusToButton); }

// "Nein" to the question about an amount typed into the organisation's fixed booking: nothing of it is
// stored, and the next run (nwmhost beside the client) books the stored 25.00 alone.
TEST_P(ClientQuestionsUiTest, AnAmountRefusedIsNotBooked) {
  QWidget* form = Open(EditedForms()[0]);
  ASSERT_NE(form, nullptr);
  auto* grid = form->findChild<TQVGridView*>(QStringLiteral("gvRecords"));
  ASSERT_NE(grid, nullptr);
  const qint64 id = grid->RecordSet()->Value(0, QStringLiteral("id")).toLongLong();
  const QString table = QStringLiteral("nwmgc_fixedcalcrecords");
  ASSERT_EQ(Stored(table, QStringLiteral("amount"), id), QStringLiteral("25"));
  ASSERT_NE(TypeInto(grid, 0, QStringLiteral("amount"), QStringLiteral("900")), nullptr);
  QString whileOpen;
  ExpectQuestion("No", [&](QMessageBox* ABox) {
    whileOpen = Stored(table, QStringLiteral("amount"), id);
    SaveScreenshot(ABox, QStringLiteral("ClientQuestionTabClose_") + FLanguage);
  });
  EXPECT_TRUE(FWindow->Forms().Close(Tabs()->indexOf(form)));
  EXPECT_EQ(Answered(), UiText(QStringLiteral("AskSave")));
  EXPECT_EQ(whileOpen, QStringLiteral("25"));
  EXPECT_EQ(Stored(table, QStringLiteral("amount"), id), QStringLiteral("25"));

  const THostProgramRun run = RunHostProgram(QStringLiteral("nwmhost"), {QStringLiteral("--db"), FTestDb->Url(), QStringLiteral("--user"), QStringLiteral("tester"),
                                                                         QStringLiteral("--today"), QStringLiteral("2024-05-02"),
                                                                         QStringLiteral("calc"), QStringLiteral("--to"), QStringLiteral("2024-04-30")});
  ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString() << run.Out.toStdString();
  const QStringList fixedBooked =
      TableRows(FSession->Database(), QStringLiteral("nwm_productaccountrecords"), {QStringLiteral("payrecordtypeid"), QStringLiteral("amount")})
          .filter(QRegularExpression(QStringLiteral("^4 ")));
  EXPECT_FALSE(fixedBooked.isEmpty()) << "the run booked the fixed bookings";
  EXPECT_EQ(fixedBooked, QStringList(fixedBooked.size(), QStringLiteral("4 25")));
}

// "Verwerfen" on a new row with an amount typed and not confirmed asks nothing and stores nothing; "Löschen"
// on a stored row with an amount typed asks, the real question answered by a click: "Nein" keeps the row as
// stored (the typed amount dropped), "Ja" deletes it.
TEST_P(ClientQuestionsUiTest, DiscardAndDeleteWithTypedText) {
  QWidget* form = Open(EditedForms()[0]);
  ASSERT_NE(form, nullptr);
  auto* grid = form->findChild<TQVGridView*>(QStringLiteral("gvRecords"));
  ASSERT_NE(grid, nullptr);
  const QString table = QStringLiteral("nwmgc_fixedcalcrecords");
  const QStringList fields{QStringLiteral("descr"), QStringLiteral("amount")};
  const QStringList stored = TableRows(FSession->Database(), table, fields);
  ASSERT_EQ(stored.size(), 1);

  grid->setFocus();
  grid->setCurrentIndex(grid->model()->index(0, Column(grid, QStringLiteral("descr"))));
  QTest::mouseClick(grid->NavigatorButton(TQVGridView::nbCopy), Qt::LeftButton);
  QApplication::processEvents();
  ASSERT_EQ(grid->RecordSet()->State(), rsInsert);
  const int added = grid->model()->rowCount() - 1;
  QLineEdit* editor = TypeInto(grid, added, QStringLiteral("descr"), QStringLiteral("Verworfen"));
  ASSERT_NE(editor, nullptr);
  QTest::keyClick(editor, Qt::Key_Return);
  ASSERT_NE(TypeInto(grid, added, QStringLiteral("amount"), QStringLiteral("900")), nullptr);
  QAbstractButton* discard = grid->NavigatorButton(TQVGridView::nbCancel);
  ASSERT_TRUE(discard->isEnabled());
  QTest::mouseClick(discard, Qt::LeftButton);
  QTest::qWait(100);  // a question, were there one, would come now
  EXPECT_EQ(grid->RecordSet()->State(), rsBrowse);
  EXPECT_EQ(TableRows(FSession->Database(), table, fields), stored);

  const qint64 id = grid->RecordSet()->Value(0, QStringLiteral("id")).toLongLong();
  for (const char* answer : {"No", "Yes"}) {
    SCOPED_TRACE(answer);
    ASSERT_NE(TypeInto(grid, 0, QStringLiteral("amount"), QStringLiteral("900")), nullptr);
    QString whileOpen;
    ExpectQuestion(answer, [&](QMessageBox*) { whileOpen = Stored(table, QStringLiteral("amount"), id); });
    QTest::mouseClick(grid->NavigatorButton(TQVGridView::nbDelete), Qt::LeftButton);
    EXPECT_EQ(Answered(), UiText(QStringLiteral("Grid.AskDelete")));
    EXPECT_EQ(whileOpen, QStringLiteral("25"));
    EXPECT_EQ(grid->OpenCellEditor(), nullptr);
    if (QLatin1String(answer) == u"No") {
      EXPECT_EQ(Stored(table, QStringLiteral("amount"), id), QStringLiteral("25"));
    }
  }
  EXPECT_EQ(Stored(table, QStringLiteral("amount"), id), QStringLiteral("<none>"));
  EXPECT_TRUE(FWindow->Forms().Close(Tabs()->indexOf(form)));
}

// The month-end clerk in "Vertrieb / Kommissionen" with April's statement (1: ab-1001 1,000.00; 2 and 3:
// C-2002 100.00 each). On line 2 he types a description into the list without Enter, clicks "Zuordnen" and
// types 900 into the pop-up's "Eingang Betrag"; on line 1 he types 1500 there. Each time he closes the tab:
// the question comes, the database holds the line as it was while it is open, "Nein" leaves the lines as
// they were before the form was opened, and the next run books the statement's 100.00 and 1,000.00.
TEST_P(ClientQuestionsUiTest, TheCommissionPopUpsAmountsRefused) {
  ImportAprilStatement();
  const QString table = QStringLiteral("nwmgc_commissions");
  const QStringList fields{"id", "descr", "amountincome", "amount", "calcpassid"};
  const QStringList imported = TableRows(FSession->Database(), table, fields);
  ASSERT_EQ(TableRows(FSession->Database(), table, {"id", "amountincome"}), (QStringList{"1 1000", "2 100", "3 100"}));

  const struct {
    qint64 Line;
    const char* Description;  // typed into the list first, or nothing
    const char* Amount;
  } cases[] = {{2, "Getippt", "900"}, {1, nullptr, "1500"}};
  for (const auto& step : cases) {
    SCOPED_TRACE(step.Amount);
    auto* form = static_cast<TfrmCalvaneContractBookings*>(
        ChooseForm<QWidget>(*FWindow, T("Vertrieb", "Sales"), T("Kommissionen", "Commissions"), QStringLiteral("frmCalvaneContractBookings")));
    ASSERT_NE(form, nullptr);
    TQVGridView* list = form->CommissionList();
    for (int row = 0; row < list->model()->rowCount(); ++row)
      if (list->RecordSet()->Value(row, QStringLiteral("id")).toLongLong() == step.Line) list->setCurrentIndex(list->model()->index(row, 1));
    QApplication::processEvents();
    ASSERT_EQ(list->RecordSet()->Value(list->currentIndex().row(), QStringLiteral("id")).toLongLong(), step.Line);
    if (step.Description) {
      ASSERT_NE(TypeInto(list, list->currentIndex().row(), QStringLiteral("descr"), QLatin1String(step.Description)), nullptr);
    }
    QTest::mouseClick(list->UserButton(0), Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_NE(form->ListPopUp(), nullptr);
    ASSERT_TRUE(form->ListPopUp()->PopUp()->isVisible());
    EXPECT_EQ(TableRows(FSession->Database(), table, fields), imported) << "written by the click";
    QLineEdit* amount = TypeIntoPanel(form->ListPopUp()->Details(), QStringLiteral("amountincome"), QLatin1String(step.Amount));
    ASSERT_NE(amount, nullptr);
    ActivateWindow();
    EXPECT_EQ(TableRows(FSession->Database(), table, fields), imported) << "written as the window changed";
    QStringList whileOpen;
    ExpectQuestion("No", [&](QMessageBox* ABox) {
      whileOpen = TableRows(FSession->Database(), table, fields);
      if (step.Line == 2) SaveScreenshot(ABox, QStringLiteral("ClientQuestionCommissionPopUp_") + FLanguage);
    });
    EXPECT_TRUE(FWindow->Forms().Close(Tabs()->indexOf(form)));
    EXPECT_EQ(Answered(), UiText(QStringLiteral("AskSave")));
    EXPECT_EQ(whileOpen, imported) << "written while the question was open";
    EXPECT_EQ(TableRows(FSession->Database(), table, fields), imported);
  }

  const THostProgramRun run = RunHostProgram(QStringLiteral("nwmhost"), {QStringLiteral("--db"), FTestDb->Url(), QStringLiteral("--user"), QStringLiteral("tester"),
                                                                         QStringLiteral("--today"), QStringLiteral("2024-05-02"),
                                                                         QStringLiteral("calc"), QStringLiteral("--to"), QStringLiteral("2024-04-30")});
  ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString() << run.Out.toStdString();
  // Booked as the statement says.
  const QStringList booked = TableRows(FSession->Database(), table, {"id", "amountincome", "amount"});
  EXPECT_EQ(booked, (QStringList{"1 1000 1000", "2 100 100", "3 100 100"}));
  for (const QString& pass : TableRows(FSession->Database(), table, {"calcpassid"})) EXPECT_GT(pass.toLongLong(), 0) << "every line booked";
  double received = 0;
  for (const QString& row : TableRows(FSession->Database(), QStringLiteral("nwm_accountrecords"), {"sourcecommissionid", "amount"}))
    if (row.section(u' ', 0, 0).toLongLong() > 0) received += 1;
  EXPECT_GT(received, 0) << "the run booked from the lines";
}

// "Kommissionen": an amount typed into line 2 of the list (100.00) without Enter, then a click on
// the other page's tab. The pages are computed from the stored lines, so the form's question comes first
// and nothing is stored while it is open: "Abbrechen" keeps the list page and the typed line, "Nein" drops
// it and shows the other page, "Ja" stores exactly what was typed.
TEST_P(ClientQuestionsUiTest, TheCommissionPagesAskBeforeTheyRecompute) {
  ImportAprilStatement();
  const QString table = QStringLiteral("nwmgc_commissions");
  const QStringList fields{"id", "descr", "amountincome", "amount", "calcpassid"};
  const QStringList imported = TableRows(FSession->Database(), table, fields);
  auto* form = static_cast<TfrmCalvaneContractBookings*>(
      ChooseForm<QWidget>(*FWindow, T("Vertrieb", "Sales"), T("Kommissionen", "Commissions"), QStringLiteral("frmCalvaneContractBookings")));
  ASSERT_NE(form, nullptr);
  QTabWidget* pages = form->Pages();
  TQVGridView* list = form->CommissionList();
  const auto typeLine = [&](const QString& ASuffix) {
    pages->setCurrentIndex(0);
    QApplication::processEvents();
    int row = -1;
    for (int i = 0; i < list->model()->rowCount(); ++i)
      if (list->RecordSet()->Value(i, QStringLiteral("id")).toLongLong() == 2) row = i;
    ASSERT_GE(row, 0);
    ASSERT_NE(TypeInto(list, row, QStringLiteral("amountincome"), ASuffix), nullptr);
  };
  const auto clickOtherPage = [&] {
    QTabBar* bar = pages->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
  };
  const QHash<QString, QString> amounts{{"Cancel", "700"}, {"No", "800"}, {"Yes", "900"}};
  for (const char* answer : {"Cancel", "No", "Yes"}) {
    SCOPED_TRACE(answer);
    ASSERT_NO_FATAL_FAILURE(typeLine(amounts.value(QLatin1String(answer))));
    EXPECT_EQ(TableRows(FSession->Database(), table, fields), imported) << "written as typed";
    QStringList whileOpen;
    ExpectQuestion(answer, [&](QMessageBox* ABox) {
      whileOpen = TableRows(FSession->Database(), table, fields);
      if (QLatin1String(answer) == u"Cancel") SaveScreenshot(ABox, QStringLiteral("ClientQuestionCommissionPages_") + FLanguage);
    });
    clickOtherPage();
    EXPECT_EQ(Answered(), UiText(QStringLiteral("AskSaveAction")));
    EXPECT_EQ(whileOpen, imported) << "written while the question was open";
    if (QLatin1String(answer) == u"Cancel") {
      EXPECT_EQ(pages->currentIndex(), 0);
      EXPECT_EQ(TableRows(FSession->Database(), table, fields), imported);
      EXPECT_TRUE(form->HasPendingChanges());
      // The typed line is dropped with "Nein" before the next case.
      ExpectQuestion("No");
      pages->setCurrentIndex(1);
      EXPECT_EQ(Answered(), UiText(QStringLiteral("AskSaveAction")));
    } else if (QLatin1String(answer) == u"No") {
      EXPECT_EQ(pages->currentIndex(), 1);
      EXPECT_EQ(TableRows(FSession->Database(), table, fields), imported);
    } else {
      EXPECT_EQ(pages->currentIndex(), 1);
      QStringList stored = imported;
      stored[1] = QStringLiteral("2 Leben Bestand 900 100 0");
      EXPECT_EQ(TableRows(FSession->Database(), table, fields), stored);
    }
    EXPECT_FALSE(form->HasPendingChanges());
  }
  EXPECT_TRUE(FWindow->Forms().Close(Tabs()->indexOf(form)));
}

INSTANTIATE_TEST_SUITE_P(Languages, ClientQuestionsUiTest, ::testing::Values("de", "en"));

// The client as the month-end clerk starts it: exactly the rights the admin guide's month end grants, no
// administrator.
class ClerkQuestionsUiTest : public ClientQuestionsUiTest {
protected:
  QString Login() const override { return QStringLiteral("clerk"); }
  void AddUsers() override {
    TDatabase& db = HostDatabaseRef();
    const qint64 clerk = TUserAccess::AddUser(db, QStringLiteral("clerk"), false);
    for (const char* caption : {"Import data", "Show commissions on policies", "Write access to sales person accounts", "Sales/Calculation",
                                "Export data", "Sales/Sales accounts", "Access to accounts", "Access to sales person payouts",
                                "Write access to sales persons payouts"}) {
      const TRightDeclaration right = TUserRights::Parse(QLatin1String(caption));
      ASSERT_GT(right.ID, 0) << caption;
      TUserAccess::Grant(db, clerk, right.Module, right.ID);
    }
  }
  TfrmCalvaneContractBookings* OpenCommissions() {
    return static_cast<TfrmCalvaneContractBookings*>(
        ChooseForm<QWidget>(*FWindow, QStringLiteral("Vertrieb"), QStringLiteral("Kommissionen"), QStringLiteral("frmCalvaneContractBookings")));
  }
  // The list's row of the line ALine made current; its row.
  static int SelectLine(TfrmCalvaneContractBookings* AForm, qint64 ALine) {
    TQVGridView* list = AForm->CommissionList();
    AForm->Pages()->setCurrentIndex(0);
    QApplication::processEvents();
    for (int row = 0; row < list->model()->rowCount(); ++row)
      if (list->RecordSet()->Value(row, QStringLiteral("id")).toLongLong() == ALine) {
        list->setCurrentIndex(list->model()->index(row, 1));
        QApplication::processEvents();
        return list->RecordSet()->Value(list->currentIndex().row(), QStringLiteral("id")).toLongLong() == ALine ? row : -1;
      }
    return -1;
  }
  static QAbstractButton* ListButton(TfrmCalvaneContractBookings* AForm, const char* AText) {
    for (QAbstractButton* button : AForm->CommissionList()->findChildren<QAbstractButton*>())
      if (button->text() == QString::fromUtf8(AText)) return button;
    return nullptr;
  }
};

// The month-end clerk's walk through the questions of "Vertrieb / Kommissionen" with April's statement (1:
// ab-1001 1,000.00; 2 and 3: C-2002 100.00 each), in German. Each time: the pop-up "Zuordnen" with 900 typed
// into "Eingang Betrag" without Enter, then the tab closed; the list's line typed without Enter, then the
// other page's tab clicked; 1500 typed into the pop-up, then a menu of the menu bar opened (no question, nothing
// stored) and the tab closed; an amount typed into the list, then "Nochmals buchen..." (its own question
// answered "Nein" too). Every question is answered "Nein": while it is open and after, the commission lines
// are those before the form was opened. The statement imported once holds no line for a decision, so
// "Entscheiden..." stays off. The clerk's run then books the statement's amounts.
TEST_P(ClerkQuestionsUiTest, TheMonthEndClerksQuestionsAnsweredNo) {
  ImportAprilStatement();
  const QString table = QStringLiteral("nwmgc_commissions");
  const QStringList fields{"id", "contractid", "valdate", "descr", "amountincome", "amount", "currencyid", "calcpassid", "recordflags", "correctsid"};
  ASSERT_EQ(TableRows(FSession->Database(), table, {"id", "amountincome"}), (QStringList{"1 1000", "2 100", "3 100"}));
  const QStringList before = TableRows(FSession->Database(), table, fields);
  const auto asStored = [&](const char* AStep) { EXPECT_EQ(TableRows(FSession->Database(), table, fields), before) << AStep; };
  const QString askSave = UiText(QStringLiteral("AskSave"));
  const QString askSaveAction = UiText(QStringLiteral("AskSaveAction"));

  // Types AAmount into the pop-up of the line ALine, opened by "Zuordnen".
  const auto typeIntoPopUp = [&](TfrmCalvaneContractBookings* AForm, qint64 ALine, const char* AAmount) {
    ASSERT_GE(SelectLine(AForm, ALine), 0);
    QAbstractButton* assign = ListButton(AForm, "Zuordnen");
    ASSERT_NE(assign, nullptr);
    ASSERT_TRUE(assign->isEnabled()) << "the clerk may not assign";
    QTest::mouseClick(assign, Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_NE(AForm->ListPopUp(), nullptr);
    ASSERT_TRUE(AForm->ListPopUp()->PopUp()->isVisible());
    asStored("written by the click");
    ASSERT_NE(TypeIntoPanel(AForm->ListPopUp()->Details(), QStringLiteral("amountincome"), QLatin1String(AAmount)), nullptr)
        << "the pop-up's amount takes no input";
    ActivateWindow();
    asStored("written as the window changed");
  };
  // Closes the form's tab: its question answered "Nein".
  const auto closeSayingNo = [&](TfrmCalvaneContractBookings* AForm) {
    QStringList whileOpen;
    ExpectQuestion("No", [&](QMessageBox*) { whileOpen = TableRows(FSession->Database(), table, fields); });
    EXPECT_TRUE(FWindow->Forms().Close(Tabs()->indexOf(AForm)));
    EXPECT_EQ(Answered(), askSave);
    EXPECT_EQ(whileOpen, before) << "written while the question was open";
    asStored("written with \"Nein\"");
  };

  {
    SCOPED_TRACE("Zuordnen, 900, the tab closed");
    TfrmCalvaneContractBookings* form = OpenCommissions();
    ASSERT_NE(form, nullptr);
    ASSERT_NO_FATAL_FAILURE(typeIntoPopUp(form, 2, "900"));
    ASSERT_NO_FATAL_FAILURE(closeSayingNo(form));
  }
  {
    SCOPED_TRACE("the list's line, the page switched");
    TfrmCalvaneContractBookings* form = OpenCommissions();
    ASSERT_NE(form, nullptr);
    const int row = SelectLine(form, 3);
    ASSERT_GE(row, 0);
    ASSERT_NE(TypeInto(form->CommissionList(), row, QStringLiteral("descr"), QStringLiteral("Getippt")), nullptr) << "the list takes no input";
    asStored("written as typed");
    QStringList whileOpen;
    ExpectQuestion("No", [&](QMessageBox*) { whileOpen = TableRows(FSession->Database(), table, fields); });
    QTabBar* bar = form->Pages()->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    EXPECT_EQ(Answered(), askSaveAction);
    EXPECT_EQ(whileOpen, before) << "written while the question was open";
    EXPECT_EQ(form->Pages()->currentIndex(), 1);
    asStored("written with \"Nein\"");
    EXPECT_FALSE(form->HasPendingChanges());
    EXPECT_TRUE(FWindow->Forms().Close(Tabs()->indexOf(form)));
  }
  {
    SCOPED_TRACE("Zuordnen, 1500, a menu opened, the tab closed");
    TfrmCalvaneContractBookings* form = OpenCommissions();
    ASSERT_NE(form, nullptr);
    ASSERT_NO_FATAL_FAILURE(typeIntoPopUp(form, 1, "1500"));
    QMenu* menu = FWindow->menuBar()->actions().first()->menu();
    ASSERT_NE(menu, nullptr);
    menu->popup(FWindow->mapToGlobal(QPoint(10, 30)));
    QTest::qWait(50);
    asStored("written as the menu opened");
    menu->hide();
    QApplication::processEvents();
    asStored("written as the menu closed");
    EXPECT_TRUE(form->HasPendingChanges()) << "the typed amount was lost";
    ASSERT_NO_FATAL_FAILURE(closeSayingNo(form));
  }
  {
    SCOPED_TRACE("Entscheiden... and Nochmals buchen... with a line typed");
    TfrmCalvaneContractBookings* form = OpenCommissions();
    ASSERT_NE(form, nullptr);
    QAbstractButton* decide = ListButton(form, "Entscheiden...");
    ASSERT_NE(decide, nullptr);
    for (qint64 line : {1, 2, 3}) {
      ASSERT_GE(SelectLine(form, line), 0);
      EXPECT_FALSE(decide->isEnabled()) << "line " << line << " waits for no decision";
    }
    const int row = SelectLine(form, 2);
    ASSERT_GE(row, 0);
    ASSERT_NE(TypeInto(form->CommissionList(), row, QStringLiteral("amountincome"), QStringLiteral("200")), nullptr);
    QAbstractButton* copy = ListButton(form, "Nochmals buchen...");
    ASSERT_NE(copy, nullptr);
    ASSERT_TRUE(copy->isEnabled()) << "the clerk may not book a line again";
    QStringList whileAsked, whileCopyAsked;
    QString firstAsked;
    ExpectQuestion("No", [&](QMessageBox* ABox) {
      whileAsked = TableRows(FSession->Database(), table, fields);
      firstAsked = ABox->text();
      // Then the copy's own question.
      ExpectQuestion("No", [&](QMessageBox*) { whileCopyAsked = TableRows(FSession->Database(), table, fields); });
    });
    QTest::mouseClick(copy, Qt::LeftButton);
    const QString copyAsked = Answered();
    EXPECT_EQ(firstAsked, askSaveAction);
    EXPECT_NE(copyAsked, askSave);
    EXPECT_TRUE(copyAsked.contains(QStringLiteral("100,00"))) << copyAsked.toStdString() << ": not the stored line";
    EXPECT_EQ(whileAsked, before) << "written while the question was open";
    EXPECT_EQ(whileCopyAsked, before) << "written while the copy's question was open";
    asStored("written with \"Nein\"");
    EXPECT_FALSE(form->HasPendingChanges());
    EXPECT_TRUE(FWindow->Forms().Close(Tabs()->indexOf(form)));
  }
  asStored("at the end");

  // The clerk's month-end run books what the statement says.
  const THostProgramRun run = RunHostProgram(QStringLiteral("nwmhost"), {QStringLiteral("--db"), FTestDb->Url(), QStringLiteral("--user"), QStringLiteral("clerk"),
                                                                         QStringLiteral("--today"), QStringLiteral("2024-05-02"),
                                                                         QStringLiteral("calc"), QStringLiteral("--to"), QStringLiteral("2024-04-30")});
  ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString() << run.Out.toStdString();
  EXPECT_EQ(TableRows(FSession->Database(), table, {"id", "amountincome", "amount"}), (QStringList{"1 1000 1000", "2 100 100", "3 100 100"}));
  for (const QString& pass : TableRows(FSession->Database(), table, {"calcpassid"})) EXPECT_GT(pass.toLongLong(), 0) << "every line booked";
}

INSTANTIATE_TEST_SUITE_P(German, ClerkQuestionsUiTest, ::testing::Values("de"));

}  // namespace
