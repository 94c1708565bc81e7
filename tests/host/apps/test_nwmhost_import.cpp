// nwmhost import with the persons module: contracts with nested claims and their details, one failing
// item, a second import of the same file, and parts the "tables" container refuses.
#include "host/apps/HostProgram.h"

#include "support/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

TEST(nwmhostImport, ImportsThePersonsPartsItemByItem) {
  TestDatabase::EnsureApplication();
  TestDatabase testDb;
  const THostProgramRun init = RunHostProgram(QStringLiteral("nwmhost"), {QStringLiteral("--db"), testDb.Url(), QStringLiteral("init")});
  ASSERT_EQ(init.ExitCode, 0) << init.Err.toStdString();
  const QString file = TestDatabase::SourcePath(QStringLiteral("tests/data/host/apps/persons-import.qvxml"));
  const auto import = [&] {
    return RunHostProgram(QStringLiteral("nwmhost"), {QStringLiteral("--db"), testDb.Url(), QStringLiteral("--language"), QStringLiteral("de"),
                                                      QStringLiteral("import"), file});
  };
  const THostProgramRun first = import();
  EXPECT_EQ(first.ExitCode, 1) << first.Err.toStdString();
  EXPECT_TRUE(first.Out.contains(QStringLiteral("nwm_contract: inserted 4, updated 0, skipped 0, failed 1"))) << first.Out.toStdString();
  EXPECT_TRUE(first.Out.contains(QStringLiteral("nwm_claim: inserted 1, updated 0, skipped 0, failed 0"))) << first.Out.toStdString();
  EXPECT_TRUE(first.Err.contains(QStringLiteral("Vertrag 'P-200' (line 12) failed"))) << first.Err.toStdString();

  const QStringList dbFiles = {TestDatabase::SourcePath("host/modules/catalogue/addresses.json"),
                               TestDatabase::SourcePath("host/modules/catalogue/currencies.json"),
                               TestDatabase::SourcePath("plugins/src/persons/data/catalogue.json"),
                               TestDatabase::SourcePath("plugins/src/persons/data/calculation.json"),
                               TestDatabase::SourcePath("plugins/src/persons/data/import.json")};
  const auto check = [&] {
    TDatabase db(testDb.Url(), dbFiles);
    EXPECT_EQ(TableRows(db, QStringLiteral("nwm_products"), {QStringLiteral("id"), QStringLiteral("pnumber"), QStringLiteral("coastnet")}),
              QStringList{QStringLiteral("1 P-100 1234.5")});
    EXPECT_EQ(TableRows(db, QStringLiteral("nwm_contracttariff"), {QStringLiteral("contractid"), QStringLiteral("productname")}),
              (QStringList{QStringLiteral("1 Basis"), QStringLiteral("1 Zusatz")}));
    EXPECT_EQ(TableRows(db, QStringLiteral("nwm_claims"), {QStringLiteral("claimno"), QStringLiteral("contractid")}),
              (QStringList{QStringLiteral("S-1 1"), QStringLiteral("S-9 ")}));
    EXPECT_EQ(TableRows(db, QStringLiteral("nwm_claimwitnesses"), {QStringLiteral("claimid"), QStringLiteral("name")}),
              QStringList{QStringLiteral("1 Anna")});
    EXPECT_EQ(TableRows(db, QStringLiteral("nwm_claimdamagedvehicles"), {QStringLiteral("claimid"), QStringLiteral("descr")}),
              QStringList{QStringLiteral("1 car")});
  };
  check();
  const THostProgramRun second = import();
  EXPECT_EQ(second.ExitCode, 1);
  EXPECT_TRUE(second.Out.contains(QStringLiteral("nwm_contract: inserted 0, updated 4, skipped 0, failed 1"))) << second.Out.toStdString();
  check();

  for (const char* table : {"main_userrights", "nwm_accountrecords", "nwm_products", "adresses", "nwm_calcpasses"}) {
    SCOPED_TRACE(table);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.qvxml"));
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(QStringLiteral("<qvxmldata><%1><%1_item/></%1></qvxmldata>").arg(QLatin1String(table)).toUtf8());
    out.close();
    const THostProgramRun refused =
      RunHostProgram(QStringLiteral("nwmhost"), {QStringLiteral("--db"), testDb.Url(), QStringLiteral("import"), path});
    EXPECT_EQ(refused.ExitCode, 1);
    EXPECT_TRUE(refused.Err.contains(QStringLiteral("no import handler for part"))) << refused.Err.toStdString();
  }
}

TEST(nwmhostImport, TheConfigurationExampleLoadsIntoANewDatabaseWithItsReferences) {
  TestDatabase::EnsureApplication();
  TestDatabase testDb;
  const THostProgramRun init = RunHostProgram(QStringLiteral("nwmhost"), {QStringLiteral("--db"), testDb.Url(), QStringLiteral("init")});
  ASSERT_EQ(init.ExitCode, 0) << init.Err.toStdString();
  const QString file = TestDatabase::SourcePath(QStringLiteral("examples/configuration/commission-setup.qvxml"));
  for (int run = 0; run < 2; ++run) {
    const THostProgramRun imported =
      RunHostProgram(QStringLiteral("nwmhost"), {QStringLiteral("--db"), testDb.Url(), QStringLiteral("import"), file});
    ASSERT_EQ(imported.ExitCode, 0) << imported.Err.toStdString();
    EXPECT_TRUE(imported.Out.contains(run == 0 ? QStringLiteral("nwm_accounttypes: inserted 2, updated 0")
                                               : QStringLiteral("nwm_accounttypes: inserted 0, updated 2")))
      << imported.Out.toStdString();
  }
  TDatabase db(testDb.Url(), {TestDatabase::SourcePath("host/modules/catalogue/addresses.json"),
                              TestDatabase::SourcePath("host/modules/catalogue/provisiontables.json"),
                              TestDatabase::SourcePath("plugins/src/persons/data/catalogue.json"),
                              TestDatabase::SourcePath("plugins/src/persons/data/calculation.json")});
  EXPECT_EQ(TableRows(db, QStringLiteral("nwm_accounttypes"), {QStringLiteral("descr"), QStringLiteral("maxbalance")}),
            (QStringList{QStringLiteral("Provisionskonto 0"), QStringLiteral("Stornoreserve 5000")}));
  EXPECT_EQ(TableRows(db, QStringLiteral("nwm_personcalcmodegroups"),
                      {QStringLiteral("descr"), QStringLiteral("stornobookingruleid"), QStringLiteral("paymentsplittertypeid")}),
            QStringList{QStringLiteral("Berater 1 1")});
  EXPECT_EQ(TableRows(db, QStringLiteral("nwm_stornobookingruleitems"), {QStringLiteral("stornobookingruleid"), QStringLiteral("percent")}),
            QStringList{QStringLiteral("1 10")});
  EXPECT_EQ(TableRows(db, QStringLiteral("nwm_producttypes"), {QStringLiteral("descr")}), QStringList{QStringLiteral("Leben")});
  EXPECT_EQ(TableRows(db, QStringLiteral("provisiontablecells"),
                      {QStringLiteral("provisiontableid"), QStringLiteral("xkey"), QStringLiteral("ykey"), QStringLiteral("value")}),
            QStringList{QStringLiteral("1 0 1 2.5")});
}

}  // namespace
