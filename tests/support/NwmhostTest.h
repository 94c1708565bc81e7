#pragma once
// Tests of the host program nwmhost on a fresh test database: its runs on that database in a language, the
// example organisation imported through it, and the database opened beside it to look at what a run
// stored. Test programs including it define NWM_TEST_BUILD_DIR (see host/apps/HostProgram.h).
#include "host/apps/HostProgram.h"

#include "host/data/Database.h"

#include "support/TestDatabase.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

class NwmhostTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { TestDatabase::EnsureApplication(); }
  void SetUp() override { FTestDb = std::make_unique<TestDatabase>(); }

  // nwmhost on the test database, its texts and number and date formats in ALanguage, its clock standing
  // still at FToday where that is set.
  THostProgramRun Run(const QStringList& AArgs, const QString& ALanguage = QStringLiteral("en")) const {
    QStringList args{QStringLiteral("--db"), FTestDb->Url()};
    if (!FToday.isEmpty()) args << QStringLiteral("--today") << FToday;
    args << QStringLiteral("--language") << ALanguage << QStringLiteral("--formats") << ALanguage;
    return RunHostProgram(QStringLiteral("nwmhost"), args + AArgs);
  }
  // A run that must succeed: a failure names the command and what it wrote to stderr.
  THostProgramRun Host(const QStringList& AArgs) const {
    const THostProgramRun run = Run(AArgs);
    EXPECT_EQ(run.ExitCode, 0) << AArgs.join(u' ').toStdString() << ": " << run.Err.toStdString();
    return run;
  }

  // A file below the source tree's examples/.
  static QString Example(const QString& APath) { return TestDatabase::SourcePath(QStringLiteral("examples/") + APath); }
  // The options of an import or preprocess that converts an IGB2B statement of commissions with Xferra.
  static QStringList ConvertArgs() {
    return {QStringLiteral("--qip"), BuildPath(QStringLiteral("lib/Xferra.qip")), QStringLiteral("--config"),
            Example(QStringLiteral("igb2b/commissions.ini"))};
  }
  // The example organisation's insurer's statement of April 2024, converted and imported.
  THostProgramRun ImportStatement() const {
    return Run(QStringList{QStringLiteral("import")} + ConvertArgs() + QStringList{Example(QStringLiteral("organisation/statement-5.4.xml"))});
  }
  // A new database (init) with the example organisation's documents; AWithStatement: with its insurer's
  // statement too. Each step must succeed (a fatal failure: call it in SetUp or through ASSERT_NO_FATAL_FAILURE).
  void ImportExampleOrganisation(bool AWithStatement = false) const {
    for (const QStringList& step : {QStringList{QStringLiteral("init")},
                                    QStringList{QStringLiteral("import"), Example(QStringLiteral("organisation/organisation.qvxml"))}}) {
      const THostProgramRun run = Run(step);
      ASSERT_EQ(run.ExitCode, 0) << step.join(u' ').toStdString() << ": " << run.Err.toStdString();
    }
    if (AWithStatement) {
      const THostProgramRun run = ImportStatement();
      ASSERT_EQ(run.ExitCode, 0) << "statement-5.4.xml: " << run.Err.toStdString();
    }
  }
  // The example organisation with its statement after its April run (Mia 144.00, Sam 96.00), nwmhost's
  // clock standing still at 2 May 2024.
  void ImportExampleAprilRun() {
    FToday = QStringLiteral("2024-05-02");
    ASSERT_NO_FATAL_FAILURE(ImportExampleOrganisation(true));
    Host({QStringLiteral("calc"), QStringLiteral("--to"), QStringLiteral("2024-04-30")});
  }

  // The catalogues of the tables these tests look at, to open the database beside nwmhost.
  static QStringList Catalogues() {
    QStringList files;
    for (const char* file : {"host/modules/catalogue/addresses.json", "host/modules/catalogue/currencies.json", "host/modules/catalogue/crm.json",
                             "plugins/src/persons/data/catalogue.json", "plugins/src/persons/data/import.json",
                             "plugins/src/persons/data/calculation.json", "plugins/src/generalcalc/data/catalogue.json",
                             "host/framework/catalogue/framework.json"})
      files << TestDatabase::SourcePath(QLatin1String(file));
    return files;
  }
  // The test database as a second process has it.
  std::unique_ptr<TDatabase> Db() const { return std::make_unique<TDatabase>(FTestDb->Url(), Catalogues()); }
  // The rows of a select of AFields on ATable in id order, each row's values joined with ' '.
  QStringList Rows(const char* ATable, const QStringList& AFields) const { return TableRows(*Db(), QLatin1String(ATable), AFields); }

  std::unique_ptr<TestDatabase> FTestDb;
  // The day nwmhost's clock stands still at (YYYY-MM-DD[ HH:MM:SS]); empty: the real one.
  QString FToday;
};
