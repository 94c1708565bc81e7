/*
 * Implements the person-account services interface for the calculation data module by forwarding
 * each call to the owner: look-ups go to its Lookups, descriptions to its PayRecordTypes, balances
 * to its Sums, and pass, log and texts to the owner itself. The storno rule, rule item and
 * splitter record sets come from the global persons main module, which is checked on each call.
 * The calculation mode group record set is built once in the constructor and owned here.
 */
#include "plugins/src/persons/_NWMEnginePersonAccountServices.h"

#include "host/data/QVRecordSet.h"
#include "host/framework/MainInterface.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Format.h"
#include "plugins/src/persons/_NWMAccountSums.h"
#include "plugins/src/persons/_NWMCalcLookups.h"
#include "plugins/src/persons/_NWMPayRecordTypes.h"
#include "plugins/src/persons/_dmPluginNWMCalculations.h"
#include "plugins/src/persons/_dmPluginQVNWMMain.h"
#include "plugins/src/shared/_PersonStructure.h"

namespace {

TdmPluginQVNWMMain& PersonsMain() {
  // A missing module raises an Exception with a message instead of dereferencing null; the record
  // set pointers it returns are used as they are.
  if (!dmPluginQVNWMMain) throw Exception(QStringLiteral("Person account bookings need the persons main data module, which is not loaded"));
  return *dmPluginQVNWMMain;
}

}  // namespace

TNWMEnginePersonAccountServices::TNWMEnginePersonAccountServices(TdmPluginNWMCalculations& AOwner)
    : FOwner(AOwner), qvrsPersonCalcModeGroups(std::make_unique<TQVRecordSet>(AOwner.DatabaseRef(), QStringLiteral("nwm_personcalcmodegroups"))) {
  // Lookup values are not loaded for the storno rule and splitter type fields of the groups record
  // set.
  for (const char* field : {"stornobookingruleid", "paymentsplittertypeid"})
    qvrsPersonCalcModeGroups->SetLoadLookupValues(QLatin1String(field), false);
}

TNWMEnginePersonAccountServices::~TNWMEnginePersonAccountServices() = default;

TDatabase& TNWMEnginePersonAccountServices::Database() { return FOwner.DatabaseRef(); }
TCurrenciesPlugin& TNWMEnginePersonAccountServices::Currencies() { return FOwner.Currencies(); }
TContractFormula* TNWMEnginePersonAccountServices::ContractFormula() { return FOwner.ContractFormula(); }

qint64 TNWMEnginePersonAccountServices::GetContractOwnerDBID(IContractInfos* ContractInfos, qint64 AContractDBID) {
  return FOwner.Lookups().GetContractOwnerDBID(ContractInfos, AContractDBID);
}

qint64 TNWMEnginePersonAccountServices::GetContractCurrencyDBID(IContractInfos* ContractInfos, qint64 AContractDBID) {
  return FOwner.Lookups().GetContractCurrencyDBID(ContractInfos, AContractDBID);
}

qint64 TNWMEnginePersonAccountServices::GetPersonCurrencyDBID(qint64 APersonDBID) { return FOwner.Lookups().GetPersonCurrencyDBID(APersonDBID); }

qint64 TNWMEnginePersonAccountServices::GetPersonCalcModeGroupID(qint64 APersonDBID) {
  return FOwner.Lookups().GetPersonCalcModeGroupID(APersonDBID);
}

void TNWMEnginePersonAccountServices::ResolveCurrencyDBID(qint64& ACurrencyDBID) { FOwner.Lookups().ResolveCurrencyDBID(ACurrencyDBID); }

QVariant TNWMEnginePersonAccountServices::GetAccountTypeInfo(qint64 AAccountTypeID, const QString& AInfoName) {
  return FOwner.Lookups().GetAccountTypeInfo(AAccountTypeID, AInfoName);
}

QString TNWMEnginePersonAccountServices::GetAccountTypeDescr(qint64 AAccountTypeID) {
  return FOwner.PayRecordTypes().GetAccountTypeDescr(AAccountTypeID);
}

QString TNWMEnginePersonAccountServices::GetPayRecordTypeDescr(qint64 APayRecordTypeDBID) {
  return FOwner.PayRecordTypes().GetPayRecordTypeDescr(APayRecordTypeDBID);
}

// No conversion, no from date, payouts, every structure mode and pay record type, up to and including
// the value date.
double TNWMEnginePersonAccountServices::PersonAccountBalance(qint64 APersonDBID, qint64 AAccountTypeID, TDateTime AToValDate) {
  // Every output of the sum call needs a variable; only amount is returned, and the others are
  // dropped.
  double dvol = 0, dvolEV = 0, dvolUV = 0, amount = 0, shares = 0, count = 0;
  int contracts = 0;
  FOwner.Sums().CalculateSellingPartnerAccountSum(wpmNone, dvol, -1, -1, MinDateTime, AToValDate, APersonDBID, dvolEV, dvolUV, amount,
                                                  shares, count, contracts, AAccountTypeID, nullptr, false, -1, sbmNone, false, false);
  return amount;
}

IPersonStructure* TNWMEnginePersonAccountServices::PassPersonStructure() { return FOwner.PerStruct(); }
qint64 TNWMEnginePersonAccountServices::CurrentCalcPass() { return FOwner.CurrentCalcPass(); }
void TNWMEnginePersonAccountServices::WriteLog(const QString& AMsg, TLogType ALogType) { FOwner.WriteLog(AMsg, ALogType); }

void TNWMEnginePersonAccountServices::WritePersonLog(const QString& AMsg, TLogType ALogType, qint64 AAddressID) {
  // Person log lines are tagged as selling-partner entries with the person's address id.
  FOwner.WriteLog(AMsg, ALogType, lvNone, nullptr, cejSellingPartner, AAddressID);
}

QString TNWMEnginePersonAccountServices::GetTextFmt(const QString& AKey, const QVariantList& AArgs) {
  return FOwner.GetTextFmt(AKey, AArgs);
}

TFormatSettings TNWMEnginePersonAccountServices::FormatSettings() {
  IMainInterface* main = FOwner.MainInterface();
  // Falls back to invariant formatting when the owner has no main interface.
  return main ? main->FormatSettings() : TFormatSettings::Invariant();
}

// Fetched from the persons main module on every call, so the module only has to be loaded by the
// time bookings ask for the set.
TQVRecordSet& TNWMEnginePersonAccountServices::StornoBookingRules() { return *PersonsMain().qvrsStornoBookinRules; }
TQVRecordSet& TNWMEnginePersonAccountServices::StornoBookingRuleItems() { return *PersonsMain().qvrsStornoBookinRuleItems; }
TQVRecordSet& TNWMEnginePersonAccountServices::PaymentSplitterItems() { return *PersonsMain().qvrsPaymentSplitterItems; }
// The one record set owned by this object; it lives as long as the object does.
TQVRecordSet& TNWMEnginePersonAccountServices::PersonCalcModeGroups() { return *qvrsPersonCalcModeGroups; }
