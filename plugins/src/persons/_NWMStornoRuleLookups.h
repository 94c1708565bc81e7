#pragma once
// Storno rules as the engine and the contract field events ask for them: a rule's id by its name, the
// storno percentage a rule grants for a booking of a given age, and the products of a contract valid
// at a date. Every call reads through its own threaded clones, so any thread may call.
#include "host/calc/HostDataTypes.h"
#include "host/rtl/DateTime.h"

#include <QString>

class TContractFormula;
class TQVRecordSet;

class TNWMStornoRuleLookups {
public:
  // The persons main data module's record sets on "nwm_stornorules", "nwm_stornoruleitems" (in its
  // order: thresholds descending, then "sortpriority") and "nwm_contracttypedproductstates".
  TNWMStornoRuleLookups(TQVRecordSet& AStornoRules, TQVRecordSet& AStornoRuleItems, TQVRecordSet& AProductStates);

  // -1 when no rule has that name.
  qint64 GetStornoRuleIDByName(const QString& AName);
  // True with the first applying item's percent (or its percent formula's value); False and 100 when
  // no item applies. The contract is row AContractRecNo of AContractData.
  bool GetStornoRuleSettings(qint64 ARuleID, TDateTime AOrigBookingDate, TDateTime AValutDate, double& APercent,
                             IQVDataRecordEx* AContractData, int AContractRecNo, TContractFormula* AContractFormula);
  // The token text (TCVBLookupTokenEditProperties) of the "contracttypedproductid" values valid at
  // APerDate: start inclusive, stop exclusive, state not inactive, of contract AContractDBID (every
  // contract for a negative id).
  QString GetCurrentAGGProductValue(IQVDataRecord* AConstractProduct, TDateTime APerDate, qint64 AContractDBID);

private:
  TQVRecordSet& FStornoRules;
  TQVRecordSet& FStornoRuleItems;
  TQVRecordSet& FProductStates;
};
