/*
 * Test base for the trading modules' calculations. Start creates a fresh test database, loads the
 * engine library and two trading modules into a host session, and seeds the organisation inside a
 * system access scope. It then starts the modules and fetches the calc run control. Organisation
 * calls the subclass's Contracts after writing currencies, pay record types and people, so those
 * ids are set when Contracts runs. Run executes one calc item up to the end of Day; Rows, Bookings
 * and Log read back what the runs wrote.
 */
#pragma once
// A host session over the persons module's engine and the trading modules, as the host loads them, with
// an organisation of its own: base EUR, 1 EUR = 2 CHF; a seller; pay record types for results and
// commissions; a trader.
#include "host/data/AccessScope.h"
#include "host/calc/INWMCalcRunControl.h"
#include "host/data/ClientSQL.h"
#include "host/framework/GlobalSettings.h"
#include "host/framework/HostMainInterface.h"
#include "host/framework/HostSession.h"
#include "host/framework/MainInterface.h"
#include "host/framework/MappedLibraries.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Format.h"

#include "support/TestDatabase.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <functional>
#include <memory>

// Lets gtest print QStrings in quotes in its failure messages.
inline void PrintTo(const QString& AText, std::ostream* AOut) { *AOut << '"' << AText.toStdString() << '"'; }

constexpr double Day = 45016;  // 2023-03-31
// The last moment of Day, so a run up to CalcTo includes everything dated Day.
constexpr double CalcTo = Day + 0.99999999;

class TTradingSessionTest : public ::testing::Test {
protected:
  void SetUp() override { TestDatabase::EnsureApplication(); }
  // Released in the reverse order of creation: the run control, then the session, then the
  // database the session opened.
  void TearDown() override {
    FRunControl.reset();
    FSession.reset();
    FTestDb.reset();
  }

  // Loads the engine and the trading modules, writes the organisation, lets APrepare change it, starts.
  void Start(const std::function<void()>& APrepare = {}) {
    FTestDb = std::make_unique<TestDatabase>();
    THostOptions options;
    options.DatabaseUrl = FTestDb->Url();
    options.Modules = {BuildPath(EngineLibrary()), BuildPath(QStringLiteral("plugins/Forexa.so")),
                       BuildPath(QStringLiteral("plugins/Pecuma.so"))};
    options.Language = QStringLiteral("en");
    options.UserLogin = QStringLiteral("tester");
    FSession = std::make_unique<THostSession>(options);
    // Fixes the session's number and date formats regardless of the machine's locale.
    FSession->Main().SetFormatSettings(TFormatSettings::English());
    const QStringList errors = FSession->LoadModules();
    // A fatal assertion only returns from Start, so callers wrap Start in ASSERT_NO_FATAL_FAILURE
    // to stop the test.
    ASSERT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    FSession->OpenDatabase(true);
    {
      TSystemAccessScope seeding;  // the rows the test starts from, written before anybody logs in
      Organisation();
      if (APrepare)
        APrepare();
    }
    const QStringList started = FSession->StartModules();
    ASSERT_TRUE(started.isEmpty()) << started.join(u'\n').toStdString();
    void* obj = nullptr;
    // Asked for only after StartModules has succeeded.
    ASSERT_TRUE(HostMainInterface()->GetPluginInterface(INWMCalcRunControl::IID, &obj));
    FRunControl = IntfPtr<INWMCalcRunControl>::adopt(static_cast<INWMCalcRunControl*>(obj));
  }

  // The persons module's build that carries the engine.
  virtual QString EngineLibrary() const { return QStringLiteral("plugins/PertrixServer.so"); }
  TDatabase& Db() { return FSession->Database(); }
  qint64 Insert(const QString& ATable, const QVariantMap& AValues) {
    TClientSQL sql(Db(), ATable, csaInsert);
    for (auto it = AValues.begin(); it != AValues.end(); ++it)
      sql.AddField(it.key(), it.value());
    return sql.Execute();
  }
  void Update(const QString& ATable, qint64 AID, const QVariantMap& AValues) {
    TClientSQL sql(Db(), ATable, csaUpdate);
    for (auto it = AValues.begin(); it != AValues.end(); ++it)
      sql.AddField(it.key(), it.value());
    sql.Filters().AddFilter(QStringLiteral("id"), AID);
    sql.Execute();
  }

  void Organisation() {
    // EUR is the base currency. The one rate stamp, valid from 90 days before Day, rates CHF at
    // 2.0.
    Eur = Insert("currencies", {{"code", "EUR"}, {"name", "Euro"}, {"isbase", true}, {"pipfactor", 10000.0}});
    Chf = Insert("currencies", {{"code", "CHF"}, {"name", "Franc"}, {"isbase", false}});
    const qint64 stamp = Insert("exratestamps", {{"validfrom", Day - 90}, {"descr", "Q1"}});
    Insert("exrates", {{"exratestampid", stamp}, {"currencyid", Chf}, {"rate", 2.0}});
    TGlobalSettings(Db()).WriteString(QStringLiteral("NWM"), QStringLiteral("VPAss"), QStringLiteral("1"));
    Result = Insert("nwm_payrecordtype", {{"descr", "Trade result"}});
    Commission = Insert("nwm_payrecordtype", {{"descr", "Company commission"}});
    TraderCommission = Insert("nwm_payrecordtype", {{"descr", "Trader commission"}});
    Seller = Insert("adresses", {{"firstname", "Sam"}, {"name", "Seller"}});
    // Makes Sam a person with bossid 0: the seller whom Contract makes each contract's owner.
    Insert("nwm_persons", {{"adressid", Seller}, {"bossid", 0}, {"ptypeid", 1}});
    Trader = Insert("adresses", {{"firstname", "Tom"}, {"name", "Trader"}});
    Contracts();
  }
  // The product types and contracts each module settles.
  virtual void Contracts() = 0;
  // Opens a contract 60 days before Day with one "deposit" booking of AValue (and AShares) 30 days
  // before Day, under the trade result type. Answers the contract's id.
  qint64 Contract(const char* ANumber, qint64 AProductType, qint64 ACurrency, double ALeverage, double AValue,
                  double AShares = 0) {
    const qint64 id = Insert("nwm_products", {{"pnumber", ANumber}, {"prtypeid", AProductType}, {"ownerid", Seller},
                                              {"currencyid", ACurrency}, {"leverage", ALeverage}, {"startdate", Day - 60}});
    Insert("nwm_productaccountrecords", {{"productid", id}, {"payrecordtypeid", Result}, {"valdate", Day - 30},
                                         {"amount", AValue}, {"shares", AShares}, {"descr", "deposit"}});
    return id;
  }

  // Runs one calc item through the end of Day; true when the run control reports success.
  bool Run(const QString& AItem) { return FRunControl->ExecuteCalcModules({AItem}, CalcTo); }
  // A run that must fail: why it failed, from the exception the run ends with or from its log.
  QString Failure(const QString& AItem) {
    // An exception's message takes precedence; a run that only returns false is explained by the
    // whole calc log.
    try {
      if (Run(AItem))
        return QStringLiteral("<the run succeeded>");
    } catch (const Exception& e) {
      return e.Message();
    }
    return Log();
  }
  qint64 LastPass() {
    const QStringList passes = Rows("nwm_calcpasses", {"id"});
    // Rows come in id order, so the last one is the newest pass; -1 when no pass has run.
    return passes.isEmpty() ? -1 : passes.last().toLongLong();
  }
  // The rows of a table in id order, fields joined by " ", floats to the cent.
  QStringList Rows(const QString& ATable, const QStringList& AFields, const QString& AFilterField = {},
                   const QVariant& AFilterValue = {}) {
    TClientSQL sql(Db(), ATable, csaSelect);
    for (const QString& field : AFields)
      sql.AddField(field);
    if (!AFilterField.isEmpty())
      sql.Filters().AddFilter(AFilterField, AFilterValue);
    sql.Execute();
    QStringList rows;
    for (const QVariantList& row : sql.Rows()) {
      QStringList values;
      for (const QVariant& value : row)
        values.append(value.isNull() ? QStringLiteral("-")
                      : value.typeId() == QMetaType::Double ? QString::number(value.toDouble(), 'f', 2)
                                                            : value.toString());
      rows.append(values.join(u' '));
    }
    return rows;
  }
  QStringList Bookings(const QString& ATable, const QStringList& AFields) {
    // Only the rows written by the last pass; with no pass, the filter asks for calcpassid -1.
    return Rows(ATable, AFields, QStringLiteral("calcpassid"), LastPass());
  }
  QString Log() {
    // Every log line, from all passes, joined with newlines.
    TClientSQL sql(Db(), QStringLiteral("nwm_calclog"), csaSelect);
    sql.AddField(QStringLiteral("logmessage"));
    sql.Execute();
    QStringList lines;
    for (const QVariantList& row : sql.Rows())
      lines.append(row[0].toString());
    return lines.join(u'\n');
  }
  QString N(qint64 AID) const { return QString::number(AID); }

  std::unique_ptr<TestDatabase> FTestDb;
  std::unique_ptr<THostSession> FSession;
  IntfPtr<INWMCalcRunControl> FRunControl;
  // -1 until Organisation sets them.
  qint64 Eur = -1, Chf = -1, Result = -1, Commission = -1, TraderCommission = -1, Seller = -1, Trader = -1;
};
