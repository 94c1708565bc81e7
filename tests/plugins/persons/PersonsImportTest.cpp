// The persons module's QVXML import on a fresh database: parents of nested items, lists of a contract,
// combined customer and contract rows, selling-partner statements, attachments, field lists and captions.
#include "plugins/src/persons/_NWMXMLImportContext.h"
#include "plugins/src/persons/_dmPluginQVNWMMain.h"

#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/data/DbConnection.h"
#include "host/dataimport/DataImport.h"
#include "host/dataimport/QVXMLImportSession.h"
#include "host/framework/ClientPluginBase.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/HostMainInterface.h"
#include "host/framework/HostRegistries.h"
#include "host/framework/HostSession.h"
#include "host/framework/ScriptedMessageService.h"
#include "host/framework/UserAccess.h"
#include "host/qvxml/QVXMLReader.h"

#include "support/TestDatabase.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class PersonsImportTest : public ::testing::Test {
protected:
  void SetUp() override {
    TestDatabase::EnsureApplication();
    // The expected log lines and messages below are German texts, so the language is forced before
    // anything is created.
    TCVBLang::SetLanguageOverride(QStringLiteral("de"));
    QStringList catalogues = THostSession::CatalogueFiles() +
                             QStringList{QStringLiteral("tests/data/plugins/persons/insurance_imports.json"),
                                         QStringLiteral("tests/data/plugins/persons/import_extras.json")};
    // Premium invoices: the persons catalogue's own table once it has one, else a stand-in.
    QFile persons(QStringLiteral(":/nwm/catalogue/persons.json"));
    // Adds the extra catalogue only when the persons catalogue can be read and lacks that table
    // name; an unreadable catalogue adds nothing.
    if (persons.open(QIODevice::ReadOnly) && !persons.readAll().contains("\"nwm_contractinvoices\""))
      catalogues << QStringLiteral("tests/data/plugins/persons/contractinvoices.json");
    FTestDb = std::make_unique<TestDatabase>(catalogues);
    FRegistries = std::make_unique<THostRegistries>();
    FMain = IntfPtr<THostMainInterface>(NewInterfaced<THostMainInterface>());
    auto messages = std::make_unique<TScriptedMessageService>();
    // Kept as a raw pointer before ownership moves to FMain, so tests can queue expected messages
    // and read what was shown.
    FMessages = messages.get();
    FMain->SetMessages(std::move(messages));
    // Global registrations read by the plugin code; TearDown clears each one before destroying the
    // object it points to.
    SetHostMainInterface(FMain.get());
    SetHostDatabase(&FTestDb->db());
    FUser = std::make_unique<TUserAccess>(FTestDb->db(), TUserAccess::EnsureUser(FTestDb->db(), QStringLiteral("tester")));
    TUserAccess::SetCurrent(FUser.get());
    FPlugin = IntfPtr<TClientPluginBase>(NewInterfaced<TClientPluginBase>(QStringLiteral("{14003704-5069-4B18-AA23-A71F76B231C2}"),
                                                                          nullptr, nullptr, true));
    // The data module is created on the plugin, then given its language, then initialised.
    FDm = std::make_unique<TdmPluginQVNWMMain>(FPlugin.get());
    FDm->SetLanguage();
    FDm->Init();
    // A stand-in for the general calculation module's commission part.
    FRecords = std::make_unique<TQVXMLImportContainer>(this, QStringLiteral("records"));
    // Items of the "nwm_contractrecord" part go into the "t_contractrecords" table.
    FRecords->Parts() = {{QStringLiteral("nwm_contractrecord"), QStringLiteral("@table:t_contractrecords")}};
    // Each record item goes to FRecordProcessor as a copy of its data, so the caller's store is
    // left untouched.
    FRecords->OnImportData = [this](TQVXMLImportContainer&, TXMLImportPartHandler& APart, const QString& AName, const TXMLDataStore& AData) {
      TXMLDataStore data = AData;
      // Maps the incoming payrecordtypeid onto the commissiontypeid column; the statement test
      // expects the value 7 there.
      for (const QString& line : {QStringLiteral("commissiontypeid=payrecordtypeid")})
        FRecordProcessor.FieldMapping(AName) = QStringList{line};
      FRecordProcessor.ImportData(APart, AName, data, QStringLiteral("@table:t_contractrecords"), QStringLiteral("nwm_contractrecord_source"),
                                  QStringLiteral("nwm_contractrecord_ident"), QStringLiteral("Record %s"), QStringLiteral("descr"), false,
                                  nullptr, true);
    };
    // Attachments are written below this directory through NWM_DOCUMENTS_DIR, so each test starts
    // with an empty one.
    FDocuments.reset(new QTemporaryDir);
    qputenv("NWM_DOCUMENTS_DIR", FDocuments->path().toUtf8());
  }
  // Runs in reverse of SetUp. The current user, host database and main interface are unset before
  // the objects behind them are destroyed, then the language override and environment are reset
  // for the next test.
  void TearDown() override {
    FRecords.reset();
    FDm.reset();
    FPlugin.reset();
    TUserAccess::SetCurrent(nullptr);
    FUser.reset();
    SetHostDatabase(nullptr);
    SetHostMainInterface(nullptr);
    FMain.reset();
    FRegistries.reset();
    FTestDb.reset();
    TCVBLang::SetLanguageOverride(QString());
    qunsetenv("NWM_DOCUMENTS_DIR");
  }

  struct TResult {
    bool Ok = false;
    QString Error;
    QStringList Log;
  };
  // Wraps the body in a qvxmldata root and reads it from memory under the source name "doc".
  // Returns the reader's result, its error text and every log line of the session.
  TResult Import(const QString& ABody, TQVXMLImportOptions AOptions = {}) {
    TResult result;
    // The root adds one line before the body, and the raw bodies begin with a newline, so their
    // first element sits on the document's third line. That is why "doc:4" in the tariff test
    // points to P-1's item.
    QByteArray document = (QStringLiteral("<qvxmldata>\n") + ABody + QStringLiteral("\n</qvxmldata>")).toUtf8();
    QBuffer buffer(&document);
    buffer.open(QIODevice::ReadOnly);
    IntfPtr<TQVXMLImportSession> session(
      NewInterfaced<TQVXMLImportSession>(db(), AOptions, [&](const QString& ALine) { result.Log << ALine; }));
    TQVXMLReader reader(session.get());
    result.Ok = reader.Read(&buffer, QStringLiteral("doc"));
    result.Error = reader.ErrorText();
    return result;
  }
  TDatabase& db() { return FTestDb->db(); }
  // The expectations below compare rows as their fields joined by a space, an empty field leaving
  // a trailing space, as in "Lone ".
  QStringList Rows(const QString& ATable, const QStringList& AFields) { return TableRows(db(), ATable, AFields); }
  // Inserts one row and returns the id Execute reports for it.
  qint64 Insert(const QString& ATable, const QList<QPair<QString, QVariant>>& AValues) {
    TClientSQL sql(db(), ATable, csaInsert);
    for (const auto& [field, value] : AValues)
      sql.AddField(field, value);
    return sql.Execute();
  }

  std::unique_ptr<TestDatabase> FTestDb;
  std::unique_ptr<THostRegistries> FRegistries;
  IntfPtr<THostMainInterface> FMain;
  TScriptedMessageService* FMessages = nullptr;
  std::unique_ptr<TUserAccess> FUser;
  IntfPtr<TClientPluginBase> FPlugin;
  std::unique_ptr<TdmPluginQVNWMMain> FDm;
  std::unique_ptr<TQVXMLImportContainer> FRecords;
  TCustomXMLImportProcessor FRecordProcessor;
  std::unique_ptr<QTemporaryDir> FDocuments;
};

TEST_F(PersonsImportTest, NestedItemsFollowTheirParentAndDetailsOutsideStandAlone) {
  const TResult result = Import(QStringLiteral(R"(
<nwm_contract importsource="INS">
 <nwm_contract_item nwm_contract_ident="C1" pnumber="P-1">
  <nwm_claim><nwm_claim_item nwm_claim_ident="K1" claimno="S-1">
   <nwm_claim_witness><nwm_claim_witness_item nwm_claim_witness_ident="W" name="Anna"/></nwm_claim_witness>
   <nwm_claim_vehicle><nwm_claim_vehicle_item nwm_claim_vehicle_ident="V" descr="car"/></nwm_claim_vehicle>
   <nwm_claim_good><nwm_claim_good_item nwm_claim_good_ident="G" descr="tv"/></nwm_claim_good>
  </nwm_claim_item></nwm_claim>
 </nwm_contract_item>
</nwm_contract>
<nwm_claim_witness><nwm_claim_witness_item name="Lone"/></nwm_claim_witness>)"));
  ASSERT_TRUE(result.Ok) << result.Error.toStdString() << result.Log.join(u'\n').toStdString();
  // The claim nested in contract 1 takes it as contractid.
  EXPECT_EQ(Rows(QStringLiteral("nwm_claims"), {QStringLiteral("id"), QStringLiteral("contractid")}), QStringList{QStringLiteral("1 1")});
  // The witness outside any claim is imported on its own with an empty claimid, while the nested
  // one takes claimid 1.
  EXPECT_EQ(Rows(QStringLiteral("nwm_claimwitnesses"), {QStringLiteral("name"), QStringLiteral("claimid")}),
            (QStringList{QStringLiteral("Anna 1"), QStringLiteral("Lone ")}));
  EXPECT_EQ(Rows(QStringLiteral("nwm_claimdamagedvehicles"), {QStringLiteral("claimid")}), QStringList{QStringLiteral("1")});
  EXPECT_EQ(Rows(QStringLiteral("nwm_claimdamagegoods"), {QStringLiteral("claimid")}), QStringList{QStringLiteral("1")});
}

TEST_F(PersonsImportTest, AFailingTariffListLeavesNoContractAndNoClaimOnIt) {
  TDbConnection& connection = db().Connection();
  // PostgreSQL triggers call a function, so the function is created first; the other branch uses
  // SQLite's RAISE(ABORT) in the trigger body.
  if (db().Dialect().IsPostgres()) {
    connection.Exec(QStringLiteral("CREATE FUNCTION nwm_test_badtariff() RETURNS trigger AS $$ BEGIN IF NEW.productname = 'Bad' "
                                   "THEN RAISE EXCEPTION 'tariff refused'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql"));
    connection.Exec(QStringLiteral("CREATE TRIGGER nwm_test_badtariff BEFORE INSERT ON nwm_contracttariff FOR EACH ROW "
                                   "EXECUTE FUNCTION nwm_test_badtariff()"));
  } else {
    connection.Exec(QStringLiteral("CREATE TRIGGER nwm_test_badtariff BEFORE INSERT ON nwm_contracttariff "
                                   "WHEN NEW.productname = 'Bad' BEGIN SELECT RAISE(ABORT, 'tariff refused'); END"));
  }
  // C1's second tariff, "Bad", is refused by the trigger.
  const TResult result = Import(QStringLiteral(R"(
<nwm_contract>
 <nwm_contract_item nwm_contract_ident="C1" pnumber="P-1" tarifflist="Basis,Bad">
  <nwm_claim><nwm_claim_item nwm_claim_ident="K1" claimno="S-1"/></nwm_claim>
 </nwm_contract_item>
 <nwm_contract_item nwm_contract_ident="C2" pnumber="P-2" tarifflist="Basis"/>
</nwm_contract>)"));
  EXPECT_FALSE(result.Ok);
  // The failure is logged once, naming the policy number and its position doc:4.
  EXPECT_EQ(result.Log.filter(QStringLiteral("Vertrag 'P-1' (doc:4) fehlgeschlagen")).size(), 1) << result.Log.join(u'\n').toStdString();
  // C1 is gone entirely while C2 is kept; one failing item does not stop the others.
  EXPECT_EQ(Rows(QStringLiteral("nwm_products"), {QStringLiteral("pnumber")}), QStringList{QStringLiteral("P-2")});
  // C1's own "Basis" tariff went with it, so the only row is C2's.
  EXPECT_EQ(Rows(QStringLiteral("nwm_contracttariff"), {QStringLiteral("productname")}), QStringList{QStringLiteral("Basis")});
  // The claim nested under the failed contract is still imported, without a contractid.
  EXPECT_EQ(Rows(QStringLiteral("nwm_claims"), {QStringLiteral("claimno"), QStringLiteral("contractid")}), QStringList{QStringLiteral("S-1 ")});
}

TEST_F(PersonsImportTest, TariffAndShareListsOfAContract) {
  const qint64 contract = Insert(QStringLiteral("nwm_products"), {{QStringLiteral("pnumber"), QStringLiteral("P-7")}});
  Insert(QStringLiteral("nwm_contracttariff"), {{QStringLiteral("contractid"), contract}, {QStringLiteral("productname"), QStringLiteral("Basis")}});
  const qint64 fund = Insert(QStringLiteral("insurance_funds"), {{QStringLiteral("descr"), QStringLiteral("Global")}});
  // The item matches the existing contract by pnumber, as nwm_contract_sourcefields names it.
  const TResult result = Import(QStringLiteral(R"(
<nwm_contract>
 <nwm_contract_item nwm_contract_sourcefields="pnumber" pnumber="P-7" tarifflist="Basis, Zusatz,,Basis,A;B" sharelist="Global;Unknown"/>
</nwm_contract>)"));
  ASSERT_TRUE(result.Ok) << result.Error.toStdString();
  // No second contract was created.
  EXPECT_EQ(Rows(QStringLiteral("nwm_products"), {QStringLiteral("id")}), QStringList{QString::number(contract)});
  EXPECT_EQ(Rows(QStringLiteral("nwm_contracttariff"), {QStringLiteral("productname")}),
            (QStringList{QStringLiteral("Basis"), QStringLiteral("Zusatz"), QStringLiteral("A;B")}));
  // The share list is split at semicolons. "Global" finds its fund; "Unknown" finds none and is
  // only logged.
  EXPECT_EQ(Rows(QStringLiteral("insurance_contractshares"), {QStringLiteral("contractid"), QStringLiteral("fundid")}),
            QStringList{QStringLiteral("%1 %2").arg(contract).arg(fund)});
  EXPECT_EQ(result.Log.filter(QStringLiteral("no single fund \"Unknown\"")).size(), 1);
}

// The product list replaces the contract's typed products, creating the product types it names.
TEST_F(PersonsImportTest, AContractsProductListReplacesItsTypedProducts) {
  const qint64 contract = Insert(QStringLiteral("nwm_products"), {{QStringLiteral("pnumber"), QStringLiteral("P-8")}});
  const qint64 old = Insert(QStringLiteral("nwm_contracttypedproducttypes"), {{QStringLiteral("descr"), QStringLiteral("Old")}});
  Insert(QStringLiteral("nwm_contracttypedproducts"), {{QStringLiteral("contractid"), contract}, {QStringLiteral("contracttypedproductid"), old}});
  const TResult result = Import(QStringLiteral(R"(
<nwm_contract>
 <nwm_contract_item nwm_contract_sourcefields="pnumber" pnumber="P-8" productlist="Life, Home;Car"/>
</nwm_contract>)"));
  ASSERT_TRUE(result.Ok) << result.Error.toStdString();
  // The product list splits at both commas and semicolons, creating three types; the old type row
  // itself stays.
  EXPECT_EQ(Rows(QStringLiteral("nwm_contracttypedproducttypes"), {QStringLiteral("descr")}),
            (QStringList{QStringLiteral("Old"), QStringLiteral("Life"), QStringLiteral("Home"), QStringLiteral("Car")}));
  // Three links remain, one per listed product, and the link to "Old" is gone.
  EXPECT_EQ(Rows(QStringLiteral("nwm_contracttypedproducts"), {QStringLiteral("contractid"), QStringLiteral("contracttypedproductid")}).size(), 3);
  EXPECT_FALSE(Rows(QStringLiteral("nwm_contracttypedproducts"), {QStringLiteral("contracttypedproductid")}).contains(QString::number(old)));
}

TEST_F(PersonsImportTest, CombinedRowsImportTheirCustomerAndFindTheSellerByName) {
  const qint64 seller = Insert(QStringLiteral("adresses"), {{QStringLiteral("firstname"), QStringLiteral("Max")}, {QStringLiteral("name"), QStringLiteral("Muster")}});
  const qint64 berater = Insert(QStringLiteral("adr_assignments"), {{QStringLiteral("descr"), QStringLiteral("Berater")}});
  // The "Berater" assignment is what lets Max Muster be found as a seller by name.
  Insert(QStringLiteral("adr_addressassignments"), {{QStringLiteral("addressid"), seller}, {QStringLiteral("assignmentid"), berater}});
  // A namesake without the assignment is not taken.
  Insert(QStringLiteral("adresses"), {{QStringLiteral("firstname"), QStringLiteral("Max")}, {QStringLiteral("name"), QStringLiteral("Muster")}});
  Insert(QStringLiteral("nwm_producttypes"), {{QStringLiteral("descr"), QStringLiteral("Life")}});
  // Four rows: one complete, two without a product type, one without a policy number.
  const QString rows = QStringLiteral(R"(
<nwm_customercontract>
 <nwm_customercontract_item contract_pnumber="P-1" contract_prtypeid="Life" contract_ownerid="Max Muster" customer_name="Eva" customer_surname="Kunde"/>
 <nwm_customercontract_item contract_pnumber="P-2" contract_prtypeid="" customer_name="X" customer_surname="Y"/>
 <nwm_customercontract_item contract_pnumber="P-3" contract_prtypeid="" customer_name="X" customer_surname="Y"/>
 <nwm_customercontract_item contract_pnumber="" contract_prtypeid="Life" customer_name="Z" customer_surname="Z"/>
</nwm_customercontract>)");
  // Expect queues the messages the import is allowed to show.
  FMessages->Expect(QStringLiteral("kein Produkt"));
  FMessages->Expect(QStringLiteral("Policen-Nummer"));
  const TResult result = Import(rows);
  ASSERT_TRUE(result.Ok) << result.Error.toStdString() << result.Log.join(u'\n').toStdString();
  // Only P-1 is created, owned by the assigned Max and of product type 1, the "Life" row.
  EXPECT_EQ(Rows(QStringLiteral("nwm_products"), {QStringLiteral("pnumber"), QStringLiteral("ownerid"), QStringLiteral("prtypeid")}),
            QStringList{QStringLiteral("P-1 %1 1").arg(seller)});
  EXPECT_EQ(Rows(QStringLiteral("adresses"), {QStringLiteral("firstname"), QStringLiteral("name")}).last(), QStringLiteral("Eva Kunde"));
  // P-2 and P-3 both lack a product type, yet that message appears once.
  EXPECT_EQ(FMessages->Shown().size(), 2);  // each skip message once per import
  // Again: nothing new; the customer is found by first and last name.
  FMessages->Expect(QStringLiteral("kein Produkt"));
  FMessages->Expect(QStringLiteral("Policen-Nummer"));
  ASSERT_TRUE(Import(rows).Ok);
  EXPECT_EQ(Rows(QStringLiteral("nwm_products"), {QStringLiteral("pnumber")}).size(), 1);
  // Max, his namesake and Eva. The skipped rows created no customers, and Eva was not created
  // twice.
  EXPECT_EQ(Rows(QStringLiteral("adresses"), {QStringLiteral("name")}).size(), 3);
}

TEST_F(PersonsImportTest, ARowWithoutPolicyNumberIsSkippedOnlyWithUpdateCheckOn) {
  Insert(QStringLiteral("nwm_producttypes"), {{QStringLiteral("descr"), QStringLiteral("Life")}});
  const QString row = QStringLiteral(R"(<nwm_customercontract><nwm_customercontract_item contract_pnumber="" contract_prtypeid="Life" customer_name="Z" customer_surname="Z"/></nwm_customercontract>)");
  FMessages->Expect(QStringLiteral("Policen-Nummer"));
  // The update check is on by default, so the row is skipped with the policy number message.
  ASSERT_TRUE(Import(row).Ok);
  EXPECT_TRUE(Rows(QStringLiteral("nwm_products"), {QStringLiteral("id")}).isEmpty());
  TQVXMLImportOptions off;
  off.UpdateCheck = false;
  ASSERT_TRUE(Import(row, off).Ok);
  // With the check off, the same row creates a contract of product type 1 and shows no message.
  EXPECT_EQ(Rows(QStringLiteral("nwm_products"), {QStringLiteral("prtypeid")}), QStringList{QStringLiteral("1")});
  // The one expected message was shown.
  EXPECT_TRUE(FMessages->Unanswered().isEmpty());
}

TEST_F(PersonsImportTest, SellingPartnerStatementsReachTheAddressAndCommissionParts) {
  const TResult result = Import(QStringLiteral(R"(
<nwm_sellingpartnerdata>
 <nwm_sellingpartnerdata_item>
  <customers><customer_item crm_address_ident="A1" name="Eva" surname="Kunde" birthday="1980-05-04"/></customers>
  <nwm_contract><nwm_contract_item nwm_contract_ident="C9" pnumber="P-9">
   <nwm_contractrecord><nwm_contractrecord_item amount="12,5" descr="fee" payrecordtypeid="7" valdate="2024-01-31"/></nwm_contractrecord>
  </nwm_contract_item></nwm_contract>
 </nwm_sellingpartnerdata_item>
</nwm_sellingpartnerdata>)"));
  ASSERT_TRUE(result.Ok) << result.Error.toStdString() << result.Log.join(u'\n').toStdString();
  EXPECT_EQ(Rows(QStringLiteral("adresses"), {QStringLiteral("firstname"), QStringLiteral("name")}), QStringList{QStringLiteral("Eva Kunde")});
  // The customer's birthday lands in the address details table.
  EXPECT_EQ(Rows(QStringLiteral("adrivo_addresses_det"), {QStringLiteral("id"), QStringLiteral("birthday")}).size(), 1);
  // The nested record goes through FRecords from SetUp: contract 1, the amount "12,5" read as
  // 12.5, and payrecordtypeid 7 stored as commissiontypeid.
  EXPECT_EQ(Rows(QStringLiteral("t_contractrecords"), {QStringLiteral("contractid"), QStringLiteral("amount"), QStringLiteral("commissiontypeid")}),
            QStringList{QStringLiteral("1 12.5 7")});
}

TEST_F(PersonsImportTest, ItemNamesAndRelations) {
  // Each case imports one part. Ok is the expected result, and Log is a line that must appear
  // exactly once, or empty when nothing is checked.
  const struct {
    const char* Name;
    const char* Part;
    bool Ok;
    const char* Log;
  } cases[] = {
    {"letter case", R"(<nwm_contract><Nwm_contract_item pnumber="1"/></nwm_contract>)", false, "Unknown XML-Import-Part item: 'Nwm_contract_item'!"},
    {"payout part, item of another name", R"(<nwm_payout><nwm_payouts_item/></nwm_payout>)", false, "Unknown XML-Import-Part item: 'nwm_payouts_item'!"},
    {"crm name without _item", R"(<nwm_contract><crm_something/></nwm_contract>)", true, ""},
    {"unknown relation", R"(<nwm_contract><nwm_contract_item pnumber="R" contract_relation="nosuch"/></nwm_contract>)", true, "the contract relation 'nosuch' is unknown"},
    {"relation of another table", R"(<nwm_contract><nwm_contract_item pnumber="R2" contract_relation="nwm_products_special"/></nwm_contract>)", true, "the contract relation 'nwm_products_special' is unknown"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TResult result = Import(QString::fromUtf8(c.Part));
    EXPECT_EQ(result.Ok, c.Ok) << result.Error.toStdString();
    if (*c.Log) {
      EXPECT_EQ(result.Log.filter(QString::fromUtf8(c.Log)).size(), 1) << result.Log.join(u'\n').toStdString();
    }
  }
  // Both relation cases still import their contract; only the two items of unknown name fail.
  EXPECT_EQ(Rows(QStringLiteral("nwm_products"), {QStringLiteral("pnumber")}), (QStringList{QStringLiteral("R"), QStringLiteral("R2")}));
}

TEST_F(PersonsImportTest, AttachmentsGoToTheFirstTargetAndStayInsideItsFolder) {
  // A base64 file content, marked by qvxml_encoding, reused for each attachment.
  const QString content = QStringLiteral(R"(<filecontent qvxml_encoding="1">aGVsbG8=</filecontent>)");
  const TResult result = Import(QStringLiteral(R"(
<nwm_contract><nwm_contract_item nwm_contract_ident="C1" pnumber="P-1">
 <nwm_contract_attachement>
  <nwm_contract_attachement_item filename="a" fileext="txt">%1</nwm_contract_attachement_item>
  <nwm_contract_attachement_item filename="b.txt" destpath="sub">%1</nwm_contract_attachement_item>
  <nwm_contract_attachement_item filename="c.txt" destpath="../../x">%1</nwm_contract_attachement_item>
  <nwm_contract_attachement_item filename="../d.txt">%1</nwm_contract_attachement_item>
  <nwm_contract_attachement_item attachmentfile="/etc/hostname"/>
 </nwm_contract_attachement>
</nwm_contract_item></nwm_contract>
<nwm_contract_attachement><nwm_contract_attachement_item contractid="nosuch" attachmentfile="f.pdf"/></nwm_contract_attachement>)").arg(content));
  // The refused attachments make the whole import report failure.
  EXPECT_FALSE(result.Ok);
  // A record's documents go under its table name and record id.
  const QDir folder(FDocuments->path() + QStringLiteral("/nwm_products/1"));
  // A file name without an extension takes fileext.
  EXPECT_TRUE(folder.exists(QStringLiteral("a.txt")));
  // destpath makes a subfolder inside the record's folder.
  EXPECT_TRUE(folder.exists(QStringLiteral("sub/b.txt")));
  // Only the nwm_products folder exists at the top, so neither the destpath "../../x" nor the file
  // name "../d.txt" wrote anything outside.
  EXPECT_EQ(QDir(FDocuments->path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{QStringLiteral("nwm_products")});
  EXPECT_EQ(result.Log.filter(QStringLiteral("leaves the record's documents")).size(), 1);
  EXPECT_EQ(result.Log.filter(QStringLiteral("'../d.txt' is not allowed")).size(), 1);
  // An attachmentfile outside the allowed folder is not read.
  EXPECT_EQ(result.Log.filter(QStringLiteral("attachments are read only below")).size(), 1);
  // The attachment outside the contract names a contract that does not exist.
  EXPECT_EQ(result.Log.filter(QStringLiteral("File \"f.pdf\" error: Destination contract not found!")).size(), 1);
  // The contract stays: a file error fails no row.
  EXPECT_EQ(Rows(QStringLiteral("nwm_products"), {QStringLiteral("pnumber")}), QStringList{QStringLiteral("P-1")});
}

TEST_F(PersonsImportTest, AnIGB2BBillingFileImportedTwiceAddsNoInvoiceOrDocument) {
  TDataImportJob job;
  job.PreProcessor = QStringLiteral(NWM_XFERRA);
  job.Config = TestDatabase::SourcePath(QStringLiteral("examples/igb2b/billing.ini"));
  job.Inputs << TestDatabase::SourcePath(QStringLiteral("tests/data/igb2b/billing_5.21.xml"));
  // The same file is imported twice: the first run inserts the invoice, and the second counts it
  // as unchanged.
  for (int run = 0; run < 2; ++run) {
    QStringList log;
    const TDataImportOutcome outcome = TDataImport::Run(db(), FMain.get(), nullptr, job, [&](const QString& ALine) { log << ALine; });
    ASSERT_TRUE(outcome.Success) << outcome.ErrorText.toStdString() << log.join(u'\n').toStdString();
    EXPECT_EQ(TDataImport::CountLines(outcome).value(0),
              run == 0 ? QStringLiteral("Prämienrechnungen: 1 eingefügt, 0 geändert, 0 übersprungen, 0 fehlgeschlagen")
                       : QStringLiteral("Prämienrechnungen: 0 eingefügt, 0 geändert, 1 unverändert, 0 übersprungen, 0 fehlgeschlagen"));
  }
  // One invoice, not linked to any contract.
  EXPECT_EQ(Rows(QStringLiteral("nwm_contractinvoices"), {QStringLiteral("invoiceno"), QStringLiteral("amount"), QStringLiteral("contractid")}),
            QStringList{QStringLiteral("INV-521 484.5 ")});
  // Two documents, still two after the second run.
  EXPECT_EQ(QDir(FDocuments->path() + QStringLiteral("/nwm_contractinvoices/1")).entryList(QDir::Files),
            (QStringList{QStringLiteral("attachment.png"), QStringLiteral("invoice-521.pdf")}));
}

TEST_F(PersonsImportTest, FieldListsCaptionsAndLookups) {
  TQVXMLImportContainer& container = FDm->QVXMLImportContainer;
  // The combined part's field list, with the second argument false and then true.
  const QStringList plain = container.GetFields(QStringLiteral("nwm_customercontract"), false);
  const QStringList all = container.GetFields(QStringLiteral("nwm_customercontract"), true);
  // contract_customerid is left out of both lists.
  EXPECT_FALSE(plain.contains(QStringLiteral("contract_customerid")));
  EXPECT_FALSE(all.contains(QStringLiteral("contract_customerid")));
  EXPECT_TRUE(plain.contains(QStringLiteral("contract_pnumber")));
  EXPECT_TRUE(plain.contains(QStringLiteral("customer_surname")));
  // The customer's ident field is left out of the plain list.
  EXPECT_FALSE(plain.contains(QStringLiteral("customer_crm_address_ident")));
  // The three list fields follow one another in this order.
  EXPECT_EQ(plain.mid(plain.indexOf(QStringLiteral("contract_tarifflist")), 3),
            (QStringList{QStringLiteral("contract_tarifflist"), QStringLiteral("contract_productlist"), QStringLiteral("contract_sharelist")}));
  // A catalogue caption for pnumber changes the caption the combined part shows for
  // contract_pnumber.
  FTestDb->db().Catalogue().SetCaption(QStringLiteral("nwm_products"), QStringLiteral("pnumber"), QStringLiteral("Nummer"));
  const struct {
    const char* Part;
    const char* Field;
    const char* Caption;
  } captions[] = {
    {"nwm_claim", "nwm_claim_source", "Import-Quelle"},
    {"nwm_claim", "nwm_claim_injuredperson_ident", "Import-ID"},
    {"nwm_customercontract", "contract_tarifflist", "(Police) Tarife"},
    {"nwm_customercontract", "contract_pnumber", "(Police) Nummer"},
    {"nwm_customercontract", "contract_kvgpnumber", "(Police) KK contract_kvgpnumber"},
    {"nwm_customercontract", "contract_childyx", "(Police) Kreditantrag contract_childyx"},
    {"nwm_customercontract", "contract_car1_pnumber", "(Police) contract_car1_pnumber 1.Auto"},
    {"nwm_contract", "contract_car1_pnumber", "contract_car1_pnumber"},
  };
  // Combined-part fields get the "(Police) " prefix and use catalogue captions, and a field
  // without a caption keeps its name. In nwm_contract the same field has no prefix.
  for (const auto& c : captions)
    EXPECT_EQ(container.GetFieldCaption(QString::fromUtf8(c.Part), QString::fromUtf8(c.Field)), QString::fromUtf8(c.Caption)) << c.Field;

  // A product type inserted as a new look-up value takes the first field schema that exists; a product
  // of a product type without "societyid" gets -1.
  const TResult result = Import(QStringLiteral(R"(
<nwm_contract><nwm_contract_item pnumber="P-1" prtypeid="NewType"/></nwm_contract>
<nwm_contractproduct><nwm_contractproduct_item contracttypedproductid="Extra" prtypeid="NewType"/></nwm_contractproduct>)"));
  ASSERT_TRUE(result.Ok) << result.Error.toStdString() << result.Log.join(u'\n').toStdString();
  // NewType is created as a look-up value with dbschema insurance_productfields.
  EXPECT_EQ(Rows(QStringLiteral("nwm_producttypes"), {QStringLiteral("descr"), QStringLiteral("dbschema")}),
            QStringList{QStringLiteral("NewType insurance_productfields")});
  // Extra is created with product type 1 and societyid -1.
  EXPECT_EQ(Rows(QStringLiteral("nwm_contracttypedproducttypes"), {QStringLiteral("descr"), QStringLiteral("prtypeid"), QStringLiteral("societyid")}),
            QStringList{QStringLiteral("Extra 1 -1")});
}

}  // namespace

namespace {

// The entry "Import / Verträge und Policen" runs the contracts import definition of the qvxml folder.
TEST_F(PersonsImportTest, TheImportMenuEntryRunsTheContractsDefinition) {
  QTemporaryDir dir;
  QFile definition(dir.filePath(QStringLiteral("contracts.qvximport")));
  ASSERT_TRUE(definition.open(QIODevice::WriteOnly));
  // The definition names its input file, which is read from the same folder.
  definition.write("[Import]\nID={AF965452-5EB0-4B5E-8F09-7511200CEDA1}\nInputs=contracts.qvxml\n");
  definition.close();
  QFile contracts(dir.filePath(QStringLiteral("contracts.qvxml")));
  ASSERT_TRUE(contracts.open(QIODevice::WriteOnly));
  contracts.write(R"(<qvxmldata><nwm_contract importsource="M"><nwm_contract_item nwm_contract_ident="C9" pnumber="M-9"/></nwm_contract></qvxmldata>)");
  contracts.close();
  // The menu entry looks for definitions in NWM_QVXML_DIR.
  qputenv("NWM_QVXML_DIR", dir.path().toUtf8());
  // The click shows a message beginning with the entry's caption.
  FMessages->Expect(QStringLiteral("Verträge und Policen\n"));
  FDm->QVGlobalMenuClientGlobalMenus0Menus0SubMenus0Click();
  // Without the definition the host says so.
  qputenv("NWM_QVXML_DIR", QTemporaryDir().path().toUtf8());
  FMessages->Expect(QStringLiteral("keine Importdefinition"));
  FDm->QVGlobalMenuClientGlobalMenus0Menus0SubMenus0Click();
  qunsetenv("NWM_QVXML_DIR");
  // Only the first click imported a contract.
  EXPECT_EQ(Rows(QStringLiteral("nwm_products"), {QStringLiteral("pnumber")}), QStringList{QStringLiteral("M-9")});
  // Both expected messages were shown.
  EXPECT_TRUE(FMessages->Unanswered().isEmpty());
}

}  // namespace
