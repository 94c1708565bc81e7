// nwmhost report on the access fixture: a contract template of the persons module with the company, the
// user, the selling partners and the contracts with their claims, printed as a restricted user sees it
// (PDF read back with pdftotext) and as CSV in German and English; claim and invoice reports whose queries
// the module leaves alone; an address report with a customer's contracts; the calculation module's report
// sources over the example templates with report parameters, as restricted and unrestricted users see them;
// the README's example; and bad command lines.
#include "host/apps/HostProgram.h"

#include "host/framework/GlobalSettings.h"
#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/rtl/DateTime.h"

#include "support/AccessFixture.h"
#include "support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Lets googletest print a QString in a failed EXPECT_EQ as quoted text; the QStringList
// comparisons below print their elements with it.
inline void PrintTo(const QString& AText, std::ostream* AOut) { *AOut << '"' << AText.toStdString() << '"'; }

namespace {

// Report source under which the contract template (4011) and the claim, invoice and company
// templates are imported. The bad-parameter case below names this source and shows that it takes
// no report parameters.
const QString Persons = QStringLiteral("{A4B2EE15-479F-474E-BD8A-B5750C671A6E}");
// Report source of the customer template (9903), whose design filters its first query by the
// CUSTOMER variable.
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

// Each test gets a fresh database that the host's init prepares. It is then filled with the access
// fixture, a company address, selling-partner assignments, two claims and a premium, plus a
// restricted user "ben" with a contract ACL and the rights of the sources he prints. The contract
// template is imported last. Reports then run through the nwmhost program, and their output files
// are read back as text.
class nwmhostReport : public ::testing::Test {
protected:
  // The order matters: the application first, then the test database, then init. The direct writes
  // happen only after that, and the user and ACL commands and the template import come after the
  // block.
  void SetUp() override {
    TestDatabase::EnsureApplication();
    FTestDb = std::make_unique<TestDatabase>();
    const THostProgramRun init = Host({QStringLiteral("init")});
    ASSERT_EQ(init.ExitCode, 0) << init.Err.toStdString();
    {
      // The block scopes this connection, so it is closed before the later nwmhost runs.
      TDatabase db(FTestDb->Url(), {TestDatabase::SourcePath("host/modules/catalogue/addresses.json"),
                                    TestDatabase::SourcePath("plugins/src/persons/data/catalogue.json"),
                                    TestDatabase::SourcePath("plugins/src/persons/data/import.json"),
                                    TestDatabase::SourcePath("plugins/src/persons/data/calculation.json"),
                                    TestDatabase::SourcePath("host/framework/catalogue/framework.json")});
      // F.Id maps fixture names to row ids; F["K1"] looks one up, and the rows added here are
      // stored in it under their own names.
      F = TAccessFixture::Fill(db);
      // The company address is named in the HOST/COMPANY setting on the next line. The contract
      // design's CompanyLogo header prints it, and both the restricted and the unrestricted report
      // expect it.
      F.Id.insert(QStringLiteral("Nordstern"), Insert(db, "adresses", {{"name", QStringLiteral("Nordstern AG")}, {"iscompany", true}}));
      TGlobalSettings(db).WriteString(QStringLiteral("HOST"), QStringLiteral("COMPANY"), QString::number(F["Nordstern"]));
      // Four address-module partners of the selling-partner assignment. The CSV test shows them
      // along with the two partners that only the persons module has.
      for (const char* partner : {"Anna", "Ben", "Carl", "Dora"})
        Insert(db, "adr_addressassignments", {{"addressid", F[QLatin1String(partner)]}, {"assignmentid", F.SellingPartner}});
      // CL-1 belongs to K1, the contract the restricted user sees; CL-3 belongs to K3, which he
      // does not see.
      F.Id.insert(QStringLiteral("CL-1"), Insert(db, "nwm_claims", {{"claimno", QStringLiteral("CL-1")}, {"contractid", F["K1"]}, {"customerid", F["Cust1"]}}));
      F.Id.insert(QStringLiteral("CL-3"), Insert(db, "nwm_claims", {{"claimno", QStringLiteral("CL-3")}, {"contractid", F["K3"]}, {"customerid", F["Cust3"]}}));
      // Sets K1's premium to 1234.5 through an update filtered by id. It appears as "1,234.50" in
      // English and "1.234,50" in German.
      TClientSQL premium(db, QStringLiteral("nwm_products"), csaUpdate);
      premium.AddField(QStringLiteral("coastnet"), 1234.5);
      premium.Filters().AddFilter(QStringLiteral("id"), F["K1"]);
      premium.Execute();
      // Writes the selling-partner assignment id into the NWM/VPAss setting.
      TGlobalSettings(db).WriteString(QStringLiteral("NWM"), QStringLiteral("VPAss"), QString::number(F.SellingPartner));
    }
    // "ben" is bound to the address under F["Ben"] with SALESPERSONCONTRACTACL; in every report in
    // this file that grant limits him to K1 and what hangs on it.
    ASSERT_EQ(Host({QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("ben")}).ExitCode, 0);
    const THostProgramRun acl = Host({QStringLiteral("acl"), QStringLiteral("ben"), QStringLiteral("--address"), QString::number(F["Ben"]),
                                      QStringLiteral("--grant"), QStringLiteral("SALESPERSONCONTRACTACL")});
    ASSERT_EQ(acl.ExitCode, 0) << acl.Err.toStdString();
    // What Ben reads is the point here, not his rights: he holds those of the sources he prints.
    ASSERT_EQ(Host({QStringLiteral("user"), QStringLiteral("grant"), QStringLiteral("ben"), QStringLiteral("Sales/Contracts Overview"),
                    QStringLiteral("Sales/Calculation"), QStringLiteral("Write customer journals and deliver documents")})
                  .ExitCode,
              0);
    // Imported last, so the template sees all the rows and settings above.
    ImportTemplate(Persons, 4011, QStringLiteral("Contracts"), ContractDesign);
  }
  // Adds the pairs as fields of one insert. Execute's result is returned and used as the new row's
  // id, for example when it is stored in F.Id.
  static qint64 Insert(TDatabase& ADb, const char* ATable, const QList<QPair<const char*, QVariant>>& AValues) {
    TClientSQL sql(ADb, QLatin1String(ATable), csaInsert);
    for (const auto& [field, value] : AValues) sql.AddField(QLatin1String(field), value);
    return sql.Execute();
  }
  // Every run gets the database, the user and the language. The language is also passed as
  // --formats, so a "de" run writes both German messages and German number and date formats with
  // ";" separators.
  THostProgramRun Host(QStringList AArgs, const QString& AUser = QStringLiteral("admin"), const QString& ALanguage = QStringLiteral("en")) {
    AArgs = QStringList{QStringLiteral("--db"), FTestDb->Url(), QStringLiteral("--user"), AUser, QStringLiteral("--language"), ALanguage,
                        QStringLiteral("--formats"), ALanguage} + AArgs;
    return RunHostProgram(QStringLiteral("nwmhost"), AArgs);
  }
  // Wraps the design as raw JSON inside the template file with its source, number and name. The
  // design string must itself be valid JSON. The import has to succeed and must report the
  // template by name.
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
  // Runs a report into FILE; answers the file's text (pdftotext for a PDF), or the error. A CSV's further
  // tables follow, each under a line "[FILE-N.csv]".
  QString Report(const QString& ASource, const QString& ATemplateSource, const QString& AFile, const QString& AUser = QStringLiteral("admin"),
                 const QString& ALanguage = QStringLiteral("en"), const QStringList& AExtra = {}) {
    // Every report file lands in the fixture's temporary directory.
    const QString path = FDir.filePath(AFile);
    const THostProgramRun run =
        Host(QStringList{QStringLiteral("report"), QStringLiteral("--source"), ASource, QStringLiteral("--template-source"), ATemplateSource,
                         QStringLiteral("--out"), path} + AExtra,
             AUser, ALanguage);
    // A failed run comes back as "exit N: <stderr>" instead of file text, so a test can compare
    // the whole refusal with EXPECT_EQ.
    if (run.ExitCode != 0) return QStringLiteral("exit %1: %2").arg(run.ExitCode).arg(run.Err.trimmed());
    // The confirmation is localised: "Bericht gespeichert in" for de, "report saved to" otherwise.
    EXPECT_TRUE(run.Out.startsWith((ALanguage == u"de" ? QStringLiteral("Bericht gespeichert in ") : QStringLiteral("report saved to ")) + path))
        << run.Out.toStdString();
    // A CSV report may write further tables. Each one is announced on stdout and appended under
    // its file name. For example, r.csv with two extra tables yields the text of r.csv, then
    // "[r-2.csv]" and its rows, then "[r-3.csv]" and its rows.
    if (path.endsWith(u".csv")) {
      const auto read = [](const QString& APath) {
        QFile file(APath);
        // A missing file reads as "no file", so the comparison fails visibly instead of matching
        // empty text.
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("no file");
      };
      QString text = read(path);
      const QString further = ALanguage == u"de" ? QStringLiteral("weitere Tabelle gespeichert in ") : QStringLiteral("further table saved to ");
      for (const QString& line : run.Out.split(u'\n'))
        if (line.startsWith(further))
          text += u'[' + QFileInfo(line.mid(further.size())).fileName() + QStringLiteral("]\n") + read(line.mid(further.size()));
      return text;
    }
    // Anything other than .csv is taken as a PDF and converted with pdftotext -layout to stdout
    // ("-"). The wait is capped at 30 seconds.
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    pdftotext.waitForFinished(30000);
    return QString::fromUtf8(pdftotext.readAllStandardOutput());
  }
  // Returns the words of AWords found in AText, in AWords' order, so EXPECT_EQ can compare against
  // a fixed list. Each word is regex-escaped and matched between word boundaries, so "CL-1" cannot
  // match inside "CL-10".
  static QStringList Present(const QString& AText, const QStringList& AWords) {
    QStringList present;
    for (const QString& word : AWords)
      if (AText.contains(QRegularExpression(QStringLiteral("\\b%1\\b").arg(QRegularExpression::escape(word))))) present << word;
    return present;
  }

  // Created in SetUp, after the application exists.
  std::unique_ptr<TestDatabase> FTestDb;
  TAccessFixture F;
  // Holds the template JSON files and every report output. It is removed with the fixture.
  QTemporaryDir FDir;
};

// The words whose presence tells what a PDF shows. Neither expected list below contains "Xaver",
// so a pass means that word was found in neither report. "Printed for Ben" comes from the header's
// active user and is expected only in ben's report.
const QStringList Words{"Nordstern AG", "Printed for Ben", "K1", "K2", "K3", "K4", "K5", "CL-1", "CL-3", "Anna", "Carl", "Dora", "Xaver",
                        "Page 1 of 1"};

// The restricted PDF keeps K1 and CL-1 and loses K2 to K5 and CL-3. The company, the partners and
// the page footer stay.
TEST_F(nwmhostReport, AContractReportHoldsOnlyWhatItsRestrictedCallerMaySee) {
  const QString restricted = Report(Persons, QStringLiteral("0"), QStringLiteral("ben.pdf"), QStringLiteral("ben"));
  EXPECT_EQ(Present(restricted, Words),
            (QStringList{"Nordstern AG", "Printed for Ben", "K1", "CL-1", "Anna", "Carl", "Dora", "Page 1 of 1"}))
      << restricted.toStdString();
  // The administrator sees all five contracts and both claims. His header names another user, so
  // "Printed for Ben" is absent.
  const QString admin = Report(Persons, QStringLiteral("0"), QStringLiteral("admin.pdf"));
  EXPECT_EQ(Present(admin, Words), (QStringList{"Nordstern AG", "K1", "K2", "K3", "K4", "K5", "CL-1", "CL-3", "Anna", "Carl", "Dora",
                                                "Page 1 of 1"}))
      << admin.toStdString();
}

// The journal report as Ben sees it: his contract's entries and those of its claim; not the entries of a
// claim, contract or invoice hidden from him, nor the entries of a hidden contract's customer.
TEST_F(nwmhostReport, TheJournalReportLeavesOutEntriesOfRowsHiddenFromItsCaller) {
  {
    // A second connection adds an invoice on hidden K3 and one journal entry for each claim,
    // contract and invoice link. It is closed before the report runs.
    TDatabase db(FTestDb->Url(), {TestDatabase::SourcePath("host/modules/catalogue/addresses.json"),
                                  TestDatabase::SourcePath("plugins/src/persons/data/catalogue.json"),
                                  TestDatabase::SourcePath("plugins/src/persons/data/import.json")});
    const qint64 invoice = Insert(db, "nwm_contractinvoices", {{"invoiceno", QStringLiteral("I-3")}, {"contractid", F["K3"]}});
    // Each entry carries exactly one link field. Its subject tells which row it hangs on.
    const QList<QPair<const char*, QList<QPair<const char*, QVariant>>>> entries = {
        {"claim CL-1", {{"claimid", F["CL-1"]}}}, {"claim CL-3", {{"claimid", F["CL-3"]}}}, {"contract K1", {{"contractid", F["K1"]}}},
        {"contract K3", {{"contractid", F["K3"]}}}, {"invoice I-3", {{"contractinvoiceid", invoice}}}};
    // The subject is appended to a copy of the link fields, so each insert gets the link and the
    // subject.
    for (const auto& [subject, links] : entries) {
      QList<QPair<const char*, QVariant>> values = links;
      values.append({"subject", QString::fromLatin1(subject)});
      Insert(db, "crm_actions", values);
    }
  }
  ImportTemplate(QStringLiteral("{8A4D2F61-7C3B-4E90-B5A8-0F1E6D2C9B47}"), 5100, QStringLiteral("Entries"), QStringLiteral(R"({
    "queries": [{"name": "Entry", "schema": "crm_actions", "order": "subject", "fields": ["subject"]}],
    "bands": [{"query": "Entry", "columns": [{"field": "subject"}]}]})"));
  // Ordered by subject, ben gets the four "Call" entries plus those of CL-1 and K1. The three
  // entries on CL-3, K3 and I-3 are left out.
  EXPECT_EQ(Report(QStringLiteral("{8A4D2F61-7C3B-4E90-B5A8-0F1E6D2C9B47}"), QStringLiteral("0"), QStringLiteral("ben.csv"), QStringLiteral("ben")),
            QStringLiteral("\"subject\"\n\"Call\"\n\"Call\"\n\"Call\"\n\"Call\"\n\"claim CL-1\"\n\"contract K1\"\n"));
  // 10 lines for the administrator: a header and nine entries, which are ben's six plus the three
  // hidden from him.
  EXPECT_EQ(Report(QStringLiteral("{8A4D2F61-7C3B-4E90-B5A8-0F1E6D2C9B47}"), QStringLiteral("0"), QStringLiteral("admin.csv")).count(u'\n'), 10);
}

// The selling partners are those of the address module's assignment and the persons module's (Paul and
// Quinn are partners of the persons module alone).
TEST_F(nwmhostReport, ContractReportCsvIsExactInGermanAndEnglish) {
  // German CSV: ";" separators and comma decimals. The partner table is the second file, de-2.csv.
  const QString de = Report(Persons, QStringLiteral("0"), QStringLiteral("de.csv"), QStringLiteral("ben"), QStringLiteral("de"));
  EXPECT_EQ(de, QStringLiteral("\"Contract\";\"Customer\";\"Premium\";\"Claim\"\n\"K1\";\"Cust1\";\"1.234,50\";\"CL-1\"\n"
                               "[de-2.csv]\n\"Selling partner\"\n\"Anna\"\n\"Ben\"\n\"Carl\"\n\"Dora\"\n\"Paul\"\n\"Quinn\"\n"));
  // The same report in English: "," separators and "1,234.50".
  const QString en = Report(Persons, QStringLiteral("0"), QStringLiteral("en.csv"), QStringLiteral("ben"), QStringLiteral("en"));
  EXPECT_EQ(en, QStringLiteral("\"Contract\",\"Customer\",\"Premium\",\"Claim\"\n\"K1\",\"Cust1\",\"1,234.50\",\"CL-1\"\n"
                               "[en-2.csv]\n\"Selling partner\"\n\"Anna\"\n\"Ben\"\n\"Carl\"\n\"Dora\"\n\"Paul\"\n\"Quinn\"\n"));
}

// Claims (4013) and Invoices (4020) reuse the one-query design under the names CompanyLogo and
// BSellingPartner. A second template, Company, is imported under number 4011, the contract
// template's number.
TEST_F(nwmhostReport, ClaimAndInvoiceReportQueriesAreNotFilteredByTheModule) {
  ImportTemplate(Persons, 4013, QStringLiteral("Claims"), QString::fromLatin1(AddressListDesign).arg(QStringLiteral("CompanyLogo")));
  ImportTemplate(Persons, 4020, QStringLiteral("Invoices"), QString::fromLatin1(AddressListDesign).arg(QStringLiteral("BSellingPartner")));
  ImportTemplate(Persons, 4011, QStringLiteral("Company"), QString::fromLatin1(AddressListDesign).arg(QStringLiteral("CompanyLogo")));
  // Template sources 1 and 2 pick the claim and invoice reports. Each yields 21 lines, a header
  // and 20 addresses: the query's name does not narrow it there.
  for (const auto& [identifier, file] : {std::pair{"1", "claims.csv"}, {"2", "invoices.csv"}}) {
    const QString csv = Report(Persons, QLatin1String(identifier), QLatin1String(file));
    EXPECT_EQ(csv.count(u'\n'), 21) << identifier << csv.toStdString();  // a header and every address
  }
  // Under template source 0, the same CompanyLogo query, chosen by the template's name, yields
  // only the company's row.
  const QString company = Report(Persons, QStringLiteral("0"), QStringLiteral("company.csv"), QStringLiteral("admin"), QStringLiteral("en"),
                                 {QStringLiteral("--template"), QStringLiteral("Company")});
  EXPECT_EQ(company, QStringLiteral("\"name\"\n\"Nordstern AG\"\n"));
}

TEST_F(nwmhostReport, AnAddressReportListsACustomersContractsWithTheirClaims) {
  // The design declares only query "a", filtered by id through ${CUSTOMER}. Its nested bands use
  // the Contract and CClaim queries, which the report fills with the customer's contract and that
  // contract's claim.
  ImportTemplate(Addresses, 9903, QStringLiteral("Customer"), QStringLiteral(R"({
    "queries": [{"id": "a", "filters": [{"field": "id", "op": "=", "value": "${CUSTOMER}"}]}],
    "bands": [{"query": "a", "columns": [{"field": "name"}],
               "bands": [{"query": "Contract", "columns": [{"field": "pnumber"}],
                          "bands": [{"query": "CClaim", "columns": [{"field": "claimno"}]}]}]}]})"));
  // --var CUSTOMER=<id> fills ${CUSTOMER}; with Cust1 the report lists K1 and CL-1.
  const QStringList customer{QStringLiteral("--var"), QStringLiteral("CUSTOMER=%1").arg(F["Cust1"])};
  EXPECT_EQ(Report(Addresses, QStringLiteral("1"), QStringLiteral("cust1.csv"), QStringLiteral("admin"), QStringLiteral("en"), customer),
            QStringLiteral("\"name\",\"pnumber\",\"claimno\"\n\"Cust1\",\"K1\",\"CL-1\"\n"));
}

// The calculation module's sources read as their user sees: contract lists and contract statements leave
// out hidden contracts, a claim report a hidden customer; a person's statement (with the run form's right)
// sums every booking of the person whoever prints it, as person-account rows follow their person, never the
// contract.
TEST_F(nwmhostReport, ReportSourcesOfTheCalculationModuleShowWhatTheirUserMaySee) {
  {
    // Bookings dated 2026-01-10. There are contract-account records of 200 on K1 and 300 on K3,
    // and two person-account records for ben's address: 10 on K1 and 2.5 on K3.
    TDatabase db(FTestDb->Url(), {TestDatabase::SourcePath("host/modules/catalogue/addresses.json"),
                                  TestDatabase::SourcePath("plugins/src/persons/data/catalogue.json"),
                                  TestDatabase::SourcePath("plugins/src/persons/data/import.json"),
                                  TestDatabase::SourcePath("plugins/src/persons/data/calculation.json"),
                                  TestDatabase::SourcePath("host/framework/catalogue/framework.json")});
    const QVariant day = QVariant::fromValue(EncodeDate(2026, 1, 10));
    Insert(db, "nwm_productaccountrecords", {{"productid", F["K1"]}, {"valdate", day}, {"descr", QStringLiteral("Premium K1")}, {"amount", 200.0}});
    Insert(db, "nwm_productaccountrecords", {{"productid", F["K3"]}, {"valdate", day}, {"descr", QStringLiteral("Premium K3")}, {"amount", 300.0}});
    Insert(db, "nwm_accountrecords", {{"adressid", F["Ben"]}, {"productid", F["K1"]}, {"valdate", day}, {"descr", QStringLiteral("Own")}, {"amount", 10.0}});
    Insert(db, "nwm_accountrecords", {{"adressid", F["Ben"]}, {"productid", F["K3"]}, {"valdate", day}, {"descr", QStringLiteral("Override")}, {"amount", 2.5}});
  }
  // "kurt" is bound to the same address but with OWNCONTRACTCUSTACL. In the claim case he sees
  // CL-3 and K3 but not its customer.
  ASSERT_EQ(Host({QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("kurt")}).ExitCode, 0);
  ASSERT_EQ(Host({QStringLiteral("acl"), QStringLiteral("kurt"), QStringLiteral("--address"), QString::number(F["Ben"]), QStringLiteral("--grant"),
                  QStringLiteral("OWNCONTRACTCUSTACL")})
                .ExitCode,
            0);
  ASSERT_EQ(Host({QStringLiteral("user"), QStringLiteral("grant"), QStringLiteral("kurt"), QStringLiteral("Sales/Contracts Overview")}).ExitCode, 0);
  // The four example templates of the calculation module's sources. Each import must succeed.
  for (const char* file : {"contracts-all-branches.json", "contract-statement.json", "claim.json", "persons-statement.json"}) {
    const THostProgramRun run = Host({QStringLiteral("report"), QStringLiteral("import"), TestDatabase::SourcePath(QStringLiteral("examples/reports/") + QLatin1String(file))});
    ASSERT_EQ(run.ExitCode, 0) << file << run.Err.toStdString();
  }
  // Identifiers of the four report sources of those templates, in the order of the files above.
  const QString contLists = QStringLiteral("{79F756D0-0461-4C0B-874B-5CA4D4E62AE4}"), contracts = QStringLiteral("{0DEA4398-582D-42A4-ACD8-1ECAD82E3AE4}"),
                claims = QStringLiteral("{E8E91438-4649-4501-B963-1AB6B49D579B}"), persons = QStringLiteral("{BE46071B-8427-4E6F-8669-6CEB857DE2B5}");
  // Builds "--param NAME=value" from any QVariant, so ids from F and text values go through the
  // same path.
  const auto param = [](const char* AName, const QVariant& AValue) {
    return QStringList{QStringLiteral("--param"), QLatin1String(AName) + QLatin1Char('=') + AValue.toString()};
  };
  // January 2026 holds the booking day of every record inserted above.
  const QStringList period = param("Report_FromDate", "2026-01-01") + param("Report_ToDate", "2026-01-31");
  // Header of the contract list, in English formats.
  const QString listHeader = QStringLiteral("\"Contract\",\"Customer\",\"Sales person\",\"Premium\"\n");
  // Each case runs one source as one user with its extra arguments and compares the whole CSV. The
  // claim cases also compare the two further tables. The hidden contract's statement leaves only
  // its header, while the unrestricted one shows K3's 300 on 10/01/2026.
  const struct {
    const char* Case;
    QString Source, TemplateSource, User;
    QStringList Extra;
    QString Csv;
  } cases[] = {
      {"restricted contract list", contLists, "0", "ben", {}, listHeader + "\"K1\",\"Cust1\",\"Ben\",\"1,234.50\"\n"},
      {"unrestricted contract list", contLists, "0", "admin", {},
       listHeader + "\"K1\",\"Cust1\",\"Ben\",\"1,234.50\"\n\"K2\",\"Cust2\",\"Carl\",\"\"\n\"K3\",\"Cust3\",\"Dora\",\"\"\n"
                    "\"K4\",\"Cust4\",\"\",\"\"\n\"K5\",\"Cust5\",\"\",\"\"\n"},
      {"statement of a hidden contract", contracts, "0", "ben", param("Report_ProductDBID", F["K3"]) + period, "\"Contract\",\"Customer\"\n"},
      {"statement of that contract, unrestricted", contracts, "0", "admin", param("Report_ProductDBID", F["K3"]) + period,
       "\"Contract\",\"Customer\",\"Date\",\"Text\",\"Amount\"\n\"K3\",\"Cust3\",\"10/01/2026\",\"Premium K3\",\"300.00\"\n"},
      {"claim with a hidden customer", claims, "0", "kurt", {QStringLiteral("--var"), QStringLiteral("DLV_CONTENT_IDLIST=%1").arg(F["CL-3"])},
       "\"Claim\",\"Total\",\"Contract\"\n\"CL-3\",\"0.00\",\"K3\"\n[r-2.csv]\n\"Customer\"\n[r-3.csv]\n\"Claimant\"\n"},
      {"that claim, unrestricted", claims, "0", "admin", {QStringLiteral("--var"), QStringLiteral("DLV_CONTENT_IDLIST=%1").arg(F["CL-3"])},
       "\"Claim\",\"Total\",\"Contract\"\n\"CL-3\",\"0.00\",\"K3\"\n[r-2.csv]\n\"Customer\"\n\"Cust3\"\n[r-3.csv]\n\"Claimant\"\n\"Cust3\"\n"},
  };
  // All cases write r.csv, so their further tables appear as [r-2.csv] and [r-3.csv].
  for (const auto& c : cases)
    EXPECT_EQ(Report(c.Source, c.TemplateSource, QStringLiteral("r.csv"), c.User, QStringLiteral("en"), c.Extra), c.Csv) << c.Case;
  // A person's statement: the same bookings for the person and for the administrator.
  ASSERT_EQ(Host({QStringLiteral("user"), QStringLiteral("grant"), QStringLiteral("ben"), QStringLiteral("Sales/Calculation")}).ExitCode, 0);
  // Ben's person statement for January 2026.
  const QStringList statement = param("Report_AddressID", F["Ben"]) + period;
  // Both users must get the same German table.
  for (const char* user : {"ben", "admin"}) {
    // Splitting on '\n' gives 4 parts: the header, the two bookings (10 and 2.5, one on hidden K3)
    // and the empty part after the final newline.
    const QStringList lines = Report(persons, QStringLiteral("0"), QStringLiteral("s.csv"), QLatin1String(user), QStringLiteral("de"), statement).split(u'\n');
    EXPECT_EQ(lines.value(0), QStringLiteral("\"Date\";\"Contract\";\"Customer\";\"Text\";\"Amount\"")) << user;
    EXPECT_EQ(lines.size(), 4) << user << lines.join(u'|').toStdString();  // no sum line in a table
  }
  // Parameters are the source module's by name; a wrong one is a wrong command line.
  const struct {
    // The source the bad parameter is given to.
    QString Source;
    QStringList Param;
    // The start of the expected stderr.
    const char* Err;
  } wrong[] = {
      {persons, param("Report_Nothing", 1), "nwmhost report: --param Report_Nothing: there is no report parameter \"Report_Nothing\""},
      {persons, param("Report_AddressID", "x"), "nwmhost report: --param Report_AddressID: \"x\" is no whole number"},
      {persons, param("Report_ToDate", "31.01.2026"), "nwmhost report: --param Report_ToDate: \"31.01.2026\" is no date"},
      {Persons, param("Report_AddressID", 1), "nwmhost report: --param Report_AddressID: the report source \"Statistic\" takes no parameters"},
  };
  // Every bad parameter is a command-line error: exit 2 with a message naming the parameter and
  // its fault.
  for (const auto& w : wrong) {
    const THostProgramRun run = Host(QStringList{QStringLiteral("report"), QStringLiteral("--source"), w.Source, QStringLiteral("--template-source"),
                                                 QStringLiteral("0"), QStringLiteral("--out"), FDir.filePath(QStringLiteral("w.csv"))} + w.Param);
    EXPECT_EQ(run.ExitCode, 2) << w.Err;
    EXPECT_TRUE(run.Err.startsWith(QLatin1String(w.Err))) << run.Err.toStdString();
  }
}

// This test uses no fixture. It has its own database, filled from the example organisation and the
// example contract-list template, and runs as the default user.
TEST(nwmhostReportExample, TheReadmesExampleImportsAndPrints) {
  TestDatabase::EnsureApplication();
  TestDatabase testDb;
  QTemporaryDir dir;
  // Every command in this test must exit 0.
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
  // Read without -layout; only the presence of the words is checked.
  pdftotext.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
  pdftotext.waitForFinished(30000);
  const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput());
  for (const char* word : {"Contract list", "Contracts", "Selling partners", "Page 1 of"})
    EXPECT_TRUE(text.contains(QLatin1String(word))) << word << '\n' << text.toStdString();
}

// The README's statement: a sales partner of the example organisation after its first calculation run.
TEST(nwmhostReportExample, TheReadmesStatementPrintsAPartnersBookings) {
  // Every command here runs with --today 2024-05-02.
  TestDatabase::EnsureApplication();
  TestDatabase testDb;
  QTemporaryDir dir;
  const auto host = [&](const QStringList& AArgs) {
    const THostProgramRun run =
        RunHostProgram(QStringLiteral("nwmhost"), QStringList{QStringLiteral("--db"), testDb.Url(), QStringLiteral("--today"), QStringLiteral("2024-05-02")} + AArgs);
    EXPECT_EQ(run.ExitCode, 0) << AArgs.join(u' ').toStdString() << ": " << run.Err.toStdString();
    return run;
  };
  const QString organisation = TestDatabase::SourcePath(QStringLiteral("examples/organisation/"));
  host({QStringLiteral("init")});
  host({QStringLiteral("import"), organisation + QStringLiteral("organisation.qvxml")});
  // The insurer's statement goes through the Xferra importer with its configuration before the
  // calculation run up to 2024-04-30.
  host({QStringLiteral("import"), QStringLiteral("--qip"), BuildPath(QStringLiteral("lib/Xferra.qip")), QStringLiteral("--config"),
        TestDatabase::SourcePath(QStringLiteral("examples/igb2b/commissions.ini")), organisation + QStringLiteral("statement-5.4.xml")});
  host({QStringLiteral("--language"), QStringLiteral("en"), QStringLiteral("calc"), QStringLiteral("--to"), QStringLiteral("2024-04-30")});
  host({QStringLiteral("report"), QStringLiteral("import"), TestDatabase::SourcePath(QStringLiteral("examples/reports/persons-statement.json"))});
  // Ends with --out, so each call appends its output path. The PDF and the CSV come from the same
  // arguments.
  const QStringList statement{QStringLiteral("--language"), QStringLiteral("en"), QStringLiteral("report"), QStringLiteral("--source"),
                              QStringLiteral("{BE46071B-8427-4E6F-8669-6CEB857DE2B5}"), QStringLiteral("--template-source"), QStringLiteral("0"),
                              QStringLiteral("--param"), QStringLiteral("Report_AddressID=3"), QStringLiteral("--param"),
                              QStringLiteral("Report_FromDate=2024-04-01"), QStringLiteral("--param"), QStringLiteral("Report_ToDate=2024-04-30"),
                              QStringLiteral("--out")};
  const QString pdf = dir.filePath(QStringLiteral("statement.pdf"));
  EXPECT_TRUE(host(statement + QStringList{pdf}).Out.startsWith(QStringLiteral("report saved to ") + pdf));
  const QString csv = dir.filePath(QStringLiteral("statement.csv"));
  // The CSV's full text is checked below; the PDF only for its confirmation.
  host(statement + QStringList{csv});
  QFile file(csv);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // Mia's differences on the contract's new business and its portfolio, booked on the commissions' days,
  // in date order; their payout at the end of the month is no booking here (the statement shows it paid).
  EXPECT_EQ(QString::fromUtf8(file.readAll()),
            QStringLiteral("\"Date\",\"Contract\",\"Customer\",\"Text\",\"Amount\"\n"
                           "\"15/04/2024\",\"AB1001\",\"Paula Private\",\"Override commission 15.00% on new-business commission Life\",\"120.00\"\n"
                           "\"20/04/2024\",\"C-2002\",\"Business AG\",\"Override commission 15.00% on portfolio commission Life\",\"12.00\"\n"
                           "\"20/04/2024\",\"C-2002\",\"Business AG\",\"Override commission 15.00% on portfolio commission Life\",\"12.00\"\n"));
}

// A report that cannot be written exits 1 with the cause and leaves no file; a symbolic link is refused as
// the other outputs refuse it; text cells a spreadsheet would run as formulas are written inert, while a
// negative number stays a number.
TEST_F(nwmhostReport, FailedWritesLinksAndFormulaCells) {
  // Outputs that cannot be written: /dev/full fails on write with its system cause, and the /proc
  // path lies under a folder that does not exist.
  const struct {
    const char* Out;
    const char* Err;
  } failing[] = {{"/dev/full", "/dev/full: cannot write the file (No space left on device)"},
                 {"/proc/self/no-such-folder/r.csv", "/proc/self/no-such-folder/r.csv: cannot write the file"}};
  // Each failure exits 1 and names the path and the cause.
  for (const auto& f : failing) {
    const THostProgramRun run = Host({QStringLiteral("report"), QStringLiteral("--source"), Persons, QStringLiteral("--template-source"),
                                      QStringLiteral("0"), QStringLiteral("--out"), QLatin1String(f.Out)});
    EXPECT_EQ(run.ExitCode, 1) << f.Out;
    EXPECT_TRUE(run.Err.contains(QLatin1String(f.Err))) << run.Err.toStdString();
  }
  // The link points at target.csv, which does not exist.
  const QString link = FDir.filePath(QStringLiteral("link.csv"));
  ASSERT_TRUE(QFile::link(FDir.filePath(QStringLiteral("target.csv")), link));
  // The report refuses the link and exits 1. The next check shows it wrote nothing through it.
  EXPECT_EQ(Report(Persons, QStringLiteral("0"), QStringLiteral("link.csv")),
            QStringLiteral("exit 1: nwmhost report: %1: cannot write the file (it is a symbolic link)").arg(link));
  EXPECT_FALSE(QFile::exists(FDir.filePath(QStringLiteral("target.csv"))));

  {
    // K1's number becomes text starting with "=", its premium -2.5, and Cust1's name text starting
    // with "@".
    TDatabase db(FTestDb->Url(), {TestDatabase::SourcePath("host/modules/catalogue/addresses.json"),
                                  TestDatabase::SourcePath("plugins/src/persons/data/catalogue.json")});
    TClientSQL contract(db, QStringLiteral("nwm_products"), csaUpdate);
    contract.AddField(QStringLiteral("pnumber"), QStringLiteral("=HYPERLINK(\"x\")"));
    contract.AddField(QStringLiteral("coastnet"), -2.5);
    contract.Filters().AddFilter(QStringLiteral("id"), F["K1"]);
    contract.Execute();
    TClientSQL customer(db, QStringLiteral("adresses"), csaUpdate);
    customer.AddField(QStringLiteral("name"), QStringLiteral("@Cust1"));
    customer.Filters().AddFilter(QStringLiteral("id"), F["Cust1"]);
    customer.Execute();
  }
  // Text cells get a leading apostrophe and doubled quotes, while -2.50 is written as a plain
  // number. Only the start of the CSV is compared.
  const QString csv = Report(Persons, QStringLiteral("0"), QStringLiteral("formula.csv"), QStringLiteral("ben"), QStringLiteral("en"));
  EXPECT_TRUE(csv.startsWith(QStringLiteral("\"Contract\",\"Customer\",\"Premium\",\"Claim\"\n\"'=HYPERLINK(\"\"x\"\")\",\"'@Cust1\",\"-2.50\",\"CL-1\"\n")))
      << csv.toStdString();
}

// Each request must exit with its code (2 for a malformed command line, 1 for a request that
// cannot be carried out), and stderr must start with its message.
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
       "nwmhost report: there is no active template for \"Claims\" (number 4013)"},
      {{"report", "--source", Persons, "--template-source", "0", "--action", "5"}, 1,
       "nwmhost report: the report action \"print\" (5) needs the desktop client"},
      {{"report", "import", "/no/such/file.json"}, 1, "nwmhost report import: /no/such/file.json: cannot read the file"},
  };
  // Runs as admin in English.
  for (const auto& c : cases) {
    const THostProgramRun run = Host(c.Args);
    EXPECT_EQ(run.ExitCode, c.Exit) << c.Args.join(u' ').toStdString();
    EXPECT_TRUE(run.Err.startsWith(QString::fromUtf8(c.Err))) << run.Err.toStdString();
  }
}

}  // namespace
