// nwmhost report on the access fixture: a contract template of the persons module with the company, the
// user, the selling partners and the contracts with their claims, printed as a restricted user sees it
// (PDF read back with pdftotext) and as CSV in German and English; claim and invoice reports whose queries
// the module leaves alone; an address report with a customer's contracts; the README's example; and bad
// command lines.
#include "host/apps/HostProgram.h"

#include "host/framework/GlobalSettings.h"
#include "host/data/ClientSQL.h"
#include "host/data/Database.h"

#include "support/AccessFixture.h"
#include "support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

inline void PrintTo(const QString& AText, std::ostream* AOut) { *AOut << '"' << AText.toStdString() << '"'; }

namespace {

const QString Persons = QStringLiteral("{A4B2EE15-479F-474E-BD8A-B5750C671A6E}");
const QString Addresses = QStringLiteral("{3C7E5B0A-1F2D-4E8B-9A61-52D0C4B7E913}");

// Contracts with their claims, the company, the user and the selling partners.
const char* const ContractDesign = R"({
  "title": "Contracts",
  "page": {"header": ["${CompanyLogo.name}", "Printed for ${ActiveUser.name}"], "footer": ["Page ${PAGE} of ${PAGES}"]},
  "queries": [
    {"id": "a", "name": "Contract", "schema": "nwm_products_allfields", "order": "pnumber", "fields": ["id", "pnumber", "customerid", "coastnet"]},
    {"name": "Claims", "schema": "nwm_claims", "links": [{"field": "contractid", "master": "Contract:id"}]},
    {"name": "CompanyLogo", "schema": "adresses"},
    {"name": "ActiveUser", "schema": "adresses"},
    {"name": "BSellingPartner", "schema": "adresses", "order": "name"}
  ],
  "bands": [
    {"query": "Contract", "columns": [{"field": "pnumber", "caption": "Contract"}, {"field": "customerid", "caption": "Customer", "display": true},
                                      {"field": "coastnet", "caption": "Premium", "sum": true}],
     "bands": [{"query": "Claims", "columns": [{"field": "claimno", "caption": "Claim"}]}]},
    {"query": "BSellingPartner", "columns": [{"field": "name", "caption": "Selling partner"}]}
  ]
})";

// One query printed whole: what the module's filter event leaves of it.
const char* const AddressListDesign = R"({
  "queries": [{"name": "%1", "schema": "adresses", "order": "name"}],
  "bands": [{"query": "%1", "columns": [{"field": "name"}]}]
})";

class nwmhostReport : public ::testing::Test {
protected:
  void SetUp() override {
    TestDatabase::EnsureApplication();
    FTestDb = std::make_unique<TestDatabase>();
    const THostProgramRun init = Host({QStringLiteral("init")});
    ASSERT_EQ(init.ExitCode, 0) << init.Err.toStdString();
    {
      TDatabase db(FTestDb->Url(), {TestDatabase::SourcePath("host/modules/catalogue/addresses.json"),
                                    TestDatabase::SourcePath("plugins/src/persons/data/catalogue.json"),
                                    TestDatabase::SourcePath("plugins/src/persons/data/import.json"),
                                    TestDatabase::SourcePath("plugins/src/persons/data/calculation.json"),
                                    TestDatabase::SourcePath("host/framework/catalogue/framework.json")});
      F = TAccessFixture::Fill(db);
      F.Id.insert(QStringLiteral("Nordstern"), Insert(db, "adresses", {{"name", QStringLiteral("Nordstern AG")}, {"iscompany", true}}));
      for (const char* partner : {"Anna", "Ben", "Carl", "Dora"})
        Insert(db, "adr_addressassignments", {{"addressid", F[QLatin1String(partner)]}, {"assignmentid", F.SellingPartner}});
      Insert(db, "nwm_claims", {{"claimno", QStringLiteral("CL-1")}, {"contractid", F["K1"]}, {"customerid", F["Cust1"]}});
      Insert(db, "nwm_claims", {{"claimno", QStringLiteral("CL-3")}, {"contractid", F["K3"]}, {"customerid", F["Cust3"]}});
      TClientSQL premium(db, QStringLiteral("nwm_products"), csaUpdate);
      premium.AddField(QStringLiteral("coastnet"), 1234.5);
      premium.Filters().AddFilter(QStringLiteral("id"), F["K1"]);
      premium.Execute();
      TGlobalSettings(db).WriteString(QStringLiteral("NWM"), QStringLiteral("VPAss"), QString::number(F.SellingPartner));
    }
    ASSERT_EQ(Host({QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("ben")}).ExitCode, 0);
    const THostProgramRun acl = Host({QStringLiteral("acl"), QStringLiteral("ben"), QStringLiteral("--address"), QString::number(F["Ben"]),
                                      QStringLiteral("--grant"), QStringLiteral("SALESPERSONCONTRACTACL")});
    ASSERT_EQ(acl.ExitCode, 0) << acl.Err.toStdString();
    ImportTemplate(Persons, 4011, QStringLiteral("Contracts"), ContractDesign);
  }
  static qint64 Insert(TDatabase& ADb, const char* ATable, const QList<QPair<const char*, QVariant>>& AValues) {
    TClientSQL sql(ADb, QLatin1String(ATable), csaInsert);
    for (const auto& [field, value] : AValues) sql.AddField(QLatin1String(field), value);
    return sql.Execute();
  }
  THostProgramRun Host(QStringList AArgs, const QString& AUser = QStringLiteral("admin"), const QString& ALanguage = QStringLiteral("en")) {
    AArgs = QStringList{QStringLiteral("--db"), FTestDb->Url(), QStringLiteral("--user"), AUser, QStringLiteral("--language"), ALanguage} + AArgs;
    return RunHostProgram(QStringLiteral("nwmhost"), AArgs);
  }
  void ImportTemplate(const QString& ASource, int ANumber, const QString& AName, const QString& ADesign) {
    const QString path = FDir.filePath(AName + QStringLiteral(".json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral(R"({"source": "%1", "number": %2, "name": "%3", "design": %4})").arg(ASource).arg(ANumber).arg(AName, ADesign).toUtf8());
    file.close();
    const THostProgramRun run = Host({QStringLiteral("report"), QStringLiteral("import"), path});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_TRUE(run.Out.startsWith(QStringLiteral("template \"%1\"").arg(AName))) << run.Out.toStdString();
  }
  // Runs a report into FILE; answers the file's text (pdftotext for a PDF), or the error.
  QString Report(const QString& ASource, const QString& ATemplateSource, const QString& AFile, const QString& AUser = QStringLiteral("admin"),
                 const QString& ALanguage = QStringLiteral("en"), const QStringList& AExtra = {}) {
    const QString path = FDir.filePath(AFile);
    const THostProgramRun run =
        Host(QStringList{QStringLiteral("report"), QStringLiteral("--source"), ASource, QStringLiteral("--template-source"), ATemplateSource,
                         QStringLiteral("--out"), path} + AExtra,
             AUser, ALanguage);
    if (run.ExitCode != 0) return QStringLiteral("exit %1: %2").arg(run.ExitCode).arg(run.Err.trimmed());
    EXPECT_TRUE(run.Out.startsWith(QStringLiteral("report saved to ") + path)) << run.Out.toStdString();
    if (path.endsWith(u".csv")) {
      QFile file(path);
      return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("no file");
    }
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    pdftotext.waitForFinished(30000);
    return QString::fromUtf8(pdftotext.readAllStandardOutput());
  }
  static QStringList Present(const QString& AText, const QStringList& AWords) {
    QStringList present;
    for (const QString& word : AWords)
      if (AText.contains(QRegularExpression(QStringLiteral("\\b%1\\b").arg(QRegularExpression::escape(word))))) present << word;
    return present;
  }

  std::unique_ptr<TestDatabase> FTestDb;
  TAccessFixture F;
  QTemporaryDir FDir;
};

const QStringList Words{"Nordstern AG", "Printed for Ben", "K1", "K2", "K3", "K4", "K5", "CL-1", "CL-3", "Anna", "Carl", "Dora", "Xaver",
                        "Page 1 of 1"};

TEST_F(nwmhostReport, AContractReportHoldsOnlyWhatItsRestrictedCallerMaySee) {
  const QString restricted = Report(Persons, QStringLiteral("0"), QStringLiteral("ben.pdf"), QStringLiteral("ben"));
  EXPECT_EQ(Present(restricted, Words),
            (QStringList{"Nordstern AG", "Printed for Ben", "K1", "CL-1", "Anna", "Carl", "Dora", "Page 1 of 1"}))
      << restricted.toStdString();
  const QString admin = Report(Persons, QStringLiteral("0"), QStringLiteral("admin.pdf"));
  EXPECT_EQ(Present(admin, Words), (QStringList{"Nordstern AG", "K1", "K2", "K3", "K4", "K5", "CL-1", "CL-3", "Anna", "Carl", "Dora",
                                                "Page 1 of 1"}))
      << admin.toStdString();
}

TEST_F(nwmhostReport, ContractReportCsvIsExactInGermanAndEnglish) {
  const QString de = Report(Persons, QStringLiteral("0"), QStringLiteral("de.csv"), QStringLiteral("ben"), QStringLiteral("de"));
  EXPECT_EQ(de, QStringLiteral("\"Contract\";\"Customer\";\"Premium\"\n\"K1\";\"Cust1\";\"1.234,50\"\n\"Claim\"\n\"CL-1\"\n"
                               "\"\";\"\";\"1.234,50\"\n\"Selling partner\"\n\"Anna\"\n\"Ben\"\n\"Carl\"\n\"Dora\"\n"));
  const QString en = Report(Persons, QStringLiteral("0"), QStringLiteral("en.csv"), QStringLiteral("ben"), QStringLiteral("en"));
  EXPECT_EQ(en, QStringLiteral("\"Contract\";\"Customer\";\"Premium\"\n\"K1\";\"Cust1\";\"1,234.50\"\n\"Claim\"\n\"CL-1\"\n"
                               "\"\";\"\";\"1,234.50\"\n\"Selling partner\"\n\"Anna\"\n\"Ben\"\n\"Carl\"\n\"Dora\"\n"));
}

TEST_F(nwmhostReport, ClaimAndInvoiceReportQueriesAreNotFilteredByTheModule) {
  ImportTemplate(Persons, 4013, QStringLiteral("Claims"), QString::fromLatin1(AddressListDesign).arg(QStringLiteral("CompanyLogo")));
  ImportTemplate(Persons, 4020, QStringLiteral("Invoices"), QString::fromLatin1(AddressListDesign).arg(QStringLiteral("BSellingPartner")));
  ImportTemplate(Persons, 4011, QStringLiteral("Company"), QString::fromLatin1(AddressListDesign).arg(QStringLiteral("CompanyLogo")));
  for (const auto& [identifier, file] : {std::pair{"1", "claims.csv"}, {"2", "invoices.csv"}}) {
    const QString csv = Report(Persons, QLatin1String(identifier), QLatin1String(file));
    EXPECT_EQ(csv.count(u'\n'), 21) << identifier << csv.toStdString();  // a header and every address
  }
  const QString company = Report(Persons, QStringLiteral("0"), QStringLiteral("company.csv"), QStringLiteral("admin"), QStringLiteral("en"),
                                 {QStringLiteral("--template"), QStringLiteral("Company")});
  EXPECT_EQ(company, QStringLiteral("\"name\"\n\"Nordstern AG\"\n"));
}

TEST_F(nwmhostReport, AnAddressReportListsACustomersContractsWithTheirClaims) {
  ImportTemplate(Addresses, 9903, QStringLiteral("Customer"), QStringLiteral(R"({
    "queries": [{"id": "a", "filters": [{"field": "id", "op": "=", "value": "${CUSTOMER}"}]}],
    "bands": [{"query": "a", "columns": [{"field": "name"}],
               "bands": [{"query": "Contract", "columns": [{"field": "pnumber"}],
                          "bands": [{"query": "CClaim", "columns": [{"field": "claimno"}]}]}]}]})"));
  const QStringList customer{QStringLiteral("--var"), QStringLiteral("CUSTOMER=%1").arg(F["Cust1"])};
  EXPECT_EQ(Report(Addresses, QStringLiteral("1"), QStringLiteral("cust1.csv"), QStringLiteral("admin"), QStringLiteral("en"), customer),
            QStringLiteral("\"name\"\n\"Cust1\"\n\"pnumber\"\n\"K1\"\n\"claimno\"\n\"CL-1\"\n"));
}

TEST(nwmhostReportExample, TheReadmesExampleImportsAndPrints) {
  TestDatabase::EnsureApplication();
  TestDatabase testDb;
  QTemporaryDir dir;
  const auto host = [&](const QStringList& AArgs) {
    const THostProgramRun run = RunHostProgram(QStringLiteral("nwmhost"), QStringList{QStringLiteral("--db"), testDb.Url()} + AArgs);
    EXPECT_EQ(run.ExitCode, 0) << AArgs.join(u' ').toStdString() << ": " << run.Err.toStdString();
    return run;
  };
  host({QStringLiteral("init")});
  host({QStringLiteral("import"), TestDatabase::SourcePath(QStringLiteral("examples/organisation/organisation.qvxml"))});
  host({QStringLiteral("report"), QStringLiteral("import"), TestDatabase::SourcePath(QStringLiteral("examples/reports/contract-list.json"))});
  const QString pdf = dir.filePath(QStringLiteral("contracts.pdf"));
  const THostProgramRun run = host({QStringLiteral("--language"), QStringLiteral("en"), QStringLiteral("report"), QStringLiteral("--source"), Persons,
                                    QStringLiteral("--template-source"), QStringLiteral("0"), QStringLiteral("--out"), pdf});
  EXPECT_TRUE(run.Out.startsWith(QStringLiteral("report saved to ") + pdf)) << run.Out.toStdString();
  QProcess pdftotext;
  pdftotext.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
  pdftotext.waitForFinished(30000);
  const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput());
  for (const char* word : {"Contract list", "Contracts", "Selling partners", "Page 1 of"})
    EXPECT_TRUE(text.contains(QLatin1String(word))) << word << '\n' << text.toStdString();
}

TEST_F(nwmhostReport, BadRequestsFailNamingTheirFault) {
  const struct {
    QStringList Args;
    int Exit;
    const char* Err;
  } cases[] = {
      {{"report", "--source", Persons, "--template-source", "0"}, 2, "nwmhost report: usage:"},
      {{"report", "--source", "x", "--template-source", "0", "--out", "x.pdf"}, 2, "nwmhost report: --source: not a report source's identifier"},
      {{"report", "--source", "{00000000-0000-0000-0000-000000000001}", "--template-source", "0", "--out", "x.pdf"}, 1,
       "nwmhost report: there is no report source {00000000-0000-0000-0000-000000000001}"},
      {{"report", "--source", Persons, "--template-source", "1", "--out", "x.pdf"}, 1,
       "nwmhost report: there is no active template for \"Schadenfälle\" (number 4013)"},
      {{"report", "--source", Persons, "--template-source", "0", "--action", "5"}, 1,
       "nwmhost report: the report action \"print\" (5) needs the desktop client"},
      {{"report", "import", "/no/such/file.json"}, 1, "nwmhost report import: /no/such/file.json: cannot read the file"},
  };
  for (const auto& c : cases) {
    const THostProgramRun run = Host(c.Args);
    EXPECT_EQ(run.ExitCode, c.Exit) << c.Args.join(u' ').toStdString();
    EXPECT_TRUE(run.Err.startsWith(QString::fromUtf8(c.Err))) << run.Err.toStdString();
  }
}

}  // namespace
