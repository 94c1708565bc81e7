// Career plans: a career type's settings, the level a person holds for one booking, the structure walk
// that pays the selling partner and its upline, the fixed settings and agreements before it, the
// overrun rules and the rest after it, and forwarding to a further career type.
#include "plugins/src/generalcalc/_dmCalvaneMain.h"

#include "host/calc/IContracInfoItem.h"
#include "host/calc/IContractInfos.h"
#include "host/calc/INWMCalcExtFunc.h"
#include "host/calc/INWMCalcRecord.h"
#include "host/calc/IPersonStructure.h"
#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/formula/IRecordConditions.h"
#include "host/formula/IRecordFormulas.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/MainInterface.h"
#include "host/modules/AdrivoPlugin.h"
#include "host/modules/CurrenciesPlugin.h"
#include "host/modules/ProvisionTablesPlugin.h"
#include "host/rtl/DateTime.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/PercentFormat.h"
#include "host/script/TSystemScriptRepository.h"
#include "host/script/TfsScript.h"
#include "src/components/_ScriptCalculationData.h"

#include <QSet>

#include <cmath>

namespace {

// "0 or less means any".
bool Matches(qint64 ARowValue, qint64 AValue) { return ARowValue <= 0 || ARowValue == AValue; }

// Reads typed values by field name from row RecNo of Rows; the set must outlive the row.
struct TRow {
  const TQVRecordSet& Rows;
  int RecNo;
  qint64 Id(const char* AField) const { return Rows.Value(RecNo, QLatin1String(AField)).toLongLong(); }
  int Int(const char* AField) const { return Rows.Value(RecNo, QLatin1String(AField)).toInt(); }
  double Float(const char* AField) const { return Rows.Value(RecNo, QLatin1String(AField)).toDouble(); }
  bool Flag(const char* AField) const { return Rows.Value(RecNo, QLatin1String(AField)).toBool(); }
  QString Text(const char* AField) const { return Rows.Value(RecNo, QLatin1String(AField)).toString(); }
};

// Uses the host's format settings when the data module and its main interface exist, otherwise
// invariant ones.
TFormatSettings Formats() {
  IMainInterface* main = dmCalvaneMain ? dmCalvaneMain->MainInterface() : nullptr;
  return main ? main->FormatSettings() : TFormatSettings::Invariant();
}
// Money uses thousands grouping and two decimals; Percent uses two decimals and a percent sign.
// Both follow the format settings above.
QString Money(double AValue) { return FormatFloat(QStringLiteral("#,##0.00"), AValue, Formats()); }
QString Percent(double AValue) { return FormatFloat(QStringLiteral("0.00"), AValue, Formats()) + u'%'; }

// Indexed by percent mode for the level log. Modes outside 0 to 9 are logged as their number
// instead.
const char* const PercentModeTexts[] = {"EV / EV->EV", "EV / EV->UV", "UV / UV->UV", "Fix UV /UV",  "UV / EV->EV",
                                        "UV / EV->UV", "EV / UV->UV", "Fix EV / EV", "Fix EV / UV", "EV / UV->EV"};

// The stored level mode as the person item's level kind; -1 for an unknown one.
int InternalLevelMode(int AStored) {
  // Stored modes 1 to 4 stay as they are and 5 becomes 0. Modes 6 to 16 move down by one (6 gives
  // 5, 16 gives 15). Anything else gives -1, which LoadCareerSettings rejects.
  if (AStored >= 1 && AStored <= 4)
    return AStored;
  if (AStored == 5)
    return 0;
  if (AStored >= 6 && AStored <= 16)
    return AStored - 1;
  return -1;
}

// Percentages compare as floats: their exact bits are part of the key.
QString LevelHistoryKey(qint64 APerson, const QString& AModule, int ALevel, double AEV, double AUV) {
  // 17 significant digits keep distinct double values distinct in the key. The field order is
  // person, module, level, EV, UV.
  return QStringLiteral("%1|%2|%3|%4|%5").arg(APerson).arg(AModule).arg(ALevel).arg(AEV, 0, 'g', 17).arg(AUV, 0, 'g', 17);
}

// Internal level modes whose level comes from a volume when no fixed level exists: 3, 4 and 6 to
// 14.
bool IsVolumeMode(int AMode) { return AMode == 3 || AMode == 4 || (AMode >= 6 && AMode <= 14); }

}  // namespace

// The engine of the career items' client; the client keeps it while the items are registered.
INWMCalcExtFunc& TdmCalvaneMain::CareerEngine() {
  // Throws instead of returning null, so callers can hold a plain reference.
  const IntfPtr<INWMCalcExtFunc> engine = NWMCalcClientScript.GetPlugin();
  if (!engine)
    throw Exception(QStringLiteral("The calculation engine is not loaded"));
  return *engine;
}

// The booking record itself serves as the calculation info.
INWMCalcInfo* TdmCalvaneMain::GetCalcInfo(INWMCalcRecord* ARecord) { return ARecord; }

void TdmCalvaneMain::WriteCalcLog(const QString& AMessage, INWMCalcRecord* ARecord, TLogType ALogType,
                                  TQVCalcErrorJumpType AJumpType, qint64 AJumpID) {
  // Information queries write into the record instead of the engine's log, and carry no jump
  // target.
  if (ARecord && ARecord->Get_QueryInformationOnly()) {
    ARecord->Do_InformationQueryWriteLog(AMessage, ALogType, lvNone);
    return;
  }
  CareerEngine().Do_WriteLog(AMessage, ALogType, lvNone, AJumpType, AJumpID);
}

// ---- Indexes of the career sets

const QList<int>& TdmCalvaneMain::PlanRows(qint64 ACareerTypeID) {
  // Refreshes the plan set if closed and indexes its rows by career type once, while FPlanIndexed
  // is false. An unknown type returns a static empty list. The returned reference stays valid only
  // until the index is rebuilt; callers in this file take copies.
  TQVRecordSet& rows = *qvrsCareerPlan;
  if (!rows.Active())
    rows.Refresh();
  if (!FPlanIndexed) {
    FPlanRows.clear();
    for (int i = 0; i < rows.RecordCount(); ++i)
      FPlanRows[TRow{rows, i}.Id("carreertypeid")].append(i);
    FPlanIndexed = true;
  }
  static const QList<int> none;
  const auto it = FPlanRows.constFind(ACareerTypeID);
  return it == FPlanRows.cend() ? none : *it;
}

// Same lazy index as PlanRows, keyed by the pair of career type and person (addressid).
const QList<int>& TdmCalvaneMain::PersonLevelRows(qint64 ACareerTypeID, qint64 APersonID) {
  TQVRecordSet& rows = *qvrsProductPersonLevels;
  if (!rows.Active())
    rows.Refresh();
  if (!FPersonLevelsIndexed) {
    FPersonLevelRows.clear();
    for (int i = 0; i < rows.RecordCount(); ++i)
      FPersonLevelRows[{TRow{rows, i}.Id("carreertypeid"), TRow{rows, i}.Id("addressid")}].append(i);
    FPersonLevelsIndexed = true;
  }
  static const QList<int> none;
  const auto it = FPersonLevelRows.constFind({ACareerTypeID, APersonID});
  return it == FPersonLevelRows.cend() ? none : *it;
}

// Indexed by selling partner only. Callers filter by career type, product type and contract
// themselves.
const QList<int>& TdmCalvaneMain::SpecialAgreementRows(qint64 APersonID) {
  TQVRecordSet& rows = *qvrsCareerSpecialAgreements;
  if (!rows.Active())
    rows.Refresh();
  if (!FSpecialAgreementsIndexed) {
    FSpecialAgreementRows.clear();
    for (int i = 0; i < rows.RecordCount(); ++i)
      FSpecialAgreementRows[TRow{rows, i}.Id("sellingpartnerid")].append(i);
    FSpecialAgreementsIndexed = true;
  }
  static const QList<int> none;
  const auto it = FSpecialAgreementRows.constFind(APersonID);
  return it == FSpecialAgreementRows.cend() ? none : *it;
}

// ---- Settings

TWinPartMode TdmCalvaneMain::InvModeFromDB(qint64 AValue) {
  // Stored values 2 and 3 select the two win-part modes. Every other value, including 0, gives
  // wpmNone.
  switch (AValue) {
  case 2: return wpmOnlyWinPart;
  case 3: return wpmOnlyNoWinPart;
  default: return wpmNone;
  }
}

// Finds the career type by id with a linear scan. A miss returns false and leaves ASettings
// untouched; a hit first resets it to defaults.
bool TdmCalvaneMain::LoadCareerSettings(INWMCalcRecord* ARecord, qint64 ACareerTypeID, TCareerSettings& ASettings) {
  TQVRecordSet& rows = *qvrsCarreerTypes;
  if (!rows.Active())
    rows.Refresh();
  int recNo = -1;
  for (int i = 0; i < rows.RecordCount(); ++i)
    if (rows.Value(i, QStringLiteral("id")).toLongLong() == ACareerTypeID) {
      recNo = i;
      break;
    }
  if (recNo < 0)
    return false;
  const TRow row{rows, recNo};
  TCareerSettings& s = ASettings;
  s = TCareerSettings{};
  s.Descr = row.Text("descr");
  s.StoredLevelMode = row.Int("levelmode");
  s.LevelMode = InternalLevelMode(s.StoredLevelMode);
  // An unknown stored level mode throws an exception instead of returning false.
  if (s.LevelMode < 0)
    throw Exception(GetText(QStringLiteral("IDS_UKLVOCP")));
  s.StructMode = StructureMode(row.Int("structmode"));
  s.InvMode = InvModeFromDB(row.Int("invmode"));
  s.LevelDiffMode = row.Int("leveldiffmode");
  s.PayValueSource = row.Int("payvaluesource");
  s.PayValuePercentBase = row.Float("payvaluepercentbase");
  // A stored base of 0 counts as 100 %.
  if (s.PayValuePercentBase == 0)
    s.PayValuePercentBase = 100.0;
  s.MaxDeep = row.Int("maxdeep");
  s.ProvFactor = row.Float("provfactor");
  s.ProvFactorUV = row.Float("provfactoruv");
  // Not set: the engine's default currency.
  s.CurrencyID = row.Id("currencyid") > 0 ? row.Id("currencyid") : -1;
  s.PayRecordTypeID = row.Id("payrecordtypeid");
  s.AccountTypeID = row.Id("accounttypeid");
  s.StornoBookingRuleID = row.Id("stornobookingruleid");
  s.PaymentSplitterTypeID = row.Id("paymentsplittertypeid");
  INWMCalcExtFunc& engine = CareerEngine();
  const QString defaultText = engine.Get_DefaultBookingText();
  // Empty texts fall back to the engine's default booking text. The advance commission text is
  // read without this fallback and may stay empty.
  const auto text = [&](const char* AField) {
    const QString value = row.Text(AField);
    return value.isEmpty() ? defaultText : value;
  };
  s.OwnerPmtDescr = text("ownerpmtdescr");
  s.StructPmtDescr = text("structpmtdescr");
  s.AdvProvPmtDescr = row.Text("advprov_pmtdescr");
  s.OverrunPmtDescr = text("overrun_pmtdescr");
  s.OverrunDestPersonType = row.Int("overrun_destpersontype");
  s.OverrunPayRecordTypeID = row.Id("overrun_payrecordtypeid");
  s.OverrunAccountTypeID = row.Id("overrun_accounttypeid");
  s.OverrunStornoBookingRuleID = row.Id("overrun_stornobookingruleid");
  s.OverrunPaymentSplitterTypeID = row.Id("overrun_paymentsplittertypeid");
  // Unset account types take the first profit account type. With no profit type they stay at 0 or
  // below.
  if (s.AccountTypeID <= 0 || s.OverrunAccountTypeID <= 0) {
    const TSortedIntegerList profit = engine.Get_AccountTypeIDListByFunction(acfProfit);
    if (profit.Count() > 0) {
      if (s.AccountTypeID <= 0)
        s.AccountTypeID = profit[0];
      if (s.OverrunAccountTypeID <= 0)
        s.OverrunAccountTypeID = profit[0];
    }
  }
  s.FwdCareerType = row.Id("fwdcareertype");
  s.IgnoreMissingLevels = row.Flag("ignoremissinglevels");
  s.AllowOverpay = row.Flag("allowoverpay");
  s.FwdZeroPayments = row.Flag("fwdzeropayments");
  s.AllowSwingBackDiff = row.Flag("allowswingbackdiff");
  s.VolContractFormulaID = row.Id("vol_contractformulaid");
  s.VolSysScript = row.Text("vol_sysscript");
  // Resolved from the booking record on every load, by the stored destination person type.
  s.OverrunDestPerson = GetDestinationPerson(ARecord, s.OverrunDestPersonType);
  return true;
}

int TdmCalvaneMain::GetPersonProductLevel(qint64 APersonID, qint64 AProductTypeID, qint64 ACareerTypeID,
                                          int& AMinLevel, int& AMaxLevel, double& APercentFix, double& APercentUVFix,
                                          double& AProvFactorFix, double& AProvFactorUVFix, bool& AHasPercentMode,
                                          int& APercentMode, double& AAdvInvEV, double& AAdvInvUV) {
  // All outputs are reset first. A person without a row therefore gets level 0, no limits, no
  // fixed values and percent mode -1.
  AMinLevel = AMaxLevel = 0;
  APercentFix = APercentUVFix = AProvFactorFix = AProvFactorUVFix = AAdvInvEV = AAdvInvUV = 0;
  AHasPercentMode = false;
  APercentMode = -1;
  const QList<int>& candidates = PersonLevelRows(ACareerTypeID, APersonID);
  TQVRecordSet& rows = *qvrsProductPersonLevels;
  // Rows keep their set order. The first row whose product type matches (0 or less matches any)
  // supplies every output and the level.
  for (const int i : candidates) {
    const TRow row{rows, i};
    if (!Matches(row.Id("producttypeid"), AProductTypeID))
      continue;
    AMinLevel = row.Int("minlevel");
    AMaxLevel = row.Int("maxlevel");
    APercentFix = row.Float("percentfix");
    APercentUVFix = row.Float("percentuvfix");
    AProvFactorFix = row.Float("provfactorfix");
    AProvFactorUVFix = row.Float("provfactoruvfix");
    APercentMode = row.Int("percentmode");
    // A stored percent mode below 0 means the person has none, and the plan row's mode is used
    // later.
    AHasPercentMode = APercentMode >= 0;
    AAdvInvEV = row.Float("advinvev");
    AAdvInvUV = row.Float("advinvuv");
    return row.Int("level");
  }
  return 0;
}

void TdmCalvaneMain::GetCareerVolumeSettings(qint64 ACareerTypeID, qint64& APayRecordTypeID, qint64& AAccountTypeID,
                                             int& AStructBookingMode, bool& AExcludePayOuts, bool& ABeforeValDate) {
  // These defaults remain when the career type is not found. The set is read as loaded, without a
  // refresh.
  APayRecordTypeID = -1;
  AAccountTypeID = -1;
  AStructBookingMode = 0;
  AExcludePayOuts = true;
  ABeforeValDate = true;
  TQVRecordSet& rows = *qvrsCarreerTypes;
  for (int i = 0; i < rows.RecordCount(); ++i) {
    const TRow row{rows, i};
    if (row.Id("id") != ACareerTypeID)
      continue;
    APayRecordTypeID = row.Id("vol_payrecordtypeid");
    AAccountTypeID = row.Id("vol_accounttypeid");
    AStructBookingMode = row.Int("vol_structbookingmodeid");
    AExcludePayOuts = row.Flag("vol_excludepayouts");
    ABeforeValDate = row.Flag("vol_beforevaldate");
    return;
  }
}

void TdmCalvaneMain::GetProductCurrency(qint64& ACurrencyID, TWinPartMode& AInvMode, qint64 AProductTypeID,
                                        qint64 ACareerTypeID) {
  TQVRecordSet& rows = *qvrsProdCurrencies;
  if (!rows.Active())
    rows.Refresh();
  for (int i = 0; i < rows.RecordCount(); ++i) {
    const TRow row{rows, i};
    // Needs an exact match of both career type and product type. Without one, the incoming
    // currency and mode stay as passed. A stored currency of 0 or less gives -1.
    if (row.Id("carreertypeid") == ACareerTypeID && row.Id("producttypeid") == AProductTypeID) {
      ACurrencyID = row.Id("currencyid") > 0 ? row.Id("currencyid") : -1;
      AInvMode = InvModeFromDB(row.Int("invmode"));
      return;
    }
  }
}

double TdmCalvaneMain::GetProvisionTablePercent(int ALevel, INWMCalcRecord* ARecord, double APlanPercent,
                                                qint64 ATableID) {
  // No table id, or a table the module cannot supply, leaves the plan's percentage.
  if (ATableID <= 0)
    return APlanPercent;
  // The commission-table module's accessor serves the run's thread; it is let go when the items stop.
  if (!FProvisionTables)
    FProvisionTables = std::make_unique<TProvisionTablesPlugin>();
  const std::shared_ptr<ICVBProvisionTable> table = FProvisionTables->GetProvisionTable(ATableID);
  if (!table)
    return APlanPercent;
  // The table kind decides the two keys. They are product type with society, product type with
  // selling partner, society alone, selling partner alone, or product type alone. Any other kind
  // uses the level. An unused first key stays 0.
  const QString kind = table->Kind();
  const qint64 productType = ARecord->Get_ProductTypeDBID();
  qint64 key1 = 0, key2 = 0;
  if (kind == u"{C908C359-27C6-4D9C-9771-E3BFA60441A0}") {
    key1 = productType;
    key2 = ARecord->Get_SocietyDBID();
  } else if (kind == u"{656EDD5C-6A16-4E17-BEC9-C980ED2F993F}") {
    key1 = productType;
    key2 = ARecord->Get_SellingPartnerDBID();
  } else if (kind == u"{92AF6553-5DF6-4DE9-9ECB-73A5651210C8}") {
    key2 = ARecord->Get_SocietyDBID();
  } else if (kind == u"{14C747F4-2C5E-4E65-8C96-0FF190752D8A}") {
    key2 = ARecord->Get_SellingPartnerDBID();
  } else if (kind == u"{3CCC1171-DE4A-4AAC-8EC9-657B4AAB75F1}") {
    key2 = productType;
  } else {
    key2 = ALevel;
  }
  // Read at the booking's value date; an empty cell leaves the plan's percentage.
  const QVariant value = table->GetValue(key1, key2, ARecord->Get_Pay_ValDate());
  if (value.isNull() || value.toString().isEmpty())
    return APlanPercent;
  bool ok = false;
  // A cell that does not convert to a number also leaves the plan's percentage.
  const double percent = value.toDouble(&ok);
  return ok ? percent : APlanPercent;
}

namespace {
bool ConditionMet(INWMCalcExtFunc& AEngine, qint64 ACondition, INWMCalcRecord* ARecord) {
  // A condition id of 0 or less means no condition. A missing conditions interface throws, so a
  // configured condition is never skipped unchecked.
  if (ACondition <= 0)
    return true;
  IntfPtr<IRecordFormulas> formulas = AEngine.Get_ContractFormulas();
  IntfPtr<IRecordConditions> conditions = formulas ? formulas->Get_Conditions() : IntfPtr<IRecordConditions>();
  if (!conditions)
    throw Exception(QStringLiteral("The engine offers no contract formula conditions"));
  return conditions->Do_Evaluate(ACondition, ARecord->Get_ContractData(), -2, true);
}
double FormulaValue(INWMCalcExtFunc& AEngine, qint64 AFormula, INWMCalcRecord* ARecord, double AInput) {
  IntfPtr<IRecordFormulas> formulas = AEngine.Get_ContractFormulas();
  if (!formulas)
    throw Exception(QStringLiteral("The engine offers no contract formulas"));
  // AInput is the value handed to the formula, such as the plan percentage it may replace.
  return formulas->Do_Evaluate(AFormula, ARecord->Get_ContractData(), -2, AInput);
}
}  // namespace

// Evaluates the condition of plan row ARecNo against the contract data of ARecord.
bool TdmCalvaneMain::PlanLevelConditionMet(int ARecNo, INWMCalcRecord* ARecord) {
  return ConditionMet(CareerEngine(), TRow{*qvrsCareerPlan, ARecNo}.Id("contractformulaconditionid"), ARecord);
}

bool TdmCalvaneMain::FixedSettingConditionMet(int ARecNo, INWMCalcRecord* ARecord) {
  return ConditionMet(CareerEngine(), TRow{*qvrsFixedSettings, ARecNo}.Id("contractformulaconditionid"), ARecord);
}

// Each person of the downline once: a person met again (a cycle of boss links) aborts the pass.
double TdmCalvaneMain::SumDownlineInvestment(IPersonStructure* AStruct, IPersonItem* APerson, IContractInfos* AInfos) {
  if (!APerson)
    return 0;
  // Sums the contract infos' amounts per selling partner and groups children by boss id. A stack
  // walk then adds the start person and everyone below. Example: A with children B and C, owning
  // 100, 50 and 0, sums to 150.
  QHash<qint64, double> own;
  if (AInfos)
    for (int i = 0; i < AInfos->Get_Count(); ++i) {
      IntfPtr<IContracInfoItem> item = AInfos->Get_Item(i);
      own[item->Get_SellingpartnerDBID()] += item->Get_Amount();
    }
  QMultiHash<qint64, IPersonItem*> children;
  if (AStruct)
    for (int i = 0; i < AStruct->GetCount(); ++i)
      if (IPersonItem* item = AStruct->GetItem(i))
        children.insert(item->GetBossID(), item);
  double sum = 0;
  QSet<qint64> seen;
  QList<IPersonItem*> pending{APerson};
  while (!pending.isEmpty()) {
    IPersonItem* person = pending.takeLast();
    const qint64 id = person->GetID();
    // The abort error names the person met twice and jumps to it as selling partner.
    if (seen.contains(id))
      throw ENWMCalculationAbortError(FormatText(QStringLiteral("IDS_STRUCTCYCLE"), {person->GetCaption(), id}),
                                      cejSellingPartner, id);
    seen.insert(id);
    sum += own.value(id);
    for (IPersonItem* child : children.values(id))
      pending.append(child);
  }
  return sum;
}

void TdmCalvaneMain::WriteLevelHistory(qint64 APersonID, const QString& AModuleIdent, qint64 ACalcPassID,
                                       TDateTime AReachDate, double APercentUV, double APercentEV, int ALevel) {
  TQVRecordSet& rows = *qvrsPersonLevelHistory;
  // Known keys are cached per calculation pass. A new pass id or a closed set reloads that pass's
  // rows.
  if (FLevelHistoryPass != ACalcPassID || !rows.Active()) {
    FLevelHistoryPass = ACalcPassID;
    rows.SetFilter(QStringLiteral("calcpassid"), ACalcPassID);
    rows.Refresh();
    FLevelHistoryRows.clear();
    for (int i = 0; i < rows.RecordCount(); ++i) {
      const TRow row{rows, i};
      FLevelHistoryRows.insert(LevelHistoryKey(row.Id("addressid"), row.Text("modulident"), row.Int("level"),
                                               row.Float("percentev"), row.Float("percentuv")));
    }
  }
  const QString key = LevelHistoryKey(APersonID, AModuleIdent, ALevel, APercentEV, APercentUV);
  // A key already present writes nothing, so each person, module, level and percentage pair is
  // stored once per pass.
  if (FLevelHistoryRows.contains(key))
    return;
  TClientSQL insert(HostDatabaseRef(), QStringLiteral("nwmgc_personcarreerlevelhistory"), csaInsert);
  insert.AddField(QStringLiteral("calcpassid"), ACalcPassID);
  insert.AddField(QStringLiteral("reachdate"), AReachDate);
  insert.AddField(QStringLiteral("percentuv"), APercentUV);
  insert.AddField(QStringLiteral("percentev"), APercentEV);
  insert.AddField(QStringLiteral("level"), ALevel);
  insert.AddField(QStringLiteral("modulident"), AModuleIdent);
  insert.AddField(QStringLiteral("addressid"), APersonID);
  insert.Execute();
  // Added after the insert so that a repeat within the pass is skipped without a reload.
  FLevelHistoryRows.insert(key);
}

// ---- Level determination

double TdmCalvaneMain::DetermineCareerLevel(TNWMCalcItem* AItem, INWMCalcRecord* ARecord, IPersonStructure* AStruct,
                                            IPersonItem* APerson, IPersonItem* AGivenPerson, qint64 ACareerTypeID,
                                            qint64 ACurrencyID, int ALevelMode, TWinPartMode AInvMode,
                                            qint64 ACalcPassID, bool ARaiseOnMissingLevel,
                                            TCareerPlanLevelResult& AResult) {
  INWMCalcExtFunc& engine = CareerEngine();
  TCareerPlanLevelResult& r = AResult;
  // The fields below are reset. The provision factors, the percent mode and the pay record, storno
  // and splitter ids are not reset, so they keep the caller's values unless something here sets
  // them.
  r.Level = -1;
  r.Found = false;
  r.PercentEV = 0;
  r.PercentUV = 0;
  r.FixedAmountEV = r.FixedAmountUV = 0;
  r.ValueSourceUV = 0;
  // The two special base types survive the reset of SpecialProvision.
  const quint8 specialBase = r.SpecialProvision.SpecialProvBaseType, advBase = r.SpecialProvision.AdvProvBaseType;
  r.SpecialProvision = TCareerSpecialProvision{};
  r.SpecialProvision.SpecialProvBaseType = specialBase;
  r.SpecialProvision.AdvProvBaseType = advBase;
  bool hasPercentMode = false;
  const QString caption = APerson->GetCaption();
  const qint64 personID = APerson->GetID();
  const qint64 productType = ARecord->Get_ProductTypeDBID();

  // Special agreements on the plan, then the contract's; they apply to every person found, also to one
  // paid by a formula or by a fixed percentage.
  const auto applyAgreements = [&] {
    const QList<int> agreementRows = SpecialAgreementRows(personID);
    TQVRecordSet& agreements = *qvrsCareerSpecialAgreements;
    const qint64 contract = ARecord->Get_ProductDBID();
    for (const int i : agreementRows) {
      const TRow row{agreements, i};
      // Plan agreements need the exact career type, no contract and a validlevel equal to the
      // level found. On the script and fixed-percentage paths r.Level is -1, so only agreements
      // for level -1 apply there.
      if (row.Id("sellingpartnerid") != personID || row.Id("carreertypeid") != ACareerTypeID ||
          !Matches(row.Id("producttypeid"), productType) || row.Id("contractid") > 0 || row.Int("validlevel") != r.Level)
        continue;
      r.PercentUV += row.Float("diffuv");
      r.PercentEV += row.Float("diffev");
      WriteCalcLog(FormatText(QStringLiteral("IDS_PLCMODSA"), {caption, Percent(row.Float("diffev")), Percent(row.Float("diffuv"))}),
                   ARecord);
    }
    // Contract agreements are skipped in information queries other than query type 1. Their career
    // type of 0 or less matches any, and their contract must be the booking's.
    if (!ARecord->Get_QueryInformationOnly() || ARecord->Get_InformationQueryType() == 1)
      for (const int i : agreementRows) {
        const TRow row{agreements, i};
        if (row.Id("sellingpartnerid") != personID || !Matches(row.Id("carreertypeid"), ACareerTypeID) ||
            !Matches(row.Id("producttypeid"), productType) || row.Id("contractid") <= 0 || row.Id("contractid") != contract)
          continue;
        r.PercentUV += row.Float("diffuv");
        r.PercentEV += row.Float("diffev");
        WriteCalcLog(FormatText(QStringLiteral("IDS_PLCMODCONTSA"),
                                {caption, Percent(row.Float("diffev")), Percent(row.Float("diffuv"))}),
                     ARecord);
      }
  };

  // Level mode 5 takes its percentages from the script function GetCareerPercent; the plan is not
  // consulted.
  if (ALevelMode == 5) {
    r.PercentMode = pcmUVFix;
    auto* item = dynamic_cast<TCalvaneScriptItem*>(AItem);
    // A missing script, or one whose Tag is not 1, logs an error and returns 0 % with nothing
    // found.
    if (!item || !item->Script || item->Script->Tag != 1) {
      WriteCalcLog(FormatText(QStringLiteral("IDS_PRCSCRIPTBAD"), {AItem->Caption, caption}), ARecord, ltError);
      return r.PercentEV;
    }
    TScriptCalculationData& data = *item->ScriptCalculationData;
    // The previous binding is restored on both the normal and the exceptional path, so the script
    // data returns to its outer binding.
    TScriptCalculationData::TBinding outer = data.Bind(ARecord, AStruct);
    data.SetCurrentPerson(APerson);
    // After the call, the first argument is read as the UV percentage and the second as the
    // percent mode. They default to 0 % and pcmUVFix when the script leaves them unchanged.
    QVariantList args{QVariant(0.0), QVariant(int(pcmUVFix))};
    QVariant result;
    try {
      result = item->Script->CallFunction(QStringLiteral("GetCareerPercent"), args);
    } catch (...) {
      data.Restore(outer);
      throw;
    }
    data.Restore(outer);
    // A Null answer counts as 0 %: the arguments the script set still apply.
    r.PercentEV = result.isNull() ? 0.0 : result.toDouble();
    r.PercentUV = args.value(0).toDouble();
    r.PercentMode = args.value(1).toInt();
    r.Level = -1;
    r.Found = true;
    applyAgreements();
    return r.PercentEV;
  }

  int minLevel = 0, maxLevel = 0, personMode = -1;
  double percentFix = 0, percentUVFix = 0, factorFix = 0, factorUVFix = 0, advEV = 0, advUV = 0;
  // Reads the person's fixed level, limits, fixed percentages and factors, percent mode and
  // advance investments for this career type and product type.
  const int fixedLevel =
      GetPersonProductLevel(personID, productType, ACareerTypeID, minLevel, maxLevel, percentFix, percentUVFix,
                            factorFix, factorUVFix, hasPercentMode, personMode, advEV, advUV);
  // The fixed UV percentage is kept on the fixed-percentage path; a plan row found later replaces
  // it.
  r.PercentUV = percentUVFix;
  if (hasPercentMode)
    r.PercentMode = personMode;
  // A fixed percentage bypasses the level search. The person's fixed factors are taken as they
  // are, even when 0.
  if (percentFix > 0) {
    WriteCalcLog(FormatText(QStringLiteral("IDS_PLCFPERC"),
                            {caption, FormatFloat(QStringLiteral("0.0000"), percentFix, Formats()) + u'%'}),
                 ARecord);
    r.PercentEV = percentFix;
    r.ProvFactorEV = factorFix;
    r.ProvFactorUV = factorUVFix;
    r.Found = true;
    applyAgreements();
    return r.PercentEV;
  }

  // A fixed level from the person's row wins. Otherwise the structure's level is used, with
  // negative values raised to 0.
  int level = fixedLevel > 0 ? fixedLevel : std::max(0, APerson->GetLevel(ALevelMode, AItem->Identifier, AGivenPerson));
  double volumeEV = 0, volumeUV = 0;
  const QList<int> planRows = PlanRows(ACareerTypeID);
  TQVRecordSet& plan = *qvrsCareerPlan;
  // -2 marks the product type group as not yet fetched. It is fetched at most once, for the first
  // row that restricts it.
  qint64 productTypeGroup = -2;
  const auto rowFits = [&](const TRow& ARow) {
    if (ARow.Id("carreertypeid") != ACareerTypeID || !Matches(ARow.Id("producttypeid"), productType) ||
        !Matches(ARow.Id("validpayrecordtypeid"), ARecord->Get_Pay_PayRecordTypeDBID()))
      return false;
    if (ARow.Id("producttypegroupid") > 0) {
      if (productTypeGroup == -2)
        productTypeGroup = ARecord->Get_ProductTypeGroupDBID();
      if (ARow.Id("producttypegroupid") != productTypeGroup)
        return false;
    }
    return true;
  };

  if (level > 0 && IsVolumeMode(ALevelMode))
    WriteCalcLog(FormatText(QStringLiteral("IDS_UFPL"), {caption, level}), ARecord);
  // The volume is computed only when no level is known yet and the mode is a volume mode.
  if (level == 0 && IsVolumeMode(ALevelMode)) {
    qint64 currency = ACurrencyID;
    TWinPartMode invMode = AInvMode;
    GetProductCurrency(currency, invMode, productType, ACareerTypeID);
    IntfPtr<IContractInfos> infos = ARecord->Get_ContractInfos();
    qint64 rateStamp = -1;
    TDateTime startDate = MinDateTime;
    const TDateTime valDate = ARecord->Get_Pay_ValDate();
    TCurrenciesPlugin currencies;
    // A career type without a currency sums in the base currency.
    if (currency <= 0)
      currency = currencies.GetBaseCurrencyDBID();
    // Rate stamp and start date come from the contract infos when present. Otherwise the stamp is
    // chosen by value date and the start stays MinDateTime.
    if (infos) {
      rateStamp = infos->Get_ExRateDBID();
      startDate = infos->Get_ContractStartDate();
    } else {
      rateStamp = currencies.GetExRateStampDBID(valDate);
    }
    qint64 volPayRecordType = -1, volAccountType = -1;
    int volMode = 0;
    bool excludePayouts = true, beforeValDate = true;
    GetCareerVolumeSettings(ACareerTypeID, volPayRecordType, volAccountType, volMode, excludePayouts, beforeValDate);
    // Mode 3 sums the person's own investment. Mode 4 sums for all persons (-1) and then keeps
    // only the person's downline through SumDownlineInvestment. Without sums the volume is 0.
    if (ALevelMode == 3 || ALevelMode == 4) {
      IntfPtr<IContractInfos> sums;
      if (!engine.Do_CalculateSum(productType, currency, rateStamp, startDate, MinDateTime, valDate, invMode,
                                  ALevelMode == 3 ? personID : -1, sums, false, GetCalcInfo(ARecord)))
        Abort();
      volumeEV = ALevelMode == 3 ? (sums ? sums->Get_TotalSum(false) : 0)
                                 : SumDownlineInvestment(AStruct, APerson, sums.get());
    } else if (ALevelMode >= 6 && ALevelMode <= 11) {
      double total = 0, ev = 0, uv = 0, amount = 0, shares = 0, bookings = 0;
      int contracts = 0;
      if (!engine.Do_CalculateSellingPartnerAccountSum(currency, rateStamp, MinDateTime, valDate, invMode, personID,
                                                       total, ev, uv, amount, shares, bookings, contracts,
                                                       volAccountType, GetCalcInfo(ARecord), excludePayouts,
                                                       volPayRecordType, TStructBookingMode(volMode), beforeValDate))
        Abort();
      // Each of modes 6 to 11 picks one figure of the account sum; only mode 6 also fills the UV
      // volume.
      switch (ALevelMode) {
      case 6: volumeEV = ev; volumeUV = uv; break;
      case 7: volumeEV = total; break;
      case 8: volumeEV = shares; break;
      case 9: volumeEV = bookings; break;
      case 10: volumeEV = amount; break;
      default: volumeEV = contracts; break;
      }
    } else if (ALevelMode == 12) {
      qint64 formula = 0;
      for (int i = 0; i < qvrsCarreerTypes->RecordCount(); ++i)
        if (TRow{*qvrsCarreerTypes, i}.Id("id") == ACareerTypeID)
          formula = TRow{*qvrsCarreerTypes, i}.Id("vol_contractformulaid");
      // The formula receives 0 as input. Without a formula the volume stays 0.
      if (formula > 0)
        volumeEV = FormulaValue(engine, formula, ARecord, 0);
    } else if (ALevelMode == 13 || ALevelMode == 14) {
      QString function;
      for (int i = 0; i < qvrsCarreerTypes->RecordCount(); ++i)
        if (TRow{*qvrsCarreerTypes, i}.Id("id") == ACareerTypeID)
          function = TRow{*qvrsCarreerTypes, i}.Text("vol_sysscript").trimmed();
      if (!function.isEmpty()) {
        IMainInterface* main = MainInterface();
        TSystemScriptRepository* scripts = main ? main->SystemScriptRepository() : nullptr;
        if (!scripts)
          throw Exception(QStringLiteral("The host offers no system scripts"));
        QVariantList values{QVariant(ACareerTypeID), IntfToVar(ARecord), IntfToVar(AStruct), IntfToVar(APerson),
                            QVariant(0.0), QVariant(0.0)};
        // Script arguments 4 and 5 return the EV and UV volumes. A failed execution leaves both at
        // 0.
        if (scripts->NameSpace(CarreerPlanScriptNameSpace()).Execute(function, values)) {
          volumeEV = values.value(4).toDouble();
          volumeUV = values.value(5).toDouble();
        }
      }
    }
    // Advance investments from the person's row are logged and then added to the volumes.
    if (advEV != 0) {
      WriteCalcLog(FormatText(QStringLiteral("IDS_INVEVSO"), {Money(advEV), Money(volumeEV)}), ARecord);
      volumeEV += advEV;
    }
    if (advUV != 0) {
      WriteCalcLog(FormatText(QStringLiteral("IDS_INVUVSO"), {Money(advUV), Money(volumeUV)}), ARecord);
      volumeUV += advUV;
    }
    static const QHash<int, QString> volumeKeys{
        {3, QStringLiteral("IDS_PLINV")},           {4, QStringLiteral("IDS_PLSINV")},
        {6, QStringLiteral("IDS_PLDVOLEVUV")},      {7, QStringLiteral("IDS_PLDVOLSTRUCT")},
        {8, QStringLiteral("IDS_PLSHARES")},        {9, QStringLiteral("IDS_PLBKCOUNT")},
        {10, QStringLiteral("IDS_PLBKAMOUNT")},     {11, QStringLiteral("IDS_PLBKCONTRACTCOUNT")},
        {12, QStringLiteral("IDS_PLBKCONTFORMVOL")}, {13, QStringLiteral("IDS_PLBKCONTSYSSCPVOL")},
        {14, QStringLiteral("IDS_PLBKCONTSYSSCPVOLEVUV")}};
    QString ev = Money(volumeEV), uv = Money(volumeUV);
    // The currency code is appended only for the money-based modes 3, 4, 6, 7 and 10.
    if (ALevelMode == 3 || ALevelMode == 4 || ALevelMode == 6 || ALevelMode == 7 || ALevelMode == 10) {
      const QString code = currency > 0 ? currencies.GetCurrencyText(currency) : QString();
      if (!code.isEmpty()) {
        ev += u' ' + code;
        uv += u' ' + code;
      }
    }
    const QString payType = volPayRecordType > 0 ? engine.Get_PayRecordTypeCaption(volPayRecordType) : QString();
    const QString accountType =
        volAccountType > 0 ? engine.Get_AccountTypeInfo(volAccountType, QStringLiteral("descr")).toString() : QString();
    WriteCalcLog(FormatText(volumeKeys.value(ALevelMode), {caption, ev, uv, payType, accountType}), ARecord);

    // The first bounded band that holds the volume; then the open top band.
    for (const int i : planRows) {
      if (level != 0)
        break;
      const TRow row{plan, i};
      if (!rowFits(row) || row.Flag("ignoreautosens"))
        continue;
      // Rows are taken in set order, not sorted by band. With bands 10000 (level 1) and 50000
      // (level 2), a volume of 30000 skips the first and lands on level 2. Modes 6 and 14 may also
      // match by UV volume.
      const double inv = row.Float("inv"), invuv = row.Float("invuv");
      const bool inBand = (volumeEV <= inv && inv > 0) ||
                          ((ALevelMode == 6 || ALevelMode == 14) && invuv > 0 && volumeUV <= invuv);
      if (inBand && PlanLevelConditionMet(i, ARecord))
        level = row.Int("level");
    }
    for (const int i : planRows) {
      if (level != 0)
        break;
      const TRow row{plan, i};
      // The open top band has no EV limit (and in mode 6 no UV limit). It is used only when no
      // bounded band fit.
      if (!rowFits(row) || row.Flag("ignoreautosens") || row.Float("inv") != 0 ||
          (ALevelMode == 6 && row.Float("invuv") != 0))
        continue;
      if (PlanLevelConditionMet(i, ARecord))
        level = row.Int("level");
    }
  }

  // The minimum is checked first, so level 2 with a minimum of 3 becomes 3. The maximum applies
  // only when the minimum did not.
  if (minLevel > 0 && level < minLevel) {
    WriteCalcLog(FormatText(QStringLiteral("IDS_MINLV"), {level, minLevel}), ARecord);
    level = minLevel;
  } else if (maxLevel > 0 && level > maxLevel) {
    WriteCalcLog(FormatText(QStringLiteral("IDS_MAXLV"), {level, maxLevel}), ARecord);
    level = maxLevel;
  }

  // Modes 2 and 15 look up the plan even for level 0. The first fitting row with the same level
  // and a met condition is used.
  if (level > 0 || ALevelMode == 2 || ALevelMode == 15) {
    for (const int i : planRows) {
      const TRow row{plan, i};
      if (!rowFits(row) || row.Int("level") != level || !PlanLevelConditionMet(i, ARecord))
        continue;
      // A commission table value replaces the plan percentage, and a formula then receives that
      // value as its input.
      r.PercentEV = GetProvisionTablePercent(level, ARecord, row.Float("percent"), row.Id("percentprovtableid"));
      r.PercentUV = GetProvisionTablePercent(level, ARecord, row.Float("percentuv"), row.Id("percentuvprovtableid"));
      if (const qint64 formula = row.Id("percentevformulaid"); formula > 0)
        r.PercentEV = FormulaValue(engine, formula, ARecord, r.PercentEV);
      if (const qint64 formula = row.Id("percentuvformulaid"); formula > 0)
        r.PercentUV = FormulaValue(engine, formula, ARecord, r.PercentUV);
      // The person's own percent mode takes precedence over the row's.
      if (!hasPercentMode)
        r.PercentMode = row.Int("percentmode");
      r.ValueSourceUV = row.Int("valuesourceuv");
      if (row.Id("payrecordtypeid") > 0)
        r.PayRecordTypeID = row.Id("payrecordtypeid");
      if (row.Id("stornobookingruleid") > 0)
        r.StornoBookingRuleID = row.Id("stornobookingruleid");
      if (row.Id("paymentsplittertypeid") > 0)
        r.PaymentSplitterTypeID = row.Id("paymentsplittertypeid");
      // Factor precedence: the person's fixed factor, then a non-zero plan factor, otherwise the
      // value already in the result.
      if (factorFix != 0)
        r.ProvFactorEV = factorFix;
      else if (row.Float("provfactor") != 0)
        r.ProvFactorEV = row.Float("provfactor");
      if (factorUVFix != 0)
        r.ProvFactorUV = factorUVFix;
      else if (row.Float("provfactoruv") != 0)
        r.ProvFactorUV = row.Float("provfactoruv");
      r.FixedAmountEV = row.Float("fixedamountev");
      r.FixedAmountUV = row.Float("fixedamountuv");
      if (const qint64 formula = row.Id("fixedamountevformulaid"); formula > 0)
        r.FixedAmountEV = FormulaValue(engine, formula, ARecord, r.FixedAmountEV);
      if (const qint64 formula = row.Id("fixedamountuvformulaid"); formula > 0)
        r.FixedAmountUV = FormulaValue(engine, formula, ARecord, r.FixedAmountUV);
      TCareerSpecialProvision& sp = r.SpecialProvision;
      sp.SpecialProvBaseType = quint8(row.Int("specialprovbasetype"));
      sp.PercentEV = row.Float("percentspecialprovev");
      sp.PercentUV = row.Float("percentspecialprovuv");
      // Special factors of 0 fall back to the regular factors set just above.
      sp.FactorEV = row.Float("provfactorspecialprovev") != 0 ? row.Float("provfactorspecialprovev") : r.ProvFactorEV;
      sp.FactorUV = row.Float("provfactorspecialprovuv") != 0 ? row.Float("provfactorspecialprovuv") : r.ProvFactorUV;
      // Fixed special amounts come only from formulas, which receive 0 as input.
      if (const qint64 formula = row.Id("specialprovevfixedformulaid"); formula > 0)
        sp.FixedEV = FormulaValue(engine, formula, ARecord, 0);
      if (const qint64 formula = row.Id("specialprovuvfixedformulaid"); formula > 0)
        sp.FixedUV = FormulaValue(engine, formula, ARecord, 0);
      sp.Mode = quint8(row.Int("specialprovmodeid"));
      sp.AdvProvBaseType = quint8(row.Int("advprovbasetype"));
      sp.AdvAttendant = row.Float("advprovattendantpercent");
      sp.AdvBroker = row.Float("advprovbrokerpercent");
      sp.AdvRecruiter = row.Float("advprovrecruiterpercent");
      sp.AdvBranchOffice = row.Float("advprovbranchofficepercent");
      sp.AdvCustResp = row.Float("advprovcustresppercent");
      r.Level = level;
      r.Found = true;
      break;
    }
  }

  if (r.Found) {
    // Information queries write no level history.
    if (!ARecord->Get_QueryInformationOnly())
      WriteLevelHistory(personID, AItem->Identifier, ACalcPassID, ARecord->Get_Pay_ValDate(), r.PercentUV,
                        r.PercentEV, r.Level);
    const int mode = r.PercentMode;
    const QString modeText = mode >= 0 && mode <= 9 ? QLatin1String(PercentModeTexts[mode]) : QString::number(mode);
    WriteCalcLog(FormatText(QStringLiteral("IDS_PLC"), {caption, r.Level, Percent(r.PercentEV), Percent(r.PercentUV), modeText}),
                 ARecord);
    // The factor is logged only when it differs from 1.
    if (r.ProvFactorEV != 1)
      WriteCalcLog(FormatText(QStringLiteral("IDS_PLCPV"), {FormatFloat(QStringLiteral("0.0000"), r.ProvFactorEV, Formats())}),
                   ARecord);
  } else {
    QString message;
    // The message separates three cases: a volume that fit no band, no level at all, and a level
    // without a matching plan row.
    if (level < 1 && volumeEV > 0)
      message = FormatText(QStringLiteral("IDS_LVNFICINV"), {Money(volumeEV), caption, AItem->Caption});
    else if (level < 1)
      message = FormatText(QStringLiteral("IDS_LVNFICNV"), {level, caption, AItem->Caption});
    else
      message = FormatText(QStringLiteral("IDS_LVNFIC"), {level, AItem->Caption, caption});
    // With ARaiseOnMissingLevel the message is thrown to the user. Otherwise it is logged and 0 %
    // is returned without applying agreements.
    if (ARaiseOnMissingLevel)
      throw EQVUserMessageException(message);
    WriteCalcLog(message, ARecord, ltInfo);
    return r.PercentEV;
  }

  // Agreements are added only for a found level, and only after the history and the log have
  // recorded the plan percentages.
  applyAgreements();
  return r.PercentEV;
}
