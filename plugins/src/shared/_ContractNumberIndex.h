#pragma once
// Contracts of a contract-info list by normalised contract number and proposal number, for matching many
// premium invoices or commissions at once. Search answers exactly what TCustomNWMCalculator::SearchContractItem
// answers over the same list: the first contract in list order whose number or proposal number equals the
// normalised number and that passes the customer and society tests. Find never guesses between contracts.
#include "host/calc/IContracInfoItem.h"
#include "host/calc/IContractInfos.h"
#include "host/rtl/Interfaces.h"
#include "host/rtl/TSortedIntegerList.h"

#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <vector>


// What Find found: one contract, or the contracts it could not choose between (Item null then). With a
// contract filter, the contracts that fit as well but are hidden are counted, never named: Ambiguous holds
// the visible ones of two or more that fit alike, Item is set only when the one that fits is visible.
struct TContractMatch {
  IntfPtr<IContracInfoItem> Item;
  QList<IntfPtr<IContracInfoItem>> Ambiguous;
  int Hidden = 0;
  // Whether any contract fits (visible or not): a search that fits is not widened.
  bool Fits() const { return Item || !Ambiguous.isEmpty() || Hidden > 0; }
};

class TContractNumberIndex {
public:
  // Reads the list once; the list must outlive the index.
  explicit TContractNumberIndex(IContractInfos* AContractInfos);

  // As SearchContractItem(ANumber, ACustomerIDList, ACustomerID, ASociety, list, AIgnoreSociety, AIgnoreCustomer),
  // also for a number that normalises to empty (it finds a contract whose number or proposal number does).
  IntfPtr<IContracInfoItem> Search(const QString& ANumber, const TSortedIntegerList* ACustomerIDList, qint64 ACustomerID,
                                   qint64 ASociety, bool AIgnoreSociety, bool AIgnoreCustomer) const;

  // As Search, but among the contracts that pass the tests a number written as given (blanks at either
  // end and letter case aside) wins over one that only normalises alike; two or more contracts left are no match
  // but an ambiguity. ANumber is the text as reported, not normalised.
  TContractMatch Find(const QString& ANumber, const TSortedIntegerList* ACustomerIDList, qint64 ACustomerID,
                      qint64 ASociety, bool AIgnoreSociety, bool AIgnoreCustomer) const;
  // Of the customer's contracts (of the society and product type when above 0) the one that starts on the
  // latest day; two or more starting that day are an ambiguity.
  TContractMatch FindLatest(const TSortedIntegerList* ACustomerIDList, qint64 ACustomerID, qint64 ASociety,
                            qint64 AProductType) const;
  // Only the contracts whose id passes are found (for an import: those its user may see). Find and
  // FindLatest choose among every contract, so the choice does not depend on who asks: one that fits only
  // through a hidden contract finds nothing, and a hidden contract that fits alike makes it ambiguous.
  void SetContractFilter(std::function<bool(qint64)> AVisible) { FVisible = std::move(AVisible); }

  // Every contract whose number or proposal number normalises as ANumber does, the contract filter aside;
  // none for a number that normalises to empty.
  QList<qint64> Holders(const QString& ANumber) const;

  int KeyCount() const { return int(FKeys.size()); }

private:
  bool Passes(int AIndex, const TSortedIntegerList* ACustomerIDList, qint64 ACustomerID, qint64 ASociety,
              bool AIgnoreSociety, bool AIgnoreCustomer, bool AVisibleOnly = true) const;
  // The match of the contracts that fit, by the contract filter.
  TContractMatch Choose(const QList<IntfPtr<IContracInfoItem>>& AFitting) const;

  struct TEntry {
    IntfPtr<IContracInfoItem> Item;
    qint64 CustomerID;
    qint64 SocietyID;
  };
  std::vector<TEntry> FEntries;              // in list order
  QHash<QString, std::vector<int>> FKeys;    // normalised number -> entries, ascending, each once
  std::function<bool(qint64)> FVisible;
};
