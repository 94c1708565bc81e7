#pragma once
// The add-period dialog on screen: a date edit and the buttons "Einfügen" (result 1) and "Abbrechen"
// (result 2) over the plain dialog.
#include "plugins/src/persons-ui/_QVContractPayModeDataControlAddPeriodDateDialog.h"

#include <QDialog>

class QDateEdit;
class QPushButton;

class TQVContractPayModeDataControlAddPeriodDateDialogWidget : public QDialog {
  Q_OBJECT
public:
  TQVContractPayModeDataControlAddPeriodDateDialogWidget(TQVContractPayModeDataControlAddPeriodDateDialog& ADialog, QWidget* AParent = nullptr);
  QDateEdit* DateEdit() const { return FDate; }
  QPushButton* InsertButton() const { return FInsert; }
  QPushButton* CancelButton() const { return FCancel; }
  // Shows the dialog modally and answers the plain dialog's modal result.
  static int Execute(TQVContractPayModeDataControlAddPeriodDateDialog& ADialog, QWidget* AParent);

private:
  TQVContractPayModeDataControlAddPeriodDateDialog& FDialog;
  QDateEdit* FDate;
  QPushButton* FInsert;
  QPushButton* FCancel;
};
