/*
 * Builds an index once from a contract-info list. It keeps each item with its customer and society
 * ids in list order, and maps each normalised number and proposal number to the positions of their
 * items. Search walks a key's positions and returns the first that passes Passes. Find collects
 * every passing item, prefers the ones written exactly as asked, and leaves the visibility split
 * to Choose. FindLatest scans all entries instead of one key, and Holders lists a key's ids with
 * no tests.
 */
#include "_ContractNumberIndex.h"

#include "_CustomNWMCalculator.h"

#include <cmath>

TContractNumberIndex::TContractNumberIndex(IContractInfos* AContractInfos) {
  // With no list the index stays empty, and every look-up finds nothing.
  if (!AContractInfos)
    return;
  const int count = AContractInfos->Get_Count();
  FEntries.reserve(size_t(count));
  for (int i = 0; i < count; ++i) {
    IntfPtr<IContracInfoItem> item = AContractInfos->Get_Item(i);
    const QString number = TCustomNWMCalculator::GetNativeContractNo(item->Get_ContractName());
    const QString proposal = TCustomNWMCalculator::GetNativeContractNo(item->Get_ProposalNumber());
    // Passes tests these customer and society ids as read here, not the item's current values.
    FEntries.push_back({item, item->Get_CustomerDBID(), item->Get_SocietyID()});
    // Entries are added in list order, so each key's list stays ascending; a contract whose number and
    // proposal number normalise alike is listed once.
    FKeys[number].push_back(i);
    if (proposal != number)
      FKeys[proposal].push_back(i);
  }
}

bool TContractNumberIndex::Passes(int AIndex, const TSortedIntegerList* ACustomerIDList, qint64 ACustomerID,
                                  qint64 ASociety, bool AIgnoreSociety, bool AIgnoreCustomer, bool AVisibleOnly) const {
  const TEntry& entry = FEntries[size_t(AIndex)];
  // A contract passes the customer test when its customer is in the list or equals ACustomerID.
  // With list {4, 9} and ACustomerID 0, customer 9 passes and customer 5 fails.
  if (!AIgnoreCustomer && !((ACustomerIDList && ACustomerIDList->Contains(entry.CustomerID)) || entry.CustomerID == ACustomerID))
    return false;
  if (!AIgnoreSociety && entry.SocietyID != ASociety)
    return false;
  // Without a contract filter every contract counts as visible.
  return !AVisibleOnly || !FVisible || FVisible(entry.Item->Get_DBID());
}

TContractMatch TContractNumberIndex::Choose(const QList<IntfPtr<IContracInfoItem>>& AFitting) const {
  TContractMatch result;
  QList<IntfPtr<IContracInfoItem>> visible;
  for (const IntfPtr<IContracInfoItem>& item : AFitting) {
    if (!FVisible || FVisible(item->Get_DBID()))
      visible.append(item);
    else
      ++result.Hidden;
  }
  // The case is chosen by how many fit, not by how many are visible. One fitting hidden contract
  // leaves Item null with Hidden 1. Of two fitting contracts with one hidden, Ambiguous holds the
  // visible one and Hidden is 1.
  if (AFitting.size() == 1)
    result.Item = visible.value(0);
  else if (AFitting.size() > 1)
    result.Ambiguous = visible;
  return result;
}

TContractMatch TContractNumberIndex::FindLatest(const TSortedIntegerList* ACustomerIDList, qint64 ACustomerID,
                                                qint64 ASociety, qint64 AProductType) const {
  // Start dates compare by their day: two contracts starting on one day are equally late.
  QList<IntfPtr<IContracInfoItem>> latest;
  double day = 0;
  for (int i = 0; i < int(FEntries.size()); ++i) {
    // A society of 0 or below means any society, and hidden contracts take part so they can make
    // the result ambiguous.
    if (!Passes(i, ACustomerIDList, ACustomerID, ASociety, ASociety <= 0, false, false))
      continue;
    const IntfPtr<IContracInfoItem>& item = FEntries[size_t(i)].Item;
    if (AProductType > 0 && item->Get_ProductTypeDBID() != AProductType)
      continue;
    // Starts of 45000.25 and 45000.9 both floor to 45000 and tie, while a later start of 45001.1
    // replaces the whole list.
    const double start = std::floor(double(item->Get_StartDate()));
    if (latest.isEmpty() || start > day) {
      latest = {item};
      day = start;
    } else if (start == day)
      latest.append(item);
  }
  return Choose(latest);
}

IntfPtr<IContracInfoItem> TContractNumberIndex::Search(const QString& ANumber, const TSortedIntegerList* ACustomerIDList,
                                                       qint64 ACustomerID, qint64 ASociety, bool AIgnoreSociety,
                                                       bool AIgnoreCustomer) const {
  // Positions are ascending, so the first that passes is the first in list order, and visibility
  // is tested per contract here.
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
  // The text is compared only trimmed and without case. A contract written as asked wins over one
  // that only normalises alike. When none is written as asked, every passing contract goes to
  // Choose.
  const QString exact = ANumber.trimmed();
  QList<IntfPtr<IContracInfoItem>> near, same;
  for (int index : *found) {
    if (!Passes(index, ACustomerIDList, ACustomerID, ASociety, AIgnoreSociety, AIgnoreCustomer, false))
      continue;
    const IntfPtr<IContracInfoItem>& item = FEntries[size_t(index)].Item;
    near.append(item);
    if (item->Get_ContractName().trimmed().compare(exact, Qt::CaseInsensitive) == 0 ||
        item->Get_ProposalNumber().trimmed().compare(exact, Qt::CaseInsensitive) == 0)
      same.append(item);
  }
  return Choose(same.isEmpty() ? near : same);
}

QList<qint64> TContractNumberIndex::Holders(const QString& ANumber) const {
  QList<qint64> ids;
  const QString key = TCustomNWMCalculator::GetNativeContractNo(ANumber);
  // A number that normalises to empty finds no holders, unlike Search and Find.
  if (key.isEmpty())
    return ids;
  if (const auto found = FKeys.constFind(key); found != FKeys.constEnd())
    for (int index : *found)
      ids << FEntries[size_t(index)].Item->Get_DBID();
  return ids;
}
