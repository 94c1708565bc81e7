/*
 * Answers INWMContractPeriods for the persons main data module. It loads one contract's pay-mode
 * data and copies it into a plain TContractPeriods value: the contract's keys and model ids, and
 * per period its dates, which amount fields were entered, the amounts per value type (overall and
 * per part) and each expected payment. When the owner has a payment-model assignments record set,
 * the load reads it through a clone that is created and released around the load. The provider is
 * uncounted and keeps a reference to its owner, so the owner must outlive it.
 */
#include "_ContractPeriodsProvider.h"

#include "_dmPluginQVNWMMain.h"
#include "host/data/QVCustomRecordSet.h"
#include "host/rtl/Exceptions.h"
#include "plugins/src/shared/_ContractPayModePeriodData.h"

bool TContractPeriodsProvider::GetInterface(const TGUID& iid, void** obj) {
  return GetInterfaceOf<INWMContractPeriods>(this, iid, obj) || TUncountedInterfacedObject::GetInterface(iid, obj);
}

bool TContractPeriodsProvider::GetContractPeriods(qint64 AContractID, TContractPeriods& APeriods) {
  TContractPayModePeriodData data;
  // The callbacks hand the load a threaded clone of the owner's record set and destroy it
  // afterwards through the same record set. Without that record set, the load gets no callbacks.
  if (TQVCustomRecordSet* assignments = FOwner.PaymentModelAssignmentsRS()) {
    data.OnGetPaymentModelAssignments = [assignments] { return assignments->CreateThreadedClone(); };
    data.OnReleasePaymentModelAssignments = [assignments](TQVCustomRecordSet* AClone) {
      assignments->DestroyThreadedClone(AClone);
    };
  }
  // A non-positive id, like a contract the load does not find, returns false and leaves APeriods
  // as it was.
  if (AContractID <= 0)
    return false;
  data.Load(AContractID, nullptr, -1, false);
  if (data.ContractCount() == 0)
    return false;
  const TContractPayModeContractItem& contract = *data.GetContract(0);
  // The result is reset so that nothing from an earlier call stays in it.
  APeriods = TContractPeriods();
  APeriods.ContractID = contract.DBID;
  APeriods.Number = contract.Number;
  APeriods.ShipPeriodID = contract.ShipPeriodID;
  APeriods.PayModeModelID = contract.PayModeModelID;
  APeriods.PayModeModelShipPeriodID = contract.PayModeModelShipPeriodID;
  for (int i = 0; i < contract.PeriodCount(); ++i) {
    const TContractPayModePeriodItem& period = *contract.GetPeriod(i);
    TContractPeriodRow row;
    row.PeriodDate = period.PeriodDate;
    row.PeriodEndDate = period.PeriodEndDate;
    row.IsException = period.IsException;
    row.DBID = period.DBID;
    // Field numbers run from 1 to ContractAmountPartCount+1; for example, with 3 parts fields 1 to
    // 4 are checked and only the entered ones are listed.
    for (int field = 1; field <= ContractAmountPartCount + 1; ++field)
      if (period.GetAmountFieldUsed(field))
        row.EnteredFields << field;
    // The value types from apvNetto to apvComPremium index the amount arrays, both for the whole
    // period and for each part below.
    for (int type = apvNetto; type <= apvComPremium; ++type)
      row.Amount[size_t(type)] = period.GetContractAmount(TContractAmountPartValueType(type));
    for (int part = 0; part < ContractAmountPartCount; ++part) {
      TContractPeriodAmount amount{};
      for (int type = apvNetto; type <= apvComPremium; ++type)
        amount[size_t(type)] = period.GetContractAmountPart(part, TContractAmountPartValueType(type));
      row.Parts << amount;
    }
    for (int i = 0; i < period.ExpectedPaymentCount(); ++i) {
      const TContractPayModeExpectedPaymentItem& payment = *period.GetExpectedPayment(i);
      TContractPeriodPayment shown;
      shown.PayRecordTypeID = payment.PayRecordTypeID();
      shown.PeriodDate = payment.PeriodDate();
      shown.PlanedPeriodDate = payment.PlanedPeriodDate;
      shown.ExceptionType = int(payment.ExceptionType());
      shown.AmountMode = int(payment.AmountMode());
      shown.Amount = payment.Amount();
      // A payment whose commission cannot be worked out keeps its exception's message in Error,
      // and the row is still added, so one such payment does not fail the whole answer.
      try {
        shown.Commission = payment.CommissionAmount();
      } catch (const Exception& e) {
        shown.Error = e.Message();
      }
      row.Payments << shown;
    }
    APeriods.Periods << row;
  }
  return true;
}
