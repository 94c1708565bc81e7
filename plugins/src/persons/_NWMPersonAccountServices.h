#pragma once
// What person account bookings (storno reserve rules, payment splitter, account records) take from the
// rest of the engine: the contract and person look-ups, account types and sums, the pass, the log, the
// currencies and the contract formula processor, and the record sets they read. The calculation data
// module gives the engine's own; tests give their own.
#include "host/calc/CalcTypes.h"
#include "host/calc/IContractInfos.h"
#include "host/calc/IPersonStructure.h"
#include "host/data/QVCustomRecordSet.h"
#include "host/rtl/DateTime.h"

#include <QString>
#include <QVariant>
#include <QVariantList>

class TContractFormula;
class TCurrenciesPlugin;
class TDatabase;
class TQVRecordSet;
struct TFormatSettings;

class TNWMPersonAccountServices {
public:
  virtual ~TNWMPersonAccountServices() = default;

  virtual TDatabase& Database() = 0;
  virtual TCurrenciesPlugin& Currencies() = 0;
  // The module-wide processor; nullptr when there is none.
  virtual TContractFormula* ContractFormula() = 0;

  // Contracts: the contract-info list's item first, else the contract row; a missing contract raises.
  virtual qint64 GetContractOwnerDBID(IContractInfos* ContractInfos, qint64 AContractDBID) = 0;
  virtual qint64 GetContractCurrencyDBID(IContractInfos* ContractInfos, qint64 AContractDBID) = 0;
  // Persons: -1 for an id of 0 or less or a person found nowhere.
  virtual qint64 GetPersonCurrencyDBID(qint64 APersonDBID) = 0;
  virtual qint64 GetPersonCalcModeGroupID(qint64 APersonDBID) = 0;
  // An id below 1 becomes the base currency.
  virtual void ResolveCurrencyDBID(qint64& ACurrencyDBID) = 0;

  virtual QVariant GetAccountTypeInfo(qint64 AAccountTypeID, const QString& AInfoName) = 0;
  virtual QString GetAccountTypeDescr(qint64 AAccountTypeID) = 0;
  virtual QString GetPayRecordTypeDescr(qint64 APayRecordTypeDBID) = 0;
  // The person's booked amount on the account type with value dates up to and including AToValDate:
  // no conversion, payouts included, every pay record type and structure mode.
  virtual double PersonAccountBalance(qint64 APersonDBID, qint64 AAccountTypeID, TDateTime AToValDate) = 0;

  // The running pass's person structure, nullptr outside a pass.
  virtual IPersonStructure* PassPersonStructure() = 0;
  virtual qint64 CurrentCalcPass() = 0;
  virtual void WriteLog(const QString& AMsg, TLogType ALogType) = 0;
  // A line about one person's account: it names the person (the run form's log opens him; a user who may
  // not see him does not read it).
  virtual void WritePersonLog(const QString& AMsg, TLogType ALogType, qint64 AAddressID) {
    (void)AAddressID;
    WriteLog(AMsg, ALogType);
  }
  virtual QString GetTextFmt(const QString& AKey, const QVariantList& AArgs) = 0;
  // The user's number formats (booking texts and log lines).
  virtual TFormatSettings FormatSettings() = 0;

  // The persons main data module's record sets, and the calculation data module's groups.
  virtual TQVRecordSet& StornoBookingRules() = 0;
  virtual TQVRecordSet& StornoBookingRuleItems() = 0;
  virtual TQVRecordSet& PaymentSplitterItems() = 0;
  virtual TQVRecordSet& PersonCalcModeGroups() = 0;
};

// The shared record sets are read where they stand, refreshed when their tables changed.
inline void OpenOrRefresh(TQVCustomRecordSet& ARecordSet) {
  if (ARecordSet.Active())
    ARecordSet.CheckForRefresh();
  else
    ARecordSet.Open();
}
