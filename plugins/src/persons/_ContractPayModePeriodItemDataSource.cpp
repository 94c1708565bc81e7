/*
 * Adapts one premium period's expected payments to a grid: each record is the expected payment at
 * that index in the period item, and each column tag picks one of its values. Reads turn a missing
 * date or an unknown state into a null value. Writes first parse the grid value into a date or a
 * number and check it against the period. The value is then stored inside the payment's
 * BeginUpdate/EndUpdate bracket, and the payment is marked changed. Nothing is shown until
 * SetPeriodItem supplies a period, and each call to it fires OnDataChanged so the grid reads
 * everything again.
 */
#include "_ContractPayModePeriodItemDataSource.h"

#include "host/framework/CVBLang.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Variant.h"

#include <QDate>
#include <QDateTime>
#include <cmath>

namespace {
qint64 DayNo(TDateTime ADate) { return qint64(std::trunc(ADate)); }

// Any active language other than "en" gets the German message texts.
bool English() { return TCVBLang::ActiveLanguage() == QLatin1String("en"); }

// A date-time from a grid value; MinDateTime when it is none.
TDateTime DateOfValue(const QVariant& AValue) {
  if (AValue.isNull() || !AValue.isValid())
    return MinDateTime;
  // Each variant type is read its own way: a date or date-time only if it is valid, text through
  // SqlTextToDateTime after trimming, anything else as a raw finite date number. Every failure
  // gives MinDateTime, which SetValue then rejects because it lies outside every period.
  switch (AValue.typeId()) {
  case QMetaType::QDate: return AValue.toDate().isValid() ? QDateToDateTime(AValue.toDate()) : MinDateTime;
  case QMetaType::QDateTime: return AValue.toDateTime().isValid() ? QDateTimeToDateTime(AValue.toDateTime()) : MinDateTime;
  case QMetaType::QString: {
    bool ok = false;
    const TDateTime value = SqlTextToDateTime(AValue.toString().trimmed(), &ok);
    return ok ? value : MinDateTime;
  }
  default: {
    bool ok = false;
    const double value = AValue.toDouble(&ok);
    return ok && std::isfinite(value) ? value : MinDateTime;
  }
  }
}

// True only for a finite number. ANumber is written once the value is not null, even when the
// result is false.
bool NumberOf(const QVariant& AValue, double& ANumber) {
  if (AValue.isNull() || !AValue.isValid())
    return false;
  bool ok = false;
  ANumber = AValue.toDouble(&ok);
  return ok && std::isfinite(ANumber);
}
}  // namespace

// Only the pointer is kept. Firing OnDataChanged after the store lets the grid read the new
// period's count and values.
void TContractPayModePeriodItemDataSource::SetPeriodItem(TContractPayModePeriodItem* AValue) {
  FPeriodItem = AValue;
  if (OnDataChanged)
    OnDataChanged();
}

int TContractPayModePeriodItemDataSource::RecordCount() const { return FPeriodItem ? FPeriodItem->ExpectedPaymentCount() : 0; }

QVariant TContractPayModePeriodItemDataSource::GetValue(int ARecord, int ATag) const {
  // A missing period or a record outside 0 to RecordCount()-1 reads as null instead of failing.
  if (!FPeriodItem || ARecord < 0 || ARecord >= RecordCount())
    return QVariant();
  TContractPayModeExpectedPaymentItem& payment = *FPeriodItem->GetExpectedPayment(ARecord);
  switch (ATag) {
  case ctDate: return payment.PeriodDate() <= MinDateTime ? QVariant() : QVariant(payment.PeriodDate());
  // etUnknow shows as empty. Any other state is shown one lower than its enum value, so the state
  // after etUnknow is shown as 0.
  case ctState: return payment.ExceptionType() == etUnknow ? QVariant() : QVariant(int(payment.ExceptionType()) - 1);
  case ctAmountMode: return int(payment.AmountMode());
  case ctAmount: return payment.Amount();
  case ctPayRecordType: return payment.PayRecordTypeID();
  case ctCommission: return payment.CommissionAmountDisplayValue();
  default: return QVariant();
  }
}

void TContractPayModePeriodItemDataSource::SetValue(int ARecord, int ATag, const QVariant& AValue) {
  if (!FPeriodItem || ARecord < 0 || ARecord >= RecordCount())
    return;
  // The state column and unknown tags are ignored without error, so the state can never be typed
  // in the grid.
  if (ATag < ctDate || ATag > ctCommission || ATag == ctState)
    return;
  TContractPayModePeriodItem& period = *FPeriodItem;
  TContractPayModeExpectedPaymentItem& payment = *period.GetExpectedPayment(ARecord);
  // Every path from here, including a throw, reaches exactly one EndUpdate, which keeps the
  // bracket balanced.
  payment.BeginUpdate();
  try {
    double number = 0;
    switch (ATag) {
    case ctDate: {
      const TDateTime date = DateOfValue(AValue);
      const qint64 day = DayNo(date);
      // For example, with a period from day 100 to day 130, day 95 is accepted only in the first
      // period and day 140 only in the last one. An empty or unreadable value is MinDateTime,
      // fails all three checks and raises.
      const bool inside = date > MinDateTime && day >= DayNo(period.PeriodDate) && day <= DayNo(period.PeriodEndDate);
      const bool before = date > MinDateTime && period.IsFirst() && day < DayNo(period.PeriodDate);
      const bool after = date > MinDateTime && period.IsLast() && day > DayNo(period.PeriodEndDate);
      if (!inside && !before && !after)
        throw EQVUserMessageException(
            English() ? QStringLiteral("Invalid date! The date must lie within the period.\r\n"
                                       "In the first period it may also lie before it, in the last one after it.")
                      : QStringLiteral("Ungültiges Datum! Das Datum muss gundsätzlich innerhalb der Periode liegen.\r\n"
                                       "Bei der ersten Periode darf es auch davor und bei der Letzten danach liegen."));
      payment.SetPeriodDate(date);
      break;
    }
    case ctAmountMode: {
      // An empty value falls back to amPercentOfPremium. A fractional number such as 2.5 becomes
      // mode 2 but still raises, because 2.5 differs from 2, and so does any mode outside amFixed
      // to amPremiumPartsRecurring.
      const int mode = NumberOf(AValue, number) ? int(number) : int(amPercentOfPremium);
      if (mode < amFixed || mode > amPremiumPartsRecurring || (NumberOf(AValue, number) && number != double(mode)))
        throw EQVUserMessageException(
            English() ? QStringLiteral("Invalid amount mode %1: the modes are 0 to 8.").arg(AValue.toString())
                      : QStringLiteral("Ungültige Betragsart %1: erlaubt sind 0 bis 8.").arg(AValue.toString()));
      payment.SetAmountMode(TAmountMode(mode));
      break;
    }
    // A value that is not a number stores an amount of 0.
    case ctAmount: payment.SetAmount(NumberOf(AValue, number) ? number : 0); break;
    case ctPayRecordType: {
      // A value that is not a number becomes pay record type 0.
      const qint64 oldType = payment.PayRecordTypeID(), newType = NumberOf(AValue, number) ? qint64(number) : 0;
      payment.SetPayRecordTypeID(newType);
      if (newType != oldType && !payment.IsException()) {
        // The model generates the old type's payment again: a deleted marker of the old type keeps it away,
        // and the edited payment stays as an exception of the new type.
        TContractPayModeExpectedPaymentItem* marker = period.AddPayment(oldType, payment.PlanedPeriodDate, etDeleted);
        // The marker is saved through the contract item straight away, outside this payment's
        // update bracket.
        period.ContractItem()->SaveExpectedPayment(marker);
        payment.SetExceptionType(etException);
      }
      break;
    }
    case ctCommission:
      // An entered commission switches the payment to a fixed amount, and the entered value
      // becomes that amount.
      payment.SetAmountMode(amFixed);
      payment.SetAmount(NumberOf(AValue, number) ? number : 0);
      break;
    }
    // This runs after every accepted tag, so any stored edit marks the payment as changed.
    payment.SetExceptionType(payment.IsException() ? etExceptionChanged : etChanged);
  } catch (...) {
    // The bracket closes without writing unless a setter ran before the error.
    payment.EndUpdate();
    // The original exception is passed on after the bracket closes, so the caller still sees the
    // user message.
    throw;
  }
  payment.EndUpdate();
}
