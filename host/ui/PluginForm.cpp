#include "host/ui/PluginForm.h"

#include "host/data/QVCustomRecordSet.h"
#include "host/framework/MainInterface.h"
#include "host/framework/WorkState.h"
#include "host/ui/FormErrors.h"
#include "host/ui/QVDetailViewer.h"
#include "host/ui/QVFieldEdit.h"
#include "host/ui/QVGridView.h"
#include "host/ui/UiTexts.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>

TPluginForm::TPluginForm(TClientPluginBaseGUI* APlugin, QWidget* AParent) : QWidget(AParent), FPlugin(APlugin) {}

TPluginForm::~TPluginForm() = default;

void TPluginForm::SetFormClass(const QString& AModuleGUID, const QString& AClassName) {
  FModuleGUID = AModuleGUID;
  FClassName = AClassName;
}

void TPluginForm::Shown() {
  const bool first = !FWasShown;
  FWasShown = true;
  // A form shown again reads its rows again; with a change not stored yet it stays as the clerk left it:
  // the change belongs to the row it was made in, and a read would drop it or move it to another row.
  if (!first && HasPendingChanges()) return;
  AfterShow(first);
  WatchPageControls();
}

void TPluginForm::WatchPageControls() {
  const auto own = [this](QWidget* AWidget) {
    for (QWidget* parent = AWidget->parentWidget(); parent; parent = parent->parentWidget())
      if (dynamic_cast<TPluginForm*>(parent)) return parent == this;
    return false;
  };
  for (QTabWidget* pages : findChildren<QTabWidget*>()) {
    if (!own(pages) || pages->property("nwmWatched").toBool()) continue;
    pages->setProperty("nwmWatched", true);
    pages->installEventFilter(this);
    pages->tabBar()->installEventFilter(this);
  }
}

bool TPluginForm::eventFilter(QObject* AWatched, QEvent* AEvent) {
  auto* bar = qobject_cast<QTabBar*>(AWatched);
  bool switching = false;
  if (bar && AEvent->type() == QEvent::MouseButtonPress) {
    const auto* mouse = static_cast<QMouseEvent*>(AEvent);
    const int tab = bar->tabAt(mouse->position().toPoint());
    switching = mouse->button() == Qt::LeftButton && tab >= 0 && tab != bar->currentIndex() && bar->isTabEnabled(tab);
  } else if (bar && AEvent->type() == QEvent::Wheel) {
    // A wheel over the tabs leafs through the pages: not while anything is pending.
    if (HasPendingChanges()) return true;
  } else if (AEvent->type() == QEvent::KeyPress && (bar || qobject_cast<QTabWidget*>(AWatched))) {
    const auto* key = static_cast<QKeyEvent*>(AEvent);
    const bool control = key->modifiers() & Qt::ControlModifier;
    switching = control ? (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab || key->key() == Qt::Key_PageUp || key->key() == Qt::Key_PageDown)
                        : bar && (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right || key->key() == Qt::Key_Up || key->key() == Qt::Key_Down ||
                                  key->key() == Qt::Key_Home || key->key() == Qt::Key_End);
  }
  if (switching && HasPendingChanges() && !AskSaveChanges(UiText(QStringLiteral("AskSaveAction")))) return true;
  return QWidget::eventFilter(AWatched, AEvent);
}

void TPluginForm::AddGlobalMenuEntry(TGlobalMenuEntry AEntry) {
  FMenuEntries.append(std::move(AEntry));
  if (OnGlobalMenusChanged) OnGlobalMenusChanged();
}

void TPluginForm::SetGlobalMenuVisible(const QString& AIdentifier, bool AVisible) {
  for (TGlobalMenuEntry& entry : FMenuEntries)
    if (entry.Identifier == AIdentifier) entry.Visible = AVisible;
  if (OnGlobalMenusChanged) OnGlobalMenusChanged();
}

void TPluginForm::BeginWork() { TWorkState::Instance().BeginWork(); }

void TPluginForm::EndWork() { TWorkState::Instance().EndWork(); }

void TPluginForm::SetModalResult(int AResult) {
  FModalResult = AResult;
  if (AResult != 0 && FModalLoop)
    FModalLoop->quit();
}

// The record sets the form's grids and detail viewers show.
QList<TQVCustomRecordSet*> TPluginForm::EditedRecordSets() const {
  QList<TQVCustomRecordSet*> sets;
  const auto add = [&sets](TQVCustomRecordSet* ASet) {
    if (ASet && ASet->Active() && !sets.contains(ASet)) sets << ASet;
  };
  for (TQVGridView* grid : findChildren<TQVGridView*>()) add(grid->RecordSet());
  for (TQVDetailViewer* viewer : findChildren<TQVDetailViewer*>()) add(viewer->RecordSet());
  return sets;
}

bool TPluginForm::HasCellEditorChanges() const {
  for (TQVGridView* grid : findChildren<TQVGridView*>())
    if (grid->HasCellEditorChange()) return true;
  // The field edits of its panels, pop-ups and dialogs (their own windows included).
  for (TQVFieldEdit* edit : findChildren<TQVFieldEdit*>())
    if (edit->HasTypedChange()) return true;
  return false;
}

namespace {
// Writes what the form's open cell editors and field edits hold into their rows; false when a value is
// refused (its editor stays open with the text).
bool CommitCellEditors(const QWidget* AForm) {
  for (TQVGridView* grid : AForm->findChildren<TQVGridView*>())
    if (grid->OpenCellEditor() && !grid->CommitCellEditor()) return false;
  for (QPointer<TQVFieldEdit> edit : AForm->findChildren<TQVFieldEdit*>()) {
    if (!edit || !edit->HasTypedChange()) continue;
    edit->CommitText(true);
    if (edit && edit->HasTypedChange()) return false;
  }
  return true;
}

void DropCellEditors(const QWidget* AForm) {
  for (TQVGridView* grid : AForm->findChildren<TQVGridView*>()) grid->DropCellEditor();
  for (TQVFieldEdit* edit : AForm->findChildren<TQVFieldEdit*>()) edit->DropText();
}
}  // namespace

bool TPluginForm::AskCommitCellEditors() {
  if (!HasCellEditorChanges()) return true;
  IMainInterface* main = HostMainInterface();
  const int answer = main && main->Messages() ? main->Messages()->MessageDlg(UiText(QStringLiteral("Grid.AskCommitEditor")), mtConfirmation,
                                                                              mbYes | mbNo | mbCancel)
                                              : int(mrCancel);
  if (answer == mrNo) {
    DropCellEditors(this);
    return true;
  }
  return answer == mrYes && CommitCellEditors(this);
}

bool TPluginForm::HasPendingChanges() const {
  if (HasCellEditorChanges()) return true;
  for (TQVCustomRecordSet* set : EditedRecordSets())
    if (set->Modified() || set->HasPendingChanges()) return true;
  return false;
}

void TPluginForm::DiscardChanges() {
  for (TQVCustomRecordSet* set : EditedRecordSets()) set->CancelChanges();
}

QString TPluginForm::SaveChangesQuestion() const { return UiText(QStringLiteral("AskSave")); }

bool TPluginForm::AskSaveChanges(const QString& AQuestion) {
  // A new row nobody touched and an edit that changed nothing give way without a question; an open cell
  // editor whose text the user changed counts as a change of its row.
  QList<TQVCustomRecordSet*> typing;
  for (TQVGridView* grid : findChildren<TQVGridView*>())
    if (grid->HasCellEditorChange()) typing << grid->RecordSet();
  for (TQVDetailViewer* viewer : findChildren<TQVDetailViewer*>())
    if (viewer->HasEditorChange()) typing << viewer->RecordSet();
  for (TQVCustomRecordSet* set : EditedRecordSets())
    if ((set->State() == rsEdit || set->State() == rsInsert) && !set->Modified() && !typing.contains(set)) set->Cancel();
  if (typing.isEmpty() && !HasPendingChanges()) return true;
  IMainInterface* main = HostMainInterface();
  const int answer = main && main->Messages() ? main->Messages()->MessageDlg(AQuestion.isEmpty() ? SaveChangesQuestion() : AQuestion, mtConfirmation, mbYes | mbNo | mbCancel)
                                              : int(mrCancel);
  if (answer == mrNo) {
    DropCellEditors(this);
    DiscardChanges();
    return true;
  }
  if (answer != mrYes) return false;
  if (!CommitCellEditors(this)) return false;  // the refusal is shown; the text stays in its editor
  const bool saved = RunShowingFormErrors([this] {
    SaveFormData();
    for (TQVCustomRecordSet* set : EditedRecordSets()) {
      set->PostPending();
      if (set->HasPendingChanges()) set->SaveData();  // posted rows a set keeps until it is saved
    }
  });
  return saved && !HasPendingChanges();
}

void TPluginForm::keyPressEvent(QKeyEvent* AEvent) {
  if (FModalLoop && AEvent->key() == Qt::Key_Escape) {
    if (CanClose() && FModalResult == 0) SetModalResult(2);
    return;
  }
  QWidget::keyPressEvent(AEvent);
}

void TPluginForm::closeEvent(QCloseEvent* AEvent) {
  if (FModalLoop && FModalResult == 0) {
    if (!CanClose()) {
      AEvent->ignore();
      return;
    }
    if (FModalResult == 0) SetModalResult(2);
  }
  QWidget::closeEvent(AEvent);
}
