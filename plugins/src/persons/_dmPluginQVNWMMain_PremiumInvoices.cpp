// A contract's premium of a period from the premium invoices of that period, and its stop date moved past
// the invoiced period by whole payment periods.
#include "plugins/src/persons/_dmPluginQVNWMMain.h"

#include "host/data/Database.h"
#include "host/data/QVRecordSet.h"
#include "host/framework/HostDatabase.h"
#include "plugins/src/shared/_ContractPayModePeriodData.h"

void TdmPluginQVNWMMain::UpdateContractPremiumByInvoices(qint64 AContractID, TDateTime APeriodFrom, TDateTime APeriodTo) {
  TQVRecordSet contract(HostDatabaseRef(), QStringLiteral("nwm_products"));
  contract.SetAccessMode(amNoAccessFilter);
  contract.Filters().AddFilter(QStringLiteral("id"), AContractID);
  contract.Open();
  if (contract.RecordCount() == 0)
    return;  // no such contract: nothing changes
  UpdateContractPremiumByInvoices(&contract, 0, APeriodFrom, APeriodTo);
  if (contract.State() == rsEdit || contract.State() == rsInsert)
    contract.Post();
}

void TdmPluginQVNWMMain::UpdateContractPremiumByInvoices(TQVCustomRecordSet* AContractRecordSet, int AContractRecNo,
                                                         TDateTime APeriodFrom, TDateTime APeriodTo) {
  TContractPayModePeriodData data(&HostDatabaseRef());
  data.LoadExpectedPayments = false;
  data.ForceInfinityForcastPeriods = true;
  if (TQVCustomRecordSet* assignments = PaymentModelAssignmentsRS()) {
    data.OnGetPaymentModelAssignments = [assignments] { return assignments->CreateThreadedClone(); };
    data.OnReleasePaymentModelAssignments = [assignments](TQVCustomRecordSet* AClone) { assignments->DestroyThreadedClone(AClone); };
  }
  data.Load(-1, AContractRecordSet, AContractRecNo, false);
  if (data.ContractCount() == 0)
    return;
  TContractPayModeContractItem& contract = *data.GetContract(0);
  TContractPayModePeriodItem* period = contract.PeriodOfDate(DateOf(APeriodFrom), true);

  // A stop date at or before the open-end mark is no stop date: it stays as it is.
  if (contract.HasStopDate()) {
    TDateTime date = contract.StopDate;
    while (APeriodTo > date && date > MinDateTime) {
      const TDateTime next = TContractPayModePeriodData::IncDateByPeriodValue(date, contract.ShipPeriodID, false);
      if (next <= date)
        break;  // a payment period that does not move the date (single payment)
      date = next;
    }
    if (date > contract.StopDate) {
      AContractRecordSet->SetRecNo(AContractRecNo);
      if (AContractRecordSet->State() == rsBrowse)
        AContractRecordSet->Edit();
      AContractRecordSet->SetValue(QStringLiteral("stopdate"), date);
    }
  }
  if (period)
    period->ImportPremiumFromInvoices();
}
