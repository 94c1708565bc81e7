// The career items: their script, their start and stop, and the walk of one booking over the selling
// partner's upline with the fixed bookings before it and the overrun, rest and forwarding after it.
#include "plugins/src/generalcalc/_dmCalvaneMain.h"

#include "host/calc/INWMCalcExtFunc.h"
#include "host/calc/INWMCalcRecord.h"
#include "host/calc/IPersonStructure.h"
#include "host/data/Catalogue.h"
#include "host/data/Database.h"
#include "host/formula/IRecordFormulas.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/MainInterface.h"
#include "host/modules/AdrivoPlugin.h"
#include "host/modules/ProvisionTablesPlugin.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/PercentFormat.h"
#include "host/script/TfsScript.h"
#include "src/components/_ScriptCalculationData.h"

#include <QSet>

#include <cmath>

namespace {

// Binds a record set to one row number so a field can be read by name and converted to the type
// the caller needs. It holds a reference, so the record set must outlive it.
struct TRow {
  const TQVRecordSet& Rows;
  int RecNo;
  qint64 Id(const char* AField) const { return Rows.Value(RecNo, QLatin1String(AField)).toLongLong(); }
  int Int(const char* AField) const { return Rows.Value(RecNo, QLatin1String(AField)).toInt(); }
  double Float(const char* AField) const { return Rows.Value(RecNo, QLatin1String(AField)).toDouble(); }
  bool Flag(const char* AField) const { return Rows.Value(RecNo, QLatin1String(AField)).toBool(); }
  QString Text(const char* AField) const { return Rows.Value(RecNo, QLatin1String(AField)).toString(); }
};

// A row value of zero or below is a wildcard. For example, a row with producttypeid 0 matches
// every product type, while a row with 5 matches only product type 5.
bool Matches(qint64 ARowValue, qint64 AValue) { return ARowValue <= 0 || ARowValue == AValue; }

// Uses the main interface's format settings when both the data module and its main interface
// exist, and the invariant settings otherwise, so formatting also works before the module is set
// up.
TFormatSettings Formats() {
  IMainInterface* main = dmCalvaneMain ? dmCalvaneMain->MainInterface() : nullptr;
  return main ? main->FormatSettings() : TFormatSettings::Invariant();
}
// Formats with digit grouping and two decimals; the separators come from Formats().
QString Money(double AValue) { return FormatFloat(QStringLiteral("#,##0.00"), AValue, Formats()); }
QString Fixed2(double AValue) { return FormatFloat(QStringLiteral("0.00"), AValue, Formats()); }
// Appends a literal percent sign to the two-decimal value, so 12.5 becomes "12.50%" with the
// decimal separator taken from the settings.
QString Percent2(double AValue) { return Fixed2(AValue) + u'%'; }

// Replaces each placeholder regardless of case. The factor is written with four decimals. The
// advance caption defaults to empty, so a text that uses %ADVPROVCAPTION% outside an advance
// booking loses the placeholder and gets nothing in its place.
QString FillText(QString AText, double APercent, double AFactor, const QString& APmtDescr,
                 const QString& AAdvCaption = {}) {
  const TFormatSettings formats = Formats();
  AText.replace(QStringLiteral("%PERCENTFMT%"), FormatFloatAsPercent(APercent, true, formats), Qt::CaseInsensitive);
  AText.replace(QStringLiteral("%PERCENT%"), FormatFloatAsPercent(APercent, false, formats), Qt::CaseInsensitive);
  AText.replace(QStringLiteral("%PROVFACTOR%"), FormatFloat(QStringLiteral("0.0000"), AFactor, formats),
                Qt::CaseInsensitive);
  AText.replace(QStringLiteral("%PMTDESCR%"), APmtDescr, Qt::CaseInsensitive);
  AText.replace(QStringLiteral("%ADVPROVCAPTION%"), AAdvCaption, Qt::CaseInsensitive);
  return AText;
}

// An address's caption, or its id when the address module does not know it.
QString AddressCaption(qint64 AAddressID) {
  const QString caption = TAdrivoPlugin::GetAddressCaption(AAddressID);
  return caption.isEmpty() ? QString::number(AAddressID) : caption;
}

// The working values of one walk.
struct TReference {
  // Level -1 marks a reference into which no level result has been taken yet. Amount is the sum
  // paid to the person the reference came from, which the walk uses as the base for child-payout
  // levels.
  int Level = -1;
  double PercentEV = 0, PercentUV = 0, FixedEV = 0, FixedUV = 0, FactorEV = 0, FactorUV = 0, Amount = 0;
  // Copies the percent, fixed amount and factor for both EV and UV, so the next upline person can
  // be compared with either set, whatever mode they use.
  void Take(const TCareerPlanLevelResult& AResult, double AAmount) {
    Level = AResult.Level;
    PercentEV = AResult.PercentEV;
    PercentUV = AResult.PercentUV;
    FixedEV = AResult.FixedAmountEV;
    FixedUV = AResult.FixedAmountUV;
    FactorEV = AResult.ProvFactorEV;
    FactorUV = AResult.ProvFactorUV;
    Amount = AAmount;
  }
};

}  // namespace

// ---- Items

void TdmCalvaneMain::DoOnBeforeGetStateCarreer(TNWMCalcItem* AItem) {
  // A script that did not compile keeps its item out of runs, with the compiler's message.
  auto* item = dynamic_cast<TCalvaneScriptItem*>(AItem);
  if (item && !item->ErrorPos.isEmpty()) {
    AItem->State = mosBadConfig;
    return;
  }
  // Items that are not script items, and script items without a compile error position, are always
  // made ready.
  AItem->State = mosReady;
}

// Resets the script and the item's error and text flags first, so a failed or missing lookup never
// leaves the text or compile state of an earlier run behind. Tag 1 marks a script that compiled;
// every other path leaves Tag at 0.
void TdmCalvaneMain::PrepareCareerScript(TCalvaneScriptItem& AItem) {
  TfsScript& script = *AItem.Script;
  script.Lines.clear();
  script.Tag = 0;
  AItem.ErrorPos.clear();
  AItem.HasText = false;
  TQVRecordSet& types = *qvrsCarreerTypes;
  // If the career type set was closed, it is opened only for this lookup and closed again
  // afterwards, so the caller finds it in the state it had.
  const bool wasActive = types.Active();
  if (!wasActive)
    types.Refresh();
  QString text;
  bool found = false;
  for (int i = 0; i < types.RecordCount(); ++i)
    if (TRow{types, i}.Id("id") == AItem.DBID) {
      text = TRow{types, i}.Text("scriptdata").trimmed();
      found = true;
      break;
    }
  if (!wasActive)
    types.Close();
  // With no career type row for the item's DBID, the method returns before the engine is
  // initialised. The cleared error position then makes DoOnBeforeGetStateCarreer report the item
  // as ready.
  if (!found)
    return;
  script.Clear();
  InitScripting(script, AItem.ScriptCalculationData.get());
  // An empty script is not an error: the scripting engine is still initialised, HasText stays
  // false, and the item is ready.
  if (text.isEmpty()) {
    AItem.ErrorText.clear();
    AItem.State = mosReady;
    return;
  }
  AItem.HasText = true;
  script.Lines = text.split(u'\n');
  if (script.Compile()) {
    script.Tag = 1;
    AItem.ErrorText.clear();
    AItem.State = mosReady;
  } else {
    // The error position is kept on its own because its presence alone marks the item as badly
    // configured, both here and in DoOnBeforeGetStateCarreer and ExecuteCarreerChain.
    AItem.ErrorPos = script.ErrorPos();
    AItem.ErrorText = AItem.ErrorPos + QStringLiteral(": ") + script.ErrorMsg();
    AItem.State = mosBadConfig;
  }
}

// Refreshes the eight career sets. The level history set is not among them, although
// DoOnStopCarreer closes it.
void TdmCalvaneMain::RefreshCareerSets() {
  for (TQVRecordSet* rows : {qvrsCareerPlan.get(), qvrsCarreerTypes.get(), qvrsFixedSettings.get(),
                             qvrsProdCurrencies.get(), qvrsProductPersonLevels.get(), qvrsCarreerOverrun.get(),
                             qvrsCareerSpecialAgreements.get(), qvrsCareerFixedSpecialAgreements.get()})
    rows->Refresh();
}

// The state is set to ready before the script is prepared, so only a compile failure in
// PrepareCareerScript leaves mosBadConfig. The static_cast requires the item to be a
// TCalvaneScriptItem.
void TdmCalvaneMain::DoOnStartCarreer(TNWMCalcItem* AItem, bool&) {
  RefreshCareerSets();
  AItem->State = mosReady;
  PrepareCareerScript(*static_cast<TCalvaneScriptItem*>(AItem));
}

// Closes every career set and drops the level history cache and the provision tables, so the next
// run reloads all of them.
void TdmCalvaneMain::DoOnStopCarreer(TNWMCalcItem*) {
  for (TQVRecordSet* rows : {qvrsCareerPlan.get(), qvrsCarreerTypes.get(), qvrsFixedSettings.get(),
                             qvrsProdCurrencies.get(), qvrsProductPersonLevels.get(), qvrsCarreerOverrun.get(),
                             qvrsCareerSpecialAgreements.get(), qvrsCareerFixedSpecialAgreements.get(),
                             qvrsPersonLevelHistory.get()})
    rows->Close();
  FLevelHistoryPass = 0;
  FLevelHistoryRows.clear();
  FProvisionTables.reset();
}

// A top-level run is never forwarded, so overrun and rest booking can happen in it.
void TdmCalvaneMain::DoOnExecuteCarreer(TNWMCalcItem* AItem, INWMCalcRecord* ARecord, IPersonStructure* AStruct,
                                        bool& AResult) {
  ExecuteCarreerCalculation(AItem, ARecord, AStruct, AResult, false);
}

// ---- Destination persons

qint64 TdmCalvaneMain::GetDestinationPerson(INWMCalcRecord* ARecord, int ADestPersonType) {
  // Maps a destination person type code to an address id. Code 4 returns -1, which tells the
  // caller to use the row's own person. Any code outside 1 to 7 throws.
  switch (ADestPersonType) {
  case 1: return ARecord->Get_HandlerID();
  case 2: return ARecord->Get_SellingPartnerDBID();
  case 3: {
    // The company is the installation's setting; a run that books to it stops, naming where it is set,
    // rather than booking to an address guessed.
    const qint64 company = ARecord->Get_CompanyID();
    // An information query does not throw here and gets back whatever company id the record holds,
    // including zero or below.
    if (company <= 0 && !ARecord->Get_QueryInformationOnly())
      throw ENWMCalculationAbortError(TAdrivoPlugin::CompanyMissingText(HostDatabaseRef()), cejNone, -1);
    return company;
  }
  case 4: return -1;
  case 5: return ARecord->Get_BrokerDBID();
  case 6: return ARecord->Get_CustomerResponsibleDBID();
  case 7: return ARecord->Get_AsInteger(QStringLiteral("recruiterid"), true);
  default: throw Exception(GetText(QStringLiteral("IDS_NODP")));
  }
}

// ---- Fixed bookings before the walk

void TdmCalvaneMain::BookContractFixedAgreements(INWMCalcRecord* ARecord, double& ADistributionBase,
                                                 double& ADistributed, double ACareerProvFactor,
                                                 qint64 AStornoRuleID, qint64 APaymentSplitterID,
                                                 qint64 ACareerTypeID) {
  // In an information query, only query type 1 gets results from the contract agreements; other
  // query types skip them completely.
  const bool query = ARecord->Get_QueryInformationOnly();
  if (query && ARecord->Get_InformationQueryType() != 1)
    return;
  INWMCalcExtFunc& engine = CareerEngine();
  TQVRecordSet& rows = *qvrsCareerFixedSpecialAgreements;
  // The set is refreshed only when it is closed, so rows loaded at start are reused for every
  // booking.
  if (!rows.Active())
    rows.Refresh();
  const qint64 productType = ARecord->Get_ProductTypeDBID();
  const qint64 contract = ARecord->Get_ProductDBID();
  const qint64 payRecordType = ARecord->Get_Pay_PayRecordTypeDBID();
  double reduction = 0, percentSum = 0;
  for (int i = 0; i < rows.RecordCount(); ++i) {
    const TRow row{rows, i};
    // All four filters are wildcards when the row's value is zero or below; a row must match on
    // every one of them.
    if (!Matches(row.Id("carreertypeid"), ACareerTypeID) || !Matches(row.Id("producttypeid"), productType) ||
        !Matches(row.Id("contractid"), contract) || !Matches(row.Id("payrecordtypeid"), payRecordType))
      continue;
    // Type 4 yields -1 and falls back to the row's destpersonid. A person of zero or below after
    // that skips the row.
    qint64 person = GetDestinationPerson(ARecord, row.Int("destpersontype"));
    if (person == -1)
      person = row.Id("destpersonid");
    if (person <= 0)
      continue;
    // The factor is the row's own factor, else the career factor, else 1. For example, row 0 and
    // career 0 gives 1.
    double factor = row.Float("provfactor") != 0 ? row.Float("provfactor") : ACareerProvFactor;
    if (factor == 0)
      factor = 1;
    const double percent = row.Float("percentfix");
    // For example, percentfix 10, base 2000 and factor 1.5 give 300. The fixed amount is added
    // only when the base is positive, so a zero or negative base books the percent part alone.
    double amount = percent / 100 * ADistributionBase * factor;
    if (ADistributionBase > 0)
      amount += row.Float("amountfix");
    ADistributed += amount;
    // Kept rows count as distributed but are not taken from the base, so later fixed settings and
    // the walk still share out the full amount.
    if (!row.Flag("keepincomingamount"))
      reduction += amount;
    percentSum += percent;
    const qint64 type = row.Id("payrecordtypeid") > 0 ? row.Id("payrecordtypeid") : payRecordType;
    qint64 account = row.Id("accounttypeid");
    if (account <= 0) {
      // With no account type on the row, the first account type with the profit function is used.
      // If there is none, account stays at the row's value.
      const TSortedIntegerList profit = engine.Get_AccountTypeIDListByFunction(acfProfit);
      if (profit.Count() > 0)
        account = profit[0];
    }
    if (query) {
      ARecord->Do_PersonInformationQueryResult(person, amount, percent, row.Id("accounttypeid"));
      continue;
    }
    const QString text = FillText(engine.Get_DefaultBookingText(), percent, factor, ARecord->Get_Pay_Descr(false));
    if (!ARecord->Do_AddAccountRecord(ARecord->Get_ContractInfos().get(), ARecord->Get_Pay_ExecuteDBID(), person,
                                      amount, ARecord->Get_Pay_ValDate(), text, type, contract,
                                      ARecord->Get_Pay_BruttoRecDBID(), sbmBoth, ARecord->Get_Pay_DealedVolume(),
                                      account, false, factor, percent, false, ARecord->Get_Pay_Info(), AStornoRuleID,
                                      APaymentSplitterID, true, true, true))
      Abort();
  }
  // The check runs after all rows are booked and covers every matching row's percent. For example,
  // 60 and 50 add up to 110, so it throws.
  if (percentSum > 100)
    throw EQVUserMessageException(GetText(QStringLiteral("IDS_MAXOV")));
  // The reduction is applied only after the loop, so every row is computed from the same base. For
  // example, base 1000 and two 10% rows book 100 each and leave a base of 800.
  ADistributionBase -= reduction;
}

void TdmCalvaneMain::BookFixedSettings(INWMCalcRecord* ARecord, double& ADistributionBase, double& ADistributed,
                                       bool AAllowOverpay, double ACareerProvFactor, qint64 AStornoRuleID,
                                       qint64 APaymentSplitterID, qint64 ACareerTypeID) {
  const bool query = ARecord->Get_QueryInformationOnly();
  INWMCalcExtFunc& engine = CareerEngine();
  TQVRecordSet& rows = *qvrsFixedSettings;
  if (!rows.Active())
    rows.Refresh();
  const qint64 productType = ARecord->Get_ProductTypeDBID();
  const qint64 payRecordType = ARecord->Get_Pay_PayRecordTypeDBID();
  double reduction = 0, percentSum = 0;
  for (int i = 0; i < rows.RecordCount(); ++i) {
    const TRow row{rows, i};
    // Unlike product type, the career type must match exactly, so a row with career type 0 never
    // applies.
    if (row.Id("careertypeid") != ACareerTypeID || !Matches(row.Id("producttypeid"), productType))
      continue;
    const int destType = row.Int("destpersontype");
    // Type 4 takes the row's person directly. For any other type, a row that also names a
    // destpersonid applies only when the derived person is that id.
    const qint64 person = destType == 4 ? row.Id("destpersonid") : GetDestinationPerson(ARecord, destType);
    if (row.Id("destpersonid") > 0 && row.Id("destpersonid") != person)
      continue;
    if (person <= 0)
      continue;
    if (row.Id("validpayrecordtypeid") > 0 && row.Id("validpayrecordtypeid") != payRecordType)
      continue;
    // The row index is passed so the condition is read from the same row of qvrsFixedSettings.
    if (!FixedSettingConditionMet(i, ARecord))
      continue;
    double factor = row.Float("provfactor") != 0 ? row.Float("provfactor") : ACareerProvFactor;
    if (factor == 0)
      factor = 1;
    const qint64 storno = row.Id("stornobookingruleid") > 0 ? row.Id("stornobookingruleid") : AStornoRuleID;
    const qint64 splitter = row.Id("paymentsplittertypeid") > 0 ? row.Id("paymentsplittertypeid") : APaymentSplitterID;
    const double percent = row.Float("percent");
    double amount = percent / 100 * ADistributionBase * factor;
    // A contract formula replaces the percent amount; the percent amount computed above goes in as
    // the last argument.
    if (const qint64 formula = row.Id("amountcontractformulaid"); formula > 0) {
      IntfPtr<IRecordFormulas> formulas = engine.Get_ContractFormulas();
      if (!formulas)
        throw Exception(QStringLiteral("The engine offers no contract formulas"));
      amount = formulas->Do_Evaluate(formula, ARecord->Get_ContractData(), -2, amount);
    }
    // Sign mode 1 keeps only positive amounts and mode 2 only negative ones; a zero amount is
    // skipped under both. Any other mode accepts every amount.
    const int signMode = row.Int("amountsignmode");
    if ((signMode == 1 && !(amount > 0)) || (signMode == 2 && !(amount < 0)))
      continue;
    const bool keep = row.Flag("keepincomingamount");
    ADistributed += amount;
    if (!keep)
      reduction += amount;
    percentSum += percent;
    const qint64 type = row.Id("payrecordtypeid") > 0 ? row.Id("payrecordtypeid") : payRecordType;
    qint64 account = row.Id("accounttypeid");
    if (account <= 0) {
      const TSortedIntegerList profit = engine.Get_AccountTypeIDListByFunction(acfProfit);
      if (profit.Count() > 0)
        account = profit[0];
    }
    // In a query, every matching row has already been added to distributed and to the reduction.
    // Only kept rows are reported as person results; the others are logged as a warning.
    if (query) {
      if (keep) {
        ARecord->Do_PersonInformationQueryResult(person, amount, percent, row.Id("accounttypeid"));
        ARecord->Do_InformationQueryWriteLog(FormatText(QStringLiteral("IDS_FIXBKIQ"), {Fixed2(percent)}), ltHint, lvNone);
      } else {
        ARecord->Do_InformationQueryWriteLog(FormatText(QStringLiteral("IDS_IGNINQKIAC"), {Fixed2(percent)}), ltWarning,
                                             lvNone);
      }
      continue;
    }
    // The row's own payment text is used before the engine's default booking text.
    QString text = row.Text("pmtdescr");
    if (text.isEmpty())
      text = engine.Get_DefaultBookingText();
    text = FillText(text, percent, factor, ARecord->Get_Pay_Descr(false));
    if (!ARecord->Do_AddAccountRecord(ARecord->Get_ContractInfos().get(), ARecord->Get_Pay_ExecuteDBID(), person,
                                      amount, ARecord->Get_Pay_ValDate(), text, type, ARecord->Get_ProductDBID(),
                                      ARecord->Get_Pay_BruttoRecDBID(), sbmBoth, ARecord->Get_Pay_DealedVolume(),
                                      account, false, factor, percent, false, ARecord->Get_Pay_Info(), storno, splitter,
                                      true, true, true))
      Abort();
  }
  // With overpay allowed, percent sums above 100 are accepted.
  if (!AAllowOverpay && percentSum > 100)
    throw EQVUserMessageException(GetText(QStringLiteral("IDS_MAXOV")));
  ADistributionBase -= reduction;
}

// ---- Overrun and forwarding

void TdmCalvaneMain::BookOverrunRules(INWMCalcRecord* ARecord, double& ARest, IPersonStructure* AStruct,
                                      qint64 APayRecordTypeID, qint64 AAccountTypeID, qint64 AStornoRuleID,
                                      qint64 APaymentSplitterID, const QString& APmtDescr, qint64 ACareerTypeID) {
  // Without a person structure nothing is booked and the rest is left as it was.
  if (!AStruct)
    return;
  TQVRecordSet& rows = *qvrsCarreerOverrun;
  if (!rows.Active())
    rows.Refresh();
  const qint64 productType = ARecord->Get_ProductTypeDBID();
  qint64 payRecordType = APayRecordTypeID;
  double total = 0;
  QSet<qint64> visited;
  // Walks from the selling partner up the boss links until GetItemByID finds no item.
  for (IPersonItem* person = AStruct->GetItemByID(ARecord->Get_SellingPartnerDBID()); person;
       person = AStruct->GetItemByID(person->GetBossID())) {
    const qint64 id = person->GetID();
    if (visited.contains(id))
      throw ENWMCalculationAbortError(FormatText(QStringLiteral("IDS_STRUCTCYCLE"), {person->GetCaption(), id}),
                                      cejSellingPartner, id);
    visited.insert(id);
    // For each person on the upline, every overrun row for this career type, matching product type
    // and that exact address is booked.
    for (int i = 0; i < rows.RecordCount(); ++i) {
      const TRow row{rows, i};
      if (row.Id("carreertypeid") != ACareerTypeID || !Matches(row.Id("producttypeid"), productType) ||
          row.Id("addressid") != id)
        continue;
      const double percent = row.Float("overrunpercent");
      // Each percent applies to the incoming rest, not to what earlier rules left. For example, a
      // rest of 200 with rules of 10% and 5% books 20 and 10 and leaves 170.
      const double amount = percent / 100 * ARest;
      total += amount;
      const qint64 storno = row.Id("stornobookingruleid") > 0 ? row.Id("stornobookingruleid") : AStornoRuleID;
      const qint64 splitter = row.Id("paymentsplittertypeid") > 0 ? row.Id("paymentsplittertypeid") : APaymentSplitterID;
      const qint64 account = row.Id("accounttypeid") > 0 ? row.Id("accounttypeid") : AAccountTypeID;
      // The pay record type is kept across rows, so a row without its own type uses the last type
      // a previous row set.
      if (row.Id("payrecordtypeid") > 0)
        payRecordType = row.Id("payrecordtypeid");
      WriteCalcLog(FormatText(QStringLiteral("IDS_OVRPMTP"), {Money(amount), Fixed2(percent), Money(ARest)}), ARecord);
      const QString text = FillText(APmtDescr, percent, 1.0, ARecord->Get_Pay_Descr(false));
      if (!ARecord->Do_AddAccountRecord(ARecord->Get_ContractInfos().get(), ARecord->Get_Pay_ExecuteDBID(), id, amount,
                                        ARecord->Get_Pay_ValDate(), text, payRecordType, ARecord->Get_ProductDBID(),
                                        ARecord->Get_Pay_BruttoRecDBID(), sbmBoth, ARecord->Get_Pay_DealedVolume(),
                                        account, false, 1.0, percent, true, ARecord->Get_Pay_Info(), storno, splitter,
                                        true, true, true))
        Abort();
    }
  }
  // Subtracts the overrun total from the caller's rest, which the caller then books to the overrun
  // destination person.
  ARest -= total;
}

// Starts an empty chain, so only forwards reached from this call are checked for cycles.
double TdmCalvaneMain::ForwardToCareerType(INWMCalcRecord* ARecord, IPersonStructure* AStruct, bool& AResult,
                                           qint64 ACareerTypeID) {
  QList<qint64> chain;
  return ForwardInChain(ARecord, AStruct, AResult, ACareerTypeID, chain);
}

double TdmCalvaneMain::ForwardInChain(INWMCalcRecord* ARecord, IPersonStructure* AStruct, bool& AResult,
                                      qint64 ACareerTypeID, QList<qint64>& AChain) {
  if (ACareerTypeID <= 0)
    return 0;
  TNWMCalcItem* target = nullptr;
  // Takes the first career item in the client script with the wanted DBID.
  for (int i = 0; i < NWMCalcClientScript.Count() && !target; ++i) {
    TNWMCalcItem* item = NWMCalcClientScript.Items(i);
    if (item->ModuleType == motCareer && item->DBID == ACareerTypeID)
      target = item;
  }
  // When no such career item exists, a warning is logged and nothing counts as distributed; the
  // booking goes on.
  if (!target) {
    WriteCalcLog(GetText(QStringLiteral("IDS_CARRERRFWDFAIL")), ARecord, ltWarning);
    return 0;
  }
  WriteCalcLog(FormatText(QStringLiteral("IDS_CARRERRFWD"), {target->Caption}), ARecord);
  // Runs as forwarded, so the target skips overrun and rest booking; the caller does that with the
  // combined total.
  return ExecuteCarreerChain(target, ARecord, AStruct, AResult, true, AChain);
}

// ---- The walk

double TdmCalvaneMain::ExecuteCarreerCalculation(TNWMCalcItem* AItem, INWMCalcRecord* ARecord,
                                                 IPersonStructure* AStruct, bool& AResult, bool AForwarded) {
  // Starts an empty chain for a top-level run.
  QList<qint64> chain;
  return ExecuteCarreerChain(AItem, ARecord, AStruct, AResult, AForwarded, chain);
}

double TdmCalvaneMain::ExecuteCarreerChain(TNWMCalcItem* AItem, INWMCalcRecord* ARecord, IPersonStructure* AStruct,
                                           bool& AResult, bool AForwarded, QList<qint64>& AChain) {
  // Starts as success; only forwarded runs can change it through the shared flag.
  AResult = true;
  INWMCalcRecord* rec = ARecord;
  INWMCalcExtFunc& engine = CareerEngine();
  const qint64 careerType = AItem->DBID;
  const bool query = rec->Get_QueryInformationOnly();

  // A career type met again on the chain would forward without end.
  if (AChain.contains(careerType)) {
    // Lists the captions of the chain plus the repeated type, for example "A -> B -> A", so the
    // message shows the whole loop.
    QStringList names;
    for (const qint64 id : AChain + QList<qint64>{careerType})
      for (int i = 0; i < NWMCalcClientScript.Count(); ++i)
        if (NWMCalcClientScript.Items(i)->ModuleType == motCareer && NWMCalcClientScript.Items(i)->DBID == id)
          names.append(NWMCalcClientScript.Items(i)->Caption);
    throw EQVUserMessageException(FormatText(QStringLiteral("IDS_CARRERFWDCYCLE"), {names.join(QStringLiteral(" -> "))}));
  }
  // A career item whose script does not compile fails the booking.
  if (auto* item = dynamic_cast<TCalvaneScriptItem*>(AItem); item && !item->ErrorPos.isEmpty())
    throw Exception(FormatText(QStringLiteral("IDS_CARSCRIPTBAD"), {AItem->Caption, AItem->ErrorText}));
  // The guard object removes this type from the chain on every exit, throws included, so a type
  // may appear again on a different branch.
  AChain.append(careerType);
  struct TChainEntry {
    QList<qint64>& Chain;
    ~TChainEntry() { Chain.removeLast(); }
  } chainEntry{AChain};

  // Opens the career sets when a run starts without DoOnStartCarreer having opened them.
  if (!qvrsCarreerTypes->Active())
    RefreshCareerSets();
  // The pass id lets DetermineCareerLevel tie its lookups to the current calculation pass.
  const qint64 pass = engine.Get_CurrentCalcPassID();
  TCareerSettings settings;
  if (!LoadCareerSettings(rec, careerType, settings))
    throw EQVUserMessageException(GetText(QStringLiteral("IDS_EGCI")));

  double base = 0;
  // The dealed volume serves both volume modes. The PayOutForOV variant differs only in the
  // overpay base chosen at the end.
  switch (settings.PayValueSource) {
  case pvsPayAmount: base = rec->Get_Pay_Amount(); break;
  case pvsDealedVolume:
  case pvsDealedVolumePayOutForOV: base = rec->Get_Pay_DealedVolume(); break;
  default: throw Exception(QStringLiteral("not implemented PayValueSource!"));
  }
  // Grosses the base up to 100 percent. For example, a base of 500 with PayValuePercentBase 50
  // becomes 1000.
  if (settings.PayValuePercentBase != 100) {
    base = base * 100 / settings.PayValuePercentBase;
    WriteCalcLog(FormatText(QStringLiteral("IDS_PVPRBASE"), {Fixed2(settings.PayValuePercentBase), Fixed2(base)}), rec);
  }
  double distributionBase = base;
  double distributed = 0;

  // The condition is checked again before the fixed settings because the contract agreements can
  // bring the distribution base down to zero.
  const auto bookingCondition = [&] { return settings.FwdZeroPayments || distributionBase != 0 || query; };
  if (bookingCondition())
    BookContractFixedAgreements(rec, distributionBase, distributed, settings.ProvFactor, settings.StornoBookingRuleID,
                                settings.PaymentSplitterTypeID, careerType);
  if (bookingCondition())
    BookFixedSettings(rec, distributionBase, distributed, settings.AllowOverpay, settings.ProvFactor,
                      settings.StornoBookingRuleID, settings.PaymentSplitterTypeID, careerType);

  // The career's pay record type falls back to the record's own type, and the overrun type falls
  // back to that result.
  if (settings.PayRecordTypeID <= 0)
    settings.PayRecordTypeID = rec->Get_Pay_PayRecordTypeDBID();
  if (settings.OverrunPayRecordTypeID <= 0)
    settings.OverrunPayRecordTypeID = settings.PayRecordTypeID;

  // Multiplies both bases by a factor, or divides them by it to undo an earlier multiply. A zero
  // factor does nothing in either direction, so a multiply and divide pair with the same factor
  // restores the values up to rounding.
  const auto scale = [&](double AFactor, bool ADivide) {
    if (AFactor == 0)
      return;
    if (ADivide) {
      base /= AFactor;
      distributionBase /= AFactor;
    } else {
      base *= AFactor;
      distributionBase *= AFactor;
      WriteCalcLog(FormatText(QStringLiteral("IDS_CAPV"), {FormatFloat(QStringLiteral("0.0000"), AFactor, Formats()),
                                                           Fixed2(distributionBase)}),
                   rec);
    }
  };

  // Outside a query, a zero distribution base skips the walk and the forwarding, but the overpay
  // check and rest booking below still run.
  if (!(distributionBase == 0 && !query)) {
    if (!query)
      WriteCalcLog(FormatText(QStringLiteral("IDS_NFC"), {Fixed2(distributionBase), settings.Descr}), rec);
    // LevelMode 0 skips the upline walk, while the provision factor and forwarding below still
    // apply.
    if (settings.LevelMode != 0) {
      // The start person.
      IPersonItem* person = nullptr;
      // The start person is the selling partner or the customer responsible. A missing person
      // aborts either with the id that was not found or, when no id is set, with the contract or
      // customer.
      if (settings.StructMode == stmStartAtSellingPartner) {
        const qint64 id = rec->Get_SellingPartnerDBID();
        person = AStruct && id > 0 ? AStruct->GetItemByID(id) : nullptr;
        if (!person) {
          if (id > 0)
            throw ENWMCalculationAbortError(FormatText(QStringLiteral("IDS_CFP"), {AddressCaption(id), id}),
                                            cejSellingPartner, id);
          throw ENWMCalculationAbortError(FormatText(QStringLiteral("IDS_CFPMISSVP"), {rec->Get_CalcName()}), cejContract,
                                          rec->Get_ProductDBID());
        }
      } else {
        const qint64 id = rec->Get_CustomerResponsibleDBID();
        person = AStruct && id > 0 ? AStruct->GetItemByID(id) : nullptr;
        if (!person) {
          if (id > 0)
            throw ENWMCalculationAbortError(FormatText(QStringLiteral("IDS_CRFP"), {AddressCaption(id), id}),
                                            cejSellingPartner, id);
          const qint64 customer = rec->Get_CustomerDBID();
          throw ENWMCalculationAbortError(FormatText(QStringLiteral("IDS_CRFPMISSRESP"), {AddressCaption(customer), customer}),
                                          cejAddress, customer);
        }
      }
      // Unless missing levels are ignored, DetermineCareerLevel is asked to raise on a person
      // without a level.
      const bool raise = !settings.IgnoreMissingLevels;
      // Seeds a level result with the career defaults before DetermineCareerLevel fills it, so
      // values the level leaves unset keep the career's settings.
      const auto startValues = [&](TCareerPlanLevelResult& AResult) {
        AResult.PayRecordTypeID = settings.PayRecordTypeID;
        AResult.StornoBookingRuleID = settings.StornoBookingRuleID;
        AResult.PaymentSplitterTypeID = settings.PaymentSplitterTypeID;
        AResult.ProvFactorEV = settings.ProvFactor;
        AResult.ProvFactorUV = settings.ProvFactorUV;
      };
      // Pays a person of the walk; answers whether it was paid.
      const auto pay = [&](IPersonItem* APerson, double AAmount, double APercent, double AFactor,
                           const TCareerPlanLevelResult& AResult, const QString& ATemplate, TStructBookingMode AMode) {
        if (!(settings.FwdZeroPayments || AAmount != 0 || query)) {
          WriteCalcLog(FormatText(QStringLiteral("IDS_PERHZ"), {APerson->GetCaption(), Percent2(APercent)}), rec);
          return;
        }
        if (query) {
          rec->Do_PersonInformationQueryResult(APerson->GetID(), AAmount, APercent, 0);
        } else {
          const QString text = FillText(ATemplate, APercent, AFactor, rec->Get_Pay_Descr(false));
          if (!rec->Do_AddAccountRecord(rec->Get_ContractInfos().get(), rec->Get_Pay_ExecuteDBID(), APerson->GetID(),
                                        AAmount, rec->Get_Pay_ValDate(), text, AResult.PayRecordTypeID,
                                        rec->Get_ProductDBID(), rec->Get_Pay_BruttoRecDBID(), AMode,
                                        rec->Get_Pay_DealedVolume(), settings.AccountTypeID, false, AFactor, APercent,
                                        false, rec->Get_Pay_Info(), AResult.StornoBookingRuleID,
                                        AResult.PaymentSplitterTypeID, true, true, true))
            Abort();
        }
        distributed += AAmount;
      };
      // The special provision of a person: answers what it took from the person's own amount.
      const auto special = [&](IPersonItem* APerson, const TCareerPlanLevelResult& AResult, bool AUV,
                               double APersonAmount, const QString& ATemplate) -> double {
        const TCareerSpecialProvision& sp = AResult.SpecialProvision;
        const double percent = AUV ? sp.PercentUV : sp.PercentEV;
        const double fixed = AUV ? sp.FixedUV : sp.FixedEV;
        const double factor = AUV ? sp.FactorUV : sp.FactorEV;
        if (percent <= 0 && fixed == 0)
          return 0;
        double amount = 0;
        // The fixed amount alone is used when there is no percent, or when the factor is zero
        // under LevelDiffMode 1 or 2.
        if (percent <= 0) {
          amount = fixed;
        } else if (factor == 0 && (settings.LevelDiffMode == 1 || settings.LevelDiffMode == 2)) {
          amount = fixed;
        } else {
          // For example, percent 10, factor 2, distribution base 1000 and fixed 5 give 10% of 2000
          // plus 5, which is 205 for a netto base. A provision base takes 10% of the person's
          // amount plus 5 instead, and any other base type gives 0.
          scale(factor, false);
          if (sp.SpecialProvBaseType == lpbNetto)
            amount = percent / 100 * distributionBase + fixed;
          else if (sp.SpecialProvBaseType == lpbProvision)
            amount = fixed + percent / 100 * APersonAmount;
          scale(factor, true);
        }
        if (!(settings.FwdZeroPayments || amount != 0 || query)) {
          WriteCalcLog(FormatText(QStringLiteral("IDS_PERSPHZ"), {APerson->GetCaption(), Percent2(percent)}), rec);
          return 0;
        }
        double used = amount;
        if (query) {
          rec->Do_PersonInformationQueryResult(APerson->GetID(), amount, percent, 0);
        } else {
          const QString text = FillText(ATemplate, percent, factor, rec->Get_Pay_Descr(false));
          if (!rec->Do_AddSpecialProvision(APerson->GetID(), amount, text, AResult.PayRecordTypeID, AUV ? sbmUV : sbmEV,
                                           used, settings.AccountTypeID, factor, percent, AResult.StornoBookingRuleID,
                                           AResult.PaymentSplitterTypeID, rec->Get_Pay_Info()))
            Abort();
        }
        distributed += used;
        return sp.Mode == spmSubstractFromVP ? used : 0;
      };
      // For a person without their own provision, only a netto special provision is still paid,
      // with a person amount of 0. One that would be subtracted from the person's amount logs an
      // error and aborts, because there is nothing to subtract it from.
      const auto nettoNotAdvanced = [&](const TCareerPlanLevelResult& AResult, IPersonItem* APerson,
                                        const QString& ATemplate, bool AUV) {
        if (AResult.SpecialProvision.SpecialProvBaseType != lpbNetto)
          return;
        if (AResult.SpecialProvision.Mode == spmSubstractFromVP) {
          WriteCalcLog(FormatText(QStringLiteral("IDS_SPNETTONADV"), {Fixed2(distributionBase)}), rec, ltError);
          Abort();
        }
        special(APerson, AResult, AUV, 0, ATemplate);
      };

      TCareerPlanLevelResult start;
      startValues(start);
      DetermineCareerLevel(AItem, rec, AStruct, person, nullptr, careerType, settings.CurrencyID, settings.LevelMode,
                           settings.InvMode, pass, raise, start);
      // The start person uses UV values for percent modes 2 to 5 and EV values otherwise. The
      // factor is read even when no level was found.
      const bool useUV = start.Found && start.PercentMode >= 2 && start.PercentMode <= 5;
      double percent = start.Found ? (useUV ? start.PercentUV : start.PercentEV) : 0;
      double fixed = start.Found ? (useUV ? start.FixedAmountUV : start.FixedAmountEV) : 0;
      double factor = useUV ? start.ProvFactorUV : start.ProvFactorEV;
      double amount = 0;
      if (percent <= 0 && fixed == 0) {
        WriteCalcLog(FormatText(QStringLiteral("IDS_PEHCP"), {person->GetCaption()}), rec);
        nettoNotAdvanced(start, person, settings.OwnerPmtDescr, false);
      } else {
        // For example, percent 3, fixed 10, factor 1.5 and distribution base 1000 give 3% of 1500
        // plus 10, which is 55.
        if (percent <= 0) {
          amount = fixed;
        } else if (factor == 0 && (settings.LevelDiffMode == 1 || settings.LevelDiffMode == 2)) {
          amount = fixed;
        } else {
          scale(factor, false);
          amount = percent / 100 * distributionBase + fixed;
          scale(factor, true);
        }
        // The start person is paid what is left after the special provision, and that net amount
        // becomes the first reference amount.
        amount -= special(person, start, false, amount, settings.OwnerPmtDescr);
        pay(person, amount, percent, factor, start, settings.OwnerPmtDescr, sbmEV);
      }
      // Advance provisions of the start person's roles.
      {
        // One scaling by the start person's factor covers every role's advance and is undone after
        // the loop.
        const TCareerSpecialProvision& sp = start.SpecialProvision;
        scale(factor, false);
        struct TRole {
          double Percent;
          const char* Field;
        };
        const TRole roles[] = {{sp.AdvAttendant, "attendantid"},
                               {sp.AdvBroker, "brokerid"},
                               {sp.AdvRecruiter, "recruiterid"},
                               {sp.AdvBranchOffice, "branchofficeid"},
                               {sp.AdvCustResp, nullptr}};
        const QString schema = rec->Get_SchemaName();
        for (const TRole& role : roles) {
          if (role.Percent == 0)
            continue;
          qint64 roleID = -1;
          QString roleCaption;
          // A role tied to a field is skipped when the contract schema has no such field. Its
          // caption falls back to the field name. The customer responsible role needs no field.
          if (role.Field) {
            const QString field = QLatin1String(role.Field);
            if (!HostDatabaseRef().Catalogue().FieldExists(schema, field))
              continue;
            roleID = rec->Get_AsInteger(field, true);
            roleCaption = HostDatabaseRef().Catalogue().Caption(schema, field);
            if (roleCaption.isEmpty())
              roleCaption = field;
          } else {
            roleID = rec->Get_CustomerResponsibleDBID();
            roleCaption = GetText(QStringLiteral("IDS_DPTRESPONSIBLE"));
          }
          if (roleID <= 0)
            continue;
          double advance = 0;
          // For example, a 2% role with a scaled distribution base of 1000 gets 20 on a netto
          // base, or 2% of the start amount 55, which is 1.10, on a provision base. Any other base
          // type gives 0.
          if (sp.AdvProvBaseType == lpbNetto)
            advance = role.Percent / 100 * distributionBase;
          else if (sp.AdvProvBaseType == lpbProvision)
            advance = role.Percent / 100 * amount;
          if (advance == 0 && !settings.FwdZeroPayments && !query)
            continue;
          if (query) {
            rec->Do_PersonInformationQueryResult(roleID, advance, role.Percent, 0);
          } else {
            const QString text =
                FillText(settings.AdvProvPmtDescr, role.Percent, factor, rec->Get_Pay_Descr(false), roleCaption);
            if (!rec->Do_AddAccountRecord(rec->Get_ContractInfos().get(), rec->Get_Pay_ExecuteDBID(), roleID, advance,
                                          rec->Get_Pay_ValDate(), text, start.PayRecordTypeID, rec->Get_ProductDBID(),
                                          rec->Get_Pay_BruttoRecDBID(), sbmUV, rec->Get_Pay_DealedVolume(),
                                          settings.AccountTypeID, false, factor, role.Percent, false,
                                          rec->Get_Pay_Info(), start.StornoBookingRuleID,
                                          start.PaymentSplitterTypeID, true, true, true))
              Abort();
          }
          distributed += advance;
        }
        scale(factor, true);
      }

      // The start person counts as depth 1. MaxDeep 0 means no limit, and MaxDeep 1 stops before
      // any upline person is paid.
      int depth = 1;
      TReference reference;
      reference.Take(start, amount);
      const auto deepEnough = [&] {
        if (settings.MaxDeep != 0 && depth >= settings.MaxDeep) {
          WriteCalcLog(FormatText(QStringLiteral("IDS_SKPRBD"), {settings.MaxDeep}), rec);
          return true;
        }
        return false;
      };
      // Each person of the upline once: a person met again (a cycle of boss links) aborts the pass.
      QSet<qint64> visited{person->GetID()};
      IPersonItem* startPerson = person;
      bool ended = deepEnough();
      // The walk starts at the start person's boss and ends when no boss item is found or the
      // depth limit is reached.
      for (IPersonItem* upline = ended ? nullptr : AStruct->GetItemByID(person->GetBossID()); upline;
           upline = AStruct->GetItemByID(upline->GetBossID())) {
        const qint64 uplineID = upline->GetID();
        if (visited.contains(uplineID))
          throw ENWMCalculationAbortError(FormatText(QStringLiteral("IDS_STRUCTCYCLE"), {upline->GetCaption(), uplineID}),
                                          cejSellingPartner, uplineID);
        visited.insert(uplineID);
        TCareerPlanLevelResult level;
        startValues(level);
        // The start person is passed too, so the level lookup for an upline person can depend on
        // where the walk began.
        DetermineCareerLevel(AItem, rec, AStruct, upline, startPerson, careerType, settings.CurrencyID,
                             settings.LevelMode, settings.InvMode, pass, raise, level);
        const int mode = level.PercentMode;
        // Only percent modes 0 to 9 are handled; a found level with any other mode throws.
        if (level.Found && (mode < 0 || mode > 9))
          throw Exception(QStringLiteral("PercentMode not implemented yet!"));
        const bool uv = mode == 2 || mode == 3 || mode == 6 || mode == 8 || mode == 9;
        double p = 0, f = 0, k = 0;
        if (level.Found) {
          p = uv ? level.PercentUV : level.PercentEV;
          f = uv ? level.FixedAmountUV : level.FixedAmountEV;
          k = uv ? level.ProvFactorUV : level.ProvFactorEV;
        }
        double refPercent = 0, refFixed = 0, refFactor = 0;
        bool subtract = true;
        // Modes 0, 4 and 9 subtract the reference's EV values, and modes 1, 2, 5 and 6 its UV
        // values. Modes 3, 7 and 8 pay the upline person's full rate.
        if (mode == 0 || mode == 4 || mode == 9) {
          refPercent = reference.PercentEV;
          refFixed = reference.FixedEV;
          refFactor = reference.FactorEV;
        } else if (mode == 1 || mode == 2 || mode == 5 || mode == 6) {
          refPercent = reference.PercentUV;
          refFixed = reference.FixedUV;
          refFactor = reference.FactorUV;
        } else {
          subtract = false;
        }
        if (subtract) {
          // The difference mode decides which parts are reduced. The combined mode reduces both
          // the percent and the factor; the fixed amount is reduced only under clsFixedAmount.
          const int diff = settings.LevelDiffMode;
          if (diff == cldPercent || diff == clsPercentAndProvisionFactor)
            p -= refPercent;
          if (diff == clsFixedAmount)
            f -= refFixed;
          if (diff == cldProvisionFactor || diff == clsPercentAndProvisionFactor)
            k -= refFactor;
        }
        // A person below the reference gets zero, not a negative amount. For example, a reference
        // of 3% against an upline of 5% leaves 2%, while an upline of 2% leaves 0.
        p = std::max(p, 0.0);
        f = std::max(f, 0.0);
        k = std::max(k, 0.0);
        double uplineAmount = 0;
        if (p == 0 && f == 0 && k == 0) {
          WriteCalcLog(FormatText(QStringLiteral("IDS_PEHCPDIFF"), {upline->GetCaption()}), rec);
          nettoNotAdvanced(level, upline, settings.StructPmtDescr, true);
        } else {
          if (p == 0) {
            uplineAmount = f;
          } else if (k == 0 && (settings.LevelDiffMode == 1 || settings.LevelDiffMode == 2)) {
            uplineAmount = f;
          } else {
            scale(k, false);
            // A child-payout level takes its percent of the reference person's paid amount. For
            // example, 2% of 55 with no fixed amount gives 1.10; other levels take their percent
            // of the scaled distribution base.
            if (level.ValueSourceUV == clvsChildPayOut)
              uplineAmount = f + p / 100 * reference.Amount;
            else
              uplineAmount = p / 100 * distributionBase + f;
            scale(k, true);
          }
          uplineAmount -= special(upline, level, true, uplineAmount, settings.StructPmtDescr);
          pay(upline, uplineAmount, p, k, level, settings.StructPmtDescr, sbmUV);
        }
        ++depth;
        if (deepEnough())
          break;
        // The reference moves up only to a higher level, unless swing-back differences are
        // allowed. Otherwise, a person after a lower-level one is still compared with the earlier,
        // higher reference.
        if (settings.AllowSwingBackDiff || level.Level > reference.Level)
          reference.Take(level, uplineAmount);
      }
    }
    // The scaling is not undone. For pvsDealedVolume, the overpay check below compares against
    // this scaled base, while the other sources replace it.
    scale(settings.ProvFactor, false);
    // Forwarding to the career's own type is skipped. Whatever the forward distributes counts
    // toward this run's total and its overpay check.
    if (settings.FwdCareerType > 0 && settings.FwdCareerType != careerType)
      distributed += ForwardInChain(rec, AStruct, AResult, settings.FwdCareerType, AChain);
  }

  // For pay amount and the PayOutForOV source, overpay and rest are measured against the incoming
  // amount rather than the grossed-up base.
  if (settings.PayValueSource == pvsPayAmount || settings.PayValueSource == pvsDealedVolumePayOutForOV)
    base = rec->Get_Pay_AmountIncome();
  // The 0.001 tolerance absorbs rounding. For example, 1000.005 distributed of 1000 is 100.0005%
  // and passes, while 1010 is 101% and aborts. A zero base skips the check.
  if (!settings.AllowOverpay && base != 0 && std::fabs(distributed * 100 / base) > 100.001) {
    const QString message = FormatText(QStringLiteral("IDS_CPOM"), {settings.Descr, rec->Get_CalcName()});
    if (query)
      WriteCalcLog(message, rec, ltError);
    else
      throw ENWMCalculationAbortError(message, cejContract, rec->Get_ProductDBID());
  } else if (!query && !AForwarded) {
    // For example, a base of 1000 with 900 distributed leaves 100. A 10% overrun rule books 10,
    // and the remaining 90 goes to the overrun person as a 9% share.
    double rest = base - distributed;
    if (rest != 0) {
      BookOverrunRules(rec, rest, AStruct, settings.OverrunPayRecordTypeID, settings.OverrunAccountTypeID,
                       settings.OverrunStornoBookingRuleID, settings.OverrunPaymentSplitterTypeID,
                       settings.OverrunPmtDescr, careerType);
      // A negative rest is booked too, since only a rest of exactly zero is skipped.
      if (settings.OverrunDestPerson > 0) {
        WriteCalcLog(FormatText(QStringLiteral("IDS_OVRPMT"), {Money(rest)}), rec);
        const double share = base != 0 ? rest * 100 / base : 0;
        const QString text = FillText(settings.OverrunPmtDescr, share, 1.0, rec->Get_Pay_Descr(false));
        if (!rec->Do_AddAccountRecord(rec->Get_ContractInfos().get(), rec->Get_Pay_ExecuteDBID(),
                                      settings.OverrunDestPerson, rest, rec->Get_Pay_ValDate(), text,
                                      settings.OverrunPayRecordTypeID, rec->Get_ProductDBID(),
                                      rec->Get_Pay_BruttoRecDBID(), sbmBoth, rec->Get_Pay_DealedVolume(),
                                      settings.OverrunAccountTypeID, false, 1.0, share, true, rec->Get_Pay_Info(),
                                      settings.OverrunStornoBookingRuleID, 0, true, true, true))
          Abort();
      } else {
        // Without an overrun destination person, the rest stays unbooked and is only reported as a
        // warning.
        WriteCalcLog(FormatText(QStringLiteral("IDS_OVRPMTNO"), {Money(rest)}), rec, ltWarning);
      }
    }
  }
  // Returns the amount distributed, forwarded amounts included; overrun and rest bookings are not
  // part of it.
  return distributed;
}
