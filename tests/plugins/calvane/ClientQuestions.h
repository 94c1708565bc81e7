#pragma once
// The client as a clerk meets it for the tests of its questions (offscreen, in German and English, on the
// example organisation with the rows of EditedForms.h): the client's real message boxes come up and are
// answered by a click on their buttons, so the focus leaves the form as it does on a desktop. The table of
// cases walks the forms of EditedForms.h: each form opened from its menu entry, its fields typed without
// Enter, then a trigger, its question answered, and the database read while the question is open and after.
#include "plugins/src/generalcalc-ui/_frmCalvaneContractBookings.h"
#include "plugins/src/generalcalc-ui/_frmCommissionToContractAssignment.h"
#include "plugins/src/generalcalc-ui/_frmPluginCalvaneFixedCalcRec.h"

#include "host/data/ClientSQL.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/UserAccess.h"
#include "host/framework/UserRights.h"
#include "host/framework/ScriptedMessageService.h"
#include "host/ui/DataImportDialog.h"
#include "host/ui/PluginForm.h"
#include "host/ui/PluginFormTabs.h"
#include "host/ui/QVDetailViewer.h"
#include "host/ui/QVFieldEdit.h"
#include "host/ui/QtMessageService.h"
#include "host/ui/SmallWidgets.h"
#include "host/ui/UiTexts.h"

#include "host/apps/HostProgram.h"

#include "CalvaneGridUi.h"
#include "EditedForms.h"
#include "ExampleClient.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

inline void PrintTo(const QString& AText, std::ostream* AOut) { *AOut << '"' << AText.toStdString() << '"'; }

enum class TTrigger { TabClose, WindowClose, MenuOpen, LanguageSwitch, FocusToButton };

// A field typed in one case: where it is stored (the row whose Key holds KeyValue), what it held and what
// was typed.
struct TTyped {
  QString Table;
  QString Field;
  QString Key = QStringLiteral("id");
  QVariant KeyValue;
  QString Before;
  QString Typed;
  QWidget* Editor = nullptr;  // the editor the text was typed into
  TQVCustomRecordSet* Rows = nullptr;
};

class ClientQuestionsUiTest : public ::testing::TestWithParam<const char*>, protected TExampleClient {
protected:
  static void SetUpTestSuite() { EnsureWidgetApplication("test_ClientQuestionsUi"); }
  void SetUp() override {
    const QString language = QLatin1String(GetParam());
    StartExampleClient(language,
                       language == u"de" ? QStringLiteral("examples/organisation/de/organisation.qvxml")
                                         : QStringLiteral("examples/organisation/organisation.qvxml"),
                       QSize(1200, 760), Login(), [this] { AddUsers(); });
    if (HasFatalFailure()) return;
    // The client's own message boxes, as the desktop shows them.
    FSession->Main().SetMessages(std::make_unique<TQtMessageService>());
    FMessages = nullptr;
    if (Login() == u"tester") SeedEditedForms(FSession->Database());
    ActivateWindow();
    // Any message box comes here: answered as the case expects, else refused and reported.
    FAnswerer.setInterval(20);
    QObject::connect(&FAnswerer, &QTimer::timeout, [this] { AnswerOpenQuestion(); });
    FAnswerer.start();
  }
  void TearDown() override {
    FAnswerer.stop();
    StopExampleClient();
  }
  // The user the client runs as, made with his rights by AddUsers.
  virtual QString Login() const { return QStringLiteral("tester"); }
  virtual void AddUsers() {}
  bool German() const { return FLanguage == u"de"; }
  QString T(const char* ADe, const char* AEn) const { return QString::fromUtf8(German() ? ADe : AEn); }
  // The stored value of a row's field, as text (the row whose AKey holds AValue).
  QString Stored(const QString& ATable, const QString& AField, const QVariant& AValue, const QString& AKey = QStringLiteral("id")) {
    TClientSQL sql(FSession->Database(), ATable, csaSelect);
    sql.AddField(AField);
    sql.Filters().AddFilter(AKey, AValue);
    sql.Execute();
    return sql.Rows().isEmpty() ? QStringLiteral("<none>") : sql.Rows().first().first().toString();
  }
  QStringList Stored(const QList<TTyped>& ATyped) {
    QStringList values;
    for (const TTyped& typed : ATyped) values << Stored(typed.Table, typed.Field, typed.KeyValue, typed.Key);
    return values;
  }
  void ActivateWindow() {
    FWindow->show();
    FWindow->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(FWindow.get()));
  }
  void ReopenWindow() {
    FWindow = std::make_unique<TClientMainWindow>(*FSession);
    FWindow->resize(1200, 760);
    ActivateWindow();
  }
  QTabWidget* Tabs() const { return FWindow->findChild<QTabWidget*>(); }

  // The next message box is answered by clicking AButton (a UiText key: "Yes", "No", "Cancel"), AWhileOpen
  // run first while it is shown.
  void ExpectQuestion(const char* AButton, std::function<void(QMessageBox*)> AWhileOpen = {}) {
    FExpected = QLatin1String(AButton);
    FWhileOpen = std::move(AWhileOpen);
    FAsked.clear();
  }
  // Waits until the question expected was answered; its text.
  QString Answered() {
    for (int i = 0; i < 250 && !FExpected.isEmpty(); ++i) QTest::qWait(20);
    EXPECT_TRUE(FExpected.isEmpty()) << "no question came";
    FExpected.clear();
    QApplication::processEvents();
    // The desktop gives the window back its activation once the question is gone.
    if (FWindow->isVisible()) {
      FWindow->activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(FWindow.get()));
    }
    return FAsked;
  }
  virtual void AnswerOpenQuestion() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible() || FAnswering) return;
    FAnswering = true;
    const QString asked = box->text();
    QString wanted = FExpected;
    if (wanted.isEmpty()) {
      ADD_FAILURE() << "unexpected question: " << asked.toStdString();
      wanted = box->button(QMessageBox::Cancel) ? QStringLiteral("Cancel") : QStringLiteral("OK");
    } else {
      FAsked = asked;
    }
    // Cleared before the callback, which may expect the question that follows this one.
    FExpected.clear();
    const std::function<void(QMessageBox*)> whileOpen = std::exchange(FWhileOpen, nullptr);
    if (whileOpen) whileOpen(box);
    QAbstractButton* button = nullptr;
    for (QAbstractButton* candidate : box->buttons())
      if (QString(candidate->text()).remove(u'&') == UiText(wanted)) button = candidate;
    if (!button) {
      QStringList texts;
      for (QAbstractButton* candidate : box->buttons()) texts << candidate->text();
      ADD_FAILURE() << "no button " << wanted.toStdString() << " (" << UiText(wanted).toStdString() << ") on: " << asked.toStdString() << " "
                    << texts.join(u',').toStdString();
      box->reject();
    } else {
      QTest::mouseClick(button, Qt::LeftButton);
    }
    FAnswering = false;
  }

  // The form as the clerk opens it: its menu entry, then its way from what the entry shows (a dialog is
  // closed again when this returns).
  QWidget* Open(const TEditedForm& AForm) {
    const int language = German() ? 0 : 1;
    QWidget* form = ChooseMenuEntry(*FWindow, QString::fromUtf8(AForm.Menu[language]), QString::fromUtf8(AForm.Entry[language]));
    if (form && AForm.Reach) form = AForm.Reach(form);
    QApplication::processEvents();
    if (AForm.Dialog) return nullptr;
    EXPECT_NE(form, nullptr);
    if (form) EXPECT_EQ(form->objectName().toStdString(), AForm.ObjectName);
    return form && form->objectName() == QLatin1String(AForm.ObjectName) ? form : nullptr;
  }

  // Clicks into the cell and types AText into its editor, without Enter.
  static QLineEdit* TypeInto(TQVGridView* AGrid, int ARow, const QString& AField, const QString& AText) {
    const QModelIndex cell = AGrid->model()->index(ARow, Column(AGrid, AField));
    AGrid->setFocus(Qt::MouseFocusReason);
    AGrid->setCurrentIndex(cell);
    AGrid->edit(cell);
    auto* editor = qobject_cast<QLineEdit*>(AGrid->OpenCellEditor());
    if (!editor) return nullptr;
    editor->setFocus();
    editor->selectAll();
    QTest::keyClicks(editor, AText);
    return editor;
  }
  // Clicks into the viewer's field (its window made the user's first) and types AText, without Enter.
  static QLineEdit* TypeIntoPanel(TQVDetailViewer* AViewer, const QString& AField, const QString& AText) {
    TQVFieldEdit* edit = AViewer->FieldEdit(AField);
    auto* editor = edit ? qobject_cast<QLineEdit*>(edit->Editor()) : nullptr;
    if (!editor || !editor->isEnabled() || !editor->isVisible()) return nullptr;
    if (QApplication::activeWindow() != editor->window()) {
      editor->window()->activateWindow();
      if (!QTest::qWaitForWindowActive(editor->window())) return nullptr;
    }
    editor->setFocus(Qt::MouseFocusReason);
    editor->selectAll();
    QTest::keyClicks(editor, AText);
    return editor;
  }

  // One value of each typed field: what it held before, or what was typed.
  static QStringList Values(const QList<TTyped>& ATyped, QString TTyped::*AValue) {
    QStringList values;
    for (const TTyped& one : ATyped) values << one.*AValue;
    return values;
  }
  // Types the form's fields as its entry says; what was typed where.
  QList<TTyped> TypeFields(QWidget* AForm, const TEditedForm& AEntry, int ACase) {
    QList<TTyped> typed;
    for (const TTypedField& field : AEntry.Fields) {
      if (field.Before) field.Before(AForm);
      TTyped one;
      one.Field = QLatin1String(field.Field);
      one.Typed = QLatin1String(field.Typed) + QString::number(ACase);
      // A row not stored yet (a dialog's new row) is found by the value typed.
      const auto rowAt = [&](TQVCustomRecordSet* ARows, int ARow) {
        one.Rows = ARows;
        one.Table = ARows->SchemaName();
        one.KeyValue = ARows->Value(ARow, QStringLiteral("id")).toLongLong();
        if (one.KeyValue.toLongLong() <= 0) {
          one.Key = one.Field;
          const int field = ARows->IndexOfField(one.Field);
          one.KeyValue = field >= 0 && ARows->Field(field).Type == TDbType::Float ? QVariant(one.Typed.toDouble()) : QVariant(one.Typed);
        }
        one.Before = Stored(one.Table, one.Field, one.KeyValue, one.Key);
      };
      if (field.Where == TTypedField::Cell) {
        auto* grid = AForm->findChild<TQVGridView*>(QLatin1String(field.Holder));
        EXPECT_NE(grid, nullptr) << field.Holder;
        if (!grid || grid->model()->rowCount() == 0) return {};
        const int row = qMax(0, grid->currentIndex().row());
        rowAt(grid->RecordSet(), row);
        one.Editor = TypeInto(grid, row, one.Field, one.Typed);
      } else if (field.Where == TTypedField::Panel) {
        auto* viewer = AForm->findChild<TQVDetailViewer*>(QLatin1String(field.Holder));
        EXPECT_NE(viewer, nullptr) << field.Holder;
        if (!viewer || !viewer->RecordSet()) return {};
        rowAt(viewer->RecordSet(), viewer->RecordSet()->RecNo());
        one.Editor = TypeIntoPanel(viewer, one.Field, one.Typed);
      } else {
        auto* holder = AForm->findChild<QWidget*>(QLatin1String(field.Holder));
        EXPECT_NE(holder, nullptr) << field.Holder;
        if (!holder || !field.StoredAt) return {};
        const TStoredAt at = field.StoredAt(AForm);
        one.Table = at.Table;
        one.Key = at.Key;
        one.KeyValue = at.Value;
        one.Before = Stored(one.Table, one.Field, one.KeyValue, one.Key);
        auto* editor = qobject_cast<QLineEdit*>(holder) ? qobject_cast<QLineEdit*>(holder) : holder->findChild<QLineEdit*>();
        if (editor && QApplication::activeWindow() != holder->window()) {
          holder->window()->activateWindow();
          if (!QTest::qWaitForWindowActive(holder->window())) editor = nullptr;
        }
        if (editor) {
          holder->setFocus(Qt::MouseFocusReason);
          editor->selectAll();
          QTest::keyClicks(holder, one.Typed);
        }
        one.Editor = editor;
      }
      EXPECT_NE(one.Editor, nullptr) << "nothing to type into: " << field.Holder << " " << field.Field;
      if (!one.Editor) return {};
      typed << one;
    }
    return typed;
  }

  // A button of the form in the window of AEditor, outside the editor's grid or panel (or the editor of its
  // own), that takes the focus on a click (else another such widget).
  static QWidget* ButtonOf(QWidget* AForm, QWidget* AEditor) {
    QWidget* holder = AEditor->parentWidget();
    while (holder && !qobject_cast<TQVGridView*>(holder) && !qobject_cast<TQVDetailViewer*>(holder)) holder = holder->parentWidget();
    if (!holder) holder = AEditor->focusProxy() ? AEditor->focusProxy() : AEditor->parentWidget();
    const auto fits = [&](QWidget* AWidget) {
      return AWidget->isVisible() && AWidget->isEnabled() && (AWidget->focusPolicy() & Qt::ClickFocus) && AWidget->window() == AEditor->window() &&
             holder && !holder->isAncestorOf(AWidget) && AWidget != holder && !qobject_cast<QTabWidget*>(AWidget) &&
             !qobject_cast<QTabBar*>(AWidget);
    };
    for (QAbstractButton* button : AForm->findChildren<QAbstractButton*>())
      if (fits(button)) return button;
    for (QWidget* widget : AForm->findChildren<QWidget*>())
      if (fits(widget)) return widget;
    return holder;
  }

  // One case: the form's fields typed without Enter, then ATrigger, the question answered by AAnswer. What
  // the database holds while it is open and after; the client left as it was found.
  void RunCase(const TEditedForm& AEntry, TTrigger ATrigger, const char* AAnswer, int ACase) {
    SCOPED_TRACE(QStringLiteral("%1 %2 %3 case %4")
                     .arg(QLatin1String(AEntry.ObjectName), QLatin1String(AEntry.Fields.back().Field), QLatin1String(AAnswer))
                     .arg(ACase)
                     .toStdString());
    QWidget* form = Open(AEntry);
    ASSERT_NE(form, nullptr);
    const QList<TTyped> typed = TypeFields(form, AEntry, ACase);
    ASSERT_EQ(typed.size(), int(AEntry.Fields.size()));
    const QStringList before = Values(typed, &TTyped::Before), typedValues = Values(typed, &TTyped::Typed);
    ASSERT_EQ(Stored(typed), before) << "written as typed";
    QWidget* last = typed.last().Editor;
    ASSERT_TRUE(last->hasFocus());

    if (ATrigger == TTrigger::FocusToButton) {
      // The focus goes to a button as a click gives it: no question, nothing written; the value waits in
      // its row, unstored.
      QWidget* button = ButtonOf(form, last);
      ASSERT_NE(button, nullptr);
      button->setFocus(Qt::MouseFocusReason);
      QApplication::processEvents();
      EXPECT_EQ(Stored(typed), before);
      EXPECT_TRUE(typed.last().Rows->Modified());
      if (ACase == 1) SaveScreenshot(form, QStringLiteral("ClientQuestionHeldRow_") + FLanguage);
    } else if (ATrigger == TTrigger::MenuOpen) {
      // A menu of the menu bar opened and closed again: no question, nothing written, the text still typed.
      FWindow->activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(FWindow.get()));
      QMenu* menu = FWindow->menuBar()->actions().first()->menu();
      ASSERT_NE(menu, nullptr);
      menu->popup(FWindow->mapToGlobal(QPoint(10, 30)));
      QTest::qWait(50);
      EXPECT_EQ(Stored(typed), before) << "written as the menu opened";
      menu->hide();
      QApplication::processEvents();
      EXPECT_EQ(Stored(typed), before) << "written as the menu closed";
      ASSERT_GE(Tabs()->indexOf(form), 0);
    }

    QStringList whileOpen;
    ExpectQuestion(AAnswer, [&](QMessageBox*) { whileOpen = Stored(typed); });
    const QString other = German() ? QStringLiteral("en") : QStringLiteral("de");
    const QString question = UiText(ATrigger == TTrigger::LanguageSwitch ? QStringLiteral("Grid.AskCommitEditor") : QStringLiteral("AskSave"));
    switch (ATrigger) {
      case TTrigger::TabClose:
      case TTrigger::MenuOpen:
      case TTrigger::FocusToButton: FWindow->Forms().Close(Tabs()->indexOf(form)); break;
      case TTrigger::WindowClose: FWindow->close(); break;
      case TTrigger::LanguageSwitch: FWindow->findChild<QAction*>(QStringLiteral("actLanguage_") + other)->trigger(); break;
    }
    EXPECT_EQ(Answered(), question);
    EXPECT_EQ(whileOpen, before) << "written while the question was open";
    const QString answer = QLatin1String(AAnswer);
    const bool windowGone = ATrigger == TTrigger::WindowClose && answer != u"Cancel";
    if (answer == u"Cancel") {
      ASSERT_TRUE(FWindow->isVisible());
      ASSERT_GE(Tabs()->indexOf(form), 0);
      EXPECT_EQ(Stored(typed), before);
      if (ATrigger != TTrigger::FocusToButton) {
        // Back in its editor, the text as typed, still unwritten.
        auto* editor = qobject_cast<QLineEdit*>(last);
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->text(), typed.last().Typed);
        EXPECT_TRUE(editor->isVisible());
      } else {
        EXPECT_TRUE(typed.last().Rows->Modified());
      }
    } else if (ATrigger != TTrigger::LanguageSwitch || answer == u"No") {
      EXPECT_EQ(Stored(typed), answer == u"Yes" ? typedValues : before);
    }
    if (windowGone) {
      EXPECT_FALSE(FWindow->isVisible());
      ReopenWindow();
      return;
    }
    if (ATrigger == TTrigger::LanguageSwitch && answer != u"Cancel") {
      FWindow->findChild<QAction*>(QStringLiteral("actLanguage_") + FLanguage)->trigger();
      QApplication::processEvents();
    }
    // The form closed as the case's answer says: after "Ja" to the language's question the values wait in
    // the form (a form that stores on saving) or are stored, and "Ja" to its question stores them all;
    // after "Abbrechen" they are dropped with "Nein".
    if (const int tab = Tabs()->indexOf(form); tab >= 0) {
      const bool pending = static_cast<TPluginForm*>(form)->HasPendingChanges();
      const char* closing = answer == u"Yes" ? "Yes" : "No";
      if (pending) ExpectQuestion(closing);
      EXPECT_TRUE(FWindow->Forms().Close(tab));
      if (pending) {
        EXPECT_EQ(Answered(), UiText(QStringLiteral("AskSave")));
      }
    }
    EXPECT_EQ(Stored(typed), answer == u"Yes" ? typedValues : before);
  }

  // A dialog's case: run while the dialog, opened from its menu entry, is open (its own closing in place of
  // the tab's and the window's).
  void RunDialogCase(const TEditedForm& AEntry, TTrigger ATrigger, const char* AAnswer, int ACase) {
    SCOPED_TRACE(QStringLiteral("%1 %2 %3 case %4")
                     .arg(QLatin1String(AEntry.ObjectName), QLatin1String(AEntry.Fields.back().Field), QLatin1String(AAnswer))
                     .arg(ACase)
                     .toStdString());
    bool ran = false;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (ran || !dialog || dialog->objectName() != QLatin1String(AEntry.ObjectName)) return;
      ran = true;
      watch.stop();
      QPointer<QDialog> open(dialog);
      // Typed once the dialog is the active window with its first focus given.
      EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
      QTest::qWait(20);
      DialogCase(dialog, AEntry, ATrigger, AAnswer, ACase);
      if (open && open->isVisible()) open->done(QDialog::Rejected);  // a case that stopped early
    });
    watch.start();
    Open(AEntry);
    EXPECT_TRUE(ran) << "the dialog did not open";
  }
  void DialogCase(QDialog* ADialog, const TEditedForm& AEntry, TTrigger ATrigger, const char* AAnswer, int ACase) {
    const QList<TTyped> typed = TypeFields(ADialog, AEntry, ACase);
    ASSERT_EQ(typed.size(), int(AEntry.Fields.size()));
    const QStringList before = Values(typed, &TTyped::Before), typedValues = Values(typed, &TTyped::Typed);
    ASSERT_EQ(Stored(typed), before) << "written as typed";
    QWidget* last = typed.last().Editor;
    ASSERT_TRUE(last->hasFocus());
    auto* cancel = ADialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel);
    ASSERT_NE(cancel, nullptr);
    if (ATrigger == TTrigger::FocusToButton) {
      QWidget* button = ButtonOf(ADialog, last);
      ASSERT_NE(button, nullptr);
      button->setFocus(Qt::MouseFocusReason);
      QApplication::processEvents();
      EXPECT_EQ(Stored(typed), before);
    }
    QStringList whileOpen;
    ExpectQuestion(AAnswer, [&](QMessageBox*) { whileOpen = Stored(typed); });
    if (ATrigger == TTrigger::WindowClose)
      ADialog->close();
    else
      QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_EQ(Answered(), UiText(QStringLiteral("AskSave")));
    EXPECT_EQ(whileOpen, before) << "written while the question was open";
    const QString answer = QLatin1String(AAnswer);
    if (answer == u"Cancel") {
      ASSERT_TRUE(ADialog->isVisible());
      EXPECT_EQ(Stored(typed), before);
      if (ATrigger != TTrigger::FocusToButton) {
        auto* editor = qobject_cast<QLineEdit*>(last);
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->text(), typed.last().Typed);
      }
      // Closed with "Nein": nothing of it stored.
      ExpectQuestion("No");
      QTest::mouseClick(cancel, Qt::LeftButton);
      EXPECT_EQ(Answered(), UiText(QStringLiteral("AskSave")));
    }
    QString shown;
    if (auto* error = ADialog->findChild<QLabel*>(QStringLiteral("lblError")); error && error->isVisibleTo(ADialog)) shown = error->text();
    EXPECT_FALSE(ADialog->isVisible()) << shown.toStdString();
    EXPECT_EQ(Stored(typed), answer == u"Yes" ? typedValues : before);
  }

  void RunTable(TTrigger ATrigger) {
    int number = 0;
    for (const TEditedForm& form : EditedForms())
      for (const char* answer : {"Cancel", "No", "Yes"}) {
        ++number;
        if (form.Dialog) {
          // A modal dialog keeps the menu bar and the language menu out of reach.
          if (ATrigger == TTrigger::MenuOpen || ATrigger == TTrigger::LanguageSwitch) continue;
          ASSERT_NO_FATAL_FAILURE(RunDialogCase(form, ATrigger, answer, number));
        } else {
          ASSERT_NO_FATAL_FAILURE(RunCase(form, ATrigger, answer, number));
        }
        if (HasFatalFailure()) return;
      }
  }

  // April's statement through "Import / Kommissionen...", its questions answered as scripted.
  void ImportAprilStatement() {
    auto scripted = std::make_unique<TScriptedMessageService>();
    FSession->Main().SetMessages(std::move(scripted));
    ImportCommissionFile(TestDatabase::SourcePath(QStringLiteral("examples/organisation/statement-5.4.xml")));
    FSession->Main().SetMessages(std::make_unique<TQtMessageService>());
    ActivateWindow();
  }

  QTimer FAnswerer;
  QString FExpected;
  QString FAsked;
  std::function<void(QMessageBox*)> FWhileOpen;
  bool FAnswering = false;
};
