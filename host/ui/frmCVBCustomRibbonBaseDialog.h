#pragma once
// The base of the modules' small editing dialogs: a ribbon of button groups on top, the dialog's own body
// and the two buttons "OK" and "Abbrechen"/"Cancel". Execute shows it modally and answers its modal
// result. OK runs PostEdit in the work state: true ends with 1, false keeps the dialog (the subclass
// showed why). Cancel, Esc or closing with changes asks IDS_ASKSAVE (Yes posts as OK does, No ends with 2,
// Cancel stays); without changes they end with 2.
#include "host/ui/PluginForm.h"

class QDialogButtonBox;
class QHBoxLayout;
class QVBoxLayout;
class QGroupBox;

class NWM_UI_EXPORT TfrmCVBCustomRibbonBaseDialog : public TPluginForm {
public:
  TfrmCVBCustomRibbonBaseDialog(TClientPluginBaseGUI* APlugin, QWidget* AParent);
  // Shows the dialog modally (InitializeUIState and AfterShow first) and answers 1 (OK) or 2.
  int Execute();
  // Stores what the dialog edits; false keeps it open.
  virtual bool PostEdit() { return true; }
  // Whether the user changed something (asked before leaving without OK).
  bool Modified() const { return FModified; }
  void SetModified(bool AModified = true) { FModified = AModified; }

  // A group of the ribbon, titled; subclasses put their buttons into it.
  QGroupBox* AddRibbonGroup(const QString& ACaption);
  // Where subclasses put their controls.
  QWidget* Body() const { return FBody; }
  QDialogButtonBox* Buttons() const { return FButtons; }
  void SetLanguage() override;

  // The text asked before changes are dropped (IDS_ASKSAVE).
  static QString AskSaveText();

protected:
  void keyPressEvent(QKeyEvent* AEvent) override;
  void closeEvent(QCloseEvent* AEvent) override;

private:
  void Accept();
  // Cancel, Esc or closing: answers whether the dialog ended.
  bool Leave();

  QHBoxLayout* FRibbon;
  QWidget* FBody;
  QDialogButtonBox* FButtons;
  bool FModified = false;
  bool FLeaving = false;
};
