// The calculation data module's report sources over the example templates (examples/reports) on the
// access fixture: the filter values and variables each run receives from the report parameters, empty
// dates, orders, handed record sets, delivery id lists and the claim look-ups, as exact CSV; printing a
// contract from its designer form.
#include "host/framework/GlobalSettings.h"
#include "plugins/src/persons/_dmPluginNWMCalculations.h"
#include "plugins/src/persons/_dmPluginQVNWMMain.h"

#include "host/framework/ClientPluginBase.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/HostMainInterface.h"
#include "host/framework/HostRegistries.h"
#include "host/framework/HostSession.h"
#include "host/framework/NWMPluginMode.h"
#include "host/framework/UserAccess.h"
#include "host/reporting/ReportRun.h"
#include "host/reporting/ReportTemplates.h"

#include "host/data/ClientSQL.h"
#include "host/data/QVRecordSet.h"
#include "host/rtl/Clock.h"
#include "host/rtl/Exceptions.h"

#include "support/AccessFixture.h"
#include "support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Googletest uses this overload to show QString values as quoted text in failure output.
void PrintTo(const QString& AText, std::ostream* AOut) { *AOut << '"' << AText.toStdString() << '"'; }

namespace {

// Ids of the persons module and of the six report sources that FindSource looks up.
const TGUID PersonsModule{"{14003704-5069-4B18-AA23-A71F76B231C2}"};
const TGUID Contracts = TGUID::fromString(QStringLiteral("{0DEA4398-582D-42A4-ACD8-1ECAD82E3AE4}"));
const TGUID Persons = TGUID::fromString(QStringLiteral("{BE46071B-8427-4E6F-8669-6CEB857DE2B5}"));
const TGUID ContLists = TGUID::fromString(QStringLiteral("{79F756D0-0461-4C0B-874B-5CA4D4E62AE4}"));
const TGUID ContractsSingle = TGUID::fromString(QStringLiteral("{6AD408E2-5529-4795-B688-EF3750838C4D}"));
const TGUID Claims = TGUID::fromString(QStringLiteral("{E8E91438-4649-4501-B963-1AB6B49D579B}"));
const TGUID Invoices = TGUID::fromString(QStringLiteral("{61FE77B7-7E8A-4D66-BD96-BCD34CA256FF}"));

// Creates at most one QGuiApplication for the whole process, and skips it if any application
// already exists. Its static arguments and the static instance stay alive for every later test.
// The offscreen platform lets QPdfWriter painting run without a display.
void EnsureGuiApplication() {
  if (QCoreApplication::instance()) return;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "nwm-test";
  static char* argv[] = {name, nullptr};
  static QGuiApplication app(argc, argv);
}

class NWMReportSourcesTest : public ::testing::Test {
protected:
  // Order matters here. The clock is fixed at 2026-03-01, the day of booking CB3. The host main
  // interface and database are registered before the fixtures fill them. The admin user is tied to
  // Ben. The plugin modes are set before the data modules are created, because the report sources
  // offered depend on those modes.
  void SetUp() override {
    EnsureGuiApplication();
    TCVBLang::SetLanguageOverride(QStringLiteral("en"));
    HostClock::setFixed(EncodeDate(2026, 3, 1));
    FTestDb = std::make_unique<TestDatabase>(THostSession::CatalogueFiles());
    FRegistries = std::make_unique<THostRegistries>();
    FMain = IntfPtr<THostMainInterface>(NewInterfaced<THostMainInterface>());
    SetHostMainInterface(FMain.get());
    SetHostDatabase(&db());
    F = TAccessFixture::Fill(db());
    Fill();
    FUser = std::make_unique<TUserAccess>(db(), TUserAccess::EnsureUser(db(), QStringLiteral("admin")));
    TUserAccess::SetAddressID(db(), FUser->UserID(), F["Ben"]);
    TUserAccess::SetCurrent(FUser.get());
    FPlugin = IntfPtr<TClientPluginBase>(NewInterfaced<TClientPluginBase>(PersonsModule.toString(), nullptr, nullptr, true));
    SetInstallationPluginModes(TNWMPluginModeSet{nwmFinanceCalculations, nwmPersons});
    FMainDm = std::make_unique<TdmPluginQVNWMMain>(FPlugin.get());
    FMainDm->SetSellingPartnerAssignmentDBID(F.SellingPartner);
    FDm = std::make_unique<TdmPluginNWMCalculations>(FPlugin.get());
    FDm->CreateFieldSettings();
    // The single-contract source prints the contract list's design here (in place of its own examples).
    for (const QString& file : QDir(TestDatabase::SourcePath(QStringLiteral("examples/reports"))).entryList({QStringLiteral("*.json")})) {
      QFile json(TestDatabase::SourcePath(QStringLiteral("examples/reports/") + file));
      // Example templates of the single-contract source are not imported. Instead, the contract
      // list's 4010 template is copied below with ID -1 and the single-contract source id.
      if (json.open(QIODevice::ReadOnly) && QJsonDocument::fromJson(json.readAll())[QLatin1String("source")].toString() != ContractsSingle.toString())
        TReportTemplates::Import(db(), json.fileName());
    }
    TReportTemplate single = *TReportTemplates::FindActive(db(), ContLists, 4010);
    single.ID = -1;
    single.SourceID = ContractsSingle.toString();
    TReportTemplates::Save(db(), single);
  }
  // Tears down in the reverse of SetUp. The data modules go before their plugin, and the current
  // user is unset before FUser is freed. The host globals are cleared before the objects they
  // point at, and the clock and language are reset for later tests.
  void TearDown() override {
    SetReportPrintHandler({});
    FDm.reset();
    FMainDm.reset();
    FPlugin.reset();
    TUserAccess::SetCurrent(nullptr);
    FUser.reset();
    SetHostDatabase(nullptr);
    SetHostMainInterface(nullptr);
    FMain.reset();
    FRegistries.reset();
    FTestDb.reset();
    HostClock::reset();
    TCVBLang::SetLanguageOverride(QString());
  }
  TDatabase& db() { return FTestDb->db(); }
  // Builds an insert from the name and value pairs and returns what Execute yields, which the
  // callers keep as the new row's id.
  qint64 Insert(const char* ATable, const QList<QPair<const char*, QVariant>>& AValues) {
    TClientSQL sql(db(), QLatin1String(ATable), csaInsert);
    for (const auto& [field, value] : AValues) sql.AddField(QLatin1String(field), value);
    return sql.Execute();
  }
  static QVariant Day(int AYear, int AMonth, int ADay) { return EncodeDate(AYear, AMonth, ADay); }
  // Adds rows on top of the access fixture. Nordstern AG is stored as the HOST COMPANY setting, so
  // company slots read "Nordstern". Anna and Ben get the selling-partner assignment, and Xaver
  // gets the other type.
  void Fill() {
    F.Id.insert(QStringLiteral("Nordstern"), Insert("adresses", {{"name", QStringLiteral("Nordstern AG")}, {"iscompany", true}}));
    TGlobalSettings(db()).WriteString(QStringLiteral("HOST"), QStringLiteral("COMPANY"), QString::number(F["Nordstern"]));
    for (const char* partner : {"Anna", "Ben"})
      Insert("adr_addressassignments", {{"addressid", F[QLatin1String(partner)]}, {"assignmentid", F.SellingPartner}});
    Insert("adr_addressassignments", {{"addressid", F["Xaver"]}, {"assignmentid", F.OtherType}});
    const auto person = [&](const char* AName, const QVariant& ADate, const char* AText, double AAmount, const char* AContract) {
      F.Id.insert(QLatin1String(AName), Insert("nwm_accountrecords", {{"adressid", F["Ben"]}, {"valdate", ADate}, {"descr", QLatin1String(AText)},
                                                                      {"amount", AAmount}, {"productid", F[QLatin1String(AContract)]}}));
    };
    // PB1 and PB2 fall inside January 2026, while PB0 is dated December 2025. A statement for
    // January shows only the first two, but the undated account list adds all three: 100 + 50 + 30
    // = 180.
    person("PB1", Day(2026, 1, 20), "Commission K1", 100.0, "K1");
    person("PB2", Day(2026, 1, 5), "Commission K3", 50.0, "K3");
    person("PB0", Day(2025, 12, 20), "Earlier", 30.0, "K1");
    const auto contract = [&](const char* AName, const QVariant& ADate, const char* AText, double AAmount) {
      F.Id.insert(QLatin1String(AName), Insert("nwm_productaccountrecords", {{"productid", F["K1"]}, {"valdate", ADate},
                                                                             {"descr", QLatin1String(AText)}, {"amount", AAmount}}));
    };
    // CB1 and CB2 fall in January, while CB3 is dated on the fixed day in March. That is why the
    // January contract statement lists Fee before Premium and leaves out Later.
    contract("CB1", Day(2026, 1, 20), "Premium", 200.0);
    contract("CB2", Day(2026, 1, 2), "Fee", -12.5);
    contract("CB3", Day(2026, 3, 1), "Later", 5.0);
    // CL-1 has a customer, CL-2 has none, and CL-3 also has a claimant. The claim cases check the
    // look-ups against these three.
    F.Id.insert(QStringLiteral("CL-1"), Insert("nwm_claims", {{"claimno", QStringLiteral("CL-1")}, {"contractid", F["K1"]}, {"customerid", F["Cust1"]}}));
    F.Id.insert(QStringLiteral("CL-2"), Insert("nwm_claims", {{"claimno", QStringLiteral("CL-2")}, {"contractid", F["K2"]}}));
    F.Id.insert(QStringLiteral("CL-3"), Insert("nwm_claims", {{"claimno", QStringLiteral("CL-3")}, {"contractid", F["K3"]}, {"customerid", F["Cust3"]},
                                                              {"claimantid", F["Cust4"]}}));
    // Three invoices of 10.00 on K1, whose ids the delivery cases hand over.
    for (const char* invoice : {"INV-1", "INV-2", "INV-3"})
      F.Id.insert(QLatin1String(invoice), Insert("nwm_contractinvoices", {{"invoiceno", QLatin1String(invoice)}, {"contractid", F["K1"]},
                                                                         {"contractno", QStringLiteral("K1")}, {"amount", 10.0}}));
  }
  // The parameter record of the data module, which each handler reads when a run starts. Cases
  // reset it before setting their values.
  TdmPluginNWMCalculations::TReportParameters& Params() { return FDm->ReportParameters(); }
  // A run of the source's template source; the CSV in English.
  std::unique_ptr<TReportRun> Run(const TGUID& ASource, const QString& ATemplateSource, const QVariantMap& AVariables = {}) {
    TReportingPlugin* source = TReportingPlugin::FindSource(ASource);
    EXPECT_NE(source, nullptr);
    const TReportTemplateSource* templateSource = source->FindTemplateSource(ATemplateSource);
    EXPECT_NE(templateSource, nullptr);
    const auto found = TReportTemplates::FindActive(db(), ASource, templateSource->Number, {}, templateSource->Identifier);
    EXPECT_TRUE(found.has_value());
    return std::make_unique<TReportRun>(db(), *source, *templateSource, *found, AVariables, TFormatSettings::English());
  }
  // The values the run's queries received at positions "q.f", as text (- for Null).
  QString Slots(const TReportRun& ARun, const QList<QPair<int, int>>& APositions) {
    QStringList values;
    for (const auto& [query, filter] : APositions) {
      const QVariant v = ARun.Queries().value(query).FilterSlots.value(filter).Value;
      QString text = v.isNull() ? QStringLiteral("-") : v.toString();
      if (v.typeId() == QMetaType::Double) text = v.toDouble() <= MinDateTime ? QStringLiteral("nodate") : DateTimeToSqlText(v.toDouble());
      for (const char* name : {"Nordstern", "Ben", "K1", "CB3"})  // ids of different tables may be equal
        if (v.typeId() == QMetaType::LongLong && v.toLongLong() == F[QLatin1String(name)]) text = QLatin1String(name);
      values << QStringLiteral("%1.%2=%3").arg(query).arg(filter).arg(text);
    }
    return values.join(u' ');
  }
  // Joins the fixture ids of the names with commas, which is the form the delivery id lists take
  // here.
  QString Ids(const QStringList& ANames) {
    QStringList ids;
    for (const QString& name : ANames) ids << QString::number(F[name]);
    return ids.join(u',');
  }

  std::unique_ptr<TestDatabase> FTestDb;
  std::unique_ptr<THostRegistries> FRegistries;
  IntfPtr<THostMainInterface> FMain;
  std::unique_ptr<TUserAccess> FUser;
  IntfPtr<TClientPluginBase> FPlugin;
  std::unique_ptr<TdmPluginQVNWMMain> FMainDm;
  std::unique_ptr<TdmPluginNWMCalculations> FDm;
  TAccessFixture F;
};

// Each source is rendered as its English caption followed by its template sources as "number
// identifier". Resetting FDm removes the claims source, so the sources live and die with the data
// module.
TEST_F(NWMReportSourcesTest, SourcesCarryTheirTemplateSourcesAndGoWithTheModule) {
  QStringList sources;
  for (const TGUID& id : {Contracts, Persons, ContLists, ContractsSingle, Claims, Invoices}) {
    const TReportingPlugin* source = TReportingPlugin::FindSource(id);
    ASSERT_NE(source, nullptr);
    QStringList templates;
    for (const TReportTemplateSource& t : source->TemplateSources()) templates << QStringLiteral("%1 %2").arg(t.Number).arg(t.Identifier);
    sources << source->Caption(QStringLiteral("en")) + QStringLiteral(": ") + templates.join(u',');
  }
  EXPECT_EQ(sources, (QStringList{"Contract accounts: 4001 0,4003 1", "Persons: 4000 0,4002 1,4000 2",
                                  "Contractlists: 4010 0,4011 4011,4012 4012,4013 4013", "Contracts: 4010 0,4011 4011,4012 4012,4013 4013",
                                  "Claims: 4012 0,4012 1", "Premium invoices: 4020 0,4020 1"}));
  FDm.reset();
  EXPECT_EQ(TReportingPlugin::FindSource(Claims), nullptr);
  // Without the modes the contract-account and persons sources are not offered.
  SetInstallationPluginModes(TNWMPluginModeSet{nwmPersons});
  // FDm has already been reset. FMainDm is now reset too, and both are created anew under the
  // reduced mode set.
  FMainDm.reset();
  FMainDm = std::make_unique<TdmPluginQVNWMMain>(FPlugin.get());
  FDm = std::make_unique<TdmPluginNWMCalculations>(FPlugin.get());
  EXPECT_EQ(TReportingPlugin::FindSource(Contracts), nullptr);
  EXPECT_NE(TReportingPlugin::FindSource(Persons), nullptr);
  EXPECT_NE(TReportingPlugin::FindSource(Claims), nullptr);
}

// Ben's downline is read as a tree through bossid. It is opened once here and handed to a single
// case through DownlineRS.
TEST_F(NWMReportSourcesTest, HandlersFillTheExampleTemplatesFromTheReportParameters) {
  // The persons form hands the downline it shows: the person and those below, read as a tree.
  TQVRecordSet downline(db(), QStringLiteral("nwm_persons_downline"));
  downline.SetParentField(QStringLiteral("bossid"));
  downline.RootFilters().AddFilter(QStringLiteral("adressid"), F["Ben"]);
  downline.Open();
  // The slots show from as 00:00:00.000 and to as 23:59:59.999 on the given days. The persons
  // statement also gets 2026-12-31 23:59:59.999 in slot 15.1.
  const TDateTime from = EncodeDate(2026, 1, 1), to = EncodeDate(2026, 1, 31);
  // Negative ids (-7, -2) reach the queries as Null, and unset dates reach them as "nodate". An
  // empty Slots string goes with an empty Positions list. A null Csv skips the CSV check, while an
  // empty one expects empty output.
  const struct {
    const char* Case;
    TGUID Source;
    const char* TemplateSource;
    std::function<void(TdmPluginNWMCalculations::TReportParameters&)> Set;
    QList<QPair<int, int>> Positions;
    const char* Slots;
    const char* Csv;
    const char* Addressed = nullptr;  // a statement's recipients: the first line of each address block
  } cases[] = {
      {"contract statement", Contracts, "0",
       [&](auto& P) { P.ProductDBID = F["K1"], P.FromDate = from, P.ToDate = to; },
       {{0, 0}, {0, 1}, {1, 1}, {2, 2}, {3, 1}, {4, 1}, {5, 1}, {8, 0}, {9, 0}, {10, 2}},
       "0.0=K1 0.1=- 1.1=2026-01-01 00:00:00.000 2.2=2026-01-31 23:59:59.999 3.1=2026-01-01 00:00:00.000 4.1=2026-01-01 00:00:00.000 "
       "5.1=2026-01-01 00:00:00.000 8.0=Nordstern 9.0=Nordstern 10.2=2026-01-31 23:59:59.999",
       "\"Contract\",\"Customer\",\"Date\",\"Text\",\"Amount\"\n\"K1\",\"Cust1\",\"02/01/2026\",\"Fee\",\"-12.50\"\n"
       "\"K1\",\"Cust1\",\"20/01/2026\",\"Premium\",\"200.00\"\n"},
      {"contract statement without contract or dates", Contracts, "0",
       [&](auto& P) { P.ProductDBID = -7, P.ProductTypeDBID = -2; },
       {{0, 0}, {0, 1}, {1, 1}, {1, 2}},
       "0.0=- 0.1=- 1.1=nodate 1.2=nodate", nullptr},
      {"single booking", Contracts, "1",
       [&](auto& P) { P.ProductDBID = F["K1"], P.ProductAccountDBID = F["CB3"]; },
       {{0, 0}, {1, 0}, {2, 0}, {3, 0}},
       "0.0=K1 1.0=CB3 2.0=Nordstern 3.0=Nordstern",
       "\"Contract\",\"Customer\",\"Date\",\"Text\",\"Amount\"\n\"K1\",\"Cust1\",\"01/03/2026\",\"Later\",\"5.00\"\n"},
      {"persons statement", Persons, "0",
       [&](auto& P) { P.AddressID = F["Ben"], P.FromDate = from, P.ToDate = to; },
       {{1, 0}, {1, 1}, {2, 1}, {3, 0}, {13, 1}, {15, 0}, {15, 1}, {20, 1}, {23, 0}},
       "1.0=2026-01-01 00:00:00.000 1.1=2026-01-31 23:59:59.999 2.1=2026-01-01 00:00:00.000 3.0=Nordstern 13.1=2026-01-31 23:59:59.999 "
       "15.0=2026-01-01 00:00:00.000 15.1=2026-12-31 23:59:59.999 20.1=2026-01-31 23:59:59.999 23.0=2026-01-01 00:00:00.000",
       "\"Date\",\"Contract\",\"Customer\",\"Text\",\"Amount\"\n\"05/01/2026\",\"K3\",\"Cust3\",\"Commission K3\",\"50.00\"\n"
       "\"20/01/2026\",\"K1\",\"Cust1\",\"Commission K1\",\"100.00\"\n",
       "Ben"},
      {"account list without dates", Persons, "2",
       [&](auto& P) { P.AddressID = F["Ben"]; },
       {{1, 0}, {15, 1}}, "1.0=nodate 15.1=nodate",
       "\"Number\",\"Name\",\"First name\",\"Commissions\",\"Payouts\",\"Balance\"\n\"\",\"Ben\",\"\",\"180.00\",\"0.00\",\"180.00\"\n"
       "\"Total\",\"\",\"\",\"180.00\",\"0.00\",\"180.00\"\n"},
      // The address module's partners (Anna, Ben) and the persons module's (the others of the assignment).
      {"persons of the selling-partner assignment", Persons, "0",
       [&](auto& P) { P.AddressID = -1, P.AddressAssignmentID = -3, P.DealerAssignmentID = -1, P.FromDate = EncodeDate(2027, 1, 1); },
       {}, "", "", "Anna,Ben,Carl,Dora,Paul,Quinn"},
      {"persons of an address assignment", Persons, "0", [&](auto& P) { P.AddressAssignmentID = F.OtherType, P.FromDate = EncodeDate(2027, 1, 1); },
       {}, "", "", "Xaver"},
      {"downline handed over, no to-date", Persons, "1",
       [&](auto& P) { P.AddressID = F["Ben"], P.DownlineRS = &downline; },
       {{4, 0}, {2, 1}, {5, 0}, {6, 0}}, "4.0=Ben 2.1=- 5.0=Nordstern 6.0=Nordstern",
       "\"Name\",\"First name\",\"Balance\"\n\"Ben\",\"\",\"180.00\"\n\"Carl\",\"\",\"0.00\"\n"},
      {"a downline read whole, its partners' parent links in a cycle", Persons, "1", [&](auto& P) { P.AddressID = F["Paul"]; },
       {}, "", "\"Name\",\"First name\",\"Balance\"\n\"Paul\",\"\",\"0.00\"\n\"Quinn\",\"\",\"0.00\"\n"},
  };
  // Parameters are reset per case, so nothing carries over from the case before. Csv runs the
  // report first, and only then are the queries' filter slots read.
  for (const auto& c : cases) {
    Params() = {};
    c.Set(Params());
    const auto run = Run(c.Source, QLatin1String(c.TemplateSource));
    const QString csv = run->Csv();
    EXPECT_EQ(Slots(*run, c.Positions), QString::fromUtf8(c.Slots)) << c.Case;
    if (c.Csv) EXPECT_EQ(csv, QString::fromUtf8(c.Csv)) << c.Case;
    if (!c.Addressed) continue;
    QStringList addressed;
    bool inBlock = false;
    // A recipient is taken from the first cell of the first band-0 text line that follows a line
    // of another kind.
    for (const TReportLine& line : run->Lines()) {
      const bool block = line.Kind == TReportLine::Text && line.Band == 0;
      if (block && !inBlock) addressed << line.Cells.value(0);
      inBlock = block;
    }
    EXPECT_EQ(addressed.join(u','), QLatin1String(c.Addressed)) << c.Case;
  }
  // The statements' variables are the dates without their time; empty ones stay empty.
  Params() = {};
  // A from-date at noon still yields 2026-01-01 as the FROMDATE variable. The unset to-date gives
  // an invalid TODATE.
  Params().FromDate = from + 0.5;
  const auto run = Run(Persons, QStringLiteral("0"));
  run->Csv();
  EXPECT_EQ(run->Variables(4000).value(QStringLiteral("FROMDATE")).toDate(), QDate(2026, 1, 1));
  EXPECT_FALSE(run->Variables(4000).value(QStringLiteral("TODATE")).toDate().isValid());
}

// A given order is kept as it is. An empty one is replaced by the proposal for that template
// number and query identifier. Some queries, such as "a" of 4001 and every query of 4003, get
// none.
TEST_F(NWMReportSourcesTest, OrdersAreProposedOnlyWhereTheTemplateGivesNone) {
  const struct {
    TGUID Source;
    int Number;
    const char* Query;
    const char* Given;
    const char* Order;
  } cases[] = {
      {Contracts, 4001, "b", "", "valdate,id"}, {Contracts, 4001, "d", "", "valdate,id"}, {Contracts, 4001, "a", "", ""},
      {Contracts, 4003, "b", "", ""},           {Contracts, 4001, "c", "amount", "amount"},
      {Persons, 4000, "b", "", "productid,valdate,id"}, {Persons, 4000, "g", "", "productid,valdate"},
      {Persons, 4000, "h", "", "productid,valdate"},    {Persons, 4002, "b", "", "currencyid,pnumber"},
      {Persons, 4002, "g", "", ""},                     {Persons, 4000, "b", "valdate desc", "valdate desc"},
  };
  for (const auto& c : cases) {
    TReportingPlugin* source = TReportingPlugin::FindSource(c.Source);
    TReportQuery query;
    query.Identifier = QLatin1String(c.Query);
    QString order = QLatin1String(c.Given);
    // The source passes itself as sender and nullptr as the last argument. The proposal is written
    // back into order.
    source->OnCustomOrder(source, c.Number, query, order, nullptr);
    EXPECT_EQ(order, QLatin1String(c.Order)) << c.Number << c.Query << c.Given;
  }
}

// DLV_CONTENT_IDLIST narrows invoices and single contracts to the listed ids. An empty list, a
// list with a non-id part, and a list holding 2.5 all yield no rows at all. A claim without a
// claimant shows its customer, and CL-2 takes its customer from contract K2.
TEST_F(NWMReportSourcesTest, DeliveriesPrintOnlyTheirIdsAndClaimsFindTheirCustomerAndClaimant) {
  const QString none;
  const struct {
    const char* Case;
    TGUID Source;
    const char* TemplateSource;
    QVariantMap Variables;
    QString Csv;
  } cases[] = {
      {"invoices without delivery", Invoices, "1", {},
       "\"Invoice\",\"Contract number\",\"Contract\",\"Amount\"\n\"INV-1\",\"K1\",\"K1\",\"10.00\"\n\"INV-2\",\"K1\",\"K1\",\"10.00\"\n"
       "\"INV-3\",\"K1\",\"K1\",\"10.00\"\n"},
      {"invoices delivered", Invoices, "0", {{"DLV_CONTENT_IDLIST", Ids({"INV-1", "INV-3"})}},
       "\"Invoice\",\"Contract number\",\"Contract\",\"Amount\"\n\"INV-1\",\"K1\",\"K1\",\"10.00\"\n\"INV-3\",\"K1\",\"K1\",\"10.00\"\n"},
      {"an empty delivery", Invoices, "1", {{"DLV_CONTENT_IDLIST", none}}, "\"Invoice\",\"Contract number\",\"Contract\",\"Amount\"\n"},
      {"a spoilt delivery", Invoices, "1", {{"DLV_CONTENT_IDLIST", Ids({"INV-1"}) + ",1 OR 1=1"}},
       "\"Invoice\",\"Contract number\",\"Contract\",\"Amount\"\n"},
      {"a spoilt list of ids", Invoices, "1", {{"DLV_CONTENT_IDLIST", QVariantList{F["INV-2"], 2.5}}},
       "\"Invoice\",\"Contract number\",\"Contract\",\"Amount\"\n"},
      {"contracts of a delivery", ContractsSingle, "0", {{"DLV_CONTENT_IDLIST", Ids({"K2", "K4"})}},
       "\"Contract\",\"Customer\",\"Sales person\",\"Premium\"\n\"K2\",\"Cust2\",\"Carl\",\"\"\n\"K4\",\"Cust4\",\"\",\"\"\n"},
      {"a contract list ignores deliveries", ContLists, "0", {{"DLV_CONTENT_IDLIST", Ids({"K2"})}},
       "\"Contract\",\"Customer\",\"Sales person\",\"Premium\"\n\"K1\",\"Cust1\",\"Ben\",\"\"\n\"K2\",\"Cust2\",\"Carl\",\"\"\n"
       "\"K3\",\"Cust3\",\"Dora\",\"\"\n\"K4\",\"Cust4\",\"\",\"\"\n\"K5\",\"Cust5\",\"\",\"\"\n"},
      {"claim with customer, no claimant", Claims, "0", {{"DLV_CONTENT_IDLIST", Ids({"CL-1"})}},
       "\"Claim\",\"Total\",\"Contract\"\n\"CL-1\",\"0.00\",\"K1\"\n|\"Customer\"\n\"Cust1\"\n|\"Claimant\"\n\"Cust1\"\n"},
      {"claim without customer", Claims, "1", {{"DLV_CONTENT_IDLIST", Ids({"CL-2"})}},
       "\"Claim\",\"Total\",\"Contract\"\n\"CL-2\",\"0.00\",\"K2\"\n|\"Customer\"\n\"Cust2\"\n|\"Claimant\"\n\"Cust2\"\n"},
      {"claim with claimant", Claims, "0", {{"DLV_CONTENT_IDLIST", Ids({"CL-3"})}},
       "\"Claim\",\"Total\",\"Contract\"\n\"CL-3\",\"0.00\",\"K3\"\n|\"Customer\"\n\"Cust3\"\n|\"Claimant\"\n\"Cust4\"\n"},
  };
  // The claim, its customer and its claimant are top bands: a table each.
  for (const auto& c : cases) EXPECT_EQ(Run(c.Source, QLatin1String(c.TemplateSource), c.Variables)->CsvTables().join(u'|'), c.Csv) << c.Case;

  // A data source or field the run lacks reads 0: the look-ups fall back, then find nobody.
  TReportingPlugin* claims = TReportingPlugin::FindSource(Claims);
  // A run is not given here (nullptr), so the query named "Customer" is filtered by 0.
  TReportQuery customer;
  customer.Name = QStringLiteral("Customer");
  claims->OnCustomFilter(claims, 4012, customer, nullptr);
  ASSERT_EQ(customer.Filters.Count(), 1);
  EXPECT_EQ(customer.Filters[0].Value.toLongLong(), 0);
  TReportQuery other;
  other.Name = QStringLiteral("Customer");
  claims->OnCustomFilter(claims, 4013, other, nullptr);  // a number the source does not know is left alone
  EXPECT_EQ(other.Filters.Count(), 0);
}

// The handler stands in for the print engine: each run is painted to a numbered PDF in the
// temporary directory and its path is recorded.
TEST_F(NWMReportSourcesTest, ADesignerFormPrintsItsContractThroughItsSchemasTemplateSource) {
  QTemporaryDir dir;
  QStringList printed;
  SetReportPrintHandler([&](TReportRun& ARun, int AAction) {
    EXPECT_EQ(AAction, raPrint);
    const QString file = dir.filePath(QStringLiteral("print%1.pdf").arg(printed.size()));
    QPdfWriter writer(file);
    ARun.Paint(writer);
    printed << file;
  });
  // A second template of the single-contract source with number 4011, named Policy, for the
  // named-template case.
  TReportTemplate single = *TReportTemplates::FindActive(db(), ContLists, 4010);
  single.ID = -1;
  single.SourceID = ContractsSingle.toString();
  single.Number = 4011;
  single.Name = QStringLiteral("Policy");
  TReportTemplates::Save(db(), single);
  // Rows are ordered by pnumber, so row 1 counts from 0 and is K2. The printed text must therefore
  // show K2 alone.
  TQVRecordSet contracts(db(), QStringLiteral("insurance_productfields"));
  contracts.AddOrder(QStringLiteral("pnumber"));
  contracts.Open();
  TQVRecordSet credit(db(), QStringLiteral("insurance_productfields_credit"));  // report number 0
  credit.Open();
  TQVRecordSet other(db(), QStringLiteral("finance_productfields"));  // 4013: a template source without template
  other.Open();
  // Set to 7 beforehand, the row number ends as 1, the value the last call passed.
  Params().SingelContractRecNo = 7;
  const struct {
    const char* Case;
    TQVCustomRecordSet* RecordSet;
    const char* Template;
    bool Printed;
  } cases[] = {
      {"no record set", nullptr, "", false},
      {"a schema without report number", &credit, "", false},
      {"no active template", &other, "", false},
      {"a template name nobody has", &contracts, "Other", false},
      {"the first active template", &contracts, "", true},
      {"the named template", &contracts, "Policy", true},
  };
  // The record set pointer is cleared after every call, whether the call printed or not. Only the
  // first-template and named-template cases print.
  for (const auto& c : cases) {
    EXPECT_EQ(FDm->PrintContractReport(c.RecordSet, 1, QLatin1String(c.Template)), c.Printed) << c.Case;
    EXPECT_EQ(Params().SingelContractRecordSet, nullptr) << c.Case;
  }
  EXPECT_EQ(Params().SingelContractRecNo, 1);  // the row number keeps its last value
  ASSERT_EQ(printed.size(), 2);
  QProcess pdftotext;
  pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), printed.last(), QStringLiteral("-")});
  // Waits up to 30 seconds for pdftotext before reading its output.
  pdftotext.waitForFinished(30000);
  const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput());
  EXPECT_TRUE(text.contains(u"K2") && !text.contains(u"K1") && !text.contains(u"K3")) << text.toStdString();  // row 1 alone
  // An error of the engine passes on, and the record set is cleared all the same.
  SetReportPrintHandler({});
  // With no print handler set, the call throws, and SingelContractRecordSet must still be cleared
  // afterwards.
  EXPECT_THROW(FDm->PrintContractReport(&contracts, 0, QString()), Exception);
  EXPECT_EQ(Params().SingelContractRecordSet, nullptr);
}

// Names match regardless of case, as report_addressid shows. 9007199254740993 is 2^53 + 1, which
// no double holds exactly, so the id must keep every digit. An empty date sets MinDateTime. A
// decimal id, a dotted date, an unknown name and DownlineRS are rejected.
TEST_F(NWMReportSourcesTest, ReportParametersAreSetByTheirPublishedNames) {
  const struct {
    const char* Name;
    const char* Value;
    bool Ok;
  } cases[] = {
      {"Report_ProductDBID", "9007199254740993", true}, {"report_addressid", "-5", true},  {"Report_FromDate", "2026-02-03", true},
      {"Report_ToDate", "", true},                      {"Report_ProductTypeDBID", "1.5", false}, {"Report_FromDate", "03.02.2026", false},
      {"Report_Nothing", "1", false},                   {"Report_DownlineRS", "1", false},
  };
  // Each failure fills error and each success leaves it empty. A rejected value leaves the
  // parameter unchanged, so FromDate still holds 2026-02-03 at the end.
  for (const auto& c : cases) {
    QString error;
    EXPECT_EQ(FDm->SetReportParameter(QLatin1String(c.Name), QLatin1String(c.Value), error), c.Ok) << c.Name << c.Value;
    EXPECT_EQ(error.isEmpty(), c.Ok) << error.toStdString();
  }
  EXPECT_EQ(Params().ProductDBID, Q_INT64_C(9007199254740993));
  EXPECT_EQ(Params().AddressID, -5);
  EXPECT_EQ(Params().FromDate, EncodeDate(2026, 2, 3));
  EXPECT_EQ(Params().ToDate, MinDateTime);
}

}  // namespace
