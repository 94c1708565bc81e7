/*
 * Builds and caches the premium components that apply to each product type.
 * FillRelatedPremiumParts picks component ids from the assignment rows by direct product type, by
 * product type group or by database schema. LoadFromRS then turns each picked component row into
 * an item, keeping only the first row for each amount type number.
 * TTypedPremiumComps::ByProductTypeID loads a list over the three record sets it was given on
 * first request and hands out that shared list afterwards, until Clear empties the cache.
 */
#include "_PremiumCompParts.h"

#include "_ContractPayModePeriodData.h"
#include "host/data/QVCustomRecordSet.h"
#include "host/rtl/Variant.h"

#include <QSet>

namespace {
// The field's value as a 64-bit integer, -1 when it gives none, so an absent formula or table id
// matches the items' own -1 default.
qint64 IDOf(const TQVCustomRecordSet& ARows, int ARecNo, const QString& AField) {
  return VarToInt64Def(ARows.Value(ARecNo, AField), -1);
}
}  // namespace

// Linear search in load order; because LoadFromRS keeps one item per amount type number, a single
// load has at most one match.
const TPremiumCompPartItem* TPremiumCompPartList::ByAmountTypeNo(int AmountTypeNo) const {
  for (const auto& item : FItems)
    if (item->AmountTypeNo == AmountTypeNo)
      return item.get();
  return nullptr;
}

// A second component for an amount type number already taken is ignored.
void TPremiumCompPartList::LoadFromRS(qint64 AProductTypeID, TQVCustomRecordSet& APremiumCompPartRS,
                                      TQVCustomRecordSet& APremiumCompPartAssignmentRS,
                                      TQVCustomRecordSet& AProductTypesRS) {
  // Ids of the components assigned to this product type, whether directly, through its group or
  // through its schema.
  TSortedIntegerList related;
  TContractPayModePeriodData::FillRelatedPremiumParts(AProductTypeID, APremiumCompPartAssignmentRS, AProductTypesRS,
                                                      related);
  // Amount type numbers that already have an item. Rows are taken in record set order, so of two
  // related rows with number 4 the earlier one wins, and all rows without a number count as 0.
  QSet<int> taken;
  const TQVCustomRecordSet& rows = APremiumCompPartRS;
  for (int r = 0; r < rows.RecordCount(); ++r) {
    const qint64 id = IDOf(rows, r, QStringLiteral("id"));
    const int number = int(VarToInt64Def(rows.Value(r, QStringLiteral("contractamounttypeno")), 0));
    if (!related.Contains(id) || taken.contains(number))
      continue;
    taken.insert(number);
    auto item = std::make_unique<TPremiumCompPartItem>();
    item->ID = id;
    // The caption carries a trailing colon, e.g. "Fee" becomes "Fee:".
    item->Caption = VarToStr(rows.Value(r, QStringLiteral("descr"))) + QLatin1Char(':');
    item->ComPremiumSource =
        TContractAmountPartValueType(VarToInt64Def(rows.Value(r, QStringLiteral("compremiumsource")), 0));
    // The stored integer is a bit mask of amount part value types.
    item->AmountParts = TContractAmountPartValueTypeSet::FromMask(
        quint32(VarToInt64Def(rows.Value(r, QStringLiteral("amountparts")), 0)));
    item->PremCompType =
        TContractPremiumComponenteType(VarToInt64Def(rows.Value(r, QStringLiteral("premiumcomptypeid")), 0));
    item->VisibleMode =
        TContractPremiumComponenteVisibleMode(VarToInt64Def(rows.Value(r, QStringLiteral("visiblemodeid")), 0));
    item->AmountTypeNo = number;
    // A -1 from IDOf leaves that rate without a formula or provision table, the same as the item's
    // defaults.
    item->SetCommissionPercentFormulaID(ccvRateAcquisition, IDOf(rows, r, QStringLiteral("comacquisitionformulaid")));
    item->SetCommissionPercentFormulaID(ccvRateRecurring, IDOf(rows, r, QStringLiteral("comrecurringformulaid")));
    item->SetCommissionProvisionTableID(ccvRateAcquisition,
                                        IDOf(rows, r, QStringLiteral("comacquisitionprovisiontableid")));
    item->SetCommissionProvisionTableID(ccvRateRecurring, IDOf(rows, r, QStringLiteral("comrecurringprovisiontableid")));
    FItems.push_back(std::move(item));
  }
}

TTypedPremiumComps::TTypedPremiumComps(TQVCustomRecordSet& APremiumCompPartRS,
                                       TQVCustomRecordSet& APremiumCompPartAssignmentRS,
                                       TQVCustomRecordSet& AProductTypesRS)
    : FPremiumCompPartRS(APremiumCompPartRS),
      FPremiumCompPartAssignmentRS(APremiumCompPartAssignmentRS),
      FProductTypesRS(AProductTypesRS) {}

// On a miss the list is fully built before it is inserted, so later calls see either no entry or
// the finished list.
std::shared_ptr<const TPremiumCompPartList> TTypedPremiumComps::ByProductTypeID(qint64 AID) {
  if (auto found = FLists.find(AID); found != FLists.end())
    return found.value();
  auto list = std::make_shared<TPremiumCompPartList>();
  list->LoadFromRS(AID, FPremiumCompPartRS, FPremiumCompPartAssignmentRS, FProductTypesRS);
  FLists.insert(AID, list);
  return list;
}

// Drops only the cache's references; the next request for each product type reloads from the
// record sets as they then are.
void TTypedPremiumComps::Clear() { FLists.clear(); }

void TContractPayModePeriodData::FillRelatedPremiumParts(qint64 AProductTypeID,
                                                         TQVCustomRecordSet& APremiumCompPartAssignmentRS,
                                                         TQVCustomRecordSet& AProductTypesRS,
                                                         TSortedIntegerList& AList) {
  // These stay -1 and empty when the product type has no row. The group and schema tests below
  // then never match, and only rows naming the product type directly are added.
  qint64 group = -1;
  QString schema;
  const TQVCustomRecordSet& types = AProductTypesRS;
  for (int r = 0; r < types.RecordCount(); ++r)
    if (IDOf(types, r, QStringLiteral("id")) == AProductTypeID) {
      group = IDOf(types, r, QStringLiteral("producttypegroupid"));
      schema = VarToStr(types.Value(r, QStringLiteral("dbschema")));
      break;
    }
  const TQVCustomRecordSet& rows = APremiumCompPartAssignmentRS;
  for (int r = 0; r < rows.RecordCount(); ++r) {
    const qint64 component = IDOf(rows, r, QStringLiteral("productpremiumcompid"));
    const qint64 rowGroup = IDOf(rows, r, QStringLiteral("producttypegroupid"));
    const QString rowSchema = VarToStr(rows.Value(r, QStringLiteral("dbschema")));
    // Tests run in order: direct product type, then group when the row has one, and schema only
    // for rows without a group. Example: product type 5 is in group 3. A row with prtypeid 9 and
    // group 3 is added; a row with group 4 is not, even when its schema matches.
    if (IDOf(rows, r, QStringLiteral("prtypeid")) == AProductTypeID)
      AList.Add(component);
    else if (rowGroup > 0) {
      if (rowGroup == group)
        AList.Add(component);
    } else if (!rowSchema.isEmpty() && rowSchema == schema)
      AList.Add(component);
  }
}
