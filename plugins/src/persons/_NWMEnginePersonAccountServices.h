#pragma once
// The calculation data module's answers to what person account bookings ask of the engine: its
// look-ups, sums, pay record and account types, pass, log and texts, and the persons main data
// module's storno and splitter record sets.
#include "plugins/src/persons/_NWMPersonAccountServices.h"

#include <memory>

class TdmPluginNWMCalculations;

class TNWMEnginePersonAccountServices : public TNWMPersonAccountServices {
public:
  explicit TNWMEnginePersonAccountServices(TdmPluginNWMCalculations& AOwner);
  ~TNWMEnginePersonAccountServices() override;

  TDatabase& Database() override;
  TCurrenciesPlugin& Currencies() override;
  TContractFormula* ContractFormula() override;
  qint64 GetContractOwnerDBID(IContractInfos* ContractInfos, qint64 AContractDBID) override;
  qint64 GetContractCurrencyDBID(IContractInfos* ContractInfos, qint64 AContractDBID) override;
  qint64 GetPersonCurrencyDBID(qint64 APersonDBID) override;
  qint64 GetPersonCalcModeGroupID(qint64 APersonDBID) override;
  void ResolveCurrencyDBID(qint64& ACurrencyDBID) override;
  QVariant GetAccountTypeInfo(qint64 AAccountTypeID, const QString& AInfoName) override;
  QString GetAccountTypeDescr(qint64 AAccountTypeID) override;
  QString GetPayRecordTypeDescr(qint64 APayRecordTypeDBID) override;
  double PersonAccountBalance(qint64 APersonDBID, qint64 AAccountTypeID, TDateTime AToValDate) override;
  IPersonStructure* PassPersonStructure() override;
  qint64 CurrentCalcPass() override;
  void WriteLog(const QString& AMsg, TLogType ALogType) override;
  void WritePersonLog(const QString& AMsg, TLogType ALogType, qint64 AAddressID) override;
  QString GetTextFmt(const QString& AKey, const QVariantList& AArgs) override;
  TFormatSettings FormatSettings() override;
  TQVRecordSet& StornoBookingRules() override;
  TQVRecordSet& StornoBookingRuleItems() override;
  TQVRecordSet& PaymentSplitterItems() override;
  TQVRecordSet& PersonCalcModeGroups() override;

private:
  TdmPluginNWMCalculations& FOwner;
  std::unique_ptr<TQVRecordSet> qvrsPersonCalcModeGroups;
};
