/*
 * Builds, for each test, a calculation engine on a fresh database and takes it down again. SetUp
 * opens a test database from the host's catalogue files plus a record-types catalogue and installs
 * the main interface, database and current user as process-wide settings. It then creates the
 * plugin and both data modules, collects their log lines in FLog, and registers a calculation
 * client whose executor runs the body handed to Run and whose gross and career items append each
 * forwarded booking to FReceived. TearDown clears those settings before destroying what they point
 * to. The remaining helpers insert rows through TClientSQL and read rows and log lines back.
 */
#include "EngineTest.h"

#include "host/data/ClientSQL.h"
#include "host/framework/ClientPluginBase.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/HostSession.h"

void EngineTest::SetUp() {
  TestDatabase::EnsureApplication();
  // Log texts that tests compare word for word are expected in English, so the language is fixed
  // here and reset in TearDown.
  TCVBLang::SetLanguageOverride(QStringLiteral("en"));
  // A table of every column kind that a booking record reads, besides the host's and the modules' tables.
  FTestDb = std::make_unique<TestDatabase>(THostSession::CatalogueFiles() +
                                           QStringList{QStringLiteral("tests/plugins/persons/catalogues/recordtypes.json")});
  FRegistries = std::make_unique<THostRegistries>();
  FMain = IntfPtr<THostMainInterface>(NewInterfaced<THostMainInterface>());
  // With English settings, amounts in log lines use a period as decimal separator; tests switch
  // locale through SetFormat.
  FMain->SetFormatSettings(TFormatSettings::English());
  // The host main interface, database and current user are global settings, and they are set
  // before the plugin and data modules are created.
  SetHostMainInterface(FMain.get());
  SetHostDatabase(&db());
  FUser = std::make_unique<TUserAccess>(db(), TUserAccess::EnsureUser(db(), QStringLiteral("tester")));
  TUserAccess::SetCurrent(FUser.get());
  FPlugin = IntfPtr<TClientPluginBase>(
      NewInterfaced<TClientPluginBase>(QStringLiteral("{14003704-5069-4B18-AA23-A71F76B231C2}"), nullptr, nullptr, true));
  FMainDm = std::make_unique<TdmPluginQVNWMMain>(FPlugin.get());
  FCalc = std::make_unique<TdmPluginNWMCalculations>(FPlugin.get());
  // Each log message loses its first 21 characters, the time prefix that TakeLog's callers must
  // not see, and is stored with its log type so TakeErrors can filter it.
  FCalc->OnWriteLog = [this](TdmPluginNWMCalculations*, const QString& AMsg, TLogType AType, TQVCalcErrorJumpType,
                             qint64) { FLog.append({AType, AMsg.mid(21)}); };

  FClient = std::make_unique<TNWMCalcClient>();
  // The caption is the identifier without its first and last character, lower-cased; "{CAREERNEG}"
  // gives "careerneg".
  const auto item = [this](const char* AID, TModuleType AType) {
    TNWMCalcItem* result = FClient->Add();
    result->Identifier = QLatin1String(AID);
    result->Caption = QString::fromLatin1(AID).mid(1, qsizetype(strlen(AID)) - 2).toLower();
    result->ModuleType = AType;
    return result;
  };
  FExecutor = item(Executor, motCalcExecutor);
  FGross = item(Gross, motBruttoCalculation);
  FCareer = item(Career, motCareer);
  FCareerNeg = item(CareerNeg, motCareer);
  // Every executor run records its pass id for LastPass, runs the body stored by Run against the
  // engine's external functions, and answers ExecuteResult.
  FExecutor->OnExecute = [this](TNWMCalcItem*, qint64 ACalcPass, TDateTime, bool& AResult) {
    FLastPass = ACalcPass;
    FBody(ExtFunc());
    AResult = ExecuteResult;
  };
  // Both gross and career handlers record through this lambda; WithStructure is true only when a
  // person structure came along.
  const auto received = [this](TNWMCalcItem* AItem, INWMCalcRecord* ARecord, IPersonStructure* AStruct) {
    FReceived.append({AItem->Identifier, ARecord->Get_ProductDBID(), ARecord->Get_Pay_PayRecordTypeDBID(),
                      ARecord->Get_Pay_Amount(), ARecord->Get_Pay_AmountIncome(), ARecord->Get_Pay_AccountRecDBID(),
                      ARecord->Get_Pay_BruttoRecDBID(), AStruct != nullptr});
  };
  FGross->OnExecuteCalcRecord = [this, received](TNWMCalcItem* AItem, INWMCalcRecord* ARecord, IPersonStructure* AStruct,
                                                 bool& AResult) {
    received(AItem, ARecord, AStruct);
    // Without an OnGross hook the gross item accepts every booking.
    AResult = OnGross ? OnGross(ARecord) : true;
  };
  for (TNWMCalcItem* career : {FCareer, FCareerNeg})
    career->OnExecuteCalcRecord = [this, received](TNWMCalcItem* AItem, INWMCalcRecord* ARecord,
                                                   IPersonStructure* AStruct, bool& AResult) {
      received(AItem, ARecord, AStruct);
      AResult = OnCareer ? OnCareer(ARecord, AStruct) : true;
    };
  // Loaded must come after all items and handlers are set, and registration is asserted so a
  // failing setup stops the test here.
  FClient->Loaded();
  ASSERT_TRUE(FClient->Registered());

  // The base currency and product type made here are the defaults that Contract fills in.
  FCurrency = Currency(QStringLiteral("EUR"), true);
  FProductType = Insert(QStringLiteral("nwm_producttypes"), {{"descr", "Funds"}, {"handler_id", 77}});
}

// Objects go in reverse order of creation; the current user and the host database are unset before
// the objects behind them are destroyed.
void EngineTest::TearDown() {
  FClient.reset();
  FCalc.reset();
  FMainDm.reset();
  FPlugin.reset();
  TUserAccess::SetCurrent(nullptr);
  FUser.reset();
  SetHostDatabase(nullptr);
  SetHostMainInterface(nullptr);
  FMain.reset();
  FRegistries.reset();
  FTestDb.reset();
  TCVBLang::SetLanguageOverride(QString());
}

// Each map entry becomes one field of a single insert; the value Execute answers is what tests use
// as the new row's id.
qint64 EngineTest::Insert(const QString& ASchema, const QVariantMap& AValues) {
  TClientSQL sql(db(), ASchema, csaInsert);
  for (auto it = AValues.begin(); it != AValues.end(); ++it)
    sql.AddField(it.key(), it.value());
  return sql.Execute();
}

// Entries in AValues replace the defaults, so {"startdate", QVariant()} yields a contract with a
// null start date, and any extra key is added as a column.
qint64 EngineTest::Contract(const QString& ANumber, const QVariantMap& AValues) {
  QVariantMap values{{"pnumber", ANumber},    {"prtypeid", FProductType}, {"currencyid", FCurrency},
                     {"customerid", 500},     {"ownerid", 600},           {"startdate", Day1 - 100},
                     {"leverage", 1.0}};
  for (auto it = AValues.begin(); it != AValues.end(); ++it)
    values.insert(it.key(), it.value());
  return Insert(QStringLiteral("nwm_products"), values);
}

qint64 EngineTest::PayRecordType(const QString& ADescr, const QVariantMap& AValues) {
  QVariantMap values = AValues;
  // The description is inserted after the copy, so it overrides a "descr" key in AValues.
  values.insert(QStringLiteral("descr"), ADescr);
  return Insert(QStringLiteral("nwm_payrecordtype"), values);
}

qint64 EngineTest::Currency(const QString& ACode, bool ABase) {
  return Insert(QStringLiteral("currencies"), {{"code", ACode}, {"name", ACode}, {"isbase", ABase}, {"decimals", 2}});
}

qint64 EngineTest::RateStamp(TDateTime AValidFrom, const QMap<qint64, double>& ARates) {
  // One stamp row, then one rate row per currency pointing at it; a currency missing from ARates
  // has no rate under that stamp.
  const qint64 stamp = Insert(QStringLiteral("exratestamps"), {{"validfrom", AValidFrom}});
  for (auto it = ARates.begin(); it != ARates.end(); ++it)
    Insert(QStringLiteral("exrates"), {{"exratestampid", stamp}, {"currencyid", it.key()}, {"rate", it.value()}});
  return stamp;
}

bool EngineTest::Run(const std::function<void(INWMCalcExtFunc&)>& ABody, TDateTime ACalcToDate) {
  FBody = ABody;
  // The executor module is looked up by its identifier and run up to ACalcToDate; its OnExecute
  // then calls the body stored here.
  return Calc().ExecuteCalcModule(Calc().CalcModules().ByModuleID(QLatin1String(Executor)), ACalcToDate, nullptr);
}

QList<QVariantList> EngineTest::Rows(const QString& ASchema, const QStringList& AFields, const QString& AFilterField,
                                     const QVariant& AFilterValue) {
  TClientSQL sql(db(), ASchema, csaSelect);
  for (const QString& field : AFields)
    sql.AddField(field);
  // An empty filter field reads the whole table.
  if (!AFilterField.isEmpty())
    sql.Filters().AddFilter(AFilterField, AFilterValue);
  sql.Execute();
  return sql.Rows();
}

QStringList EngineTest::TakeLog() {
  QStringList lines;
  for (const auto& line : FLog)
    lines.append(line.second);
  // The whole log is cleared, so lines read here are not returned again.
  FLog.clear();
  return lines;
}

QStringList EngineTest::TakeErrors() {
  QStringList lines;
  for (const auto& line : FLog)
    if (line.first == ltError)
      lines.append(line.second);
  // Lines that are not errors are discarded too, not kept for a later TakeLog.
  FLog.clear();
  return lines;
}
