// Typed values the clerk did not confirm, when the program hides their panel or a form's button acts
// (offscreen, in German and English, the client's real message boxes answered by a click). For each form of
// EditedForms.h, its fields typed without Enter:
// - its panel hidden without a question: another main tab chosen and the form's tab again (the form shown
//   again reads nothing while a change waits), a tab to its left closed; nothing is stored, the value
//   waits, and closing the form asks: "Abbrechen" keeps it, "Nein" drops it, "Ja" stores exactly it;
// - another page of each of the form's page controls clicked: the form's question first, "Abbrechen" stays
//   on the page, "Nein" drops, "Ja" stores;
// - every push and tool button the form shows, found from its widgets (a new button joins by itself): after
//   the click the database holds the typed value only where the form's question was answered "Ja" (or the
//   button is the "Speichern" of the grid whose row holds it, the clerk's own confirmation), and in the row
//   it was typed in. Other questions are answered "Nein", dialogs the button opens are closed, menus shut.
// Then the cases of the figures: a bonus of 250.00 typed for Sam and "Neuer Partner" clicked, a
// maximum balance of 8000 and the page switched, 7000 and a tab to the left closed, Esc in the new-address
// dialog.
#include "ClientQuestions.h"

#include "host/apps/HostProgram.h"
#include "host/ui/AddressForms.h"

#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

class HiddenPanelsUiTest : public ClientQuestionsUiTest {
protected:
  // The save question in any of its wordings.
  static bool SaveQuestion(const QString& AText) {
    for (const char* key : {"AskSave", "AskSaveAction", "AskSaveRefresh", "Grid.AskCommitEditor"})
      if (AText == UiText(QLatin1String(key))) return true;
    return false;
  }
  // While armed (Arm): the save question answered as armed (once), every other question "Nein" (else
  // "Abbrechen", else "OK"), other modal windows closed, pop-up menus shut. Unarmed as the table's cases.
  void AnswerOpenQuestion() override {
    if (FArmed.isEmpty()) {
      ClientQuestionsUiTest::AnswerOpenQuestion();
      return;
    }
    if (FAnswering) return;
    if (QWidget* popup = QApplication::activePopupWidget()) {
      popup->close();
      return;
    }
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) return;
    FAnswering = true;
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (!box) {
      FOpened << modal->objectName();
      if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
      else modal->close();
      FAnswering = false;
      return;
    }
    QString wanted;
    if (SaveQuestion(box->text()) && FSaveAsked.isEmpty()) {
      FSaveAsked = box->text();
      wanted = FArmed;
    } else {
      FOtherAsked << box->text();
      wanted = box->button(QMessageBox::No) ? QStringLiteral("No") : box->button(QMessageBox::Cancel) ? QStringLiteral("Cancel") : QStringLiteral("OK");
    }
    QAbstractButton* button = nullptr;
    for (QAbstractButton* candidate : box->buttons())
      if (QString(candidate->text()).remove(u'&') == UiText(wanted)) button = candidate;
    if (button) QTest::mouseClick(button, Qt::LeftButton);
    else box->reject();
    FAnswering = false;
  }
  void Arm(const char* AAnswer) {
    FArmed = QLatin1String(AAnswer);
    FSaveAsked.clear();
    FOtherAsked.clear();
    FOpened.clear();
  }
  void Disarm() {
    FArmed.clear();
    QApplication::processEvents();
    // The desktop gives the window back its activation once the question is gone (a dialog still open
    // keeps it).
    if (FWindow->isVisible() && !QApplication::activeModalWidget()) {
      FWindow->activateWindow();
      QTest::qWaitForWindowActive(FWindow.get());
    }
  }

  // The form's own page controls and push and tool buttons (not those of a tab bar), shown and usable now.
  static QList<QTabWidget*> PageControls(QWidget* AForm) {
    QList<QTabWidget*> pages;
    for (QTabWidget* control : AForm->findChildren<QTabWidget*>())
      if (control->isVisible() && OtherPage(control) >= 0) pages << control;
    return pages;
  }
  static int OtherPage(QTabWidget* APages) {
    for (int i = 0; i < APages->count(); ++i)
      if (i != APages->currentIndex() && APages->isTabVisible(i) && APages->isTabEnabled(i)) return i;
    return -1;
  }
  static QList<QAbstractButton*> Buttons(QWidget* AForm) {
    QList<QAbstractButton*> buttons;
    for (QAbstractButton* button : AForm->findChildren<QAbstractButton*>())
      if ((qobject_cast<QPushButton*>(button) || qobject_cast<QToolButton*>(button)) && button->isVisible() && button->isEnabled() &&
          !qobject_cast<QTabBar*>(button->parentWidget()))
        buttons << button;
    return buttons;
  }
  // The grid whose "Speichern" the button is (the clerk's own confirmation of the grid's row), else nullptr.
  static TQVGridView* SavedGrid(QAbstractButton* AButton) {
    for (QWidget* parent = AButton->parentWidget(); parent; parent = parent->parentWidget())
      if (auto* grid = qobject_cast<TQVGridView*>(parent)) return grid->NavigatorButton(TQVGridView::nbPost) == AButton ? grid : nullptr;
    return nullptr;
  }
  void ClickTab(QTabBar* ABar, int AIndex) { QTest::mouseClick(ABar, Qt::LeftButton, {}, ABar->tabRect(AIndex).center()); }

  // Closes the form (its question answered AAnswer when it comes; "Abbrechen" then "Nein").
  void CloseForm(QWidget* AForm, const char* AAnswer) {
    const int tab = Tabs()->indexOf(AForm);
    if (tab < 0) return;
    const bool pending = static_cast<TPluginForm*>(AForm)->HasPendingChanges();
    Arm(AAnswer);
    const bool closed = FWindow->Forms().Close(tab);
    Disarm();
    if (pending) EXPECT_EQ(FSaveAsked, UiText(QStringLiteral("AskSave")));
    if (QLatin1String(AAnswer) == u"Cancel" && pending) {
      EXPECT_FALSE(closed);
      EXPECT_TRUE(static_cast<TPluginForm*>(AForm)->HasPendingChanges()) << "\"Abbrechen\" dropped the value";
      CloseForm(AForm, "No");
    }
  }
  // Closes every tab, dropping what they hold.
  void CloseTabs() {
    for (int tab = Tabs()->count() - 1; tab >= 0; --tab) {
      auto* form = dynamic_cast<TPluginForm*>(Tabs()->widget(tab));
      if (form && form->HasPendingChanges()) CloseForm(form, "No");
      else FWindow->Forms().Close(tab);
    }
  }

  struct TCase {
    QWidget* Form = nullptr;
    QList<TTyped> Typed;
    QStringList Before;
    QStringList Values;
  };
  // The form opened from its menu (after the address list, a form to its left) and its fields typed.
  TCase Start(const TEditedForm& AEntry, int ANumber) {
    TCase run;
    ChooseMenuEntry(*FWindow, T("Adressen", "Addresses"), T("Adressen", "Addresses"));
    run.Form = Open(AEntry);
    if (!run.Form) return run;
    run.Typed = TypeFields(run.Form, AEntry, ANumber);
    for (const TTyped& one : run.Typed) {
      run.Before << one.Before;
      run.Values << one.Typed;
    }
    EXPECT_EQ(Stored(run.Typed), run.Before) << "written as typed";
    return run;
  }

  enum class THide { OtherMainTab, LeftTabClosed };
  void RunHiddenCase(const TEditedForm& AEntry, THide AHide, const char* AAnswer, int ANumber) {
    SCOPED_TRACE(QStringLiteral("%1 %2 %3 case %4").arg(QLatin1String(AEntry.ObjectName)).arg(int(AHide)).arg(QLatin1String(AAnswer)).arg(ANumber).toStdString());
    const TCase run = Start(AEntry, ANumber);
    ASSERT_NE(run.Form, nullptr);
    ASSERT_EQ(run.Typed.size(), int(AEntry.Fields.size()));
    const int list = Tabs()->indexOf(Tabs()->findChild<QWidget*>(QStringLiteral("frmAddresses")));
    QTabBar* bar = Tabs()->tabBar();
    ASSERT_GE(list, 0);
    ASSERT_LT(list, Tabs()->indexOf(run.Form));
    Arm("Cancel");  // no question is to come: one that does is seen
    if (AHide == THide::OtherMainTab) {
      ClickTab(bar, list);
      QApplication::processEvents();
      EXPECT_EQ(Stored(run.Typed), run.Before) << "written as the panel was hidden";
      ClickTab(bar, Tabs()->indexOf(run.Form));
      QApplication::processEvents();
    } else {
      QWidget* close = bar->tabButton(list, QTabBar::RightSide);
      ASSERT_NE(close, nullptr);
      QTest::mouseClick(close, Qt::LeftButton);
      QApplication::processEvents();
    }
    Disarm();
    EXPECT_EQ(FSaveAsked, QString()) << "asked as the panel was hidden";
    EXPECT_EQ(Stored(run.Typed), run.Before) << "written as the panel was hidden";
    EXPECT_EQ(Tabs()->currentWidget(), run.Form);
    EXPECT_TRUE(static_cast<TPluginForm*>(run.Form)->HasPendingChanges()) << "the typed value was dropped";
    if (auto* editor = qobject_cast<QLineEdit*>(run.Typed.last().Editor); editor && editor->isVisible())
      EXPECT_EQ(editor->text(), run.Typed.last().Typed);
    CloseForm(run.Form, AAnswer);
    EXPECT_EQ(Stored(run.Typed), QLatin1String(AAnswer) == u"Yes" ? run.Values : run.Before);
    CloseTabs();
  }

  void RunPageCase(const TEditedForm& AEntry, int AControl, const char* AAnswer, int ANumber) {
    SCOPED_TRACE(QStringLiteral("%1 page control %2 %3 case %4").arg(QLatin1String(AEntry.ObjectName)).arg(AControl).arg(QLatin1String(AAnswer)).arg(ANumber).toStdString());
    const TCase run = Start(AEntry, ANumber);
    ASSERT_NE(run.Form, nullptr);
    const QList<QTabWidget*> controls = PageControls(run.Form);
    ASSERT_LT(AControl, controls.size());
    QTabWidget* pages = controls[AControl];
    const int shown = pages->currentIndex();
    const int other = OtherPage(pages);
    Arm(AAnswer);
    ClickTab(pages->tabBar(), other);
    Disarm();
    EXPECT_EQ(FSaveAsked, UiText(QStringLiteral("AskSaveAction"))) << pages->objectName().toStdString();
    const QString answer = QLatin1String(AAnswer);
    EXPECT_EQ(pages->currentIndex(), answer == u"Cancel" ? shown : other);
    EXPECT_EQ(Stored(run.Typed), answer == u"Yes" ? run.Values : run.Before);
    EXPECT_EQ(static_cast<TPluginForm*>(run.Form)->HasPendingChanges(), answer == u"Cancel");
    CloseForm(run.Form, "No");
    EXPECT_EQ(Stored(run.Typed), answer == u"Yes" ? run.Values : run.Before);
    CloseTabs();
  }

  // The form's button AButton clicked with the fields typed; answers how many buttons the form shows.
  int RunButtonCase(const TEditedForm& AEntry, int AButton, const char* AAnswer, int ANumber) {
    const TCase run = Start(AEntry, ANumber);
    EXPECT_NE(run.Form, nullptr);
    if (!run.Form || run.Typed.isEmpty()) return 0;
    const QList<QAbstractButton*> buttons = Buttons(run.Form);
    if (AButton < buttons.size()) {
      QAbstractButton* button = buttons[AButton];
      SCOPED_TRACE(QStringLiteral("%1 button %2 \"%3\" %4 case %5")
                       .arg(QLatin1String(AEntry.ObjectName), button->objectName(), button->text(), QLatin1String(AAnswer))
                       .arg(ANumber)
                       .toStdString());
      TQVGridView* saved = SavedGrid(button);
      const QWidgetList windows = QApplication::topLevelWidgets();
      Arm(AAnswer);
      QTest::mouseClick(button, Qt::LeftButton);
      QTest::qWait(20);
      Disarm();
      // Stored after "Ja", or by a grid's "Speichern" where the value is in the grid's row (typed into its
      // cells or into a panel of the same rows, the click handing it on), unless the grid's rows are kept
      // until the form stores them.
      const bool yes = !FSaveAsked.isEmpty() && QLatin1String(AAnswer) == u"Yes";
      QStringList expected;
      for (int i = 0; i < run.Typed.size(); ++i) {
        const bool posted = saved && saved->RecordSet() == run.Typed[i].Rows && !saved->RecordSet()->TrackChanges();
        expected << (yes || posted ? run.Values[i] : run.Before[i]);
      }
      EXPECT_EQ(Stored(run.Typed), expected) << (saved ? saved->objectName().toStdString() : std::string()) << " asked: " << FSaveAsked.toStdString()
                                             << " / " << FOtherAsked.join(u'|').toStdString() << " / " << FOpened.join(u'|').toStdString();
      // Windows the button opened go again.
      for (QWidget* window : QApplication::topLevelWidgets())
        if (!windows.contains(window) && window->isVisible() && !qobject_cast<QMenu*>(window)) window->close();
      QApplication::processEvents();
    }
    const int count = buttons.size();
    if (Tabs()->indexOf(run.Form) >= 0) CloseForm(run.Form, "No");
    CloseTabs();
    return count;
  }

  QString FArmed;
  QString FSaveAsked;
  QStringList FOtherAsked;
  QStringList FOpened;
};

// The forms of the table that are no modal dialogs (a dialog hides nothing and its own buttons are the
// table's cases).
std::vector<const TEditedForm*> FormsWithPanels() {
  std::vector<const TEditedForm*> forms;
  for (const TEditedForm& form : EditedForms())
    if (!form.Dialog) forms.push_back(&form);
  return forms;
}

const char* const Answers[] = {"Cancel", "No", "Yes"};

TEST_P(HiddenPanelsUiTest, TypedValuesAndHiddenPanels) {
  int number = 0;
  for (const TEditedForm* form : FormsWithPanels())
    for (THide hide : {THide::OtherMainTab, THide::LeftTabClosed})
      for (const char* answer : Answers) {
        ASSERT_NO_FATAL_FAILURE(RunHiddenCase(*form, hide, answer, ++number));
      }
}

TEST_P(HiddenPanelsUiTest, TypedValuesAndOtherPages) {
  int number = 0;
  for (const TEditedForm* form : FormsWithPanels()) {
    // The form's page controls as they show with its fields typed.
    int controls = 0;
    {
      const TCase run = Start(*form, ++number);
      ASSERT_NE(run.Form, nullptr);
      controls = PageControls(run.Form).size();
      CloseForm(run.Form, "No");
      CloseTabs();
    }
    for (int control = 0; control < controls; ++control)
      for (const char* answer : Answers) {
        ASSERT_NO_FATAL_FAILURE(RunPageCase(*form, control, answer, ++number));
      }
  }
}

// Each button once, the answers taking turns over the buttons of a form.
TEST_P(HiddenPanelsUiTest, TypedValuesAndEveryButtonOfTheForm) {
  int number = 0;
  for (const TEditedForm* form : FormsWithPanels()) {
    int count = 1;
    for (int button = 0; button < count; ++button) {
      count = RunButtonCase(*form, button, Answers[button % 3], ++number);
      if (HasFatalFailure()) return;
    }
  }
}

// Sam's bonus of 250 typed into a new booking of "Konten" without Enter, then "Neuer Partner": the
// question comes before anything is stored or the dialog opens. "Abbrechen" keeps the booking typed and
// opens nothing, "Nein" drops it (and the next run pays Sam no 250.00), "Ja" books exactly 250.00 to Sam's
// account with the booking type "Bonus".
TEST_P(HiddenPanelsUiTest, TheBonusTypedForSamIsBookedOnlyAfterYes) {
  const TEditedForm* persons = nullptr;
  for (const TEditedForm& form : EditedForms())
    if (form.ObjectName == std::string("frmPluginPersons")) persons = &form;
  ASSERT_NE(persons, nullptr);
  const qint64 sam = EditedFormSteps::IdOf("adresses", "custnumber", "ORG-3");
  const qint64 bonus = EditedFormSteps::IdOf("nwm_payrecordtype", "descr", "Bonus");
  ASSERT_GT(sam, 0);
  const QString table = QStringLiteral("nwm_accountrecords");
  const auto bookings = [&] {
    return TableRows(FSession->Database(), table, {"adressid", "payrecordtypeid", "amount", "calcpassid"}).filter(QRegularExpression(QStringLiteral(" 250( |$)")));
  };
  ASSERT_EQ(bookings(), QStringList());
  for (const char* answer : Answers) {
    SCOPED_TRACE(answer);
    QWidget* form = Open(*persons);
    ASSERT_NE(form, nullptr);
    EditedFormSteps::NewBookingForSam(form);
    auto* grid = form->findChild<TQVGridView*>(QStringLiteral("gvtblAccount"));
    ASSERT_NE(grid, nullptr);
    ASSERT_NE(TypeInto(grid, grid->model()->rowCount() - 1, QStringLiteral("amount"), QStringLiteral("250")), nullptr);
    Arm(answer);
    QTest::mouseClick(form->findChild<QAbstractButton*>(QStringLiteral("btnNewPartner")), Qt::LeftButton);
    Disarm();
    EXPECT_EQ(FSaveAsked, UiText(QStringLiteral("AskSaveAction")));
    const QString said = QLatin1String(answer);
    EXPECT_EQ(FOpened, said == u"Cancel" ? QStringList() : QStringList{QStringLiteral("dlgNewPartner")}) << "the new partner's dialog";
    EXPECT_EQ(bookings(), said == u"Yes" ? QStringList{QStringLiteral("%1 %2 250 ").arg(sam).arg(bonus)} : QStringList());
    EXPECT_EQ(static_cast<TPluginForm*>(form)->HasPendingChanges(), said == u"Cancel");
    if (said == u"Cancel") SaveScreenshot(form, QStringLiteral("HiddenPanelsBonusKept_") + FLanguage);
    CloseForm(form, "No");
    if (said == u"No") {
      // The run of May, beside the client, pays Sam nothing of it.
      const THostProgramRun run = RunHostProgram(QStringLiteral("nwmhost"), {QStringLiteral("--db"), FTestDb->Url(), QStringLiteral("--user"), QStringLiteral("tester"),
                                                                             QStringLiteral("--today"), QStringLiteral("2024-05-02"), QStringLiteral("calc"),
                                                                             QStringLiteral("--to"), QStringLiteral("2024-05-31"), QStringLiteral("--future")});
      ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString() << run.Out.toStdString();
      EXPECT_EQ(bookings(), QStringList());
      for (const QString& payout : TableRows(FSession->Database(), QStringLiteral("nwm_payoutrecords"), {"addressid", "amount"}))
        EXPECT_FALSE(payout.startsWith(QStringLiteral("%1 ").arg(sam)) && qAbs(payout.section(u' ', 1).toDouble()) == 250) << payout.toStdString();
    }
  }
}

// "Kontoarten", row "Rücklage": "Max. Saldo" 8000 typed without Enter. Another main tab and back stores
// nothing and asks nothing; another page of the form asks, and "Nein" stores nothing. Then 0,002 with
// Enter (stored), 7000 typed without Enter and the tab to the left closed: nothing asked, "Rücklage" keeps
// 0,002, "Provisionskonto" keeps its empty maximum, the field still shows 7000. A click on
// "Provisionskonto" in the list asks: "Ja" stores 7000 into "Rücklage" alone.
TEST_P(HiddenPanelsUiTest, TheMaximumBalanceStaysWithItsAccountType) {
  {
    TClientSQL sql(FSession->Database(), QStringLiteral("nwm_accounttypes"), csaInsert);
    sql.AddField(QStringLiteral("descr"), QStringLiteral("Rücklage"));
    sql.AddField(QStringLiteral("accountfunction"), 1);
    sql.Execute();
  }
  const qint64 reserve = EditedFormSteps::IdOf("nwm_accounttypes", "descr", QStringLiteral("Rücklage"));
  const qint64 commission = EditedFormSteps::IdOf("nwm_accounttypes", "accountfunction", 0);
  const auto maxima = [&] {
    return QStringList{Stored(QStringLiteral("nwm_accounttypes"), QStringLiteral("maxbalance"), reserve),
                       Stored(QStringLiteral("nwm_accounttypes"), QStringLiteral("maxbalance"), commission)};
  };
  const QStringList empty = maxima();
  ChooseMenuEntry(*FWindow, T("Adressen", "Addresses"), T("Adressen", "Addresses"));
  QWidget* form = ChooseMenuEntry(*FWindow, T("Konfiguration", "Configuration"), T("Produkte", "Products"));
  ASSERT_NE(form, nullptr);
  ASSERT_EQ(form->objectName(), QStringLiteral("frmPluginPersonsConfig"));
  const auto typeMaximum = [&](const QString& AText) {
    EditedFormSteps::ShowPageOf(form, "gvAccountTypes");
    EditedFormSteps::ChooseRow(form, "gvAccountTypes", "id", reserve);
    auto* panel = form->findChild<TQVDetailViewer*>(QStringLiteral("gvAccountSettings"));
    return panel ? TypeIntoPanel(panel, QStringLiteral("maxbalance"), AText) : nullptr;
  };
  ASSERT_NE(typeMaximum(QStringLiteral("8000")), nullptr);
  QTabBar* main = Tabs()->tabBar();
  Arm("Cancel");
  ClickTab(main, 0);
  EXPECT_EQ(maxima(), empty) << "written as another main tab showed";
  ClickTab(main, Tabs()->indexOf(form));
  Disarm();
  EXPECT_EQ(FSaveAsked, QString());
  EXPECT_EQ(maxima(), empty) << "written as the form showed again";
  QTabWidget* pages = form->findChild<QTabWidget*>(QStringLiteral("PageControl"));
  ASSERT_NE(pages, nullptr);
  const int accountTypes = pages->currentIndex();
  Arm("No");
  ClickTab(pages->tabBar(), accountTypes == 0 ? 1 : 0);
  Disarm();
  EXPECT_EQ(FSaveAsked, UiText(QStringLiteral("AskSaveAction")));
  EXPECT_NE(pages->currentIndex(), accountTypes);
  EXPECT_EQ(maxima(), empty) << "written as the page changed";

  QLineEdit* maximum = typeMaximum(T("0,002", "0.002"));
  ASSERT_NE(maximum, nullptr);
  QTest::keyClick(maximum, Qt::Key_Return);
  const QStringList small{QStringLiteral("0.002"), empty[1]};
  ASSERT_EQ(maxima(), small);
  maximum->selectAll();
  QTest::keyClicks(maximum, QStringLiteral("7000"));
  Arm("Cancel");
  QTest::mouseClick(main->tabButton(0, QTabBar::RightSide), Qt::LeftButton);
  QApplication::processEvents();
  Disarm();
  EXPECT_EQ(FSaveAsked, QString());
  EXPECT_EQ(Tabs()->currentWidget(), form);
  EXPECT_EQ(maxima(), small) << "written as the tab to the left closed";
  EXPECT_EQ(maximum->text(), QStringLiteral("7000"));

  // The clerk clicks "Provisionskonto" in the list: the question first; "Abbrechen" stays on "Rücklage"
  // with 7000 typed, "Ja" stores 7000 into "Rücklage" and then shows "Provisionskonto" as it was.
  auto* list = form->findChild<TQVGridView*>(QStringLiteral("gvAccountTypes"));
  ASSERT_NE(list, nullptr);
  const auto clickCommission = [&] {
    for (int row = 0; row < list->model()->rowCount(); ++row)
      if (list->RecordSet()->Value(row, QStringLiteral("id")).toLongLong() == commission)
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(row, Column(list, QStringLiteral("descr")))).center());
    QApplication::processEvents();
  };
  for (const char* answer : {"Cancel", "Yes"}) {
    SCOPED_TRACE(answer);
    Arm(answer);
    clickCommission();
    Disarm();
    EXPECT_EQ(FSaveAsked, UiText(QStringLiteral("AskSaveAction")));
    const bool yes = QLatin1String(answer) == u"Yes";
    EXPECT_EQ(list->RecordSet()->Value(list->currentIndex().row(), QStringLiteral("id")).toLongLong(), yes ? commission : reserve);
    EXPECT_EQ(maxima(), yes ? (QStringList{QStringLiteral("7000"), empty[1]}) : small);
  }
  CloseForm(form, "No");
  EXPECT_EQ(maxima(), (QStringList{QStringLiteral("7000"), empty[1]}));
}

// "Adressen › Neue Adresse...": a name typed and Esc pressed in its field undoes the typing and nothing
// else; the dialog stays whole. A name confirmed with Tab, then Esc in the next field: the dialog's
// question, "Abbrechen" keeps it open, and OK stores the address (no "already stored").
TEST_P(HiddenPanelsUiTest, TheNewAddressDialogAfterEsc) {
  bool ran = false;
  QStringList shown;
  QTimer watch;
  watch.setInterval(20);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<TQVNewAddressDialog*>(QApplication::activeModalWidget());
    if (ran || !dialog) return;
    ran = true;
    watch.stop();
    // The dialog the clerk's window (a late activation of the main window must not take the keys).
    const auto activate = [dialog] {
      if (QApplication::activeWindow() == dialog) return;
      dialog->activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
    };
    QTest::qWait(20);
    activate();
    TQVFieldEdit* name = dialog->Fields()->FieldEdit(QStringLiteral("name"));
    ASSERT_NE(name, nullptr);
    auto* editor = qobject_cast<QLineEdit*>(name->Editor());
    ASSERT_NE(editor, nullptr);
    editor->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(editor, QStringLiteral("Weiss"));
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(editor->text(), QString());
    for (const QString& field : dialog->Fields()->ShownFields()) EXPECT_TRUE(dialog->Fields()->FieldEdit(field)->Editor()->isEnabled()) << field.toStdString();
    activate();
    editor->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(editor, QStringLiteral("Weiss"));
    QTest::keyClick(editor, Qt::Key_Tab);
    EXPECT_FALSE(editor->hasFocus());
    Arm("Cancel");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    Disarm();
    EXPECT_EQ(FSaveAsked, UiText(QStringLiteral("AskSave")));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(editor->text(), QStringLiteral("Weiss"));
    SaveScreenshot(dialog, QStringLiteral("HiddenPanelsNewAddressAfterEsc_") + FLanguage);
    QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    if (dialog->isVisible()) {
      shown << dialog->ErrorLabel()->text();
      dialog->done(QDialog::Rejected);
    }
  });
  watch.start();
  ChooseMenuEntry(*FWindow, T("Adressen", "Addresses"), T("Neue Adresse...", "New address..."));
  EXPECT_TRUE(ran) << "the dialog did not open";
  EXPECT_EQ(shown, QStringList());
  EXPECT_EQ(Stored(QStringLiteral("adresses"), QStringLiteral("name"), QStringLiteral("Weiss"), QStringLiteral("name")), QStringLiteral("Weiss"));
}

// "Vertrieb / Kommissionen", line 2's "Zuordnen" pop-up: 900 typed into "Eingang Betrag" without Enter,
// then the tab to the left of the form closed: nothing asked, nothing stored, the amount still typed in
// the pop-up; closing the form asks, and "Nein" leaves the line as imported.
TEST_P(HiddenPanelsUiTest, TheCommissionPopUpKeepsItsAmountWhenATabToTheLeftCloses) {
  ImportAprilStatement();
  const QString table = QStringLiteral("nwmgc_commissions");
  const QStringList fields{"id", "amountincome", "amount"};
  const QStringList imported = TableRows(FSession->Database(), table, fields);
  ChooseMenuEntry(*FWindow, T("Adressen", "Addresses"), T("Adressen", "Addresses"));
  auto* form = static_cast<TfrmCalvaneContractBookings*>(
      ChooseForm<QWidget>(*FWindow, T("Vertrieb", "Sales"), T("Kommissionen", "Commissions"), QStringLiteral("frmCalvaneContractBookings")));
  ASSERT_NE(form, nullptr);
  TQVGridView* list = form->CommissionList();
  for (int row = 0; row < list->model()->rowCount(); ++row)
    if (list->RecordSet()->Value(row, QStringLiteral("id")).toLongLong() == 2) list->setCurrentIndex(list->model()->index(row, 1));
  QApplication::processEvents();
  QTest::mouseClick(list->UserButton(0), Qt::LeftButton);
  QApplication::processEvents();
  ASSERT_NE(form->ListPopUp(), nullptr);
  QLineEdit* amount = TypeIntoPanel(form->ListPopUp()->Details(), QStringLiteral("amountincome"), QStringLiteral("900"));
  ASSERT_NE(amount, nullptr);
  ActivateWindow();
  Arm("Cancel");
  QTest::mouseClick(Tabs()->tabBar()->tabButton(0, QTabBar::RightSide), Qt::LeftButton);
  QApplication::processEvents();
  Disarm();
  EXPECT_EQ(FSaveAsked, QString());
  EXPECT_EQ(Tabs()->currentWidget(), form);
  EXPECT_EQ(TableRows(FSession->Database(), table, fields), imported);
  EXPECT_TRUE(form->HasPendingChanges()) << "the typed amount was dropped";
  EXPECT_EQ(amount->text(), QStringLiteral("900"));
  CloseForm(form, "No");
  EXPECT_EQ(TableRows(FSession->Database(), table, fields), imported);
}

INSTANTIATE_TEST_SUITE_P(Languages, HiddenPanelsUiTest, ::testing::Values("de", "en"));

// A user who may only read addresses starts the client as nwmclient does, its start page shown: no
// refusal comes up (any message box fails the test).
class AddressReaderUiTest : public HiddenPanelsUiTest {
protected:
  QString Login() const override { return QStringLiteral("reader"); }
  void AddUsers() override {
    TDatabase& db = HostDatabaseRef();
    const qint64 reader = TUserAccess::AddUser(db, QStringLiteral("reader"), false);
    const TRightDeclaration right = TUserRights::Parse(QStringLiteral("Read addresses"));
    ASSERT_GT(right.ID, 0);
    TUserAccess::Grant(db, reader, right.Module, right.ID);
  }
};

TEST_P(AddressReaderUiTest, TheClientStartsWithoutARefusal) {
  FWindow->ShowStartPage();
  QTest::qWait(300);  // the start page's lists read after they were painted
  SaveScreenshot(FWindow.get(), QStringLiteral("AddressReaderStart_") + FLanguage);
  ChooseMenuEntry(*FWindow, T("Adressen", "Addresses"), T("Adressen", "Addresses"));
  QTest::qWait(100);
}

INSTANTIATE_TEST_SUITE_P(Languages, AddressReaderUiTest, ::testing::Values("de", "en"));

}  // namespace
