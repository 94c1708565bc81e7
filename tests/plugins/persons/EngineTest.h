#pragma once
// The calculation engine in this process on a fresh database: both persons data modules, a
// calculation client with an executor, a gross item and two career items, and helpers to make
// contracts and pay record types, run a pass and read the rows and log lines it left.
#include "plugins/src/persons/_NWMBookings.h"
#include "plugins/src/persons/_dmPluginNWMCalculations.h"
#include "plugins/src/persons/_dmPluginQVNWMMain.h"

#include "host/calc/NWMCalcClient.h"
#include "host/framework/ClientPluginBase.h"
#include "host/framework/HostMainInterface.h"
#include "host/framework/HostRegistries.h"
#include "host/framework/UserAccess.h"
#include "host/rtl/Format.h"

#include "support/TestDatabase.h"

#include <gtest/gtest.h>

struct TReceived {
  QString ModuleID;
  qint64 ContractID;
  qint64 PayRecordTypeID;
  double Amount;
  double AmountIncome;
  qint64 AccountRecID;
  qint64 BruttoRecID;
  bool WithStructure;
};

class EngineTest : public ::testing::Test {
protected:
  static constexpr const char* Executor = "{EXEC}";
  static constexpr const char* Gross = "{GROSS}";
  static constexpr const char* Career = "{CAREER}";
  static constexpr const char* CareerNeg = "{CAREERNEG}";
  static constexpr TDateTime Day1 = 45000;  // 2023-03-15

  void SetUp() override;
  void TearDown() override;

  TdmPluginNWMCalculations& Calc() { return *FCalc; }
  INWMCalcExtFunc& ExtFunc() { return *FCalc->ExtFunc(); }
  TNWMBookings& Bookings() { return FCalc->Bookings(); }
  TDatabase& db() { return FTestDb->db(); }
  void SetFormat(const TFormatSettings& ASettings) { FMain->SetFormatSettings(ASettings); }

  qint64 Insert(const QString& ASchema, const QVariantMap& AValues);
  // A contract of product type 1 in currency 1, running from Day1 - 100 without stop date.
  qint64 Contract(const QString& ANumber, const QVariantMap& AValues = {});
  qint64 PayRecordType(const QString& ADescr, const QVariantMap& AValues = {});
  qint64 Currency(const QString& ACode, bool ABase = false);
  qint64 RateStamp(TDateTime AValidFrom, const QMap<qint64, double>& ARates);

  // Runs the executor in a pass of its own; ABody books. The answer is the pass's success.
  bool Run(const std::function<void(INWMCalcExtFunc&)>& ABody, TDateTime ACalcToDate = Day1 + 30);
  qint64 LastPass() const { return FLastPass; }

  // Rows of a table, the fields given, in ascending id.
  QList<QVariantList> Rows(const QString& ASchema, const QStringList& AFields,
                           const QString& AFilterField = {}, const QVariant& AFilterValue = {});
  // Log lines written since the last call, without their time prefix.
  QStringList TakeLog();
  QStringList TakeErrors();

  std::unique_ptr<TestDatabase> FTestDb;
  std::unique_ptr<THostRegistries> FRegistries;
  IntfPtr<THostMainInterface> FMain;
  std::unique_ptr<TUserAccess> FUser;
  IntfPtr<TClientPluginBase> FPlugin;
  std::unique_ptr<TdmPluginQVNWMMain> FMainDm;
  std::unique_ptr<TdmPluginNWMCalculations> FCalc;
  std::unique_ptr<TNWMCalcClient> FClient;
  TNWMCalcItem* FExecutor = nullptr;
  TNWMCalcItem* FGross = nullptr;
  TNWMCalcItem* FCareer = nullptr;
  TNWMCalcItem* FCareerNeg = nullptr;
  // What the gross and career items do with a forwarded booking (default: answer True).
  std::function<bool(INWMCalcRecord*)> OnGross;
  std::function<bool(INWMCalcRecord*, IPersonStructure*)> OnCareer;
  bool ExecuteResult = true;  // what the executor answers after its body
  QList<TReceived> FReceived;
  QList<QPair<TLogType, QString>> FLog;
  qint64 FLastPass = -1;
  qint64 FProductType = -1;
  qint64 FCurrency = -1;

private:
  std::function<void(INWMCalcExtFunc&)> FBody;
};
