/*
 * Adapts the pay-mode form's period item data to a grid model. Row counts and raw values come from
 * FForm->DataSource(), captions from the form's texts, and each GridChanged signal of the form
 * resets the whole model. Value turns state, mode and booking-type ids into texts, and SetValue
 * turns typed text back into numbers or ids. The form then accepts or refuses each value.
 */
#include "plugins/src/persons-ui/_QVContractPayModeExpectedCommissionsSource.h"

#include "plugins/src/persons-ui/_QVContractPayModeDataControlForm.h"

#include "host/framework/TypedNumbers.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Variant.h"

using TTag = TContractPayModePeriodItemDataSource::TColumnTag;

TQVContractPayModeExpectedCommissionsSource::TQVContractPayModeExpectedCommissionsSource(TQVContractPayModeDataControlForm* AForm,
                                                                                         QObject* AParent)
    : TCustomDataSource(AParent), FForm(AForm) {
  // A reset with nothing between its begin and end makes views reread every row and column; no
  // finer change is ever reported.
  connect(AForm, &TQVContractPayModeDataControlForm::GridChanged, this, [this] {
    BeginReset();
    EndReset();
  });
}

int TQVContractPayModeExpectedCommissionsSource::RowCount() const { return FForm->DataSource().RecordCount(); }

QList<int> TQVContractPayModeExpectedCommissionsSource::ColumnTags() const {
  return {TTag::ctDate, TTag::ctPayRecordType, TTag::ctState, TTag::ctCommission};
}

// The hidden tags still have captions and pass through Value and SetValue; only ColumnTags decides
// what a view shows.
QList<int> TQVContractPayModeExpectedCommissionsSource::HiddenColumnTags() { return {TTag::ctAmount, TTag::ctAmountMode}; }

QString TQVContractPayModeExpectedCommissionsSource::ColumnCaption(int ATag) const {
  switch (ATag) {
  case TTag::ctDate: return FForm->Text(QStringLiteral("colMaturity"));
  case TTag::ctAmount: return FForm->Text(QStringLiteral("colQuantity"));
  case TTag::ctAmountMode: return FForm->Text(QStringLiteral("colMode"));
  case TTag::ctPayRecordType: return FForm->Text(QStringLiteral("colPayRecordType"));
  case TTag::ctState: return FForm->Text(QStringLiteral("colState"));
  case TTag::ctCommission: return FForm->Text(QStringLiteral("colAmount"));
  }
  return {};
}

// A null value is returned unchanged, so empty cells stay empty. A state or mode that is not a
// number is looked up as -1. A booking-type id that none of AddExceptionPaymentItems carries is
// shown as its raw value.
QVariant TQVContractPayModeExpectedCommissionsSource::Value(int ARow, int ATag) const {
  const QVariant value = FForm->DataSource().GetValue(ARow, ATag);
  if (value.isNull()) return value;
  switch (ATag) {
  case TTag::ctState: return FForm->StateText(int(VarToInt64Def(value, -1)));
  case TTag::ctAmountMode: return FForm->AmountModeText(int(VarToInt64Def(value, -1)));
  case TTag::ctPayRecordType: {
    const qint64 id = VarToInt64Def(value, -1);
    for (const auto& item : FForm->AddExceptionPaymentItems())
      if (item.ID == id) return item.Text;
    return value;
  }
  default: return value;
  }
}

bool TQVContractPayModeExpectedCommissionsSource::IsEditable(int ARow, int ATag) const { return FForm->IsGridCellEditable(ARow, ATag); }

// A numeric string passes as it is. Any other booking-type text is matched against the item texts,
// with the last match winning, so the item with ID 12 turns its own text into 12. Text that
// matches no item is passed on as a string.
void TQVContractPayModeExpectedCommissionsSource::SetValue(int ARow, int ATag, const QVariant& AValue) {
  QVariant value = AValue;
  // Amounts are read as the user writes numbers; an empty cell stays empty.
  if ((ATag == TTag::ctAmount || ATag == TTag::ctCommission) && AValue.typeId() == QMetaType::QString) {
    double number = 0;
    value = ReadTypedNumber(AValue, ColumnCaption(ATag), number) ? QVariant(number) : QVariant();
  }
  if (ATag == TTag::ctPayRecordType && AValue.typeId() == QMetaType::QString) {
    bool numeric = false;
    AValue.toString().toLongLong(&numeric);
    if (!numeric)
      for (const auto& item : FForm->AddExceptionPaymentItems())
        if (item.Text == AValue.toString()) value = item.ID;
  }
  // The form shows a refusal itself; the grid keeps the old value.
  if (!FForm->SetGridValue(ARow, ATag, value)) throw EAbort();
}
