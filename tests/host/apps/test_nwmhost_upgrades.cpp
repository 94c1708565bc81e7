// The one-time data upgrades as nwmhost runs them on a database filled before any start, the moves of
// stored identifiers to the product types' global identifiers, and the two repairs of nwmhost updates.
#include "host/apps/HostProgram.h"

#include "host/data/Catalogue.h"
#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/data/DbConnection.h"
#include "host/data/QVRecordSet.h"
#include "host/rtl/DateTime.h"
#include "support/TestDatabase.h"

#include <gtest/gtest.h>

// Gives googletest a readable form for QString values in failure messages: each is printed as its
// text between double quotes.
inline void PrintTo(const QString& AText, std::ostream* AOut) { *AOut << '"' << AText.toStdString() << '"'; }

namespace {

// Builds the catalogue list for each test database as full source paths through
// TestDatabase::SourcePath, in the order written.
QStringList Catalogues() {
  QStringList files;
  // Every catalogue of the host and of the two default modules (the database adds the host's data.json).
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

// Inserts one row with each map key as a field and returns what Execute returns; every caller uses
// that value as the new row's id (e.g. Vmv becomes the prtypeid of the V-1 contract).
qint64 Insert(TDatabase& ADb, const QString& ATable, const QVariantMap& AValues) {
  TClientSQL sql(ADb, ATable, csaInsert);
  for (auto it = AValues.begin(); it != AValues.end(); ++it)
    sql.AddField(it.key(), it.value());
  return sql.Execute();
}

// The rows of a table by id, one line each: the fields named, "|" between them.
QStringList Rows(TDatabase& ADb, const QString& ATable, const QStringList& AFields) {
  // The schema's field types choose how each value is printed below.
  const TCatalogueSchema& schema = ADb.Catalogue().Schema(ATable);
  TQVRecordSet rows(ADb, ATable);
  rows.SetSelectFields(AFields);
  // Lookup fields are read without their looked-up values, so a row shows the stored id, as the
  // expectations build it with QString::number (e.g. the group id in the bookings).
  for (const QString& field : AFields)
    if (schema.Field(field).IsLookup())
      rows.SetLoadLookupValues(field, false);
  rows.Open();
  QStringList lines;
  for (rows.First(); !rows.Eof(); rows.Next()) {
    QStringList values;
    for (const QString& field : AFields) {
      const TCatalogueField& f = schema.Field(field);
      // A null prints as "-" whatever the type; dates print as the ISO date only, and floats
      // through QString::number, so 80.0 prints "80" and 1200.5 prints "1200.5".
      if (rows.Value(field).isNull())
        values.append(QStringLiteral("-"));
      else if (f.Type == TDbType::DateTime)
        values.append(DateTimeToQDate(rows.AsDateTime(field)).toString(Qt::ISODate));
      else if (f.Type == TDbType::Id || f.Type == TDbType::Integer)
        values.append(QString::number(rows.AsInteger(field)));
      else if (f.Type == TDbType::Float)
        values.append(QString::number(rows.AsFloat(field)));
      else
        values.append(rows.AsString(field));
    }
    lines.append(values.join(u'|'));
  }
  return lines;
}

// Reads one value of section "NWM"; "(none)" tells an unset flag apart from any stored value,
// including an empty one.
QString Setting(TDatabase& ADb, const QString& AKey) {
  TQVRecordSet rows(ADb, QStringLiteral("nwm_globalsettings"));
  rows.Filters().AddFilter(QStringLiteral("section"), QStringLiteral("NWM"));
  rows.Filters().AddFilter(QStringLiteral("name"), AKey);
  rows.Open();
  return rows.RecordCount() ? rows.AsString(QStringLiteral("value")) : QStringLiteral("(none)");
}

// Old installations' data: contract details under the two claim-holding schemas and another, bookings
// before and after today, pay record types, typed products, invoices and reminders under old identifiers.
struct TOldData {
  // Vmv and Credit are the types whose schemas hold claims; Other has the plain schema and the
  // stored identifier "{OTH}"; Fresh has the plain schema and no stored identifier.
  qint64 Vmv = 0, Credit = 0, Other = 0, Fresh = 0;
  qint64 Person = 0, Group = 0;
  qint64 VmvContract = 0, CreditContract = 0, OtherContract = 0;

  // Rows are inserted in dependency order: types, then contracts naming a type id, then details,
  // bookings and reminders naming those ids.
  explicit TOldData(TDatabase& ADb) {
    Vmv = Insert(ADb, "nwm_producttypes", {{"descr", "Motor"}, {"dbschema", "insurance_productfields_vmv"}, {"globalrecuid", "{VMV}"}});
    Credit = Insert(ADb, "nwm_producttypes", {{"descr", "Credit"}, {"dbschema", "insurance_productfields_credit"}, {"globalrecuid", "{CRD}"}});
    Other = Insert(ADb, "nwm_producttypes", {{"descr", "Fund"}, {"dbschema", "nwm_products"}, {"globalrecuid", "{OTH}"}});
    Fresh = Insert(ADb, "nwm_producttypes", {{"descr", "Life"}, {"dbschema", "nwm_products"}});
    VmvContract = Insert(ADb, "nwm_products", {{"pnumber", "V-1"}, {"prtypeid", Vmv}});
    CreditContract = Insert(ADb, "nwm_products", {{"pnumber", "C-1"}, {"prtypeid", Credit}});
    OtherContract = Insert(ADb, "nwm_products", {{"pnumber", "F-1"}, {"prtypeid", Other}});
    // This detail sets every field the claim snapshot reads, so each copied column can be checked;
    // its dates lie before the run date and are copied unchanged.
    Insert(ADb, "nwm_contractdetails", {{"contractid", VmvContract}, {"title", "Hail"}, {"fwddate", EncodeDate(2024, 5, 2)},
                                        {"finishdate", EncodeDate(2024, 6, 30)}, {"damagedeclaration", "D-17"}, {"damageclaimno", "N-4"},
                                        {"adate", EncodeDate(2024, 5, 1)}, {"amount", 1200.5}, {"respname", "Meier"}, {"descr", "dent"}});
    // Without dates, person or description the copied claim must carry nulls, printed as "-" in
    // the snapshot.
    Insert(ADb, "nwm_contractdetails", {{"contractid", CreditContract}, {"title", "Default"}, {"damagedeclaration", "D-18"},
                                        {"damageclaimno", "N-5"}, {"amount", 80.0}});
    Insert(ADb, "nwm_contractdetails", {{"contractid", OtherContract}, {"title", "Not a claim"}, {"amount", 1.0}});

    Group = Insert(ADb, "nwm_personcalcmodegroups", {{"descr", "Standard"}});
    Person = Insert(ADb, "adresses", {{"name", "Partner"}});
    // Links the person to the group; after init, bookings of this person carry that group's id in
    // sourcepersoncalcmodegroupid.
    Insert(ADb, "nwm_addressfields", {{"addressid", Person}, {"personcalcmodegroupid", Group}});
    // Against the run date 2026-06-01: Vmv has one booking before it and two after, Credit one
    // after only, and Other one before only. Expected result: Vmv and Credit gain the group on
    // every row, Other on none.
    for (const auto& [day, product] : {std::pair{EncodeDate(2026, 5, 1), VmvContract}, {EncodeDate(2026, 7, 1), VmvContract},
                                       {EncodeDate(2026, 8, 1), VmvContract}, {EncodeDate(2026, 9, 1), CreditContract},
                                       {EncodeDate(2026, 4, 1), OtherContract}})
      Insert(ADb, "nwm_accountrecords", {{"adressid", Person}, {"productid", product}, {"valdate", day}, {"amount", 10.0}});

    // All start at 0; after init only exact-case names change ("Kommission" to 3, "Courtage" to 2,
    // "Subscriptionfee" to 1), while "kommission" and "Storno" keep 0.
    for (const char* descr : {"Kommission", "kommission", "Courtage", "Subscriptionfee", "Storno"})
      Insert(ADb, "nwm_payrecordtype", {{"descr", descr}, {"occurencetypes", 0}});
    const qint64 typed = Insert(ADb, "nwm_contracttypedproducttypes", {{"descr", "Dental"}});
    Insert(ADb, "nwm_contracttypedproducts", {{"contractid", OtherContract}, {"contracttypedproductid", typed}});
    // After init the invoice shows 100, 7.5 and 120 in contractamount, contractamountcom and
    // contractamountgross, the values of amount, premiumcomm and tariffpremium.
    Insert(ADb, "nwm_contractinvoices", {{"contractid", OtherContract}, {"amount", 100.0}, {"premiumcomm", 7.5}, {"tariffpremium", 120.0}});

    // Reminder settings are keyed "NWMPR" plus the type id. Other's key becomes "{OTH}QUIT" after
    // init, and so does the last-remember row already under "{OTH}". Fresh's key stays, because
    // Fresh stores no identifier.
    Insert(ADb, "crm_remembersettings", {{"aidentifier", QStringLiteral("NWMPR%1").arg(Other)}, {"daysbefore", 30}});
    Insert(ADb, "crm_lastremembers", {{"aidentifier", "{OTH}"}, {"recordid", OtherContract}});
    Insert(ADb, "crm_remembersettings", {{"aidentifier", QStringLiteral("NWMPR%1").arg(Fresh)}, {"daysbefore", 10}});
  }
};

// A fixed today (2026-06-01) and language make the before/after split of bookings and every
// message the same on each run; AArgs come after these options.
THostProgramRun Host(const TestDatabase& ATestDb, const QStringList& AArgs) {
  return RunHostProgram(QStringLiteral("nwmhost"), QStringList{QStringLiteral("--db"), ATestDb.Url(), QStringLiteral("--today"),
                                                               QStringLiteral("2026-06-01"), QStringLiteral("--language"),
                                                               QStringLiteral("en")} + AArgs);
}

// Names of the settings the init upgrades set to "1". The failed-step test shows PERACCSRCCALCMODE
// runs before CDETTOCLAIMSTABLE, and that before UPDATECONPRODSTATUS.
const QStringList Flags = {"PERACCSRCCALCMODE", "CDETTOCLAIMSTABLE", "UPDATECONPRODSTATUS", "UPDATEPAYMENTOCCRS", "CONTRATINVOICEFLDM13"};

TEST(nwmhostUpgrades, InitRunsEachUpgradeOnceOnOldDataAndMovesOnlyToStoredIdentifiers) {
  TestDatabase::EnsureApplication();
  TestDatabase testDb(Catalogues());
  TDatabase& db = testDb.db();
  const TOldData old(db);

  // Reads every table an upgrade writes, so the state after the second init can be compared whole
  // with the first.
  const auto snapshot = [&] {
    return QList<QStringList>{
        Rows(db, "nwm_claims", {"contractid", "title", "fwddate", "finishdate", "claimno", "damagedeclaration", "demagedate", "claimamount",
                                "providerrespname", "demagedescr"}),
        Rows(db, "nwm_accountrecords", {"valdate", "productid", "sourcepersoncalcmodegroupid"}),
        Rows(db, "nwm_payrecordtype", {"descr", "occurencetypes"}),
        Rows(db, "nwm_contracttypedproducts", {"contracttypedproductstateid"}),
        Rows(db, "nwm_contracttypedproducttypes", {"newcontracttypedproductstateid"}),
        Rows(db, "nwm_contractinvoices", {"contractamount", "contractamountcom", "contractamountgross"}),
        Rows(db, "crm_remembersettings", {"aidentifier"}) + Rows(db, "crm_lastremembers", {"aidentifier"})};
  };

  const THostProgramRun first = Host(testDb, {QStringLiteral("init")});
  ASSERT_EQ(first.ExitCode, 0) << first.Err.toStdString();
  const QList<QStringList> after = snapshot();
  // Contract ids as text, since the claim and booking rows print contractid and productid as
  // numbers.
  const QString vmv = QString::number(old.VmvContract), credit = QString::number(old.CreditContract);
  EXPECT_EQ(after[0], (QStringList{vmv + "|Hail|2024-05-02|2024-06-30|D-17|N-4|2024-05-01|1200.5|Meier|dent",
                                   credit + "|Default|-|-|D-18|N-5|-|80|-|-"}))
      << "claim number and damage declaration crosswise; the other schema's detail is no claim";
  const QString group = QString::number(old.Group);
  // A pair with a later row takes the group on all its rows, earlier ones too.
  EXPECT_EQ(after[1], (QStringList{"2026-05-01|" + vmv + '|' + group, "2026-07-01|" + vmv + '|' + group, "2026-08-01|" + vmv + '|' + group,
                                   "2026-09-01|" + credit + '|' + group, "2026-04-01|" + QString::number(old.OtherContract) + "|-"}))
      << "a pair without a later row keeps none";
  EXPECT_EQ(after[2], (QStringList{"Kommission|3", "kommission|0", "Courtage|2", "Subscriptionfee|1", "Storno|0"}));
  EXPECT_EQ(after[3], QStringList{"2"});
  EXPECT_EQ(after[4], QStringList{"1"});
  EXPECT_EQ(after[5], QStringList{"100|7.5|120"});
  // The stored identifier takes the old rows (through "{OTH}" on to its expiry reminder); the type without
  // a stored identifier keeps its rows.
  EXPECT_EQ(after[6], (QStringList{"{OTH}QUIT", QStringLiteral("NWMPR%1").arg(old.Fresh), "{OTH}QUIT"}));
  // Besides the step flags, each moved reminder key sets its own flag named from the old key, plus
  // one for "{OTH}"; Fresh's key sets none.
  for (const QString& flag : Flags + QStringList{QStringLiteral("UPDRMNWMPR%1").arg(old.Other), "UPDRMV6{OTH}"})
    EXPECT_EQ(Setting(db, flag), "1") << flag.toStdString();
  EXPECT_EQ(Setting(db, QStringLiteral("UPDRMNWMPR%1").arg(old.Fresh)), "(none)");

  const THostProgramRun second = Host(testDb, {QStringLiteral("init")});
  ASSERT_EQ(second.ExitCode, 0) << second.Err.toStdString();
  // An unchanged snapshot shows each upgrade ran once: a second copy would have duplicated claims
  // or moved identifiers again.
  EXPECT_EQ(snapshot(), after);

  // Once the type's identifier is stored, the next start moves its rows, once.
  TClientSQL store(db, "nwm_producttypes", csaUpdate);
  // Storing "{LIF}" for Fresh lets the next init move "NWMPR<Fresh>" to "{LIF}QUIT".
  store.AddField("globalrecuid", "{LIF}");
  store.Filters().AddFilter("id", old.Fresh);
  store.Execute();
  ASSERT_EQ(Host(testDb, {QStringLiteral("init")}).ExitCode, 0);
  // This row carries the old key after Fresh's move is flagged, so the following init must leave
  // it as it is.
  Insert(db, "crm_remembersettings", {{"aidentifier", QStringLiteral("NWMPR%1").arg(old.Fresh)}, {"daysbefore", 5}});
  ASSERT_EQ(Host(testDb, {QStringLiteral("init")}).ExitCode, 0);
  EXPECT_EQ(Rows(db, "crm_remembersettings", {"aidentifier"}),
            (QStringList{"{OTH}QUIT", "{LIF}QUIT", QStringLiteral("NWMPR%1").arg(old.Fresh)}))
      << "a row stored after the move stays";
}

// A claim the database refuses at the second detail: the start fails naming the step, no claim and no
// flag stay, and a later start copies each detail once.
TEST(nwmhostUpgrades, AFailedStepLeavesNoRowAndItsFlagAtZero) {
  TestDatabase::EnsureApplication();
  TestDatabase testDb(Catalogues());
  TDatabase& db = testDb.db();
  TOldData old(db);
  TDbConnection& conn = db.Connection();
  // PostgreSQL needs a trigger function plus a trigger, while SQLite raises inline. Both refuse
  // only the claim titled "Default", copied from the second detail, so the "Hail" claim already
  // copied in the same step must be undone too.
  if (testDb.IsPostgres()) {
    conn.Exec(QStringLiteral("CREATE FUNCTION test_refuse_claim() RETURNS trigger AS 'BEGIN IF NEW.title = ''Default'' THEN "
                             "RAISE EXCEPTION ''claim refused''; END IF; RETURN NEW; END' LANGUAGE plpgsql"));
    conn.Exec(QStringLiteral("CREATE TRIGGER test_refuse_claim BEFORE INSERT ON nwm_claims FOR EACH ROW EXECUTE FUNCTION test_refuse_claim()"));
  } else {
    conn.Exec(QStringLiteral("CREATE TRIGGER test_refuse_claim BEFORE INSERT ON nwm_claims WHEN NEW.title = 'Default' "
                             "BEGIN SELECT RAISE(ABORT, 'claim refused'); END"));
  }
  const THostProgramRun failed = Host(testDb, {QStringLiteral("init")});
  EXPECT_EQ(failed.ExitCode, 1);
  EXPECT_TRUE(failed.Err.contains(QStringLiteral("\"CDETTOCLAIMSTABLE\" failed"))) << failed.Err.toStdString();
  // No claim at all stays, so the step's earlier insert was rolled back with the refused one.
  EXPECT_TRUE(Rows(db, "nwm_claims", {"title"}).isEmpty());
  EXPECT_EQ(Setting(db, "PERACCSRCCALCMODE"), "1") << "the step before stays done";
  EXPECT_EQ(Setting(db, "CDETTOCLAIMSTABLE"), "(none)");
  EXPECT_EQ(Setting(db, "UPDATECONPRODSTATUS"), "(none)") << "later steps wait for the next start";

  // PostgreSQL's DROP TRIGGER needs the table name, SQLite's does not.
  conn.Exec(QStringLiteral("DROP TRIGGER test_refuse_claim") + (testDb.IsPostgres() ? QStringLiteral(" ON nwm_claims") : QString()));
  const THostProgramRun again = Host(testDb, {QStringLiteral("init")});
  ASSERT_EQ(again.ExitCode, 0) << again.Err.toStdString();
  // Each detail is copied once, in detail order, when the step runs again.
  EXPECT_EQ(Rows(db, "nwm_claims", {"title"}), (QStringList{"Hail", "Default"}));
  for (const QString& flag : Flags)
    EXPECT_EQ(Setting(db, flag), "1") << flag.toStdString();
}

// A start that is not init (no one-time updates allowed) changes nothing. Its tables stand as every catalogue
// of the default modules says, as commands other than init refuse a database that needs an upgrade.
TEST(nwmhostUpgrades, AStartWithoutUpgradesChangesNothing) {
  TestDatabase::EnsureApplication();
  QStringList catalogues = Catalogues();
  // These extra catalogues complete the schema the default modules declare, so the listing command
  // accepts the database.
  for (const char* file : {"host/framework/catalogue/jobs.json", "host/modules/catalogue/crm.json", "host/modules/catalogue/notes.json",
                           "host/reporting/catalogue/reporting.json", "plugins/src/persons/data/jobs.json",
                           "plugins/src/persons/data/forms.json"})
    catalogues.append(TestDatabase::SourcePath(QLatin1String(file)));
  TestDatabase testDb(catalogues);
  TDatabase& db = testDb.db();
  const TOldData old(db);
  // The listing runs as this administrator through --user.
  Insert(db, "main_users", {{"login", "tester"}, {"isadmin", true}});
  const THostProgramRun list = Host(testDb, {QStringLiteral("--user"), QStringLiteral("tester"), QStringLiteral("updates")});
  ASSERT_EQ(list.ExitCode, 0) << list.Err.toStdString();
  // Claims, the reminder identifier and the step flag are unchanged, so no upgrade ran.
  EXPECT_TRUE(Rows(db, "nwm_claims", {"title"}).isEmpty()) << list.Err.toStdString();
  EXPECT_EQ(Rows(db, "crm_lastremembers", {"aidentifier"}), QStringList{"{OTH}"});
  EXPECT_EQ(Setting(db, "PERACCSRCCALCMODE"), "(none)");
}

// The main-settlement move and the start/stop repair, each case one contract.
TEST(nwmhostUpgrades, UpdatesMoveMainSettlementDaysOnceAndRepairStartStopAnyNumberOfTimes) {
  TestDatabase::EnsureApplication();
  TestDatabase testDb(Catalogues());
  TDatabase& db = testDb.db();
  // Each case is a stored month and day and the expected "month|day" after the move. Valid dates
  // move to the next day (6/15 to 6/16, 12/31 to 1/1, 2/28 and 2/29 to 3/1), while 4/31, month 13
  // and month 0 stay.
  struct TCase {
    int Month, Day;
    const char* Moved;
  };
  const TCase cases[] = {{2, 28, "3|1"}, {2, 29, "3|1"}, {12, 31, "1|1"}, {4, 31, "4|31"}, {13, 1, "13|1"}, {6, 15, "6|16"}, {0, 5, "0|5"}};
  QStringList expected;
  for (const TCase& c : cases) {
    Insert(db, "nwm_products", {{"pnumber", "M"}, {"mainsettlementmonth", c.Month}, {"mainsettlementday", c.Day}});
    expected.append(QLatin1String(c.Moved));
  }
  // A stop on the start's day of month a whole span later moves back one day (2025-03-15 becomes
  // 2025-03-14). A stop equal to the start, a stop on another day and a missing stop stay.
  struct TStartStop {
    TDateTime Start, Stop;
    const char* Repaired;
  };
  const TStartStop spans[] = {{EncodeDate(2020, 3, 15), EncodeDate(2025, 3, 15), "2025-03-14"},
                              {EncodeDate(2021, 4, 1), EncodeDate(2021, 4, 1), "2021-04-01"},
                              {EncodeDate(2020, 1, 10), EncodeDate(2024, 6, 30), "2024-06-30"},
                              {EncodeDate(2020, 1, 10), MinDateTime, "-"}};
  for (const TStartStop& s : spans)
    Insert(db, "nwm_products", {{"pnumber", "S"}, {"startdate", s.Start}, {"stopdate", s.Stop == MinDateTime ? QVariant() : QVariant(s.Stop)}});
  // Init runs first, so the listing and update commands that follow accept the database.
  ASSERT_EQ(Host(testDb, {QStringLiteral("init")}).ExitCode, 0);

  const THostProgramRun list = Host(testDb, {QStringLiteral("updates")});
  ASSERT_EQ(list.ExitCode, 0) << list.Err.toStdString();
  EXPECT_TRUE(list.Out.contains(QStringLiteral("0 {6D35ADF2-E3D5-49C3-B10D-0F3C9680527B} active Main settlement from v2022"))) << list.Out.toStdString();
  EXPECT_TRUE(list.Out.contains(QStringLiteral("1 {543CB938-5B94-4FD3-AB62-A151336DF534} active"))) << list.Out.toStdString();

  const THostProgramRun moved = Host(testDb, {QStringLiteral("update"), QStringLiteral("0")});
  ASSERT_EQ(moved.ExitCode, 0) << moved.Err.toStdString();
  // Rows come by id, so the first std::size(cases) rows are the main-settlement contracts, and the
  // rest are the start/stop contracts.
  EXPECT_EQ(Rows(db, "nwm_products", {"mainsettlementmonth", "mainsettlementday"}).mid(0, int(std::size(cases))), expected);
  EXPECT_EQ(Setting(db, "UPDATEMOVEMAINSETTL"), "1");
  // The same update named by its identifier is refused once its flag marks it inactive, and the
  // days stay moved once.
  const THostProgramRun refused = Host(testDb, {QStringLiteral("update"), QStringLiteral("{6D35ADF2-E3D5-49C3-B10D-0F3C9680527B}")});
  EXPECT_EQ(refused.ExitCode, 1);
  EXPECT_TRUE(refused.Err.contains(QStringLiteral("is not active"))) << refused.Err.toStdString();
  EXPECT_EQ(Rows(db, "nwm_products", {"mainsettlementmonth", "mainsettlementday"}).mid(0, int(std::size(cases))), expected)
      << "no day moves twice";
  EXPECT_TRUE(Host(testDb, {QStringLiteral("updates")}).Out.contains(QStringLiteral("0 {6D35ADF2-E3D5-49C3-B10D-0F3C9680527B} inactive")));

  // Two runs give the same stops, so the repair never moves a date a second time.
  for (int run = 0; run < 2; ++run) {
    const THostProgramRun repaired = Host(testDb, {QStringLiteral("update"), QStringLiteral("1")});
    ASSERT_EQ(repaired.ExitCode, 0) << repaired.Err.toStdString();
    QStringList stops = Rows(db, "nwm_products", {"stopdate"}).mid(int(std::size(cases)));
    EXPECT_EQ(stops, (QStringList{"2025-03-14", "2021-04-01", "2024-06-30", "-"})) << "run " << run;
  }
  EXPECT_EQ(Host(testDb, {QStringLiteral("update"), QStringLiteral("7")}).ExitCode, 1);
}

}  // namespace
