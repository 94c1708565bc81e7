// nwmhost import with the persons module: contracts with nested claims and their details, one failing
// item, a second import of the same file, parts the "tables" container refuses, and who may import what.
#include "host/apps/HostProgram.h"

#include "host/data/Catalogue.h"
#include "host/data/ClientSQL.h"
#include "host/data/QVRecordSet.h"
#include "host/dataimport/RecordSetExport.h"
#include "host/dataimport/TablesImportContainer.h"
#include "host/qvxml/QVXMLWriter.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "support/NwmhostTest.h"
#include "support/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

// Runs one document through the import twice on an initialised database. The first run inserts
// what it can and still exits 1, because one contract item fails. The second run finds the stored
// rows equal to the document, reports them as unchanged and again exits 1 for the same item.
// check() reads the tables after each run, so the second import must neither duplicate nor alter a
// row. Last, documents whose part is named after one of several other tables must each be refused.
TEST(nwmhostImport, ImportsThePersonsPartsItemByItem) {
  TestDatabase::EnsureApplication();
  TestDatabase testDb;
  // The schema must exist before any import, so a failing init stops the test here rather than
  // producing misleading counts later.
  const THostProgramRun init = RunHostProgram(QStringLiteral("nwmhost"), {QStringLiteral("--db"), testDb.Url(), QStringLiteral("init")});
  ASSERT_EQ(init.ExitCode, 0) << init.Err.toStdString();
  const QString file = TestDatabase::SourcePath(QStringLiteral("tests/data/host/apps/persons-import.qvxml"));
  // Re-runs exactly the same command each time. --language de makes the summary lines German, and
  // every expected count string below depends on that.
  const auto import = [&] {
    return RunHostProgram(QStringLiteral("nwmhost"), {QStringLiteral("--db"), testDb.Url(), QStringLiteral("--language"), QStringLiteral("de"),
                                                      QStringLiteral("import"), file});
  };
  const THostProgramRun first = import();
  // One failed item makes the whole run exit 1, while the other items of the same document are
  // still stored, as the counts and check() show.
  EXPECT_EQ(first.ExitCode, 1) << first.Err.toStdString();
  // Each part counts its own items: the contract; a claim of its own and one nested in the contract, with
  // the nested claim's witness and vehicle.
  EXPECT_TRUE(first.Out.contains(QStringLiteral("Verträge und Policen: 1 eingefügt, 0 geändert, 0 übersprungen, 1 fehlgeschlagen\n"))) << first.Out.toStdString();
  // Each string is matched as a substring of the output. fromUtf8 is needed because the literals
  // are UTF-8 bytes in const char*, and "Schadenfälle" holds a non-ASCII letter. The witness and
  // vehicle lines fix only their inserted and changed counts.
  for (const char* counts : {"Schadenfälle: 2 eingefügt, 0 geändert, 0 übersprungen, 0 fehlgeschlagen", "Schadenfall Zeugen: 1 eingefügt, 0 geändert",
                             "Schadenfall beschädigte Fahrzeuge: 1 eingefügt, 0 geändert"})
    EXPECT_TRUE(first.Out.contains(QString::fromUtf8(counts))) << first.Out.toStdString();
  // The failing item is named by its identity and its place in the file, "path:12". The path is
  // the absolute source path, because the command was given that path.
  EXPECT_TRUE(first.Err.contains(QStringLiteral("Vertrag 'P-200' (%1:12) fehlgeschlagen").arg(file))) << first.Err.toStdString();

  // These catalogues let TDatabase know the tables' columns. check() opens a new TDatabase on each
  // call, so it reads what the separate nwmhost process committed.
  const QStringList dbFiles = {TestDatabase::SourcePath("host/modules/catalogue/addresses.json"),
                               TestDatabase::SourcePath("host/modules/catalogue/currencies.json"),
                               TestDatabase::SourcePath("plugins/src/persons/data/catalogue.json"),
                               TestDatabase::SourcePath("plugins/src/persons/data/calculation.json"),
                               TestDatabase::SourcePath("plugins/src/persons/data/import.json")};
  const auto check = [&] {
    TDatabase db(testDb.Url(), dbFiles);
    // The expected rows give the chosen columns joined by a space, e.g. "1 P-100 1234.5" is id,
    // number and net value of the one stored contract.
    EXPECT_EQ(TableRows(db, QStringLiteral("nwm_products"), {QStringLiteral("id"), QStringLiteral("pnumber"), QStringLiteral("coastnet")}),
              QStringList{QStringLiteral("1 P-100 1234.5")});
    // The contract's two tariffs both point at contract 1.
    EXPECT_EQ(TableRows(db, QStringLiteral("nwm_contracttariff"), {QStringLiteral("contractid"), QStringLiteral("productname")}),
              (QStringList{QStringLiteral("1 Basis"), QStringLiteral("1 Zusatz")}));
    // S-1 is the claim nested in contract 1. S-9 is the claim of its own, and its empty contractid
    // leaves the trailing blank in "S-9 ".
    EXPECT_EQ(TableRows(db, QStringLiteral("nwm_claims"), {QStringLiteral("claimno"), QStringLiteral("contractid")}),
              (QStringList{QStringLiteral("S-1 1"), QStringLiteral("S-9 ")}));
    // Witness and vehicle both hang on claim 1, the nested claim S-1.
    EXPECT_EQ(TableRows(db, QStringLiteral("nwm_claimwitnesses"), {QStringLiteral("claimid"), QStringLiteral("name")}),
              QStringList{QStringLiteral("1 Anna")});
    EXPECT_EQ(TableRows(db, QStringLiteral("nwm_claimdamagedvehicles"), {QStringLiteral("claimid"), QStringLiteral("descr")}),
              QStringList{QStringLiteral("1 car")});
  };
  check();
  // Same file again: nothing is inserted or changed, the stored rows are counted as unchanged, and
  // the still-failing item keeps the exit code at 1.
  const THostProgramRun second = import();
  EXPECT_EQ(second.ExitCode, 1);
  // The second summary gains an "unverändert" count that the first run's lines do not pin down.
  EXPECT_TRUE(second.Out.contains(QStringLiteral("Verträge und Policen: 0 eingefügt, 0 geändert, 1 unverändert, 0 übersprungen, 1 fehlgeschlagen"))) << second.Out.toStdString();
  EXPECT_TRUE(second.Out.contains(QStringLiteral("Schadenfälle: 0 eingefügt, 0 geändert, 2 unverändert, 0 übersprungen, 0 fehlgeschlagen"))) << second.Out.toStdString();
  // Identical rows after the second run prove the repeat created no duplicates.
  check();

  // Each table name is used directly as a part of a one-item document. Every one must be refused
  // for lacking a handler and must end with exit 1. SCOPED_TRACE tags any failure with the table
  // concerned.
  for (const char* table : {"main_userrights", "nwm_accountrecords", "nwm_products", "adresses", "nwm_calcpasses"}) {
    SCOPED_TRACE(table);
    // A new temporary folder per table; it is removed at the end of each pass.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.qvxml"));
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // arg() fills both %1 with the same name, giving e.g.
    // <nwm_products><nwm_products_item/></nwm_products>. This is the part/item naming the other
    // documents of this file use.
    out.write(QStringLiteral("<qvxmldata><%1><%1_item/></%1></qvxmldata>").arg(QLatin1String(table)).toUtf8());
    // Closing flushes the bytes before the separate nwmhost process opens the file.
    out.close();
    const THostProgramRun refused =
      RunHostProgram(QStringLiteral("nwmhost"), {QStringLiteral("--db"), testDb.Url(), QStringLiteral("import"), path});
    EXPECT_EQ(refused.ExitCode, 1);
    EXPECT_TRUE(refused.Err.contains(QStringLiteral("no import handler for part"))) << refused.Err.toStdString();
  }
}

// A device or a folder is no document: the import refuses it at once, naming it, rather than reading a
// device that never ends (/dev/zero) into memory.
TEST(nwmhostImport, ADeviceIsRefusedAtOnce) {
  TestDatabase::EnsureApplication();
  TestDatabase testDb;
  ASSERT_EQ(RunHostProgram(QStringLiteral("nwmhost"), {QStringLiteral("--db"), testDb.Url(), QStringLiteral("init")}).ExitCode, 0);
  QTemporaryDir folder;
  // The folder exists for the whole loop because QTemporaryDir creates it. /dev/zero assumes a
  // Unix-like host. The message must quote each input exactly as it was passed.
  for (const QString& input : {QStringLiteral("/dev/zero"), folder.path()}) {
    const THostProgramRun run = RunHostProgram(QStringLiteral("nwmhost"), {QStringLiteral("--db"), testDb.Url(), QStringLiteral("import"), input});
    EXPECT_EQ(run.ExitCode, 1) << input.toStdString() << ": " << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(QStringLiteral("Cannot read '%1': it is not a regular file").arg(input))) << run.Err.toStdString();
  }
}

// Imports the example twice. Both runs must exit 0; the first inserts the two account types, the
// second reports them unchanged. The related tables then hold rows whose id columns are 1, the ids
// of the rows that the same document put into the referenced tables of a new database.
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
    // Only whether the two account types are new or unchanged tells the two summary lines apart.
    EXPECT_TRUE(imported.Out.contains(run == 0 ? QStringLiteral("nwm_accounttypes: inserted 2, updated 0")
                                               : QStringLiteral("nwm_accounttypes: inserted 0, updated 0, unchanged 2")))
      << imported.Out.toStdString();
  }
  // provisiontables.json is among these catalogues so that TDatabase also knows
  // provisiontablecells.
  TDatabase db(testDb.Url(), {TestDatabase::SourcePath("host/modules/catalogue/addresses.json"),
                              TestDatabase::SourcePath("host/modules/catalogue/provisiontables.json"),
                              TestDatabase::SourcePath("plugins/src/persons/data/catalogue.json"),
                              TestDatabase::SourcePath("plugins/src/persons/data/calculation.json")});
  EXPECT_EQ(TableRows(db, QStringLiteral("nwm_accounttypes"), {QStringLiteral("descr"), QStringLiteral("maxbalance")}),
            (QStringList{QStringLiteral("Provisionskonto 0"), QStringLiteral("Stornoreserve 5000")}));
  // Storno booking rule 1 and splitter type 1 are the single rows the document created, so these
  // references resolved to them.
  EXPECT_EQ(TableRows(db, QStringLiteral("nwm_personcalcmodegroups"),
                      {QStringLiteral("descr"), QStringLiteral("stornobookingruleid"), QStringLiteral("paymentsplittertypeid")}),
            QStringList{QStringLiteral("Berater 1 1")});
  // The rule item points at the same storno booking rule 1, with a percent of 10.
  EXPECT_EQ(TableRows(db, QStringLiteral("nwm_stornobookingruleitems"), {QStringLiteral("stornobookingruleid"), QStringLiteral("percent")}),
            QStringList{QStringLiteral("1 10")});
  EXPECT_EQ(TableRows(db, QStringLiteral("nwm_producttypes"), {QStringLiteral("descr")}), QStringList{QStringLiteral("Leben")});
  // One cell of provision table 1, at x 0 and y 1, holding 2.5.
  EXPECT_EQ(TableRows(db, QStringLiteral("provisiontablecells"),
                      {QStringLiteral("provisiontableid"), QStringLiteral("xkey"), QStringLiteral("ykey"), QStringLiteral("value")}),
            QStringList{QStringLiteral("1 0 1 2.5")});
}

// 0 in an id column of the calculation settings is the settings' "none" or "every": a row holding 0 in
// every look-up column is exported, and the document imports into a new database unchanged, value by value.
TEST(nwmhostImport, LookupsOfZeroRoundTripThroughExportAndImport) {
  // Fills each settings table of a source database with one row that holds 0 in every look-up
  // column. It exports those rows to a document, imports the document into a second database, and
  // compares every non-key column table by table.
  TestDatabase::EnsureApplication();
  TestDatabase source, target;
  // Both databases are initialised the same way, so source and target start from equal schemas.
  for (const TestDatabase* testDb : {&source, &target}) {
    const THostProgramRun init = RunHostProgram(QStringLiteral("nwmhost"), {QStringLiteral("--db"), testDb->Url(), QStringLiteral("init")});
    ASSERT_EQ(init.ExitCode, 0) << init.Err.toStdString();
  }
  // The same catalogue list serves writing, exporting and both comparisons, so schema and look-up
  // flags agree everywhere.
  const QStringList catalogues = {TestDatabase::SourcePath("host/modules/catalogue/addresses.json"),
                                  TestDatabase::SourcePath("host/modules/catalogue/currencies.json"),
                                  TestDatabase::SourcePath("host/framework/catalogue/framework.json"),
                                  TestDatabase::SourcePath("host/formula/catalogue/formula.json"),
                                  TestDatabase::SourcePath("plugins/src/persons/data/catalogue.json"),
                                  TestDatabase::SourcePath("plugins/src/persons/data/calculation.json"),
                                  TestDatabase::SourcePath("plugins/src/generalcalc/data/catalogue.json")};
  // The settings: the calculation catalogues' tables and the persons module's storno and splitter rules,
  // as far as an administrator loads them through the "tables" container.
  QStringList tables{QStringLiteral("nwm_stornoruleitems"), QStringLiteral("nwm_stornobookingruleitems"),
                     QStringLiteral("nwm_paymentsplittertypeitems")};
  // Adds the name of every entry in each catalogue's "tables" array. A file that fails to open
  // stops the test. Malformed JSON gives a null document, whose missing array simply adds nothing.
  for (const char* file : {"plugins/src/persons/data/calculation.json", "plugins/src/generalcalc/data/catalogue.json"}) {
    QFile json(TestDatabase::SourcePath(file));
    ASSERT_TRUE(json.open(QIODevice::ReadOnly));
    for (const QJsonValue& table : QJsonDocument::fromJson(json.readAll()).object().value(QStringLiteral("tables")).toArray())
      tables << table.toObject().value(QStringLiteral("name")).toString();
  }
  QTemporaryDir dir;
  const QString document = dir.filePath(QStringLiteral("settings.qvxml"));
  // Filled only for tables that are actually exported; later this map alone decides what is
  // compared.
  QMap<QString, QStringList> fields;  // per table exported, its columns but key and row version
  {
    TDatabase db(source.Url(), catalogues);
    QFile out(document);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // The writer streams into the open QFile. Nothing is complete until EndDocument succeeds.
    TQVXMLWriter writer(&out);
    ASSERT_TRUE(writer.StartDocument(QStringLiteral("test")));
    int lookups = 0;
    for (const QString& table : tables) {
      // Tables that TTablesImportContainer::Refusal gives text for are skipped, so the document
      // holds only parts the import will accept, as does product types.
      const TCatalogueSchema& schema = db.Catalogue().Schema(table);
      // Product types come through the persons module's part "nwm_product", which reads them the same way.
      if (!TTablesImportContainer::Refusal(db.Catalogue(), table).isEmpty() || table == u"nwm_producttypes")
        continue;
      // One insert per table. Only look-up columns receive a value, 0; every other column keeps
      // whatever the insert leaves it.
      TClientSQL insert(db, table, csaInsert);
      for (const TCatalogueField& field : schema.Fields) {
        // Key and row version are left out of fields, so they are not compared between the two
        // databases.
        if (field.Name == schema.KeyField || field.Name == TCatalogueSchema::RowVersionField())
          continue;
        fields[table] << field.Name;
        // Every look-up column gets 0 and is counted, so lookups sums over all exported tables.
        if (field.IsLookup()) {
          insert.AddField(field.Name, 0);
          ++lookups;
        }
      }
      // No look-up column means nothing was added to the insert. Such a table is dropped from
      // fields and neither written nor compared.
      if (insert.FieldNames().isEmpty()) {
        fields.remove(table);
        continue;
      }
      // Inserts the single row, then reads the whole table back and writes it as a part named
      // after the table, with items named table + "_item".
      insert.Execute();
      TQVRecordSet rows(db, table);
      WriteRecordSet(table, table + QStringLiteral("_item"), rows, &writer, QString(), QString());
    }
    // A failure to finish the document shows the writer's own error text.
    ASSERT_TRUE(writer.EndDocument()) << writer.Get_ErrorText().toStdString();
    // More than 100 look-up columns shows the catalogues were read and the loop did real work,
    // rather than passing with near-empty tables.
    EXPECT_GT(lookups, 100) << "the settings' look-up columns";
  }
  const THostProgramRun imported =
      RunHostProgram(QStringLiteral("nwmhost"), {QStringLiteral("--db"), target.Url(), QStringLiteral("import"), document});
  // Out is printed along with Err because a failing import may report in either.
  ASSERT_EQ(imported.ExitCode, 0) << imported.Err.toStdString() << imported.Out.toStdString();
  // Both databases are opened only after the import, so the target is read as nwmhost left it.
  TDatabase from(source.Url(), catalogues), to(target.Url(), catalogues);
  for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
    // Value-by-value equality over all non-key columns shows every 0 survived the export and
    // import. Size 1 shows exactly one row arrived per table.
    EXPECT_EQ(TableRows(to, it.key(), it.value()), TableRows(from, it.key(), it.value())) << it.key().toStdString();
    EXPECT_EQ(TableRows(to, it.key(), it.value()).size(), 1) << it.key().toStdString();
  }
}

// Who may import what: a module's parts need its import right, the "tables" container (global settings,
// the career plan) an administrator, and a record import never changes a row its user cannot see.
TEST(nwmhostImport, RightsAndAccessDecideWhatAUserImports) {
  // Runs a fixed sequence of imports as the administrator and as "seller". It starts without
  // import rights, then adds them, and checks which documents are refused and with what text. The
  // case order matters, because each case sees the rows and rights left by the ones before it.
  TestDatabase::EnsureApplication();
  TestDatabase testDb;
  // Every command gets --db; a case adds --user only when it runs as seller.
  const auto host = [&](const QStringList& AArgs) { return RunHostProgram(QStringLiteral("nwmhost"), QStringList{QStringLiteral("--db"), testDb.Url()} + AArgs); };
  ASSERT_EQ(host({QStringLiteral("init")}).ExitCode, 0);
  // The seller exists from here on, but has no rights until grantImport runs.
  ASSERT_EQ(host({QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("seller")}).ExitCode, 0);
  const QStringList dbFiles = {TestDatabase::SourcePath("host/modules/catalogue/addresses.json"),
                               TestDatabase::SourcePath("host/framework/catalogue/users.json"),
                               TestDatabase::SourcePath("host/framework/catalogue/framework.json"),
                               TestDatabase::SourcePath("plugins/src/persons/data/catalogue.json")};
  // -1 marks ids not yet read. Both are set in the block below before anything uses them.
  qint64 seller = -1, ben = -1;
  {
    TDatabase db(testDb.Url(), dbFiles);
    // Ben is inserted directly. The value Execute returns is used as his address id for acl
    // --address and for the final owner check.
    TClientSQL address(db, QStringLiteral("adresses"), csaInsert);
    address.AddField(QStringLiteral("name"), QStringLiteral("Ben"));
    ben = address.Execute();
    // The seller's user id is looked up by login, for the rights rows written later.
    TClientSQL user(db, QStringLiteral("main_users"), csaSelect);
    user.AddField(QStringLiteral("id"));
    user.Filters().AddFilter(QStringLiteral("login"), QStringLiteral("seller"));
    user.Execute();
    // QList::value returns a default on a missing row, so an absent user gives 0 rather than a
    // crash.
    seller = user.Rows().value(0).value(0).toLongLong();
  }
  // SALESPERSONCONTRACTACL on Ben's address limits what seller sees to what that filter admits for
  // Ben.
  const THostProgramRun acl = host({QStringLiteral("acl"), QStringLiteral("seller"), QStringLiteral("--address"), QString::number(ben),
                                    QStringLiteral("--grant"), QStringLiteral("SALESPERSONCONTRACTACL")});
  ASSERT_EQ(acl.ExitCode, 0) << acl.Err.toStdString();
  QTemporaryDir dir;
  // Wraps a body in qvxmldata and returns the path. The QFile closes when it leaves scope at
  // return, before any command reads the file.
  const auto document = [&](const QString& AName, const QString& ABody) {
    const QString path = dir.filePath(AName + QStringLiteral(".qvxml"));
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write((QStringLiteral("<qvxmldata>") + ABody + QStringLiteral("</qvxmldata>")).toUtf8());
    return path;
  };
  // A contract nobody owns, so Ben's sales person filter hides it from the seller.
  const QString contract = document(QStringLiteral("contract"), QStringLiteral(
    "<nwm_contract importsource=\"INS\"><nwm_contract_item nwm_contract_ident=\"C1\" pnumber=\"P-100\"/></nwm_contract>"));
  // Same identity C1 as the hidden contract, now naming Ben as owner. Accepting it would move a
  // row the seller cannot see into her view.
  const QString reowned = document(QStringLiteral("reowned"), QStringLiteral(
    "<nwm_contract importsource=\"INS\"><nwm_contract_item nwm_contract_ident=\"C1\" pnumber=\"P-100\" ownerid=\"Ben\"/></nwm_contract>"));
  // A global setting; only an administrator may import it, import right or not.
  const QString settings = document(QStringLiteral("settings"), QStringLiteral(
    "<nwm_globalsettings><nwm_globalsettings_item section=\"Scripts\" name=\"StepBudget\" value=\"1000000000000\"/></nwm_globalsettings>"));
  // An empty career plan item is enough, since refusal depends on the part and not on its fields.
  const QString career = document(QStringLiteral("career"), QStringLiteral("<nwmgc_careerplan><nwmgc_careerplan_item/></nwmgc_careerplan>"));
  // A contract owned by Ben, imported by the administrator so that it becomes visible to the
  // seller.
  const QString bens = document(QStringLiteral("bens"), QStringLiteral(
    "<nwm_contract importsource=\"INS\"><nwm_contract_item nwm_contract_ident=\"C2\" pnumber=\"P-200\" ownerid=\"Ben\"/></nwm_contract>"));
  // Commission lines of the hidden contract and of Ben's: only Ben's is matched for the seller.
  const QString lines = document(QStringLiteral("lines"), QStringLiteral(
    "<nwm_contractrecord importsource=\"INS\" identfields=\"pnumber,valdate\">"
    "<nwm_contractrecord_item pnumber=\"P-100\" valdate=\"2024-04-10\" amount=\"50000\"/>"
    "<nwm_contractrecord_item pnumber=\"P200\" valdate=\"2024-04-10\" amount=\"10\"/></nwm_contractrecord>"));
  // A single further line on the hidden P-100, with a later value date so that it is a new row
  // under pnumber and valdate.
  const QString more = document(QStringLiteral("more"), QStringLiteral(
    "<nwm_contractrecord importsource=\"INS\" identfields=\"pnumber,valdate\">"
    "<nwm_contractrecord_item pnumber=\"P-100\" valdate=\"2024-05-10\" amount=\"1\"/></nwm_contractrecord>"));
  // The import right, with the rights of the tables the seller's files write (contracts and commission lines)
  // and of those they name (addresses).
  const auto grantImport = [&] {
    // Opens its own TDatabase and writes the rights rows straight into main_userrights for the
    // seller's id, each with access 1.
    TDatabase db(testDb.Url(), dbFiles);
    // Each call inserts exactly one right: module, right number and access.
    const auto grant = [&](const char* AModule, int ARight) {
      TClientSQL sql(db, QStringLiteral("main_userrights"), csaInsert);
      sql.AddField(QStringLiteral("userid"), seller);
      sql.AddField(QStringLiteral("moduleguid"), QLatin1String(AModule));
      sql.AddField(QStringLiteral("rightid"), ARight);
      sql.AddField(QStringLiteral("access"), 1);
      sql.Execute();
    };
    // These rows exist only from the nullptr case on, so the cases before it run without any of
    // them.
    grant("{38DA8783-CA9F-4A0D-978F-48A26FE92C8B}", 100);
    grant("{14003704-5069-4B18-AA23-A71F76B231C2}", 3);
    grant("{14003704-5069-4B18-AA23-A71F76B231C2}", 112);
    grant("{5C3A6E1D-8B2F-4C7A-9E41-2D6F0B8A7C15}", 101);  // the addresses her contracts name
  };
  // File is a reference to the QStrings above, which outlive the array. A null User marks the
  // grant step. An empty User runs without --user. Says is a substring looked for in stdout and
  // stderr together.
  const struct {
    const char* Case;
    const char* User;  // "" the administrator
    const QString& File;
    int ExitCode;
    const char* Says;
  } cases[] = {
    {"the administrator imports a contract", "", contract, 0, "Contracts: inserted 1"},
    {"a user without the import right", "seller", contract, 1, "'nwm_contract': The user \"seller\" lacks the right \"Import data\" (DataImport/100)"},
    {"global settings need an administrator", "seller", settings, 1, "only an administrator may import it"},
    {"so does the career plan", "seller", career, 1, "only an administrator may import it"},
    {"grant", nullptr, contract, 0, ""},
    {"a hidden contract is not re-owned through its identity", "seller", reowned, 1, "\"nwm_products\": the item names no row that you may see"},
    {"still no global settings with the import right", "seller", settings, 1, "only an administrator may import it"},
    {"the administrator sets them", "", settings, 0, "nwm_globalsettings: inserted 1"},
    {"a contract of Ben's", "", bens, 0, "Contracts: inserted 1"},
    {"commission lines match only contracts the user sees", "seller", lines, 0,
     "Commissions: inserted 2, updated 0, skipped 0, failed 0, unmatched 1"},
    {"the other is left open, saying so", "seller", more, 0,
     "The commission line 3 ('Number: P-100; ; Customer: ; Value date 10/05/2024') fits no contract/policy the user 'seller' "
     "may see and is left open: assign it by hand."},
    {"a line left open is hidden from her and not changed again", "seller", lines, 1, "\"nwmgc_commissions\": the item names no row that you may see"},
  };
  // The order is part of the test. Ben's contract must exist before the commission lines, and the
  // last case re-imports lines to show that the line left open is now hidden.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    // The grant step runs no command; its File, ExitCode and Says are not used.
    if (!c.User) {
      grantImport();
      continue;
    }
    QStringList args;
    // A non-empty login adds --user; an empty one leaves the run to the administrator.
    if (*c.User) args << QStringLiteral("--user") << QLatin1String(c.User);
    const THostProgramRun run = host(args + QStringList{QStringLiteral("import"), c.File});
    EXPECT_EQ(run.ExitCode, c.ExitCode) << run.Err.toStdString();
    // Out and Err are searched together, because summaries and refusals are written to different
    // streams.
    EXPECT_TRUE((run.Out + run.Err).contains(QLatin1String(c.Says))) << (run.Out + run.Err).toStdString();
  }
  // The run sees every contract, yet leaves the line the seller could not match to its assignment by hand.
  const THostProgramRun run = host({QStringLiteral("calc"), QStringLiteral("--to"), QStringLiteral("2024-04-30"), QStringLiteral("--module"),
                                    QStringLiteral("{A9B4D51E-ACD0-4F14-AB42-6ECE0F335AFA}")});
  // Exit code 1 here comes with the run reporting the P-100 line that is still open.
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_TRUE(run.Out.contains(QStringLiteral("The commission line 1 ('Number: P-100;"))) << run.Out.toStdString();
  // The generalcalc catalogue is added so that TDatabase knows nwmgc_commissions.
  TDatabase db(testDb.Url(), dbFiles + QStringList{TestDatabase::SourcePath("plugins/src/generalcalc/data/catalogue.json")});
  // C1 keeps its empty owner, which gives the trailing blank in "P-100 ", so the reowned document
  // changed nothing. P-200 is owned by Ben's id.
  EXPECT_EQ(TableRows(db, QStringLiteral("nwm_products"), {QStringLiteral("pnumber"), QStringLiteral("ownerid")}),
            (QStringList{QStringLiteral("P-100 "), QStringLiteral("P-200 %1").arg(ben)}));
  // Both P-100 lines keep an empty contractid, which gives the double blank. The line numbered
  // P200 got contract 2, whose number is P-200, so the match did not hinge on the hyphen.
  EXPECT_EQ(TableRows(db, QStringLiteral("nwmgc_commissions"), {QStringLiteral("pnumber"), QStringLiteral("contractid"), QStringLiteral("amount")}),
            (QStringList{QStringLiteral("P-100  50000"), QStringLiteral("P200 2 10"), QStringLiteral("P-100  1")}));
}


// An import points no row at one its user may not see: a seller restricted to her contracts and their
// customers names a hidden contract in a commission line (by id, by number, by a parent reference) or a
// claim, or a hidden customer in a new contract; each is refused and nothing of it is stored. A line whose
// policy number names another contract than its contract id is left open, whoever imports it.
class nwmhostImportReferences : public NwmhostTest {
protected:
  // Files are numbered doc1, doc2, … by the pre-increment, so every call writes a new file and
  // earlier documents stay in place.
  QString Document(const QString& ABody) {
    const QString path = FDir.filePath(QStringLiteral("doc%1.qvxml").arg(++FDocuments));
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write((QStringLiteral("<qvxmldata>") + ABody + QStringLiteral("</qvxmldata>")).toUtf8());
    return path;
  }
  // One commission line with a fixed value date and amount. AAttributes is spliced into the item,
  // so each case chooses only its pnumber and contract fields.
  static QString Lines(const QString& AAttributes) {
    return QStringLiteral("<nwm_contractrecord importsource=\"INS\" identfields=\"pnumber,valdate\"><nwm_contractrecord_item %1 "
                          "valdate=\"2024-04-10\" amount=\"100\"/></nwm_contractrecord>")
        .arg(AAttributes);
  }
  // What an import may write.
  QStringList Stored() const {
    // The lists of the four tables are concatenated. Comparing them before and after a refused
    // import shows that nothing was written to any of them.
    return Rows("nwmgc_commissions", {"id", "pnumber", "contractid", "recordflags"}) + Rows("nwm_claims", {"id", "claimno", "contractid"}) +
           Rows("nwm_products", {"id", "pnumber", "customerid", "ownerid"}) + Rows("adresses", {"id", "custnumber"});
  }
  // One temporary folder per test; all numbered documents live there until the fixture is
  // destroyed.
  QTemporaryDir FDir;
  int FDocuments = 0;
};

// Example addresses: 3 Mia, 4 Sam, 6 Paula (Salzburg, K-1), 7 Paula (Wien, K-2); contracts 1 AB1001 and
// 2 C-2002 are Sam's, 3 M-3003 (customer K-2) is Mia's. Rita is Mia at the desk: she sees contract 3,
// Mia and Paula in Wien.
TEST_F(nwmhostImportReferences, ARestrictedImportNamesOnlyRowsItsUserSees) {
  // Nothing below makes sense without the example addresses and contracts, so a fatal failure in
  // loading them ends the test.
  ASSERT_NO_FATAL_FAILURE(ImportExampleOrganisation());
  // Customer and owner are given by customer number. K-2 resolves to address 7 and ORG-2 to
  // address 3, as the row "3 M-3003 7 3" below confirms.
  Host({"import", Document("<nwm_contract importsource=\"ORG\"><nwm_contract_item nwm_contract_ident=\"c3\" pnumber=\"M-3003\" prtypeid=\"Life\" "
                           "customerid=\"K-2\" customerid--sourcefield=\"custnumber\" ownerid=\"ORG-2\" ownerid--sourcefield=\"custnumber\" "
                           "startdate=\"2024-01-01\"/></nwm_contract>")});
  Host({"user", "add", "rita"});
  // Both filters are tied to address 3 (Mia), so Rita sees Mia's contract 3 and that contract's
  // customer.
  Host({"acl", "rita", "--address", "3", "--grant", "SALESPERSONCONTRACTACL", "--grant", "OWNCONTRACTCUSTACL"});
  // The import right and the rights of the tables her files write: commission lines, claims, contracts.
  Host({"user", "grant", "rita", "Import data", "Write access to sales person accounts", "Sales/Claims", "Sales/Contracts Overview"});
  // Contracts 1 and 2 are owned by 4 (Sam) and 3 by 3 (Mia), so only contract 3 is visible to
  // Rita.
  ASSERT_EQ(Rows("nwm_products", {"id", "pnumber", "customerid", "ownerid"}), (QStringList{"1 AB1001 6 4", "2 C-2002 8 4", "3 M-3003 7 3"}));

  // The common tail of every refusal below, telling hidden rows apart from rows that do not exist.
  const QString hidden = QStringLiteral("that you may see");
  const struct {
    const char* Case;
    QString Body;
    QString Says;
  } refused[] = {
      {"a line naming a hidden contract by its id", Lines("pnumber=\"M-3003\" contractid=\"1\""),
       "field \"contractid\": no row of \"nwm_products\" for \"1\" " + hidden},
      {"by its number", Lines("pnumber=\"M-3003\" contractid=\"AB1001\""), "field \"contractid\": no row of \"nwm_products\" for \"AB1001\" " + hidden},
      {"by a parent reference", Lines("pnumber=\"M-3003\" contractid--refid=\"value\" contractid=\"2\""),
       "field \"contractid\": no row of \"nwm_products\" for \"2\" " + hidden},
      {"a claim on a hidden contract", "<nwm_claim importsource=\"INS\"><nwm_claim_item nwm_claim_ident=\"K1\" claimno=\"S-1\" contractid=\"1\"/></nwm_claim>",
       "field \"contractid\": no row of \"nwm_products\" for \"1\" " + hidden},
      {"a new contract of a hidden customer named by customer number",
       "<nwm_contract importsource=\"RITA\"><nwm_contract_item nwm_contract_ident=\"r1\" pnumber=\"R-1\" prtypeid=\"Life\" customerid=\"K-1\" "
       "customerid--sourcefield=\"custnumber\" ownerid=\"ORG-2\" ownerid--sourcefield=\"custnumber\"/></nwm_contract>",
       "field \"customerid\": no row of \"adresses\" for \"K-1\" " + hidden},
      {"an attachment on a hidden contract",
       "<nwm_contract_attachement><nwm_contract_attachement_item contractid=\"c1\" nwm_contract_source=\"ORG\" filename=\"a.txt\">"
       "<filecontent qvxml_encoding=\"1\">aGVsbG8=</filecontent></nwm_contract_attachement_item></nwm_contract_attachement>",
       "no row of \"nwm_products\" " + hidden},
  };
  // Each body must exit 1, name the refused field and table on stderr, and leave every table
  // Stored reads exactly as before.
  for (const auto& c : refused) {
    SCOPED_TRACE(c.Case);
    const QStringList before = Stored();
    // Runs as Rita, so her filters decide which rows the document may name.
    const THostProgramRun run = Run({"--user", "rita", "import", Document(c.Body)});
    EXPECT_EQ(run.ExitCode, 1) << run.Out.toStdString();
    EXPECT_TRUE(run.Err.contains(c.Says)) << run.Err.toStdString();
    EXPECT_EQ(Stored(), before);
  }

  // Her own contract she names; a line whose number names another contract than its id stays open,
  // naming only the contract of its id, and so for the administrator.
  const THostProgramRun own = Run({"--user", "rita", "import", Document(Lines("pnumber=\"M-3003\" contractid=\"3\""))});
  // A line naming contract 3 by both number and id is accepted for her.
  EXPECT_EQ(own.ExitCode, 0) << own.Err.toStdString();
  // "AB 1001" is contract 1's number written with a blank, yet the id says 3. The two disagree, so
  // the line is stored with no contract and recordflags 6.
  const THostProgramRun hers = Run({"--user", "rita", "import", Document(Lines("pnumber=\"AB 1001\" contractid=\"3\""))});
  EXPECT_EQ(hers.ExitCode, 0) << hers.Err.toStdString();
  EXPECT_TRUE(hers.Err.contains("names the contract/policy 3, but its policy number names another, and is left open: assign it by hand"))
      << hers.Out.toStdString() << hers.Err.toStdString();
  // The message must not reveal the hidden contract's number and id, e.g. "AB1001 (1)".
  EXPECT_FALSE((hers.Out + hers.Err).contains("AB1001 (1)")) << hers.Out.toStdString();
  // The same conflict as administrator: AB1001 is contract 1 but the id says 2, and this line too
  // is left open.
  const THostProgramRun admin = Run({"import", Document(Lines("pnumber=\"AB1001\" contractid=\"2\" descr=\"other\""))});
  EXPECT_EQ(admin.ExitCode, 0) << admin.Err.toStdString();
  EXPECT_TRUE(admin.Err.contains("names the contract/policy 2, but its policy number names another")) << admin.Err.toStdString();
  // "C2002" and id 2 agree, since contract 2 is C-2002, so the line is matched with flags 2. The
  // open lines carry 6, which holds 2 plus the hand-assignment flag 4.
  const THostProgramRun alike = Run({"import", Document(Lines("pnumber=\"C2002\" contractid=\"2\""))});
  EXPECT_EQ(alike.ExitCode, 0) << alike.Err.toStdString();
  // Open lines are left to be assigned by hand (flag 4): the run does not take them by their number.
  EXPECT_EQ(Rows("nwmgc_commissions", {"pnumber", "contractid", "recordflags"}),
            (QStringList{"M-3003 3 2", "AB 1001  6", "AB1001  6", "C2002 2 2"}));
}

}  // namespace
