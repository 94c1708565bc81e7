#pragma once
// Base of the forms that modules hand the host by class; the host creates them through the form manager.
//
// Life cycle of a form in the client's tabs (TPluginFormTabs): created, SetLanguage, InitializeUIState
// (rights and what the user may see), SetOpenParams with the opening's parameters; AfterShow(first) each
// time its tab becomes current (first: the first time; not again while the form holds a change not stored
// yet, which a read of its rows would drop or move to another row). Before its tab goes, and before the main window
// closes, CanClose is asked (false keeps it); then SaveFormData, FormClose, BeforeUnInit, and it is freed.
// A SaveFormData that raises keeps the form open with its edits (the error shown).
#include "host/ui/UiExport.h"

#include "host/framework/HostDeclarations.h"

#include <QList>
#include <QWidget>

#include <functional>

class QEventLoop;
class TClientPluginBaseGUI;

class NWM_UI_EXPORT TPluginForm : public QWidget {
public:
  TPluginForm(TClientPluginBaseGUI* APlugin, QWidget* AParent);
  ~TPluginForm() override;
  TClientPluginBaseGUI* Plugin() const { return FPlugin; }
  // Called after creation and whenever the user changes the language.
  virtual void SetLanguage() {}
  // Once after creation and the language: rights, visible tabs and what the user may change.
  virtual void InitializeUIState() {}
  // The parameter text the form was opened with ("COMID=17"), at its opening and again when a request
  // names the form while it is open; forms that take one override it.
  virtual void SetOpenParams(const QString& AParams) { Q_UNUSED(AParams); }
  // Each time its tab becomes current (AFirst: the first time).
  virtual void AfterShow(bool AFirst) { Q_UNUSED(AFirst); }
  // Whether the form may go now (its tab closed, the main window closed, Esc on a dialog); false keeps it
  // open. By default a form with pending changes asks whether to save them first (AskSaveChanges).
  virtual bool CanClose() { return AskSaveChanges(); }
  // Edits not stored yet: a row of one of the form's grids or detail viewers being edited or appended
  // with a value the user set (a new row nobody touched counts for nothing), rows such a set keeps until
  // it is saved (tracked changes), and what a form adds.
  virtual bool HasPendingChanges() const;
  // Drops them: every such row is cancelled; forms drop their own too.
  virtual void DiscardChanges();
  // With pending changes: asks SaveChangesQuestion (Yes, No, Cancel). Yes stores them (SaveFormData, then every row
  // still pending is posted) and answers false when something was refused (shown, the edits kept); No
  // drops them; Cancel answers false. A new row nobody touched is dropped without a question.
  // Text typed into a grid's cell or a field edit (a detail viewer, a pop-up, a panel) and not yet
  // confirmed counts as a pending change: the question comes, and Yes writes it into its row first (a
  // refused value keeps the form, the text in its editor); No drops it. AQuestion: asked in place of
  // SaveChangesQuestion (before something other than closing).
  bool AskSaveChanges(const QString& AQuestion = QString());
  virtual QString SaveChangesQuestion() const;
  // Cell editors of the form's grids and field edits whose value the user changed and did not confirm.
  bool HasCellEditorChanges() const;
  // Before a switch of language: with such editors, asks whether to take their texts over (Yes: written
  // into their rows, false when one is refused; No: dropped; Cancel: false). True without any.
  bool AskCommitCellEditors();
  // Stores pending edits; called before the form closes and whenever a form wants its edits kept.
  virtual void SaveFormData() {}
  // The form closes (after SaveFormData): settings of the form are written here.
  virtual void FormClose() {}
  // Last call before the form is freed.
  virtual void BeforeUnInit() {}
  // Long work: the client's main window takes no input until the matching EndWork (calls nest).
  static void BeginWork();
  static void EndWork();

  // The form's entries in the main window's menus, shown while the form is current. Paths and captions
  // as for the modules' global menu entries; an entry's identifier names it for SetGlobalMenuVisible.
  void AddGlobalMenuEntry(TGlobalMenuEntry AEntry);
  const QList<TGlobalMenuEntry>& GlobalMenuEntries() const { return FMenuEntries; }
  void SetGlobalMenuVisible(const QString& AIdentifier, bool AVisible);
  // The host's hook: the form's entries changed (the main window builds its menus again).
  std::function<void()> OnGlobalMenusChanged;

  // Set by the host when it makes the form: the module's GUID text and the form's class name.
  const QString& ModuleGUID() const { return FModuleGUID; }
  const QString& ClassName() const { return FClassName; }
  void SetFormClass(const QString& AModuleGUID, const QString& AClassName);
  // The host shows the form: AfterShow with whether it is the first time.
  void Shown();
  bool WasShown() const { return FWasShown; }

  // Shown modally (ShowPluginForm): setting a result other than 0 ends the form with it; Esc and closing
  // the window end it with 2.
  int ModalResult() const { return FModalResult; }
  void SetModalResult(int AResult);

protected:
  void keyPressEvent(QKeyEvent* AEvent) override;
  void closeEvent(QCloseEvent* AEvent) override;
  // The clerk choosing another page of the form (a click on its tab, the tab bar's keys, Ctrl+Tab) with
  // anything pending: the form's question first (AskSaveAction: "Ja" stores, "Nein" drops, "Abbrechen"
  // stays on the page). The page controls of the form's own (not those of forms inside it) are watched
  // from its first show on.
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
  friend int ShowPluginForm(TPluginForm& AForm);
  void WatchPageControls();
  QList<class TQVCustomRecordSet*> EditedRecordSets() const;
  TClientPluginBaseGUI* FPlugin;
  int FModalResult = 0;
  QEventLoop* FModalLoop = nullptr;
  QString FModuleGUID;
  QString FClassName;
  bool FWasShown = false;
  QList<TGlobalMenuEntry> FMenuEntries;
};
