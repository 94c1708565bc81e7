/*
 * Finds or creates, opens and attaches the detail record set that holds one contract row's rows
 * for a schema.
 */
#include "plugins/src/persons-ui/_QVContractDetailRecordSets.h"

#include "host/data/QVRecordSet.h"

#include <memory>

TQVCustomRecordSet* ContractDetailRecordSet(TQVCustomRecordSet& AContract, int ARecNo, const QString& ASchema) {
  if (ARecNo < 0 || ARecNo >= AContract.RecordCount()) return nullptr;
  // An existing detail set is reused, so repeated calls for the same row and schema answer the
  // same set.
  if (TQVCustomRecordSet* detail = AContract.DetailRecordSet(ARecNo, ASchema)) return detail;
  auto detail = std::make_unique<TQVRecordSet>(AContract.Database(), ASchema);
  detail->SetOptions(ContractDetailOptions);
  detail->Open();
  // The unique_ptr moves ownership to AContract; the caller gets the pointer that
  // AttachDetailRecordSet answers.
  return AContract.AttachDetailRecordSet(ARecNo, ASchema, std::move(detail));
}
