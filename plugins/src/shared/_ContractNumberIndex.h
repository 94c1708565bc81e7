#pragma once
// Contracts of a contract-info list by normalised contract number and proposal number, for matching many
// premium invoices or commissions at once. A look-up answers exactly what TCustomNWMCalculator::SearchContractItem
// answers over the same list: the first contract in list order whose number or proposal number equals the
// normalised number and that passes the customer and society tests.
#include "host/calc/IContracInfoItem.h"
#include "host/calc/IContractInfos.h"
#include "host/rtl/Interfaces.h"
#include "host/rtl/TSortedIntegerList.h"

#include <QHash>
#include <QString>
#include <vector>


class TContractNumberIndex {
public:
  // Reads the list once; the list must outlive the index.
  explicit TContractNumberIndex(IContractInfos* AContractInfos);

  // As SearchContractItem(ANumber, ACustomerIDList, ACustomerID, ASociety, list, AIgnoreSociety, AIgnoreCustomer),
  // also for a number that normalises to empty (it finds a contract whose number or proposal number does).
  IntfPtr<IContracInfoItem> Search(const QString& ANumber, const TSortedIntegerList* ACustomerIDList, qint64 ACustomerID,
                                   qint64 ASociety, bool AIgnoreSociety, bool AIgnoreCustomer) const;

  int KeyCount() const { return int(FKeys.size()); }

private:
  struct TEntry {
    IntfPtr<IContracInfoItem> Item;
    qint64 CustomerID;
    qint64 SocietyID;
  };
  std::vector<TEntry> FEntries;              // in list order
  QHash<QString, std::vector<int>> FKeys;    // normalised number -> entries, ascending, each once
};
