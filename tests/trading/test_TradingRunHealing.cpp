// A client's run with the trading items killed after each of its passes, healed by nwmhost, which loads the
// persons module and the commission executor but not the trading modules: the passes are removed by what
// each pass row keeps of its undo, and the runs after it book what the same runs book where none was killed.
#include "TradingSession.h"
#include "host/apps/HostProgram.h"
#include "host/data/DbConnection.h"
#include "host/framework/UserAccess.h"

#include <QElapsedTimer>
#include <QRegularExpression>

namespace {
const QString ForexItem = QStringLiteral("{49289F7B-2126-442B-8A0C-B0464530897E}");
const QString PercentItem = QStringLiteral("{1BD1550F-C5F0-49EE-8312-CA10979D0AF6}");

// A forex trade T-1 over contracts C1 (EUR) and C2 (CHF), a percent result R-1 over P1; the calculation
// test module's executor EXEC1 stands for the commission executor, which nwmhost loads.
class TradingRunHealingTest : public TTradingSessionTest {
protected:
  void Contracts() override {
    const qint64 fx = Insert("nwm_producttypes", {{"descr", "FX"}, {"dbschema", "nwm_products"}, {"bkdmode", 0}, {"currencyid", Eur},
                                                  {"calc_module", ForexItem}, {"companypip", 2.0},
                                                  {"payrecordtypeid", Commission}, {"bookingmode", 1}});
    Contract("C1", fx, Eur, 1.0, 10000);
    Contract("C2", fx, Chf, 2.0, 20000);
    for (const auto& [key, value] : {std::pair{"TRWPT", N(Result)}, {"PMTD", QStringLiteral("%TICKETNR%")}, {"CM", QStringLiteral("2")}})
      TGlobalSettings(Db()).WriteString(QStringLiteral("Forex"), QLatin1String(key), value);
    Insert("forex_trades", {{"descr", "T-1"}, {"producttypeid", fx}, {"currencyid", Eur}, {"exratestampid", 0},
                            {"tradedate", Day - 10}, {"tradeenddate", Day - 2}, {"handlerid", Trader}, {"sideid", 1},
                            {"exrate1", 1.1}, {"exrate2", 1.105}, {"dealedvol", 60000.0}});
    const qint64 percent = Insert("nwm_producttypes", {{"descr", "PCM"}, {"dbschema", "nwm_products"}, {"currencyid", Eur},
                                                       {"calc_module", PercentItem}});
    Contract("P1", percent, Eur, 1.0, 5000);
    Insert("pcm_calcsettings", {{"producttypeid", percent}, {"validprcfrom", -100.0}, {"validprcto", 100.0}, {"percentmode", 0},
                                {"percent", 100.0}, {"payrecordtypeid", Commission}, {"bookingmode", 1}});
    Insert("pcm_bookings", {{"descr", "R-1"}, {"valdate", Day - 1}, {"percentval", 2.0}, {"producttypeid", percent}});
    TUserAccess::AddUser(Db(), QStringLiteral("tester"), true);
  }

  // The organisation on a fresh database, with the test module's tables; the session is closed again.
  void Prepare() {
    Start();
    ASSERT_FALSE(HasFatalFailure());
    FRunControl.reset();
    FSession.reset();
    const THostProgramRun init = Nwmhost(true, {"init"});
    ASSERT_EQ(init.ExitCode, 0) << init.Err.toStdString();
    FDb = FTestDb->OpenAnother({QStringLiteral("host/framework/catalogue/framework.json")});
  }
  void TearDown() override {
    FDb.reset();
    TTradingSessionTest::TearDown();
  }
  QStringList Args(bool ATrading) const {
    QStringList args{"--db", FTestDb->Url(), "--language", "en", "--user", "tester", "--no-default-modules",
                     "--module", BuildPath(QStringLiteral("plugins/PertrixServer.so"))};
    if (ATrading)
      args << "--module" << BuildPath(QStringLiteral("plugins/Forexa.so")) << "--module" << BuildPath(QStringLiteral("plugins/Pecuma.so"));
    return args << "--module" << BuildPath(QStringLiteral("tests/plugins/CalcTestModule.so"));
  }
  // nwmhost with or without the trading modules (as the client loads them, or as the server does).
  THostProgramRun Nwmhost(bool ATrading, const QStringList& AArgs) { return RunHostProgram(QStringLiteral("nwmhost"), Args(ATrading) + AArgs); }
  void Items(const QString& AItems) {
    TGlobalSettings(*FDb).WriteString(QStringLiteral("CALCTEST"), QStringLiteral("CLIENT0"), AItems);
  }
  // The rows of a read of AColumns columns, values joined by " ", floats to the cent.
  QStringList Select(const QString& ASql, int AColumns = 1) {
    QStringList rows;
    FDb->Connection().Select(ASql, {}, [&](const TDbRow& ARow) {
      QStringList values;
      for (int i = 0; i < AColumns; ++i)
        values.append(ARow.value(i).typeId() == QMetaType::Double ? QString::number(ARow.value(i).toDouble(), 'f', 2)
                                                                  : ARow.value(i).toString());
      rows.append(values.join(u' '));
    });
    return rows;
  }
  // What the booking tables hold, what is settled and which passes stand, without the ids.
  QStringList Totals() {
    return Select("SELECT COUNT(*), SUM(amount) FROM nwm_productaccountrecords", 2) +
           Select("SELECT COUNT(*), SUM(amount_brutto) FROM nwm_productbruttorecords", 2) +
           Select("SELECT COUNT(*), SUM(bkdsum), SUM(pipwin) FROM forex_trades WHERE calcpassid <> 0", 3) +
           Select("SELECT COUNT(*) FROM pcm_bookings WHERE calcpassid <> 0") +
           Select("SELECT COUNT(*) FROM calctest_sources WHERE calcpassid <> 0") +
           Select("SELECT calcmodule FROM nwm_calcpasses WHERE calcpassstateid = 1 ORDER BY id");
  }
  QStringList Calc(bool ATrading, const char* ATo, const QStringList& AItems) {
    QStringList args{"calc", "--to", QLatin1String(ATo)};
    for (const QString& item : AItems)
      args << "--module" << item;
    const THostProgramRun run = Nwmhost(ATrading, args);
    EXPECT_EQ(run.ExitCode, 0) << run.Out.toStdString() << run.Err.toStdString();
    static const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d: "), QRegularExpression::MultilineOption);
    return QString(run.Out).remove(stamp).split(u'\n', Qt::SkipEmptyParts);
  }

  std::unique_ptr<TDatabase> FDb;
};

// Each case: the client's request of the commission executor and both trading items killed after the
// passes named (a waiting executor after them holds the run until it is killed), the server's next run of
// the commission executor, then the client's run of the trading items a month later.
TEST_F(TradingRunHealingTest, AClientRunKilledAfterAnyPassIsHealedByTheServerWithoutTheTradingModules) {
  const QString exec1 = QStringLiteral("EXEC1");
  const struct {
    const char* Name;
    QStringList Left;  // the passes the killed run committed; none: nothing killed
  } cases[] = {
      {"undisturbed", {}},
      {"after the commission pass", {exec1}},
      {"after the forex pass", {exec1, ForexItem}},
      {"after the percent-earnings pass", {exec1, ForexItem, PercentItem}},
      {"after the trading passes alone", {ForexItem, PercentItem}},
  };
  QStringList undisturbed, undisturbedFirstDay;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Prepare();
    ASSERT_FALSE(HasFatalFailure());
    if (!c.Left.isEmpty()) {
      Items(QStringLiteral("EXEC1 executor 100; WAIT executor 900 wait=120000"));
      QStringList args{"calc", "--to", "2023-03-31"};
      for (const QString& item : c.Left + QStringList{"WAIT"})
        args << "--module" << item;
      QProcess killed;
      killed.start(BuildPath(QStringLiteral("bin/nwmhost")), Args(true) + args);
      killed.closeWriteChannel();
      ASSERT_TRUE(killed.waitForStarted(10000));
      QString out;
      QElapsedTimer waited;
      waited.start();
      while (!out.contains(QLatin1String("WAIT books pass")) && waited.elapsed() < 60000 && killed.state() == QProcess::Running) {
        killed.waitForReadyRead(200);
        out += QString::fromUtf8(killed.readAllStandardOutput());
      }
      ASSERT_TRUE(out.contains(QLatin1String("WAIT books pass"))) << out.toStdString() << killed.readAllStandardError().toStdString();
      killed.kill();
      killed.waitForFinished(10000);
      ASSERT_EQ(Select("SELECT calcmodule FROM nwm_calcpasses WHERE calcpassstateid = 1 ORDER BY id"), c.Left);
    }

    // The server's run: the killed run's passes go first, the trading ones by what their rows keep.
    Items(QStringLiteral("EXEC1 executor 100"));
    const QStringList heal = Calc(false, "2023-03-31", {exec1});
    if (!c.Left.isEmpty()) {
      ASSERT_FALSE(heal.isEmpty());
      EXPECT_TRUE(heal.first().startsWith(QLatin1String("The calculation run up to 2023-03-31 started by tester at "))) << heal.first().toStdString();
      for (const QString& item : {ForexItem, PercentItem})
        EXPECT_EQ(heal.filter(QStringLiteral("The calculation module %1 is not loaded: its rows are reset as the pass recorded it").arg(item)).size(),
                  c.Left.count(item))
            << heal.join(u'\n').toStdString();
    }
    EXPECT_EQ(Select("SELECT calcmodule FROM nwm_calcpasses WHERE calcpassstateid = 1 ORDER BY id"), QStringList{exec1});
    const QStringList firstDay = Totals();

    // The client's run of the trading items settles them once.
    Calc(true, "2023-04-30", {ForexItem, PercentItem});
    const QStringList totals = Totals();
    if (c.Left.isEmpty()) {
      undisturbed = totals;
      undisturbedFirstDay = firstDay;
      EXPECT_EQ(totals.mid(2, 3), QStringList({"1 30000.00 50.00", "1", "1"})) << totals.join(u'\n').toStdString();
      // The server deletes the trading run without the trading modules too: the trades and results are open again.
      const QString percentPass = Select("SELECT MAX(id) FROM nwm_calcpasses").value(0);
      const THostProgramRun deleted = Nwmhost(false, {"delete-pass", percentPass});
      EXPECT_EQ(deleted.ExitCode, 0) << deleted.Out.toStdString() << deleted.Err.toStdString();
      EXPECT_EQ(Totals(), firstDay);
    } else {
      EXPECT_EQ(firstDay, undisturbedFirstDay);
      EXPECT_EQ(totals, undisturbed);
    }
    FDb.reset();
  }
}
}  // namespace
