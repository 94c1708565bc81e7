#pragma once
// The quit-contract dialog on screen, made by class "TfrmPluginNWMQuitContract": the contract's fields
// read-only in the group "Police", the buttons "Abbrechen" and "Police bearbeiten", and the split buttons
// "Kündigung ausführen" and "Ablauf verlängern" with their menus. A change ends the dialog with 1; a
// refusal is shown and the dialog stays. RegisterQuitContractDialog makes it the dialog the calculation
// data module shows for a contract.
#include "plugins/src/persons-ui/_frmPluginNWMQuitContract.h"

#include "host/framework/PluginClasses.h"
#include "host/ui/PluginForm.h"

#include <functional>

class QFormLayout;
class QLabel;
class QPushButton;
class QToolButton;

class TfrmPluginNWMQuitContractWidget : public TPluginForm {
public:
  TfrmPluginNWMQuitContractWidget(TClientPluginBaseGUI* APlugin, QWidget* AParent);
  static const TPluginFormClass ClassRef;

  TfrmPluginNWMQuitContract& Dialog() { return FDialog; }
  void SetContractRecordSet(TQVCustomRecordSet* ARecordSet);

  static void RegisterQuitContractDialog();
  static void UnregisterQuitContractDialog();

private:
  void Press(const std::function<void()>& AButton);
  void ShowContract();

  TfrmPluginNWMQuitContract FDialog;
  QFormLayout* FDetails;
  QPushButton* btnCancel;
  QPushButton* btnEditContract;
  QToolButton* btnQuit;
  QToolButton* btnExtend;
};
