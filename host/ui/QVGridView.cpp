#include "host/ui/QVGridView.h"
#include "host/ui/QVDetailViewer.h"

#include "host/data/Catalogue.h"
#include "host/data/Database.h"
#include "host/data/DatabaseRefusal.h"
#include "host/data/HostFields.h"
#include "host/data/QVCustomRecordSet.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/LocalSettings.h"
#include "host/framework/QVFieldCategories.h"
#include "host/framework/MainInterface.h"
#include "host/framework/SettingsStore.h"
#include "host/framework/UserAccess.h"
#include "host/rtl/Exceptions.h"
#include "host/ui/FormErrors.h"
#include "host/ui/PluginForm.h"
#include "host/ui/QVGroupHeaderView.h"
#include "host/ui/QVRecordSetModel.h"
#include "host/ui/SmallWidgets.h"
#include "host/ui/UiTexts.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMetaProperty>
#include <QStyledItemDelegate>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPrinter>
#include <QTextDocument>
#include <QStyle>
#include <QToolButton>

#include <algorithm>

namespace {

// Cells with choices (a value list, a look-up, the column's own) are edited by a combo box of them, with an
// empty entry first; other cells by the default editors.
class TQVChoiceDelegate : public QStyledItemDelegate {
public:
  TQVChoiceDelegate(TQVRecordSetModel* AModel, QObject* AParent) : QStyledItemDelegate(AParent), FModel(AModel) {}
  QWidget* createEditor(QWidget* AParent, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override {
    if (!FModel->HasChoices(AIndex.column())) return QStyledItemDelegate::createEditor(AParent, AOption, AIndex);
    auto* combo = new QComboBox(AParent);
    combo->setObjectName(QStringLiteral("choiceEditor"));
    const QList<TFieldChoice> choices = FModel->Choices(AIndex.row(), AIndex.column());
    // The look-up's own "every"/"none" entry stands where an empty one would.
    if (choices.isEmpty() || !choices.first().Unset) combo->addItem(QString(), QVariant());
    for (const TFieldChoice& choice : choices) combo->addItem(choice.Text, choice.Value);
    return combo;
  }
  void setEditorData(QWidget* AEditor, const QModelIndex& AIndex) const override {
    auto* combo = qobject_cast<QComboBox*>(AEditor);
    if (!combo || AEditor->objectName() != QLatin1String("choiceEditor")) return QStyledItemDelegate::setEditorData(AEditor, AIndex);
    const QVariant value = AIndex.data(Qt::EditRole);
    int found = 0;
    for (int i = 0; i < combo->count() && value.isValid(); ++i)
      if (combo->itemData(i).isValid() && combo->itemData(i).toString() == value.toString()) found = i;
    combo->setCurrentIndex(found);
  }
  void setModelData(QWidget* AEditor, QAbstractItemModel* AModel, const QModelIndex& AIndex) const override {
    auto* combo = qobject_cast<QComboBox*>(AEditor);
    if (!combo || AEditor->objectName() != QLatin1String("choiceEditor")) return QStyledItemDelegate::setModelData(AEditor, AModel, AIndex);
    AModel->setData(AIndex, combo->currentData(), Qt::EditRole);
  }

private:
  TQVRecordSetModel* FModel;
};

// What a cell editor holds, to tell whether the user changed it since it was refused.
QString EditorText(QWidget* AEditor) {
  if (auto* line = qobject_cast<QLineEdit*>(AEditor)) return line->text();
  if (auto* combo = qobject_cast<QComboBox*>(AEditor)) return combo->currentText();
  const QByteArray property = AEditor ? QByteArray(AEditor->metaObject()->userProperty().name()) : QByteArray();
  return property.isEmpty() ? QString() : AEditor->property(property.constData()).toString();
}

// Host columns (IsHostField) start hidden; the user's settings may show them.
void HideHostColumns(TQVCustomRecordSet* rs, QHeaderView* AHeader) {
  const TCatalogueSchema* schema = rs->Database().Catalogue().FindSchema(rs->SchemaName());
  if (!schema) return;
  for (int logical = 0; logical < rs->FieldCount(); ++logical)
    if (IsHostField(*schema, rs->FieldName(logical))) AHeader->setSectionHidden(logical, true);
}

}  // namespace

TQVGridView::TQVGridView(QWidget* AParent)
    : QTableView(AParent), FModel(new TQVRecordSetModel(nullptr, this)), FHeader(new TQVGroupHeaderView(this)) {
  setHorizontalHeader(FHeader);
  setModel(FModel);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  FHeader->setSectionsMovable(true);
  FHeader->setSectionsClickable(true);
  FHeader->setHighlightSections(true);
  FHeader->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(FHeader, &QWidget::customContextMenuRequested, this, [this](const QPoint& APos) {
    QMenu* menu = CreateHeaderMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(FHeader->mapToGlobal(APos));
  });
  FSaveTimer.setSingleShot(true);
  FSaveTimer.setInterval(500);
  // Columns that cannot be stored (the database gone) are no reason to interrupt the user.
  connect(&FSaveTimer, &QTimer::timeout, this, [this] {
    try {
      SaveNow();
    } catch (const std::exception& e) {
      qWarning("%s", e.what());
    }
  });
  connect(FHeader, &QHeaderView::sectionResized, this, &TQVGridView::ScheduleSave);
  connect(FHeader, &QHeaderView::sectionMoved, this, &TQVGridView::ScheduleSave);
  connect(FModel, &TQVRecordSetModel::ActiveRowChanged, this, &TQVGridView::FollowActiveRow);
  connect(FModel, &QAbstractItemModel::modelAboutToBeReset, this, &TQVGridView::BeforeReset);
  connect(FModel, &QAbstractItemModel::modelReset, this, &TQVGridView::AfterReset);
  setItemDelegate(new TQVChoiceDelegate(FModel, this));
  connect(FModel, &TQVRecordSetModel::RecordRefused, this, &TQVGridView::FocusField, Qt::QueuedConnection);
  // Buttons and sums follow the rows.
  const auto follow = [this] {
    UpdateFooter();
    UpdateButtonsStates();
  };
  connect(FModel, &QAbstractItemModel::modelReset, this, follow);
  connect(FModel, &QAbstractItemModel::layoutChanged, this, follow);
  connect(FModel, &QAbstractItemModel::rowsInserted, this, follow);
  connect(FModel, &QAbstractItemModel::rowsRemoved, this, follow);
  connect(FModel, &QAbstractItemModel::dataChanged, this, follow);
  connect(FHeader, &QHeaderView::sectionResized, this, &TQVGridView::LayoutFooter);
  connect(FHeader, &QHeaderView::sectionMoved, this, &TQVGridView::LayoutFooter);
}

TQVGridView::~TQVGridView() {
  // Columns not stored yet are stored when the grid goes; a failure (the database gone) is no reason to
  // end the program.
  try {
    if (FSaveTimer.isActive()) SaveNow();
  } catch (const std::exception& e) {
    qWarning("%s", e.what());
  }
}

void TQVGridView::SetRecordSet(TQVCustomRecordSet* ARecordSet) {
  if (FSaveTimer.isActive()) SaveNow();
  FKept.Columns.clear();
  FModel->SetRecordSet(ARecordSet);
  AfterReset();
}

void TQVGridView::BeforeReset() {
  TQVCustomRecordSet* rs = RecordSet();
  if (FSaveTimer.isActive()) SaveNow();
  FKept = rs && rs->Active() ? Settings() : TGridSettings();
}

void TQVGridView::AfterReset() {
  TQVCustomRecordSet* rs = RecordSet();
  if (!rs || !rs->Active()) return;
  // The header keeps its sections only while the number of columns stays: the columns come back as they
  // were (by field), else as the user stored them.
  TGridSettings settings = FKept;
  FKept.Columns.clear();
  // Settings that cannot be read (the database gone) leave the columns as the grid sets them.
  if (settings.Columns.isEmpty() && FUserSettings) {
    try {
      settings.Load(*FUserSettings, FGridName);
    } catch (const std::exception& e) {
      qWarning("%s", e.what());
    }
  }
  FApplying = true;
  if (FColumns.isEmpty()) HideHostColumns(rs, FHeader);
  else ApplyColumns();
  // The user's columns over the grid's own: a column hidden stays hidden at the next opening.
  ApplySettings(settings);
  FApplying = false;
  ApplyGroups();
  FollowActiveRow(rs->RecNo());
}

TQVCustomRecordSet* TQVGridView::RecordSet() const { return FModel->RecordSet(); }

void TQVGridView::FollowActiveRow(int ARow) {
  if (FSyncing || ARow < 0 || ARow >= FModel->rowCount()) return;
  FSyncing = true;
  const int column = currentIndex().isValid() ? currentIndex().column() : 0;
  selectionModel()->setCurrentIndex(FModel->index(ARow, column), QItemSelectionModel::NoUpdate);
  FSyncing = false;
  UpdateButtonsStates();
}

void TQVGridView::currentChanged(const QModelIndex& ACurrent, const QModelIndex& APrevious) {
  // Qt commits an open cell editor here first (through the delegate and setData).
  ++FCommitting;
  struct TDone {
    int& Count;
    ~TDone() { --Count; }
  } done{FCommitting};
  QTableView::currentChanged(ACurrent, APrevious);
  TQVCustomRecordSet* rs = RecordSet();
  // A row leaving the set (a new row discarded) moves the current row with it: nothing is posted then.
  if (FSyncing || !rs || !ACurrent.isValid() || FModel->RemovingRows()) return;
  if ((rs->State() == rsEdit || rs->State() == rsInsert) && ACurrent.row() != rs->RecNo()) {
    // Leaving a row that is being edited or appended posts it (a new row nobody touched is dropped); a
    // refused post keeps the user on it with his values. Qt is in the middle of moving the current cell:
    // the message and the way back to the row wait until it is done.
    try {
      rs->PostPending();
    } catch (const EAbort&) {
      QMetaObject::invokeMethod(this, [this] { ReturnToEditedRow(-1); }, Qt::QueuedConnection);
      return;
    } catch (const Exception& e) {
      ShowError(e, true);
      const int field = RefusedField(e);
      QMetaObject::invokeMethod(this, [this, field] { ReturnToEditedRow(field); }, Qt::QueuedConnection);
      return;
    }
  }
  if (rs->State() != rsBrowse || ACurrent.row() >= rs->RecordCount()) return;
  FSyncing = true;
  rs->SetRecNo(ACurrent.row());
  FSyncing = false;
  UpdateButtonsStates();
}

// A change of the current row by the clerk: values of the form's panels not confirmed yet (typed, or
// handed on by a click elsewhere) belong to the row they were typed for, so the form's question comes
// first ("Abbrechen": the row stays). The grid's own row being edited is stored by leaving it, as always.
bool TQVGridView::MayLeaveRow() {
  TPluginForm* form = Form();
  if (!form) return true;
  bool pending = false;
  for (TQVDetailViewer* viewer : form->findChildren<TQVDetailViewer*>())
    if (viewer->HasHeldChange()) pending = true;
  for (TQVFieldEdit* edit : form->findChildren<TQVFieldEdit*>())
    if (edit->HasTypedChange() && !isAncestorOf(edit)) pending = true;
  return !pending || form->AskSaveChanges(UiText(QStringLiteral("AskSaveAction")));
}

void TQVGridView::mousePressEvent(QMouseEvent* AEvent) {
  const QModelIndex at = indexAt(AEvent->position().toPoint());
  if (at.isValid() && currentIndex().isValid() && at.row() != currentIndex().row() && state() != QAbstractItemView::EditingState && !MayLeaveRow()) {
    AEvent->accept();
    return;
  }
  QTableView::mousePressEvent(AEvent);
}

QModelIndex TQVGridView::moveCursor(CursorAction AAction, Qt::KeyboardModifiers AModifiers) {
  const QModelIndex next = QTableView::moveCursor(AAction, AModifiers);
  if (next.isValid() && currentIndex().isValid() && next.row() != currentIndex().row() && !MayLeaveRow()) return currentIndex();
  return next;
}

void TQVGridView::FocusField(int ARow, int AField) {
  TQVCustomRecordSet* rs = RecordSet();
  if (!rs || ARow < 0 || ARow >= FModel->rowCount()) return;
  const int column = AField >= 0 && AField < FModel->columnCount() ? AField : qMax(0, currentIndex().column());
  const QModelIndex cell = FModel->index(ARow, column);
  FSyncing = true;
  selectionModel()->setCurrentIndex(cell, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  FSyncing = false;
  scrollTo(cell);
  if (FModel->flags(cell) & Qt::ItemIsEditable) edit(cell);
}

void TQVGridView::keyPressEvent(QKeyEvent* AEvent) {
  TQVCustomRecordSet* rs = RecordSet();
  const bool editable = editTriggers() != QAbstractItemView::NoEditTriggers && rs && rs->Active() && !rs->ReadOnly();
  if (state() != QAbstractItemView::EditingState && AEvent->modifiers() == Qt::NoModifier && editable) {
    switch (AEvent->key()) {
      case Qt::Key_Insert:
        DoAction(rsactAppend);
        return;
      case Qt::Key_Delete:
        DoAction(rsactDelete);
        return;
      case Qt::Key_Escape:
        if (rs->State() == rsEdit || rs->State() == rsInsert) {
          rs->Cancel();
          return;
        }
        break;
      default:
        break;
    }
  }
  QTableView::keyPressEvent(AEvent);
}

void TQVGridView::ShowError(const std::exception& AError, bool ALater) const { FModel->ShowError(FModel->ErrorText(AError), ALater); }

void TQVGridView::commitData(QWidget* AEditor) {
  // Errors of the commit are shown after it: a dialog inside it would run events (and close the editor
  // Qt is still working with).
  ++FCommitting;
  FModel->BeginDeferErrors();
  struct TDone {
    TQVGridView* Self;
    ~TDone() {
      Self->FModel->EndDeferErrors();
      --Self->FCommitting;
    }
  } done{this};
  const QString text = EditorText(AEditor);
  if (AEditor == FRefusedEditor && text == FRefusedText) return;  // refused already: waits for the user's correction
  TEditorLeave leave = FConfirming ? TEditorLeave::Confirmed : EditorLeave(AEditor);
  if (AEditor == FConfirmedEditor) FConfirmedEditor = nullptr;  // the Enter is used up
  // An editor the clerk changed nothing in closes as always when the program moves the focus away.
  if (leave == TEditorLeave::Kept && QApplication::activeWindow() == AEditor->window() && !EditorChanged(AEditor)) leave = TEditorLeave::Unconfirmed;
  if (leave == TEditorLeave::Kept) {
    // A question, a menu or another window took the focus, or the program moved it (the grid hidden with
    // its page): the text stays in its editor, unwritten, until the user answers or comes back
    // (closeEditor keeps the editor open).
    FKeptEditor = AEditor;
    return;
  }
  FRefusedEditor = nullptr;
  if (leave == TEditorLeave::Unconfirmed) FModel->BeginHoldRow();
  struct THold {
    TQVRecordSetModel* Model;
    bool Held;
    ~THold() {
      if (Held) Model->EndHoldRow();
    }
  } hold{FModel, leave == TEditorLeave::Unconfirmed};
  QTableView::commitData(AEditor);
  if (FModel->ValueRefused()) {
    FRefusedEditor = AEditor;
    FRefusedText = text;
  }
}

// Why Qt commits an editor: the user confirmed it where the editor has the focus (Enter, Tab, a move of
// the current cell by keys: the delegate takes those keys before the focus moves); a delegate commits it
// too when it loses the focus, which is no confirmation: a click elsewhere hands the value on unconfirmed,
// any other move keeps it typed.
TEditorLeave TQVGridView::EditorLeave(QWidget* AEditor) const {
  if (!AEditor || AEditor != FLeavingEditor || AEditor == FConfirmedEditor) return TEditorLeave::Confirmed;
  return HowEditorLeft(AEditor, FLeaveReason, nullptr);
}

bool TQVGridView::edit(const QModelIndex& AIndex, EditTrigger ATrigger, QEvent* AEvent) {
  if (!QTableView::edit(AIndex, ATrigger, AEvent)) return false;
  // Watched ahead of the delegate (filters installed later run first): a loss of the focus is told apart
  // from the user's confirmation when the delegate commits.
  if (QWidget* editor = indexWidget(AIndex)) editor->installEventFilter(this);
  return true;
}

// A refused value keeps its editor open with the typed text, for correcting (Esc drops it); an editor whose
// window lost the user stays open with its text (it gets the focus back with the window).
void TQVGridView::closeEditor(QWidget* AEditor, QAbstractItemDelegate::EndEditHint AHint) {
  if (AEditor && AEditor == FKeptEditor) {
    FKeptEditor = nullptr;
    if (AHint == QAbstractItemDelegate::NoHint && !FConfirming) {
      // Kept open, still left: a commit Qt makes of it later (the current cell moved by the program) is no
      // confirmation either, until the clerk is back in it.
      QPointer<QWidget> editor = AEditor;
      // The delegate hands the focus to the rows as it closes an editor: the editor takes it back for
      // when its window is the user's again, unless the program gave it elsewhere in the window (the
      // grid hidden with its page: its editor waits there, unseen, for the clerk's return).
      QMetaObject::invokeMethod(this, [this, editor] {
        if (!editor || !editor->isVisible()) return;
        const QWidget* focus = QApplication::focusWidget();
        if (QApplication::activeWindow() != editor->window() || !focus || focus->window() != editor->window() || focus == this || isAncestorOf(focus))
          editor->setFocus(Qt::OtherFocusReason);
      }, Qt::QueuedConnection);
      return;
    }
  }
  if (AEditor == FLeavingEditor) FLeavingEditor = nullptr;
  if (AEditor == FConfirmedEditor) FConfirmedEditor = nullptr;
  if (AEditor && AEditor == FRefusedEditor && AHint != QAbstractItemDelegate::RevertModelCache) {
    if (EditorText(AEditor) == FRefusedText) {
      QMetaObject::invokeMethod(AEditor, [AEditor] { AEditor->setFocus(); }, Qt::QueuedConnection);
      return;
    }
  }
  if (AEditor == FRefusedEditor) FRefusedEditor = nullptr;
  QTableView::closeEditor(AEditor, AHint);
}

QWidget* TQVGridView::OpenCellEditor() const {
  if (state() != QAbstractItemView::EditingState) return nullptr;
  // The editor of the current cell (the view answers it as the cell's widget).
  return indexWidget(currentIndex());
}

bool TQVGridView::HasCellEditorChange() const { return EditorChanged(OpenCellEditor()); }

bool TQVGridView::EditorChanged(QWidget* AEditor) const {
  QWidget* editor = AEditor;
  if (!editor) return false;
  if (auto* line = qobject_cast<QLineEdit*>(editor)) return line->isModified() || editor == FRefusedEditor;
  const QByteArray property = editor->metaObject()->userProperty().name();
  const QModelIndex cell = currentIndex();
  if (property.isEmpty() || !cell.isValid() || indexWidget(cell) != editor) return false;
  if (auto* combo = qobject_cast<QComboBox*>(editor))
    return combo->currentData().toString() != FModel->data(cell, Qt::EditRole).toString();
  return editor->property(property.constData()).toString() != FModel->data(cell, Qt::EditRole).toString();
}

bool TQVGridView::CommitCellEditor() {
  QWidget* editor = OpenCellEditor();
  if (!editor) return true;
  // Asked for by the form (the user's Yes, "Speichern", a new row): the value is confirmed.
  const bool confirming = FConfirming;
  FConfirming = true;
  struct TDone {
    bool& Flag;
    bool Was;
    ~TDone() { Flag = Was; }
  } done{FConfirming, confirming};
  if (editor == FRefusedEditor && EditorText(editor) == FRefusedText) {
    // Refused as it stands: shown again, the editor stays.
    FRefusedEditor = nullptr;
  }
  commitData(editor);
  if (editor == FRefusedEditor) {
    editor->setFocus();
    return false;
  }
  closeEditor(editor, QAbstractItemDelegate::NoHint);
  return true;
}

// The field of a refused post the user is to correct (-1: none).
int TQVGridView::RefusedField(const Exception& AError) const {
  if (const auto* check = dynamic_cast<const ERecordCheckError*>(&AError)) return check->FieldIndex();
  if (const auto* refusal = dynamic_cast<const EDatabaseRefusal*>(&AError); refusal && RecordSet())
    return refusal->Field().isEmpty() ? -1 : RecordSet()->IndexOfField(refusal->Field());
  return -1;
}

// After a refused post: back to the row still being edited (and to the field to correct).
void TQVGridView::ReturnToEditedRow(int AField) {
  TQVCustomRecordSet* rs = RecordSet();
  if (!rs || !rs->Active()) return;
  if (rs->State() == rsBrowse) {
    FollowActiveRow(rs->RecNo());
    return;
  }
  FocusField(rs->State() == rsInsert ? FModel->rowCount() - 1 : rs->RecNo(), AField);
}

bool TQVGridView::DoAction(int AAction) {
  TQVCustomRecordSet* rs = RecordSet();
  if (!rs || !rs->Active()) return false;
  try {
    switch (AAction) {
      case rsactAppend: {
        // A change of the row he was on is stored only when the clerk says so; a new row nobody touched
        // gives way.
        if (HasCellEditorChange() || ((rs->State() == rsEdit || rs->State() == rsInsert) && rs->Modified())) {
          if (!AskPending(UiText(QStringLiteral("AskSaveAction")))) return false;
        }
        CloseCellEditor(false);
        rs->PostPending();
        rs->Append();
        const int row = FModel->rowCount() - 1;
        for (int visual = 0; visual < FHeader->count(); ++visual) {
          const QModelIndex cell = FModel->index(row, FHeader->logicalIndex(visual));
          if (FHeader->isSectionHidden(cell.column()) || !(FModel->flags(cell) & Qt::ItemIsEditable)) continue;
          setCurrentIndex(cell);
          edit(cell);
          break;
        }
        return true;
      }
      case rsactDelete: {
        CloseCellEditor(false);
        if (rs->State() == rsInsert) {  // the row being appended is dropped
          rs->Cancel();
          return true;
        }
        if (rs->State() == rsEdit) rs->Cancel();
        if (rs->Eof()) return false;
        if (!rs->IsRecordUserWriteable(rs->RecNo())) {
          // The set's own refusal says why (a row a calculation run made, say), before the grid's own.
          if (rs->OnAction) rs->OnAction(rs, rsactDelete);
          throw EQVUserMessageException(UiText(QStringLiteral("Grid.MayNotDelete")));
        }
        if (!rs->TrackChanges()) {
          IMainInterface* main = HostMainInterface();
          if (main && main->Messages()->MessageDlg(UiText(QStringLiteral("Grid.AskDelete")), mtConfirmation, mbYes | mbNo) != mrYes)
            return false;
        }
        rs->Delete();
        return true;
      }
      case rsactEdit: {
        if (rs->State() == rsInsert) return true;
        if (rs->State() == rsBrowse) {
          if (rs->Eof()) return false;
          if (!rs->IsRecordUserWriteable(rs->RecNo())) {
            if (rs->OnAction) rs->OnAction(rs, rsactEdit);
            throw EQVUserMessageException(UiText(QStringLiteral("Grid.MayNotChange")));
          }
          rs->Edit();
        }
        QModelIndex cell = currentIndex();
        if (!cell.isValid() || !(FModel->flags(cell) & Qt::ItemIsEditable)) {
          for (int visual = 0; visual < FHeader->count(); ++visual) {
            const QModelIndex other = FModel->index(rs->RecNo(), FHeader->logicalIndex(visual));
            if (FHeader->isSectionHidden(other.column()) || !(FModel->flags(other) & Qt::ItemIsEditable)) continue;
            cell = other;
            break;
          }
        }
        if (cell.isValid() && (FModel->flags(cell) & Qt::ItemIsEditable)) {
          setCurrentIndex(cell);
          edit(cell);
        }
        return true;
      }
      default:
        throw Exception(QStringLiteral("Unknown grid action %1").arg(AAction));
    }
  } catch (const EAbort&) {
    return false;
  } catch (const Exception& e) {
    ShowError(e, FCommitting > 0);
    return false;
  }
}

int TQVGridView::AddUserButton(const QString& ACaption, int AAction, int ATag, const QKeySequence& AKey) {
  EnsureButtonBar();
  auto* action = new QAction(ACaption, this);
  if (!AKey.isEmpty()) {
    action->setShortcut(AKey);
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  }
  action->setData(AAction);
  addAction(action);
  connect(action, &QAction::triggered, this, [this, AAction, ATag] {
    if (AAction != 0) DoAction(AAction);
    else if (OnUserButtonClick) OnUserButtonClick(this, ATag);
  });
  auto* button = new QToolButton(FButtonBar);
  button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  button->setDefaultAction(action);
  FButtonBar->layout()->addWidget(button);
  FButtons.append(button);
  updateGeometries();
  return FButtons.size() - 1;
}

void TQVGridView::updateGeometries() {
  QTableView::updateGeometries();
  const bool bar = FButtonBar && FButtonBar->isVisibleTo(this);
  if (!bar && !FFooter) return;
  // The footer and the button bar sit under the rows, inside the grid's frame.
  const QMargins margins = viewportMargins();
  const int footerHeight = FFooter ? FFooter->minimumHeight() : 0;
  // The buttons go on as many rows as the grid's width needs.
  const int barHeight = bar ? FButtonBar->layout()->heightForWidth(viewport()->width() + margins.left()) : 0;
  if (margins.bottom() != footerHeight + barHeight) setViewportMargins(margins.left(), margins.top(), margins.right(), footerHeight + barHeight);
  const QRect rows = viewport()->geometry();
  if (FFooter) {
    FFooter->setGeometry(rows.left(), rows.bottom() + 1, rows.width(), footerHeight);
    LayoutFooter();
  }
  if (bar) FButtonBar->setGeometry(rows.left() - margins.left(), rows.bottom() + 1 + footerHeight, rows.width() + margins.left(), barHeight);
}

QSize TQVGridView::minimumSizeHint() const {
  QSize size = QTableView::minimumSizeHint();
  if (FButtonBar && FButtonBar->isVisibleTo(this)) {
    // The bar spans the rows and the row header, inside the frame and beside a vertical scroll bar.
    const int scrollBar = verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff ? 0 : style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    size.setWidth(qMax(size.width(), FButtonBar->minimumSizeHint().width() + 2 * frameWidth() + scrollBar));
  }
  return size;
}

bool TQVGridView::eventFilter(QObject* AWatched, QEvent* AEvent) {
  if (AEvent->type() == QEvent::KeyPress && AWatched->isWidgetType() && AWatched != FButtonBar) {
    // Enter: the delegate commits later (queued), whatever moves the focus meanwhile.
    const int key = static_cast<QKeyEvent*>(AEvent)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) FConfirmedEditor = static_cast<QWidget*>(AWatched);
  } else if (AEvent->type() == QEvent::FocusOut && AWatched->isWidgetType() && AWatched != FButtonBar) {
    FLeavingEditor = static_cast<QWidget*>(AWatched);
    FLeaveReason = static_cast<QFocusEvent*>(AEvent)->reason();
  } else if (AEvent->type() == QEvent::FocusIn && AWatched == FLeavingEditor) {
    FLeavingEditor = nullptr;
  }
  // Buttons shown, hidden or captioned anew change the width the grid needs.
  if (AWatched == FButtonBar && AEvent->type() == QEvent::LayoutRequest) {
    updateGeometry();
    updateGeometries();
  }
  return QTableView::eventFilter(AWatched, AEvent);
}

void TQVGridView::EnsureButtonBar() {
  if (FButtonBar) return;
  FButtonBar = new QWidget(this);
  FButtonBar->installEventFilter(this);
  auto* layout = new TFlowLayout(FButtonBar, 2);
  layout->setContentsMargins(2, 2, 2, 2);
  FButtonBar->show();
}

// --- Columns by list, field view or category ---

void TQVGridView::SetColumns(const QStringList& AFields, const QStringList& AOffered) {
  FColumns = AFields;
  FOfferedColumns = AOffered;
  for (auto it = FColumnCaptions.cbegin(); it != FColumnCaptions.cend(); ++it) FModel->SetColumnCaption(it.key(), {});
  FColumnCaptions.clear();
  ApplyColumns();
}

void TQVGridView::SetFieldView(const QString& AView) {
  TQVCustomRecordSet* rs = RecordSet();
  if (!rs) throw Exception(QStringLiteral("The grid has no record set to show the field view \"%1\"").arg(AView));
  const TCatalogueFieldView* view = rs->Database().Catalogue().FieldView(AView);
  if (!view) throw Exception(QStringLiteral("There is no field view \"%1\"").arg(AView));
  QStringList fields;
  for (const TCatalogueField& field : view->Fields) fields << field.Name;
  SetColumns(fields);
  for (const TCatalogueField& field : view->Fields)
    if (!field.Caption.isEmpty()) {
      FColumnCaptions.insert(field.Name.toLower(), field.Caption);
      FModel->SetColumnCaption(field.Name, field.Caption);
    }
}

void TQVGridView::SetColumnsByCategory(const TQVFieldCategory& ACategory) { SetColumns(ACategory.Fields()); }

void TQVGridView::ApplyColumns() {
  TQVCustomRecordSet* rs = RecordSet();
  if (!rs || !rs->Active()) return;
  const bool applying = FApplying;
  FApplying = true;
  if (FColumns.isEmpty()) {
    for (int logical = 0; logical < FHeader->count(); ++logical) FHeader->setSectionHidden(logical, false);
  } else {
    QList<int> shown;
    for (const QString& field : FColumns)
      if (const int logical = rs->IndexOfField(field); logical >= 0 && !shown.contains(logical)) shown << logical;
    // The columns offered hidden follow, in their order.
    QList<int> placed = shown;
    for (const QString& field : FOfferedColumns)
      if (const int logical = rs->IndexOfField(field); logical >= 0 && !placed.contains(logical)) placed << logical;
    for (int visual = 0; visual < placed.size(); ++visual) FHeader->moveSection(FHeader->visualIndex(placed[visual]), visual);
    for (int logical = 0; logical < FHeader->count(); ++logical) FHeader->setSectionHidden(logical, !shown.contains(logical));
  }
  FApplying = applying;
  LayoutFooter();
}

// --- Navigator ---

void TQVGridView::CreateNavigator() {
  if (!FNavigator.isEmpty()) return;
  EnsureButtonBar();
  static const char* const Keys[] = {"NavAppend", "NavDelete", "NavEdit", "NavCopy", "NavPost", "NavCancel", "NavRefresh"};
  static const char* const Names[] = {"navAppend", "navDelete", "navEdit", "navCopy", "navPost", "navCancel", "navRefresh"};
  auto* layout = static_cast<TFlowLayout*>(FButtonBar->layout());
  for (int position = 0; position < nbCount; ++position) {
    auto* button = new QToolButton(FButtonBar);
    button->setObjectName(QLatin1String(Names[position]));
    SetTextKey(button, QLatin1String(Keys[position]));
    button->setVisible(false);
    connect(button, &QToolButton::clicked, this, [this, position] { DoNavigatorAction(position); });
    layout->InsertWidget(position, button);
    FNavigator << button;
    FNavigatorShown << true;
  }
}

void TQVGridView::SetNavigatorVisible(bool AVisible) {
  FNavigatorVisible = AVisible;
  CreateNavigator();
  for (int position = 0; position < FNavigator.size(); ++position) FNavigator[position]->setVisible(FNavigatorVisible && FNavigatorShown[position]);
  UpdateButtonsStates();
  updateGeometries();
}

void TQVGridView::SetNavigatorButtonVisible(int APosition, bool AVisible) {
  if (APosition < 0 || APosition >= nbCount) throw Exception(QStringLiteral("No navigator button at position %1").arg(APosition));
  CreateNavigator();
  FNavigatorShown[APosition] = AVisible;
  FNavigator[APosition]->setVisible(FNavigatorVisible && AVisible);
}

bool TQVGridView::DoNavigatorAction(int APosition) {
  TQVCustomRecordSet* rs = RecordSet();
  if (!rs || !rs->Active()) return false;
  try {
    switch (APosition) {
      case nbAppend: return DoAction(rsactAppend);
      case nbDelete: return DoAction(rsactDelete);
      case nbEdit: return DoAction(rsactEdit);
      case nbCopy: return CopyRow();
      case nbPost:
        if (rs->State() != rsEdit && rs->State() != rsInsert) return false;
        if (!CommitCellEditor()) return false;  // refused: the typed text stays for correcting
        rs->Post();
        UpdateButtonsStates();
        return true;
      case nbCancel:
        if (rs->State() != rsEdit && rs->State() != rsInsert) return false;
        CloseCellEditor(false);
        rs->Cancel();
        UpdateButtonsStates();
        return true;
      case nbRefresh:
        if (!AskBeforeRefresh()) return false;
        rs->Refresh();
        UpdateButtonsStates();
        return true;
      default: throw Exception(QStringLiteral("No navigator button at position %1").arg(APosition));
    }
  } catch (const EAbort&) {
    return false;
  } catch (const Exception& e) {
    ShowError(e, FCommitting > 0);
    if (rs->State() == rsEdit || rs->State() == rsInsert) ReturnToEditedRow(RefusedField(e));
    return false;
  }
}

// "Refresh" reads the rows again as others stored them. Changes not stored yet are asked about first, as
// before the form closes: Yes stores them, No drops them, Cancel keeps them and reads nothing. A grid of a
// form asks about the whole form's changes; a grid of its own about its row and its cell editor.
bool TQVGridView::AskBeforeRefresh() { return AskPending(UiText(QStringLiteral("AskSaveRefresh"))); }

TPluginForm* TQVGridView::Form() const {
  for (QWidget* parent = parentWidget(); parent; parent = parent->parentWidget())
    if (auto* form = dynamic_cast<TPluginForm*>(parent)) return form;
  return nullptr;
}

bool TQVGridView::AskPending(const QString& AQuestion) {
  for (QWidget* parent = parentWidget(); parent; parent = parent->parentWidget())
    if (auto* form = dynamic_cast<TPluginForm*>(parent)) {
      if (!form->AskSaveChanges(AQuestion)) return false;
      CloseCellEditor(false);  // one left open changed nothing
      return true;
    }
  TQVCustomRecordSet* rs = RecordSet();
  const bool typed = HasCellEditorChange();
  if (!typed && !rs->Modified() && !rs->HasPendingChanges()) {
    CloseCellEditor(false);
    if (rs->State() == rsEdit || rs->State() == rsInsert) rs->Cancel();
    return true;
  }
  IMainInterface* main = HostMainInterface();
  const int answer = main && main->Messages() ? main->Messages()->MessageDlg(AQuestion, mtConfirmation, mbYes | mbNo | mbCancel) : int(mrCancel);
  if (answer == mrNo) {
    CloseCellEditor(false);
    rs->CancelChanges();
    return true;
  }
  if (answer != mrYes || !CommitCellEditor()) return false;
  rs->PostPending();
  if (rs->HasPendingChanges()) rs->SaveData();
  return true;
}

void TQVGridView::CloseCellEditor(bool ACommit) {
  QWidget* editor = OpenCellEditor();
  if (!editor) return;
  if (ACommit) {
    CommitCellEditor();
    return;
  }
  if (editor == FRefusedEditor) FRefusedEditor = nullptr;
  closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
}

// The copy is a new row with the current row's values, less what makes a row itself.
bool TQVGridView::CopyRow() {
  TQVCustomRecordSet* rs = RecordSet();
  // The row copied is the stored one: a change of it is asked about first.
  if (HasCellEditorChange() || ((rs->State() == rsEdit || rs->State() == rsInsert) && rs->Modified())) {
    if (!AskPending(UiText(QStringLiteral("AskSaveAction")))) return false;
  }
  CloseCellEditor(false);
  rs->PostPending();
  if (rs->Eof()) return false;
  const int source = rs->RecNo();
  QList<QPair<QString, QVariant>> values;
  const QString key = rs->Database().Catalogue().Schema(rs->SchemaName()).KeyField;
  for (int i = 0; i < rs->FieldCount(); ++i) {
    const QString name = rs->FieldName(i);
    if (name.compare(key, Qt::CaseInsensitive) == 0 || name.compare(QLatin1String("id"), Qt::CaseInsensitive) == 0 ||
        name.compare(TCatalogueSchema::RowVersionField(), Qt::CaseInsensitive) == 0 || name.compare(QLatin1String("calcpassid"), Qt::CaseInsensitive) == 0 ||
        rs->Field(i).Kind == TCatalogueField::ReadOnlyKind)
      continue;
    values.append({name, rs->Value(source, name)});
  }
  if (!DoAction(rsactAppend)) return false;
  for (const auto& [name, value] : values) rs->SetValue(name, value);
  return true;
}

void TQVGridView::UpdateButtonsStates() {
  TQVCustomRecordSet* rs = RecordSet();
  const bool open = rs && rs->Active();
  const bool editing = open && (rs->State() == rsEdit || rs->State() == rsInsert);
  const bool writable = open && !rs->ReadOnly() && rs->IsRecordUserWriteable(-1);
  const bool row = open && !rs->Eof() && rs->RecordCount() > 0;
  const bool rowWritable = row && !rs->ReadOnly() && rs->IsRecordUserWriteable(rs->RecNo());
  const bool states[nbCount] = {writable, rowWritable || (editing && rs->State() == rsInsert), rowWritable, row && writable,
                                editing, editing, open};
  for (int position = 0; position < FNavigator.size(); ++position) FNavigator[position]->setEnabled(states[position]);
  // Buttons that append, delete or edit are usable as the navigator's are (a user's right included).
  for (QAbstractButton* button : FButtons) {
    const QAction* action = static_cast<QToolButton*>(button)->defaultAction();
    const int kind = action ? action->data().toInt() : 0;
    if (kind == rsactAppend || kind == rsactDelete || kind == rsactEdit)
      button->setEnabled(states[kind == rsactAppend ? nbAppend : kind == rsactDelete ? nbDelete : nbEdit]);
  }
  if (OnUpdateButtonsStates) OnUpdateButtonsStates(this);
}

// --- Footer sums ---

void TQVGridView::SetFooterSums(const QStringList& AFields) {
  delete FFooter;
  FFooter = nullptr;
  FFooterLabels.clear();
  FFooterSums.clear();
  if (!AFields.isEmpty()) {
    FFooter = new QWidget(this);
    FFooter->setObjectName(QStringLiteral("gridFooter"));
    FFooter->setMinimumHeight(fontMetrics().height() + 6);
    for (const QString& field : AFields) {
      auto* label = new QLabel(FFooter);
      label->setObjectName(QStringLiteral("sum_") + field.toLower());
      label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      QFont bold = label->font();
      bold.setBold(true);
      label->setFont(bold);
      FFooterLabels.insert(field.toLower(), label);
    }
    FFooter->show();
  }
  UpdateFooter();
  updateGeometries();
}

void TQVGridView::UpdateFooter() {
  if (!FFooter) return;
  TQVCustomRecordSet* rs = RecordSet();
  for (auto it = FFooterLabels.begin(); it != FFooterLabels.end(); ++it) {
    // The sum with the most decimals any of its amounts shows (the additions' noise not shown).
    double sum = 0;
    int decimals = 2;
    if (rs && rs->Active() && rs->IndexOfField(it.key()) >= 0)
      for (int row = 0; row < rs->RecordCount(); ++row) {
        const double value = rs->Value(row, it.key()).toDouble();
        sum += value;
        decimals = std::max(decimals, AmountDecimals(value));
      }
    FFooterSums.insert(it.key(), sum);
    it.value()->setText(FormatAmount(sum, FModel->FormatSettings(), decimals));
  }
  LayoutFooter();
}

void TQVGridView::LayoutFooter() {
  if (!FFooter) return;
  TQVCustomRecordSet* rs = RecordSet();
  for (auto it = FFooterLabels.begin(); it != FFooterLabels.end(); ++it) {
    const int logical = rs && rs->Active() ? rs->IndexOfField(it.key()) : -1;
    const bool shown = logical >= 0 && !FHeader->isSectionHidden(logical);
    it.value()->setVisible(shown);
    if (shown) it.value()->setGeometry(FHeader->sectionViewportPosition(logical), 0, FHeader->sectionSize(logical) - 4, FFooter->height());
  }
}

double TQVGridView::FooterSum(const QString& AField) const { return FFooterSums.value(AField.toLower()); }

QString TQVGridView::FooterText(const QString& AField) const {
  const QLabel* label = FFooterLabels.value(AField.toLower());
  return label ? label->text() : QString();
}

void TQVGridView::SetColumnGroups(const QList<TColumnGroup>& AGroups) {
  FColumnGroups = AGroups;
  ApplyGroups();
  updateGeometries();
}

void TQVGridView::ApplyGroups() {
  TQVCustomRecordSet* rs = RecordSet();
  QList<TQVGroupHeaderView::TGroup> groups;
  if (rs && rs->Active()) {
    for (const TColumnGroup& group : FColumnGroups) {
      TQVGroupHeaderView::TGroup sections{group.Caption, {}};
      for (const QString& field : group.Fields)
        if (const int logical = rs->IndexOfField(field); logical >= 0) sections.Sections << logical;
      groups << sections;
    }
  }
  FHeader->SetGroups(groups);
}

// --- Settings and named views ---

void TQVGridView::SetSettingsStores(TSettingsStore* AUserSettings, TSettingsStore* AGlobalSettings, const QString& AGrid) {
  if (FSaveTimer.isActive()) SaveNow();
  FUserSettings = AUserSettings;
  FGlobalSettings = AGlobalSettings;
  FGridName = AGrid;
  FKept.Columns.clear();
  AfterReset();
}

// A grid of a form keeps its columns for the user even where the form names no stores: the form's and
// the grid's object names name it. Looked for once, when the grid is first shown (it sits in its form then).
void TQVGridView::showEvent(QShowEvent* AEvent) {
  QTableView::showEvent(AEvent);
  if (FStoresLookedFor || FUserSettings) return;
  FStoresLookedFor = true;
  const TUserAccess* user = TUserAccess::Current();
  TDatabase* database = HostDatabase();
  if (!user || !database || !HostGlobalSettings() || objectName().isEmpty()) return;
  // Named by the form and every named widget between it and the grid: two panels of a form may each hold
  // a grid of the same name.
  const TPluginForm* form = nullptr;
  QStringList path{objectName()};
  for (QWidget* parent = parentWidget(); parent && !form; parent = parent->parentWidget()) {
    form = dynamic_cast<const TPluginForm*>(parent);
    if (!form && !parent->objectName().isEmpty() && !parent->objectName().startsWith(u"qt_")) path.prepend(parent->objectName());
  }
  if (!form || form->objectName().isEmpty()) return;
  FOwnUserSettings = std::make_unique<TLocalSettings>(*database, user->UserID());
  FUserSettings = FOwnUserSettings.get();
  FGlobalSettings = HostGlobalSettings();
  FGridName = form->objectName() + u'.' + path.join(u'.');
  // The columns as the form set them stay unless the user stored his own: those go over them.
  TQVCustomRecordSet* rs = RecordSet();
  if (!rs || !rs->Active()) return;
  TGridSettings settings;
  try {
    settings.Load(*FUserSettings, FGridName);
  } catch (const std::exception& e) {
    qWarning("%s", e.what());
  }
  if (settings.Columns.isEmpty()) return;
  FApplying = true;
  ApplySettings(settings);
  FApplying = false;
}

void TQVGridView::ScheduleSave() {
  if (!FApplying && FUserSettings && RecordSet() && RecordSet()->Active()) FSaveTimer.start();
}

void TQVGridView::SaveNow() {
  FSaveTimer.stop();
  TQVCustomRecordSet* rs = RecordSet();
  if (!FUserSettings || !rs || !rs->Active()) return;
  Settings().Save(*FUserSettings, FGridName);
}

bool TQVGridView::MayShareViews() const {
  const TUserAccess* user = TUserAccess::Current();
  return FGlobalSettings && user && user->IsAdministrator();
}

void TQVGridView::SaveView(const QString& AName, bool AForAll) {
  if (AName.trimmed().isEmpty()) throw EQVUserMessageException(UiText(QStringLiteral("Grid.ViewNeedsName")));
  if (!FUserSettings) throw EQVUserMessageException(UiText(QStringLiteral("Grid.NoSettings")));
  if (AForAll && !MayShareViews()) throw EQVUserMessageException(UiText(QStringLiteral("Grid.ViewsForAllAdmin")));
  TGridSettings::SavePreset(AForAll ? *FGlobalSettings : *FUserSettings, FGridName, AName.trimmed(), Settings());
}

bool TQVGridView::LoadView(const QString& AName) {
  if (!FUserSettings) return false;
  TGridSettings settings;
  if (!TGridSettings::LoadPreset(*FUserSettings, FGlobalSettings ? *FGlobalSettings : *FUserSettings, FGridName, AName, settings))
    return false;
  ApplySettings(settings);
  SaveNow();
  return true;
}

void TQVGridView::DeleteView(const QString& AName, bool AForAll) {
  if (!FUserSettings) return;
  if (AForAll && !MayShareViews()) throw EQVUserMessageException(UiText(QStringLiteral("Grid.ViewsForAllAdmin")));
  TGridSettings::DeletePreset(AForAll ? *FGlobalSettings : *FUserSettings, FGridName, AName);
}

bool TQVGridView::ColumnOffered(int ALogical) const {
  TQVCustomRecordSet* rs = RecordSet();
  if (!rs || ALogical < 0 || ALogical >= rs->FieldCount()) return false;
  const QString name = rs->FieldName(ALogical);
  if (!FColumns.isEmpty()) return FColumns.contains(name, Qt::CaseInsensitive) || FOfferedColumns.contains(name, Qt::CaseInsensitive);
  const TCatalogueSchema* schema = rs->Database().Catalogue().FindSchema(rs->SchemaName());
  return !schema || !IsHostField(*schema, name);
}

void TQVGridView::ResetColumns() {
  TQVCustomRecordSet* rs = RecordSet();
  if (!rs || !rs->Active()) return;
  FApplying = true;
  for (int logical = 0; logical < FHeader->count(); ++logical) {
    FHeader->moveSection(FHeader->visualIndex(logical), logical);
    FHeader->setSectionHidden(logical, !ColumnOffered(logical));
    FHeader->resizeSection(logical, FHeader->defaultSectionSize());
  }
  FApplying = false;
  if (!FColumns.isEmpty()) ApplyColumns();
  SaveNow();
}

void TQVGridView::SaveViewAs(bool AForAll) {
  bool ok = false;
  const QString title = UiText(AForAll ? QStringLiteral("Grid.SaveViewForAll") : QStringLiteral("Grid.SaveView")).remove(QStringLiteral("..."));
  const QString name = QInputDialog::getText(this, title, UiText(QStringLiteral("Grid.ViewName")), QLineEdit::Normal, {}, &ok);
  if (!ok) return;
  try {
    SaveView(name, AForAll);
  } catch (const Exception& e) {
    ShowError(e, false);
  }
}

QMenu* TQVGridView::CreateHeaderMenu(QWidget* AParent) {
  auto* menu = new QMenu(AParent);
  menu->setObjectName(QStringLiteral("gridHeaderMenu"));
  TQVCustomRecordSet* rs = RecordSet();
  if (rs && rs->Active()) {
    int shown = 0;
    for (int logical = 0; logical < FHeader->count(); ++logical) shown += FHeader->isSectionHidden(logical) ? 0 : 1;
    for (int visual = 0; visual < FHeader->count(); ++visual) {
      const int logical = FHeader->logicalIndex(visual);
      if (!ColumnOffered(logical) && FHeader->isSectionHidden(logical)) continue;
      QAction* column = menu->addAction(FModel->headerData(logical, Qt::Horizontal).toString());
      column->setCheckable(true);
      column->setChecked(!FHeader->isSectionHidden(logical));
      column->setEnabled(FHeader->isSectionHidden(logical) || shown > 1);  // one column stays
      connect(column, &QAction::toggled, this, [this, logical](bool AShown) {
        FHeader->setSectionHidden(logical, !AShown);
        if (AShown && FHeader->sectionSize(logical) == 0) FHeader->resizeSection(logical, FHeader->defaultSectionSize());
        ScheduleSave();
      });
    }
    menu->addSeparator();
    connect(menu->addAction(UiText(QStringLiteral("Grid.ResetColumns"))), &QAction::triggered, this, &TQVGridView::ResetColumns);
  }
  if (!FUserSettings) {
    if (OnHeaderMenu) OnHeaderMenu(this, menu);
    return menu;
  }
  menu->addSeparator();
  QMenu* views = menu->addMenu(UiText(QStringLiteral("Grid.Views")));
  const QStringList names = TGridSettings::PresetNames(*FUserSettings, FGlobalSettings ? *FGlobalSettings : *FUserSettings, FGridName);
  for (const QString& name : names)
    connect(views->addAction(name), &QAction::triggered, this, [this, name] { LoadView(name); });
  views->setEnabled(!names.isEmpty());
  connect(menu->addAction(UiText(QStringLiteral("Grid.SaveView"))), &QAction::triggered, this, [this] { SaveViewAs(false); });
  if (MayShareViews())
    connect(menu->addAction(UiText(QStringLiteral("Grid.SaveViewForAll"))), &QAction::triggered, this, [this] { SaveViewAs(true); });
  QMenu* remove = menu->addMenu(UiText(QStringLiteral("Grid.DeleteView")));
  for (const QString& name : TGridSettings::PresetNames(*FUserSettings, *FUserSettings, FGridName))
    connect(remove->addAction(name), &QAction::triggered, this, [this, name] { DeleteView(name, false); });
  if (MayShareViews()) {
    for (const QString& name : TGridSettings::PresetNames(*FGlobalSettings, *FGlobalSettings, FGridName))
      connect(remove->addAction(UiText(QStringLiteral("Grid.ForAllUsers")).arg(name)), &QAction::triggered, this, [this, name] {
        try {
          DeleteView(name, true);
        } catch (const Exception& e) {
          ShowError(e, false);
        }
      });
  }
  remove->setEnabled(!remove->isEmpty());
  if (OnHeaderMenu) OnHeaderMenu(this, menu);
  return menu;
}

void TQVGridView::selectionChanged(const QItemSelection& ASelected, const QItemSelection& ADeselected) {
  QTableView::selectionChanged(ASelected, ADeselected);
  TQVCustomRecordSet* rs = RecordSet();
  if (!rs || !rs->Active()) return;
  QList<int> rows;
  for (const QModelIndex& index : selectionModel()->selectedRows()) rows << index.row();
  rs->SetSelectedRecNos(rows);
}

TGridSettings TQVGridView::Settings() const {
  TGridSettings settings;
  const QHeaderView* header = horizontalHeader();
  TQVCustomRecordSet* rs = RecordSet();
  if (!rs || !rs->Active()) return settings;
  for (int visual = 0; visual < header->count(); ++visual) {
    const int logical = header->logicalIndex(visual);
    settings.Columns.append({rs->FieldName(logical), header->sectionSize(logical), !header->isSectionHidden(logical)});
  }
  return settings;
}


void TQVGridView::ApplySettings(const TGridSettings& ASettings) {
  TQVCustomRecordSet* rs = RecordSet();
  if (!rs || !rs->Active()) return;
  QHeaderView* header = horizontalHeader();
  int visual = 0;
  for (const TGridColumnSetting& column : ASettings.Columns) {
    const int logical = rs->IndexOfField(column.Field);
    if (logical < 0) continue;
    header->moveSection(header->visualIndex(logical), visual++);
    header->setSectionHidden(logical, !column.Visible || !ColumnOffered(logical));
    if (column.Width > 0) header->resizeSection(logical, column.Width);
  }
}

namespace {
QString HtmlTable(const QTableView& AView, const QString& ATitle) {
  const QHeaderView* header = AView.horizontalHeader();
  const QAbstractItemModel* model = AView.model();
  QString html = QStringLiteral("<h2>%1</h2><table border=\"1\" cellspacing=\"0\" cellpadding=\"2\"><tr>").arg(ATitle.toHtmlEscaped());
  QList<int> columns;
  for (int visual = 0; visual < header->count(); ++visual) {
    const int logical = header->logicalIndex(visual);
    if (!header->isSectionHidden(logical)) columns << logical;
  }
  for (int c : columns) html += QStringLiteral("<th>%1</th>").arg(model->headerData(c, Qt::Horizontal).toString().toHtmlEscaped());
  html += QStringLiteral("</tr>");
  for (int r = 0; r < model->rowCount(); ++r) {
    html += QStringLiteral("<tr>");
    for (int c : columns) html += QStringLiteral("<td>%1</td>").arg(model->data(model->index(r, c)).toString().toHtmlEscaped());
    html += QStringLiteral("</tr>");
  }
  return html + QStringLiteral("</table>");
}
}  // namespace

void PrintTableView(const QTableView& AView, QPrinter& APrinter, const QString& ATitle) {
  QTextDocument document;
  int shown = 0;
  for (int c = 0; c < AView.horizontalHeader()->count(); ++c) shown += AView.horizontalHeader()->isSectionHidden(c) ? 0 : 1;
  if (shown > 10) {
    // A wide table: across the page, in a smaller font.
    APrinter.setPageOrientation(QPageLayout::Landscape);
    QFont font = document.defaultFont();
    font.setPointSizeF(shown > 20 ? 5 : 7);
    document.setDefaultFont(font);
  }
  document.setHtml(HtmlTable(AView, ATitle));
  document.print(&APrinter);
}

void PrintTableViewToPdf(const QTableView& AView, const QString& AFileName, const QString& ATitle) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(AFileName);
  PrintTableView(AView, printer, ATitle);
}

void TQVGridView::Print(QPrinter& APrinter, const QString& ATitle) const { PrintTableView(*this, APrinter, ATitle); }

void TQVGridView::PrintToPdf(const QString& AFileName, const QString& ATitle) const { PrintTableViewToPdf(*this, AFileName, ATitle); }
