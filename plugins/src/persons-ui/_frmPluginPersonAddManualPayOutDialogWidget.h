#pragma once
// The manual payout dialog on screen, made by class "TfrmPluginPersonAddManualPayOutDialog": the debit
// account, value date, amount, currency (read-only), booking type and text over the plain dialog; "Speichern"
// books and ends with 1, a refusal is shown and the dialog stays; "Abbrechen" ends with 2.
#include "plugins/src/persons-ui/_frmPluginPersonAddManualPayOutDialog.h"

#include "host/framework/PluginClasses.h"
#include "host/ui/PluginForm.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class TCurrencyEdit;
class TQVFieldEdit;

class TfrmPluginPersonAddManualPayOutDialogWidget : public TPluginForm {
public:
  TfrmPluginPersonAddManualPayOutDialogWidget(TClientPluginBaseGUI* APlugin, QWidget* AParent);
  static const TPluginFormClass ClassRef;

  TfrmPluginPersonAddManualPayOutDialog& Dialog() { return FDialog; }
  // Hands the payout record set over and fills the edits (InitializeUIState).
  void SetPayOutRecordSet(TQVCustomRecordSet* ARecordSet);
  void Save();

private:
  TfrmPluginPersonAddManualPayOutDialog FDialog;
  QComboBox* edtAccountType;
  TQVFieldEdit* edtValDate;
  TCurrencyEdit* edtAmount;
  QLineEdit* edtCurrency;
  QComboBox* edtPayRecordTypeID;
  QLineEdit* edtDescr;
  QPushButton* btnSave;
  QPushButton* btnCancel;
};
