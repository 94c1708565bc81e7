/*
 * Answers storno rule questions from three record sets the caller keeps, each read through a
 * TNWMThreadedClone made for the one call and given back when it returns. A rule id comes from its
 * "descr" column. The percentage comes from the first item row of the rule whose age thresholds,
 * society and optional formula condition all hold. The product token text comes from the
 * contract's product rows, filtered by date window and product state mode. Formula work goes to
 * the TContractFormula passed in, and only items that name a condition or percent formula need it.
 */
#include "plugins/src/persons/_NWMStornoRuleLookups.h"

#include "host/calc/CalcTypes.h"
#include "host/data/CVBLookupTokenEditProperties.h"
#include "host/data/QVRecordSet.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Variant.h"
#include "plugins/src/persons/_NWMThreadedClone.h"
#include "plugins/src/shared/_ContractFormula.h"

namespace {

const QString ID = QStringLiteral("id");

qint64 IdAt(const TQVCustomRecordSet& ARows, int ARecNo, const QString& AField) {
  return VarToInt64Def(ARows.Value(ARecNo, AField));
}

// Missing, Null or not later than MinDateTime: no date.
bool HasDate(const QVariant& AValue) { return !AValue.isNull() && VarToFloatDef(AValue, MinDateTime) > MinDateTime; }

// A record number below 0 is the record set's current row.
qint64 ContractSociety(IQVDataRecordEx* AContractData, int ARecNo) {
  const QString society = QStringLiteral("societyid");
  // A negative ARecNo is replaced by the current row first. If that row is still out of range, or
  // the set or its "societyid" column is missing, the society is 0, which no item restricted to a
  // society (id 1 or more) matches.
  if (AContractData && ARecNo < 0) ARecNo = AContractData->RecNo();
  if (!AContractData || AContractData->IndexOfField(society) < 0 || ARecNo < 0 || ARecNo >= AContractData->RecordCount())
    return 0;
  return IdAt(*AContractData, ARecNo, society);
}

// Reached only for items that name a condition or percent formula, so rules without formulas work
// when no processor is given.
TContractFormula& RequireFormula(TContractFormula* AContractFormula, qint64 AItemID) {
  if (!AContractFormula)
    throw Exception(QStringLiteral("Storno rule item %1 needs the contract formula processor, which is not available").arg(AItemID));
  return *AContractFormula;
}

}  // namespace

TNWMStornoRuleLookups::TNWMStornoRuleLookups(TQVRecordSet& AStornoRules, TQVRecordSet& AStornoRuleItems, TQVRecordSet& AProductStates)
    : FStornoRules(AStornoRules), FStornoRuleItems(AStornoRuleItems), FProductStates(AProductStates) {}

qint64 TNWMStornoRuleLookups::GetStornoRuleIDByName(const QString& AName) {
  TNWMThreadedClone rules(FStornoRules);
  return rules->Locate(QStringLiteral("descr"), AName) ? rules->AsInteger(ID) : -1;
}

bool TNWMStornoRuleLookups::GetStornoRuleSettings(qint64 ARuleID, TDateTime AOrigBookingDate, TDateTime AValutDate, double& APercent,
                                                  IQVDataRecordEx* AContractData, int AContractRecNo, TContractFormula* AContractFormula) {
  TNWMThreadedClone items(FStornoRuleItems);
  qint64 days = 0, months = 0, years = 0;
  GetDateRangeBetween(AOrigBookingDate, AValutDate, days, months, years);
  // Stays the reported value when no item applies, so a caller that ignores the result still gets
  // the full 100 percent.
  APercent = 100;
  const qint64 society = ContractSociety(AContractData, AContractRecNo);
  const TQVCustomRecordSet& rows = *items;
  // Rows are read in the record set's order and the first one passing every test wins, so that
  // order decides which threshold applies.
  for (int row = 0; row < rows.RecordCount(); ++row) {
    if (IdAt(rows, row, QStringLiteral("stornoruleid")) != ARuleID) continue;
    // Days, months and years must each reach the item's threshold; if any one is below, the row is
    // skipped.
    if (days < IdAt(rows, row, QStringLiteral("validfromdays")) || months < IdAt(rows, row, QStringLiteral("validfrommonths")) ||
        years < IdAt(rows, row, QStringLiteral("validfromyears")))
      continue;
    const qint64 validSociety = IdAt(rows, row, QStringLiteral("validsocietyid"));
    if (validSociety >= 1 && validSociety != society) continue;
    const qint64 itemID = IdAt(rows, row, ID);
    const qint64 condition = IdAt(rows, row, QStringLiteral("contractformulaconditionid"));
    if (condition >= 1 && !RequireFormula(AContractFormula, itemID).EvaluateCondition(condition, AContractData, AContractRecNo, true))
      continue;
    APercent = VarToFloatDef(rows.Value(row, QStringLiteral("percent")));
    // The percent formula receives the item's fixed percent as its starting value.
    const qint64 formula = IdAt(rows, row, QStringLiteral("percentcontractformulaid"));
    if (formula >= 1) APercent = RequireFormula(AContractFormula, itemID).Evaluate(formula, AContractData, AContractRecNo, APercent);
    return true;
  }
  return false;
}

QString TNWMStornoRuleLookups::GetCurrentAGGProductValue(IQVDataRecord* AConstractProduct, TDateTime APerDate, qint64 AContractDBID) {
  if (!AConstractProduct || AConstractProduct->RecordCount() == 0) return {};
  TNWMThreadedClone states(FProductStates);
  const TQVCustomRecordSet& products = *AConstractProduct;
  const auto stateMode = [&states](qint64 AStateID) {
    return states->Locate(ID, AStateID) ? VarToInt64Def(states->Value(QStringLiteral("statemode"))) : 0;
  };
  // A product row counts when it belongs to the contract (any contract for a negative id),
  // APerDate is on or after its start and before its stop, and its state mode is below
  // cpsmInactive. A state id not found in the states set gives mode 0.
  const auto valid = [&](int ARow) {
    if (AContractDBID >= 0 && IdAt(products, ARow, QStringLiteral("contractid")) != AContractDBID) return false;
    const QVariant stop = products.Value(ARow, QStringLiteral("stopdate"));
    if (HasDate(stop) && CompareDateTime(APerDate, stop.toDouble()) >= 0) return false;
    const QVariant start = products.Value(ARow, QStringLiteral("startdate"));
    if (HasDate(start) && CompareDateTime(APerDate, start.toDouble()) < 0) return false;
    return stateMode(IdAt(products, ARow, QStringLiteral("contracttypedproductstateid"))) < cpsmInactive;
  };
  return TCVBLookupTokenEditProperties::LookupDataToEditValue(products, QStringLiteral("contracttypedproductid"), valid);
}
