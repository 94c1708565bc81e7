#pragma once
// A grid over a record set: a QTableView whose current row and the record set's active row follow each
// other, whose selection is the record set's multi-selection, whose columns take the user's grid settings
// and named views (a menu on the header), which raises the record set's actions from its buttons and
// keys, shows a caption row over column groups and prints with a title.
#include "host/ui/UiExport.h"

#include "host/framework/GridSettings.h"
#include "host/ui/QVFieldEdit.h"

#include <QHash>
#include <QKeySequence>
#include <QPointer>
#include <QTableView>
#include <QTimer>

#include <functional>
#include <memory>

class Exception;
class QAbstractButton;
class QLabel;
class QMenu;
struct TQVFieldCategory;
class QPrinter;
class TQVCustomRecordSet;
class TQVGroupHeaderView;
class TQVRecordSetModel;
class TPluginForm;
class TSettingsStore;

class NWM_UI_EXPORT TQVGridView : public QTableView {
  Q_OBJECT
public:
  explicit TQVGridView(QWidget* AParent = nullptr);
  ~TQVGridView() override;

  void SetRecordSet(TQVCustomRecordSet* ARecordSet);
  TQVCustomRecordSet* RecordSet() const;
  TQVRecordSetModel* RecordSetModel() const { return FModel; }

  // The columns as the user set them (order, widths in logical pixels, hidden ones), and back; fields the
  // settings do not name keep their place after those they name.
  TGridSettings Settings() const;
  void ApplySettings(const TGridSettings& ASettings);

  // Where the user's settings of this grid live: the user's own store, the store shared by everybody
  // (named views for all; may be null) and the grid's name. Both stores must outlive the grid. The stored
  // columns are applied now and at every open; every change the user makes is stored (shortly after it,
  // and at the latest when the rows close or the grid goes). A grid of a form that names no stores when
  // it is first shown takes the current user's, named by the form and its own object names.
  void SetSettingsStores(TSettingsStore* AUserSettings, TSettingsStore* AGlobalSettings, const QString& AGrid);
  QString SettingsName() const { return FGridName; }
  // Named views: the user's own, or for everybody (administrators only; others are refused).
  void SaveView(const QString& AName, bool AForAll);
  bool LoadView(const QString& AName);
  void DeleteView(const QString& AName, bool AForAll);
  // The columns as the grid first showed them, at the default width: the columns set (SetColumns), else
  // every field but the host's, in the record set's order.
  void ResetColumns();
  // Whether the user may show the column of field ALogical: one of the columns set or offered
  // (SetColumns), else any field but the host's (IsHostField). Others stay hidden whatever a stored view
  // says.
  bool ColumnOffered(int ALogical) const;
  // The header's menu: a check per column offered (shown or hidden), "Reset columns" and the named views.
  QMenu* CreateHeaderMenu(QWidget* AParent);

  // Buttons under the rows, filled by the grid's owner. A button with action 3, 4 or 5 appends, deletes or
  // edits the current row as DoAction does; one with action 0 is reported by OnUserButtonClick with its
  // tag. AKey, when given, presses the button while the grid has the focus. Answers the button's index.
  int AddUserButton(const QString& ACaption, int AAction, int ATag = 0, const QKeySequence& AKey = {});
  int UserButtonCount() const { return FButtons.size(); }
  QAbstractButton* UserButton(int AIndex) const { return FButtons.value(AIndex); }
  std::function<void(TQVGridView* Sender, int ATag)> OnUserButtonClick;
  // Runs a record-set action on the current row as the buttons and the Insert and Delete keys do: 3
  // appends a row (and opens its first editable cell), 4 deletes the current row (asking first when the
  // delete is written at once), 5 edits it. A refusal (the record set's OnAction raising, a row the user
  // may not change) is shown through the host's message service and changes nothing. Answers whether the
  // action ran. A row appended or edited is posted when the current row moves to another row; Esc
  // cancels it.
  bool DoAction(int AAction);

  // The columns shown: these fields in this order (the others hidden; a field the set lacks is passed
  // over), a catalogue field view's fields with its captions, or a field category's fields. An empty list
  // shows every field again. Applied now and at every open, the user's stored columns (a column hidden,
  // moved or widened) over them.
  // AOffered: fields hidden at first that the user may show through the header's menu.
  void SetColumns(const QStringList& AFields, const QStringList& AOffered = {});
  void SetFieldView(const QString& AView);
  void SetColumnsByCategory(const TQVFieldCategory& ACategory);
  const QStringList& Columns() const { return FColumns; }

  // The navigator, buttons in this order (by position): append, delete, edit, copy (a new row with the
  // current row's values but key, row version and calcpassid), post, cancel, refresh. Each can be shown
  // or hidden; the whole navigator is hidden until SetNavigatorVisible(true).
  enum TNavigatorButton { nbAppend = 0, nbDelete, nbEdit, nbCopy, nbPost, nbCancel, nbRefresh, nbCount };
  void SetNavigatorVisible(bool AVisible);
  void SetNavigatorButtonVisible(int APosition, bool AVisible);
  QAbstractButton* NavigatorButton(int APosition) const { return FNavigator.value(APosition); }
  // Runs a navigator button's action as a click does.
  bool DoNavigatorAction(int APosition);
  // After the buttons' states were set from the row (enabled where the action may run): the form's own
  // conditions (a settled row, a right) disable what they must. Also run by UpdateButtonsStates.
  std::function<void(TQVGridView* Sender)> OnUpdateButtonsStates;
  void UpdateButtonsStates();

  // Sums under these columns (numbers), over every row; kept current as rows change.
  void SetFooterSums(const QStringList& AFields);
  // The sum shown under the field's column, and its text as shown.
  double FooterSum(const QString& AField) const;
  QString FooterText(const QString& AField) const;

  // Run when the header's menu is built, after its own entries: a form adds entries of its own.
  std::function<void(TQVGridView* Sender, QMenu* AMenu)> OnHeaderMenu;

  // Groups of columns (by field name) with a caption row over them; an empty list drops the row.
  struct TColumnGroup {
    QString Caption;
    QStringList Fields;
  };
  void SetColumnGroups(const QList<TColumnGroup>& AGroups);
  TQVGroupHeaderView* GroupHeader() const { return FHeader; }

  // Prints the title and the visible columns of every row as shown.
  void Print(QPrinter& APrinter, const QString& ATitle) const;
  void PrintToPdf(const QString& AFileName, const QString& ATitle) const;

  // At least as wide as the button bar's widest button: the buttons go on more rows rather than shrink
  // below their texts.
  QSize minimumSizeHint() const override;

  // The cell editor open now (nullptr: none) and whether the user changed its value: text typed and not
  // yet confirmed counts as a pending change of the form.
  QWidget* OpenCellEditor() const;
  using QTableView::edit;
  bool HasCellEditorChange() const;
  // Writes the open cell editor's value into the row and closes it (true; also when none is open); false
  // when the value was refused, the editor staying open with the typed text (the refusal shown).
  bool CommitCellEditor();
  // Closes the open cell editor, dropping what was typed.
  void DropCellEditor() { CloseCellEditor(false); }
  // Before "Refresh" reads the rows again: pending changes asked about (false: kept, nothing read).
  bool AskBeforeRefresh();
  // Pending changes asked about with AQuestion: the form's (the grid inside a form), else the grid's own
  // row and cell editor. Yes stores, No drops, Cancel keeps them (false).
  bool AskPending(const QString& AQuestion);

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
  void currentChanged(const QModelIndex& ACurrent, const QModelIndex& APrevious) override;
  void commitData(QWidget* AEditor) override;
  bool edit(const QModelIndex& AIndex, EditTrigger ATrigger, QEvent* AEvent) override;
  void closeEditor(QWidget* AEditor, QAbstractItemDelegate::EndEditHint AHint) override;
  void selectionChanged(const QItemSelection& ASelected, const QItemSelection& ADeselected) override;
  void keyPressEvent(QKeyEvent* AEvent) override;
  void mousePressEvent(QMouseEvent* AEvent) override;
  QModelIndex moveCursor(CursorAction AAction, Qt::KeyboardModifiers AModifiers) override;
  void updateGeometries() override;
  void showEvent(QShowEvent* AEvent) override;

private:
  TPluginForm* Form() const;
  // Before the clerk moves the current row: the form's panels' values not confirmed yet asked about.
  bool MayLeaveRow();
  void FollowActiveRow(int ARow);
  // In the user's words (FormErrors.h), with the grid's captions; ALater: once the event is over.
  void ShowError(const std::exception& AError, bool ALater) const;
  int RefusedField(const Exception& AError) const;
  void ReturnToEditedRow(int AField);
  bool MayShareViews() const;
  void ApplyGroups();
  void ScheduleSave();
  void SaveNow();
  void BeforeReset();
  void AfterReset();
  void SaveViewAs(bool AForAll);
  void ApplyColumns();
  void EnsureButtonBar();
  void CreateNavigator();
  void LayoutFooter();
  void UpdateFooter();
  void FocusField(int ARow, int AField);
  // Closes the open cell editor, with ACommit its value written into the row first.
  void CloseCellEditor(bool ACommit);
  // Why a cell editor is being committed (HowEditorLeft of QVFieldEdit.h): confirmed by the user (Enter,
  // Tab, a move of the current cell by keys); kept (its window lost the user, or the program moved the
  // focus: the editor stays open, nothing written); unconfirmed, the clerk's click elsewhere in the window
  // (the value goes into the row, which waits unstored for the user's word).
  TEditorLeave EditorLeave(QWidget* AEditor) const;
  // Whether the user changed the value of a cell editor (the current cell's, for editors other than line
  // edits).
  bool EditorChanged(QWidget* AEditor) const;
  bool CopyRow();

  TQVRecordSetModel* FModel;
  TQVGroupHeaderView* FHeader;
  bool FSyncing = false;
  int FCommitting = 0;  // inside Qt's commit of a cell editor or its move of the current cell
  // The editor whose value the model refused, and that value: kept open for correcting, and not
  // committed again (nor the refusal shown again) until the user changes it.
  QPointer<QWidget> FRefusedEditor;
  QString FRefusedText;
  // The editor whose window lost the user while it was open: kept open with its text.
  QPointer<QWidget> FKeptEditor;
  // The editor the clerk pressed Enter in: its commit, which the delegate makes later, is confirmed.
  QPointer<QWidget> FConfirmedEditor;
  // The editor losing the focus now (its FocusOut being delivered) and why.
  QPointer<QWidget> FLeavingEditor;
  Qt::FocusReason FLeaveReason = Qt::OtherFocusReason;
  bool FConfirming = false;  // inside CommitCellEditor
  // Settings
  TSettingsStore* FUserSettings = nullptr;
  TSettingsStore* FGlobalSettings = nullptr;
  QString FGridName;
  std::unique_ptr<TSettingsStore> FOwnUserSettings;  // the user's store a form's grid took itself
  bool FStoresLookedFor = false;
  QTimer FSaveTimer;
  bool FApplying = false;
  TGridSettings FKept;  // the columns as they were before a reset of the rows
  QList<TColumnGroup> FColumnGroups;
  // Buttons
  QWidget* FButtonBar = nullptr;
  QList<QAbstractButton*> FButtons;
  QList<QAbstractButton*> FNavigator;
  QList<bool> FNavigatorShown;
  bool FNavigatorVisible = false;
  // Columns and footer
  QStringList FColumns;
  QStringList FOfferedColumns;
  QHash<QString, QString> FColumnCaptions;  // a field view's captions, lower-case field name
  QWidget* FFooter = nullptr;
  QHash<QString, QLabel*> FFooterLabels;  // lower-case field name
  QHash<QString, double> FFooterSums;
};

class QTableView;
// Any table view printed as TQVGridView prints: the title and the visible columns of every row as shown
// (the model's display texts, in the header's order).
NWM_UI_EXPORT void PrintTableView(const QTableView& AView, QPrinter& APrinter, const QString& ATitle);
NWM_UI_EXPORT void PrintTableViewToPdf(const QTableView& AView, const QString& AFileName, const QString& ATitle);
