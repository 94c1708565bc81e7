#pragma once
// The payout date dialog on screen, made by class "TfrmCVBPayOutRecordDialog": the transfer date (may be
// empty), "Heute Übernehmen", "Schliessen" (2) and "Speichern && Beenden" (stores, 1); a refusal is
// shown and the dialog stays.
#include "plugins/src/persons-ui/_frmCVBPayOutRecordDialog.h"

#include "host/framework/PluginClasses.h"
#include "host/ui/PluginForm.h"

class QPushButton;
class TQVFieldEdit;

class TfrmCVBPayOutRecordDialogWidget : public TPluginForm {
public:
  TfrmCVBPayOutRecordDialogWidget(TClientPluginBaseGUI* APlugin, QWidget* AParent);
  static const TPluginFormClass ClassRef;

  TfrmCVBPayOutRecordDialog& Dialog() { return FDialog; }
  // Hands the payouts over and shows the focused one's date (AfterShow).
  void SetPayOutRecords(TQVCustomRecordSet* ARecordSet);

private:
  void Finish(const std::function<void()>& AStore);

  TfrmCVBPayOutRecordDialog FDialog;
  TQVFieldEdit* edtDate;
  QPushButton* btnSetToday;
  QPushButton* btnClose;
  QPushButton* btnSaveClose;
};
