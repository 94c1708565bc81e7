/*
 * Turns a premium part item's values into the call-out's display texts and visibility flags, and
 * writes rate edits back into the item. RefreshUI reads the item into texts and rate state under a
 * lock counter. Layout then works out what is shown and emits Changed for the widget. The user
 * commands check the lock and the read-only state, write through TakeRate, and lay out again.
 * Texts and the number format follow the language, which is "de" when none is given.
 */
#include "plugins/src/persons-ui/_QVContractPayModeDataControlCallOutForm.h"

#include "plugins/src/persons-ui/_QVContractPayModeDataControlTexts.h"

namespace {
constexpr TContractCommissionAmountPartValueType RateTypes[] = {ccvRateAcquisition, ccvRateRecurring};
const QString AmountFormat = QStringLiteral("#,##0.00");

double ValueOr0(const QVariant& AValue) { return AValue.isNull() || !AValue.isValid() ? 0 : AValue.toDouble(); }

// Zero and positive values get a leading plus, and negatives keep their own minus; for example,
// Signed("12.50", 12.5) gives "+12.50".
QString Signed(const QString& AText, double AValue) { return AValue >= 0 ? QLatin1Char('+') + AText : AText; }
}  // namespace

TQVContractPayModeDataControlCallOutForm::TQVContractPayModeDataControlCallOutForm(QObject* AParent)
    : TCustomPremiumAmountPartCallOutForm(AParent), FFormat(PayModeControlFormat(FLanguage)) {}

void TQVContractPayModeDataControlCallOutForm::SetLanguage(const QString& ALanguage) {
  FLanguage = ALanguage.isEmpty() ? QStringLiteral("de") : ALanguage;
  FFormat = PayModeControlFormat(FLanguage);
}

QString TQVContractPayModeDataControlCallOutForm::Text(const QString& AKey) const {
  return PayModeControlTexts().Text(AKey, FLanguage);
}

QString TQVContractPayModeDataControlCallOutForm::Rate(double AValue) const {
  return FormatFloat(QString::fromLatin1(RateDisplayFormat), AValue, FFormat);
}

void TQVContractPayModeDataControlCallOutForm::RefreshUI() {
  // While the counter is raised, Locked makes the user commands ignore input. Layout runs only
  // when the outermost RefreshUI ends.
  ++FUILoadingLockCount;
  TCVBPremiumPartUIItem* item = UIItem();
  if (item) {
    // Deductions show negative; percentages with a percent sign.
    const TContractPremiumComponenteType kind = item->PremCompType();
    // The factor and percent flag follow the part's kind: a fixed deduction of 50 shows as -50.00,
    // and a percent fee of 3 shows as 3%.
    const double factor = kind == cpctDeductionPercent || kind == cpctDeductionFixed ? -1 : 1;
    const bool percent = kind == cpctDeductionPercent || kind == cpctFeePercent;
    auto shown = [&](double AValue) {
      return percent ? FormatFloat(QStringLiteral("0.##"), AValue * factor, FFormat) + QLatin1Char('%')
                     : FormatFloat(AmountFormat, AValue * factor, FFormat);
    };
    // Null values count as 0.
    const double net = ValueOr0(item->GetValue(apvNetto));
    const double gross = ValueOr0(item->GetValue(apvGross));
    const double com = ValueOr0(item->GetValue(apvComPremium));
    FNetText = shown(net);
    FGrossText = shown(gross);
    FComPremiumText = shown(com);
    FNetGrossDifText = Signed(FormatFloat(AmountFormat, gross - net, FFormat), gross - net);
    if (net != 0) {
      // The surcharge as a percent of net: net 100 and gross 103 give 103*100/100-100 = 3, shown
      // as "(+3%)". A net of 0 leaves the text empty instead of dividing by zero.
      const double rate = gross * 100 / net - 100;
      FNetGrossDifRateText = QLatin1Char('(') + Signed(Rate(rate), rate) + QStringLiteral("%)");
    } else {
      FNetGrossDifRateText.clear();
    }
    // The previous-period box reads as ticked when the item's own commission values are not in
    // use.
    FPrevPeriodComRate = !item->CommissionValuesUsed();
    for (TContractCommissionAmountPartValueType type : RateTypes) {
      FDefComRate[type] = item->GetDefaultCommissionAmount(type);
      const QVariant stored = item->GetCommissionValue(type);
      // A Null stored rate means the default applies: the default box is ticked and the edit shows
      // the default rate in its place.
      FDefaultRate[type] = stored.isNull();
      FDefaultCaption[type] = Text(type == ccvRateAcquisition ? QStringLiteral("IDS_DefComRateA") : QStringLiteral("IDS_DefComRateR"))
                                  .replace(QStringLiteral("%s"), Rate(FDefComRate[type]) + QLatin1Char('%'));
      FRateValue[type] = stored.isNull() ? QVariant(FDefComRate[type]) : stored;
    }
  }
  --FUILoadingLockCount;
  if (FUILoadingLockCount == 0) Layout();
}

void TQVContractPayModeDataControlCallOutForm::Layout() {
  TCVBPremiumPartUIItem* item = UIItem();
  if (!item) return;
  const TPaymentOccurenceTypeSet occurrences = item->PaymentOccurenceTypes();
  // The commission group shows only when the part has some payment occurrence, and each rate row
  // only for its own occurrence.
  FCommissionVisible = !occurrences.IsEmpty();
  FOccurrenceVisible[ccvRateAcquisition] = occurrences.Contains(prtAcquisition);
  FOccurrenceVisible[ccvRateRecurring] = occurrences.Contains(prtRecurring);
  const TContractAmountPartValueTypeSet parts = item->AmountParts();
  FNetVisible = parts.Contains(apvNetto);
  // Gross shows when either value type is kept; the surcharge shows only when both are.
  FGrossVisible = parts.Contains(apvNetto) || parts.Contains(apvGross);
  FSurchargeVisible = parts.Contains(apvNetto) && parts.Contains(apvGross);
  const double com = ValueOr0(item->GetValue(apvComPremium));
  for (TContractCommissionAmountPartValueType type : RateTypes)
    FComAmountText[type] = FormatFloat(AmountFormat, ValueOr0(FRateValue[type]) * com / 100, FFormat);
  Q_EMIT Changed();
}

void TQVContractPayModeDataControlCallOutForm::TakeRate(TContractCommissionAmountPartValueType AType) {
  // With the default ticked, Null goes into the item and the edit shows the default rate.
  // Otherwise the edit's value, which may be Null, is written.
  if (FDefaultRate[AType]) {
    FRateValue[AType] = FDefComRate[AType];
    UIItem()->SetCommissionValue(AType, QVariant());
  } else {
    UIItem()->SetCommissionValue(AType, FRateValue[AType]);
  }
}

void TQVContractPayModeDataControlCallOutForm::EditRate(TContractCommissionAmountPartValueType AType, const QVariant& AValue) {
  if (Locked()) return;
  // An emptied edit stays Null; any other value is kept as a double.
  FRateValue[AType] = AValue.isNull() || !AValue.isValid() ? QVariant() : QVariant(AValue.toDouble());
  TakeRate(AType);
  Layout();
}

void TQVContractPayModeDataControlCallOutForm::SetDefaultRate(TContractCommissionAmountPartValueType AType, bool AChecked) {
  if (Locked()) return;
  FDefaultRate[AType] = AChecked;
  TakeRate(AType);
  Layout();
}

void TQVContractPayModeDataControlCallOutForm::SetPrevPeriodComRate(bool AChecked) {
  if (Locked()) return;
  // Ticking means the previous period's rates, so the item's own-values flag is set to the
  // opposite. RefreshUI follows instead of Layout, because the rate state must be read from the
  // item again.
  UIItem()->SetCommissionValuesUsed(!AChecked);
  RefreshUI();
}
