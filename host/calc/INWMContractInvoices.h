#pragma once
// Premium invoices matched to contracts, as the premium-invoice list starts it: the engine's data module
// provides it by GUID to the host's programs.
#include "host/calc/HostDataTypes.h"
#include "host/rtl/DateTime.h"
#include "host/rtl/Interfaces.h"

#include <QList>

class INWMContractInvoices : public virtual IInterface {
public:
  NWM_IID("{B3A8E0F4-6C1D-4E27-9F58-0D2A7C91E6B4}");
  // Matches the invoices of ARecordSet (open over "nwm_contractinvoices") to the contracts the caller may
  // see; each changed row is stored at once. Raises EAbort when the contracts cannot be loaded (the reason
  // is in the calculation log).
  virtual void AssignContractInvoices(IQVDataRecordEx* ARecordSet, bool AShowProgress, bool APrepareAll) = 0;
  // Marks the invoices as forwarded to AExecutedAddressID on ADlvDate; an empty list changes nothing.
  virtual void SetContractInvoicesDelivered(const QList<qint64>& AInvoiceIDList, qint64 AExecutedAddressID,
                                            TDateTime ADlvDate) = 0;

protected:
  ~INWMContractInvoices() = default;
};
