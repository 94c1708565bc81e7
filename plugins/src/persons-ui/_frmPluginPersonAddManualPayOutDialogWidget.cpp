/*
 * Lays out the manual payout dialog's edits over a plain dialog object and moves values both ways:
 * SetPayOutRecordSet lets the object compute its defaults and copies them into the edits, and Save
 * copies the edits back and runs SavePayOut. The modal result is taken from the object only after
 * a completed save or a cancel, so a refusal leaves the dialog open with the user's input.
 * SetPayOutRecordSet has to run before the user saves, because the object reads the person and
 * writes the payout row through that set.
 */
#include "plugins/src/persons-ui/_frmPluginPersonAddManualPayOutDialogWidget.h"

#include "plugins/src/persons-ui/_PersonsFormWidgets.h"
#include "plugins/src/persons/_dmPluginNWMCalculations.h"

#include "host/data/Catalogue.h"
#include "host/data/Database.h"
#include "host/framework/HostDatabase.h"
#include "host/modules/CurrenciesPlugin.h"
#include "host/rtl/DateTime.h"
#include "host/ui/QVFieldEdit.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TfrmPluginPersonAddManualPayOutDialogWidget::TfrmPluginPersonAddManualPayOutDialogWidget(TClientPluginBaseGUI* APlugin, QWidget* AParent)
    : TPluginForm(APlugin, AParent), edtAccountType(new QComboBox(this)),
      edtValDate(new TQVFieldEdit(HostDatabaseRef().Catalogue().Field(QStringLiteral("nwm_payoutrecords"), QStringLiteral("valdate")), {}, this)),
      edtAmount(new TCurrencyEdit(this)), edtCurrency(new QLineEdit(this)), edtPayRecordTypeID(new QComboBox(this)),
      edtDescr(new QLineEdit(this)), btnSave(new QPushButton(this)), btnCancel(new QPushButton(this)) {
  setObjectName(QStringLiteral("frmPluginPersonAddManualPayOutDialog"));
  FDialog.SetLanguage(PersonsFormLanguage());
  setWindowTitle(FDialog.Caption());
  edtAccountType->setObjectName(QStringLiteral("edtAccountType"));
  edtValDate->setObjectName(QStringLiteral("edtValDate"));
  // The editor's own caption is hidden because the form layout adds the label.
  edtValDate->CaptionLabel()->hide();
  // The day format is applied only when the field editor is a QDateEdit.
  if (auto* date = qobject_cast<QDateEdit*>(edtValDate->Editor())) date->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
  edtAmount->setObjectName(QStringLiteral("edtAmount"));
  edtCurrency->setObjectName(QStringLiteral("edtCurrency"));
  // Read-only: the currency follows the person and is set from the defaults.
  edtCurrency->setReadOnly(true);
  edtPayRecordTypeID->setObjectName(QStringLiteral("edtPayRecordTypeID"));
  edtDescr->setObjectName(QStringLiteral("edtDescr"));
  btnSave->setObjectName(QStringLiteral("btnSave"));
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnSave->setText(FDialog.Text(QStringLiteral("btnSave")));
  btnCancel->setText(FDialog.Text(QStringLiteral("btnCancel")));
  auto* form = new QFormLayout;
  // Each label's text is the dialog text under the given key, in the dialog's language.
  const auto row = [&](const char* ALabel, QWidget* AEdit) { form->addRow(new QLabel(FDialog.Text(QLatin1String(ALabel)), this), AEdit); };
  row("lblAccountType", edtAccountType);
  row("lblValDate", edtValDate);
  row("lblAmount", edtAmount);
  row("lblCurrency", edtCurrency);
  row("lblPayRecordType", edtPayRecordTypeID);
  row("lblDescr", edtDescr);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnCancel);
  buttons->addWidget(btnSave);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons);
  // As the default button, Save is triggered by Return in the dialog.
  btnSave->setDefault(true);
  connect(btnSave, &QPushButton::clicked, this, [this] { Save(); });
  // Cancel goes through the dialog object so the dialog ends with its cancel result, 2.
  connect(btnCancel, &QPushButton::clicked, this, [this] {
    FDialog.Cancel();
    SetModalResult(FDialog.ModalResult());
  });
}

void TfrmPluginPersonAddManualPayOutDialogWidget::SetPayOutRecordSet(TQVCustomRecordSet* ARecordSet) {
  FDialog.SetPayOutRecordSet(ARecordSet);
  // The defaults are computed before the edits are filled, so the edits show them.
  RunShowingErrors([this] { FDialog.InitializeUIState(); });
  FillLookupCombo(edtAccountType, QStringLiteral("nwm_accounttypes"), FDialog.AccountTypeID);
  FillLookupCombo(edtPayRecordTypeID, QStringLiteral("nwm_payrecordtype"), FDialog.PayRecordTypeID);
  // A value date not after MinDateTime shows as an empty edit.
  edtValDate->SetValue(FDialog.ValDate > MinDateTime ? QVariant(DateTimeToQDate(FDialog.ValDate)) : QVariant());
  edtAmount->SetValue(FDialog.Amount);
  // The currency text needs both the calculation module and a positive id; otherwise the edit
  // stays empty.
  const qint64 currency = FDialog.CurrencyID.isNull() ? -1 : FDialog.CurrencyID.toLongLong();
  edtCurrency->setText(dmPluginNWMCalculations && currency > 0 ? dmPluginNWMCalculations->Currencies().GetCurrencyText(currency) : QString());
  edtDescr->setText(FDialog.Descr);
}

void TfrmPluginPersonAddManualPayOutDialogWidget::Save() {
  // All edits are copied back before SavePayOut reads the fields.
  FDialog.AccountTypeID = LookupComboValue(edtAccountType);
  const QVariant date = edtValDate->Value();
  // An empty date becomes MinDateTime, which ValidatePayOut then turns into now.
  FDialog.ValDate = date.isNull() ? MinDateTime : QDateToDateTime(date.toDate());
  FDialog.Amount = edtAmount->Value();
  FDialog.PayRecordTypeID = LookupComboValue(edtPayRecordTypeID);
  FDialog.Descr = edtDescr->text();
  // The modal result is set only when the save ran through, ending the dialog with OK.
  if (RunShowingErrors([this] { FDialog.SavePayOut(); })) SetModalResult(FDialog.ModalResult());
}

const TPluginFormClass TfrmPluginPersonAddManualPayOutDialogWidget::ClassRef{
    "TfrmPluginPersonAddManualPayOutDialog",
    [](TClientPluginBaseGUI* APlugin, QWidget* AParent) -> TPluginForm* { return new TfrmPluginPersonAddManualPayOutDialogWidget(APlugin, AParent); }};
