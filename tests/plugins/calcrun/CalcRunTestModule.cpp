/*
 * Provides the calculation items a whole run drives. Every parameter is read from the CALCRUN
 * settings section each time it is needed, so tests can change behaviour between runs. Built with
 * NWM_CALCRUN_TEST_EXECUTOR, the module offers executor items that book contracts, payouts and the
 * product type total through the engine, or that call a script. Otherwise it offers a gross item
 * and a career item that book per calculation record, plus a scripted gross item. The registration
 * table at the end hands the data module class to the plugin that InitProc creates.
 */
#include "CalcRunTestModules.h"

#include "host/calc/IContracInfoItem.h"
#include "host/calc/IPersonItem.h"
#include "host/framework/ClientPluginBase.h"
#include "host/framework/RegistrationTable.h"
#include "host/framework/SettingsStore.h"
#include "host/rtl/Exceptions.h"
#include "host/script/TfsScript.h"

#include <QHash>
#include <QtGlobal>
#include <memory>

namespace {
const QString Section = QStringLiteral("CALCRUN");

// Calls AFunction of a script text as a script item would; errors carry the script position. A text is
// compiled once per process, so its global variables keep what earlier calls left.
QVariant RunScript(const QString& AText, const QString& AFunction, const QVariantList& AArgs) {
  // The cache is keyed by the full script text and shared by every item, so two items with the
  // same text share one compiled script and its globals.
  static QHash<QString, std::shared_ptr<TfsScript>> compiled;
  std::shared_ptr<TfsScript>& entry = compiled[AText];
  if (!entry) {
    entry = std::make_shared<TfsScript>();
    entry->Lines = AText.split(u'\n');
    if (!entry->Compile()) {
      const QString error = QStringLiteral("script %1: %2").arg(entry->ErrorPos(), entry->ErrorMsg());
      // A script that fails to compile is dropped from the cache, so every later call compiles it
      // again and throws again.
      compiled.remove(AText);
      throw Exception(error);
    }
  }
  // The hash reference is not used after this point. The shared_ptr copy keeps the script alive
  // for the whole call, even if the cache changes meanwhile.
  std::shared_ptr<TfsScript> hold = entry;
  TfsScript& script = *hold;
  try {
    return script.CallFunction(AFunction, AArgs);
  } catch (const EAbort&) {
    throw;
  } catch (const Exception& e) {
    throw Exception(QStringLiteral("script %1: %2").arg(script.ErrorPos(), e.Message()));
  }
}
}  // namespace

const TDataModuleClass TdmCalcRunTestModule::ClassRef{
    "TdmCalcRunTestModule",
    [](TClientPluginBase* AOwner) -> TPluginBaseDataModule* { return new TdmCalcRunTestModule(AOwner); }};

// The preprocessor switch decides which item set exists. Loaded is called only after all items
// have been added.
TdmCalcRunTestModule::TdmCalcRunTestModule(TClientPluginBase* AOwner) : TPluginBaseDataModule(AOwner) {
#ifdef NWM_CALCRUN_TEST_EXECUTOR
  SetUpExecutors();
#else
  SetUpForwardItems();
#endif
  FClient.Loaded();
}

TdmCalcRunTestModule::~TdmCalcRunTestModule() = default;

QString TdmCalcRunTestModule::Setting(const char* AKey) const {
  return GetGlobalSettings()->ReadString(Section, QLatin1String(AKey));
}

void TdmCalcRunTestModule::SetUpExecutors() {
  TNWMCalcItem* item = FClient.Add();
  item->Identifier = QStringLiteral("RUNEXEC");
  item->Caption = QStringLiteral("Run executor");
  item->Priority = 100;
  // EXEC=raise throws before anything is booked. The bookings are chained, so payouts run only
  // after contracts succeed, and the product type only after payouts succeed. EXEC=false books
  // everything but still reports false.
  item->OnExecute = [this](TNWMCalcItem* AItem, qint64, TDateTime ACalcToDate, bool& AResult) {
    if (Setting("EXEC") == u"raise")
      throw Exception(QStringLiteral("the run executor raised"));
    IntfPtr<INWMCalcExtFunc> engine = AItem->Client()->GetPlugin();
    // DateOf drops the time of day, so a calc-to value of 45016.99999999 books on day 45016.
    const TDateTime day = DateOf(ACalcToDate);
    const bool booked = BookContracts(*engine, day);
    const bool paid = booked && BookPayouts(*engine, day);
    AResult = paid && BookProductType(*engine, day) && Setting("EXEC") != u"false";
  };
  // Undo books nothing, and reports false only for UNDO=refuse.
  item->OnUndoCalculation = [this](TNWMCalcItem*, qint64, bool& AResult) { AResult = Setting("UNDO") != u"refuse"; };

  TNWMCalcItem* second = FClient.Add();
  second->Identifier = QStringLiteral("RUNEXEC2");
  second->Caption = QStringLiteral("Second run executor");
  second->Priority = 200;
  // The item reports bad config while EXEC2 is empty, and its execution succeeds only for
  // EXEC2=ok.
  second->OnBeforeGetState = [this](TNWMCalcItem* AItem) {
    AItem->State = Setting("EXEC2").isEmpty() ? mosBadConfig : mosReady;
  };
  second->OnExecute = [this](TNWMCalcItem*, qint64, TDateTime, bool& AResult) { AResult = Setting("EXEC2") == u"ok"; };

  TNWMCalcItem* scripted = FClient.Add();
  scripted->Identifier = QStringLiteral("RUNSCRIPT");
  scripted->Caption = QStringLiteral("Script executor");
  scripted->Priority = 300;
  // The item reports bad config while SCRIPTEXEC is empty. Its Execute function receives the pass
  // id, and its return value is converted to bool.
  scripted->OnBeforeGetState = [this](TNWMCalcItem* AItem) {
    AItem->State = Setting("SCRIPTEXEC").isEmpty() ? mosBadConfig : mosReady;
  };
  scripted->OnExecute = [this](TNWMCalcItem*, qint64 ACalcPass, TDateTime, bool& AResult) {
    AResult = RunScript(Setting("SCRIPTEXEC"), QStringLiteral("Execute"), {QVariant(qlonglong(ACalcPass))}).toBool();
  };
}

// Every contract the engine lists, in its order, with the same amount.
bool TdmCalcRunTestModule::BookContracts(INWMCalcExtFunc& AEngine, TDateTime AValDate) {
  IntfPtr<IContractInfos> contracts;
  // Reports failure if the engine cannot list contracts.
  if (!AEngine.Get_ContractInfo(-1, -1, -1, MinDateTime, contracts, nullptr))
    return false;
  const qint64 type = Setting("PAYRECORDTYPE").toLongLong();
  const double amount = Setting("AMOUNT").toDouble();
  bool result = true;
  for (int i = 0; i < contracts->Get_Count(); ++i) {
    const qint64 contract = contracts->Get_Item(i)->Get_DBID();
    // The call comes before "&& result", so every contract is booked even after an earlier booking
    // has failed. The 11 shows up as the execute id in the expected account rows.
    result = AEngine.Do_AddProductAccountRecord(nullptr, 11, contract, type, -1, AValDate,
                                                QStringLiteral("commission"), amount, amount) &&
             result;
  }
  return result;
}

bool TdmCalcRunTestModule::BookPayouts(INWMCalcExtFunc& AEngine, TDateTime AValDate) {
  bool result = true;
  // Each entry is address:amount:account. "Top:100:CommissionAccount" books 100 and -100 for Top.
  // Missing parts read as 0.
  for (const QString& payout : Setting("PAYOUTS").split(u';', Qt::SkipEmptyParts)) {
    const QStringList parts = payout.split(u':');
    const double amount = parts.value(1).toDouble();
    result = AEngine.Do_AddPayOutRecord(parts.value(0).toLongLong(), AValDate, amount, -amount, -1,
                                        parts.value(2).toLongLong(), Setting("DEBITTYPE").toLongLong(),
                                        Setting("PAYOUTTYPE").toLongLong(), QStringLiteral("payout"), 1) &&
             result;
  }
  return result;
}

bool TdmCalcRunTestModule::BookProductType(INWMCalcExtFunc& AEngine, TDateTime AValDate) {
  const QStringList parts = Setting("PRODUCTTYPE").split(u':', Qt::SkipEmptyParts);
  // With fewer than three parts nothing is booked and the step still succeeds.
  if (parts.size() < 3)
    return true;
  return AEngine.Do_AddProductTypeAccountRecord(nullptr, parts[0].toLongLong(), AValDate, parts[1].toDouble(),
                                                parts[2].toDouble());
}

void TdmCalcRunTestModule::SetUpForwardItems() {
  TNWMCalcItem* gross = FClient.Add();
  gross->Identifier = QStringLiteral("RUNGROSS");
  gross->Caption = QStringLiteral("Run gross item");
  gross->ModuleType = motBruttoCalculation;
  gross->OnExecuteCalcRecord = [this](TNWMCalcItem*, INWMCalcRecord* ARecord, IPersonStructure*, bool& AResult) {
    // GROSS=refuse reports false without booking.
    AResult = Setting("GROSS") != u"refuse" && BookGross(*ARecord);
  };
  TNWMCalcItem* career = FClient.Add();
  career->Identifier = QStringLiteral("RUNCAREER");
  career->Caption = QStringLiteral("Run career item");
  career->ModuleType = motCareer;
  career->OnExecuteCalcRecord = [this](TNWMCalcItem*, INWMCalcRecord* ARecord, IPersonStructure* AStruct,
                                       bool& AResult) {
    AResult = Setting("CAREER") != u"refuse" && BookCareer(*ARecord, AStruct);
  };
  TNWMCalcItem* scripted = FClient.Add();
  scripted->Identifier = QStringLiteral("RUNSCRIPTGROSS");
  scripted->Caption = QStringLiteral("Script gross item");
  scripted->ModuleType = motBruttoCalculation;
  scripted->OnExecuteCalcRecord = [this](TNWMCalcItem*, INWMCalcRecord* ARecord, IPersonStructure*, bool& AResult) {
    AResult = RunScript(Setting("SCRIPTGROSS"), QStringLiteral("Gross"), {IntfToVar(ARecord)}).toBool();
  };
}

bool TdmCalcRunTestModule::BookGross(INWMCalcRecord& ARecord) {
  // Filled in by the engine and not used afterwards.
  qint64 grossID = -1;
  return ARecord.Do_AddProductBruttoRecord(ARecord.Get_ContractInfos().get(), ARecord.Get_Pay_ExecuteDBID(),
                                           ARecord.Get_Pay_AccountRecDBID(), ARecord.Get_ProductDBID(),
                                           Setting("CAREERTYPE").toLongLong(), ARecord.Get_HandlerID(),
                                           ARecord.Get_Pay_ValDate(), ARecord.Get_CalcName(), ARecord.Get_Pay_Amount(),
                                           ARecord.Get_Pay_AmountIncome(), grossID);
}

// The seller's share less what its participants receive, then each boss's share, up to the top; the
// walk takes at most as many steps as there are persons.
bool TdmCalcRunTestModule::BookCareer(INWMCalcRecord& ARecord, IPersonStructure* AStruct) {
  // With "50,10" and a gross of 1000, the seller's own share is 500 and each boss gets 100. A
  // missing second value gives bosses 0.
  const QStringList shares = Setting("SHARES").split(u',');
  const double gross = ARecord.Get_Pay_Amount();
  const qint64 account = Setting("ACCOUNTTYPE").toLongLong();
  const auto book = [&](qint64 APerson, double AAmount, TStructBookingMode AMode, const QString& AText) {
    return ARecord.Do_AddAccountRecord(ARecord.Get_ContractInfos().get(), ARecord.Get_Pay_ExecuteDBID(), APerson,
                                       AAmount, ARecord.Get_Pay_ValDate(), AText, ARecord.Get_Pay_PayRecordTypeDBID(),
                                       ARecord.Get_ProductDBID(), ARecord.Get_Pay_BruttoRecDBID(), AMode, gross,
                                       account);
  };
  const qint64 seller = ARecord.Get_SellingPartnerDBID();
  const double own = gross * shares.value(0).toDouble() / 100;
  double passedOn = 0;
  // The special provision reports in passedOn what the participants received, and the seller is
  // booked the rest: 500 - 50 = 450. If the provision fails, the own booking is skipped.
  if (!ARecord.Do_AddSpecialProvision(seller, own, QStringLiteral("career"), ARecord.Get_Pay_PayRecordTypeDBID(),
                                      sbmEV, passedOn, account) ||
      !book(seller, own - passedOn, sbmEV, QStringLiteral("career own")))
    return false;
  // Without a person structure only the seller is paid.
  if (!AStruct)
    return true;
  const double bossShare = gross * shares.value(1).toDouble() / 100;
  IPersonItem* person = AStruct->GetItemByID(seller);
  // The walk stops at a boss id that is not positive, at an unknown person, or after GetCount
  // steps, which ends a boss cycle. Seller, then Middle, then Top gives two boss bookings, for
  // Middle and Top.
  for (int step = 0; person && person->GetBossID() > 0 && step < AStruct->GetCount(); ++step) {
    const qint64 boss = person->GetBossID();
    if (!book(boss, bossShare, sbmUV, QStringLiteral("career structure")))
      return false;
    person = AStruct->GetItemByID(boss);
  }
  return true;
}

namespace {
// Created by the first registration step and deleted when that step is undone. InitProc hands it
// to the plugin.
TDataModuleClassList* dataModules = nullptr;

constexpr TRegistrationStep Steps[] = {
    {"CalcRunTestModule", "class list", [] { dataModules = new TDataModuleClassList; },
     [] {
       delete dataModules;
       dataModules = nullptr;
     }},
    {"TdmCalcRunTestModule", "data module TdmCalcRunTestModule",
     [] { TClientPluginBase::RegisterPluginDataModule(TdmCalcRunTestModule::ClassRef, dataModules); }, nullptr},
};
constexpr TRegistrationTable Table{"CalcRunTestModule", Steps, int(std::size(Steps))};
// The table is handed over during static initialisation, before InitProc can be called.
[[maybe_unused]] const bool handed = (HandRegistrationTable(&Table), true);
}  // namespace

// Takes a reference before returning the plugin. Any exception becomes a null result, because this
// C entry point is noexcept.
extern "C" Q_DECL_EXPORT IClientPlugin* InitProc() noexcept {
  try {
    IClientPlugin* plugin =
        NewInterfaced<TClientPluginBase>(QLatin1String(NWM_CALCRUN_TEST_GUID), NWM_HINSTANCE, dataModules, true);
    plugin->_AddRef();
    return plugin;
  } catch (...) {
    return nullptr;
  }
}
