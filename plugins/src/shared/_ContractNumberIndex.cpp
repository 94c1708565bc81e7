#include "_ContractNumberIndex.h"

#include "_CustomNWMCalculator.h"

TContractNumberIndex::TContractNumberIndex(IContractInfos* AContractInfos) {
  if (!AContractInfos)
    return;
  const int count = AContractInfos->Get_Count();
  FEntries.reserve(size_t(count));
  for (int i = 0; i < count; ++i) {
    IntfPtr<IContracInfoItem> item = AContractInfos->Get_Item(i);
    const QString number = TCustomNWMCalculator::GetNativeContractNo(item->Get_ContractName());
    const QString proposal = TCustomNWMCalculator::GetNativeContractNo(item->Get_ProposalNumber());
    FEntries.push_back({item, item->Get_CustomerDBID(), item->Get_SocietyID()});
    // Entries are added in list order, so each key's list stays ascending; a contract whose number and
    // proposal number normalise alike is listed once.
    FKeys[number].push_back(i);
    if (proposal != number)
      FKeys[proposal].push_back(i);
  }
}

IntfPtr<IContracInfoItem> TContractNumberIndex::Search(const QString& ANumber, const TSortedIntegerList* ACustomerIDList,
                                                       qint64 ACustomerID, qint64 ASociety, bool AIgnoreSociety,
                                                       bool AIgnoreCustomer) const {
  const auto found = FKeys.constFind(TCustomNWMCalculator::GetNativeContractNo(ANumber));
  if (found == FKeys.constEnd())
    return {};
  for (int index : *found) {
    const TEntry& entry = FEntries[size_t(index)];
    if (!AIgnoreCustomer && !((ACustomerIDList && ACustomerIDList->Contains(entry.CustomerID)) || entry.CustomerID == ACustomerID))
      continue;
    if (!AIgnoreSociety && entry.SocietyID != ASociety)
      continue;
    return entry.Item;
  }
  return {};
}
