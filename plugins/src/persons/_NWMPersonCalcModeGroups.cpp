/*
 * Reads one column of a person's calculation mode group row. Both getters pass a column name to
 * GroupValue, which takes the person's group id from the account services and locates that id in a
 * clone of the groups record set. It answers -1 when the person has no group or no row has that
 * id, and uses -1 as the fallback when converting the value.
 */
#include "plugins/src/persons/_NWMPersonCalcModeGroups.h"

#include "host/data/QVRecordSet.h"
#include "host/rtl/Variant.h"
#include "plugins/src/persons/_NWMPersonAccountServices.h"
#include "plugins/src/persons/_NWMThreadedClone.h"

qint64 TNWMPersonCalcModeGroups::GetPersonStornoBookingRuleID(TNWMPersonAccountServices& AServices, qint64 APersonDBID) {
  return GroupValue(AServices, APersonDBID, QStringLiteral("stornobookingruleid"));
}

qint64 TNWMPersonCalcModeGroups::GetPersonPaymentSplitterTypeID(TNWMPersonAccountServices& AServices, qint64 APersonDBID) {
  return GroupValue(AServices, APersonDBID, QStringLiteral("paymentsplittertypeid"));
}

qint64 TNWMPersonCalcModeGroups::GroupValue(TNWMPersonAccountServices& AServices, qint64 APersonDBID, const QString& AField) {
  const qint64 group = AServices.GetPersonCalcModeGroupID(APersonDBID);
  // Group ids of 0 or below mean the person has no group.
  if (group <= 0) return -1;
  TNWMThreadedClone groups(AServices.PersonCalcModeGroups());
  // A group id that names no row counts as no group.
  return groups->Locate(QStringLiteral("id"), group) ? VarToInt64Def(groups->Value(AField), -1) : -1;
}
