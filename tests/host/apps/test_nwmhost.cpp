// nwmhost as a user runs it: the first command of the README, a second start, and bad command lines.
#include "host/apps/HostProgram.h"

#include "host/data/ClientSQL.h"
#include "host/data/DbConnection.h"
#include "host/rtl/DateTime.h"
#include "support/TestDatabase.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

namespace {

// Runs init twice on one fresh database and then "modules". The first init, with --verbose, must
// report a created table, list it with its row count, and name the server and data modules it
// loaded. The second must report the database current and print no table list. "modules" then
// lists the rights and menu entries that init registered.
TEST(nwmhost, InitCreatesTheDatabaseWithThePersonsModuleAndASecondRunFindsItUpToDate) {
  TestDatabase::EnsureApplication();
  TestDatabase testDb;
  const THostProgramRun first = RunHostProgram(QStringLiteral("nwmhost"), {QStringLiteral("--db"), testDb.Url(), QStringLiteral("init"),
                                                                           QStringLiteral("--verbose")});
  ASSERT_EQ(first.ExitCode, 0) << first.Err.toStdString();
  EXPECT_TRUE(first.Out.contains(QStringLiteral("created table nwm_stornoruleitems"))) << first.Out.toStdString();
  // The run of spaces between the table name and "0 rows" is matched exactly, so a change in the
  // width of the table list's name column fails this check.
  EXPECT_TRUE(first.Out.contains(QStringLiteral("nwm_stornoruleitems                  0 rows"))) << first.Out.toStdString();
  EXPECT_TRUE(first.Out.contains(QStringLiteral("PertrixServer \"Finanzvertrieb\""))) << first.Out.toStdString();
  EXPECT_TRUE(first.Out.contains(QStringLiteral("data modules: TdmPluginQVNWMMain, TdmPluginNWMCalculations"))) << first.Out.toStdString();

  const THostProgramRun second = RunHostProgram(QStringLiteral("nwmhost"), {QStringLiteral("--db"), testDb.Url(), QStringLiteral("init")});
  EXPECT_EQ(second.ExitCode, 0) << second.Err.toStdString();
  EXPECT_TRUE(second.Out.contains(QStringLiteral("Database is up to date"))) << second.Out.toStdString();
  // " rows\n" only appears in the --verbose table list, so its absence shows that a run without
  // --verbose prints none.
  EXPECT_FALSE(second.Out.contains(QStringLiteral(" rows\n"))) << "the table list is --verbose's";

  // --language en selects the English captions for the menu line at the end; each rights line
  // carries both languages whatever the language, as the lines below expect.
  const THostProgramRun modules = RunHostProgram(QStringLiteral("nwmhost"), {QStringLiteral("--db"), testDb.Url(), QStringLiteral("--language"),
                                                                             QStringLiteral("en"), QStringLiteral("modules")});
  EXPECT_EQ(modules.ExitCode, 0) << modules.Err.toStdString();
  // The forms' rights, the module's own, and the data import's: each grantable, captioned in both languages.
  EXPECT_TRUE(modules.Out.contains(QStringLiteral("rights: 1 2 3 4 5 6 7 8 9 11 100 101 102 104"))) << modules.Out.toStdString();
  // Each line is matched whole, including the padding after the right's name, so the column layout
  // of the rights list is part of what is checked.
  for (const char* line : {"PertrixServer/4        Vertrieb/Abrechnung / Sales/Calculation",
                           "PertrixServer/112      Schreibzugriff auf Berater-Konten / Write access to sales person accounts",
                           "DataImport/100         Daten importieren / Import data"})
    EXPECT_TRUE(modules.Out.contains(QLatin1String(line))) << line << modules.Out.toStdString();
  EXPECT_TRUE(modules.Out.contains(QStringLiteral("menu: Sales / Premium invoices (TfrmPluginPremiumInvoices)"))) << modules.Out.toStdString();
}

// Adds one row through TClientSQL in insert mode, with one AddField per map entry, and returns
// what Execute returns; the callers use that value as the new row's id. A QVariantMap iterates in
// key order, so the fields are added in alphabetical order of their names, not in the order
// written at the call.
qint64 Insert(TDatabase& ADb, const QString& ATable, const QVariantMap& AValues) {
  TClientSQL sql(ADb, ATable, csaInsert);
  for (auto it = AValues.begin(); it != AValues.end(); ++it)
    sql.AddField(it.key(), it.value());
  return sql.Execute();
}

TEST(nwmhost, PeriodsPrintsAContractsPremiumPeriodsOrTheOneHoldingADate) {
  TestDatabase::EnsureApplication();
  TestDatabase testDb;
  // init has to create the tables before the TDatabase below opens a second connection and inserts
  // rows into them.
  const THostProgramRun init = RunHostProgram(QStringLiteral("nwmhost"), {QStringLiteral("--db"), testDb.Url(), QStringLiteral("init")});
  ASSERT_EQ(init.ExitCode, 0) << init.Err.toStdString();
  qint64 bounded = 0, open = 0;
  {
    // Opened with the catalogues that describe the tables the inserts below use; it leaves scope
    // before any nwmhost process starts.
    TDatabase db(testDb.Url(), {TestDatabase::SourcePath("host/modules/catalogue/addresses.json"),
                                TestDatabase::SourcePath("plugins/src/persons/data/catalogue.json"),
                                TestDatabase::SourcePath("plugins/src/persons/data/calculation.json")});
    // A model with ship period 1. The checks expect "ship period 1" in the heading and one period
    // row per month.
    const qint64 model = Insert(db, "nwm_contractpaymodemodels",
                                {{"descr", "monthly"}, {"shipperiodid", 1}, {"usemainsettlement", false}, {"endforecastonstopdate", true}});
    // The bounded contract runs from 2025-01-01 to 2025-04-30, giving four monthly periods. Its
    // coastnet of 1234.5 is the amount the January row prints as 1,234.50.
    bounded = Insert(db, "nwm_products", {{"pnumber", "P-1"}, {"startdate", EncodeDate(2025, 1, 1)}, {"stopdate", EncodeDate(2025, 4, 30)},
                                          {"contractpaymodemodelid", model}, {"coastnet", 1234.5}});
    // Period data for March with an amount of 2000 and mask 1 | 4 = 5. The March row then prints 1
    // in the fourth column, where the other months print -. April's amount follows March's
    // 2,000.00 rather than the contract's 1,234.50.
    Insert(db, "nwm_contractpaymodeperioddata", {{"contractid", bounded}, {"perioddate", EncodeDate(2025, 3, 1)},
                                                 {"contractamount", 2000.0}, {"usedamountfieldsmask", 1 | 4}});
    // No stopdate, so this contract's periods are bounded only by the rule checked further down.
    open = Insert(db, "nwm_products", {{"pnumber", "P-2"}, {"startdate", EncodeDate(2025, 1, 1)}, {"contractpaymodemodelid", model}});
  }
  // --today is pinned to 2025-06-01 so the open-ended range below does not depend on the host's
  // date. --language and --formats take the same value, so texts and numbers change together.
  const auto periods = [&](const char* ALanguage, const QStringList& AArgs) {
    return RunHostProgram(QStringLiteral("nwmhost"), QStringList{QStringLiteral("--db"), testDb.Url(), QStringLiteral("--today"),
                                                                 QStringLiteral("2025-06-01"), QStringLiteral("--language"),
                                                                 QLatin1String(ALanguage), QStringLiteral("--formats"),
                                                                 QLatin1String(ALanguage), QStringLiteral("periods")} + AArgs);
  };
  const THostProgramRun english = periods("en", {QString::number(bounded)});
  ASSERT_EQ(english.ExitCode, 0) << english.Err.toStdString();
  const QStringList lines = english.Out.split(u'\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 6) << english.Out.toStdString();
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("contract P-1 (id %1): ship period 1").arg(bounded))) << lines[0].toStdString();
  EXPECT_EQ(lines[2].simplified(), QStringLiteral("2025-01-01 2025-01-31 no - 1,234.50 0.00 0.00"));
  EXPECT_EQ(lines[4].simplified(), QStringLiteral("2025-03-01 2025-03-31 no 1 2,000.00 0.00 0.00"));
  EXPECT_EQ(lines[5].simplified(), QStringLiteral("2025-04-01 2025-04-30 no - 2,000.00 0.00 0.00"));

  // --at 2025-03-15 keeps only the period holding that day. That is the March row with German
  // words ("nein") and separators (2.000,00). Counting "2025-" twice confirms a single row, with
  // its start and end dates.
  const THostProgramRun german = periods("de", {QString::number(bounded), QStringLiteral("--at"), QStringLiteral("2025-03-15")});
  ASSERT_EQ(german.ExitCode, 0) << german.Err.toStdString();
  EXPECT_EQ(german.Out.split(u'\n', Qt::SkipEmptyParts).last().simplified(), QStringLiteral("2025-03-01 2025-03-31 nein 1 2.000,00 0,00 0,00"));
  EXPECT_TRUE(german.Out.contains(QStringLiteral("Vertrag P-1 (id %1): Versandperiode 1").arg(bounded))) << german.Out.toStdString();
  EXPECT_EQ(german.Out.count(QStringLiteral("2025-")), 2) << german.Out.toStdString();

  // Without --formats the process locale's: numbers by LC_NUMERIC, the C locale as English; the option wins.
  // The texts follow the locale's language (LC_MESSAGES), apart from the formats.
  const struct {
    QStringList Environment;
    QStringList Options;
    const char* Line;
  } locales[] = {
      {{QStringLiteral("LC_ALL="), QStringLiteral("LC_MESSAGES=C.UTF-8"), QStringLiteral("LC_NUMERIC=de_DE.UTF-8")}, {}, "2025-03-01 2025-03-31 no 1 2.000,00 0,00 0,00"},
      {{QStringLiteral("LC_ALL=C")}, {}, "2025-03-01 2025-03-31 no 1 2,000.00 0.00 0.00"},
      {{QStringLiteral("LC_ALL=de_DE.UTF-8")}, {QStringLiteral("--formats"), QStringLiteral("en")}, "2025-03-01 2025-03-31 nein 1 2,000.00 0.00 0.00"},
  };
  // Each case hands RunHostProgram an environment list. First case: the empty LC_ALL lets
  // LC_MESSAGES=C.UTF-8 give the English "no" while LC_NUMERIC=de_DE gives 2.000,00. Second case:
  // LC_ALL=C prints English numbers. Third case: a German locale gives "nein", but --formats en
  // overrides it for the numbers.
  for (const auto& c : locales) {
    const THostProgramRun run = RunHostProgram(QStringLiteral("nwmhost"),
                                               QStringList{QStringLiteral("--db"), testDb.Url(), QStringLiteral("--today"), QStringLiteral("2025-06-01")} +
                                                   c.Options + QStringList{QStringLiteral("periods"), QString::number(bounded), QStringLiteral("--at"), QStringLiteral("2025-03-15")},
                                               c.Environment);
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_EQ(run.Out.split(u'\n', Qt::SkipEmptyParts).last().simplified(), QLatin1String(c.Line)) << c.Environment.join(u' ').toStdString();
  }

  // Open-ended: the periods reach ten years past the host clock's day.
  const THostProgramRun openEnded = periods("en", {QString::number(open)});
  // With today at 2025-06-01, ten years later is 2035-06-01. The last period printed is therefore
  // June 2035, ending on the 30th, and no July period may follow.
  ASSERT_EQ(openEnded.ExitCode, 0) << openEnded.Err.toStdString();
  EXPECT_TRUE(openEnded.Out.contains(QStringLiteral("2035-06-01  2035-06-30"))) << openEnded.Out.toStdString();
  EXPECT_FALSE(openEnded.Out.contains(QStringLiteral("2035-07-01")));

  // Exit code 1 is for a command that parses but finds no matching data. Exit code 2 is for
  // arguments that do not parse, such as a word given as a date or as the contract id.
  const struct {
    QStringList Args;
    int ExitCode;
    const char* Message;
  } failures[] = {
      {{QString::number(open + 100)}, 1, "there is no contract with id"},
      {{QString::number(bounded), QStringLiteral("--at"), QStringLiteral("2026-01-01")}, 1, "no period of contract P-1 holds 2026-01-01"},
      {{QString::number(bounded), QStringLiteral("--at"), QStringLiteral("soon")}, 2, "\"soon\" is not a date"},
      {{QStringLiteral("x")}, 2, "usage: nwmhost periods"},
  };
  for (const auto& c : failures) {
    // open + 100 lies above every id inserted here, so no contract has it.
    const THostProgramRun run = periods("en", c.Args);
    EXPECT_EQ(run.ExitCode, c.ExitCode) << c.Args.join(u' ').toStdString();
    EXPECT_TRUE(run.Err.contains(QLatin1String(c.Message))) << run.Err.toStdString();
  }
}

// The premium of a contract's typed products entered through the engine's call-back interface, and the
// period with its expected payments as `periods` prints it.
TEST(nwmhost, UpdatePremiumEntersTheTypedProductsPremiumThatPeriodsThenShows) {
  // Runs update-premium on a two-year contract with a yearly model, then checks with "periods"
  // that the typed product's premium appears only in the period holding the given date.
  TestDatabase::EnsureApplication();
  TestDatabase testDb;
  const THostProgramRun init = RunHostProgram(QStringLiteral("nwmhost"), {QStringLiteral("--db"), testDb.Url(), QStringLiteral("init")});
  ASSERT_EQ(init.ExitCode, 0) << init.Err.toStdString();
  qint64 contract = 0;
  {
    TDatabase db(testDb.Url(), {TestDatabase::SourcePath("host/modules/catalogue/addresses.json"),
                                TestDatabase::SourcePath("plugins/src/persons/data/catalogue.json"),
                                TestDatabase::SourcePath("plugins/src/persons/data/calculation.json")});
    // A model with ship period 5, whose periods the checks expect as calendar years (2025-01-01 to
    // 2025-12-31).
    const qint64 model = Insert(db, "nwm_contractpaymodemodels",
                                {{"descr", "yearly"}, {"shipperiodid", 5}, {"usemainsettlement", false}, {"endforecastonstopdate", true}});
    // An expected payment of 25 with payment type 7 and amount mode 0. "periods" prints it as a
    // "Zahlung" line under each period row, once for 2025 and once for 2026.
    Insert(db, "nwm_cpmexpectedcommissons", {{"contractpaymodemodelid", model}, {"payrecordtypeid", 7}, {"repeatmode", 2},
                                             {"amountmode", 0}, {"commissionamount", 25.0}, {"validshipperiodid", -1}});
    // Running from 2025-01-01 to 2026-12-31 with the yearly model, the contract yields two period
    // rows.
    contract = Insert(db, "nwm_products", {{"pnumber", "T-1"}, {"startdate", EncodeDate(2025, 1, 1)}, {"stopdate", EncodeDate(2026, 12, 31)},
                                           {"contractpaymodemodelid", model}});
    const qint64 type = Insert(db, "nwm_contracttypedproducttypes", {{"descr", "t"}, {"contractamounttypeno", 2}});
    // The typed product's premium of 1234.5 stays out of the periods until update-premium enters
    // it.
    Insert(db, "nwm_contracttypedproducts", {{"contractid", contract}, {"contracttypedproductid", type}, {"premiumamount", 1234.5}});
  }
  const auto run = [&](const QStringList& AArgs) {
    return RunHostProgram(QStringLiteral("nwmhost"), QStringList{QStringLiteral("--db"), testDb.Url(), QStringLiteral("--today"),
                                                                 QStringLiteral("2025-06-01"), QStringLiteral("--language"),
                                                                 QStringLiteral("de"), QStringLiteral("--formats"),
                                                                 QStringLiteral("de")} + AArgs);
  };
  // --date 2026-03-01 falls into the 2026 period, so only that period gets the premium. The 2025
  // row keeps 0,00.
  const THostProgramRun update = run({QStringLiteral("update-premium"), QString::number(contract), QStringLiteral("--date"),
                                      QStringLiteral("2026-03-01")});
  ASSERT_EQ(update.ExitCode, 0) << update.Err.toStdString();
  EXPECT_TRUE(update.Out.contains(QStringLiteral("Vertrag %1: die Prämie der Periode, die den 2026-03-01 enthält").arg(contract)))
      << update.Out.toStdString();
  const THostProgramRun shown = run({QStringLiteral("periods"), QString::number(contract)});
  ASSERT_EQ(shown.ExitCode, 0) << shown.Err.toStdString();
  const QStringList lines = shown.Out.split(u'\n', Qt::SkipEmptyParts);
  // The seven lines are two header lines, then the 2025 row and its payment, then the 2026 row,
  // its "Teil" line with 1.234,50, and its payment.
  ASSERT_EQ(lines.size(), 7) << shown.Out.toStdString();
  EXPECT_EQ(lines[2].simplified(), QStringLiteral("2025-01-01 2025-12-31 nein - 0,00 0,00 0,00"));
  EXPECT_EQ(lines[3].simplified(), QStringLiteral("Zahlung 2025-01-01 Art 7 erzeugt Modus 0 Betrag 25,00 Provision 25,00"));
  EXPECT_EQ(lines[4].simplified(), QStringLiteral("2026-01-01 2026-12-31 nein 2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21 0,00 0,00 0,00"));
  EXPECT_EQ(lines[5].simplified(), QStringLiteral("Teil 0 1.234,50 0,00 0,00"));
  EXPECT_EQ(lines[6].simplified(), QStringLiteral("Zahlung 2026-01-01 Art 7 erzeugt Modus 0 Betrag 25,00 Provision 25,00"));

  const struct {
    QStringList Args;
    int ExitCode;
    const char* Message;
  } failures[] = {
      {{QStringLiteral("update-premium"), QString::number(contract + 100), QStringLiteral("--date"), QStringLiteral("2026-03-01")}, 1,
       "hat keine Prämienperiode, die den 2026-03-01 enthält"},
      {{QStringLiteral("update-premium"), QString::number(contract), QStringLiteral("--date"), QStringLiteral("soon")}, 2, "ist kein Datum"},
      {{QStringLiteral("update-premium"), QString::number(contract)}, 2, "usage: nwmhost update-premium"},
  };
  // The contract id + 100 matches no row; the command reports it as a contract with no premium
  // period holding the date, with exit code 1, not as a usage error.
  for (const auto& c : failures) {
    const THostProgramRun failed = run(c.Args);
    EXPECT_EQ(failed.ExitCode, c.ExitCode) << c.Args.join(u' ').toStdString();
    EXPECT_TRUE(failed.Err.contains(QString::fromUtf8(c.Message))) << failed.Err.toStdString();
  }
}

// Every wrong command line ends with exit status 2, the global options' too.
TEST(nwmhost, BadCommandLinesFailWithAClearMessage) {
  // All of these fail while the command line is read, before any database is opened. The last case
  // is the exception: it parses, then fails with exit code 1 when the module file cannot be
  // loaded.
  const struct {
    QStringList Args;
    int ExitCode;
    const char* Message;
  } cases[] = {
      {{}, 2, "usage: nwmhost"},
      {{QStringLiteral("frobnicate")}, 2, "unknown command \"frobnicate\""},
      // Control characters of the input are printed as escapes, not sent to the terminal.
      {{QStringLiteral("frob\x1b]0;owned\x07\x1b[2J\u202Enicate")}, 2, "unknown command \"frob\\x1B]0;owned\\x07\\x1B[2J\\u202Enicate\""},
      {{QStringLiteral("--db")}, 2, "Option --db needs a value"},
      {{QStringLiteral("--colour"), QStringLiteral("red"), QStringLiteral("init")}, 2, "Unknown option --colour"},
      {{QStringLiteral("--db"), QStringLiteral("mysql://somewhere/db"), QStringLiteral("init")}, 2, "mysql://somewhere/db"},
      {{QStringLiteral("--db"), QStringLiteral("postgresql://u@h/db?port=high"), QStringLiteral("init")}, 2, "the port must be a number"},
      {{QStringLiteral("init"), QStringLiteral("extra")}, 2, "takes no arguments"},
      {{QStringLiteral("--today"), QStringLiteral("tomorrow"), QStringLiteral("init")}, 2, "--today: \"tomorrow\" is not a date"},
      {{QStringLiteral("--today"), QStringLiteral("2024-02-30"), QStringLiteral("init")}, 2, "--today: \"2024-02-30\" is not a date"},
      {{QStringLiteral("--language"), QStringLiteral("xx"), QStringLiteral("init")}, 2, "--language: unknown language \"xx\""},
      {{QStringLiteral("--formats"), QStringLiteral("nowhere"), QStringLiteral("init")}, 2, "--formats: \"nowhere\" names no locale"},
      {{QStringLiteral("help"), QStringLiteral("frobnicate")}, 2, "unknown command \"frobnicate\""},
      {{QStringLiteral("calc"), QStringLiteral("--to"), QStringLiteral("2024-01-31"), QStringLiteral("--log-level"), QStringLiteral("loud")},
       2, "--log-level is hints, warnings or errors, not \"loud\""},
      {{QStringLiteral("--no-default-modules"), QStringLiteral("--module"), QStringLiteral("/nonexistent/Module.so"),
        QStringLiteral("--db"), QStringLiteral("sqlite::memory:"), QStringLiteral("init")}, 1, "file not found"},
  };
  // Every case must also keep the ESC character (0x1b) out of stderr. This covers the case whose
  // command name carries control characters, which must come out only as the escaped text given in
  // its message.
  for (const auto& c : cases) {
    const THostProgramRun run = RunHostProgram(QStringLiteral("nwmhost"), c.Args);
    EXPECT_EQ(run.ExitCode, c.ExitCode) << c.Args.join(u' ').toStdString();
    EXPECT_TRUE(run.Err.contains(QLatin1String(c.Message))) << c.Args.join(u' ').toStdString() << ": " << run.Err.toStdString();
    EXPECT_FALSE(run.Err.contains(QChar(0x1b))) << c.Args.join(u' ').toStdString();
  }
}

// --help and -h print the help; "help COMMAND" and "COMMAND --help" a command's arguments.
TEST(nwmhost, HelpShowsTheUsageAndACommandsArguments) {
  // Help is a success: exit code 0, with the text on stdout rather than stderr.
  const struct {
    QStringList Args;
    const char* Shown;
  } cases[] = {
      {{QStringLiteral("--help")}, "usage: nwmhost [--db URL]"},
      {{QStringLiteral("-h")}, "nwmhost help COMMAND shows a command's arguments"},
      {{QStringLiteral("--db"), QStringLiteral("sqlite::memory:"), QStringLiteral("--help")}, "  calc "},
      {{QStringLiteral("help"), QStringLiteral("calc")}, "usage: nwmhost calc --to YYYY-MM-DD"},
      {{QStringLiteral("help"), QStringLiteral("user")}, "       nwmhost user grant LOGIN RIGHT..."},
      {{QStringLiteral("periods"), QStringLiteral("--help")}, "usage: nwmhost periods CONTRACT-ID [--at YYYY-MM-DD]"},
  };
  for (const auto& c : cases) {
    const THostProgramRun run = RunHostProgram(QStringLiteral("nwmhost"), c.Args);
    EXPECT_EQ(run.ExitCode, 0) << c.Args.join(u' ').toStdString() << ": " << run.Err.toStdString();
    EXPECT_TRUE(run.Out.contains(QLatin1String(c.Shown))) << c.Args.join(u' ').toStdString() << ": " << run.Out.toStdString();
  }
}

// A database that was never initialised is named as such, with the command that creates it; a missing
// SQLite file or folder is not created.
TEST(nwmhost, CommandsBeforeInitNameInitAndCreateNothing) {
  TestDatabase::EnsureApplication();
  // A TestDatabase that no init has touched, so its tables do not exist.
  TestDatabase fresh;
  // QTemporaryDir removes the folder and everything in it when it leaves scope. The paths below
  // name a file and a nested folder inside it that do not exist.
  const QTemporaryDir folder;
  const QString missingFile = folder.filePath(QStringLiteral("none.sqlite"));
  const QString missingFolder = folder.filePath(QStringLiteral("no/such/folder/nwm.sqlite"));
  const struct {
    QString Url;
    QStringList Args;
    const char* Message;
  } cases[] = {
      {fresh.Url(), {QStringLiteral("passes")}, "has not been initialised; \"nwmhost init\" creates its tables"},
      {fresh.Url(), {QStringLiteral("calc"), QStringLiteral("--to"), QStringLiteral("2024-01-31")}, "\"nwmhost init\""},
      {fresh.Url(), {QStringLiteral("user"), QStringLiteral("list")}, "\"nwmhost init\""},
      {fresh.Url(), {QStringLiteral("import"), QStringLiteral("x.qvxml")}, "\"nwmhost init\""},
      {QStringLiteral("sqlite:") + missingFile, {QStringLiteral("periods"), QStringLiteral("1")}, "does not exist; \"nwmhost init\" creates it"},
      {QStringLiteral("sqlite:") + missingFolder, {QStringLiteral("init")}, "of the database does not exist"},
  };
  // Each command must fail with exit code 1, not the usage code 2, because the command line itself
  // is valid.
  for (const auto& c : cases) {
    const THostProgramRun run = RunHostProgram(QStringLiteral("nwmhost"), QStringList{QStringLiteral("--db"), c.Url} + c.Args);
    EXPECT_EQ(run.ExitCode, 1) << c.Args.join(u' ').toStdString();
    EXPECT_TRUE(run.Err.contains(QLatin1String(c.Message))) << c.Args.join(u' ').toStdString() << ": " << run.Err.toStdString();
  }
  // Neither the SQLite file nor the first folder of the missing path may exist afterwards, so no
  // command created them while trying to open the database.
  EXPECT_FALSE(QFileInfo::exists(missingFile));
  EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("no"))));
}

// A database of the previous version: its tables do not stand as this version's catalogues say (here the
// claims' table lacks a column). Every command but init refuses it in one sentence naming "nwmhost init",
// before it reads or writes anything; init upgrades it, and the commands run again.
TEST(nwmhost, ADatabaseThatNeedsAnUpgradeIsRefusedByEveryCommandButInit) {
  // Makes an initialised database look older by one dropped column, then checks that every
  // database command refuses it without changing anything.
  TestDatabase::EnsureApplication();
  TestDatabase testDb;
  TDatabase& db = testDb.db();
  const QTemporaryDir folder;
  const QString file = folder.filePath(QStringLiteral("input.txt"));
  {
    QFile input(file);
    ASSERT_TRUE(input.open(QIODevice::WriteOnly));
    input.write("begin end.\n");
  }
  const auto nwmhost = [&](const QStringList& AArgs) {
    return RunHostProgram(QStringLiteral("nwmhost"), QStringList{"--db", testDb.Url(), "--language", "en"} + AArgs);
  };
  const THostProgramRun init = nwmhost({"init"});
  ASSERT_EQ(init.ExitCode, 0) << init.Err.toStdString();
  // Dropping the column alone does not mark the table changed. The fingerprint is also set to a
  // value that matches no catalogue, so the check compares this table's columns again and finds
  // the one missing.
  db.Connection().Exec(QStringLiteral("ALTER TABLE nwm_databaseclaims DROP COLUMN process"));
  db.Connection().Exec(QStringLiteral("UPDATE nwm_catalogueversions SET fingerprint = 'previous' WHERE schemaname = 'nwm_databaseclaims'"));
  // Every write moves its table's change stamp; the claims, passes and log are looked at besides.
  const auto state = [&] {
    QStringList rows;
    for (const char* sql : {"SELECT tablename, stamp FROM nwm_changestamps ORDER BY tablename",
                            "SELECT schemaname, fingerprint FROM nwm_catalogueversions ORDER BY schemaname",
                            "SELECT COUNT(*), 0 FROM nwm_databaseclaims", "SELECT COUNT(*), 0 FROM nwm_calcpasses",
                            "SELECT COUNT(*), 0 FROM nwm_calclog"})
      db.Connection().Select(QLatin1String(sql), {}, [&](const TDbRow& ARow) {
        rows.append(ARow.value(0).toString() + u' ' + ARow.value(1).toString());
      });
    return rows;
  };
  const QStringList before = state();
  // The refusal names the database by its display form of the URL and must be the last text on
  // stderr.
  const QString refusal = QStringLiteral("The database %1 needs an upgrade of its tables for this version or these modules: an "
                                         "administrator runs \"nwmhost init\" with the same modules first")
                              .arg(db.Url().ToDisplayString());
  // The export target; afterwards it must not exist, because the refusal must come before any
  // output is written.
  const QString out = folder.filePath(QStringLiteral("out"));
  // Every command that opens the database ("script" opens none).
  const QList<QStringList> commands{
      {"acl", "--list"}, {"address-list"}, {"agreements", "1", "PertrixServer"}, {"assign-invoices"},
      {"calc", "--to", "2024-01-31"}, {"calc", "--release-claim"}, {"commissions"}, {"delete-pass", "1"}, {"deliver"},
      {"export", "--out", out, "--statement", "1"}, {"import", file}, {"language"}, {"log", "1"}, {"modules"}, {"outbox"}, {"passes"}, {"periods", "1"},
      {"reminders"}, {"report"}, {"run-jobs"}, {"search", "adresses"}, {"serve", "--listen", "127.0.0.1:0"},
      {"statements", "persons", "--month", "2024-01", "--out", folder.path()},
      {"store-document", "--target", "{1A2B3C4D-0000-0000-0000-000000000001}", file}, {"token", "nobody"}, {"updates"},
      {"update", "1"}, {"update-premium", "1", "--date", "2024-01-01"}, {"user", "list"}};
  for (const QStringList& command : commands) {
    const THostProgramRun run = nwmhost(command);
    EXPECT_EQ(run.ExitCode, 1) << command.join(u' ').toStdString();
    // Besides ending with the refusal, stderr must hold one line only, so no other message is
    // printed alongside it.
    EXPECT_TRUE(run.Err.trimmed().endsWith(refusal) && !run.Err.trimmed().contains(u'\n'))
        << command.join(u' ').toStdString() << ": " << run.Err.toStdString();
  }
  // Unchanged stamps, fingerprints and counts after all the commands show that none of them wrote
  // to the database before refusing it.
  EXPECT_EQ(state(), before);
  EXPECT_FALSE(QFileInfo::exists(out));

  // init compares the tables again, restores the dropped column and the fingerprint, and after
  // that an ordinary command runs.
  const THostProgramRun upgrade = nwmhost({"init"});
  ASSERT_EQ(upgrade.ExitCode, 0) << upgrade.Err.toStdString();
  const THostProgramRun passes = nwmhost({"passes"});
  EXPECT_EQ(passes.ExitCode, 0) << passes.Err.toStdString();
}

// The first minutes of a new installation: the version, a first command without a database, a first
// administrator when the shell set no USER, and errors that name their command.
TEST(nwmhost, FirstUseAnswersPlainly) {
  TestDatabase::EnsureApplication();
  const QTemporaryDir home;
  // getpwuid(geteuid()) gives the account the test process runs as. The nwmhost started below runs
  // under the same account, so it is the login expected as the first administrator.
  const passwd* account = getpwuid(geteuid());
  ASSERT_TRUE(account);
  const QString login = QString::fromLocal8Bit(account->pw_name);
  const THostProgramRun version = RunHostProgram(QStringLiteral("nwmhost"), {QStringLiteral("--version")});
  EXPECT_EQ(version.ExitCode, 0) << version.Err.toStdString();
  EXPECT_TRUE(version.Out.startsWith(QStringLiteral("nwmhost 0."))) << version.Out.toStdString();

  // The default database lies in the user's data folder, which only init makes.
  const QStringList homeOnly = {QStringLiteral("HOME=") + home.path(), QStringLiteral("XDG_DATA_HOME")};
  const THostProgramRun passes = RunHostProgram(QStringLiteral("nwmhost"), {QStringLiteral("passes")}, homeOnly);
  EXPECT_EQ(passes.ExitCode, 1);
  EXPECT_TRUE(passes.Err.contains(QStringLiteral("\"nwmhost init\" creates it"))) << passes.Err.toStdString();
  // A refused command must not have created the data folder below HOME. Only init makes it.
  EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral(".local")))) << "no folder before init";

  // A script file that does not exist and a PostgreSQL socket path that does not exist. Both fail
  // with exit code 1, and neither failure may be reported as the database being "still in use".
  const struct {
    QStringList Args;
    const char* Message;
  } failures[] = {
      {{QStringLiteral("--db"), QStringLiteral("sqlite::memory:"), QStringLiteral("script"), home.filePath(QStringLiteral("none.pas"))},
       "nwmhost script: cannot read"},
      {{QStringLiteral("--db"), QStringLiteral("postgresql://nobody@/nwm?host=") + home.filePath(QStringLiteral("nosocket")), QStringLiteral("passes")},
       "Cannot open database"},
  };
  for (const auto& c : failures) {
    const THostProgramRun run = RunHostProgram(QStringLiteral("nwmhost"), c.Args);
    EXPECT_EQ(run.ExitCode, 1) << c.Args.join(u' ').toStdString();
    EXPECT_TRUE(run.Err.contains(QLatin1String(c.Message))) << run.Err.toStdString();
    EXPECT_FALSE(run.Err.contains(QStringLiteral("still in use"))) << run.Err.toStdString();
  }

  // Without USER the first administrator is the account the process runs as.
  TestDatabase testDb;
  // USER and USERNAME are given as bare names for both runs below, so init cannot take the login
  // from either variable.
  const QStringList noUser = {QStringLiteral("USER"), QStringLiteral("USERNAME")};
  const THostProgramRun init = RunHostProgram(QStringLiteral("nwmhost"), {QStringLiteral("--db"), testDb.Url(), QStringLiteral("init")}, noUser);
  ASSERT_EQ(init.ExitCode, 0) << init.Err.toStdString();
  const THostProgramRun users = RunHostProgram(QStringLiteral("nwmhost"), {QStringLiteral("--db"), testDb.Url(), QStringLiteral("user"),
                                                                           QStringLiteral("list")}, noUser);
  ASSERT_EQ(users.ExitCode, 0) << users.Err.toStdString();
  // The user list starts with the first administrator, who must be the account found by getpwuid
  // above.
  EXPECT_TRUE(users.Out.startsWith(login + QStringLiteral("  administrator"))) << users.Out.toStdString();

  // Importing a file that does not exist fails. Its message starts with the program and command
  // names, so the user sees which command failed.
  const THostProgramRun import = RunHostProgram(QStringLiteral("nwmhost"), {QStringLiteral("--db"), testDb.Url(), QStringLiteral("import"),
                                                                            home.filePath(QStringLiteral("none.qvxml"))});
  EXPECT_EQ(import.ExitCode, 1);
  EXPECT_TRUE(import.Err.startsWith(QStringLiteral("nwmhost import: "))) << import.Err.toStdString();
}

}  // namespace
