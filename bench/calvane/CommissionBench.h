/*
 * Gives the commission control's benches a host of their own. TControlBench creates the test
 * database with the host catalogue, then sets the process-wide main interface, host database and
 * current user, fills the data in one committed transaction, and only then builds the two plugin
 * bases and data modules. Because the host interface, database and user are globals, a second live
 * TControlBench would replace the first one's. Dm() and Db() are valid only while the object
 * lives. The destructor undoes each step in reverse order.
 */
#pragma once
// The commission control's benches share their organisation: contracts on a yearly pay-mode model with a
// year of received commissions, both data modules started over a fresh database.
#include "TestDatabase.h"
#include "host/data/ClientSQL.h"
#include "host/data/ScopedTransaction.h"
#include "host/framework/ClientPluginBase.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/HostMainInterface.h"
#include "host/framework/HostRegistries.h"
#include "host/framework/HostSession.h"
#include "host/framework/UserAccess.h"
#include "host/rtl/DateTime.h"
#include "plugins/src/generalcalc/_dmCalvaneMain.h"
#include "plugins/src/persons/_dmPluginNWMCalculations.h"
#include "plugins/src/shared/_ContractPayModePeriodData.h"

#include <QElapsedTimer>

#include <memory>

namespace commission_bench {

// Identifier of the plugin base that FEngine is built on.
const QString PersonsModule = QStringLiteral("{14003704-5069-4B18-AA23-A71F76B231C2}");

// Builds a fresh insert statement per call and adds the map's entries as fields in QVariantMap key
// order. Callers use Execute's result as the new row's id, for example to link contracts to the
// model and the payment mode.
inline qint64 Insert(TDatabase& ADb, const QString& ATable, const QVariantMap& AValues) {
  TClientSQL sql(ADb, ATable, csaInsert);
  for (auto it = AValues.begin(); it != AValues.end(); ++it)
    sql.AddField(it.key(), it.value());
  return sql.Execute();
}

// Both data modules over a fresh database, as the unit tests start them: N monthly contracts on a yearly
// model (2024 to 2026) with their commissions of 2025 (ACommissionsPerContract, the first months; every
// tenth contract's without contract).
class TControlBench {
public:
  TControlBench(bool APostgres, int AContracts, int ACommissionsPerContract = 12) {
    // While TestDatabase is constructed, the variable is hidden when APostgres is false, so it
    // uses the file database. The saved value is put back right afterwards for later benches.
    const QByteArray saved = qgetenv("NWM_TEST_PG_URL");
    if (!APostgres)
      qunsetenv("NWM_TEST_PG_URL");
    FTestDb = std::make_unique<TestDatabase>(THostSession::CatalogueFiles());
    qputenv("NWM_TEST_PG_URL", saved);
    FRegistries = std::make_unique<THostRegistries>();
    FMain = IntfPtr<THostMainInterface>(NewInterfaced<THostMainInterface>());
    SetHostMainInterface(FMain.get());
    SetHostDatabase(&Db());
    FUser = std::make_unique<TUserAccess>(Db(), TUserAccess::EnsureUser(Db(), QStringLiteral("bench")));
    TUserAccess::SetCurrent(FUser.get());
    // Runs before the plugin bases and data modules exist, so their startup already sees the
    // committed contracts and commissions.
    Fill(AContracts, ACommissionsPerContract);
    FPersons = IntfPtr<TClientPluginBase>(NewInterfaced<TClientPluginBase>(PersonsModule, nullptr, nullptr, true));
    FCalvane = IntfPtr<TClientPluginBase>(NewInterfaced<TClientPluginBase>(QLatin1String(CalvaneModuleGUID), nullptr, nullptr, true));
    FMain->SetStartupContext({hrmUnattended, false, false});
    FEngine = std::make_unique<TdmPluginNWMCalculations>(FPersons.get());
    FDm = std::make_unique<TdmCalvaneMain>(FCalvane.get());
    // Init, SetLanguage and then AfterStartup are called on the calculation data module in this
    // order. FEngine gets none of these calls here.
    FDm->Init();
    FDm->SetLanguage();
    FDm->AfterStartup();
  }
  // Data modules go before their plugin bases. The current user, host database and main interface
  // are cleared before the objects they point to are freed. The database goes last.
  ~TControlBench() {
    FDm.reset();
    FEngine.reset();
    FCalvane.reset();
    FPersons.reset();
    TUserAccess::SetCurrent(nullptr);
    FUser.reset();
    SetHostDatabase(nullptr);
    SetHostMainInterface(nullptr);
    FMain.reset();
    FRegistries.reset();
    FTestDb.reset();
  }
  TDatabase& Db() { return FTestDb->db(); }
  TdmCalvaneMain& Dm() { return *FDm; }

private:
  // The model, its expected commission and the monthly payment mode are shared by all contracts. m
  // is used as a 2025 month number, with periodfrom on the 1st and valdate on the 5th. Contracts
  // with c % 10 == 9 (9, 19, 29, …) get contractid 0, so with 100 contracts and 12 commissions
  // each, 120 of the 1200 commissions have no contract. Their pnumber "XX-c" never equals the
  // contract's "AB-c".
  void Fill(int AContracts, int ACommissionsPerContract) {
    TDatabase& db = Db();
    TScopedTransaction scope(db);
    const qint64 type = Insert(db, "nwm_payrecordtype", {{"descr", "Courtage"}});
    const qint64 comType = Insert(db, "nwmgc_commissiontypes", {{"descr", "Courtage"}, {"payrecordtypeid", type}, {"isdefault", true}});
    const qint64 model = Insert(db, "nwm_contractpaymodemodels",
                                {{"descr", "yearly"}, {"shipperiodid", 5}, {"usemainsettlement", false}, {"endforecastonstopdate", true}});
    Insert(db, "nwm_cpmexpectedcommissons", {{"contractpaymodemodelid", model}, {"payrecordtypeid", type},
                                             {"repeatmode", int(rmPaymentPeriod)}, {"amountmode", 0}, {"commissionamount", 25.0},
                                             {"validshipperiodid", -1}});
    const qint64 monthly = Insert(db, "nwm_paymentmods", {{"descr", "monthly"}, {"shipperiodid", 1}});
    for (int c = 0; c < AContracts; ++c) {
      const qint64 contract = Insert(db, "nwm_products", {{"pnumber", QStringLiteral("AB-%1").arg(c)}, {"startdate", EncodeDate(2024, 1, 1)},
                                                          {"stopdate", EncodeDate(2026, 12, 31)}, {"contractpaymodemodelid", model},
                                                          {"paymentmodid", monthly}});
      for (int m = 1; m <= ACommissionsPerContract; ++m)
        Insert(db, "nwmgc_commissions", {{"contractid", (c % 10 == 9) ? 0 : contract}, {"commissiontypeid", comType},
                                         {"periodfrom", EncodeDate(2025, m, 1)}, {"valdate", EncodeDate(2025, m, 5)},
                                         {"amount", 25.0}, {"amountincome", 25.0}, {"calcpassid", 1},
                                         {"pnumber", QStringLiteral("XX-%1").arg(c)}});
    }
    scope.Commit();
  }

  std::unique_ptr<TestDatabase> FTestDb;
  std::unique_ptr<THostRegistries> FRegistries;
  IntfPtr<THostMainInterface> FMain;
  std::unique_ptr<TUserAccess> FUser;
  IntfPtr<TClientPluginBase> FPersons, FCalvane;
  std::unique_ptr<TdmPluginNWMCalculations> FEngine;
  std::unique_ptr<TdmCalvaneMain> FDm;
};

// Elapsed time of ATimer in seconds, from its nanosecond count.
inline double Seconds(const QElapsedTimer& ATimer) { return ATimer.nsecsElapsed() / 1e9; }

}  // namespace commission_bench
