// nwmhost export with the persons module: parts written as a document that imports back into a new
// database, the rows an id list selects, the right it takes, failures that leave no file, and a
// partner's statement; an export through an exchange definition into a pre-processor's table.
#include "host/apps/HostProgram.h"

#include "support/TestDatabase.h"

#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/data/QVRecordSet.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>
#include <algorithm>

namespace {

class nwmhostExport : public ::testing::Test {
protected:
  void SetUp() override {
    TestDatabase::EnsureApplication();
    FSource = std::make_unique<TestDatabase>();
    ASSERT_EQ(Host(*FSource, {"init"}).ExitCode, 0);
    const THostProgramRun imported =
        Host(*FSource, {"import", TestDatabase::SourcePath(QStringLiteral("tests/data/host/apps/persons-export.qvxml"))});
    ASSERT_EQ(imported.ExitCode, 0) << imported.Out.toStdString() << imported.Err.toStdString();
  }
  THostProgramRun Host(TestDatabase& ADb, const QStringList& AArgs) {
    return RunHostProgram(QStringLiteral("nwmhost"), QStringList{QStringLiteral("--db"), ADb.Url()} + AArgs);
  }
  QString Path(const QString& AName) { return FDir.filePath(AName); }
  // A failed open ends only this helper, since ASSERT in a void function returns from that
  // function, and the calling test then goes on with no file written.
  void Write(const QString& AName, const QByteArray& AText) {
    QFile file(Path(AName));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(AText);
  }
  // Each call opens a new TDatabase on the same URL with the catalogue and calculation files of
  // addresses, currencies, persons and general calculation. The tests keep each one in a block or
  // a temporary, so it is destroyed before the next nwmhost run.
  static std::unique_ptr<TDatabase> Open(TestDatabase& ADb) {
    return std::make_unique<TDatabase>(ADb.Url(), QStringList{TestDatabase::SourcePath("host/modules/catalogue/addresses.json"),
                                                              TestDatabase::SourcePath("host/modules/catalogue/currencies.json"),
                                                              TestDatabase::SourcePath("plugins/src/persons/data/catalogue.json"),
                                                              TestDatabase::SourcePath("plugins/src/persons/data/calculation.json"),
                                                              TestDatabase::SourcePath("plugins/src/generalcalc/data/catalogue.json")});
  }
  // Builds one csaInsert statement with a field for each map entry, in the map's key order. It
  // returns what Execute returns, which the tests use as the new row's id.
  static qint64 Insert(TDatabase& ADb, const QString& ATable, const QVariantMap& AValues) {
    TClientSQL sql(ADb, ATable, csaInsert);
    for (auto it = AValues.cbegin(); it != AValues.cend(); ++it)
      sql.AddField(it.key(), it.value());
    return sql.Execute();
  }
  // Gives an empty array when the file cannot be opened, so a missing file compares like an empty
  // one.
  static QByteArray Read(const QString& APath) {
    QFile file(APath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  // The values of one attribute of the elements of that name, in document order.
  static QStringList Attributes(const QString& APath, const QString& AElement, const QString& AAttribute) {
    // Reads the whole file at once; nesting is ignored, so every matching start element counts
    // wherever it stands.
    QXmlStreamReader reader(Read(APath));
    QStringList values;
    while (!reader.atEnd())
      if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == AElement)
        values << reader.attributes().value(AAttribute).toString();
    // EXPECT rather than ASSERT, so malformed XML fails the test but the values read before the
    // error are still returned.
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    return values;
  }

  // Created in SetUp for each test; the tests that need a second database make a local
  // TestDatabase instead.
  std::unique_ptr<TestDatabase> FSource;
  // Files the tests write live here and are removed with the fixture.
  QTemporaryDir FDir;
};

// Each contract's typed products by name: "pnumber: name, name" in contract and product order.
QStringList ProductLists(TDatabase& ADb) {
  // Reads both reference columns of every typed product row; the texts are looked up one row at a
  // time below.
  TClientSQL products(ADb, QStringLiteral("nwm_contracttypedproducts"), csaSelect);
  products.AddField(QStringLiteral("contractid"));
  products.AddField(QStringLiteral("contracttypedproductid"));
  products.Execute();
  // Keyed by pnumber, so the lines come out sorted by that text; within a contract the product
  // types keep the select's row order.
  QMap<QString, QStringList> lists;
  for (const QVariantList& row : products.Rows()) {
    // Fetches one field of the row with the given id. With no such row, value(0).value(0) is an
    // invalid QVariant and gives an empty string.
    const auto text = [&](const char* ATable, const char* AField, const QVariant& AID) {
      TClientSQL sql(ADb, QLatin1String(ATable), csaSelect);
      sql.AddField(QLatin1String(AField));
      sql.Filters().AddFilter(QStringLiteral("id"), AID);
      sql.Execute();
      return sql.Rows().value(0).value(0).toString();
    };
    // Rows (P-1, Basic), (P-1, Plus Care) and (P-3, Basic) give the keys P-1 and P-3, holding
    // [Basic, Plus Care] and [Basic].
    lists[text("nwm_products", "pnumber", row[0])] << text("nwm_contracttypedproducttypes", "descr", row[1]);
  }
  QStringList result;
  for (auto it = lists.begin(); it != lists.end(); ++it)
    result << it.key() + QStringLiteral(": ") + it.value().join(QStringLiteral(", "));
  return result;
}

TEST_F(nwmhostExport, PartsRoundTripIntoANewDatabase) {
  {
    // P-1 holds two typed products, P-3 one.
    const std::unique_ptr<TDatabase> db = Open(*FSource);
    // Gives the id of the contract with that pnumber, or 0 when no row matches.
    const auto contract = [&](const char* ANumber) {
      TClientSQL find(*db, QStringLiteral("nwm_products"), csaSelect);
      find.AddField(QStringLiteral("id"));
      find.Filters().AddFilter(QStringLiteral("pnumber"), QLatin1String(ANumber));
      find.Execute();
      return find.Rows().value(0).value(0).toLongLong();
    };
    // Caches each product type's id, so "Basic" is inserted once and shared by P-1 and P-3.
    QHash<QString, qint64> types;
    for (const auto& [number, product] : {std::pair{"P-1", "Basic"}, {"P-1", "Plus Care"}, {"P-3", "Basic"}}) {
      if (!types.contains(QLatin1String(product)))
        types.insert(QLatin1String(product), Insert(*db, QStringLiteral("nwm_contracttypedproducttypes"), {{"descr", product}}));
      Insert(*db, QStringLiteral("nwm_contracttypedproducts"),
             {{"contractid", contract(number)}, {"contracttypedproductid", types.value(QLatin1String(product))}});
    }
  }
  const QString first = Path(QStringLiteral("first.qvxml"));
  // Exports two parts into one document; the same pair of parts is exported from the copy further
  // down for comparison.
  const THostProgramRun exported = Host(*FSource, {"export", "--out", first, "--part", "addresses_adr", "--part", "nwm_customercontract"});
  ASSERT_EQ(exported.ExitCode, 0) << exported.Err.toStdString();
  // The part element's count equals its number of items: three contracts here.
  EXPECT_EQ(Attributes(first, "nwm_customercontract", "count"), QStringList({"3"}));
  EXPECT_EQ(Attributes(first, "nwm_customercontract_item", "contract_pnumber"), QStringList({"P-1", "P-2", "P-3"}));
  EXPECT_EQ(Attributes(first, "nwm_customercontract_item", "contract_prtypeid"), QStringList({"Life", "Funds", "Life"}));
  EXPECT_EQ(Attributes(first, "nwm_customercontract_item", "customer_surname"), QStringList({"Muster", "Berg", "Muster"}));
  EXPECT_EQ(Attributes(first, "nwm_customercontract_item", "contract_nwm_contract_ident"), QStringList({"K1", "K2", "K3"}));
  // The attribute is written for each item even though it is empty for all three.
  EXPECT_EQ(Attributes(first, "nwm_customercontract_item", "contract_tarifflist"), QStringList({"", "", ""}));
  // Checked with contains, since the imported dataset holds more addresses than the seller.
  EXPECT_TRUE(Attributes(first, "addresses_adr_item", "surname").contains("Seller"));
  EXPECT_TRUE(Attributes(first, "addresses_adr_item", "crm_address_groups").contains("Partner"));

  // A second, empty database; like the source, it needs init before anything is imported.
  TestDatabase copy;
  ASSERT_EQ(Host(copy, {"init"}).ExitCode, 0);
  // The exchange definition adds the product types the contracts name.
  const QString definition = TestDatabase::SourcePath(QStringLiteral("examples/persons-exchange/persons.qvximport"));
  const THostProgramRun imported = Host(copy, {"import", "--definition", definition, first});
  ASSERT_EQ(imported.ExitCode, 0) << imported.Out.toStdString() << imported.Err.toStdString();
  // Importing the same file a second time must match every item to the row the first import made,
  // so each part reports 0 inserted.
  const THostProgramRun again = Host(copy, {"import", "--definition", definition, first});
  ASSERT_EQ(again.ExitCode, 0) << again.Err.toStdString();
  EXPECT_TRUE(again.Out.contains("Combined policy and customer list: inserted 0")) << again.Out.toStdString();
  EXPECT_TRUE(again.Out.contains("Addresses: inserted 0")) << again.Out.toStdString();
  // Every column but ids, identities and insert stamps; references by the texts they name.
  const auto columns = [](TestDatabase& ADb, const char* ATable, const QStringList& AFields) {
    const std::unique_ptr<TDatabase> db = Open(ADb);
    return TableRows(*db, QLatin1String(ATable), AFields);
  };
  const QStringList addressFields{"name", "firstname", "companyname", "iscompany", "adress", "zip", "city", "snumber", "insnumber",
                                  "ahvinsnumber", "custnumber", "agencyid"};
  EXPECT_EQ(columns(*FSource, "adresses", addressFields), columns(copy, "adresses", addressFields));
  EXPECT_EQ(columns(*FSource, "nwm_producttypes", {"descr"}), columns(copy, "nwm_producttypes", {"descr"}));
  // Fields are qualified by table, because the nested view joins contracts with their customers;
  // the customer's surname, name and city compare by text.
  QStringList contractFields;
  for (const QString& field : {"pnumber", "proposalnumber", "leverage", "startdate", "stopdate", "quitdate", "coastnet",
                               "mainsettlementmonth", "mainsettlementday", "acomment", "ismastercontract"})
    contractFields << QStringLiteral("nwm_products.") + field;
  contractFields << "nwm_products.prtypeid" << "adresses.surname" << "adresses.name" << "adresses.city";
  EXPECT_EQ(columns(*FSource, "nwm_products_allfields_customers_nested", contractFields),
            columns(copy, "nwm_products_allfields_customers_nested", contractFields));
  {
    const std::unique_ptr<TDatabase> source = Open(*FSource);
    const std::unique_ptr<TDatabase> target = Open(copy);
    // The source is checked against a fixed expectation first, so the equality below cannot pass
    // with both sides empty.
    EXPECT_EQ(ProductLists(*source), QStringList({"P-1: Basic, Plus Care", "P-3: Basic"}));
    EXPECT_EQ(ProductLists(*target), ProductLists(*source));
  }

  const QString second = Path(QStringLiteral("second.qvxml"));
  // Re-exporting from the copy must give back the same idents and sources as the first file, so
  // these attributes survive a full round trip.
  ASSERT_EQ(Host(copy, {"export", "--out", second, "--part", "addresses_adr", "--part", "nwm_customercontract"}).ExitCode, 0);
  EXPECT_EQ(Attributes(second, "nwm_customercontract_item", "contract_nwm_contract_ident"),
            Attributes(first, "nwm_customercontract_item", "contract_nwm_contract_ident"));
  EXPECT_EQ(Attributes(second, "addresses_adr_item", "crm_address_ident"), Attributes(first, "addresses_adr_item", "crm_address_ident"));
  EXPECT_EQ(Attributes(second, "addresses_adr_item", "crm_address_source"), Attributes(first, "addresses_adr_item", "crm_address_source"));

  // The seller's statement as a QVXML document, imported twice into the copy: the general calculation
  // module takes his bookings as received commissions, once; no contract or customer is added.
  qint64 seller = 0;
  {
    const std::unique_ptr<TDatabase> db = Open(*FSource);
    TClientSQL find(*db, QStringLiteral("adresses"), csaSelect);
    find.AddField(QStringLiteral("id"));
    find.Filters().AddFilter(QStringLiteral("name"), QStringLiteral("Seller"));
    find.Execute();
    // Exactly one address may be named Seller; otherwise the test stops here.
    ASSERT_EQ(find.Rows().size(), 1);
    seller = find.Rows().first().value(0).toLongLong();
    // Makes the seller owner of P-1 and P-2 with a single IN filter; Execute must report both rows
    // changed.
    TClientSQL owner(*db, QStringLiteral("nwm_products"), csaUpdate);
    owner.AddField(QStringLiteral("ownerid"), seller);
    owner.Filters().AddFilter(QStringLiteral("pnumber"), QVariantList{QStringLiteral("P-1"), QStringLiteral("P-2")}, qftIn);
    ASSERT_EQ(owner.Execute(), 2);
    const qint64 profit = Insert(*db, QStringLiteral("nwm_accounttypes"), {{"descr", "Profit"}, {"accountfunction", 0}});
    // The first two bookings point at product ids 1 and 2, which the expected commissions show as
    // P-1 and P-2.
    Insert(*db, QStringLiteral("nwm_accountrecords"), {{"adressid", seller}, {"accounttypeid", profit}, {"productid", 1},
                                                       {"valdate", 45300}, {"amount", 12.5}, {"descr", "fee 1"}});
    Insert(*db, QStringLiteral("nwm_accountrecords"), {{"adressid", seller}, {"accounttypeid", profit}, {"productid", 2},
                                                       {"valdate", 45301}, {"amount", 20}, {"descr", "fee 2"}});
    // The third booking has no product, so its commission is expected below with an empty pnumber.
    Insert(*db, QStringLiteral("nwm_accountrecords"), {{"adressid", seller}, {"accounttypeid", profit}, {"valdate", 45302},
                                                       {"amount", 5}, {"descr", "bonus"}});
  }
  const QString statement = Path(QStringLiteral("statement.qvxml"));
  // Asks for the qvxml format explicitly, so the document can be imported by the plain import
  // command below.
  const THostProgramRun written = Host(*FSource, {"export", "--out", statement, "--statement", QString::number(seller), "--format", "qvxml"});
  ASSERT_EQ(written.ExitCode, 0) << written.Err.toStdString();
  // P-3 belongs to a customer of his too.
  EXPECT_EQ(Attributes(statement, "nwm_contract_item", "pnumber"), QStringList({"P-1", "P-2", "P-3"}));
  const auto rows = [&](const char* ATable, const QStringList& AFields) {
    const std::unique_ptr<TDatabase> db = Open(copy);
    return TableRows(*db, QLatin1String(ATable), AFields);
  };
  // Snapshots of the copy's contract and address ids before the statement is imported, to show
  // that nothing is added.
  const QStringList contracts = rows("nwm_products", {"id"});
  const QStringList addresses = rows("adresses", {"id"});
  // Imported twice; each booking must still appear once among the commissions.
  for (int i = 0; i < 2; ++i) {
    const THostProgramRun booked = Host(copy, {"import", statement});
    ASSERT_EQ(booked.ExitCode, 0) << booked.Out.toStdString() << booked.Err.toStdString();
  }
  EXPECT_EQ(rows("nwm_products", {"id"}), contracts);
  EXPECT_EQ(rows("adresses", {"id"}), addresses);
  // Each row is its fields joined by a space, so "5 bonus " ends in the space before its empty
  // pnumber.
  EXPECT_EQ(rows("nwmgc_commissions", {"amount", "descr", "pnumber"}), QStringList({"12.5 fee 1 P-1", "20 fee 2 P-2", "5 bonus "}))
      << "the booking without contract comes last, without contract";
}

// Each payout as a clerk reads it: person, currency, amount, day, text and kind, look-ups by their text.
QStringList Payouts(TDatabase& ADb) {
  TQVRecordSet rows(ADb, QStringLiteral("nwm_payoutrecords"));
  rows.Open();
  QStringList payouts;
  // Iterates in the record set's order with First, Eof and Next; each payout becomes one line of
  // six fields joined by " | ".
  for (rows.First(); !rows.Eof(); rows.Next())
    payouts << QStringList{rows.DisplayText(QStringLiteral("addressid")), rows.DisplayText(QStringLiteral("currencyid")),
                           rows.AsString(QStringLiteral("amount")), rows.AsString(QStringLiteral("valdate")),
                           rows.AsString(QStringLiteral("descr")), rows.DisplayText(QStringLiteral("payrecordtypeid"))}
                   .join(QStringLiteral(" | "));
  return payouts;
}

// Payouts are written with their person's full name and their currency's code: read into a database
// holding the same people and currencies under other ids (two of one name, told apart by their town),
// they are the same payouts, once; read back into their own database they name themselves and add nothing.
TEST_F(nwmhostExport, PayoutsImportBackToTheSamePayouts) {
  // The people, currencies and kinds of payout, in ARows's order (ids follow the order).
  const auto people = [](TDatabase& ADb, bool AReversed) {
    QHash<QString, qint64> ids;
    QList<std::pair<const char*, QVariantMap>> rows{
        {"EUR", QVariantMap{{"code", "EUR"}, {"name", "Euro"}}},
        {"CHF", QVariantMap{{"code", "CHF"}, {"name", "Franken"}}},
        {"Salzburg", QVariantMap{{"firstname", "Paula"}, {"name", "Private"}, {"city", "Salzburg"}}},
        {"Wien", QVariantMap{{"firstname", "Paula"}, {"name", "Private"}, {"city", "Wien"}}},
        {"payout", QVariantMap{{"descr", "Auszahlung"}}}};
    // Reversed in the copy, so the rows are inserted in the other order and the import has to find
    // them by text, not by id.
    if (AReversed)
      std::reverse(rows.begin(), rows.end());
    for (const auto& [key, values] : rows) {
      const QString table = values.contains("code") ? QStringLiteral("currencies")
                            : values.contains("descr") ? QStringLiteral("nwm_payrecordtype")
                                                       : QStringLiteral("adresses");
      ids.insert(QLatin1String(key), Insert(ADb, table, values));
    }
    return ids;
  };
  {
    const std::unique_ptr<TDatabase> db = Open(*FSource);
    const QHash<QString, qint64> id = people(*db, false);
    // calcpassid 7 and accountrecordid 99 and 100 refer to rows the copy does not have; the copy's
    // check below expects them empty.
    Insert(*db, QStringLiteral("nwm_payoutrecords"), {{"addressid", id["Salzburg"]}, {"currencyid", id["EUR"]}, {"amount", 144.0},
                                                       {"valdate", 45412}, {"descr", "April"}, {"payrecordtypeid", id["payout"]},
                                                       {"calcpassid", 7}, {"accountrecordid", 99}});
    Insert(*db, QStringLiteral("nwm_payoutrecords"), {{"addressid", id["Wien"]}, {"currencyid", id["CHF"]}, {"amount", 50.5},
                                                       {"valdate", 45412}, {"descr", "April"}, {"payrecordtypeid", id["payout"]},
                                                       {"calcpassid", 7}, {"accountrecordid", 100}});
  }
  const QString out = Path(QStringLiteral("payouts.qvxml"));
  const THostProgramRun exported = Host(*FSource, {"export", "--out", out, "--part", "nwm_payout"});
  ASSERT_EQ(exported.ExitCode, 0) << exported.Err.toStdString();
  // A person is written as "name, firstname (city)"; the town is what tells the two Paula Private
  // apart.
  EXPECT_EQ(Attributes(out, "nwm_payout_item", "addressid"), QStringList({"Private, Paula (Salzburg)", "Private, Paula (Wien)"}));
  EXPECT_EQ(Attributes(out, "nwm_payout_item", "currencyid"), QStringList({"EUR", "CHF"}));

  TestDatabase copy;
  ASSERT_EQ(Host(copy, {"init"}).ExitCode, 0);
  // The Open result is a temporary, so this connection closes at the end of the statement, before
  // the imports.
  people(*Open(copy), true);
  // The first import adds both payouts; the second must find both already there and add none.
  for (int i = 0; i < 2; ++i) {
    const THostProgramRun imported = Host(copy, {"import", out});
    ASSERT_EQ(imported.ExitCode, 0) << imported.Out.toStdString() << imported.Err.toStdString();
    EXPECT_TRUE(imported.Out.contains(i == 0 ? "Payouts: inserted 2" : "Payouts: inserted 0")) << imported.Out.toStdString();
  }
  const QStringList expected{"Private, Paula (Salzburg) | EUR | 144 | 45412 | April | Auszahlung",
                             "Private, Paula (Wien) | CHF | 50.5 | 45412 | April | Auszahlung"};
  EXPECT_EQ(Payouts(*Open(*FSource)), expected);
  EXPECT_EQ(Payouts(*Open(copy)), expected);
  // Two empty fields joined by a space give " " for each of the two rows.
  EXPECT_EQ(TableRows(*Open(copy), QStringLiteral("nwm_payoutrecords"), {"calcpassid", "accountrecordid"}), QStringList({" ", " "}))
      << "the pass and booking of another database are no rows here";

  // Importing back into the database the payouts came from must match both rows and insert
  // nothing.
  const THostProgramRun back = Host(*FSource, {"import", out});
  ASSERT_EQ(back.ExitCode, 0) << back.Out.toStdString() << back.Err.toStdString();
  EXPECT_TRUE(back.Out.contains("Payouts: inserted 0")) << back.Out.toStdString();
  EXPECT_EQ(Payouts(*Open(*FSource)), expected);
}

TEST_F(nwmhostExport, IdsSelectExactlyTheirRows) {
  const QString out = Path(QStringLiteral("ids.qvxml"));
  // The ids go with the one part named; only contracts 1 and 3 are written.
  const THostProgramRun run = Host(*FSource, {"export", "--out", out, "--part", "nwm_contract", "--ids", "1,3"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  EXPECT_EQ(Attributes(out, "nwm_contract_item", "pnumber"), QStringList({"P-1", "P-3"}));
  // The count follows the selection, two, not the table's three contracts.
  EXPECT_EQ(Attributes(out, "nwm_contract", "count"), QStringList({"2"}));
  // Ids given with two parts end with exit code 2, not the 1 that the other failures in these
  // tests give.
  EXPECT_EQ(Host(*FSource, {"export", "--out", out, "--part", "nwm_contract", "--part", "addresses_adr", "--ids", "1"}).ExitCode, 2);
}

TEST_F(nwmhostExport, FailuresAndRefusalsLeaveNoFileAndAnExistingOneUnchanged) {
  const QString out = Path(QStringLiteral("kept.qvxml"));
  {
    // A file that exists beforehand with "old" in it; every failing export below must leave it
    // untouched.
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("old");
  }
  // One part without an export fails the whole command, so nwm_contract is not written either.
  const THostProgramRun unknown = Host(*FSource, {"export", "--out", out, "--part", "nwm_contract", "--part", "nwm_claim"});
  EXPECT_EQ(unknown.ExitCode, 1);
  EXPECT_TRUE(unknown.Err.contains("part 'nwm_claim' has no export")) << unknown.Err.toStdString();
  EXPECT_EQ(Read(out), QByteArray("old"));
  const THostProgramRun badIds = Host(*FSource, {"export", "--out", out, "--part", "nwm_contract", "--ids", "1,x"});
  EXPECT_EQ(badIds.ExitCode, 1);
  // The message names the output file, the part and the token that is not a number.
  EXPECT_TRUE(badIds.Err.contains(out + ": part 'nwm_contract': 'x'")) << badIds.Err.toStdString();
  EXPECT_EQ(Read(out), QByteArray("old"));

  // A user without the data import's right 101 exports nothing.
  ASSERT_EQ(Host(*FSource, {"user", "add", "clerk"}).ExitCode, 0);
  const QString clerks = Path(QStringLiteral("clerk.qvxml"));
  // The global --user option comes before the command.
  const THostProgramRun refused = Host(*FSource, {"--user", "clerk", "export", "--out", clerks, "--part", "nwm_contract"});
  EXPECT_EQ(refused.ExitCode, 1);
  EXPECT_TRUE(refused.Err.contains("lacks the right \"Export data\" (DataImport/101); an administrator can grant it")) << refused.Err.toStdString();
  // A refused export creates no file at all.
  EXPECT_FALSE(QFile::exists(clerks));
}

// A file that cannot be written to its end (a full disk) fails the export with its cause, and the program
// ends as any failed command does: the payout part's wish to record its payouts as exported goes with the
// failed document, never reaching into a module that is already unloaded.
TEST_F(nwmhostExport, AFileThatCannotBeWrittenToItsEndFailsWithoutACrash) {
  // /dev/full accepts opening but fails every write with "No space left on device"; without it the
  // test stops here.
  ASSERT_TRUE(QFileInfo(QStringLiteral("/dev/full")).exists());
  // A payout row, so the payout part has something to export and would record as exported.
  Insert(*Open(*FSource), QStringLiteral("nwm_payoutrecords"), {{"addressid", 1}, {"amount", 144.0}});
  // The payout part alone, then followed by a second part, so the failure is checked both when the
  // payout part is the last part and when it is not.
  for (const QStringList& parts : {QStringList{"--part", "nwm_payout"}, QStringList{"--part", "nwm_payout", "--part", "nwm_contract"}}) {
    const THostProgramRun run = Host(*FSource, QStringList{"export", "--out", "/dev/full"} + parts);
    EXPECT_EQ(run.ExitCode, 1) << parts.join(u' ').toStdString() << ": " << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains("No space left on device")) << run.Err.toStdString();
  }
  // After both failed runs, no payout may be recorded as exported.
  EXPECT_EQ(TableRows(*Open(*FSource), QStringLiteral("nwm_payoutexports"), {"payoutrecordid"}), QStringList())
      << "nothing is recorded as exported";
}

TEST_F(nwmhostExport, StatementOfAPartner) {
  const QString out = Path(QStringLiteral("statement.cfxb"));
  // An unknown person fails before any file is created.
  const THostProgramRun unknown = Host(*FSource, {"export", "--out", out, "--statement", "999"});
  EXPECT_EQ(unknown.ExitCode, 1);
  EXPECT_TRUE(unknown.Err.contains("there is no person 999")) << unknown.Err.toStdString();
  EXPECT_FALSE(QFile::exists(out));
  const THostProgramRun run = Host(*FSource, {"export", "--out", out, "--statement", "1", "--from", "2024-01-01", "--to", "2024-01-31"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  // Written with a .cfxb name and no --format, yet read here as XML whose root carries version 1.
  EXPECT_EQ(Attributes(out, "qvxmldata", "version"), QStringList({"1"}));
  EXPECT_EQ(Attributes(out, "receiver", "index2"), QStringList({"Seller"}));
  // The --from day appears as the number 45292, not as the text given on the command line.
  EXPECT_EQ(Attributes(out, "forex_trades_vp", "fromdate"), QStringList({"45292"}));
}

// A user restricted to his own downline (an enterprise filter, switched on) exports the payouts of the
// persons he sees and the statement of such a person only; the statement takes the sales accounts form's
// right, which a user without it is told the name of.
TEST_F(nwmhostExport, RestrictedUsersExportOnlyThePersonsTheySee) {
  {
    auto db = Open(*FSource);
    // One payout for person 1 and one for person 2; anna's ACL below names only address 1.
    Insert(*db, QStringLiteral("nwm_payoutrecords"), {{"addressid", 1}, {"amount", 100.0}});
    Insert(*db, QStringLiteral("nwm_payoutrecords"), {{"addressid", 2}, {"amount", 200.0}});
  }
  // Run in order: the enterprise filter is switched on first, then the users are added, then anna
  // gets DOWNLINEACL on address 1 and her three rights. Any failing step stops the test.
  for (const QStringList& args : {QStringList{"acl", "--enterprise", "on"}, QStringList{"user", "add", "anna"}, QStringList{"user", "add", "guest"},
                                  QStringList{"acl", "anna", "--address", "1", "--grant", "DOWNLINEACL"},
                                  QStringList{"user", "grant", "anna", "Export data", "Sales/Sales accounts", "Access to sales person payouts"}}) {
    const THostProgramRun run = Host(*FSource, args);
    ASSERT_EQ(run.ExitCode, 0) << args.join(u' ').toStdString() << ": " << run.Err.toStdString();
  }
  const QString payouts = Path(QStringLiteral("payouts.qvxml"));
  // anna sees only the payout of person 1.
  const THostProgramRun exported = Host(*FSource, {"--user", "anna", "export", "--out", payouts, "--part", "nwm_payout"});
  ASSERT_EQ(exported.ExitCode, 0) << exported.Err.toStdString();
  EXPECT_EQ(Attributes(payouts, "nwm_payout_item", "amount"), QStringList{"100"});
  // The same export without --user writes both payouts, so the missing 200 above comes from anna's
  // restriction.
  ASSERT_EQ(Host(*FSource, {"export", "--out", Path(QStringLiteral("all.qvxml")), "--part", "nwm_payout"}).ExitCode, 0);
  EXPECT_EQ(Attributes(Path(QStringLiteral("all.qvxml")), "nwm_payout_item", "amount"), (QStringList{"100", "200"}));

  // Each case is a user, a person, the exit code expected and a text that must appear in the
  // output or the error output.
  const struct {
    const char* User;
    const char* Person;
    int ExitCode;
    const char* Says;
  } statements[] = {
      {"anna", "1", 0, "Statement of 1 written"},
      {"anna", "2", 1, "there is no person 2"},
      {"guest", "1", 1, "The user \"guest\" lacks the right \"Sales/Sales accounts\" (Finanzvertrieb/1); an administrator can grant it"},
  };
  for (const auto& c : statements) {
    // Each case writes its own file, so a file left by one case cannot satisfy another.
    const QString out = Path(QStringLiteral("%1-%2.cfxb").arg(QLatin1String(c.User), QLatin1String(c.Person)));
    const THostProgramRun run = Host(*FSource, {"--user", c.User, "export", "--out", out, "--statement", c.Person});
    EXPECT_EQ(run.ExitCode, c.ExitCode) << c.User << ' ' << c.Person << ": " << run.Err.toStdString();
    // Out and Err are searched together, since the success message and the failures are checked
    // with the same line.
    EXPECT_TRUE((run.Out + run.Err).contains(QLatin1String(c.Says))) << (run.Out + run.Err).toStdString();
    // The file exists exactly when the export succeeded.
    EXPECT_EQ(QFile::exists(out), c.ExitCode == 0) << out.toStdString();
  }
}

// The test dataset pre-processor stores the contracts it is handed into its text table; the ids reach the
// part export. A definition that does not export is refused.
TEST_F(nwmhostExport, DefinitionWritesThroughItsPreProcessor) {
  const QString table = Path(QStringLiteral("contracts.txt"));
  // The text table's header line, "name:Type" fields separated by ";"; the export keeps it and
  // appends one line per contract.
  Write(QStringLiteral("contracts.txt"), "no:String;kind:String\n");
  // Maps the table columns no and kind to pnumber and prtypeid, and names the --out file below as
  // the table.
  Write(QStringLiteral("contracts.ini"), ("[QVXML]\nPartName=nwm_contract\nItemName=nwm_contract_item\n[DB]\nTableName=" +
                                          table.toUtf8() +
                                          "\n[Mapping]\nno=pnumber\nkind=prtypeid\n[ProcessingOptions]\nkeyfields=pnumber\n"));
  // Shared by both definitions: a caption, the pre-processor named by
  // NWM_TEST_DATASET_PREPROCESSOR and the config file written above.
  const QByteArray definition = "[Import]\nID={6A0F3C1E-2B7D-4E58-9C41-0D2E7F5A8B13}\nCaption=Contracts out\nPreProcessor=" +
                                QByteArray(NWM_TEST_DATASET_PREPROCESSOR) + "\nConfig=contracts.ini\n";
  // Only this copy carries Export=1; the other is the same definition without it.
  Write(QStringLiteral("out.qvximport"), definition + "Export=1\n");
  Write(QStringLiteral("in.qvximport"), definition);

  // The output file is the pre-processor's table itself, and the ids 1 and 3 are passed through to
  // the part export.
  const THostProgramRun run = Host(*FSource, {"export", "--out", table, "--part", "nwm_contract", "--ids", "1,3", "--definition",
                                              Path(QStringLiteral("out.qvximport"))});
  ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  // The header stays first, followed by one line per selected contract with its pnumber and
  // product type.
  EXPECT_EQ(QString::fromUtf8(Read(table)).split(u'\n', Qt::SkipEmptyParts),
            QStringList({"no:String;kind:String", "P-1;Life", "P-3;Life"}));

  // The definition without Export=1 is refused for export.
  const THostProgramRun importOnly = Host(*FSource, {"export", "--out", table, "--part", "nwm_contract", "--definition",
                                                     Path(QStringLiteral("in.qvximport"))});
  EXPECT_EQ(importOnly.ExitCode, 1);
  EXPECT_TRUE(importOnly.Err.contains("does not export")) << importOnly.Err.toStdString();
  // The definition names nwm_contract, so exporting nwm_payout through it is refused.
  const THostProgramRun otherPart = Host(*FSource, {"export", "--out", table, "--part", "nwm_payout", "--definition",
                                                    Path(QStringLiteral("out.qvximport"))});
  EXPECT_EQ(otherPart.ExitCode, 1);
  EXPECT_TRUE(otherPart.Err.contains("not among the parts to export")) << otherPart.Err.toStdString();
}

}  // namespace
