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

bool TContractNumberIndex::Passes(int AIndex, const TSortedIntegerList* ACustomerIDList, qint64 ACustomerID,
                                  qint64 ASociety, bool AIgnoreSociety, bool AIgnoreCustomer) const {
  const TEntry& entry = FEntries[size_t(AIndex)];
  if (!AIgnoreCustomer && !((ACustomerIDList && ACustomerIDList->Contains(entry.CustomerID)) || entry.CustomerID == ACustomerID))
    return false;
  if (!AIgnoreSociety && entry.SocietyID != ASociety)
    return false;
  return !FVisible || FVisible(entry.Item->Get_DBID());
}

IntfPtr<IContracInfoItem> TContractNumberIndex::Search(const QString& ANumber, const TSortedIntegerList* ACustomerIDList,
                                                       qint64 ACustomerID, qint64 ASociety, bool AIgnoreSociety,
                                                       bool AIgnoreCustomer) const {
  const auto found = FKeys.constFind(TCustomNWMCalculator::GetNativeContractNo(ANumber));
  if (found == FKeys.constEnd())
    return {};
  for (int index : *found)
    if (Passes(index, ACustomerIDList, ACustomerID, ASociety, AIgnoreSociety, AIgnoreCustomer))
      return FEntries[size_t(index)].Item;
  return {};
}

TContractMatch TContractNumberIndex::Find(const QString& ANumber, const TSortedIntegerList* ACustomerIDList,
                                          qint64 ACustomerID, qint64 ASociety, bool AIgnoreSociety,
                                          bool AIgnoreCustomer) const {
  TContractMatch result;
  const auto found = FKeys.constFind(TCustomNWMCalculator::GetNativeContractNo(ANumber));
  if (found == FKeys.constEnd())
    return result;
  const QString exact = ANumber.trimmed();
  QList<IntfPtr<IContracInfoItem>> near, same;
  for (int index : *found) {
    if (!Passes(index, ACustomerIDList, ACustomerID, ASociety, AIgnoreSociety, AIgnoreCustomer))
      continue;
    const IntfPtr<IContracInfoItem>& item = FEntries[size_t(index)].Item;
    near.append(item);
    if (item->Get_ContractName().trimmed().compare(exact, Qt::CaseInsensitive) == 0 ||
        item->Get_ProposalNumber().trimmed().compare(exact, Qt::CaseInsensitive) == 0)
      same.append(item);
  }
  const QList<IntfPtr<IContracInfoItem>>& chosen = same.isEmpty() ? near : same;
  if (chosen.size() == 1)
    result.Item = chosen.first();
  else if (chosen.size() > 1)
    result.Ambiguous = chosen;
  return result;
}
