// Career plans in whole runs: the calcrun executor books 1,000.00 on contract "P-100", its gross item
// forwards the amount as a gross booking whose pay record type names the career plan K1. K1 pays a fixed
// setting, walks the selling partner's upline A -> B -> C -> D by the persons' career levels, forwards to
// K2 (levels by place on the upline), books the overrun rules of its upline and the rest to the company.
#include "CareerOrganisation.h"

namespace {

using namespace career;

TEST_F(CalvaneCareerTest, TheStructureWalkPaysEachLevelItsDifference) {
  StartCase();
  ASSERT_TRUE(Run()) << Log().toStdString();
  EXPECT_EQ(Bookings(), StructureRows) << Log().toStdString();
  double total = 0;
  for (const QString& row : Bookings())
    total += row.section(u' ', 1, 1).toDouble();
  EXPECT_NEAR(total, 1000.0, 1e-9);
  EXPECT_EQ(Texts(), (QStringList{"Fix 5.00% P-100", "Eigen 10.00% P-100", "Diff 12.00% P-100", "Diff 8.00% P-100",
                                  "Diff 2.00% P-100", "Diff 3.00% P-100", "Rest 10.00% P-100", "Rest 4.00% P-100",
                                  "Rest 52.89% P-100"}));
  QStringList history;
  for (const char* row : {"101 1 10", "102 3 22", "103 2 15", "104 4 30"})
    history.append(K1Ident + u' ' + QLatin1String(row));
  for (const char* row : {"101 1 0", "102 2 0", "103 3 2", "104 4 3"})
    history.append(K2Ident + u' ' + QLatin1String(row));
  EXPECT_EQ(History(), history);
  EXPECT_TRUE(Log().contains(QStringLiteral("Forwarding to next career plan: K2"))) << Log().toStdString();

  // Deleting the pass takes every row of it, the level history too.
  ASSERT_TRUE(FRunControl->DeleteCalculation(LastPass()));
  EXPECT_TRUE(Bookings().isEmpty());
  EXPECT_TRUE(History().isEmpty());
}

TEST_F(CalvaneCareerTest, SwingingBackTheReferencePaysOnTheLowerLevel) {
  StartCase([this] { Update(QStringLiteral("nwmgc_careertype"), K1, {{"allowswingbackdiff", 1}}); });
  ASSERT_TRUE(Run()) << Log().toStdString();
  EXPECT_EQ(Bookings(), (QStringList{"300 50.00 11 1 5 - no", "101 95.00 11 0 10 ev no", "102 114.00 11 0 12 uv no",
                                     "104 142.50 11 0 15 uv no", "103 20.00 11 0 2 uv no", "104 30.00 11 0 3 uv no",
                                     "103 54.85 12 1 10 uv yes", "104 21.94 12 1 4 uv yes",
                                     "900 471.71 12 1 47.171 - yes"}));
}

TEST_F(CalvaneCareerTest, GermanTextsFollowTheLanguage) {
  FLanguage = QStringLiteral("de");
  FFormats = TFormatSettings::German();
  StartCase();
  ASSERT_TRUE(Run()) << Log().toStdString();
  EXPECT_EQ(Texts().value(2), QStringLiteral("Diff 12,00% P-100"));
  EXPECT_TRUE(Log().contains(QStringLiteral("Weiterleitung an nächsten Karriereplan: K2"))) << Log().toStdString();
}

// Configurations the walk cannot run stop the run with their message; nothing of the pass stays. One
// session: each case is set, run and taken back.
TEST_F(CalvaneCareerTest, BadConfigurationStopsTheRun) {
  StartCase();
  const auto careerType = [this](qint64 AId, const char* AField, const QVariant& AValue, const QVariant& ABack) {
    return std::pair<std::function<void()>, std::function<void()>>{
        [=, this] { Update(QStringLiteral("nwmgc_careertype"), AId, {{QLatin1String(AField), AValue}}); },
        [=, this] { Update(QStringLiteral("nwmgc_careertype"), AId, {{QLatin1String(AField), ABack}}); }};
  };
  const auto planLevel = [this](int ALevel, const QVariant& AMode) {
    TClientSQL update(Db(), QStringLiteral("nwmgc_careerplan"), csaUpdate);
    update.AddField(QStringLiteral("percentmode"), AMode);
    update.Filters().AddFilter(QStringLiteral("level"), ALevel);
    update.Filters().AddFilter(QStringLiteral("carreertypeid"), K1);
    update.Execute();
  };
  const auto boss = [this](qint64 APerson, qint64 ABoss) {
    TClientSQL update(Db(), QStringLiteral("nwm_persons"), csaUpdate);
    update.AddField(QStringLiteral("bossid"), ABoss);
    update.Filters().AddFilter(QStringLiteral("adressid"), APerson);
    update.Execute();
  };
  const auto levelOfPlan = [this](int AFrom, int ATo) {
    TClientSQL update(Db(), QStringLiteral("nwmgc_careerplan"), csaUpdate);
    update.AddField(QStringLiteral("level"), ATo);
    update.Filters().AddFilter(QStringLiteral("level"), AFrom);
    update.Filters().AddFilter(QStringLiteral("carreertypeid"), K1);
    update.Execute();
  };
  struct TCase {
    const char* Name;
    std::pair<std::function<void()>, std::function<void()>> Change;
    const char* Message;
  };
  const TCase cases[] = {
      {"level mode 0", careerType(K1, "levelmode", 0, 2), "Incorrect or missing \"level mode\" on the career plan"},
      {"level mode 17", careerType(K1, "levelmode", 17, 2), "Incorrect or missing \"level mode\" on the career plan"},
      {"struct mode 2", careerType(K1, "structmode", 2, 0), "Unknown StructureMode!"},
      {"pay value source 3", careerType(K1, "payvaluesource", 3, 0), "not implemented PayValueSource!"},
      {"destination 0", careerType(K1, "overrun_destpersontype", 0, 3), "Incorrect or missing target person (booking for)"},
      {"upline percent mode 10", {[=] { planLevel(3, 10); }, [=] { planLevel(3, 0); }}, "PercentMode not implemented yet!"},
      {"missing plan level", {[=] { levelOfPlan(4, 5); }, [=] { levelOfPlan(5, 4); }},
       "No entry for level 4 in career plan 'K1' (person: Partner D)"},
      {"forward cycle", careerType(K2, "fwdcareertype", K1, 0),
       "Forwarding between career plans leads back to a career plan of the chain: K1 -> K2 -> K1"},
      {"boss cycle", {[=] { boss(D, B); }, [=] { boss(D, 0); }},
       "The person structure holds a cycle: 'Partner B' (int. address no.: 102) is their own boss"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Change.first();
    EXPECT_FALSE(Run());
    const QString log = LogOf(LastPass()).join(u'\n');
    EXPECT_TRUE(log.contains(QLatin1String(c.Message))) << log.toStdString();
    EXPECT_TRUE(Bookings().isEmpty());
    EXPECT_TRUE(History().isEmpty());
    c.Change.second();
  }
  for (const QString& state : Rows(QStringLiteral("nwm_calcpasses"), {"calcpassstateid"}))
    EXPECT_EQ(state, QStringLiteral("2"));
  // Taken back, the organisation runs again.
  ASSERT_TRUE(Run()) << Log().toStdString();
  EXPECT_EQ(Bookings(), StructureRows);
}

// The command line books the same rows.
TEST_F(CalvaneCareerTest, TheCommandLineBooksTheStructureCase) {
  StartCase();
  FRunControl.reset();
  FSession.reset();
  QStringList args{"--db", FTestDb->Url(), "--language", "en", "--user", "tester", "--no-default-modules"};
  for (const char* module : {"plugins/PertrixServer.so", "plugins/CalvaneServer.so", "tests/plugins/CalcRunExecutorModule.so",
                             "tests/plugins/CalcRunForwardModule.so"})
    args << QStringLiteral("--module") << BuildPath(QLatin1String(module));
  const THostProgramRun run =
      RunHostProgram(QStringLiteral("nwmhost"), args + QStringList{"calc", "--to", "2023-03-31", "--module", "RUNEXEC"});
  ASSERT_EQ(run.ExitCode, 0) << run.Out.toStdString() << run.Err.toStdString();
  EXPECT_TRUE(run.Out.contains(QStringLiteral("Forwarding to next career plan: K2"))) << run.Out.toStdString();
  THostOptions options;
  options.DatabaseUrl = FTestDb->Url();
  for (const char* module : {"plugins/PertrixServer.so", "plugins/CalvaneServer.so"})
    options.Modules.append(BuildPath(QLatin1String(module)));
  FSession = std::make_unique<THostSession>(options);
  FSession->LoadModules();
  FSession->OpenDatabase(false);
  EXPECT_EQ(Bookings(), StructureRows);
}

// Two persons, A (start: EV 10 %, UV 4 %) and B (upline: EV 30 %, UV 18 %), both plan rows in one percent
// mode, base 1,000.00: what each mode pays them.
TEST_F(CalvaneCareerTest, EachPercentModeSelectsAndSubtractsItsValues) {
  StartCase([this] {
    for (const char* table : {"nwmgc_careerplan", "nwmgc_careerfixedsettings", "nwmgc_carreeroverrun"}) {
      TClientSQL remove(Db(), QLatin1String(table), csaDelete);
      remove.Execute();
    }
    Update(QStringLiteral("nwmgc_careertype"), K1, {{"fwdcareertype", 0}, {"maxdeep", 2}});
    Insert(QStringLiteral("nwmgc_careerplan"), {{"carreertypeid", K1}, {"level", 1}, {"percent", 10.0}, {"percentuv", 4.0}});
    Insert(QStringLiteral("nwmgc_careerplan"), {{"carreertypeid", K1}, {"level", 3}, {"percent", 30.0}, {"percentuv", 18.0}});
  });
  const char* const expected[] = {"100/200", "100/260", "40/140", "40/180", "40/200",
                                  "40/260",  "100/140", "100/300", "100/180", "100/80"};
  for (int mode = 0; mode <= 9; ++mode) {
    SCOPED_TRACE(mode);
    TClientSQL update(Db(), QStringLiteral("nwmgc_careerplan"), csaUpdate);
    update.AddField(QStringLiteral("percentmode"), mode);
    update.Execute();
    ASSERT_TRUE(Run()) << Log().toStdString();
    const QStringList rows = Bookings();
    ASSERT_EQ(rows.size(), 3) << rows.join(u'\n').toStdString();
    EXPECT_EQ(rows[0].section(u' ', 1, 1).toDouble(), QString::fromLatin1(expected[mode]).section(u'/', 0, 0).toDouble());
    EXPECT_EQ(rows[1].section(u' ', 1, 1).toDouble(), QString::fromLatin1(expected[mode]).section(u'/', 1, 1).toDouble());
    EXPECT_TRUE(Log().contains(QStringLiteral("Max. structure depth (2) reached.")));
    ASSERT_TRUE(FRunControl->DeleteCalculation(LastPass()));
  }
}

// Level mode "Formula": the script's answer is the EV percentage, its var arguments the UV percentage and
// the percent mode; no level, no history.
TEST_F(CalvaneCareerTest, AFormulaScriptGivesPercentagesAndMode) {
  StartCase([this] {
    Update(QStringLiteral("nwmgc_careertype"), K1, {{"levelmode", 6}, {"fwdcareertype", 0}, {"scriptdata", R"(
function GetCareerPercent(var PercentUV: Double; var PercentMode: Integer): Double;
begin
  PercentUV := 7;
  PercentMode := 1;
  if Calculation.SalesPartnerDBID > 0 then
    Result := 12.5
  else
    Result := 0;
end;

begin
end.
)"}});
  });
  ASSERT_TRUE(Run()) << Log().toStdString();
  // A: 12.5 % of 950; above it EV 12.5 less A's UV 7 = 5.5 % each (no level: A stays the reference).
  EXPECT_EQ(Bookings().mid(1, 4), (QStringList{"101 118.75 11 0 12.5 ev no", "102 52.25 11 0 5.5 uv no",
                                               "103 52.25 11 0 5.5 uv no", "104 52.25 11 0 5.5 uv no"}))
      << Log().toStdString();
  EXPECT_TRUE(History().isEmpty());

  // A contract agreement adds to the script's answer: A 12.5 + 2 %; B's difference to A's UV stays.
  ASSERT_TRUE(FRunControl->DeleteCalculation(LastPass()));
  Insert(QStringLiteral("nwmgc_carrerspecialagreements"),
         {{"sellingpartnerid", A}, {"carreertypeid", K1},
          {"contractid", Rows(QStringLiteral("nwm_products"), {"id"}).value(0).toLongLong()}, {"diffev", 2.0}});
  ASSERT_TRUE(Run()) << Log().toStdString();
  EXPECT_EQ(Bookings().mid(1, 2), (QStringList{"101 137.75 11 0 14.5 ev no", "102 52.25 11 0 5.5 uv no"})) << Log().toStdString();
}

// A career script that does not compile keeps its item from runs with the compiler's position; a booking
// that reaches it fails the pass, and nothing of the pass stays.
TEST_F(CalvaneCareerTest, AScriptThatDoesNotCompileFailsThePass) {
  StartCase([this] {
    Update(QStringLiteral("nwmgc_careertype"), K2, {{"levelmode", 6}, {"scriptdata", "begin\n  x := ;\nend."}});
  });
  EXPECT_FALSE(Run());
  const QString log = Log();
  EXPECT_TRUE(log.contains(QStringLiteral("K2"))) << log.toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("2:"))) << log.toStdString();
  EXPECT_TRUE(Bookings().isEmpty());
  EXPECT_TRUE(History().isEmpty());
  EXPECT_EQ(Rows(QStringLiteral("nwm_calcpasses"), {"calcpassstateid"}), QStringList{"2"});

  FRunControl.reset();
  FSession.reset();
  const THostProgramRun run = RunHostProgram(
      QStringLiteral("nwmhost"), {"--db", FTestDb->Url(), "--language", "en", "--user", "tester", "--no-default-modules",
                                  "--module", BuildPath(QStringLiteral("plugins/PertrixServer.so")), "--module",
                                  BuildPath(QStringLiteral("plugins/CalvaneServer.so")), "modules"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  const QString line = run.Out.split(u'\n').filter(K2Ident).value(0);
  EXPECT_TRUE(line.contains(QStringLiteral("bad configuration"))) << run.Out.toStdString();
  EXPECT_TRUE(line.contains(QStringLiteral("2:"))) << run.Out.toStdString();
}

// Volume level modes read the engine's sums: the own investment (3), the investment of the person and
// its whole downline (4: D's sum holds A's and E's contracts) and the account balance (11), each found in
// the plan's bands. E owns a second contract, booked after A's.
TEST_F(CalvaneCareerTest, VolumeModesReadTheEnginesSums) {
  StartCase([this] {
    Insert(QStringLiteral("nwm_products"), {{"pnumber", "P-200"},
                                            {"prtypeid", FFixture->Fund},
                                            {"ownerid", E},
                                            {"currencyid", FFixture->Eur},
                                            {"leverage", 1.0},
                                            {"startdate", TCalcRunFixture::Day - 60}});
    Update(QStringLiteral("nwmgc_careertype"), K1, {{"ignoremissinglevels", 1}, {"fwdcareertype", 0}, {"allowoverpay", 1}});
    // Stored career levels would stand for fixed levels.
    for (const char* table : {"nwmgc_careerplan", "nwm_personcarreerlevels"}) {
      TClientSQL remove(Db(), QLatin1String(table), csaDelete);
      remove.Execute();
    }
    for (const auto& [level, inv] : {std::pair{1, 500.0}, {2, 1500.0}, {3, 0.0}})
      Insert(QStringLiteral("nwmgc_careerplan"), {{"carreertypeid", K1}, {"level", level}, {"inv", inv}, {"percent", 5.0 * level}});
  });
  const struct {
    int Mode;
    QStringList Lines;
  } cases[] = {
      {3, {"Person 'Partner A' has an own investment of 1,000.00", "Person 'Partner A' is calculated with level 2",
           "Person 'Partner E' has an own investment of 1,000.00", "Person 'Partner D' has an own investment of 0.00"}},
      {4, {"Person 'Partner D' has a structure investment of 1,000.00", "Person 'Partner D' has a structure investment of 2,000.00",
           "Person 'Partner D' is calculated with level 3", "Person 'Partner E' has a structure investment of 1,000.00"}},
      {11, {"Person 'Partner A' has an account balance of 0.00", "Person 'Partner A' is calculated with level 1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Mode);
    Update(QStringLiteral("nwmgc_careertype"), K1, {{"levelmode", c.Mode}});
    ASSERT_TRUE(Run()) << Log().toStdString();
    const QString log = Log();
    for (const QString& line : c.Lines)
      EXPECT_TRUE(log.contains(line)) << line.toStdString() << "\n" << log.toStdString();
    ASSERT_TRUE(FRunControl->DeleteCalculation(LastPass()));
  }
}

}  // namespace
