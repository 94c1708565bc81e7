/*
 * Builds a calculation data module whose items are chosen at compile time: with
 * NWM_BOOKING_TEST_EXECUTOR defined it adds one executor item, otherwise a gross item and a career
 * item. Each item reads its parameters from the global settings section BOOKTEST while it runs.
 * The registration table first creates the class list and then registers ClassRef in it, and
 * InitProc hands that list to a new TClientPluginBase, so the steps must have run before InitProc
 * is called.
 */
#include "BookingTestModules.h"

#include "host/framework/ClientPluginBase.h"
#include "host/framework/RegistrationTable.h"
#include "host/framework/SettingsStore.h"
#include "host/rtl/Format.h"

#include <QtGlobal>

namespace {
const QString Section = QStringLiteral("BOOKTEST");

QString Number(double AValue) {
  // Two decimals with invariant settings, e.g. 80 gives "80.00" under any locale, so the career
  // log line can be compared as text.
  return FormatFloat(QStringLiteral("0.00"), AValue, TFormatSettings::Invariant());
}
}  // namespace

const TDataModuleClass TdmBookingTestModule::ClassRef{
    "TdmBookingTestModule",
    [](TClientPluginBase* AOwner) -> TPluginBaseDataModule* { return new TdmBookingTestModule(AOwner); }};

TdmBookingTestModule::TdmBookingTestModule(TClientPluginBase* AOwner) : TPluginBaseDataModule(AOwner) {
#ifdef NWM_BOOKING_TEST_EXECUTOR
  SetUpExecutor();
#else
  SetUpForwardItems();
#endif
  // Called only after every item of this build has been added and set up.
  FClient.Loaded();
}

TdmBookingTestModule::~TdmBookingTestModule() = default;

// Read on every call, so each execution sees the value current at that moment.
QString TdmBookingTestModule::Setting(const char* AKey) const {
  return GetGlobalSettings()->ReadString(Section, QLatin1String(AKey));
}

void TdmBookingTestModule::SetUpExecutor() {
  TNWMCalcItem* item = FClient.Add();
  item->Identifier = QStringLiteral("BOOKEXEC");
  item->Caption = QStringLiteral("Booking executor");
  item->OnExecute = [this](TNWMCalcItem* AItem, qint64, TDateTime ACalcToDate, bool& AResult) {
    IntfPtr<INWMCalcExtFunc> engine = AItem->Client()->GetPlugin();
    // An unset or non-numeric setting gives 0; the same amount goes in as both amount arguments.
    const double amount = Setting("AMOUNT").toDouble();
    // DateOf drops the time of day from the calc-to date.
    const bool booked = engine->Do_AddProductAccountRecord(nullptr, 11, Setting("CONTRACT").toLongLong(),
                                                           Setting("PAYRECORDTYPE").toLongLong(), -1,
                                                           DateOf(ACalcToDate), QStringLiteral("executor"), amount,
                                                           amount);
    engine->Do_WriteLog(QStringLiteral("executor booked: %1").arg(booked ? "yes" : "no"), ltInfo);
    // The pass succeeds even when the booking was refused, so a forward item that refuses fails no
    // run; only the log line tells.
    AResult = true;
  };
}

void TdmBookingTestModule::SetUpForwardItems() {
  TNWMCalcItem* gross = FClient.Add();
  gross->Identifier = QStringLiteral("BOOKGROSS");
  gross->Caption = QStringLiteral("Booking gross item");
  gross->ModuleType = motBruttoCalculation;
  gross->OnExecuteCalcRecord = [this](TNWMCalcItem*, INWMCalcRecord* ARecord, IPersonStructure*, bool& AResult) {
    if (Setting("GROSS") == u"refuse") {
      AResult = false;
      return;
    }
    // Receives the new gross record's id, which nothing here reads.
    qint64 grossID = -1;
    // Twice the paid amount as gross, with the income passed through: a 40 payment books 80 gross
    // and 40 income.
    AResult = ARecord->Do_AddProductBruttoRecord(
        ARecord->Get_ContractInfos().get(), ARecord->Get_Pay_ExecuteDBID(), ARecord->Get_Pay_AccountRecDBID(),
        ARecord->Get_ProductDBID(), Setting("CAREERTYPE").toLongLong(), ARecord->Get_HandlerID(),
        ARecord->Get_Pay_ValDate(), ARecord->Get_CalcName(), ARecord->Get_Pay_Amount() * 2,
        ARecord->Get_Pay_AmountIncome(), grossID);
  };
  TNWMCalcItem* career = FClient.Add();
  career->Identifier = QStringLiteral("BOOKCAREER");
  career->Caption = QStringLiteral("Booking career item");
  career->ModuleType = motCareer;
  career->OnExecuteCalcRecord = [this](TNWMCalcItem* AItem, INWMCalcRecord* ARecord, IPersonStructure* AStruct,
                                       bool& AResult) {
    // AStruct may be null, which logs persons -1.
    AItem->Client()->GetPlugin()->Do_WriteLog(
        QStringLiteral("career received: contract %1, gross %2, amount %3, income %4, text %5, persons %6")
            .arg(ARecord->Get_ProductDBID())
            .arg(ARecord->Get_Pay_BruttoRecDBID() > 0 ? "yes" : "no")
            .arg(Number(ARecord->Get_Pay_Amount()), Number(ARecord->Get_Pay_AmountIncome()), ARecord->Get_Pay_Descr(false))
            .arg(AStruct ? AStruct->GetCount() : -1),
        ltInfo);
    AResult = true;
  };
}

namespace {
TDataModuleClassList* dataModules = nullptr;

// The first step creates the list the second registers into, and its undo deletes it.
constexpr TRegistrationStep Steps[] = {
    {"BookingTestModule", "class list", [] { dataModules = new TDataModuleClassList; },
     [] {
       delete dataModules;
       dataModules = nullptr;
     }},
    {"TdmBookingTestModule", "data module TdmBookingTestModule",
     [] { TClientPluginBase::RegisterPluginDataModule(TdmBookingTestModule::ClassRef, dataModules); }, nullptr},
};
constexpr TRegistrationTable Table{"BookingTestModule", Steps, int(std::size(Steps))};
[[maybe_unused]] const bool handed = (HandRegistrationTable(&Table), true);
}  // namespace

// Any exception becomes nullptr so none leaves the exported function; a returned plugin carries
// one added reference.
extern "C" Q_DECL_EXPORT IClientPlugin* InitProc() noexcept {
  try {
    IClientPlugin* plugin = NewInterfaced<TClientPluginBase>(QLatin1String(NWM_BOOKING_TEST_GUID), NWM_HINSTANCE,
                                                             dataModules, true);
    plugin->_AddRef();
    return plugin;
  } catch (...) {
    return nullptr;
  }
}
