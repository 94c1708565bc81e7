/*
 * Builds the call-out's labels, checkboxes and rate spin boxes, gives each an object name, and
 * refills them from the plain form whenever it emits Changed. Labels are created empty and found
 * again by object name in ShowForm, so the names used in both places must match. User input goes
 * back through the form's commands. ShowForm raises FShowing while it writes the widgets, so the
 * signals their setters fire do not turn into commands.
 */
#include "plugins/src/persons-ui/_QVContractPayModeDataControlCallOutFormWidget.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {
// A label with only an object name; ShowForm gives it its text later through Label.
QLabel* NamedLabel(const QString& AName, QWidget* AParent) {
  auto* label = new QLabel(AParent);
  label->setObjectName(AName);
  return label;
}
}  // namespace

TQVContractPayModeDataControlCallOutFormWidget::TQVContractPayModeDataControlCallOutFormWidget(TQVContractPayModeDataControlCallOutForm* AForm,
                                                                                               QWidget* AParent)
    : QWidget(AParent), FForm(AForm), FPrevPeriod(new QCheckBox(this)), FCommissionPanel(new QWidget(this)) {
  setObjectName(QStringLiteral("TQVContractPayModeDataControlCallOutForm"));
  auto* values = new QGridLayout;
  // Each row pairs a caption label with a right-aligned value label. The surcharge row also gets
  // the percent label in column 2.
  const char* const rows[][2] = {{"lblTotalPremium", "lblNetto"}, {"lblTotalPremiumGross", "lblGross"}, {"lblTotalDif", "lblNetGrossDif"}};
  for (int r = 0; r < 3; ++r) {
    values->addWidget(NamedLabel(QString::fromLatin1(rows[r][0]), this), r, 0);
    values->addWidget(NamedLabel(QString::fromLatin1(rows[r][1]), this), r, 1, Qt::AlignRight);
  }
  values->addWidget(NamedLabel(QStringLiteral("lblNetGrossDifR"), this), 2, 2);

  auto* commission = new QVBoxLayout(FCommissionPanel);
  commission->setContentsMargins(0, 0, 0, 0);
  FPrevPeriod->setObjectName(QStringLiteral("cbPrevPeriodComRate"));
  commission->addWidget(FPrevPeriod);
  const char* const names[][3] = {{"cbDefaultComRateAcquisition", "edtComRateAcquisition", "pnlComAcquisition"},
                                  {"cbDefaultComRateRecurring", "edtComRateRecurring", "pnlComRecurring"}};
  // The two types index the two-element widget arrays and the name table directly.
  for (TContractCommissionAmountPartValueType type : {ccvRateAcquisition, ccvRateRecurring}) {
    FRatePanel[type] = new QWidget(FCommissionPanel);
    FRatePanel[type]->setObjectName(QString::fromLatin1(names[type][2]));
    auto* row = new QHBoxLayout(FRatePanel[type]);
    row->setContentsMargins(0, 0, 0, 0);
    FDefault[type] = new QCheckBox(FRatePanel[type]);
    FDefault[type]->setObjectName(QString::fromLatin1(names[type][0]));
    FRate[type] = new QDoubleSpinBox(FRatePanel[type]);
    FRate[type]->setObjectName(QString::fromLatin1(names[type][1]));
    // Four decimals match the form's "0.####" rate format; the range holds rates between -1000 and
    // 1000 percent.
    FRate[type]->setDecimals(4);
    FRate[type]->setRange(-1000, 1000);
    FRate[type]->setSuffix(QStringLiteral(" %"));
    row->addWidget(FDefault[type]);
    row->addWidget(FRate[type]);
    commission->addWidget(FRatePanel[type]);
    // A toggle is passed on at once. A rate is passed on only when editing finishes, so typing a
    // number sends one value rather than one per keystroke.
    connect(FDefault[type], &QCheckBox::toggled, this, [this, type](bool AChecked) {
      if (!FShowing) FForm->SetDefaultRate(type, AChecked);
    });
    connect(FRate[type], &QDoubleSpinBox::editingFinished, this, [this, type] {
      if (!FShowing) FForm->EditRate(type, FRate[type]->value());
    });
  }
  auto* sums = new QGridLayout;
  const char* const sumRows[][2] = {{"lblComPremiumCaption", "lblComPremium"},
                                    {"lblComAmountAcquisitionCaption", "lblComAmountAcquisition"},
                                    {"lblComAmountRecurringCaption", "lblComAmountRecurring"}};
  for (int r = 0; r < 3; ++r) {
    sums->addWidget(NamedLabel(QString::fromLatin1(sumRows[r][0]), FCommissionPanel), r, 0);
    sums->addWidget(NamedLabel(QString::fromLatin1(sumRows[r][1]), FCommissionPanel), r, 1, Qt::AlignRight);
  }
  commission->addLayout(sums);
  // The form turns this box into the opposite own-values flag on the item.
  connect(FPrevPeriod, &QCheckBox::toggled, this, [this](bool AChecked) {
    if (!FShowing) FForm->SetPrevPeriodComRate(AChecked);
  });

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(values);
  layout->addWidget(FCommissionPanel);
  // Every Layout of the form emits Changed and repaints the widgets here; the direct call fills
  // them once at construction.
  connect(AForm, &TCustomPremiumAmountPartCallOutForm::Changed, this, &TQVContractPayModeDataControlCallOutFormWidget::ShowForm);
  ShowForm();
}

// findChild searches recursively, so labels under the commission panel are found too. Every name
// ShowForm asks for must exist, because it calls through the result directly.
QLabel* TQVContractPayModeDataControlCallOutFormWidget::Label(const QString& AName) const { return findChild<QLabel*>(AName); }

void TQVContractPayModeDataControlCallOutFormWidget::ShowForm() {
  // Setting checks and values below fires toggled; the flag keeps those handlers from writing back
  // into the form.
  FShowing = true;
  for (const char* key : {"lblTotalPremium", "lblTotalPremiumGross", "lblTotalDif", "lblComPremiumCaption", "lblComAmountAcquisitionCaption",
                          "lblComAmountRecurringCaption"})
    Label(QString::fromLatin1(key))->setText(FForm->Text(QString::fromLatin1(key)));
  Label(QStringLiteral("lblNetto"))->setText(FForm->NetText());
  Label(QStringLiteral("lblGross"))->setText(FForm->GrossText());
  Label(QStringLiteral("lblNetGrossDif"))->setText(FForm->NetGrossDifText());
  Label(QStringLiteral("lblNetGrossDifR"))->setText(FForm->NetGrossDifRateText());
  Label(QStringLiteral("lblComPremium"))->setText(FForm->ComPremiumText());
  Label(QStringLiteral("lblComAmountAcquisition"))->setText(FForm->ComAmountText(ccvRateAcquisition));
  Label(QStringLiteral("lblComAmountRecurring"))->setText(FForm->ComAmountText(ccvRateRecurring));
  for (const char* key : {"lblTotalPremium", "lblNetto"}) Label(QString::fromLatin1(key))->setVisible(FForm->NetVisible());
  for (const char* key : {"lblTotalPremiumGross", "lblGross"}) Label(QString::fromLatin1(key))->setVisible(FForm->GrossVisible());
  for (const char* key : {"lblTotalDif", "lblNetGrossDif", "lblNetGrossDifR"})
    Label(QString::fromLatin1(key))->setVisible(FForm->SurchargeVisible());
  FPrevPeriod->setText(FForm->Text(QStringLiteral("cbPrevPeriodComRate")));
  FPrevPeriod->setChecked(FForm->PrevPeriodComRate());
  FPrevPeriod->setEnabled(!FForm->ReadOnly());
  FCommissionPanel->setVisible(FForm->CommissionVisible());
  for (TContractCommissionAmountPartValueType type : {ccvRateAcquisition, ccvRateRecurring}) {
    FRatePanel[type]->setVisible(FForm->OccurrenceVisible(type));
    FDefault[type]->setText(FForm->DefaultRateCaption(type));
    FDefault[type]->setChecked(FForm->DefaultRate(type));
    FDefault[type]->setEnabled(FForm->DefaultRateEnabled());
    FRate[type]->setValue(FForm->RateValue(type).toDouble());
    FRate[type]->setEnabled(FForm->RateEditEnabled(type));
  }
  const char* const sums[][2] = {{"lblComAmountAcquisitionCaption", "lblComAmountAcquisition"},
                                 {"lblComAmountRecurringCaption", "lblComAmountRecurring"}};
  // The expected-commission rows use the same occurrence visibility as their rate rows.
  for (TContractCommissionAmountPartValueType type : {ccvRateAcquisition, ccvRateRecurring})
    for (const char* key : sums[type]) Label(QString::fromLatin1(key))->setVisible(FForm->OccurrenceVisible(type));
  FShowing = false;
}
