/*
 * Reads the five definition record sets into hashes keyed by id: collection heads first, then
 * their items, sorted and attached to their parent, then the calculation parameter types. Name
 * lookups and field lists walk the keys in ascending id order, so the result does not depend on
 * hash order and a duplicate name always resolves to the same collection.
 */
#include "host/formula/FormulaDefinitions.h"

#include "host/data/QVCustomRecordSet.h"
#include "host/rtl/Variant.h"

#include <algorithm>

namespace {

qint64 IdOf(const TQVCustomRecordSet& ARS, int ARow, const QString& AField) { return VarToInt64Def(ARS.Value(ARow, AField)); }

// Operand columns share a prefix: the prefix "left" reads "leftkind", "leftvalue", "leftfield",
// "lefthelper" and "leftid". Field and helper names are trimmed, so stray spaces do not defeat
// later field lookups.
TFormulaOperand ReadOperand(const TQVCustomRecordSet& ARS, int ARow, const QString& APrefix) {
  TFormulaOperand operand;
  operand.Kind = int(VarToInt64Def(ARS.Value(ARow, APrefix + QLatin1String("kind"))));
  operand.Value = VarToFloatDef(ARS.Value(ARow, APrefix + QLatin1String("value")));
  operand.Field = ARS.Value(ARow, APrefix + QLatin1String("field")).toString().trimmed();
  operand.Helper = ARS.Value(ARow, APrefix + QLatin1String("helper")).toString().trimmed();
  operand.ID = IdOf(ARS, ARow, APrefix + QLatin1String("id"));
  return operand;
}

TFormulaItem ReadFormulaItem(const TQVCustomRecordSet& ARS, int ARow) {
  TFormulaItem item;
  item.ID = IdOf(ARS, ARow, QStringLiteral("id"));
  item.Operation = int(VarToInt64Def(ARS.Value(ARow, QStringLiteral("operation"))));
  item.Operand = ReadOperand(ARS, ARow, QStringLiteral("operand"));
  item.ConditionID = IdOf(ARS, ARow, QStringLiteral("contractformulaconditionid"));
  return item;
}

TConditionItem ReadConditionItem(const TQVCustomRecordSet& ARS, int ARow) {
  TConditionItem item;
  item.ID = IdOf(ARS, ARow, QStringLiteral("id"));
  // A row without a link or comparison falls back to And and Equal, the defaults passed here.
  item.Link = int(VarToInt64Def(ARS.Value(ARow, QStringLiteral("link")), clAnd));
  item.Left = ReadOperand(ARS, ARow, QStringLiteral("left"));
  item.Comparison = int(VarToInt64Def(ARS.Value(ARow, QStringLiteral("comparison")), ccEqual));
  item.Right = ReadOperand(ARS, ARow, QStringLiteral("right"));
  return item;
}

// Heads are read before items so that each item can find its collection. An item whose parent id
// names no head is dropped, a head without items becomes an empty collection, and a later head
// with a repeated id replaces the earlier one.
template <class TItem>
QHash<qint64, TCollection<TItem>> ReadCollections(const TQVCustomRecordSet& AHeads, const TQVCustomRecordSet& AItems,
                                                  const QString& AParentField,
                                                  TItem (*AReadItem)(const TQVCustomRecordSet&, int)) {
  QHash<qint64, TCollection<TItem>> collections;
  for (int row = 0; row < AHeads.RecordCount(); ++row) {
    TCollection<TItem> collection;
    collection.ID = IdOf(AHeads, row, QStringLiteral("id"));
    collection.Name = AHeads.Value(row, QStringLiteral("descr")).toString();
    collections.insert(collection.ID, collection);
  }
  // Items come in "ordindex" order, the id breaking ties, whatever order the record set has.
  QList<std::pair<std::pair<qint64, qint64>, int>> order;
  // The sort key is (ordindex, id), with the row number as the last tie-break. Items (ordindex 2,
  // id 7), (1, 9) and (1, 3) come out as ids 3, 9, 7.
  for (int row = 0; row < AItems.RecordCount(); ++row)
    order.append({{VarToInt64Def(AItems.Value(row, QStringLiteral("ordindex"))), IdOf(AItems, row, QStringLiteral("id"))}, row});
  std::sort(order.begin(), order.end());
  for (const auto& entry : order) {
    auto it = collections.find(IdOf(AItems, entry.second, AParentField));
    if (it != collections.end()) it->Items.append(AReadItem(AItems, entry.second));
  }
  return collections;
}

// Sorting gives the keys a fixed order, which QHash iteration does not.
template <class TMap>
QList<qint64> SortedKeys(const TMap& AMap) {
  QList<qint64> keys = AMap.keys();
  std::sort(keys.begin(), keys.end());
  return keys;
}

// Const QHash::operator[] answers a copy; this answers the stored value.
template <class TMap>
const typename TMap::mapped_type& At(const TMap& AMap, qint64 AKey) {
  return *AMap.constFind(AKey);
}

// The comparison ignores case. Among collections with the same name the lowest id wins, and -1
// means no match.
template <class TMap>
qint64 IDByName(const TMap& AMap, const QString& AName) {
  for (qint64 id : SortedKeys(AMap))
    if (At(AMap, id).Name.compare(AName, Qt::CaseInsensitive) == 0) return id;
  return -1;
}

}  // namespace

// All five source pointers must be set to open record sets, because each is dereferenced. The set
// is answered as const so that several processors can share it.
std::shared_ptr<const TFormulaDefinitions> TFormulaDefinitions::Load(const TFormulaSources& ASources) {
  auto definitions = std::make_shared<TFormulaDefinitions>();
  definitions->FFormulas = ReadCollections<TFormulaItem>(*ASources.Formulas, *ASources.FormulaItems,
                                                         QStringLiteral("parentformulaid"), ReadFormulaItem);
  definitions->FConditions = ReadCollections<TConditionItem>(*ASources.Conditions, *ASources.ConditionItems,
                                                             QStringLiteral("parentconditionid"), ReadConditionItem);
  const TQVCustomRecordSet& types = *ASources.CalcParameterTypes;
  for (int row = 0; row < types.RecordCount(); ++row) {
    TCalcParameterType type;
    type.ID = IdOf(types, row, QStringLiteral("id"));
    type.Descr = types.Value(row, QStringLiteral("descr")).toString();
    type.DefaultValue = types.Value(row, QStringLiteral("defparamvalue"));
    definitions->FParameterTypes.insert(type.ID, type);
  }
  return definitions;
}

// Answers a pointer into the hash, or null for an unknown id. The pointer stays valid while this
// loaded set lives.
const TFormulaCollection* TFormulaDefinitions::Formula(qint64 AID) const {
  auto it = FFormulas.constFind(AID);
  return it == FFormulas.cend() ? nullptr : &*it;
}

const TConditionCollection* TFormulaDefinitions::Condition(qint64 AID) const {
  auto it = FConditions.constFind(AID);
  return it == FConditions.cend() ? nullptr : &*it;
}

qint64 TFormulaDefinitions::FormulaIDByName(const QString& AName) const { return IDByName(FFormulas, AName); }

qint64 TFormulaDefinitions::ConditionIDByName(const QString& AName) const { return IDByName(FConditions, AName); }

const TCalcParameterType* TFormulaDefinitions::ParameterType(qint64 AID) const {
  auto it = FParameterTypes.constFind(AID);
  return it == FParameterTypes.cend() ? nullptr : &*it;
}

// The scan ignores case, so among duplicate descriptions the lowest id wins.
const TCalcParameterType* TFormulaDefinitions::ParameterTypeByName(const QString& ADescr) const {
  for (qint64 id : SortedKeys(FParameterTypes))
    if (At(FParameterTypes, id).Descr.compare(ADescr, Qt::CaseInsensitive) == 0) return &At(FParameterTypes, id);
  return nullptr;
}

// Formulas are walked before conditions, each in ascending collection id and then in item order,
// with the left operand before the right.
QStringList TFormulaDefinitions::Fields(const QString& AHelper) const {
  QStringList fields;
  for (qint64 id : SortedKeys(FFormulas))
    for (const TFormulaItem& item : At(FFormulas, id).Items) AddFieldsOf(item.Operand, AHelper, fields);
  for (qint64 id : SortedKeys(FConditions))
    for (const TConditionItem& item : At(FConditions, id).Items) {
      AddFieldsOf(item.Left, AHelper, fields);
      AddFieldsOf(item.Right, AHelper, fields);
    }
  return fields;
}

// With AHelper empty, field and look-up field operands count. Otherwise only helper operands
// naming that helper count, ignoring case: an okHelperSum operand on "Lines" is listed for "lines"
// but not for an empty AHelper. Duplicates are matched ignoring case, so the first spelling met is
// kept.
void TFormulaDefinitions::AddFieldsOf(const TFormulaOperand& AOperand, const QString& AHelper, QStringList& AFields) const {
  const bool wanted = AHelper.isEmpty() ? AOperand.ReadsRecord()
                                        : AOperand.ReadsHelper() && AOperand.Helper.compare(AHelper, Qt::CaseInsensitive) == 0;
  if (wanted && !AOperand.Field.isEmpty() && !AFields.contains(AOperand.Field, Qt::CaseInsensitive))
    AFields.append(AOperand.Field);
}
