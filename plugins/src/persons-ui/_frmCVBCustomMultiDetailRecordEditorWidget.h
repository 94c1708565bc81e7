#pragma once
// The multi-detail editor on screen, made by class "TfrmCVBCustomMultiDetailRecordEditor": the look-up
// items to tick under "Hinzufügen" and under "Entfernen" (with their colours), "Schliessen" (asks
// IDS_ASKSAVE when something is ticked, as Esc and closing the window do) and "Speichern && Beenden"
// (applies, 1). Execute shows it.
#include "plugins/src/persons-ui/_frmCVBCustomMultiDetailRecordEditor.h"

#include "host/framework/PluginClasses.h"
#include "host/ui/PluginForm.h"

class QListWidget;
class QPushButton;

class TfrmCVBCustomMultiDetailRecordEditorWidget : public TPluginForm {
public:
  TfrmCVBCustomMultiDetailRecordEditorWidget(TClientPluginBaseGUI* APlugin, QWidget* AParent);
  static const TPluginFormClass ClassRef;

  TfrmCVBCustomMultiDetailRecordEditor& Editor() { return FEditor; }
  // After the properties are set: the items of both lists.
  void InitializeUIState();
  QListWidget* AddList() const { return edtAdd; }
  bool CanClose() override;
  QListWidget* DeleteList() const { return edtDelete; }

private:
  void TakeChoices();
  void Close();

  TfrmCVBCustomMultiDetailRecordEditor FEditor;
  QListWidget* edtAdd;
  QListWidget* edtDelete;
  QPushButton* btnClose;
  QPushButton* btnSaveClose;
};
