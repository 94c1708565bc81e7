// Report runs over a small customer/orders fixture: bands with nested details written as CSV tables in
// German and English, filters by position and variables, the source's events, report-item datasets and
// their owners, the caller's access scope on another thread, and template files that are refused.
#include "host/reporting/ReportButton.h"
#include "host/reporting/ReportRun.h"

#include "host/data/AccessScope.h"
#include "host/data/ClientSQL.h"
#include "host/data/QVRecordSet.h"
#include "host/framework/CVBLang.h"
#include "host/framework/UserAccess.h"
#include "host/rtl/DateTime.h"
#include "host/rtl/Exceptions.h"

#include "support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <thread>

// Google Test uses this overload for QString, so a failing EXPECT_EQ prints the text in quotes
// instead of raw bytes.
void PrintTo(const QString& AText, std::ostream* AOut) { *AOut << '"' << AText.toStdString() << '"'; }

namespace {

// Identifier of the test's reporting source; Template, Import, FindActive and RunReport look
// templates up by it.
const TGUID SourceID = TGUID::fromString(QStringLiteral("{6D0C2B9E-55A1-4C0F-9E3B-7A2C1D0E4F58}"));

// Shared design: query "Customer" (id "a") over adresses, ordered by name, with filters fed by the
// SKIP and DLV_CONTENT_IDLIST variables. Query "Orders" is linked to it by customerid. One band
// over Customer nests a band over Orders, and the amount column is marked as a sum.
const char* const CustomersWithOrders = R"({
  "queries": [
    {"id": "a", "name": "Customer", "schema": "adresses", "order": "name",
     "filters": [{"field": "name", "op": "<>", "value": "${SKIP}"}, {"field": "id", "op": "in", "value": "${DLV_CONTENT_IDLIST}"}]},
    {"name": "Orders", "schema": "rpt_orders", "order": "id", "links": [{"field": "customerid", "master": "Customer:id"}]}
  ],
  "bands": [
    {"query": "Customer", "columns": [{"field": "name", "caption": "Customer"}],
     "bands": [{"query": "Orders", "columns": [{"field": "note", "caption": "Note"}, {"field": "orderdate", "caption": "Date"},
                                               {"field": "amount", "caption": "Amount", "sum": true}]}]}
  ]
})";

// Fixture: a database holding three addresses and three orders, an administrator set as current
// user, and a reporting source with template source 7001.
class ReportRunTest : public DbTest {
protected:
  QStringList Catalogues() const override {
    return {QStringLiteral("host/framework/catalogue/users.json"), QStringLiteral("host/modules/catalogue/addresses.json"),
            QStringLiteral("host/reporting/catalogue/reporting.json"),
            QStringLiteral("tests/data/host/reporting/orders.json")};
  }
  void SetUp() override {
    TestDatabase::EnsureApplication();
    DbTest::SetUp();
    // The test's source declares no read right: an administrator reads it, nobody else.
    FAdministrator = std::make_unique<TUserAccess>(db(), TUserAccess::AddUser(db(), QStringLiteral("tester"), true));
    // The current user is installed before the source is created and the rows are inserted.
    TUserAccess::SetCurrent(FAdministrator.get());
    // Registers template number 7001 with German and English captions under identifier "0", the
    // identifier that requests and templates later name.
    FSource = std::make_unique<TReportingPlugin>(this, SourceID, QStringLiteral("Test"));
    FSource->AddTemplateSource(7001, QStringLiteral("Kunden"), QStringLiteral("Customers"), QStringLiteral("0"));
    // Id maps each name to its new row id; in name order the customers are Alice, Bob, Hidden.
    for (const char* name : {"Alice", "Bob", "Hidden"}) Id[QLatin1String(name)] = Insert(QStringLiteral("adresses"), {{"name", QLatin1String(name)}});
    // Alice gets two orders (1234.5 with a date, 10.0 without one) and Bob one (2.25); Hidden gets
    // none, so Hidden shows up with empty detail cells.
    Insert(QStringLiteral("rpt_orders"), {{"customerid", Id["Alice"]}, {"note", QStringLiteral("Pen")}, {"amount", 1234.5},
                                          {"orderdate", QVariant::fromValue(EncodeDate(2026, 3, 1))}});
    Insert(QStringLiteral("rpt_orders"), {{"customerid", Id["Alice"]}, {"note", QStringLiteral("Say \"hi\"")}, {"amount", 10.0}});
    Insert(QStringLiteral("rpt_orders"), {{"customerid", Id["Bob"]}, {"note", QStringLiteral("Ink")}, {"amount", 2.25}});
  }
  void TearDown() override {
    // The current-user pointer is cleared before the object it points at is destroyed.
    TUserAccess::SetCurrent(nullptr);
    FAdministrator.reset();
    FSource.reset();
    DbTest::TearDown();
  }
  // Inserts one row and returns Execute's result, which the tests use as the new row's id.
  qint64 Insert(const QString& ATable, const QList<QPair<const char*, QVariant>>& AValues) {
    TClientSQL sql(db(), ATable, csaInsert);
    for (const auto& [field, value] : AValues) sql.AddField(QLatin1String(field), value);
    return sql.Execute();
  }
  // Saves ADesign as template 7001 of the test source and keeps the ID that Save returns.
  TReportTemplate Template(const char* ADesign, const QString& AName = QStringLiteral("Customers")) {
    TReportTemplate t;
    t.SourceID = SourceID.toString();
    t.Number = 7001;
    t.Name = AName;
    t.Design = QJsonDocument::fromJson(ADesign).object();
    t.ID = TReportTemplates::Save(db(), t);
    return t;
  }
  // Runs ADesign through the first template source, with German formats unless the caller passes
  // others.
  QString Csv(const char* ADesign, const QVariantMap& AVariables = {}, const TFormatSettings& AFormat = TFormatSettings::German()) {
    TReportRun run(db(), *FSource, FSource->TemplateSources().first(), Template(ADesign), AVariables, AFormat);
    return run.Csv();
  }
  std::unique_ptr<TUserAccess> FAdministrator;
  std::unique_ptr<TReportingPlugin> FSource;
  QHash<QString, qint64> Id;
};

// A top band and its details make one table: one header row, a row per detail row with its master's cells
// in front, no titles and no sums; the separator follows the language's decimal separator. A second top
// band makes a table of its own.
TEST_F(ReportRunTest, NestedBandsAreWrittenAsOneQuotedCsvTablePerTopBandInTheRunsLanguage) {
  // German output separates fields with ';' and uses a decimal comma with '.' grouping; English
  // output uses ',' and a decimal point. Missing dates and Hidden's missing orders give empty
  // quoted cells, inner quotes are doubled, and no sum row appears even though amount is marked
  // "sum".
  const struct {
    TFormatSettings Format;
    const char* Csv;
  } cases[] = {
      {TFormatSettings::German(),
       "\"Customer\";\"Note\";\"Date\";\"Amount\"\n\"Alice\";\"Pen\";\"01.03.2026\";\"1.234,50\"\n"
       "\"Alice\";\"Say \"\"hi\"\"\";\"\";\"10,00\"\n\"Bob\";\"Ink\";\"\";\"2,25\"\n\"Hidden\";\"\";\"\";\"\"\n"},
      {TFormatSettings::English(),
       "\"Customer\",\"Note\",\"Date\",\"Amount\"\n\"Alice\",\"Pen\",\"01/03/2026\",\"1,234.50\"\n"
       "\"Alice\",\"Say \"\"hi\"\"\",\"\",\"10.00\"\n\"Bob\",\"Ink\",\"\",\"2.25\"\n\"Hidden\",\"\",\"\",\"\"\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Csv(CustomersWithOrders, {}, c.Format), QString::fromUtf8(c.Csv));

  // Two top bands with no nesting give two separate tables, and the band's "title" is not written
  // to either.
  const char* twoLists = R"({"queries": [{"id": "a", "name": "Customer", "schema": "adresses", "order": "name"},
                                         {"id": "o", "name": "Orders", "schema": "rpt_orders", "order": "id"}],
    "bands": [{"query": "a", "title": "Customers", "columns": [{"field": "name", "caption": "Customer"}]},
              {"query": "o", "columns": [{"field": "note", "caption": "Note"}, {"field": "amount", "caption": "Amount", "sum": true}]}]})";
  TReportRun run(db(), *FSource, FSource->TemplateSources().first(), Template(twoLists), {}, TFormatSettings::English());
  EXPECT_EQ(run.CsvTables(), (QStringList{"\"Customer\"\n\"Alice\"\n\"Bob\"\n\"Hidden\"\n",
                                          "\"Note\",\"Amount\"\n\"Pen\",\"1,234.50\"\n\"Say \"\"hi\"\"\",\"10.00\"\n\"Ink\",\"2.25\"\n"}));
}

TEST_F(ReportRunTest, FiltersGivenNullAreLeftOutAndVariablesAndTheExecuteEventFillThem) {
  // Runs the shared design with AVariables, checks in OnExecute that number 7001 is saved to a
  // file, optionally lets AExecute change the engine, and returns the distinct customers of the
  // rows joined with commas.
  const auto customers = [&](const QVariantMap& AVariables, std::function<void(TReportEngine&)> AExecute = {}) {
    FSource->OnExecute = [&](TReportingPlugin*, int ANumber, TReportEngine& AEngine, int AAction) {
      EXPECT_EQ(ANumber, 7001);
      EXPECT_EQ(AAction, raSaveToFile);
      if (AExecute) AExecute(AEngine);
    };
    QStringList names;
    // mid(1, -1) skips the header; the empty line after the final newline gives an empty name,
    // which is dropped below.
    for (const QString& line : Csv(CustomersWithOrders, AVariables).split(u'\n').mid(1, -1)) {  // the customer of each row
      const QString name = line.section(u';', 0, 0).remove(u'"');
      if (!name.isEmpty() && !names.contains(name)) names << name;
    }
    return names.join(u',');
  };
  // With neither variable set, both filters are left out, so all three customers come back.
  EXPECT_EQ(customers({}), QStringLiteral("Alice,Bob,Hidden"));
  EXPECT_EQ(customers({{QStringLiteral("SKIP"), QStringLiteral("Bob")}}), QStringLiteral("Alice,Hidden"));
  const QString ids = QStringLiteral("%1,%2").arg(Id["Bob"]).arg(Id["Hidden"]);
  // The id list can be comma-separated text …
  EXPECT_EQ(customers({{QStringLiteral("DLV_CONTENT_IDLIST"), ids}}), QStringLiteral("Bob,Hidden"));
  // … or a list of qint64 values.
  EXPECT_EQ(customers({{QStringLiteral("DLV_CONTENT_IDLIST"), QVariant::fromValue(QList<qint64>{Id["Alice"]})}}), QStringLiteral("Alice"));
  EXPECT_EQ(customers({{QStringLiteral("DLV_CONTENT_IDLIST"), QString()}}), QString());  // an empty id list: no row
  // A list holding an entry that is no 64-bit whole number keeps no row, never every row.
  for (const QVariant& spoilt : {QVariant(ids + QStringLiteral(",x")), QVariant(ids + QStringLiteral(",99999999999999999999")),
                                 QVariant(QVariantList{Id["Bob"], 1.5}), QVariant(QStringLiteral("' OR 1=1 --"))})
    EXPECT_EQ(customers({{QStringLiteral("DLV_CONTENT_IDLIST"), spoilt}}), QString()) << spoilt.toString().toStdString();
  // The engine sets filter 0 of query 0; a value of Null there leaves the variable's filter out again.
  EXPECT_EQ(customers({}, [](TReportEngine& AEngine) { EXPECT_TRUE(AEngine.SetFilterValue(7001, 0, 0, QStringLiteral("Alice"))); }),
            QStringLiteral("Bob,Hidden"));
  // SKIP=Bob would drop Bob, but a Null value set on filter 0 of query 0 removes that filter, so
  // all three customers come back.
  EXPECT_EQ(customers({{QStringLiteral("SKIP"), QStringLiteral("Bob")}},
                      [](TReportEngine& AEngine) { AEngine.SetFilterValue(7001, 0, 0, QVariant()); }),
            QStringLiteral("Alice,Bob,Hidden"));
  // Filter 2 of query 0, query 5 and template number 4000 do not exist; SetFilterValue answers
  // false for each, and the run still writes rows.
  EXPECT_FALSE(customers({}, [](TReportEngine& AEngine) {
                 EXPECT_FALSE(AEngine.SetFilterValue(7001, 0, 2, 1));
                 EXPECT_FALSE(AEngine.SetFilterValue(7001, 5, 0, 1));
                 EXPECT_FALSE(AEngine.SetFilterValue(4000, 0, 0, 1));
               }).isEmpty());
}

// A sub-select filter: the customers with an order, of at least the amount the variable gives when it is set.
TEST_F(ReportRunTest, ASubSelectFilterReadsAnotherTablesRowsWithItsOwnConditions) {
  const char* design = R"({"queries": [{"id": "a", "name": "Customer", "schema": "adresses", "order": "name",
      "filters": [{"field": "id", "op": "in", "select": {"schema": "rpt_orders", "field": "customerid",
                                                          "filters": [{"field": "amount", "op": ">=", "value": "${MIN}"}]}}]}],
    "bands": [{"query": "a", "columns": [{"field": "name"}]}]})";
  // SkipEmptyParts drops the trailing empty line and mid(1) drops the header.
  const auto customers = [&](const QVariantMap& AVariables) { return Csv(design, AVariables).split(u'\n', Qt::SkipEmptyParts).mid(1).join(u','); };
  EXPECT_EQ(customers({}), QStringLiteral("\"Alice\",\"Bob\""));
  EXPECT_EQ(customers({{QStringLiteral("MIN"), 5.0}}), QStringLiteral("\"Alice\""));
}

TEST_F(ReportRunTest, DateFiltersGivenNoDateAreLeftOut) {
  const char* design = R"({"queries": [{"id": "a", "name": "Orders", "schema": "rpt_orders", "order": "id",
                                        "filters": [{"field": "orderdate", "op": "<=", "value": null}]}],
                           "bands": [{"query": "a", "columns": [{"field": "note"}]}]})";
  const auto notes = [&](const QVariant& AFrom) {
    // OnExecute gives the filter on orderdate the value AFrom before the rows are read.
    FSource->OnExecute = [&](TReportingPlugin*, int ANumber, TReportEngine& AEngine, int) { AEngine.SetFilterValue(ANumber, 0, 0, AFrom); };
    return Csv(design).split(u'\n', Qt::SkipEmptyParts).mid(1).join(u',');
  };
  const QString all = QStringLiteral("\"Pen\",\"Say \"\"hi\"\"\",\"Ink\"");
  // Null, MinDateTime and anything below it all count as no date, so all three notes come back.
  EXPECT_EQ(notes(QVariant()), all);
  EXPECT_EQ(notes(MinDateTime), all);
  EXPECT_EQ(notes(MinDateTime - 1), all);
  // A real date filters; rows without a date come before it.
  EXPECT_EQ(notes(QVariant(EncodeDate(2026, 1, 1))), QStringLiteral("\"Say \"\"hi\"\"\",\"Ink\""));
}

TEST_F(ReportRunTest, SourceEventsFilterOrderAndHandRecordSetsPerQueryAndDetailsPerMasterRow) {
  QStringList calls;
  // Logs each query name with 1 when a Customer id is available and 0 otherwise, and adds amount >
  // 5 to Orders, so Bob's 2.25 order drops out.
  FSource->OnCustomFilter = [&](TReportingPlugin*, int, TReportQuery& AQuery, TReportEngineData* AData) {
    calls << AQuery.Name + QLatin1Char('/') + QString::number(AData->GetDataSourceRealValue(QStringLiteral("Customer"), QStringLiteral("id")) > 0);
    if (AQuery.Name == u"Orders") AQuery.Filters.AddFilter(QStringLiteral("amount"), 5.0, qftGreater);
  };
  FSource->OnCustomOrder = [&](TReportingPlugin*, int, TReportQuery& AQuery, QString& AOrder, TReportEngineData*) {
    if (AQuery.Name == u"Customer") AOrder = QStringLiteral("name desc");  // replaces the template's order
  };
  TQVRecordSet handed(db(), QStringLiteral("adresses"));
  handed.AddOrder(QStringLiteral("name"));
  handed.Open();
  bool handOver = false;
  // Only when handOver is set, query "a" reads the source's own record set, limited to record 1.
  // In name order Alice is 0, Bob 1 and Hidden 2.
  FSource->OnCustomRecordSet = [&](TReportingPlugin*, int, TReportQuery& AQuery, TQVCustomRecordSet*& ARs, int& ARecNoOnly, TReportEngineData*) {
    if (handOver && AQuery.Identifier == u"a") {
      ARs = &handed;
      ARecNoOnly = 1;  // Bob only
    }
  };
  const QString sourceOrder = Csv(CustomersWithOrders);
  // Customer is filtered once with no master row; Orders once per customer row, three times, each
  // with a master row.
  EXPECT_EQ(calls, (QStringList{"Customer/0", "Orders/1", "Orders/1", "Orders/1"}));
  // The custom order "name desc" reverses the customers; Bob and Hidden keep a row with empty
  // detail cells.
  EXPECT_EQ(sourceOrder, QStringLiteral("\"Customer\";\"Note\";\"Date\";\"Amount\"\n\"Hidden\";\"\";\"\";\"\"\n\"Bob\";\"\";\"\";\"\"\n"
                                        "\"Alice\";\"Pen\";\"01.03.2026\";\"1.234,50\"\n\"Alice\";\"Say \"\"hi\"\"\";\"\";\"10,00\"\n"));
  handOver = true;
  // With the handed record set the output holds only Bob and only the Customer column.
  EXPECT_EQ(Csv(CustomersWithOrders), QStringLiteral("\"Customer\"\n\"Bob\"\n"));
  EXPECT_EQ(handed.RecordCount(), 3);  // the source's record set is read, never closed or filtered
}

TEST_F(ReportRunTest, ItemDatasetsFollowTheTemplatesQueriesAndGoWithTheirOwner) {
  const char* design = R"({"queries": [{"id": "a", "name": "Customer", "schema": "adresses", "order": "name"}],
    "bands": [{"query": "Customer", "columns": [{"field": "name"}],
               "bands": [{"query": "Order", "optional": true, "columns": [{"field": "note"}]}]}]})";
  // Only the address of owner is used: it marks which item datasets belong to the extension.
  int owner = 0;
  {
    TReportingPlugin extension(&owner, TGUID::fromString(QStringLiteral("{0B7E4C1A-2D3F-4A5B-8C9D-E0F1A2B3C4D5}")), QStringLiteral("Extension"));
    // The extension's report item 7001 receives two datasets: "Order", linked to a:id, and
    // "Missing", over a table the database does not have.
    TReportItem* item = extension.GetReportItem(7001);
    ASSERT_NE(item, nullptr);
    TReportItemQuery& orders = item->AddQuery(&owner);
    orders.Name = QStringLiteral("Order");
    orders.Schema = QStringLiteral("rpt_orders");
    orders.AddLink(QStringLiteral("customerid"), QStringLiteral("a:id"));
    TReportItemQuery& missing = item->AddQuery(&owner);
    missing.Name = QStringLiteral("Missing");
    missing.Schema = QStringLiteral("no_such_table");
    TReportRun run(db(), *FSource, FSource->TemplateSources().first(), Template(design), {}, TFormatSettings::German());
    // The optional band over "Order" is filled from the item dataset, so each customer row carries
    // its orders' notes.
    EXPECT_EQ(run.Csv(), QStringLiteral("\"name\";\"note\"\n\"Alice\";\"Pen\"\n\"Alice\";\"Say \"\"hi\"\"\"\n\"Bob\";\"Ink\"\n\"Hidden\";\"\"\n"));
    QStringList queries;
    for (const TReportQuery& q : run.Queries()) queries << q.Name;
    EXPECT_EQ(queries, (QStringList{"Customer", "Order"}));  // a dataset whose schema the database lacks is left out
  }
  // The extension was destroyed when its block closed, and the datasets added under &owner went
  // with it.
  EXPECT_EQ(TReportItems::Find(7001)->Queries.size(), 0);
  TReportRun run(db(), *FSource, FSource->TemplateSources().first(), Template(design), {}, TFormatSettings::German());
  // Without the "Order" dataset the optional band is dropped, leaving only the name column.
  EXPECT_EQ(run.Csv(), QStringLiteral("\"name\"\n\"Alice\"\n\"Bob\"\n\"Hidden\"\n"));
  FSource.reset();
  // Resetting the source that registered template source 7001 removes item 7001 as well.
  EXPECT_EQ(TReportItems::Find(7001), nullptr);
  ASSERT_NE(TReportItems::Find(9903), nullptr);  // the host's own items stay
  EXPECT_EQ(TReportItems::Find(9903)->Queries.first().Name, QStringLiteral("a"));
}

TEST_F(ReportRunTest, ARunReadsInTheScopeOfItsCallerOnAnyThread) {
  // The access hook hides the address named "Hidden" whenever the current scope is not a system
  // scope.
  db().SetAccessFilterHook([](const QString& ASchema, TDBSchemaFilters& AFilters, int) {
    if (ASchema == u"adresses" && !TAccessScope::Current().System) AFilters.AddFilter(QStringLiteral("name"), QStringLiteral("Hidden"), qftNotEqual);
  });
  // Builds the run inside or outside a system scope and runs Csv on a worker thread under the
  // opposite scope; the result shows that the run follows the scope it was built in.
  const auto onWorker = [&](bool ASystem) {
    std::unique_ptr<TReportRun> run;
    {
      // The scope ends with the block, before the worker starts, so only the run object can carry
      // it over.
      std::optional<TSystemAccessScope> scope;
      if (ASystem) scope.emplace();
      run = std::make_unique<TReportRun>(db(), *FSource, FSource->TemplateSources().first(), Template(CustomersWithOrders), QVariantMap(),
                                         TFormatSettings::German());
    }
    QString csv;
    std::thread worker([&] {
      std::optional<TSystemAccessScope> other;
      if (!ASystem) other.emplace();  // the worker's own scope does not count
      csv = run->Csv();
    });
    worker.join();
    return csv.contains(u"\"Hidden\"");
  };
  EXPECT_TRUE(onWorker(true));
  EXPECT_FALSE(onWorker(false));
  // A record set a source hands over was read by whoever made it: the run leaves out its rows the
  // run's reader may not see.
  TQVRecordSet handed(db(), QStringLiteral("adresses"));
  handed.AddOrder(QStringLiteral("name"));
  {
    TSystemAccessScope system;
    // Opened under a system scope, the handed record set holds all three addresses.
    handed.Open();
  }
  ASSERT_EQ(handed.RecordCount(), 3);
  int recNoOnly = -1;
  FSource->OnCustomRecordSet = [&](TReportingPlugin*, int, TReportQuery& AQuery, TQVCustomRecordSet*& ARs, int& ARecNoOnly, TReportEngineData*) {
    if (AQuery.Identifier == u"a") {
      ARs = &handed;
      ARecNoOnly = recNoOnly;
    }
  };
  // With recNoOnly -1 the whole handed set is read, yet the run, built in a normal scope, still
  // leaves out Hidden.
  EXPECT_EQ(Csv(R"({"queries": [{"id": "a", "name": "Customer", "schema": "adresses"}],
                    "bands": [{"query": "a", "columns": [{"field": "name"}]}]})"),
            QStringLiteral("\"name\"\n\"Alice\"\n\"Bob\"\n"));
  recNoOnly = 2;  // Hidden alone
  // Record 2 is Hidden, which this reader may not see, so only the header is left.
  EXPECT_EQ(Csv(CustomersWithOrders), QStringLiteral("\"Customer\"\n"));
  {
    TSystemAccessScope system;
    // Under a system scope the same record is written.
    EXPECT_EQ(Csv(CustomersWithOrders), QStringLiteral("\"Customer\"\n\"Hidden\"\n"));
  }
  // Removes the hook so later tests read without it.
  db().SetAccessFilterHook({});
}

// A document's parts: free text with variables, fields and sums, the recipient's address block, a column
// read from a detail of each row, and a tree band's rows depth first with their depth.
TEST_F(ReportRunTest, TextBlocksAddressesFieldsOfDetailsAndTrees) {
  TClientSQL address(db(), QStringLiteral("adresses"), csaUpdate);
  address.AddField(QStringLiteral("adress"), QStringLiteral("Main St 1"));
  address.AddField(QStringLiteral("zip"), QStringLiteral("1010"));
  address.AddField(QStringLiteral("city"), QStringLiteral("Wien"));
  address.Filters().AddFilter(QStringLiteral("id"), Id["Alice"]);
  address.Execute();
  // The ids in id order follow the inserts in SetUp: index 0 is Pen, 1 is Say "hi", 2 is Ink.
  QVariantList ids;
  {
    TQVRecordSet rs(db(), QStringLiteral("rpt_orders"));
    rs.AddOrder(QStringLiteral("id"));
    rs.Open();
    for (rs.First(); !rs.Eof(); rs.Next()) ids << rs.Value(QStringLiteral("id"));
  }
  // Pen (Alice) > Ink (Bob) > Refill (Bob); Say "hi" (Alice) stands alone.
  TClientSQL parent(db(), QStringLiteral("rpt_orders"), csaUpdate);
  parent.AddField(QStringLiteral("parentid"), ids[0]);
  parent.Filters().AddFilter(QStringLiteral("id"), ids[2]);
  parent.Execute();
  Insert(QStringLiteral("rpt_orders"), {{"customerid", Id["Bob"]}, {"note", QStringLiteral("Refill")}, {"amount", 1.0}, {"parentid", ids[2]}});
  const char* design = R"({
    "queries": [
      {"id": "a", "name": "Customer", "schema": "adresses", "filters": [{"field": "name", "op": "=", "value": "Alice"}]},
      {"name": "Orders", "schema": "rpt_orders", "links": [{"field": "customerid", "master": "Customer:id"}]},
      {"name": "AllOrders", "schema": "rpt_orders", "order": "id"},
      {"name": "Buyer", "schema": "adresses", "links": [{"field": "id", "master": "AllOrders:customerid"}]}
    ],
    "bands": [
      {"text": ["Period ${PERIOD}"]},
      {"query": "Customer", "address": true, "text": ["", "Total ${sum:Orders.amount} for ${Customer.name}"],
       "bands": [{"query": "AllOrders", "tree": {"parent": "parentid"},
                  "columns": [{"field": "note", "caption": "Order"}, {"field": "Buyer.name", "caption": "Buyer"},
                              {"text": "${Buyer.name} ${AllOrders.amount}", "caption": "Text"}]}]}
    ]
  })";
  // PERIOD fills the "${PERIOD}" placeholder in the first text band.
  TReportRun run(db(), *FSource, FSource->TemplateSources().first(), Template(design), {{QStringLiteral("PERIOD"), QStringLiteral("April")}},
                 TFormatSettings::German());
  run.Execute();
  QStringList lines;
  // Each line becomes "kind/indent: cells"; the expectations show 4 for text lines, 1 for a header
  // and 2 for a table row.
  for (const TReportLine& line : run.Lines()) lines << QStringLiteral("%1/%2: %3").arg(line.Kind).arg(line.Indent).arg(line.Cells.join(u'|'));
  // The address block gives name, street, and zip plus city for Alice. Her total is 1234.50 +
  // 10.00 = 1244.50 in German format. AllOrders has no link to Customer, so every order is listed,
  // with the tree depth as indent and Buyer found through each order's customerid.
  EXPECT_EQ(lines, QStringList({"4/0: Period April", "4/0: Alice", "4/0: Main St 1", "4/0: 1010 Wien", "4/0: ", "4/0: Total 1.244,50 for Alice",
                                "1/0: Order|Buyer|Text", "2/0: Pen|Alice|Alice 1.234,50", "2/1: Ink|Bob|Bob 2,25", "2/2: Refill|Bob|Bob 1,00",
                                "2/0: Say \"hi\"|Alice|Alice 10,00"}))
      << lines.join(u'\n').toStdString();
  // Text lines are no table rows: the CSV holds the table alone.
  EXPECT_TRUE(run.Csv().startsWith(QStringLiteral("\"Order\";\"Buyer\";\"Text\"\n\"Pen\";\"Alice\";\"Alice 1.234,50\"\n"))) << run.Csv().toStdString();
}

// Amounts of fractions of a cent: a sum line and "rowsum:" add the values as printed, an amount expression
// takes each term as printed, and a band marked "unlessZero" prints only where its expression is not 0.
TEST_F(ReportRunTest, TotalsAddUpThePrintedRowsAndARestLinePrintsOnlyWhereThereIsOne) {
  // Three 1.006 orders for Bob give amounts that fall between whole cents.
  for (int i = 0; i < 3; ++i) Insert(QStringLiteral("rpt_orders"), {{"customerid", Id["Bob"]}, {"note", QStringLiteral("Clip")}, {"amount", 1.006}});
  const char* design = R"({
    "queries": [
      {"id": "a", "name": "Customer", "schema": "adresses", "order": "name", "filters": [{"field": "name", "op": "<>", "value": "Hidden"}]},
      {"name": "Orders", "schema": "rpt_orders", "order": "id", "links": [{"field": "customerid", "master": "Customer:id"}]}
    ],
    "bands": [
      {"query": "Customer", "text": ["${Customer.name}: stored ${sum:Orders.amount}, rows ${rowsum:Orders.amount}, in tenths ${rowsum:Orders.amount|0.0}"],
       "bands": [{"query": "Orders", "columns": [{"field": "amount", "caption": "Amount", "sum": true}]},
                 {"unlessZero": "sum:Orders.amount - rowsum:Orders.amount", "text": ["Rounding ${sum:Orders.amount - rowsum:Orders.amount}"]}]}
    ]
  })";
  TReportRun run(db(), *FSource, FSource->TemplateSources().first(), Template(design), {}, TFormatSettings::German());
  run.Execute();
  QStringList lines;
  // Kind 3 in the expected lines is the sum line that closes each Orders table.
  for (const TReportLine& line : run.Lines()) lines << QStringLiteral("%1: %2").arg(line.Kind).arg(line.Cells.join(u'|'));
  // Alice's rows are whole cents: no rounding line. Bob's 2.25 and three times 1.006 print as 2,25 and
  // 1,01: the rows add up to 5,28, the stored 5,268 to 5,27.
  EXPECT_EQ(lines, QStringList({"4: Alice: stored 1.244,50, rows 1.244,50, in tenths 1244,5", "1: Amount", "2: 1.234,50", "2: 10,00", "3: 1.244,50",
                                "4: Bob: stored 5,27, rows 5,28, in tenths 5,3", "1: Amount", "2: 2,25", "2: 1,01", "2: 1,01", "2: 1,01",
                                "3: 5,28", "4: Rounding -0,01"}))
      << lines.join(u'\n').toStdString();
  // A condition that is no amount expression fails the run naming it.
  const char* wrong = R"({"queries": [{"id": "a", "name": "Customer", "schema": "adresses"}],
                         "bands": [{"unlessZero": "Customer.name", "text": ["x"]}]})";
  // Saved under a different name so it does not mix with the template above.
  TReportRun bad(db(), *FSource, FSource->TemplateSources().first(), Template(wrong, QStringLiteral("Wrong")), {}, TFormatSettings::German());
  // Execute must throw; if it returns normally the test records a failure, and otherwise it checks
  // that the message names the faulty key.
  try {
    bad.Execute();
    ADD_FAILURE() << "no failure";
  } catch (const Exception& e) {
    EXPECT_TRUE(e.Message().contains(QStringLiteral("\"unlessZero\" holds no amount expression"))) << e.Message().toStdString();
  }
}

// Templates of one number in several languages and for several template sources: the run's language
// comes first, then a template without one; a template naming another template source is passed over.
TEST_F(ReportRunTest, TheTemplateOfTheRunsLanguageAndTemplateSourceIsChosen) {
  // Saves template 7001 with the shared design; an empty ALanguage or ATemplateSource leaves that
  // key out of the design.
  const auto add = [&](const char* AName, const char* ALanguage, const char* ATemplateSource) {
    TReportTemplate t;
    t.SourceID = SourceID.toString();
    t.Number = 7001;
    t.Name = QLatin1String(AName);
    t.Design = QJsonDocument::fromJson(CustomersWithOrders).object();
    if (*ALanguage) t.Design.insert(QStringLiteral("language"), QLatin1String(ALanguage));
    if (*ATemplateSource) t.Design.insert(QStringLiteral("templateSource"), QLatin1String(ATemplateSource));
    TReportTemplates::Save(db(), t);
  };
  add("Liste", "de", "2");
  add("Kunden", "de", "0");
  add("Customers", "en", "0");
  add("Any", "", "");
  const auto chosen = [&](const char* ATemplateSource, const char* ALanguage, const char* AName = "") {
    const auto found = TReportTemplates::FindActive(db(), SourceID, 7001, QLatin1String(AName), QLatin1String(ATemplateSource), QLatin1String(ALanguage));
    return found ? found->Name : QStringLiteral("none");
  };
  // For template source 0, "de" and "en" find their own templates; "fr" has none and falls back to
  // "Any", the template without a language.
  EXPECT_EQ(chosen("0", "de"), QStringLiteral("Kunden"));
  EXPECT_EQ(chosen("0", "en"), QStringLiteral("Customers"));
  EXPECT_EQ(chosen("0", "fr"), QStringLiteral("Any"));
  // "Liste" is German only, so an English request for template source 2 also falls back to "Any".
  EXPECT_EQ(chosen("2", "en"), QStringLiteral("Any"));
  EXPECT_EQ(chosen("2", "de"), QStringLiteral("Liste"));
  // "Kunden" exists, but for template source 0, so asking for it under template source 2 finds
  // nothing.
  EXPECT_EQ(chosen("2", "de", "Kunden"), QStringLiteral("none"));
  EXPECT_EQ(chosen("", ""), QStringLiteral("Liste"));  // no preference: the first active one
  // A report button's pop-up offers the templates of its template source.
  FSource->AddTemplateSource(7001, QStringLiteral("Listen"), QStringLiteral("Lists"), QStringLiteral("2"));
  TReportButton button;
  button.ReportingPlugin = FSource.get();
  button.TemplateSourceIdentifier = QStringLiteral("2");
  QStringList offered;
  for (const TReportTemplate& t : button.Templates(db())) offered << t.Name;
  // The button offers the templates of template source "2" plus the one without a template source,
  // in that order.
  EXPECT_EQ(offered, QStringList({"Liste", "Any"}));
}

TEST_F(ReportRunTest, TemplateFilesAreStoredOrRefusedWithTheirFault) {
  QTemporaryDir dir;
  // Writes AContent to t.json and imports it; on success it returns the sixth space-separated word
  // of the result, and on failure the error text after "t.json: ".
  const auto import = [&](const QByteArray& AContent) -> QString {
    const QString path = dir.filePath(QStringLiteral("t.json"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(AContent);
    file.close();
    try {
      return TReportTemplates::Import(db(), path).section(u' ', 5, 5);
    } catch (const Exception& e) {
      return e.Message().section(QStringLiteral("t.json: "), 1);
    }
  };
  // A valid template: the test source's identifier, number 7001, name "List" and the shared
  // design.
  const QByteArray good = QByteArray(R"({"source": ")") + SourceID.toString().toUtf8() + R"(", "number": 7001, "name": "List", "design": )" +
                          CustomersWithOrders + "}";
  const struct {
    QByteArray Content;
    const char* Answer;
  } cases[] = {
      {good, "imported,"},
      {good, "replaced,"},
      {"{", "not a JSON template (unterminated object at offset 1)"},
      {R"({"source": "x", "number": 1, "name": "n"})", "\"source\" is not a report source's identifier (a GUID)"},
      {R"({"source": "{6D0C2B9E-55A1-4C0F-9E3B-7A2C1D0E4F58}", "name": "n"})", "\"number\" is not a template number"},
      {R"({"source": "{6D0C2B9E-55A1-4C0F-9E3B-7A2C1D0E4F58}", "number": 7001})", "the template has no \"name\""},
      {R"({"source": "{6D0C2B9E-55A1-4C0F-9E3B-7A2C1D0E4F58}", "number": 7001, "name": "n",
           "design": {"queries": [{"schema": "adresses", "id": "a", "filters": [{"field": "id", "op": "~"}]}]}})",
       "design: query 1, filter 1: unknown operator \"~\" (= <> < >= <= > like in)"},
      {R"({"source": "{6D0C2B9E-55A1-4C0F-9E3B-7A2C1D0E4F58}", "number": 7001, "name": "n",
           "design": {"queries": [{"schema": "adresses", "id": "a", "filters": [{"field": "id", "select": {"schema": "rpt_orders"}}]}]}})",
       "design: query 1, filter 1: a sub-select needs the operator \"in\" and a \"schema\", and holds no sub-select"},
      {R"({"source": "{6D0C2B9E-55A1-4C0F-9E3B-7A2C1D0E4F58}", "number": 7001, "name": "n",
           "design": {"bands": [{"query": "a", "bands": []}]}})",
       "design: band 1 has no columns"},
      {R"({"source": "{6D0C2B9E-55A1-4C0F-9E3B-7A2C1D0E4F58}", "number": 7001, "name": "n",
           "design": {"bands": [{"address": true}]}})",
       "design: band 1: an address block names no query"},
  };
  // The second import of the same source, number and name answers "replaced,", so exactly one
  // template is stored afterwards.
  for (const auto& c : cases) EXPECT_EQ(import(c.Content), QString::fromUtf8(c.Answer));
  ASSERT_EQ(TReportTemplates::List(db(), SourceID, 7001).size(), 1);

  TReportRequest request;
  request.Source = SourceID;
  request.TemplateSource = QStringLiteral("0");
  request.FileName = dir.filePath(QStringLiteral("out"));
  request.FormatSettings = TFormatSettings::English();
  request.Format = TReportFormat::Csv;
  // RunReport adds ".csv" to the file name it was given and reports 6 rows.
  const TReportResult result = RunReport(db(), request);
  EXPECT_EQ(result.FileName, dir.filePath(QStringLiteral("out.csv")));
  EXPECT_EQ(result.Rows, 6);
  QFile written(result.FileName);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_TRUE(written.readAll().startsWith("\"Customer\",\"Note\",\"Date\",\"Amount\"\n\"Alice\",\"Pen\","));

  const auto fails = [&](TReportRequest ARequest) -> QString {
    try {
      RunReport(db(), ARequest);
      return {};
    } catch (const Exception& e) {
      return e.Message();
    }
  };
  TReportRequest print = request;
  print.Action = raPrint;
  // A print request is refused with a message naming the action and its number.
  EXPECT_EQ(fails(print), QStringLiteral("the report action \"print\" (5) needs the desktop client; here a report is saved to a file"));
  TReportRequest unknown = request;
  unknown.TemplateName = QStringLiteral("Other");
  // A missing template is said in the user's language, the template source by its caption in it.
  for (const auto& [language, missing] : {std::pair{"de", "es gibt keine aktive Vorlage \"Other\" für \"Kunden\" (Nummer 7001)"},
                                          std::pair{"en", "there is no active template \"Other\" for \"Customers\" (number 7001)"}}) {
    // The language override picks the message's language and the template source's caption; it is
    // cleared after the loop.
    TCVBLang::SetLanguageOverride(QLatin1String(language));
    EXPECT_EQ(fails(unknown), QString::fromUtf8(missing)) << language;
  }
  TCVBLang::SetLanguageOverride(QString());
  unknown = request;
  unknown.TemplateSource = QStringLiteral("9");
  // A template source the report source does not have is named in the error.
  EXPECT_EQ(fails(unknown), QStringLiteral("the report source \"Test\" has no template source \"9\""));
}

TEST_F(ReportRunTest, AReportButtonAsksBeforeItRunsAndBeforeItsDelivery) {
  Template(CustomersWithOrders);
  QTemporaryDir dir;
  TReportButton button;
  button.ReportingPlugin = FSource.get();
  ASSERT_EQ(button.Templates(db()).size(), 1);
  QStringList asked;
  bool allow = true;
  // Logs source, index and action for each request, then stores SKIP=Alice in the instance data,
  // which the run uses as its variables, so Alice's rows are missing from the file.
  button.OnCanExecute = [&](TReportButton*, const QString& ASource, int AIndex, int AAction, int, const QVariant&, bool& ACanExecute,
                            TReportButton::TReportInstanceData& AData) {
    asked << QStringLiteral("%1/%2/%3").arg(ASource).arg(AIndex).arg(AAction);
    if (!AData) AData = std::make_shared<QVariantMap>();
    (*AData)[QStringLiteral("SKIP")] = QStringLiteral("Alice");  // a report parameter of the form
    ACanExecute = allow;
  };
  const QString file = dir.filePath(QStringLiteral("b.csv"));
  EXPECT_TRUE(button.Execute(db(), 0, raSaveToFile, file));
  QFile written(file);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_FALSE(written.readAll().contains("Alice"));
  // When OnCanExecute refuses, Execute answers false and writes no file.
  allow = false;  // the form runs the report itself
  EXPECT_FALSE(button.Execute(db(), 0, raSaveToFile, dir.filePath(QStringLiteral("c.csv"))));
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("c.csv"))));
  // The handler was asked once for each Execute call.
  EXPECT_EQ(asked, (QStringList{"0/0/4", "0/0/4"}));

  button.CRMDeliveryEnabled = true;
  button.CRMDeliverySource = QStringLiteral("{6FE5E227-44B1-484C-90A5-94207F48F415}");
  bool doDefault = false;
  // With ADoDefault false, ExecuteCRMDelivery answers false without delivering.
  button.OnBeforeCRMDeliveryExecute = [&](TReportButton*, bool& ADoDefault) { ADoDefault = doDefault; };
  button.OnCRMDeliveryInitialization = [&](TReportButton*, QVariantMap& AData) { AData[QStringLiteral("ids")] = QStringLiteral("1,2"); };
  EXPECT_FALSE(button.ExecuteCRMDelivery());
  doDefault = true;
  EXPECT_THROW(button.ExecuteCRMDelivery(), Exception);  // no CRM delivery in this host
  QVariantMap delivered;
  // With a handler registered, delivery succeeds and the handler receives the source plus the data
  // filled by OnCRMDeliveryInitialization; the handler is cleared again so later tests start
  // without it.
  TReportButton::CRMDeliveryHandler() = [&](TReportButton&, const QVariantMap& AData) { delivered = AData; };
  EXPECT_TRUE(button.ExecuteCRMDelivery());
  TReportButton::CRMDeliveryHandler() = {};
  EXPECT_EQ(delivered, (QVariantMap{{"source", button.CRMDeliverySource}, {"ids", QStringLiteral("1,2")}}));
}

}  // namespace
