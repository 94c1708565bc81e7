/*
 * Builds the payout date dialog on screen around a TfrmCVBPayOutRecordDialog, which holds the
 * logic. A date editor for the payouts' transfer-date field, a button for today, a close button
 * and a save-and-close button make up the dialog. SetPayOutRecords hands the record set to the
 * logic and loads the focused payout's date into the editor. Each storing button runs its step
 * through Finish, and the logic's Date member carries the chosen date from the editor to the
 * store.
 */
#include "plugins/src/persons-ui/_frmCVBPayOutRecordDialogWidget.h"

#include "plugins/src/persons-ui/_PersonsFormWidgets.h"

#include "host/data/Catalogue.h"
#include "host/data/Database.h"
#include "host/framework/HostDatabase.h"
#include "host/rtl/DateTime.h"
#include "host/ui/QVFieldEdit.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

TfrmCVBPayOutRecordDialogWidget::TfrmCVBPayOutRecordDialogWidget(TClientPluginBaseGUI* APlugin, QWidget* AParent)
    : TPluginForm(APlugin, AParent),
      edtDate(new TQVFieldEdit(HostDatabaseRef().Catalogue().Field(QStringLiteral("nwm_payoutrecords"), QStringLiteral("payedoutdate")), {}, this)),
      btnSetToday(new QPushButton(this)), btnClose(new QPushButton(this)), btnSaveClose(new QPushButton(this)) {
  setObjectName(QStringLiteral("frmCVBPayOutRecordDialog"));
  FDialog.SetLanguage(PersonsFormLanguage());
  setWindowTitle(FDialog.Caption());
  edtDate->setObjectName(QStringLiteral("edtDate"));
  // The form row below gives the label, so the editor's own caption would show it twice.
  edtDate->CaptionLabel()->hide();
  // If the editor is not a QDateEdit, the cast gives null and the display format stays as it was.
  if (auto* date = qobject_cast<QDateEdit*>(edtDate->Editor())) date->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
  btnSetToday->setObjectName(QStringLiteral("btnSetToday"));
  btnClose->setObjectName(QStringLiteral("btnClose"));
  btnSaveClose->setObjectName(QStringLiteral("btnSaveClose"));
  btnSetToday->setText(FDialog.Text(QStringLiteral("btnSetToday")));
  btnClose->setText(FDialog.Text(QStringLiteral("btnClose")));
  btnSaveClose->setText(FDialog.Text(QStringLiteral("btnSaveClose")));
  auto* bar = new QGroupBox(FDialog.Text(QStringLiteral("barDate")), this);
  (new QHBoxLayout(bar))->addWidget(btnSetToday);
  auto* form = new QFormLayout;
  form->addRow(new QLabel(FDialog.Text(QStringLiteral("lblDate")), this), edtDate);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnClose);
  buttons->addWidget(btnSaveClose);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(bar);
  layout->addLayout(form);
  layout->addLayout(buttons);
  btnSaveClose->setDefault(true);
  connect(btnSetToday, &QPushButton::clicked, this, [this] { Finish([this] { FDialog.SetToday(); }); });
  connect(btnSaveClose, &QPushButton::clicked, this, [this] {
    const QVariant date = edtDate->Value();
    // The day as shown; a time stored with that day stays.
    const TDateTime day = date.isNull() ? MinDateTime : QDateToDateTime(date.toDate());
    // Date is replaced only when the editor is empty or shows another day, so an unchanged day
    // keeps its stored time. For example, day D at 14:30 shown as D stays D 14:30, while D+1
    // chosen becomes D+1 at midnight.
    if (day <= MinDateTime || DateOf(FDialog.Date) != day) FDialog.Date = day;
    Finish([this] { FDialog.PostEdit(); });
  });
  // Cancel stores nothing and closes with result 2.
  connect(btnClose, &QPushButton::clicked, this, [this] { SetModalResult(TfrmCVBPayOutRecordDialog::mrCancel); });
}

void TfrmCVBPayOutRecordDialogWidget::SetPayOutRecords(TQVCustomRecordSet* ARecordSet) {
  FDialog.SetPayOutRecords(ARecordSet);
  // AfterShow reads the focused payout's date into Date, so it must run after the record set is
  // handed over and before the editor is filled.
  FDialog.AfterShow();
  // A Date at or below MinDateTime means no transfer date and shows as an empty editor.
  edtDate->SetValue(FDialog.Date > MinDateTime ? QVariant(DateTimeToQDate(FDialog.Date)) : QVariant());
}

void TfrmCVBPayOutRecordDialogWidget::Finish(const std::function<void()>& AStore) {
  // If the store step fails, the error is shown, no modal result is set and the dialog stays open.
  if (RunShowingErrors(AStore)) SetModalResult(FDialog.ModalResult());
}

// Registers the factory under the class name "TfrmCVBPayOutRecordDialog".
const TPluginFormClass TfrmCVBPayOutRecordDialogWidget::ClassRef{
    "TfrmCVBPayOutRecordDialog",
    [](TClientPluginBaseGUI* APlugin, QWidget* AParent) -> TPluginForm* { return new TfrmCVBPayOutRecordDialogWidget(APlugin, AParent); }};
