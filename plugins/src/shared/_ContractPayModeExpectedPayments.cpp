// Expected commission payments of the premium periods, their commission amounts, and the commission of
// the amount parts with its default rates from the commission tables and percent formulas.
#include "_ContractPayModePeriodData.h"

#include "host/data/ClientSQL.h"
#include "host/data/QVCustomRecordSet.h"
#include "host/formula/IRecordConditions.h"
#include "host/formula/IRecordFormulas.h"
#include "host/framework/CVBLang.h"
#include "host/framework/HostRegistries.h"
#include "host/framework/MainInterface.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Math.h"
#include "host/rtl/Variant.h"

#include <cmath>

namespace {
qint64 DayNo(TDateTime ADate) { return qint64(std::trunc(ADate)); }

// A column the contract record lacks reads as Null.
QVariant ContractField(const TQVCustomRecordSet* ARecord, int ARecNo, const QString& AField) {
  // A missing record set or a record number out of range also reads as Null.
  if (!ARecord || ARecord->IndexOfField(AField) < 0 || ARecNo < 0 || ARecNo >= ARecord->RecordCount())
    return QVariant();
  return ARecord->Value(ARecNo, AField);
}

bool English() { return TCVBLang::ActiveLanguage() == QLatin1String("en"); }

// Runs a contract formula on the owner's contract record at this contract's row, with AStartValue
// as the formula's input; throws when no formula engine is loaded.
double Evaluate(const TContractPayModeContractItem& AContract, qint64 AFormulaID, double AStartValue) {
  const IntfPtr<IRecordFormulas> formulas = AContract.Owner()->ContractFormulas();
  if (!formulas)
    throw Exception(QStringLiteral("Contract formulas are not available: no calculation engine is loaded"));
  return formulas->Do_Evaluate(AFormulaID, AContract.Owner()->ContractRecord(), AContract.RecNo, AStartValue);
}

// Conditions come from the same formula engine, so they fail the same way when it is not loaded.
bool ConditionMet(const TContractPayModeContractItem& AContract, qint64 AConditionID) {
  const IntfPtr<IRecordFormulas> formulas = AContract.Owner()->ContractFormulas();
  if (!formulas)
    throw Exception(QStringLiteral("Contract formulas are not available: no calculation engine is loaded"));
  const IntfPtr<IRecordConditions> conditions = formulas->Get_Conditions();
  return conditions->Do_Evaluate(AConditionID, AContract.Owner()->ContractRecord(), AContract.RecNo, true);
}
}  // namespace

// ---- TContractPayModeExpectedPaymentItem ----

TContractPayModeExpectedPaymentItem::TContractPayModeExpectedPaymentItem(TContractPayModePeriodItem* APeriod,
                                                                         qint64 APayRecordTypeID, TDateTime APeriodDate,
                                                                         TExpectedPaymentItemExceptionType AExceptionType)
    : PlanedPeriodDate(APeriodDate), FPeriod(APeriod), FPeriodDate(APeriodDate), FExceptionType(AExceptionType),
      FPayRecordTypeID(APayRecordTypeID) {}

// Every setter ends here. The cached display value is dropped and the payment is saved at once
// unless a bracket is open. The field has already changed when the save throws for an unstored
// contract.
void TContractPayModeExpectedPaymentItem::Changed() {
  FDisplayValueKept = false;
  if (FUpdateCount > 0) {
    FChangedInUpdate = true;
    return;
  }
  FPeriod->ContractItem()->SaveExpectedPayment(this);
}

// An unbalanced call does nothing. The outermost end saves once, and only if a setter ran inside
// the bracket.
void TContractPayModeExpectedPaymentItem::EndUpdate() {
  if (FUpdateCount <= 0)
    return;
  if (--FUpdateCount > 0 || !FChangedInUpdate)
    return;
  FChangedInUpdate = false;
  FPeriod->ContractItem()->SaveExpectedPayment(this);
}

// Each setter stores its value, then calls Changed. Outside a bracket every call writes a row, so
// several changes belong inside BeginUpdate/EndUpdate.
void TContractPayModeExpectedPaymentItem::SetPeriodDate(TDateTime AValue) { FPeriodDate = AValue; Changed(); }
void TContractPayModeExpectedPaymentItem::SetExceptionType(TExpectedPaymentItemExceptionType AValue) { FExceptionType = AValue; Changed(); }
void TContractPayModeExpectedPaymentItem::SetAmountMode(TAmountMode AValue) { FAmountMode = AValue; Changed(); }
void TContractPayModeExpectedPaymentItem::SetAmount(double AValue) { FAmount = AValue; Changed(); }
void TContractPayModeExpectedPaymentItem::SetPayRecordTypeID(qint64 AValue) { FPayRecordTypeID = AValue; Changed(); }
void TContractPayModeExpectedPaymentItem::SetContractFormulaID(qint64 AValue) { FContractFormulaID = AValue; Changed(); }
void TContractPayModeExpectedPaymentItem::SetContractConditionID(qint64 AValue) { FContractConditionID = AValue; Changed(); }
void TContractPayModeExpectedPaymentItem::SetPercentContractFormulaID(qint64 AValue) { FPercentContractFormulaID = AValue; Changed(); }

// The percent formula gets the stored amount as its input; with no formula (ID 0 or less) the
// stored amount is the percent.
double TContractPayModeExpectedPaymentItem::PercentValue() const {
  if (FPercentContractFormulaID > 0)
    return Evaluate(*FPeriod->ContractItem(), FPercentContractFormulaID, FAmount);
  return FAmount;
}

// Computed in long double in this order: percent times premium divided by 100, then the division by the
// payment factor; rounded to cents with ties to even.
double TContractPayModeExpectedPaymentItem::CommissionAmount() const {
  // The premium is this period's commission premium. The difference modes subtract the previous
  // period's commission premium and use the full premium for the first period.
  const TContractPayModeContractItem& contract = *FPeriod->ContractItem();
  const long double premium = FPeriod->GetContractAmount(apvComPremium);
  const auto difference = [&]() -> long double {
    const TContractPayModePeriodItem* previous = contract.GetPrevPeriod(FPeriod);
    return previous ? premium - (long double)previous->GetContractAmount(apvComPremium) : premium;
  };
  const auto paymentFactor = [&]() -> long double {
    return TContractPayModePeriodData::GetPaymentFactorForShipPeriodID(contract.PayModeModelShipPeriodID,
                                                                       contract.ShipPeriodID, FPeriodDate, false);
  };
  long double result = 0;
  switch (int(FAmountMode)) {
  case amFixed: result = FAmount; break;
  // Example: 5 percent of 1200 is 60; with a previous premium of 1000, percent-of-difference gives
  // 5 × 200 / 100 = 10.
  case amPercentOfPremium: result = (long double)PercentValue() * premium / 100; break;
  case amDiffPremBefore: result = difference(); break;
  case amPercentDiffPremBefore: result = (long double)PercentValue() * difference() / 100; break;
  // Example: 10 percent of 1200 with a yearly model and a monthly contract is 10 × 1200 / 100 / 12
  // = 10.00 per payment.
  case amPercentOfPayment: result = (long double)PercentValue() * premium / 100 / paymentFactor(); break;
  case amFormula: result = Evaluate(contract, FContractFormulaID, FAmount); break;
  case amPremiumParts:
  case amPremiumPartsAcquisition:
  case amPremiumPartsRecurring:
    // The three part modes add acquisition, recurring or both. A per-payment-period repeat divides
    // the sum by the payment factor.
    if (FAmountMode != amPremiumPartsRecurring)
      result += FPeriod->GetCommissionAmountFromAmountParts(ccvRateAcquisition);
    if (FAmountMode != amPremiumPartsAcquisition)
      result += FPeriod->GetCommissionAmountFromAmountParts(ccvRateRecurring);
    if (RepeateModeValid && RepeatMode == rmPaymentPeriod)
      result /= paymentFactor();
    break;
  default:
    // Unknown modes throw; CommissionAmountDisplayValue turns that into an error message and a 0.
    throw Exception(QStringLiteral("TContractPayModeExpectedPaymentItem.CommissionAmount: AmountMode %1 not implemented yet.")
                        .arg(int(FAmountMode)));
  }
  return double(RoundTo(result, -2));
}

double TContractPayModeExpectedPaymentItem::CommissionAmountDisplayValue() {
  // The value is computed once and then cached until Changed or FillExpectedPayments clears the
  // flag. A failure caches 0, so its message shows only once.
  if (!FDisplayValueKept) {
    try {
      FDisplayValue = CommissionAmount();
      FDisplayValueKept = true;
    } catch (const std::exception& error) {
      FDisplayValue = 0;
      FDisplayValueKept = true;
      const auto* own = dynamic_cast<const Exception*>(&error);
      // The host Exception's message is preferred over what(); with no main interface the error is
      // silent.
      const QString text = own ? own->Message() : QString::fromUtf8(error.what());
      if (IMainInterface* main = HostMainInterface())
        main->Messages()->ShowMessage(mtError, text);
    }
  }
  return FDisplayValue;
}

// ---- TContractPayModePeriodItem: payments ----

TContractPayModeExpectedPaymentItem* TContractPayModePeriodItem::GetByPayRecordTypeID(qint64 APayRecordTypeID,
                                                                                     TDateTime APeriodDate) const {
  // A date at or before MinDateTime matches any day. Otherwise the planned date must fall on the
  // same calendar day; the first match in list order wins.
  const bool anyDay = APeriodDate <= MinDateTime;
  for (const auto& payment : FPayments)
    if (payment->PayRecordTypeID() == APayRecordTypeID && (anyDay || DayNo(payment->PlanedPeriodDate) == DayNo(APeriodDate)))
      return payment.get();
  return nullptr;
}

TContractPayModeExpectedPaymentItem* TContractPayModePeriodItem::AddPayment(qint64 APayRecordTypeID, TDateTime APeriodDate,
                                                                           TExpectedPaymentItemExceptionType AExceptionType) {
  // Returns an existing payment with the same pay record type and day unchanged, even if its
  // exception type differs. This is how FillExpectedPayments merges rows.
  if (TContractPayModeExpectedPaymentItem* found = GetByPayRecordTypeID(APayRecordTypeID, APeriodDate))
    return found;
  FPayments.push_back(std::make_unique<TContractPayModeExpectedPaymentItem>(this, APayRecordTypeID, APeriodDate, AExceptionType));
  return FPayments.back().get();
}

void TContractPayModePeriodItem::ClearExpectedPayments(bool AIncludeExceptions) {
  if (AIncludeExceptions) {
    // With true every payment goes. Otherwise only plain generated ones (etNone) go, and changed
    // or deleted exceptions stay.
    FPayments.clear();
    return;
  }
  std::erase_if(FPayments, [](const auto& payment) { return payment->ExceptionType() == etNone; });
}

bool TContractPayModePeriodItem::HasExpectedPayments(TAmountModeSet AAmountModes) const {
  for (const auto& payment : FPayments)
    if (int(payment->AmountMode()) >= 0 && int(payment->AmountMode()) < 32 && AAmountModes.Contains(payment->AmountMode()))
      return true;
  return false;
}

TPaymentOccurenceTypeSet TContractPayModePeriodItem::GetExistingPaymentOccurences() const {
  // Deleted payments do not count. The loop stops early once both occurrence types are found.
  const TPaymentOccurenceTypeSet both{prtAcquisition, prtRecurring};
  TPaymentOccurenceTypeSet result;
  for (const auto& payment : FPayments) {
    if (result == both)
      break;
    if (payment->ExceptionType() == etDeleted)
      continue;
    result = TPaymentOccurenceTypeSet::FromMask(
        result.Mask() | FContractItem->Owner()->GetPaymentTypeOccurenceTypes(payment->PayRecordTypeID()).Mask());
  }
  return result;
}

void TContractPayModePeriodItem::FillExpectedPayments() { FContractItem->FillExpectedPayments(this); }

// ---- TContractPayModePeriodItem: amount-part commissions ----

double TContractPayModePeriodItem::GetCommissionAmountFromAmountParts(TContractCommissionAmountPartValueType AType) const {
  // Sums commission-premium times rate / 100 over components whose type is a part. Example: a part
  // of 500 at rate 4 gives 20. It reads the carried values, so CarryForward must have run for this
  // period.
  const auto components = FContractItem->PremiumCompPartList();
  long double sum = 0;
  const TCarried& carried = Carried();
  for (const auto& component : *components) {
    if (component->AmountTypeNo < 2 || component->AmountTypeNo > ContractAmountPartCount + 1)
      continue;
    const int part = component->AmountTypeNo - 2;
    double rate = carried.Rates[size_t(part)].Values[AType];
    // A rate left unset falls back to the default from the commission table and formula.
    if (TContractCommissionAmountPartRec::IsNull(rate))
      rate = GetContractCommissionAmountPartDefault(part, AType);
    sum += (long double)carried.Parts[size_t(part)].Values[apvComPremium] * rate / 100;
  }
  return double(sum);
}

double TContractPayModePeriodItem::GetContractCommissionAmountPartDefault(int FieldNo,
                                                                         TContractCommissionAmountPartValueType AType) const {
  CheckPartNo(FieldNo);
  const auto components = FContractItem->PremiumCompPartList();
  // A part without a component in the product type gets 0.
  const TPremiumCompPartItem* component = components->ByAmountTypeNo(FieldNo + 2);
  if (!component)
    return 0;
  TContractPayModePeriodData& data = *FContractItem->Owner();
  double value = 0;
  // The table value needs a table ID above 0 and an available plugin; otherwise the value stays 0
  // for the formula.
  const qint64 tableID = component->GetCommissionProvisionTableID(AType);
  if (tableID > 0 && data.ProvisionTablesPlugin().Available())
    if (const auto table = data.ProvisionTablesPlugin().GetProvisionTable(tableID))
      value = TContractPayModePeriodData::GetProvisionTableValue(*table, data.ContractRecord(), FContractItem->RecNo,
                                                                 PeriodDate, component->ID, -1);
  const qint64 formulaID = component->GetCommissionPercentFormulaID(AType);
  // The formula takes the table value as its input, so it can adjust it or replace it; with no
  // formula the table value is the default.
  if (formulaID > 0)
    value = Evaluate(*FContractItem, formulaID, value);
  return value;
}

void TContractPayModePeriodItem::DoOnCommissionAmountPartDefault(void* Sender, int AmountTypeNo,
                                                                 TContractCommissionAmountPartValueType AType,
                                                                 double& AValue) const {
  Q_UNUSED(Sender);
  // The callback passes an amount type number, which starts at 2 for part 0.
  AValue = GetContractCommissionAmountPartDefault(AmountTypeNo - 2, AType);
}

// ---- TContractPayModeContractItem ----

void TContractPayModeContractItem::FillExpectedPayments(TContractPayModePeriodItem* APeriodItem) {
  TContractPayModePeriodItem& period = *APeriodItem;
  // 1. Set the stored payments aside, free the others.
  std::vector<std::unique_ptr<TContractPayModeExpectedPaymentItem>> stored;
  // Payments with no database row, including unsaved manual ones, are freed with the clear below.
  for (auto& payment : period.FPayments)
    if (payment->DBID > 0)
      stored.push_back(std::move(payment));
  period.FPayments.clear();

  // 2. The model's rows.
  if (PayModeModelID > 0) {
    TQVCustomRecordSet& rows = FOwner->ModelExpectedCommission();
    const auto field = [&](int r, const char* AName) { return rows.Value(r, QString::fromLatin1(AName)); };
    const auto id = [&](int r, const char* AName, qint64 ADefault) { return VarToInt64Def(field(r, AName), ADefault); };
    for (int r = 0; r < rows.RecordCount(); ++r) {
      // Model rows match on the model ID. Valid mode 0 applies to all periods, 2 only to exception
      // periods and any other value only to regular periods. A ship period of -1 applies to any.
      if (id(r, "contractpaymodemodelid", -1) != PayModeModelID)
        continue;
      const qint64 validMode = id(r, "validmode", 0);
      if (validMode != 0 && (validMode == 2) != period.IsException)
        continue;
      const qint64 validShipPeriod = id(r, "validshipperiodid", -1);
      if (validShipPeriod != -1 && validShipPeriod != ShipPeriodID)
        continue;
      const qint64 repeatMode = id(r, "repeatmode", 0);
      QList<TDateTime> dates;
      switch (repeatMode) {
      case rmContractStart:
        // Contract start and end compare full date-times, not calendar days.
        if (period.PeriodDate == StartDate)
          dates << StartDate;
        break;
      case rmContractEnd:
        if (StopDate == period.PeriodEndDate)
          dates << StopDate;
        break;
      case rmPremiumPeriodStart: dates << period.PeriodDate; break;
      case rmPremiumPeriodEnd: dates << period.PeriodEndDate; break;
      case rmPaymentPeriod:
        // Payment dates run from the period start to its end by the contract's ship period,
        // without main-settlement alignment.
        TContractPayModePeriodData::FillExpectedPaymentDates(*this, ShipPeriodID, period.PeriodDate, period.PeriodEndDate,
                                                             dates, false);
        break;
      default: break;
      }
      const qint64 condition = id(r, "contractformulaconditionid", -1);
      for (TDateTime date : dates) {
        // The condition reads the contract record, not the date, so it gives one answer for every
        // date of a row.
        if (condition > 0 && !ConditionMet(*this, condition))
          continue;
        // A later model row with the same type and day overwrites the fields of the payment an
        // earlier row made.
        TContractPayModeExpectedPaymentItem* payment = period.AddPayment(id(r, "payrecordtypeid", -1), date, etNone);
        payment->FAmountMode = TAmountMode(id(r, "amountmode", 0));
        payment->RepeatMode = TRepeateMode(repeatMode);
        payment->FAmount = VarToFloatDef(field(r, "commissionamount"), 0);
        payment->FContractFormulaID = id(r, "amountcontractformulaid", -1);
        payment->FContractConditionID = condition;
        payment->FPercentContractFormulaID = id(r, "percentcontractformulaid", 0);
        payment->RepeateModeValid = true;
        payment->FDisplayValueKept = false;
      }
    }
  }

  // 3. Stored payments planned inside the period (by calendar day) go back over the generated ones.
  const qint64 first = DayNo(period.PeriodDate), last = DayNo(period.PeriodEndDate);
  // Stored payments outside the window are freed at the end of this function, not restored. With
  // two stored payments of the same type and day, the earlier one in the list is applied last and
  // wins.
  for (auto it = stored.rbegin(); it != stored.rend(); ++it) {
    const TContractPayModeExpectedPaymentItem& old = **it;
    const qint64 planned = DayNo(old.PlanedPeriodDate);
    if (planned < first || planned > last)
      continue;
    // A stored payment replaces the generated fields and keeps its row ID. Formula, condition and
    // percent formula IDs are not copied, so it keeps those of a generated payment on the same
    // type and day, or the defaults.
    TContractPayModeExpectedPaymentItem* payment = period.AddPayment(old.PayRecordTypeID(), old.PlanedPeriodDate, etNone);
    payment->FExceptionType = old.FExceptionType;
    payment->FAmountMode = old.FAmountMode;
    payment->FAmount = old.FAmount;
    payment->FPeriodDate = old.FPeriodDate;
    payment->RepeatMode = old.RepeatMode;
    payment->RepeateModeValid = old.RepeateModeValid;
    payment->DBID = old.DBID;
    payment->FDisplayValueKept = false;
  }
}

void TContractPayModeContractItem::SaveExpectedPayment(TContractPayModeExpectedPaymentItem* APayment) {
  // A payment row needs the contract's ID, so an unsaved contract stops here with a message in the
  // active language.
  if (DBID <= 0)
    throw EQVUserMessageException(
        English() ? QStringLiteral("The contract is not saved yet: save it before changing its expected payments.")
                  : QStringLiteral("Der Vertrag ist noch nicht gespeichert: bitte speichern Sie ihn, bevor Sie seine "
                                   "erwarteten Zahlungen ändern."));
  const bool insert = APayment->DBID <= 0;
  TClientSQL sql(FOwner->Database(), QStringLiteral("nwm_expectedcontractpayments"), insert ? csaInsert : csaUpdate);
  if (insert)
    sql.AddField(QStringLiteral("contractid"), DBID);
  // The row holds the exception type, both dates, amount mode, amount and pay record type.
  sql.AddField(QStringLiteral("exceptiontype"), int(APayment->ExceptionType()));
  sql.AddField(QStringLiteral("planedperioddate"), APayment->PlanedPeriodDate);
  sql.AddField(QStringLiteral("perioddate"), APayment->PeriodDate());
  sql.AddField(QStringLiteral("amountmode"), int(APayment->AmountMode()));
  sql.AddField(QStringLiteral("commissionamount"), APayment->Amount());
  sql.AddField(QStringLiteral("payrecordtypeid"), APayment->PayRecordTypeID());
  if (!insert)
    sql.Filters().AddFilter(QStringLiteral("id"), APayment->DBID);
  const qint64 id = sql.Execute();
  if (insert)
    APayment->DBID = id;
}

void TContractPayModeContractItem::DeleteExpectedPayment(TContractPayModeExpectedPaymentItem* AExpectedPayment) {
  // The bracket makes the deletion a single save. On failure the bracket is reset, so later
  // changes save normally, and the error is rethrown. The payment stays in memory as etDeleted.
  AExpectedPayment->BeginUpdate();
  try {
    AExpectedPayment->SetExceptionType(etDeleted);
  } catch (...) {
    AExpectedPayment->FUpdateCount = 0;
    AExpectedPayment->FChangedInUpdate = false;
    throw;
  }
  AExpectedPayment->EndUpdate();
}

void TContractPayModeContractItem::ResetExpectedPayment(TContractPayModeExpectedPaymentItem* AExpectedPayment) {
  TContractPayModePeriodItem* period = AExpectedPayment->Period();
  // Deleting the row and setting DBID to -1 means FillExpectedPayments no longer keeps the
  // payment. The object is freed there, so AExpectedPayment must not be used after this call.
  if (AExpectedPayment->DBID > 0) {
    TClientSQL sql(FOwner->Database(), QStringLiteral("nwm_expectedcontractpayments"), csaDelete);
    sql.Filters().AddFilter(QStringLiteral("id"), AExpectedPayment->DBID);
    sql.Execute();
    AExpectedPayment->DBID = -1;
  }
  FillExpectedPayments(period);
}

// ---- TContractPayModePeriodData: commission tables ----

TProvisionTablesPlugin& TContractPayModePeriodData::ProvisionTablesPlugin() {
  // Created on first use and kept for the owner's lifetime.
  if (!FProvisionTablesPlugin)
    FProvisionTablesPlugin = std::make_unique<TProvisionTablesPlugin>(&Database());
  return *FProvisionTablesPlugin;
}

const TNamedRegistry<TProvisionTableDeclaration>* TContractPayModePeriodData::ProvisionTableClient() const {
  THostRegistries* registries = THostRegistries::Current();
  // Null when the host has no current registries.
  return registries ? &registries->ProvisionTables : nullptr;
}

double TContractPayModePeriodData::GetProvisionTableValue(const ICVBProvisionTable& AProvTable,
                                                          const TQVCustomRecordSet* AContractRS, int ARecNo,
                                                          TDateTime ARelDate, qint64 APremiumCompPartID,
                                                          qint64 ATypedProductTypeID) {
  // Maps key column names, ignoring case, to contract fields or to the given IDs; the x-axis
  // column is always 0 and any other column is Null. Only the first two key fields are looked up.
  const auto key = [&](const QString& AColumn) -> QVariant {
    const QString column = AColumn.toLower();
    if (column == QLatin1String("societyid"))
      return ContractField(AContractRS, ARecNo, QStringLiteral("societyid"));
    if (column == QLatin1String("nwmownerid"))
      return ContractField(AContractRS, ARecNo, QStringLiteral("ownerid"));
    if (column == QLatin1String("nwmproducttypeid"))
      return ContractField(AContractRS, ARecNo, QStringLiteral("prtypeid"));
    if (column == QLatin1String("nwmcontracttypedproductid"))
      return ATypedProductTypeID;
    if (column == QLatin1String("nwmproductpremiumcompid"))
      return APremiumCompPartID;
    if (column == QLatin1String("xaxiscolnumber"))
      return 0;
    return QVariant();
  };
  const QVariant value = AProvTable.GetValue(key(AProvTable.KeyField(0)), key(AProvTable.KeyField(1)), ARelDate);
  bool ok = false;
  // A null or non-numeric table value counts as 0.
  const double result = value.isNull() ? 0 : value.toDouble(&ok);
  return ok ? result : 0;
}
