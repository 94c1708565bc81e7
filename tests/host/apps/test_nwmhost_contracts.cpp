// nwmhost's address lists of contracts (all, or picked with the contact persons) and its due reminders.
#include "host/apps/HostProgram.h"

#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/framework/SettingsStore.h"
#include "host/rtl/DateTime.h"
#include "support/TestDatabase.h"

#include <gtest/gtest.h>

// gtest looks up a PrintTo overload for a value's type, so with this a failing comparison of two
// QString values prints their text between double quotes instead of the raw object.
inline void PrintTo(const QString& AText, std::ostream* AOut) { *AOut << '"' << AText.toStdString() << '"'; }

namespace {

// Each path is resolved against the source tree by TestDatabase::SourcePath, and the whole list is
// handed to the TestDatabase constructor in SetUp.
QStringList Catalogues() {
  QStringList files;
  for (const char* file : {"host/dataimport/catalogue/dataimport.json", "host/formula/catalogue/formula.json",
                           "host/framework/catalogue/framework.json", "host/framework/catalogue/users.json",
                           "host/framework/catalogue/fieldsettings.json", "host/modules/catalogue/addresses.json",
                           "host/modules/catalogue/currencies.json", "host/modules/catalogue/provisiontables.json",
                           "host/modules/catalogue/reminders.json", "host/script/catalogue/script.json",
                           "plugins/src/persons/data/catalogue.json", "plugins/src/persons/data/calculation.json",
                           "plugins/src/persons/data/import.json", "plugins/src/generalcalc/data/catalogue.json"})
    files.append(TestDatabase::SourcePath(QLatin1String(file)));
  return files;
}

// Adds one field per map entry and returns what Execute returns, which the callers keep as the new
// row's id. QVariantMap iterates in key order, so the fields are added alphabetically, not in the
// order written.
qint64 Insert(TDatabase& ADb, const QString& ATable, const QVariantMap& AValues) {
  TClientSQL sql(ADb, ATable, csaInsert);
  for (auto it = AValues.begin(); it != AValues.end(); ++it)
    sql.AddField(it.key(), it.value());
  return sql.Execute();
}

// The fixed --today of 2026-06-01 and English texts keep the reminder dates and output words
// stable; the caller's arguments follow the fixed ones.
THostProgramRun Host(const TestDatabase& ATestDb, const QStringList& AArgs) {
  return RunHostProgram(QStringLiteral("nwmhost"), QStringList{QStringLiteral("--db"), ATestDb.Url(), QStringLiteral("--today"),
                                                               QStringLiteral("2026-06-01"), QStringLiteral("--language"),
                                                               QStringLiteral("en")} + AArgs);
}

class nwmhostContracts : public ::testing::Test {
protected:
  // Paul is Anna's contact person and Alpha is the society of L-1 only. L-1 stops on 2026-06-05,
  // four days after the fixed today, and L-2 stops on 2026-07-01, thirty days after it. The
  // main_fieldsettings row ties the "{L}" product type to the field pnumber, which the reminder
  // prints as "pnumber=L-1". Init runs only after the rows exist, and a failed init ends the test
  // before its body runs.
  void SetUp() override {
    TestDatabase::EnsureApplication();
    FTestDb = std::make_unique<TestDatabase>(Catalogues());
    TDatabase& db = FTestDb->db();
    Anna = Insert(db, "adresses", {{"name", "Anna"}});
    Bert = Insert(db, "adresses", {{"name", "Bert"}});
    Paul = Insert(db, "adresses", {{"name", "Paul"}});
    Alpha = Insert(db, "adresses", {{"companyname", "Alpha"}, {"iscompany", true}});
    for (const qint64 id : {Anna, Bert, Paul, Alpha})
      Insert(db, "adrivo_addresses_det", {{"id", id}});
    Insert(db, "adrivo_contactpersons", {{"addressid", Paul}, {"parentaddressid", Anna}});
    Life = Insert(db, "nwm_producttypes", {{"descr", "Life"}, {"dbschema", "insurance_productfields"}, {"globalrecuid", "{L}"}});
    Soon = Insert(db, "nwm_products", {{"pnumber", "L-1"}, {"prtypeid", Life}, {"customerid", Anna}, {"societyid", Alpha},
                                       {"stopdate", EncodeDate(2026, 6, 5)}});
    Insert(db, "nwm_products", {{"pnumber", "L-2"}, {"prtypeid", Life}, {"customerid", Bert}, {"stopdate", EncodeDate(2026, 7, 1)}});
    Insert(db, "main_fieldsettings", {{"aidentifier", "insurance_productfields"}, {"catidentifier", "{L}"}, {"groupname", "Main"},
                                      {"fieldname", "pnumber"}});
    const THostProgramRun init = Host(*FTestDb, {QStringLiteral("init")});
    ASSERT_EQ(init.ExitCode, 0) << init.Err.toStdString();
  }

  std::unique_ptr<TestDatabase> FTestDb;
  qint64 Anna = 0, Bert = 0, Paul = 0, Alpha = 0, Life = 0, Soon = 0;
};

TEST_F(nwmhostContracts, AddressListsOfAllContractsOrOfPickedProvidersWithContacts) {
  // Source "1" lists the customers of every contract: Anna for L-1 and Bert for L-2.
  const THostProgramRun all = Host(*FTestDb, {QStringLiteral("address-list"), QStringLiteral("1")});
  ASSERT_EQ(all.ExitCode, 0) << all.Err.toStdString();
  EXPECT_EQ(all.Out, QStringLiteral("Customers by producttype: 2 address(es)\n%1 Anna\n%2 Bert\n").arg(Anna).arg(Bert));

  // Picking Alpha keeps only L-1, the one contract whose society is Alpha, so the list holds Anna.
  // --all-contacts adds Paul as Anna's contact person.
  const THostProgramRun picked = Host(*FTestDb, {QStringLiteral("address-list"), QStringLiteral("{3CB69300-9844-4C2C-8FF1-4A544933E94D}"),
                                                 QStringLiteral("--pick"), QString::number(Alpha), QStringLiteral("--all-contacts")});
  ASSERT_EQ(picked.ExitCode, 0) << picked.Err.toStdString();
  EXPECT_EQ(picked.Out, QStringLiteral("Customers by provider: 2 address(es)\n%1 Anna\n%2 Paul\n").arg(Anna).arg(Paul));

  // An unknown list source exits with 1, not with 0 and an empty list.
  const THostProgramRun unknown = Host(*FTestDb, {QStringLiteral("address-list"), QStringLiteral("99")});
  EXPECT_EQ(unknown.ExitCode, 1);
  EXPECT_TRUE(unknown.Err.contains(QStringLiteral("no list source \"99\""))) << unknown.Err.toStdString();
}

TEST_F(nwmhostContracts, RemindersDueWithinTheDaysAsked) {
  const THostProgramRun none = Host(*FTestDb, {QStringLiteral("reminders")});
  ASSERT_EQ(none.ExitCode, 0) << none.Err.toStdString();
  EXPECT_EQ(none.Out, "0 reminder(s) due\n") << "no days before are set";
  // A window of 10 days from 2026-06-01 reaches 2026-06-05 (L-1) but not 2026-07-01 (L-2), so
  // exactly one reminder is due.
  const THostProgramRun soon = Host(*FTestDb, {QStringLiteral("reminders"), QStringLiteral("--days"), QStringLiteral("10")});
  ASSERT_EQ(soon.ExitCode, 0) << soon.Err.toStdString();
  EXPECT_EQ(soon.Out, QStringLiteral("2026-06-05 4 Policy expiration - Life #%1: pnumber=L-1\n1 reminder(s) due\n").arg(Soon));
  // A --days value that is not a number exits with 2, apart from the 1 of an unknown list source.
  EXPECT_EQ(Host(*FTestDb, {QStringLiteral("reminders"), QStringLiteral("--days"), QStringLiteral("x")}).ExitCode, 2);
}

}  // namespace
