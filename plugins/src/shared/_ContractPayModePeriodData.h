#pragma once
// Contract pay-mode period data. What is here is the surface the persons data module calls; the model
// comes with the pay-mode data itself.
class TQVCustomRecordSet;

class TContractPayModePeriodData {
public:
  // The record set of payment-model assignments, owned by AOwner; none until the pay-mode data exists.
  static TQVCustomRecordSet* CreatePaymentModelAssignmentsRS(void* AOwner) { return nullptr; }
};
