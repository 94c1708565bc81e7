/*
 * Builds the add-period dialog's widgets over a plain dialog object. The date edit starts at that
 * object's date. Each button writes its result into the object before closing with it, so after
 * Execute the caller reads the chosen date and the result from the object.
 */
#include "plugins/src/persons-ui/_QVContractPayModeDataControlAddPeriodDateDialogWidget.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

TQVContractPayModeDataControlAddPeriodDateDialogWidget::TQVContractPayModeDataControlAddPeriodDateDialogWidget(
    TQVContractPayModeDataControlAddPeriodDateDialog& ADialog, QWidget* AParent)
    : QDialog(AParent), FDialog(ADialog), FDate(new QDateEdit(this)), FInsert(new QPushButton(ADialog.Text(QStringLiteral("QVButton1")), this)),
      FCancel(new QPushButton(ADialog.Text(QStringLiteral("QVButton2")), this)) {
  setObjectName(QStringLiteral("TQVContractPayModeDataControlAddPeriodDateDialog"));
  setWindowTitle(ADialog.Caption());
  FDate->setObjectName(QStringLiteral("edtDate"));
  FInsert->setObjectName(QStringLiteral("QVButton1"));
  FCancel->setObjectName(QStringLiteral("QVButton2"));
  FDate->setCalendarPopup(true);
  FDate->setDate(DateTimeToQDate(ADialog.GetSelectedDate()));
  auto* form = new QFormLayout;
  form->addRow(new QLabel(ADialog.Text(QStringLiteral("Label1")), this), FDate);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(FInsert);
  buttons->addWidget(FCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons);
  FInsert->setDefault(true);
  // Insert copies the edited date back before it sets the result, so GetSelectedDate holds the
  // user's date only after an insert.
  connect(FInsert, &QPushButton::clicked, this, [this] {
    FDialog.SetSelectedDate(QDateToDateTime(FDate->date()));
    FDialog.Insert();
    done(FDialog.ModalResult());
  });
  connect(FCancel, &QPushButton::clicked, this, [this] {
    // Cancel writes no date, so the plain dialog keeps the date it had before.
    FDialog.Cancel();
    done(FDialog.ModalResult());
  });
}

int TQVContractPayModeDataControlAddPeriodDateDialogWidget::Execute(TQVContractPayModeDataControlAddPeriodDateDialog& ADialog, QWidget* AParent) {
  // The widget lives only for this modal run. If Esc closes it, the plain dialog's own ModalResult
  // stays 0, even though Execute answers cancel.
  TQVContractPayModeDataControlAddPeriodDateDialogWidget dialog(ADialog, AParent);
  const int result = dialog.exec();
  // Esc and closing the window cancel.
  return result == TQVContractPayModeDataControlAddPeriodDateDialog::mrInsert ? result
                                                                               : TQVContractPayModeDataControlAddPeriodDateDialog::mrCancel;
}
