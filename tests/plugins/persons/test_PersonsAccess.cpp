// Row-level access of persons, customers, contracts, the journal and the rows that belong to a contract:
// which rows each user sees under his granted filters, through every kind of read.
#include "plugins/src/persons/_CVBRestAPIDatabaseClaimsTableDetailHandler.h"
#include "plugins/src/persons/_dmPluginQVNWMMain.h"

#include "host/framework/ClientPluginBase.h"
#include "host/framework/CVBDynamicACLFilter.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/HostMainInterface.h"
#include "host/framework/HostRegistries.h"
#include "host/framework/HostSession.h"
#include "host/framework/NWMPluginMode.h"
#include "host/framework/RestDetailHandler.h"
#include "host/framework/RestService.h"
#include "host/framework/SettingsStore.h"
#include "host/framework/UserAccess.h"

#include "host/data/AccessScope.h"
#include "host/data/BackgroundJobGroup.h"
#include "host/data/ClientSQL.h"
#include "host/data/QVRecordSet.h"
#include "host/rtl/Clock.h"

#include "support/AccessFixture.h"
#include "support/TestDatabase.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

#include <thread>

void PrintTo(const QString& AText, std::ostream* AOut) { *AOut << '"' << AText.toStdString() << '"'; }

namespace {

const TGUID PersonsModule{"{14003704-5069-4B18-AA23-A71F76B231C2}"};

bool WaitFor(const bool& ADone) {
  for (int i = 0; i < 30000 && !ADone; ++i) {
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return ADone;
}

class PersonsAccessTest : public ::testing::Test {
protected:
  void SetUp() override {
    TestDatabase::EnsureApplication();
    HostClock::setFixed(EncodeDate(2026, 3, 1));
    FTestDb = std::make_unique<TestDatabase>(THostSession::CatalogueFiles());
    FRegistries = std::make_unique<THostRegistries>();
    FMain = IntfPtr<THostMainInterface>(NewInterfaced<THostMainInterface>());
    SetHostMainInterface(FMain.get());
    SetHostDatabase(&db());
    F = TAccessFixture::Fill(db());
    TCVBDynamicACLFilter::Install(db());
    {
      TSystemAccessScope seeding;  // the first user, written before anybody logs in
      FAdmin = std::make_unique<TUserAccess>(db(), TUserAccess::EnsureUser(db(), QStringLiteral("admin")));
    }
    TUserAccess::SetCurrent(FAdmin.get());
    FPlugin = IntfPtr<TClientPluginBase>(NewInterfaced<TClientPluginBase>(PersonsModule.toString(), nullptr, nullptr, true));
    Create(true);
  }
  void TearDown() override {
    FDm.reset();
    FPlugin.reset();
    TUserAccess::SetCurrent(nullptr);
    FAdmin.reset();
    db().SetAccessFilterHook({});
    SetHostDatabase(nullptr);
    SetHostMainInterface(nullptr);
    FMain.reset();
    FRegistries.reset();
    FTestDb.reset();
    HostClock::reset();
  }
  TDatabase& db() { return FTestDb->db(); }
  void Create(bool AEnterprise) {
    FDm.reset();
    TNWMPluginModeSet modes{nwmFinanceCalculations, nwmPersons};
    if (AEnterprise) modes.Include(nwmEnterpriseACL);
    SetInstallationPluginModes(modes);
    FDm = std::make_unique<TdmPluginQVNWMMain>(FPlugin.get());
    FDm->SetSellingPartnerAssignmentDBID(F.SellingPartner);
  }
  // A new user with that address (a name of the fixture, or none), those filters and lists.
  qint64 User(const QString& AAddress, const QStringList& AFilters, const QStringList& AAgencies = {},
              const QStringList& ASocieties = {}) {
    TSystemAccessScope setup;  // an administrator adds him
    const qint64 user = TUserAccess::AddUser(db(), QStringLiteral("user%1").arg(++FUsers), false);
    // He reads every table the filters narrow (the tables' read rights); the filters decide which rows.
    const TGUID persons("{14003704-5069-4B18-AA23-A71F76B231C2}"), calculation("{0D40BB37-C17D-446B-A3A1-D302A5B5356D}");
    for (int right : {1, 3, 4, 6, 11}) TUserAccess::Grant(db(), user, persons, right);
    TUserAccess::Grant(db(), user, calculation, 101);
    TUserAccess::Grant(db(), user, TGUID("{5C3A6E1D-8B2F-4C7A-9E41-2D6F0B8A7C15}"), 101);
    TUserAccess::Grant(db(), user, TGUID("{FBDE4E2E-A1D4-441A-B7A0-F49E10024941}"), 100);
    if (!AAddress.isEmpty()) TUserAccess::SetAddressID(db(), user, F[AAddress]);
    for (const QString& ident : AFilters) {
      const auto* filter = Filter(ident);
      TUserAccess::GrantFilter(db(), user, filter->Module(), filter->RightID());
    }
    for (const QString& agency : AAgencies) Insert(QStringLiteral("nwm_person_acl_agency"), F[AAddress], QStringLiteral("agencyid"), F[agency]);
    for (const QString& society : ASocieties)
      Insert(QStringLiteral("nwm_person_acl_society"), F[AAddress], QStringLiteral("societyid"), F[society]);
    return user;
  }
  void Insert(const QString& ATable, qint64 AUserAddress, const QString& AField, qint64 AID, TDatabase* ADatabase = nullptr) {
    TClientSQL sql(ADatabase ? *ADatabase : db(), ATable, csaInsert);
    sql.AddField(QStringLiteral("useraddressid"), AUserAddress);
    sql.AddField(AField, AID);
    sql.Execute();
  }
  const TCVBDynamicACLFilter* Filter(const QString& AIdentifier) const {
    for (const auto& filter : FDm->ACLFilters())
      if (filter->Identifier() == AIdentifier) return filter.get();
    ADD_FAILURE() << "no filter " << AIdentifier.toStdString();
    return nullptr;
  }
  // The fixture names of the rows a record set reads in the calling thread's scope.
  QStringList Visible(const QString& ASchema, const QString& AKey = QStringLiteral("id")) {
    TQVRecordSet rs(db(), ASchema);
    rs.SetSelectFields({AKey});
    rs.Open();
    return Names(rs, AKey);
  }
  // Ids are per table: contracts are named K.., journal rows J.., addresses otherwise.
  QStringList Names(TQVCustomRecordSet& ARs, const QString& AKey = QStringLiteral("id")) const {
    const QString schema = ARs.SchemaName();
    const QString prefix = schema.startsWith(u"nwm_products") ? QStringLiteral("K") : schema.startsWith(u"crm_actions") ? QStringLiteral("J") : QString();
    QStringList names;
    for (ARs.First(); !ARs.Eof(); ARs.Next()) {
      QString name = QStringLiteral("?");
      for (auto it = F.Id.cbegin(); it != F.Id.cend(); ++it)
        if (it.value() == ARs.AsInteger(AKey) && (prefix.isEmpty() ? !QRegularExpression(QStringLiteral("^[KJ]\\d$")).match(it.key()).hasMatch()
                                                                    : it.key().startsWith(prefix)))
          name = it.key();
      names << name;
    }
    names.sort();
    return names;
  }
  QStringList All(const QString& APrefix) const {
    QStringList names;
    for (auto it = F.Id.cbegin(); it != F.Id.cend(); ++it)
      if (QRegularExpression(QStringLiteral("^%1\\d$").arg(APrefix)).match(it.key()).hasMatch()) names << it.key();
    names.sort();
    return names;
  }
  QStringList AllAddresses() const {
    QStringList names;
    for (auto it = F.Id.cbegin(); it != F.Id.cend(); ++it)
      if (!QRegularExpression(QStringLiteral("^[KJ]\\d$")).match(it.key()).hasMatch()) names << it.key();
    names.sort();
    return names;
  }
  static QStringList Sorted(QStringList AList) {
    AList.sort();
    return AList;
  }

  std::unique_ptr<TestDatabase> FTestDb;
  std::unique_ptr<THostRegistries> FRegistries;
  IntfPtr<THostMainInterface> FMain;
  std::unique_ptr<TUserAccess> FAdmin;
  IntfPtr<TClientPluginBase> FPlugin;
  std::unique_ptr<TdmPluginQVNWMMain> FDm;
  TAccessFixture F;
  int FUsers = 0;
};

TEST_F(PersonsAccessTest, UsersSeeTheRowsTheirGrantedFiltersLetThrough) {
  const QStringList all = {QStringLiteral("*")};
  const struct {
    const char* Case;
    bool Enterprise;
    const char* Address;
    QStringList Filters, Agencies, Societies;
    QStringList Addresses, Contracts, Journal;  // "*": every row
  } cases[] = {
      {"nothing granted", true, "Anna", {}, {}, {}, all, all, all},
      {"downline holds its owner, not another type and those below him", true, "Anna", {"DOWNLINEACL"}, {}, {},
       {"Anna", "Ben", "Carl", "Soc1", "Soc2"}, all, {}},
      {"enterprise filters are inactive without enterprise mode", false, "Anna", {"DOWNLINEACL", "BROKERCONTRACTACL"}, {}, {}, all, all, all},
      {"inclusive filters widen each other", true, "Anna", {"DOWNLINEACL", "DOWNLINECUSTACL", "OWNCONTRACTCUSTACL"}, {}, {},
       {"Anna", "Ben", "Carl", "Cust1", "Cust2", "Soc1", "Soc2"}, all, {"J1", "J2"}},
      {"always-active filters apply without enterprise mode; a user sees his own address", false, "Ben",
       {"OWNCONTRACTCUSTACL", "DOWNLINEACL", "SALESPERSONCONTRACTACL"}, {}, {}, {"Ben", "Cust1", "Soc1", "Soc2"}, {"K1"}, {"J1"}},
      {"societies", true, "Anna", {"PERSONCONTRACTSOCIETY", "CONTRACTSOCIETY"}, {}, {"Soc1"}, {"Anna", "Cust1", "Cust3", "Soc1", "Soc2"}, {"K1", "K3"},
       {"J1"}},
      {"agencies", true, "Anna", {"PERSONCONTRACTAGENCY", "CONTRACTAGENCY"}, {"Agy1"}, {}, {"Agy1", "Anna", "Cust1", "Cust3", "Soc1", "Soc2"}, {"K1"},
       {"J1"}},
      {"an AND filter narrows the inclusive ones", true, "Anna",
       {"OWNCONTRACTACL", "SALESPERSONCONTRACTACL", "CONTRACTAGENCY", "CONTRACTSOCIETY"}, {"Agy1", "Agy2"}, {"Soc1"}, all, {"K1", "K3"}, all},
      {"an empty agency list lets nothing through an AND filter", true, "Ben", {"SALESPERSONCONTRACTACL", "CONTRACTAGENCYEXCL"}, {}, {},
       all, {}, all},
      // The journal filter lets J2 through, but J2 is the journal of Cust2, whom Carl does not see.
      {"recruiter and journal", false, "Carl", {"RECRUITERCONTRACTACL", "RECRUITERCONTRACTCUSTACL", "SALESPERSONJOURNALIFPOLACL"}, {}, {},
       {"Carl", "Cust1", "Soc1", "Soc2"}, {"K1"}, {}},
      {"a broker's employee sees the broker's customers", true, "Mia", {"BROKERCONTRACTCUSTACL", "BROKERCONTRACTACL"}, {}, {},
       {"Cust1", "Mia", "Soc1", "Soc2"}, {}, {"J1"}},
      {"an address naming no broker sees no customer without broker", true, "Nora", {"BROKERCONTRACTCUSTACL"}, {}, {}, {"Nora", "Soc1", "Soc2"}, all,
       {}},
      // A reader of contracts sees their insurers whatever his address filters say.
      {"a user without address sees nobody's rows", true, "",
       {"DOWNLINEACL", "OWNCONTRACTCUSTACL", "RECRUITERCONTRACTCUSTACL", "OWNCONTRACTACL", "SALESPERSONCONTRACTACL", "RECRUITERCONTRACTACL",
        "BROKERCONTRACTACL", "SALESPERSONJOURNALIFPOLACL"},
       {}, {}, {"Soc1", "Soc2"}, {}, {}},
      {"a boss cycle ends", true, "Paul", {"DOWNLINEACL"}, {}, {}, {"Paul", "Quinn", "Soc1", "Soc2"}, all, {}},
  };
  const auto expand = [&](const QStringList& AExpected, const QStringList& AAll) { return AExpected == QStringList{"*"} ? AAll : Sorted(AExpected); };
  const QStringList details = {QStringLiteral("Mia"), QStringLiteral("Nora")};
  // A payout of each person: payouts follow their person's access (a payout export, a statement).
  const QStringList persons = {"Anna", "Ben", "Carl", "Dora", "Paul", "Quinn", "Xaver"};
  for (const QString& person : persons) {
    TClientSQL payout(db(), QStringLiteral("nwm_payoutrecords"), csaInsert);
    payout.AddField(QStringLiteral("addressid"), F[person]);
    payout.AddField(QStringLiteral("amount"), 100.0);
    payout.Execute();
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    if (FDm->RunMode().Contains(nwmEnterpriseACL) != c.Enterprise) Create(c.Enterprise);
    const qint64 user = User(QLatin1String(c.Address), c.Filters, c.Agencies, c.Societies);
    TUserAccessScope scope(db(), user);
    const QStringList addresses = expand(c.Addresses, AllAddresses());
    EXPECT_EQ(Visible(QStringLiteral("adresses")), addresses);
    EXPECT_EQ(Visible(QStringLiteral("nwm_products")), expand(c.Contracts, All(QStringLiteral("K"))));
    EXPECT_EQ(Visible(QStringLiteral("crm_actions")), expand(c.Journal, All(QStringLiteral("J"))));
    // The views showing those tables' rows see the same.
    EXPECT_EQ(Visible(QStringLiteral("nwm_products_allfields")), expand(c.Contracts, All(QStringLiteral("K"))));
    EXPECT_EQ(Visible(QStringLiteral("crm_actions_allfields")), expand(c.Journal, All(QStringLiteral("J"))));
    QStringList shownDetails;
    for (const QString& name : details)
      if (addresses.contains(name)) shownDetails << name;
    EXPECT_EQ(Visible(QStringLiteral("adrivo_addresses_det")), shownDetails);
    // The sales-partner structure holds the persons of the addresses the user sees.
    QStringList shownPersons;
    for (const char* name : {"Anna", "Ben", "Carl", "Dora", "Paul", "Quinn", "Xaver"})
      if (addresses.contains(QLatin1String(name))) shownPersons << QLatin1String(name);
    EXPECT_EQ(Visible(QStringLiteral("nwm_struct_addressesdata"), QStringLiteral("adressid")), Sorted(shownPersons));
    EXPECT_EQ(Visible(QStringLiteral("nwm_payoutrecords"), QStringLiteral("addressid")), Sorted(shownPersons));
  }
}

// A hidden row stays hidden whatever reads it; the system scope and the logged-in user's scope differ.
TEST_F(PersonsAccessTest, EveryKindOfReadKeepsTheUsersScope) {
  const qint64 user = User(QStringLiteral("Ben"), {QStringLiteral("SALESPERSONCONTRACTACL")});
  TUserAccess ben(db(), user);
  TUserAccess::SetCurrent(&ben);
  EXPECT_EQ(Visible(QStringLiteral("nwm_products")), QStringList{"K1"});
  {
    TSystemAccessScope system;
    EXPECT_EQ(Visible(QStringLiteral("nwm_products")).size(), 5);
  }
  // A grouped read.
  TQVRecordSet grouped(db(), QStringLiteral("nwm_products"));
  grouped.SetSelectFields({QStringLiteral("customerid")});
  grouped.SetGroupFields({QStringLiteral("customerid")});
  grouped.Open();
  EXPECT_EQ(grouped.RecordCount(), 1);
  TQVRecordSet plain(db(), QStringLiteral("nwm_products"));
  plain.SetSelectFields({QStringLiteral("id")});
  plain.Open();
  EXPECT_EQ(Names(plain), QStringList{"K1"});
  // Read again in the system scope, the same record set reads every row, and Ben's again after it.
  {
    TSystemAccessScope system;
    EXPECT_TRUE(plain.CheckForRefresh());
    EXPECT_EQ(plain.RecordCount(), 5);
  }
  EXPECT_TRUE(plain.CheckForRefresh());
  EXPECT_EQ(Names(plain), QStringList{"K1"});
  // A background refresh reads in the scope of the thread that asked for it.
  {
    TSystemAccessScope system;
    TQVRecordSet rs(db(), QStringLiteral("nwm_products"));
    rs.SetSelectFields({QStringLiteral("id")});
    bool done = false;
    rs.OnAfterRefresh = [&](TQVCustomRecordSet*) { done = true; };
    EXPECT_TRUE(rs.CheckForRefresh(rcmBackground));
    ASSERT_TRUE(WaitFor(done));
    EXPECT_EQ(rs.RecordCount(), 5);
  }
  TQVRecordSet background(db(), QStringLiteral("nwm_products"));
  background.SetSelectFields({QStringLiteral("id")});
  bool done = false;
  background.OnAfterRefresh = [&](TQVCustomRecordSet*) { done = true; };
  EXPECT_TRUE(background.CheckForRefresh(rcmBackground));
  ASSERT_TRUE(WaitFor(done));
  EXPECT_EQ(Names(background), QStringList{"K1"});
  // A threaded clone on a thread entered for another user reads that user's rows.
  const qint64 carl = User(QStringLiteral("Carl"), {QStringLiteral("SALESPERSONCONTRACTACL")});
  QStringList cloned, clonedAsLoggedIn;
  std::thread worker([&] {
    {
      TQVCustomRecordSet* clone = background.CreateThreadedClone();
      clone->Open();
      clonedAsLoggedIn = Names(*clone);
      background.DestroyThreadedClone(clone);
    }
    TUserAccessScope scope(db(), carl);
    TQVCustomRecordSet* clone = background.CreateThreadedClone();
    clone->CheckForRefresh();
    cloned = Names(*clone);
    background.DestroyThreadedClone(clone);
  });
  worker.join();
  EXPECT_EQ(clonedAsLoggedIn, QStringList{"K1"});
  EXPECT_EQ(cloned, QStringList{"K2"});
  // A shared copy of the rows cannot serve a filtered table.
  TQVRecordSet cached(db(), QStringLiteral("nwm_products"));
  cached.SetCacheIdentifier(QStringLiteral("{6B1A0F0E-3D0B-4B8C-9B7A-1C2D3E4F5A6B}"));
  EXPECT_THROW(cached.Open(), Exception);
  TUserAccess::SetCurrent(FAdmin.get());
}

// Rows that belong to a contract (its claims and what hangs on a claim, tariffs, products, invoices, state
// history, commissions, journal entries of the contract, its claims and invoices) are seen exactly when the
// contract is, an unmatched invoice by everyone: by record sets (forms, reports, delivery sources) and by the
// REST service, master and details. Ben (sales person of K1) and Carl (of K2).
TEST_F(PersonsAccessTest, RowsOfAContractFollowTheContractsAccess) {
  const auto insert = [&](const QString& ATable, const QVariantMap& AValues) {
    TClientSQL sql(db(), ATable, csaInsert);
    for (auto it = AValues.cbegin(); it != AValues.cend(); ++it) sql.AddField(it.key(), it.value());
    return sql.Execute();
  };
  QHash<QString, qint64> id;  // "<table> <contract>" -> row
  const bool commissions = db().Catalogue().FindSchema(QStringLiteral("nwmgc_commissions")) != nullptr;
  for (const QString k : {QStringLiteral("K1"), QStringLiteral("K2")}) {
    const qint64 claim = insert(QStringLiteral("nwm_claims"), {{QStringLiteral("claimno"), QStringLiteral("C-") + k}, {QStringLiteral("contractid"), F[k]}});
    id.insert(QStringLiteral("nwm_claims ") + k, claim);
    for (const char* table : {"nwm_claimpayments", "nwm_claimwitnesses", "nwm_claimdamagegoods", "nwm_claimcontracts", "nwm_claimaccountingtotals"})
      id.insert(QString::fromLatin1(table) + u' ' + k, insert(QLatin1String(table), {{QStringLiteral("claimid"), claim}}));
    for (const char* table : {"nwm_contracttariff", "nwm_contracttypedproducts", "nwm_contractinvoices", "nwm_contractpaymodeperioddata",
                              "nwm_expectedcontractpayments", "nwm_contracttypedproductscoverage"})
      id.insert(QString::fromLatin1(table) + u' ' + k, insert(QLatin1String(table), {{QStringLiteral("contractid"), F[k]}}));
    id.insert(QStringLiteral("nwm_contractstateshistory ") + k,
              insert(QStringLiteral("nwm_contractstateshistory"), {{QStringLiteral("contractid"), F[k]}, {QStringLiteral("contractstateid"), 1}}));
    if (commissions)
      id.insert(QStringLiteral("nwmgc_commissions ") + k, insert(QStringLiteral("nwmgc_commissions"), {{QStringLiteral("contractid"), F[k]}}));
    // What a pass booked on the contract's accounts, and a calculation log line naming the contract.
    for (const char* table : {"nwm_productaccountrecords", "nwm_productbruttorecords"})
      id.insert(QString::fromLatin1(table) + u' ' + k, insert(QLatin1String(table), {{QStringLiteral("productid"), F[k]}}));
    id.insert(QStringLiteral("nwm_calclog ") + k, insert(QStringLiteral("nwm_calclog"), {{QStringLiteral("jumptype"), 1}, {QStringLiteral("jumpid"), F[k]}}));
  }
  // A log line naming nothing cannot be told to be anyone's: only users without filters read it.
  id.insert(QStringLiteral("nwm_calclog none"), insert(QStringLiteral("nwm_calclog"), {{QStringLiteral("jumptype"), 0}, {QStringLiteral("logmessage"), QStringLiteral("Start")}}));
  // An invoice not yet matched to a contract is everyone's to match.
  id.insert(QStringLiteral("nwm_contractinvoices -"), insert(QStringLiteral("nwm_contractinvoices"), {{QStringLiteral("contractno"), QStringLiteral("X-9")}}));
  // Journal entries of a contract, of its claim and of its invoice follow them; the journal entry of the
  // unmatched invoice is everyone's too.
  for (const QString k : {QStringLiteral("K1"), QStringLiteral("K2"), QStringLiteral("-")}) {
    if (k != u"-") {
      id.insert(QStringLiteral("crm_actions ") + k + QStringLiteral(" contract"), insert(QStringLiteral("crm_actions"), {{QStringLiteral("contractid"), F[k]}}));
      id.insert(QStringLiteral("crm_actions ") + k + QStringLiteral(" claim"),
                insert(QStringLiteral("crm_actions"), {{QStringLiteral("claimid"), id.value(QStringLiteral("nwm_claims ") + k)}}));
    }
    id.insert(QStringLiteral("crm_actions ") + k + QStringLiteral(" invoice"),
              insert(QStringLiteral("crm_actions"), {{QStringLiteral("contractinvoiceid"), id.value(QStringLiteral("nwm_contractinvoices ") + k)}}));
  }
  const qint64 ben = User(QStringLiteral("Ben"), {QStringLiteral("SALESPERSONCONTRACTACL")});
  const qint64 carl = User(QStringLiteral("Carl"), {QStringLiteral("SALESPERSONCONTRACTACL")});
  const qint64 open = User(QStringLiteral("Anna"), {});
  const struct {
    qint64 User;
    const char* Name;
    QStringList Visible;  // contracts whose rows the user sees
  } users[] = {{ben, "Ben", {"K1", "-"}}, {carl, "Carl", {"K2", "-"}}, {open, "a user without filters", {"K1", "K2", "-", "none"}}};
  for (const auto& u : users) {
    SCOPED_TRACE(u.Name);
    TUserAccessScope scope(db(), u.User);
    for (auto it = id.cbegin(); it != id.cend(); ++it) {
      const QString table = it.key().section(u' ', 0, 0), contract = it.key().section(u' ', 1, 1);
      SCOPED_TRACE(it.key().toStdString());
      TQVRecordSet rs(db(), table);
      rs.SetSelectFields({QStringLiteral("id")});
      rs.Filters().AddFilter(QStringLiteral("id"), it.value());
      rs.Open();
      EXPECT_EQ(rs.RecordCount(), u.Visible.contains(contract) ? 1 : 0);
    }
  }
  // The REST service: a hidden claim is not found, nor are its details; a visible one shows its payments.
  TCVBRestAPIDatabaseCustomDetailTableHandler::RegisterDetailHandler(TCVBRestAPIDatabaseClaimsTableDetailHandler::ClassRef,
                                                                     QLatin1String(TCVBRestAPIDatabaseClaimsTableDetailHandler::MasterTable));
  TCVBCustomRestService service(db());
  const QByteArray bearer = "Bearer " + TCVBCustomRestService::NewToken(db(), ben).toLatin1();
  const struct {
    const char* Contract;
    const char* Path;
    int Status;
  } requests[] = {{"K1", "", 200}, {"K1", "/details/claim_payments", 200}, {"K2", "", 404}, {"K2", "/details", 404},
                  {"K2", "/details/claim_payments", 404}};
  for (const auto& r : requests) {
    const QString path = QStringLiteral("/api/nwm_claims/%1%2").arg(id.value(QStringLiteral("nwm_claims ") + QLatin1String(r.Contract))).arg(QLatin1String(r.Path));
    SCOPED_TRACE(path.toStdString());
    const TRestResponse answer = service.Handle("GET", path, {}, bearer);
    EXPECT_EQ(answer.Status, r.Status);
    if (r.Status == 200 && QLatin1String(r.Path).endsWith(u"claim_payments")) EXPECT_EQ(answer.Body.value(QStringLiteral("rows")).toArray().size(), 1);
  }
  TCVBRestAPIDatabaseCustomDetailTableHandler::UnRegisterDetailHandler(TCVBRestAPIDatabaseClaimsTableDetailHandler::ClassRef,
                                                                       QLatin1String(TCVBRestAPIDatabaseClaimsTableDetailHandler::MasterTable));
}

// The lists are kept per user: refilled after a change on another connection once the check interval of the
// host clock has passed, and at once when the selling-partner assignment changes.
TEST_F(PersonsAccessTest, ListsAreRefilledAfterChanges) {
  const qint64 user = User(QStringLiteral("Anna"), {QStringLiteral("PERSONCONTRACTAGENCY"), QStringLiteral("DOWNLINEACL")}, {QStringLiteral("Agy1")});
  TUserAccessScope scope(db(), user);
  TUserAccessContext& context = TUserAccess::Current()->Context();
  EXPECT_EQ(FDm->GetUserAgencyList(context), (QList<qint64>{F["Agy1"]}));
  EXPECT_EQ(FDm->GetUserDownlineList(context), (QList<qint64>{F["Anna"], F["Ben"], F["Carl"]}));
  auto other = FTestDb->OpenAnother(FTestDb->Catalogues());
  Insert(QStringLiteral("nwm_person_acl_agency"), F["Anna"], QStringLiteral("agencyid"), F["Agy2"], other.get());
  EXPECT_EQ(FDm->GetUserAgencyList(context).size(), 1);  // checked again only after the interval
  HostClock::setFixed(EncodeDate(2026, 3, 1) + 1.001 / 86400.0);
  EXPECT_EQ(FDm->GetUserAgencyList(context), (QList<qint64>{F["Agy1"], F["Agy2"]}));
  EXPECT_TRUE(Visible(QStringLiteral("adresses")).contains(QStringLiteral("Agy2")));
  // Xaver's type as the selling-partner type: only Anna herself is of it at the top.
  FDm->SetSellingPartnerAssignmentDBID(F.OtherType);
  EXPECT_EQ(FDm->GetUserDownlineList(context), (QList<qint64>{F["Anna"], F["Xaver"]}));
}

// The server has no per-user pages: the agency and society filters answer none.
TEST_F(PersonsAccessTest, TheServerHandsOutNoConfigurationPages) {
  for (const char* ident : {"PERSONCONTRACTSOCIETY", "CONTRACTSOCIETY", "PERSONCONTRACTAGENCY", "CONTRACTAGENCY", "CONTRACTAGENCYEXCL"}) {
    const TCVBDynamicACLFilter* filter = Filter(QLatin1String(ident));
    ASSERT_NE(filter, nullptr);
    EXPECT_TRUE(filter->OnGetUserConfigControl) << ident;
    EXPECT_EQ(filter->UserConfigControl(), nullptr) << ident;
  }
}

}  // namespace
