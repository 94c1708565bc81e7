// Entering premiums per period, the update brackets that batch the entries, saving and removing periods,
// and the premium import from a period's invoices.
#include "_ContractPayModePeriodData.h"

#include "host/data/ClientSQL.h"
#include "host/data/QVRecordSet.h"
#include "host/framework/CVBLang.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Variant.h"

#include <cmath>

namespace {
qint64 DayNo(TDateTime ADate) { return qint64(std::trunc(ADate)); }
// Field N maps to bit N + 1: field 1 is 4 and part 0 (field 2) is 8. Bit 0 is the kept flag read
// from invoice rows.
qint64 Bit(int FieldNo) { return qint64(1) << (FieldNo + 1); }

// English text when the active language is en, German otherwise.
QString NotStoredText() {
  return TCVBLang::ActiveLanguage() == QLatin1String("en")
             ? QStringLiteral("The contract is not saved yet: save it before entering premiums.")
             : QStringLiteral("Der Vertrag ist noch nicht gespeichert: bitte speichern Sie ihn, bevor Sie Prämien erfassen.");
}
}  // namespace

TContractPayModePeriodItem::~TContractPayModePeriodItem() = default;

void TContractPayModePeriodItem::CheckStored() const {
  // A DBID of 0 or less means the contract row has not been inserted, so no period row could
  // reference it.
  if (FContractItem->DBID <= 0)
    throw EQVUserMessageException(NotStoredText());
}

// Clears every entered part value and its used bit but leaves the entered rates and the
// whole-amount entry alone.
void TContractPayModePeriodItem::ClearEnteredParts() {
  for (int part = 0; part < ContractAmountPartCount; ++part)
    if (FReal)
      FReal->Parts[size_t(part)].Clear();
  // Every bit but bit 0 (kept mask) and field 1.
  UsedAmountFieldsMask &= (qint64(1) | Bit(1));
}

void TContractPayModePeriodItem::SetRealContractAmount(TContractAmountPartValueType AType, double Value) {
  // Outside every bracket, an entered whole amount first drops the entered parts, since the two
  // exclude each other, then marks field 1 and saves. Inside a bracket only the value is stored;
  // EndRealContractAmountUpdate does the clearing and marking.
  const bool outside = FUpdateCount == 0 && FAmountUpdateCount == 0;
  if (outside) {
    CheckStored();
    ClearEnteredParts();
  }
  Real().Amount.Values[AType] = Value;
  if (outside) {
    SetAmountFieldUsed(1, true);
    FContractItem->SavePeriod(this, false);
  }
}

void TContractPayModePeriodItem::SetRealContractAmountPart(int FieldNo, TContractAmountPartValueType AType, double Value) {
  CheckPartNo(FieldNo);
  // Inside BeginUpdate nothing is marked. Inside a part bracket the field is marked but the save
  // waits for EndContractAmountPartUpdate. The save passes true, so SavePeriod turns the parts
  // into the whole amount.
  if (FUpdateCount == 0 && FPartUpdateCount == 0)
    CheckStored();
  Real().Parts[size_t(FieldNo)].Values[AType] = Value;
  if (FUpdateCount > 0)
    return;
  SetAmountFieldUsed(FieldNo + 2, true);
  if (FPartUpdateCount == 0)
    FContractItem->SavePeriod(this, true);
}

void TContractPayModePeriodItem::SetRealContractCommissionAmountPart(int FieldNo, TContractCommissionAmountPartValueType AType,
                                                                     const QVariant& Value) {
  CheckPartNo(FieldNo);
  if (FUpdateCount == 0 && FRateUpdateCount == 0)
    CheckStored();
  // A null or invalid variant stores NoRate instead of a number.
  Real().Rates[size_t(FieldNo)].Values[AType] =
      Value.isNull() || !Value.isValid() ? TContractCommissionAmountPartRec::NoRate : Value.toDouble();
  if (FUpdateCount > 0)
    return;
  SetCommissionAmountFieldUsed(FieldNo + 2, true);
  if (FRateUpdateCount == 0)
    FContractItem->SavePeriod(this, false);
}

void TContractPayModePeriodItem::ClearRealContractAmount(int AmountTypeNo) {
  if (FUpdateCount == 0)
    CheckStored();
  // Number 1 is the whole amount and 2 to ContractAmountPartCount + 1 are parts. Any other number
  // clears nothing but still saves outside a bracket.
  if (AmountTypeNo == 1) {
    Real().Amount.Clear();
    SetAmountFieldUsed(1, false);
  } else if (AmountTypeNo >= 2 && AmountTypeNo <= ContractAmountPartCount + 1) {
    Real().Parts[size_t(AmountTypeNo - 2)].Clear();
    SetAmountFieldUsed(AmountTypeNo, false);
  }
  if (FUpdateCount == 0)
    FContractItem->SavePeriod(this, AmountTypeNo > 1);
}

void TContractPayModePeriodItem::ClearRealContractAmounts() {
  // The bracket makes the clearing cost a single save, done in EndUpdate.
  BeginUpdate();
  Real().Amount.Clear();
  SetAmountFieldUsed(1, false);
  ClearEnteredParts();
  EndUpdate();
}

void TContractPayModePeriodItem::EndUpdate() {
  // An extra EndUpdate at count 0 does nothing. Only the outermost one saves, always with the
  // parts flag set.
  if (FUpdateCount <= 0 || --FUpdateCount > 0)
    return;
  FContractItem->SavePeriod(this, true);
}

void TContractPayModePeriodItem::EndRealContractAmountUpdate() {
  // The outermost end applies what a single SetRealContractAmount would: parts cleared and field 1
  // marked. The save waits if a BeginUpdate bracket is still open.
  if (FAmountUpdateCount <= 0 || --FAmountUpdateCount > 0)
    return;
  ClearEnteredParts();
  SetAmountFieldUsed(1, true);
  if (FUpdateCount == 0)
    FContractItem->SavePeriod(this, false);
}

void TContractPayModePeriodItem::EndContractAmountPartUpdate() {
  // Same pattern for parts and, below, for rates: the outermost end saves unless a BeginUpdate
  // bracket is still open.
  if (FPartUpdateCount <= 0 || --FPartUpdateCount > 0)
    return;
  if (FUpdateCount == 0)
    FContractItem->SavePeriod(this, true);
}

void TContractPayModePeriodItem::EndContractCommissionAmountPartUpdate() {
  if (FRateUpdateCount <= 0 || --FRateUpdateCount > 0)
    return;
  if (FUpdateCount == 0)
    FContractItem->SavePeriod(this, false);
}

// ---- invoices ----

TQVCustomRecordSet* TContractPayModePeriodItem::ContractInvoices() const { return FContractInvoices.get(); }

void TContractPayModePeriodItem::InvalidateInvoices() {
  TDatabase& db = FContractItem->Owner()->Database();
  // Builds a new record set on each call and drops the previous one.
  FContractInvoices = std::make_unique<TQVRecordSet>(db, QStringLiteral("nwm_contractinvoices"));
  FContractInvoices->SetLoadLookupValues(QStringLiteral("contractid"), false);
  TDBSchemaFilters& filters = FContractInvoices->Filters();
  filters.AddFilter(QStringLiteral("contractid"), FContractItem->DBID);
  // Calendar days: an invoice from any time of the period's last day belongs to it.
  filters.AddFilter(QStringLiteral("periodfrom"), double(DayNo(PeriodDate)), qftGreaterEqual);
  // Example: a period on days 100 to 130 takes invoices with periodfrom from day 100 up to, but
  // not including, day 131.
  filters.AddFilter(QStringLiteral("periodfrom"), double(DayNo(PeriodEndDate) + 1), qftLess);
  filters.AddFilter(QStringLiteral("invoicecancelled"), false);
  FContractInvoices->AddOrder(QStringLiteral("id"));
  FContractInvoices->Open();
}

void TContractPayModePeriodItem::ImportPremiumFromInvoices() {
  // Reloads the invoices, so the import always reads the current rows.
  CheckStored();
  InvalidateInvoices();
  const TQVCustomRecordSet& rows = *FContractInvoices;
  TContractAmountPartRec amount;
  std::array<TContractAmountPartRec, ContractAmountPartCount> parts{};
  std::array<bool, ContractAmountPartCount> partMarked{};
  bool amountMarked = false;
  for (int r = 0; r < rows.RecordCount(); ++r) {
    const qint64 mask = VarToInt64Def(rows.Value(r, QStringLiteral("usedamountfieldsmask")), 0);
    const bool kept = (mask & 1) != 0;
    // The whole amount sums over every row; parts sum only from rows that have the kept flag and
    // the part's bit.
    for (int type = apvNetto; type <= apvComPremium; ++type)
      amount.Values[size_t(type)] +=
          VarToFloatDef(rows.Value(r, TContractPayModePeriodData::GetContractAmountFieldName(type)), 0);
    // Field 1 counts as entered when any row lacks the kept flag or has field 1 marked.
    if (!kept || (mask & Bit(1)))
      amountMarked = true;
    if (!kept)
      continue;
    for (int part = 0; part < ContractAmountPartCount; ++part) {
      if (!(mask & Bit(part + 2)))
        continue;
      partMarked[size_t(part)] = true;
      for (int type = apvNetto; type <= apvComPremium; ++type)
        parts[size_t(part)].Values[size_t(type)] +=
            VarToFloatDef(rows.Value(r, TContractPayModePeriodData::GetContractAmountPartFieldName(part, type)), 0);
    }
  }
  // Earlier entries are wiped before the sums go in. With no invoices the amount is zero and field
  // 1 is left unmarked.
  Real().Amount.Clear();
  SetAmountFieldUsed(1, false);
  ClearEnteredParts();
  Real().Amount = amount;
  SetAmountFieldUsed(1, amountMarked);
  for (int part = 0; part < ContractAmountPartCount; ++part)
    if (partMarked[size_t(part)]) {
      Real().Parts[size_t(part)] = parts[size_t(part)];
      SetAmountFieldUsed(part + 2, true);
    }
  // Saved with the parts flag false, so the imported whole amount is kept beside any imported
  // parts.
  FContractItem->SavePeriod(this, false);
}

// ---- saving and removing ----

void TContractPayModeContractItem::SavePeriod(TContractPayModePeriodItem* APeriodItem, bool APartsChanged) {
  TContractPayModePeriodItem& period = *APeriodItem;
  period.CheckStored();
  // Recomputes the carry from the period before this one, so this period and all later ones
  // change; the first period restarts from the defaults. End dates are left as they are.
  CarryForward(IndexOfPeriod(APeriodItem) - 1, false);
  // With parts entered, the whole amount becomes the parts total and the entered whole amount is
  // dropped, so the row keeps one or the other.
  if (APartsChanged && period.HasDetailedContractAmounts()) {
    period.FAmount = period.ContractTotalAmount();
    period.Real().Amount.Clear();
    period.SetAmountFieldUsed(1, false);
  }
  const bool insert = period.DBID <= 0;
  TClientSQL sql(FOwner->Database(), QStringLiteral("nwm_contractpaymodeperioddata"), insert ? csaInsert : csaUpdate);
  // The contract, date and exception flag go out only on insert; updates never rewrite them.
  if (insert) {
    sql.AddField(QStringLiteral("contractid"), DBID);
    sql.AddField(QStringLiteral("perioddate"), period.PeriodDate);
    sql.AddField(QStringLiteral("isexception"), period.IsException);
  }
  sql.AddField(QStringLiteral("usedamountfieldsmask"), period.UsedAmountFieldsMask);
  sql.AddField(QStringLiteral("usedcommissionfieldsmask"), period.UsedCommissionAmountFieldsMask);
  for (int type = apvNetto; type <= apvComPremium; ++type) {
    sql.AddField(TContractPayModePeriodData::GetContractAmountFieldName(type),
                 period.GetRealContractAmount(TContractAmountPartValueType(type)));
    for (int part = 0; part < ContractAmountPartCount; ++part)
      sql.AddField(TContractPayModePeriodData::GetContractAmountPartFieldName(part, type),
                   period.GetRealContractAmountPart(part, TContractAmountPartValueType(type)));
  }
  for (int kind = ccvRateAcquisition; kind <= ccvRateRecurring; ++kind)
    for (int part = 0; part < ContractAmountPartCount; ++part) {
      const QVariant rate = period.GetRealContractCommissionAmountPart(part, TContractCommissionAmountPartValueType(kind));
      // An unset rate is written as a typed null double, not as a zero.
      sql.AddField(TContractPayModePeriodData::GetContractComRatePartPartFieldName(part, kind),
                   rate.isNull() ? QVariant(QMetaType::fromType<double>()) : rate);
    }
  if (!insert)
    sql.Filters().AddFilter(QStringLiteral("id"), period.DBID);
  // On insert, Execute returns the new row id, which later saves use to update.
  const qint64 id = sql.Execute();
  if (insert)
    period.DBID = id;
}

void TContractPayModeContractItem::RemovePeriod(TContractPayModePeriodItem* APeriodItem) {
  // Only exception periods can be removed; a null pointer is ignored.
  if (APeriodItem && APeriodItem->IsException)
    DeletePeriod(APeriodItem);
}

void TContractPayModeContractItem::DeletePeriod(TContractPayModePeriodItem* APeriodItem) {
  const int index = IndexOfPeriod(APeriodItem);
  if (index < 0)
    return;
  // Unstored periods are only dropped from memory.
  if (APeriodItem->DBID > 0) {
    TClientSQL sql(FOwner->Database(), QStringLiteral("nwm_contractpaymodeperioddata"), csaDelete);
    sql.Filters().AddFilter(QStringLiteral("id"), APeriodItem->DBID);
    sql.Execute();
  }
  // Erasing destroys the item, so every pointer to it, including APeriodItem, is dangling
  // afterwards.
  FPeriods.erase(FPeriods.begin() + index);
}
