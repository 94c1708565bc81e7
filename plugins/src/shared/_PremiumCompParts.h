#pragma once
// Premium components: how a product type splits a contract's premium into amount parts (shares,
// deductions and fees) and how each part's commission is found. The lists are read from
// "nwm_productpremiumcomp" and its assignments, per product type, and kept in TTypedPremiumComps.
//
// A list handed out is shared: it stays valid and unchanged for its holder while the cache empties or
// another thread reloads the rows.

#include "host/calc/CalcTypes.h"
#include "host/rtl/TSortedIntegerList.h"

#include <QHash>
#include <QMutex>
#include <QString>
#include <array>
#include <memory>
#include <vector>

class TQVCustomRecordSet;

class TPremiumCompPartItem {
public:
  qint64 ID = -1;
  QString Caption;
  TContractAmountPartValueType ComPremiumSource = apvNetto;
  TContractAmountPartValueTypeSet AmountParts;
  TContractPremiumComponenteType PremCompType = cpctValue;
  TContractPremiumComponenteVisibleMode VisibleMode = cpvmAlway;
  // The field number: 2 to 21 for amount parts 0 to 19; 1 and below name no part.
  int AmountTypeNo = 0;

  qint64 GetCommissionPercentFormulaID(TContractCommissionAmountPartValueType AType) const { return FFormulaIDs[AType]; }
  void SetCommissionPercentFormulaID(TContractCommissionAmountPartValueType AType, qint64 Value) { FFormulaIDs[AType] = Value; }
  qint64 GetCommissionProvisionTableID(TContractCommissionAmountPartValueType AType) const { return FTableIDs[AType]; }
  void SetCommissionProvisionTableID(TContractCommissionAmountPartValueType AType, qint64 Value) { FTableIDs[AType] = Value; }

private:
  std::array<qint64, 2> FFormulaIDs{-1, -1};
  std::array<qint64, 2> FTableIDs{-1, -1};
};

// The components of one product type in "sortorder" order, at most one per amount type number.
class TPremiumCompPartList {
public:
  int Count() const { return int(FItems.size()); }
  const TPremiumCompPartItem& Item(int Index) const { return *FItems.at(size_t(Index)); }
  // Nil when none.
  const TPremiumCompPartItem* ByAmountTypeNo(int AmountTypeNo) const;
  void LoadFromRS(qint64 AProductTypeID, TQVCustomRecordSet& APremiumCompPartRS,
                  TQVCustomRecordSet& APremiumCompPartAssignmentRS, TQVCustomRecordSet& AProductTypesRS);

  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }

private:
  std::vector<std::unique_ptr<TPremiumCompPartItem>> FItems;
};

// The component lists by product type over the container's three record sets (not owned).
class TTypedPremiumComps {
public:
  TTypedPremiumComps(TQVCustomRecordSet& APremiumCompPartRS, TQVCustomRecordSet& APremiumCompPartAssignmentRS,
                     TQVCustomRecordSet& AProductTypesRS);

  TQVCustomRecordSet& PremiumCompPartRS() const { return FPremiumCompPartRS; }
  TQVCustomRecordSet& PremiumCompPartAssignmentRS() const { return FPremiumCompPartAssignmentRS; }
  TQVCustomRecordSet& ProductTypesRS() const { return FProductTypesRS; }

  // The list of a product type, loaded on first request; an empty list, never nil. A load error caches
  // nothing and propagates.
  std::shared_ptr<const TPremiumCompPartList> ByProductTypeID(qint64 AID);
  void Clear();
  int Count() const { return int(FLists.size()); }

private:
  TQVCustomRecordSet& FPremiumCompPartRS;
  TQVCustomRecordSet& FPremiumCompPartAssignmentRS;
  TQVCustomRecordSet& FProductTypesRS;
  QHash<qint64, std::shared_ptr<const TPremiumCompPartList>> FLists;
};
