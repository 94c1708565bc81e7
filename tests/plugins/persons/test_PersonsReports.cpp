// The persons module in the host's reports: its datasets in the address and journal reports (with and
// without contract shares, gone with the module), the filters of its report queries, and an address
// report listing a customer's contracts with their claims nested.
#include "host/framework/GlobalSettings.h"
#include "plugins/src/persons/_dmPluginQVNWMMain.h"

#include "host/framework/ClientPluginBase.h"
#include "host/framework/CVBDynamicACLFilter.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/HostMainInterface.h"
#include "host/framework/HostRegistries.h"
#include "host/framework/HostSession.h"
#include "host/framework/NWMPluginMode.h"
#include "host/framework/UserAccess.h"
#include "host/reporting/ReportRun.h"

#include "host/data/ClientSQL.h"
#include "host/data/QVRecordSet.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Clock.h"

#include "support/AccessFixture.h"
#include "support/TestDatabase.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

// gtest calls this overload to print QString values in failure messages; the quotes make empty
// strings and trailing spaces visible.
void PrintTo(const QString& AText, std::ostream* AOut) { *AOut << '"' << AText.toStdString() << '"'; }

namespace {

// The id the plugin base is built with in SetUp.
const TGUID PersonsModule{"{14003704-5069-4B18-AA23-A71F76B231C2}"};
// The report source the module registers, looked up with TReportingPlugin::FindSource before and
// after the data module is destroyed.
const TGUID PersonsReports = TGUID::fromString(QStringLiteral("{A4B2EE15-479F-474E-BD8A-B5750C671A6E}"));
// The source named by the saved template and by the report request in the address report test.
const TGUID AddressReports = TGUID::fromString(QStringLiteral("{3C7E5B0A-1F2D-4E8B-9A61-52D0C4B7E913}"));

// Parameterised on whether the insurance catalogue is loaded: with true, the
// insurance_contractshares schema exists, and both the dataset list and the report output gain the
// contract shares.
class PersonsReportsTest : public ::testing::TestWithParam<bool> {
protected:
  // The host globals, the fixture, the current user and the plugin modes are all in place before
  // the data module is constructed. AfterStartup runs before any test reads the report items.
  void SetUp() override {
    TestDatabase::EnsureApplication();
    // A fixed clock keeps dates reproducible across runs.
    HostClock::setFixed(EncodeDate(2026, 3, 1));
    QStringList catalogues = THostSession::CatalogueFiles();
    // Only the true parameter adds this catalogue, so only then does the insurance_contractshares
    // schema exist.
    if (GetParam()) catalogues << QStringLiteral("tests/data/plugins/persons/insurance_imports.json");
    FTestDb = std::make_unique<TestDatabase>(catalogues);
    FRegistries = std::make_unique<THostRegistries>();
    FMain = IntfPtr<THostMainInterface>(NewInterfaced<THostMainInterface>());
    SetHostMainInterface(FMain.get());
    SetHostDatabase(&db());
    F = TAccessFixture::Fill(db());
    FAdmin = std::make_unique<TUserAccess>(db(), TUserAccess::EnsureUser(db(), QStringLiteral("admin")));
    // The admin user points at Ben's address, which is why the ActiveUser filter case expects
    // Ben's id.
    TUserAccess::SetAddressID(db(), FAdmin->UserID(), F["Ben"]);
    TUserAccess::SetCurrent(FAdmin.get());
    FPlugin = IntfPtr<TClientPluginBase>(NewInterfaced<TClientPluginBase>(PersonsModule.toString(), nullptr, nullptr, true));
    // The modes are set before the data module is created, so it starts with finance calculations
    // and persons enabled.
    SetInstallationPluginModes(TNWMPluginModeSet{nwmFinanceCalculations, nwmPersons});
    FDm = std::make_unique<TdmPluginQVNWMMain>(FPlugin.get());
    FDm->SetSellingPartnerAssignmentDBID(F.SellingPartner);
    FDm->AfterStartup();
  }
  // Teardown mirrors SetUp in reverse: the data module goes first, while the database and main
  // interface are still registered. The clock is reset last.
  void TearDown() override {
    FDm.reset();
    FPlugin.reset();
    TUserAccess::SetCurrent(nullptr);
    FAdmin.reset();
    SetHostDatabase(nullptr);
    SetHostMainInterface(nullptr);
    FMain.reset();
    FRegistries.reset();
    FTestDb.reset();
    HostClock::reset();
  }
  TDatabase& db() { return FTestDb->db(); }
  // Adds the pairs as fields in the order given and returns Execute's result, which the tests use
  // as the new row's id.
  qint64 Insert(const QString& ATable, const QList<QPair<const char*, QVariant>>& AValues) {
    TClientSQL sql(db(), ATable, csaInsert);
    for (const auto& [field, value] : AValues) sql.AddField(QLatin1String(field), value);
    return sql.Execute();
  }
  // Renders each query of a registered report item as "name caption schema [detail=master,...]
  // option[ order]". An empty caption leaves two spaces, as in "a  adresses [] -1". An unknown
  // number gives an empty list.
  static QStringList Datasets(int ANumber) {
    QStringList names;
    if (const TReportItem* item = TReportItems::Find(ANumber))
      for (const TReportItemQuery& q : item->Queries) {
        QStringList links;
        for (const TReportLink& l : q.Links) links << l.DetailField + QLatin1Char('=') + l.MasterRef;
        names << QStringLiteral("%1 %2 %3 [%4] %5%6").arg(q.Name, q.Caption, q.Schema, links.join(u','), QString::number(q.QueryOption),
                                                          q.OrderFields.isEmpty() ? QString() : QLatin1Char(' ') + q.OrderFields);
      }
    return names;
  }
  // The filters a query of a template source gets from the module, as text.
  QString Filtered(int ANumber, const QString& AName) {
    TReportQuery q;
    q.Name = AName;
    q.Schema = QStringLiteral("adresses");
    FDm->ReportingPluginCustomFilter(&FDm->ReportingPlugin, ANumber, q, nullptr);
    QStringList filters;
    for (int i = 0; i < q.Filters.Count(); ++i)
      filters << (q.Filters[i].IsSubSelect() ? QStringLiteral("%1 in %2.%3").arg(q.Filters[i].FieldName, q.Filters[i].SubTable, q.Filters[i].SubField)
                                             : QStringLiteral("%1=%2").arg(q.Filters[i].FieldName, q.Filters[i].Value.toString()));
    return filters.join(u';');
  }

  std::unique_ptr<TestDatabase> FTestDb;
  std::unique_ptr<THostRegistries> FRegistries;
  IntfPtr<THostMainInterface> FMain;
  IntfPtr<TClientPluginBase> FPlugin;
  std::unique_ptr<TUserAccess> FAdmin;
  std::unique_ptr<TdmPluginQVNWMMain> FDm;
  TAccessFixture F;
};

// One expected list serves both numbers that carry the address datasets. It is adjusted below for
// the master line and for the missing shares schema.
TEST_P(PersonsReportsTest, AddressAndJournalReportsGetTheModulesDatasetsWhichGoWithTheModule) {
  QStringList address{"a   [] -1",
                      "Contract Contracts nwm_products_allfields [customerid=a:id] 0",
                      "CClaim CClaims nwm_claims [contractid=Contract:id] -1",
                      "Contractdetail Contractdetails nwm_contractdetails [contractid=Contract:id] -1",
                      "Contractshares Contractshares insurance_contractshares [contractid=Contract:id] -1",
                      "Claim Claims nwm_claims [customerid=a:id] 0",
                      "ContractInvoice ContractInvoices nwm_contractinvoices [guessedcustomerid=a:id] 0"};
  // The master query has an empty caption and the adresses schema.
  address[0] = QStringLiteral("a  adresses [] -1");
  // Without the insurance catalogue, the Contractshares line (index 4) must be absent: the dataset
  // exists only where its schema does.
  if (!GetParam()) address.removeAt(4);
  EXPECT_EQ(Datasets(9903), address);
  EXPECT_EQ(Datasets(9901), address);
  // This item's second detail links on two fields, the second qualified by a table name, and it is
  // ordered by instanceno.
  EXPECT_EQ(Datasets(5100),
            (QStringList{"a  crm_actions [] -1", "CProduct CProducts nwm_crm_action_contractproducts [crmactionid=a:crmactionid] 0",
                         "CPCoverage CPCoverages nwm_journaltypedproductscoverage_report [crmactionid=a:crmactionid,"
                         "nwm_contracttypedproductcoveragetypes.contracttypedproductid=CProduct:contracttypedproductid] 0 instanceno"}));
  // The module's template source identifiers "0", "1" and "2" resolve to report numbers 4011, 4013
  // and 4020.
  for (const auto& [number, identifier] : {std::pair{4011, "0"}, {4013, "1"}, {4020, "2"}})
    EXPECT_EQ(FDm->ReportingPlugin.FindTemplateSource(QLatin1String(identifier))->Number, number);
  EXPECT_EQ(TReportingPlugin::FindSource(PersonsReports), &FDm->ReportingPlugin);
  // Destroying the data module must take all of its registrations with it: only the host's own
  // master queries remain, item 4011 vanishes and the source is unregistered.
  FDm.reset();
  EXPECT_EQ(Datasets(9903), QStringList{"a  adresses [] -1"});
  EXPECT_EQ(Datasets(5100), QStringList{"a  crm_actions [] -1"});
  EXPECT_EQ(TReportItems::Find(4011), nullptr);
  EXPECT_EQ(TReportingPlugin::FindSource(PersonsReports), nullptr);
}

// Soc1 is first marked as a company, then named in the HOST/COMPANY global setting. The filters
// below read that setting.
TEST_P(PersonsReportsTest, ContractReportQueriesAreLimitedToTheCompanyTheUserAndSellingPartnersOthersNever) {
  TClientSQL company(db(), QStringLiteral("adresses"), csaUpdate);
  company.AddField(QStringLiteral("iscompany"), true);
  company.Filters().AddFilter(QStringLiteral("id"), F["Soc1"]);
  company.Execute();
  TGlobalSettings(db()).WriteString(QStringLiteral("HOST"), QStringLiteral("COMPANY"), QString::number(F["Soc1"]));
  const QString soc1 = QString::number(F["Soc1"]), ben = QString::number(F["Ben"]);
  // Only report 4011 gets filters; the same query names under 4013 and 4020, and the master query
  // "a", get none. BSellingPartner becomes a subselect on the assignment table rather than a fixed
  // id.
  const struct {
    int Number;
    const char* Query;
    QString Filters;
  } cases[] = {
      {4011, "CompanyLogo", "id=" + soc1},
      {4011, "Company", "id=" + soc1},
      {4011, "ActiveUser", "id=" + ben},
      {4011, "BSellingPartner", "id in adrivo_addresses_ass.adressid"},  // both modules' assignments
      {4011, "a", ""},
      {4013, "CompanyLogo", ""},
      {4020, "ActiveUser", ""},
      {4013, "BSellingPartner", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Filtered(c.Number, QLatin1String(c.Query)), c.Filters) << c.Number << ' ' << c.Query;
  // Applied outside any report number, the global filters still give CompanyLogo exactly one
  // filter, and it holds Soc1's id.
  TReportQuery logo;
  logo.Name = QStringLiteral("CompanyLogo");
  FDm->ApplyReportGlobalFilters(logo);
  ASSERT_EQ(logo.Filters.Count(), 1);
  EXPECT_EQ(logo.Filters[0].Value.toLongLong(), F["Soc1"]);
}

TEST_P(PersonsReportsTest, AnAddressReportListsTheCustomersContractsWithTheirClaimsAndShares) {
  // CL-2 belongs to Cust2's contract K2, so it must not appear in a report for Cust1.
  Insert(QStringLiteral("nwm_claims"), {{"claimno", QStringLiteral("CL-1")}, {"contractid", F["K1"]}, {"customerid", F["Cust1"]}});
  Insert(QStringLiteral("nwm_claims"), {{"claimno", QStringLiteral("CL-2")}, {"contractid", F["K2"]}, {"customerid", F["Cust2"]}});
  // K1b gets neither claim nor share, so it appears as a row of its own.
  const qint64 second = Insert(QStringLiteral("nwm_products"), {{"pnumber", QStringLiteral("K1b")}, {"customerid", F["Cust1"]}});
  // A share exists only when the schema does.
  if (GetParam()) Insert(QStringLiteral("insurance_contractshares"), {{"contractid", F["K1"]}, {"share", 40.0}});
  TReportTemplate t;
  t.SourceID = AddressReports.toString();
  t.Number = 9903;
  t.Name = QStringLiteral("Customer");
  // Bands nest master, Contract, then CClaim and Contractshares. The shares band is optional, so
  // the same template runs when that dataset is missing.
  t.Design = QJsonDocument::fromJson(R"({
    "queries": [{"id": "a", "filters": [{"field": "id", "op": "=", "value": "${CUSTOMER}"}]}],
    "bands": [{"query": "a", "columns": [{"field": "name"}],
      "bands": [{"query": "Contract", "columns": [{"field": "pnumber"}],
        "bands": [{"query": "CClaim", "columns": [{"field": "claimno"}]},
                  {"query": "Contractshares", "optional": true, "columns": [{"field": "share", "format": "0.0"}]}]}]}]})")
                 .object();
  TReportTemplates::Save(db(), t);
  TReportRequest request;
  request.Source = AddressReports;
  request.TemplateSource = QStringLiteral("1");
  // Fills the ${CUSTOMER} placeholder in the master query's filter, limiting the report to Cust1.
  request.Variables[QStringLiteral("CUSTOMER")] = F["Cust1"];
  QTemporaryDir dir;
  request.FileName = dir.filePath(QStringLiteral("customer.csv"));
  // German formatting turns 40.0 with the "0.0" format into "40,0" in the CSV.
  request.FormatSettings = TFormatSettings::German();
  RunReport(db(), request);
  QFile file(request.FileName);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // One table: the customer and contract in front of each claim and share; a contract without either
  // stands alone.
  EXPECT_EQ(QString::fromUtf8(file.readAll()),
            GetParam() ? QStringLiteral("\"name\";\"pnumber\";\"claimno\";\"share\"\n\"Cust1\";\"K1\";\"CL-1\";\"\"\n\"Cust1\";\"K1\";\"\";\"40,0\"\n"
                                        "\"Cust1\";\"K1b\";\"\";\"\"\n")
                       : QStringLiteral("\"name\";\"pnumber\";\"claimno\"\n\"Cust1\";\"K1\";\"CL-1\"\n\"Cust1\";\"K1b\";\"\"\n"));
  Q_UNUSED(second);
}

TEST_P(PersonsReportsTest, DeliveriesOfSelectedContractsAreAnnouncedPerContractOrPerRecipient) {
  // K6 is owned by Ben, like K1, so aggregation has two contracts to merge for him.
  const qint64 k6 = Insert(QStringLiteral("nwm_products"), {{"pnumber", QStringLiteral("K6")}, {"ownerid", F["Ben"]}});
  TQVRecordSet contracts(db(), QStringLiteral("nwm_products"));
  contracts.Open();
  QSet<int> selected;
  // The selection holds record numbers, not ids, so the calls follow record order: K1, K2, K6.
  for (int recNo = 0; recNo < contracts.RecordCount(); ++recNo)
    if (QList<qint64>{F["K2"], k6, F["K1"]}.contains(contracts.Value(recNo, QStringLiteral("id")).toLongLong())) selected << recNo;
  // Runs the preparation once and logs each callback as "recipient a2 a3 [ids] a5".
  const auto announced = [&](bool AAggregate) {
    QStringList calls;
    FDm->PrepareCRMInitDelivery(contracts, [&](qint64 ARecipient, int A2, int A3, const QList<qint64>& AIds, int A5) {
      QStringList ids;
      for (qint64 id : AIds) ids << QString::number(id);
      calls << QStringLiteral("%1 %2 %3 [%4] %5").arg(ARecipient).arg(A2).arg(A3).arg(ids.join(u',')).arg(A5);
    }, AAggregate, QStringLiteral("ownerid"), selected);
    return calls;
  };
  const QString ben = QString::number(F["Ben"]), carl = QString::number(F["Carl"]);
  const QString k1 = QString::number(F["K1"]), k2 = QString::number(F["K2"]), k6s = QString::number(k6);
  // Without aggregation, each selected contract is announced alone. With it, each recipient gets
  // one call listing all their contracts, in record order.
  EXPECT_EQ(announced(false), (QStringList{ben + " 0 0 [" + k1 + "] 0", carl + " 0 0 [" + k2 + "] 0", ben + " 0 0 [" + k6s + "] 0"}));
  EXPECT_EQ(announced(true), (QStringList{ben + " 0 0 [" + k1 + "," + k6s + "] 0", carl + " 0 0 [" + k2 + "] 0"}));
  // An owner field missing from the record set makes the preparation throw.
  EXPECT_THROW(FDm->PrepareCRMInitDelivery(contracts, {}, false, QStringLiteral("nosuchfield"), selected), Exception);
}

// Runs every test once per parameter; the suffixes WithoutShares and WithShares name the two runs.
INSTANTIATE_TEST_SUITE_P(ContractShares, PersonsReportsTest, ::testing::Values(false, true),
                         [](const auto& AInfo) { return AInfo.param ? std::string("WithShares") : std::string("WithoutShares"); });

}  // namespace
