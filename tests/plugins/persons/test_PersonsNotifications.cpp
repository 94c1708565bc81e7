// Deletion protection of addresses used on contracts, the cascade of deletions and the job requests.
#include "plugins/src/persons/_dmPluginQVNWMMain.h"

#include "host/framework/ClientPluginBase.h"
#include "host/framework/CVBDynamicACLFilter.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/HostMainInterface.h"
#include "host/framework/HostRegistries.h"
#include "host/framework/HostSession.h"
#include "host/framework/QVLookupDataHandlerClient.h"
#include "host/framework/ScriptedMessageService.h"
#include "host/framework/SettingsStore.h"
#include "host/framework/ServerBackgroundJobs.h"
#include "host/framework/UserAccess.h"
#include "host/modules/AdrivoPlugin.h"

#include "host/data/AccessScope.h"
#include "host/data/ClientSQL.h"
#include "host/data/DoubletCheck.h"
#include "host/data/QVRecordSet.h"

#include "support/SellerReads.h"
#include "support/TestDatabase.h"

#include <gtest/gtest.h>

// Lets gtest print QString values in failed expectations as quoted text, since it finds this
// overload by argument lookup on QString.
void PrintTo(const QString& AText, std::ostream* AOut) { *AOut << '"' << AText.toStdString() << '"'; }

namespace {

// Job id that the persons and address changes below are expected to queue; it is compared with
// what TCVBSystemCorePlugin::TakeQueuedJobs returns.
const TGUID TreeDataJob{"{9D680B8F-9151-493D-B507-60EECE9D7CB7}"};
// Job id expected after a claim is inserted with no accounting totals timestamp.
const TGUID ClaimTotalsJob{"{AECA8FC2-3905-493B-8C0B-B07386A7BAC1}"};

// Each test gets a fresh test database, host globals pointing at it, a logged-in tester and the
// persons data module built on a client plugin.
class PersonsNotificationsTest : public ::testing::Test {
protected:
  // The order matters: the database exists before it is made the host database, the ACL filter
  // hook is installed before any user is written, and the data module comes last because it is
  // built on the plugin.
  void SetUp() override {
    TestDatabase::EnsureApplication();
    FTestDb = std::make_unique<TestDatabase>(THostSession::CatalogueFiles());
    FRegistries = std::make_unique<THostRegistries>();
    FMain = IntfPtr<THostMainInterface>(NewInterfaced<THostMainInterface>());
    // The main interface owns the scripted message service; the raw pointer kept here lets tests
    // check which messages were shown.
    auto messages = std::make_unique<TScriptedMessageService>();
    FMessages = messages.get();
    FMain->SetMessages(std::move(messages));
    SetHostMainInterface(FMain.get());
    SetHostDatabase(&db());
    // Installs the dynamic ACL filter hook on the database; TearDown removes it again before the
    // database goes away.
    TCVBDynamicACLFilter::Install(db());
    {
      TSystemAccessScope seeding;  // the first user, written before anybody logs in
      FUser = std::make_unique<TUserAccess>(db(), TUserAccess::EnsureUser(db(), QStringLiteral("tester")));
    }
    // The user must stay alive while it is current, so TearDown clears the current user before
    // freeing it.
    TUserAccess::SetCurrent(FUser.get());
    FPlugin = IntfPtr<TClientPluginBase>(NewInterfaced<TClientPluginBase>(QStringLiteral("{14003704-5069-4B18-AA23-A71F76B231C2}"),
                                                                          nullptr, nullptr, true));
    FDm = std::make_unique<TdmPluginQVNWMMain>(FPlugin.get());
    // With 7 as the selling-partner assignment, a persons row with ptypeid 7 counts as a selling
    // partner in the first test.
    FDm->SetSellingPartnerAssignmentDBID(7);
    // Drains jobs queued while the module was being built, so each test's first expectation sees
    // only what it caused itself.
    TCVBSystemCorePlugin::TakeQueuedJobs();
  }
  // Teardown runs in reverse order of SetUp: the data module goes before its plugin, the current
  // user is cleared before it is freed, and the database goes last because everything else refers
  // to it.
  void TearDown() override {
    FDm.reset();
    FPlugin.reset();
    TUserAccess::SetCurrent(nullptr);
    FUser.reset();
    db().SetAccessFilterHook({});
    SetHostDatabase(nullptr);
    SetHostMainInterface(nullptr);
    FMain.reset();
    FRegistries.reset();
    FTestDb.reset();
  }
  TDatabase& db() { return FTestDb->db(); }
  // Adds each map entry as one field of a single insert; QVariantMap iterates its keys in sorted
  // order. The value returned by Execute is used as the new row's id.
  qint64 Insert(const char* ATable, const QVariantMap& AValues) {
    TClientSQL sql(db(), QLatin1String(ATable), csaInsert);
    for (auto it = AValues.begin(); it != AValues.end(); ++it) sql.AddField(it.key(), it.value());
    return sql.Execute();
  }
  // Runs as the current user, so access rules and deletion refusals apply; a refusal shows up as
  // ESQLEditRefused in the later tests.
  void Delete(const char* ATable, qint64 AID) {
    TClientSQL sql(db(), QLatin1String(ATable), csaDelete);
    sql.Filters().AddFilter(QStringLiteral("id"), AID);
    sql.Execute();
  }
  // Counts under system access, so rows hidden from the current user are still counted; only the
  // id column is read.
  int Count(const char* ATable) {
    TSystemAccessScope all;
    TClientSQL sql(db(), QLatin1String(ATable), csaSelect);
    sql.AddField(QStringLiteral("id"));
    sql.Execute();
    return sql.Rows().size();
  }

  std::unique_ptr<TestDatabase> FTestDb;
  std::unique_ptr<THostRegistries> FRegistries;
  IntfPtr<THostMainInterface> FMain;
  // Not owned: the service belongs to FMain.
  TScriptedMessageService* FMessages = nullptr;
  std::unique_ptr<TUserAccess> FUser;
  IntfPtr<TClientPluginBase> FPlugin;
  std::unique_ptr<TdmPluginQVNWMMain> FDm;
};

TEST_F(PersonsNotificationsTest, DeletionsCascadeAndRequestJobs) {
  // A contract and an address of the same id: deleting the contract leaves the address alone.
  const qint64 address = Insert("adresses", {{"name", "Kim"}});
  // Both tables start empty, so the first address and the first contract get the same id; the
  // assertion makes sure of that, because the check below relies on a cascade keyed by contract id
  // not reaching the address with the same number.
  const qint64 contract = Insert("nwm_products", {{"pnumber", "A"}});
  ASSERT_EQ(address, contract);
  Insert("nwm_contractpaymodeperioddata", {{"contractid", contract}, {"perioddate", 45000.0}});
  Insert("nwm_contracttypedproducts", {{"contractid", contract}});
  // Deleting the contract must take its period data and typed products with it.
  Delete("nwm_products", contract);
  EXPECT_EQ(Count("nwm_contractpaymodeperioddata"), 0);
  EXPECT_EQ(Count("nwm_contracttypedproducts"), 0);
  EXPECT_EQ(Count("adresses"), 1);
  // Deleting a contract queues no job.
  EXPECT_TRUE(TCVBSystemCorePlugin::TakeQueuedJobs().isEmpty());
  // An address goes with its career levels; the tree data is asked for.
  Insert("nwm_personcarreerlevels", {{"addressid", address}});
  // The career level row refers to the address by addressid and must go with it.
  Delete("adresses", address);
  EXPECT_EQ(Count("nwm_personcarreerlevels"), 0);
  // List equality means exactly one tree-data request, not one per deleted row.
  EXPECT_EQ(TCVBSystemCorePlugin::TakeQueuedJobs(), QList<TGUID>{TreeDataJob});
  // Payouts and their account records go together, either way round.
  const qint64 record = Insert("nwm_accountrecords", {{"amount", 10.0}});
  const qint64 payout = Insert("nwm_payoutrecords", {{"accountrecordid", record}});
  // Deleting the payout removes the account record it points to.
  Delete("nwm_payoutrecords", payout);
  EXPECT_EQ(Count("nwm_accountrecords"), 0);
  const qint64 record2 = Insert("nwm_accountrecords", {{"amount", 10.0}});
  Insert("nwm_payoutrecords", {{"accountrecordid", record2}});
  // The other direction: deleting the account record removes the payout that refers to it.
  Delete("nwm_accountrecords", record2);
  EXPECT_EQ(Count("nwm_payoutrecords"), 0);
  // Selling partners: inserted of the selling-partner type, updated, deleted; claims without totals.
  const struct {
    const char* Case;
    std::function<void()> Change;
    QList<TGUID> Jobs;
  } cases[] = {
      {"a selling partner added", [&] { Insert("nwm_persons", {{"adressid", 1}, {"ptypeid", 7}}); }, {TreeDataJob}},
      {"another type added", [&] { Insert("nwm_persons", {{"adressid", 2}, {"ptypeid", 8}}); }, {}},
      {"a person changed", [&] {
         TClientSQL sql(db(), QStringLiteral("nwm_persons"), csaUpdate);
         sql.AddField(QStringLiteral("bossid"), 1);
         sql.Filters().AddFilter(QStringLiteral("adressid"), 2);
         sql.Execute();
       }, {TreeDataJob}},
      {"another type deleted", [&] {
         TClientSQL sql(db(), QStringLiteral("nwm_persons"), csaDelete);
         sql.Filters().AddFilter(QStringLiteral("ptypeid"), 8);
         sql.Execute();
       }, {}},
      {"a selling partner deleted", [&] {
         TClientSQL sql(db(), QStringLiteral("nwm_persons"), csaDelete);
         sql.Filters().AddFilter(QStringLiteral("ptypeid"), 7);
         sql.Execute();
       }, {TreeDataJob}},
      {"a claim without totals", [&] { Insert("nwm_claims", {{"claimno", "S"}, {"lastaccountingtotalcalctsp", QVariant()}}); }, {ClaimTotalsJob}},
      {"a claim with totals", [&] { Insert("nwm_claims", {{"claimno", "T"}, {"lastaccountingtotalcalctsp", 45000.0}}); }, {}},
  };
  // TakeQueuedJobs empties the queue, so each case is checked against only the jobs its own change
  // queued.
  for (const auto& c : cases) {
    c.Change();
    EXPECT_EQ(TCVBSystemCorePlugin::TakeQueuedJobs(), c.Jobs) << c.Case;
  }
}

TEST_F(PersonsNotificationsTest, AnAddressUsedOnAContractIsNotDeleted) {
  const qint64 insured = Insert("adresses", {{"name", "Insured"}});
  const qint64 free = Insert("adresses", {{"name", "Free"}});
  // The contract names the first address as insured person; the second address is on no contract.
  Insert("nwm_products", {{"pnumber", "A"}, {"insuredaddressid", insured}});
  // The server build refuses without a message, asked for one or not (an unexpected dialog would raise).
  EXPECT_FALSE(TQVRecordDependencyHandlerClient::ExecuteAction(db(), QStringLiteral("adresses"), {insured}, true));
  // A list that mixes a used address with a free one is refused as a whole.
  EXPECT_FALSE(TQVRecordDependencyHandlerClient::ExecuteAction(db(), QStringLiteral("adresses"), {insured, free}, false));
  EXPECT_TRUE(FMessages->Shown().isEmpty());
  // The free address alone passes the dependency check.
  EXPECT_TRUE(TQVRecordDependencyHandlerClient::ExecuteAction(db(), QStringLiteral("adresses"), {free}, true));
  // The SQL layer refuses the delete on its own, even when the dependency handler is not asked
  // first.
  EXPECT_THROW(Delete("adresses", insured), ESQLEditRefused);
  EXPECT_EQ(Count("adresses"), 2);
  // The address module's deletion: refused whole, asked for a message or not; a free address goes.
  TAdrivoPlugin addresses(this);
  for (bool message : {true, false}) {
    QString refusedBy;
    // refusedBy receives the label of what blocks the deletion, here the contracts.
    EXPECT_FALSE(addresses.DeleteAddresses({free, insured}, message, &refusedBy)) << message;
    EXPECT_EQ(refusedBy, QStringLiteral("Policen"));
    EXPECT_EQ(Count("adresses"), 2);
  }
  EXPECT_TRUE(FMessages->Shown().isEmpty());
  // With the third argument left out, the free address alone is deleted.
  EXPECT_TRUE(addresses.DeleteAddresses({free}, true));
  EXPECT_EQ(Count("adresses"), 1);
}

// A user who cannot see the contract still cannot delete its customer: the contract would go with it.
TEST_F(PersonsNotificationsTest, ARestrictedUsersDeletionOfACustomerOfAHiddenContractIsRefused) {
  const qint64 customer = Insert("adresses", {{"name", "Customer"}});
  const qint64 owner = Insert("adresses", {{"name", "Owner"}});
  const qint64 other = Insert("adresses", {{"name", "Other"}});
  Insert("nwm_products", {{"pnumber", "A"}, {"customerid", customer}, {"ownerid", owner}});
  // The restricted user's own address is the third one, neither customer nor owner of the
  // contract, so the salesperson contract filter hides the contract from this user.
  const qint64 user = TUserAccess::AddUser(db(), QStringLiteral("restricted"), false);
  TUserAccess::SetAddressID(db(), user, other);
  const TCVBDynamicACLFilter* filter = nullptr;
  // Looks up the salesperson contract filter among the data module's ACL filters by its
  // identifier.
  for (const auto& f : FDm->ACLFilters())
    if (f->Identifier() == u"SALESPERSONCONTRACTACL") filter = f.get();
  ASSERT_NE(filter, nullptr);
  // Switches the filter on for the restricted user through the filter's module and right id.
  TUserAccess::GrantFilter(db(), user, filter->Module(), filter->RightID());
  TUserAccess::Grant(db(), user, TGUID("{5C3A6E1D-8B2F-4C7A-9E41-2D6F0B8A7C15}"), 100);  // may edit addresses
  GrantSellerReads(db(), user);
  // Until the end of the test everything runs as the restricted user; Count still sees all rows
  // because it opens its own system scope.
  TUserAccessScope scope(db(), user);
  TQVRecordSet visible(db(), QStringLiteral("nwm_products"));
  visible.Open();
  // Confirms the contract really is hidden before the deletions are tried.
  EXPECT_EQ(visible.RecordCount(), 0);
  EXPECT_THROW(Delete("adresses", customer), ESQLEditRefused);
  EXPECT_FALSE(TAdrivoPlugin(this).DeleteAddresses({customer}, false));
  // Neither the hidden contract nor any address was removed.
  EXPECT_EQ(Count("nwm_products"), 1);
  EXPECT_EQ(Count("adresses"), 3);
}

// The doublet check of contracts takes right 118; it checks the selected rows of an open list when
// several are selected, else every contract.
TEST_F(PersonsNotificationsTest, TheDoubletCheckComparesContractsAndTakesTheSelection) {
  QList<qint64> id;
  for (const char* number : {"A", "B", "C"}) id << Insert("nwm_products", {{"pnumber", number}});
  TQVRecordSet contracts(db(), QStringLiteral("nwm_products"));
  contracts.AddOrder(QStringLiteral("id"));
  TDoubletCheckSettings settings;
  // The clerk becomes the current user through a local TUserAccess, so the test puts the fixture
  // user back at its end, before the local object is destroyed.
  const qint64 clerk = TUserAccess::AddUser(db(), QStringLiteral("clerk"), false);
  GrantSellerReads(db(), clerk);  // he reads the contracts he checks
  TUserAccess access(db(), clerk);
  TUserAccess::SetCurrent(&access);
  // Without right 118 the settings are refused and the check does nothing.
  EXPECT_FALSE(FDm->GetDoubletCheckSettings(contracts, settings));
  FDm->ExecuteDoubletCheck(&contracts);  // nothing happens
  {
    TSystemAccessScope setup;  // an administrator grants it
    // Right 118 is granted for the plugin's own module id.
    TUserAccess::Grant(db(), clerk, FPlugin->ModuleGUID(), 118);
  }
  ASSERT_TRUE(FDm->GetDoubletCheckSettings(contracts, settings));
  EXPECT_EQ(settings.Schema, QStringLiteral("nwm_products"));
  EXPECT_EQ(settings.CompareFields, (QStringList{"pnumber", "customerid", "societyid", "prtypeid", "startdate"}));
  // The list shows 13 fields; loading the list below proves each of them exists as a contract
  // column.
  EXPECT_EQ(settings.ShownFields.size(), 13);
  // Every shown field is a contract column.
  EXPECT_NO_THROW(TDoubletCheckList(db(), settings).Load());
  // Selected holds row numbers of the id-ordered list. An empty CheckIDs means every contract is
  // checked. A single selected row counts as no selection. The ids come back in row order whatever
  // the order of selection, so rows 2 and 0 give id[0] and id[2]. Rows 7 and -1 lie outside the
  // three rows and are dropped.
  const struct {
    const char* Case;
    bool Open;
    QList<int> Selected;
    QList<qint64> CheckIDs;
  } cases[] = {
      {"closed", false, {}, {}},
      {"open, nothing selected", true, {}, {}},
      {"one selected", true, {1}, {}},
      {"two selected", true, {2, 0}, {id[0], id[2]}},
      {"rows outside the list left out", true, {0, 7, -1, 1}, {id[0], id[1]}},
  };
  for (const auto& c : cases) {
    // A closed list contributes no selection, even if rows are marked.
    if (c.Open) contracts.Open();
    else contracts.Close();
    contracts.SetSelectedRecNos(c.Selected);
    ASSERT_TRUE(FDm->GetDoubletCheckSettings(contracts, settings));
    EXPECT_EQ(settings.CheckIDs, c.CheckIDs) << c.Case;
  }
  // Refreshing the list clears its selection.
  contracts.Refresh();
  EXPECT_TRUE(contracts.SelectedRecNos().isEmpty());
  // Puts the fixture user back before the local clerk access is destroyed, so the current user
  // never points at a freed object.
  TUserAccess::SetCurrent(FUser.get());
}

// The look-up handlers narrow the addresses (or contracts) a look-up offers, from the base record.
TEST_F(PersonsNotificationsTest, LookupHandlersNarrowWhatALookupOffers) {
  QHash<QString, qint64> id;
  for (const char* name : {"Seller", "Dealer", "Owner", "Colleague", "Friend", "Customer", "Child", "Clerk", "Bank"})
    id.insert(QLatin1String(name), Insert("adresses", {{"name", name}}));
  // Two assignment types are created; the selling-partner one replaces the 7 set in SetUp.
  const qint64 bankType = Insert("adr_assignments", {{"descr", "Bank"}});
  FDm->SetSellingPartnerAssignmentDBID(Insert("adr_assignments", {{"descr", "Selling partner"}}));
  Insert("adr_addressassignments", {{"addressid", id["Seller"]}, {"assignmentid", FDm->SellingPartnerAssignmentDBID()}});
  // The dealer gets an assignment that is not the selling-partner one, so handler 0 offers only
  // the seller.
  Insert("adr_addressassignments", {{"addressid", id["Dealer"]}, {"assignmentid", FDm->SellingPartnerAssignmentDBID() + 100}});
  Insert("adr_addressassignments", {{"addressid", id["Bank"]}, {"assignmentid", bankType}});
  // With this address setting, handler 9 offers only the Bank address, the one address holding the
  // Bank assignment.
  HostGlobalSettingsRef().WriteString(QStringLiteral("ADDRESSES"), QStringLiteral("{BAB0CFC9-9650-4B48-94A2-DFA4FA4DC209}"), QStringLiteral("Bank, Other"));
  // The owner's relations of kinds 1 and 6 are both offered by handler 2, but only kind 1 by
  // handler 7. Of the customer's relations, handler 6 offers only the kind-7 child, not the kind-4
  // clerk.
  Insert("adr_relations", {{"addressid", id["Owner"]}, {"relatedaddressid", id["Colleague"]}, {"relationkind", 1}});
  Insert("adr_relations", {{"addressid", id["Owner"]}, {"relatedaddressid", id["Friend"]}, {"relationkind", 6}});
  Insert("adr_relations", {{"addressid", id["Customer"]}, {"relatedaddressid", id["Child"]}, {"relationkind", 7}});
  Insert("adr_relations", {{"addressid", id["Customer"]}, {"relatedaddressid", id["Clerk"]}, {"relationkind", 4}});
  // Only the contract flagged as master contract is offered by handler 16.
  const qint64 master = Insert("nwm_products", {{"pnumber", "M"}, {"ismastercontract", 1}});
  Insert("nwm_products", {{"pnumber", "N"}});
  // The base record carries the field values of the contract being edited; the handlers narrow the
  // look-up from its owner and customer.
  const QVariantMap contract = {{"ownerid", id["Owner"]}, {"customerid", id["Customer"]}};
  const struct {
    int Handler;
    const char* Table;
    QStringList Found;
  } cases[] = {
      {0, "adresses", {"Seller"}},
      {2, "adresses", {"Colleague", "Friend"}},
      {6, "adresses", {"Child"}},
      {7, "adresses", {"Colleague"}},
      {9, "adresses", {"Bank"}},
      {16, "nwm_products", {"M"}},
  };
  // Each handler's filters are added to a fresh record set of the look-up table, built from the
  // contract base record.
  for (const auto& c : cases) {
    TQVRecordSet rs(db(), QLatin1String(c.Table));
    ASSERT_TRUE(TQVLookupDataHandlerClient::SetLookupFilters(FDm->QVLookupDataHandlerClient.Item(c.Handler).Identifier,
                                                              QStringLiteral("nwm_products"), contract, rs.Filters()));
    rs.Open();
    QStringList found;
    // Contracts are named by their number; addresses are mapped back from their id to the test
    // name through the hash.
    for (rs.First(); !rs.Eof(); rs.Next())
      found << (c.Handler == 16 ? rs.AsString(QStringLiteral("pnumber")) : id.key(rs.AsInteger(QStringLiteral("id"))));
    // Sorted so the comparison does not depend on row order.
    found.sort();
    EXPECT_EQ(found, c.Found) << "handler " << c.Handler;
  }
  Q_UNUSED(master);
  // The contact persons are offered on contracts only.
  TDBSchemaFilters filters;
  // Handler 2 refuses a claim as base record and reports it by returning false.
  EXPECT_FALSE(TQVLookupDataHandlerClient::SetLookupFilters(FDm->QVLookupDataHandlerClient.Item(2).Identifier, QStringLiteral("nwm_claims"),
                                                            contract, filters));
}

}  // namespace
