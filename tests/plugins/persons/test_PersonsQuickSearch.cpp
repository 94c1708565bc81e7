// Quick search of contracts, claims and the persons holding them: which modes each list is offered and
// which rows each mode finds for a text.
#include "plugins/src/persons/_dmPluginQVNWMMain.h"

#include "host/framework/ClientPluginBase.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/HostMainInterface.h"
#include "host/framework/HostRegistries.h"
#include "host/framework/HostSession.h"
#include "host/framework/QVFilterHandlerClient.h"
#include "host/framework/SettingsStore.h"
#include "host/framework/UserAccess.h"

#include "host/data/ClientSQL.h"
#include "host/data/DbConnection.h"
#include "host/data/FilterSqlBuilder.h"
#include "host/data/QVRecordSet.h"

#include "support/TestDatabase.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <gtest/gtest.h>

// Lets gtest print QString values in failed expectations as quoted text.
void PrintTo(const QString& AText, std::ostream* AOut) { *AOut << '"' << AText.toStdString() << '"'; }

namespace {

// Directory of the extra catalogue files that some tests add on top of the host's own.
const QString Catalogues = QStringLiteral("tests/plugins/persons/catalogues/");
// 2^31 + 5, above the 32-bit integer range, so an id search that truncated to 32 bits would miss
// the contract carrying it.
const qint64 LargeID = (qint64(1) << 31) + 5;

// The database is built in Open and torn down in Close, so a test can rebuild it with extra
// catalogue files.
class PersonsQuickSearchTest : public ::testing::Test {
protected:
  void SetUp() override { Open({}); }
  void TearDown() override { Close(); }
  // Extra catalogue files are appended to the host's catalogue list before the database is created
  // from them.
  void Open(const QStringList& AExtra) {
    TestDatabase::EnsureApplication();
    QStringList catalogues = THostSession::CatalogueFiles();
    for (const QString& extra : AExtra) catalogues << TestDatabase::SourcePath(Catalogues + extra);
    FTestDb = std::make_unique<TestDatabase>(catalogues);
    FRegistries = std::make_unique<THostRegistries>();
    FMain = IntfPtr<THostMainInterface>(NewInterfaced<THostMainInterface>());
    SetHostMainInterface(FMain.get());
    SetHostDatabase(&db());
    FUser = std::make_unique<TUserAccess>(db(), TUserAccess::EnsureUser(db(), QStringLiteral("tester")));
    TUserAccess::SetCurrent(FUser.get());
    FPlugin = IntfPtr<TClientPluginBase>(NewInterfaced<TClientPluginBase>(QStringLiteral("{14003704-5069-4B18-AA23-A71F76B231C2}"),
                                                                          nullptr, nullptr, true));
    FDm = std::make_unique<TdmPluginQVNWMMain>(FPlugin.get());
  }
  void Close() {
    FDm.reset();
    FPlugin.reset();
    TUserAccess::SetCurrent(nullptr);
    FUser.reset();
    SetHostDatabase(nullptr);
    SetHostMainInterface(nullptr);
    FMain.reset();
    FRegistries.reset();
    FTestDb.reset();
    // Names map to ids of the database just dropped, so they are cleared with it.
    Id.clear();
  }
  TDatabase& db() { return FTestDb->db(); }
  // A pair list keeps the fields in the given order. When a name is given, the new id is
  // remembered under it for Found and for later inserts.
  qint64 Insert(const QString& ATable, const QList<QPair<QString, QVariant>>& AValues, const QString& AName = {}) {
    TClientSQL sql(db(), ATable, csaInsert);
    for (const auto& [field, value] : AValues) sql.AddField(field, value);
    const qint64 id = sql.Execute();
    if (!AName.isEmpty()) Id.insert(AName, id);
    return id;
  }
  // Test rows: five addresses, three contracts (the third with the large id), two claims with a
  // claim contract and a damaged vehicle on the second, and two invoices. The first invoice
  // carries its own numbers and customer names; the second has an old number, a guessed customer
  // and contract C1.
  void Fill() {
    for (const char* name : {"CustA", "CustB", "CustC", "SellerA", "SellerB"})
      Insert(QStringLiteral("adresses"), {{"name", QLatin1String(name)}}, QLatin1String(name));
    Insert(QStringLiteral("nwm_products"), {{"pnumber", "AB-100"}, {"proposalnumber", "P-77"}, {"acomment", "call back tomorrow"},
                                            {"customerid", Id["CustA"]}, {"ownerid", Id["SellerA"]}}, "C1");
    Insert(QStringLiteral("nwm_products"), {{"pnumber", "XAB-200"}, {"proposalnumber", "P-AB"}, {"acomment", "nothing"},
                                            {"customerid", Id["CustB"]}, {"ownerid", Id["SellerB"]}}, "C2");
    Insert(QStringLiteral("nwm_products"), {{"id", LargeID}, {"pnumber", "Q-1"}, {"customerid", Id["CustC"]}}, "C3");
    Insert(QStringLiteral("nwm_claims"), {{"claimno", "S-1"}, {"providerclaimno", "EXT-9"}, {"demagedescr", "water damage"},
                                          {"customerid", Id["CustA"]}, {"causeraddressid", Id["SellerB"]}, {"claimantid", Id["CustC"]},
                                          {"contractid", Id["C1"]}}, "CL1");
    Insert(QStringLiteral("nwm_claims"), {{"claimno", "S-2"}, {"customerid", Id["CustB"]}, {"contractid", Id["C2"]}}, "CL2");
    Insert(QStringLiteral("nwm_claimcontracts"), {{"claimid", Id["CL2"]}, {"providerclaimno", "PC-5"}});
    Insert(QStringLiteral("nwm_claimdamagedvehicles"), {{"claimid", Id["CL2"]}, {"vehiclesign", "AG 55"}});
    Insert(QStringLiteral("nwm_contractinvoices"), {{"invoiceno", "R-100"}, {"contractno", "AB-9"}, {"refno", "REF-1"},
                                                    {"customername", "Hans"}, {"customersurname", "Muster"}}, "I1");
    Insert(QStringLiteral("nwm_contractinvoices"), {{"invoiceno", "R-200"}, {"oldcontractno", "OLD-5"}, {"guessedcustomerid", Id["CustB"]},
                                                    {"contractid", Id["C1"]}}, "I2");
  }
  // Indexes of the modes that the given filter client offers on a schema, in the order
  // TQuickSearch::Modes lists them.
  QList<int> Offered(const QString& ASchema, const TQVFilterHandlerClient& AClient) {
    QList<int> offered;
    for (const TQuickSearchMode& mode : TQuickSearch::Modes(db(), ASchema))
      if (mode.Client == &AClient) offered << mode.Index;
    return offered;
  }
  // Applies one quick-search mode to a fresh record set of the schema and names each found row.
  // Ids of different tables can be equal, so a name is taken only among the keys of that schema's
  // kind. A row inserted without a name is shown as "?". The result is sorted.
  QStringList Found(const QString& ASchema, const TQVFilterHandlerClient& AClient, int AIndex, const QString& AText) {
    TQVRecordSet rs(db(), ASchema);
    TQuickSearch::Apply(db(), ASchema, AClient.Item(AIndex).Identifier, AText, rs.Filters());
    rs.Open();
    const QString key = db().Catalogue().Schema(ASchema).KeyField;
    QStringList names;
    for (rs.First(); !rs.Eof(); rs.Next()) {
      const qint64 id = rs.AsInteger(key);
      QString name = QStringLiteral("?");
      for (auto it = Id.cbegin(); it != Id.cend(); ++it)
        if (it.value() == id && (ASchema == u"nwm_products" ? it.key().startsWith(u"C") && !it.key().startsWith(u"CL") && !it.key().startsWith(u"Cust")
                                 : ASchema == u"nwm_claims" ? it.key().startsWith(u"CL")
                                 : ASchema == u"nwm_contractinvoices" ? it.key().startsWith(u"I")
                                                            : !QRegularExpression(QStringLiteral("^(C|CL|I)\\d$")).match(it.key()).hasMatch()))
          name = it.key();
      names << name;
    }
    names.sort();
    return names;
  }

  std::unique_ptr<TestDatabase> FTestDb;
  std::unique_ptr<THostRegistries> FRegistries;
  IntfPtr<THostMainInterface> FMain;
  std::unique_ptr<TUserAccess> FUser;
  IntfPtr<TClientPluginBase> FPlugin;
  std::unique_ptr<TdmPluginQVNWMMain> FDm;
  QHash<QString, qint64> Id;
};

TEST_F(PersonsQuickSearchTest, ModesAreOfferedPerSchema) {
  // With the motor fields catalogue loaded, address lists also offer mode 4, the plate search.
  const auto check = [&](bool AMotorFields) {
    TdmPluginQVNWMMain& dm = *FDm;
    const QList<int> addressModes = AMotorFields ? QList<int>{0, 1, 4, 6} : QList<int>{0, 1, 6};
    EXPECT_EQ(Offered(QStringLiteral("adresses"), dm.QVFilterHandlerClient), addressModes);
    // The customer list schema gets the same modes as the address table.
    EXPECT_EQ(Offered(QStringLiteral("test_customerlist"), dm.QVFilterHandlerClient), addressModes);
    EXPECT_EQ(Offered(QStringLiteral("nwm_products"), dm.QVFilterHandlerClient), (QList<int>{2, 3, 5}));
    // The contract look-up of the commission assignment searches by number.
    if (db().Catalogue().SchemaExists(QStringLiteral("nwmgc_contract_expectedcommission")))
      EXPECT_EQ(Offered(QStringLiteral("nwmgc_contract_expectedcommission"), dm.QVFilterHandlerClient), QList<int>{2});
    EXPECT_EQ(Offered(QStringLiteral("adresses"), dm.QVFilterHandlerClientClaims), QList<int>{10});
    // The claims client offers nothing on the customer list, only its mode 10 on addresses.
    EXPECT_EQ(Offered(QStringLiteral("test_customerlist"), dm.QVFilterHandlerClientClaims), QList<int>{});
    EXPECT_EQ(Offered(QStringLiteral("nwm_claims"), dm.QVFilterHandlerClientClaims), (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // A schema without quick-search modes gets none from any client.
    EXPECT_EQ(TQuickSearch::Modes(db(), QStringLiteral("nwm_producttypes")).size(), 0);
    EXPECT_EQ(Offered(QStringLiteral("nwm_contractinvoices"), dm.QVFilterHandlerClientInvoices), (QList<int>{0, 1, 2, 3}));
    EXPECT_EQ(Offered(QStringLiteral("adresses"), dm.QVFilterHandlerClientInvoices), QList<int>{});
  };
  // The database is rebuilt twice: once with only the customer list catalogue, then with the motor
  // fields catalogue as well.
  Close();
  Open({QStringLiteral("customerlist.json")});
  check(false);
  Close();
  Open({QStringLiteral("customerlist.json"), QStringLiteral("motorfields.json")});
  check(true);
  // Mode 2, the contract number search, is the default mode of the main client.
  EXPECT_TRUE(FDm->QVFilterHandlerClient.Item(2).UseAsDefault);
  EXPECT_EQ(FDm->QVFilterHandlerClientClaims.Item(10).ImageIndex, 214);
}

TEST_F(PersonsQuickSearchTest, EachModeFindsItsRowsAndNotTheNearMisses) {
  Close();
  // The motor fields catalogue is needed for the plate searches in modes 4 and 6.
  Open({QStringLiteral("motorfields.json")});
  Fill();
  // The product fields of contract C2 (a row per contract, keyed by the contract's id).
  const qint64 motor = Insert(QStringLiteral("insurance_productfields_mf"), {{"id", Id["C2"]}, {"customerid", Id["CustB"]}, {"car1_sign", "ZH 123"}});
  // The detail row refers to the product fields row by its id, which is C2's id.
  Insert(QStringLiteral("insurance_productfields_mf_details"), {{"contractid", motor}, {"car1_sign", "BE 9"}});
  TdmPluginQVNWMMain& dm = *FDm;
  const QString clid2 = QString::number(Id["CL2"]);
  // Each case also holds a near miss that must find nothing. Number and text searches match from
  // the start of a value and ignore case ("b-1" misses AB-100). Mode 5 ignores text that is not a
  // number and matches ids beyond 32 bits. The claim and invoice modes also reach the linked
  // contract, its product fields and its customer ("zh" finds CL2 through C2's plate; "p-77" finds
  // I2 through C1's proposal number).
  const struct {
    const TQVFilterHandlerClient& Client;
    int Mode;
    const char* Schema;
    QString Text;
    QStringList Found;
  } cases[] = {
      {dm.QVFilterHandlerClient, 0, "adresses", "ab-1", {"CustA"}},
      {dm.QVFilterHandlerClient, 0, "adresses", "b-1", {}},  // from the number's start only
      {dm.QVFilterHandlerClient, 1, "adresses", "P-A", {"SellerB"}},
      {dm.QVFilterHandlerClient, 2, "nwm_products", "ab", {"C1"}},
      {dm.QVFilterHandlerClient, 2, "nwm_products", "p-", {"C1", "C2"}},
      {dm.QVFilterHandlerClient, 3, "nwm_products", "BACK", {"C1"}},
      {dm.QVFilterHandlerClient, 3, "nwm_products", "backs", {}},
      {dm.QVFilterHandlerClient, 4, "adresses", "zh", {"CustB"}},
      {dm.QVFilterHandlerClient, 4, "adresses", "be 9", {"CustB"}},
      {dm.QVFilterHandlerClient, 4, "adresses", "123", {}},
      {dm.QVFilterHandlerClient, 5, "nwm_products", QString::number(LargeID), {"C3"}},
      {dm.QVFilterHandlerClient, 5, "nwm_products", "Q-1", {"C1", "C2", "C3"}},  // no number: no condition
      {dm.QVFilterHandlerClient, 5, "nwm_products", "-2147483648", {}},
      {dm.QVFilterHandlerClient, 6, "adresses", QString::number(LargeID), {"CustC"}},
      {dm.QVFilterHandlerClientClaims, 0, "nwm_claims", "s-1", {"CL1"}},
      {dm.QVFilterHandlerClientClaims, 0, "nwm_claims", "1", {}},
      {dm.QVFilterHandlerClientClaims, 1, "nwm_claims", "p-ab", {"CL2"}},
      {dm.QVFilterHandlerClientClaims, 2, "nwm_claims", "DAMAGE", {"CL1"}},
      {dm.QVFilterHandlerClientClaims, 3, "nwm_claims", "custb", {"CL2"}},
      {dm.QVFilterHandlerClientClaims, 3, "nwm_claims", "ustb", {}},
      {dm.QVFilterHandlerClientClaims, 4, "nwm_claims", "sellerb", {"CL1"}},
      {dm.QVFilterHandlerClientClaims, 4, "nwm_claims", "sellera", {}},
      {dm.QVFilterHandlerClientClaims, 5, "nwm_claims", clid2, {"CL2"}},
      {dm.QVFilterHandlerClientClaims, 6, "nwm_claims", "ag 5", {"CL2"}},
      {dm.QVFilterHandlerClientClaims, 6, "nwm_claims", "zh", {"CL2"}},  // the plate on the claim's contract
      {dm.QVFilterHandlerClientClaims, 6, "nwm_claims", "be", {"CL2"}},
      {dm.QVFilterHandlerClientClaims, 6, "nwm_claims", "55", {}},
      {dm.QVFilterHandlerClientClaims, 7, "nwm_claims", "custc", {"CL1"}},
      {dm.QVFilterHandlerClientClaims, 8, "nwm_claims", "pc-5", {"CL2"}},
      {dm.QVFilterHandlerClientClaims, 8, "nwm_claims", "ext", {"CL1"}},
      {dm.QVFilterHandlerClientClaims, 8, "nwm_claims", "s-1", {}},
      {dm.QVFilterHandlerClientClaims, 9, "nwm_claims", "S-2", {"CL2"}},
      {dm.QVFilterHandlerClientClaims, 9, "nwm_claims", "EXT-9", {"CL1"}},
      {dm.QVFilterHandlerClientClaims, 10, "adresses", "pc", {"CustB"}},
      {dm.QVFilterHandlerClientClaims, 10, "adresses", "s-1", {"CustA"}},
      {dm.QVFilterHandlerClientInvoices, 0, "nwm_contractinvoices", "r-1", {"I1"}},
      {dm.QVFilterHandlerClientInvoices, 0, "nwm_contractinvoices", "100", {}},
      {dm.QVFilterHandlerClientInvoices, 1, "nwm_contractinvoices", "ab", {"I1", "I2"}},  // its own number, its contract's
      {dm.QVFilterHandlerClientInvoices, 1, "nwm_contractinvoices", "ab-1", {"I2"}},
      {dm.QVFilterHandlerClientInvoices, 1, "nwm_contractinvoices", "old", {"I2"}},
      {dm.QVFilterHandlerClientInvoices, 1, "nwm_contractinvoices", "p-77", {"I2"}},
      {dm.QVFilterHandlerClientInvoices, 1, "nwm_contractinvoices", "b-9", {}},
      {dm.QVFilterHandlerClientInvoices, 2, "nwm_contractinvoices", "ref", {"I1"}},
      {dm.QVFilterHandlerClientInvoices, 2, "nwm_contractinvoices", "ef-1", {}},
      {dm.QVFilterHandlerClientInvoices, 3, "nwm_contractinvoices", "muster", {"I1"}},
      {dm.QVFilterHandlerClientInvoices, 3, "nwm_contractinvoices", "custb", {"I2"}},  // the guessed customer
      {dm.QVFilterHandlerClientInvoices, 3, "nwm_contractinvoices", "custa", {"I2"}},  // the contract's customer
      {dm.QVFilterHandlerClientInvoices, 3, "nwm_contractinvoices", "uster", {}},
  };
  for (const auto& c : cases) {
    // Labels any failure with the mode, schema and text of the case.
    SCOPED_TRACE(QStringLiteral("mode %1 on %2 with \"%3\"").arg(c.Mode).arg(QLatin1String(c.Schema), c.Text).toStdString());
    EXPECT_EQ(Found(QLatin1String(c.Schema), c.Client, c.Mode, c.Text), c.Found);
  }
  // With the global full search the plates match anywhere.
  HostGlobalSettingsRef().WriteBoolean(QStringLiteral("HOST"), QStringLiteral("GlobalFullSlowSearch"), true);
  EXPECT_EQ(Found(QStringLiteral("adresses"), dm.QVFilterHandlerClient, 4, QStringLiteral("123")), QStringList{"CustB"});
}

// A number search without a leading wildcard is answered from an index on both backends.
TEST_F(PersonsQuickSearchTest, NumberSearchesReadAnIndex) {
  TDBSchemaFilters filters;
  // The search text contains a quote, so the quoting below is exercised as well.
  TQuickSearch::Apply(db(), QStringLiteral("nwm_products"), FDm->QVFilterHandlerClient.Item(2).Identifier, QStringLiteral("AB'1"), filters);
  const TCatalogueSchema& schema = db().Catalogue().Schema(QStringLiteral("nwm_products"));
  // Builds the WHERE clause with "?" placeholders and a separate list of bound values.
  TSqlFragment where = TFilterSqlBuilder(db().Catalogue(), db().Dialect()).Build(schema, filters, QStringLiteral("m"));
  // The plan of the statement with its values written in.
  QString sql = QStringLiteral("SELECT m.id FROM nwm_products m WHERE ") + where.Sql;
  // Writes each bound value in as a quoted literal, with inner quotes doubled, so that EXPLAIN can
  // run the statement without binding.
  for (const QVariant& value : where.Binds) {
    const int at = sql.indexOf(u'?');
    ASSERT_GE(at, 0);
    sql.replace(at, 1, QLatin1Char('\'') + value.toString().replace(u'\'', QStringLiteral("''")) + QLatin1Char('\''));
  }
  const bool postgres = db().Dialect().IsPostgres();
  // On PostgreSQL, sequential scans are switched off so the planner picks an index whenever one
  // fits, even on a tiny table; they are switched back on after the plan is read.
  if (postgres) db().Connection().Query(QStringLiteral("SET enable_seqscan = off"));
  QSqlQuery plan = db().Connection().Query((postgres ? QStringLiteral("EXPLAIN ") : QStringLiteral("EXPLAIN QUERY PLAN ")) + sql);
  QString text;
  while (plan.next()) text += plan.value(plan.record().count() - 1).toString() + QLatin1Char('\n');
  if (postgres) db().Connection().Query(QStringLiteral("SET enable_seqscan = on"));
  EXPECT_TRUE(text.contains(QStringLiteral("ix_nwm_products_pnumber_like"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("ix_nwm_products_proposalnumber_like"))) << text.toStdString();
  // Neither SQLite's full scan of the table nor a PostgreSQL sequential scan may appear in the
  // plan.
  EXPECT_FALSE(text.contains(QStringLiteral("SCAN m\n")) || text.contains(QStringLiteral("Seq Scan"))) << text.toStdString();
}

}  // namespace
