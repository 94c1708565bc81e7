// Claims and premium invoices filled from the contract their "contractid" names, as their field events
// ask for it. The invoice matching fills them; until then a changed contract leaves the row as it is.
#include "_dmPluginNWMCalculations.h"

void TdmPluginNWMCalculations::UpdateClaimByContract(TQVCustomRecordSet* ADataRecord, int ARecNo) {
  Q_UNUSED(ADataRecord);
  Q_UNUSED(ARecNo);
}

void TdmPluginNWMCalculations::FillContractInvoiceFromContract(TQVCustomRecordSet* ADataRecord, int ARecNo) {
  Q_UNUSED(ADataRecord);
  Q_UNUSED(ARecNo);
}
