// The contracts form read by a restricted user (the access fixture's organisation): each filter and the
// quick search answer exactly the contracts the user may see, and the look-ups of society and customer
// offer only the addresses he sees.
#include "plugins/src/persons-ui/_frmPluginQVNWMProducts.h"
#include "plugins/src/persons/_dmPluginQVNWMMain.h"

#include "host/data/AccessScope.h"
#include "host/data/QVRecordSet.h"
#include "host/framework/ClientPluginBase.h"
#include "host/framework/CVBDynamicACLFilter.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/HostMainInterface.h"
#include "host/framework/HostRegistries.h"
#include "host/framework/HostSession.h"
#include "host/framework/NWMPluginMode.h"
#include "host/framework/UserAccess.h"
#include "host/rtl/Clock.h"
#include "host/rtl/Variant.h"

#include "support/AccessFixture.h"
#include "support/SellerReads.h"
#include "support/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

// Module identifier under which SetUp creates the client plugin; the data module built on that
// plugin supplies the ACL filters that User grants by identifier.
const TGUID PersonsModule{"{14003704-5069-4B18-AA23-A71F76B231C2}"};

// Each test gets a fresh test database, a fixed clock, the host main interface and database
// registered as globals, and an admin as current user; TearDown undoes all of it in reverse.
class ContractsFormAccessTest : public ::testing::Test {
protected:
  void SetUp() override {
    TestDatabase::EnsureApplication();
    // With the clock fixed at 1 March 2026, any filter that depends on today gives the same result
    // on every run.
    HostClock::setFixed(EncodeDate(2026, 3, 1));
    FTestDb = std::make_unique<TestDatabase>(THostSession::CatalogueFiles());
    FRegistries = std::make_unique<THostRegistries>();
    FMain = IntfPtr<THostMainInterface>(NewInterfaced<THostMainInterface>());
    SetHostMainInterface(FMain.get());
    SetHostDatabase(&db());
    // F keeps the fixture's named ids: F[name] reads one id, and F.Id is walked to map an id back
    // to its name.
    F = TAccessFixture::Fill(db());
    TCVBDynamicACLFilter::Install(db());
    {
      TSystemAccessScope seeding;  // the first user, written before anybody logs in
      FAdmin = std::make_unique<TUserAccess>(db(), TUserAccess::EnsureUser(db(), QStringLiteral("admin")));
    }
    // The admin is current while the plugin and data module are built; each test switches to its
    // restricted user with a TUserAccessScope.
    TUserAccess::SetCurrent(FAdmin.get());
    FPlugin = IntfPtr<TClientPluginBase>(NewInterfaced<TClientPluginBase>(PersonsModule.toString(), nullptr, nullptr, true));
    // The installation's plugin modes are kept here and put back in TearDown, because the set
    // installed on the next line outlives the test.
    FModes = InstallationPluginModes();
    SetInstallationPluginModes({nwmFinanceCalculations, nwmPersons, nwmEnterpriseACL});
    FDm = std::make_unique<TdmPluginQVNWMMain>(FPlugin.get());
    // Tells the data module which fixture row is the selling partner assignment, so sales partners
    // can be resolved for the person filter.
    FDm->SetSellingPartnerAssignmentDBID(F.SellingPartner);
  }
  // Releases in reverse of SetUp: the data module before its plugin, the current user cleared
  // before the admin object goes, the filter hook emptied before the database is unregistered, and
  // the test database last.
  void TearDown() override {
    FDm.reset();
    SetInstallationPluginModes(FModes);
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
  // A user with Anna's address, those filters, agencies and societies.
  qint64 User(const char* ALogin, const QStringList& AFilters, const QStringList& AAgencies, const QStringList& ASocieties) {
    const qint64 user = TUserAccess::AddUser(db(), QLatin1String(ALogin), false);
    // The user is tied to Anna's address; the agency and society rows written below are keyed by
    // that address, so they apply to him.
    TUserAccess::SetAddressID(db(), user, F[QStringLiteral("Anna")]);
    GrantSellerReads(db(), user);  // the contracts form's reads; the filters narrow them
    // Each identifier is matched against the data module's ACL filters and granted through its
    // module and right id; an identifier that matches no filter grants nothing.
    for (const QString& ident : AFilters)
      for (const auto& filter : FDm->ACLFilters())
        if (filter->Identifier() == ident) TUserAccess::GrantFilter(db(), user, filter->Module(), filter->RightID());
    // Writes one row per agency or society into the given ACL table, keyed by useraddressid
    // (Anna's address, not the user id).
    const auto list = [&](const char* ATable, const char* AField, const QString& AName) {
      TClientSQL sql(db(), QLatin1String(ATable), csaInsert);
      sql.AddField(QStringLiteral("useraddressid"), F[QStringLiteral("Anna")]);
      sql.AddField(QLatin1String(AField), F[AName]);
      sql.Execute();
    };
    for (const QString& agency : AAgencies) list("nwm_person_acl_agency", "agencyid", agency);
    for (const QString& society : ASocieties) list("nwm_person_acl_society", "societyid", society);
    return user;
  }
  // Anna, who sees the contracts of her agencies Agy1 and Agy2 and her society Soc1: K1 and K3.
  qint64 RestrictedUser() {
    // Four filter identifiers, the two agencies and one society; the fixture's data gives this
    // combination the contracts K1 and K3.
    return User("anna", {"OWNCONTRACTACL", "SALESPERSONCONTRACTACL", "CONTRACTAGENCY", "CONTRACTSOCIETY"}, {"Agy1", "Agy2"}, {"Soc1"});
  }
  // Maps each row's id back to the fixture name that starts with K; an id without such a name
  // shows as "?", a missing id reads as -1. Sorting makes the comparison ignore row order.
  QStringList Names(const TQVRecordSet& ARows) const {
    QStringList names;
    for (int row = 0; row < ARows.RecordCount(); ++row) {
      const qint64 id = VarToInt64Def(ARows.Value(row, QStringLiteral("id")), -1);
      QString name = QStringLiteral("?");
      for (auto it = F.Id.cbegin(); it != F.Id.cend(); ++it)
        if (it.value() == id && it.key().startsWith(u'K')) name = it.key();
      names << name;
    }
    names.sort();
    return names;
  }

  std::unique_ptr<TestDatabase> FTestDb;
  std::unique_ptr<THostRegistries> FRegistries;
  IntfPtr<THostMainInterface> FMain;
  std::unique_ptr<TUserAccess> FAdmin;
  IntfPtr<TClientPluginBase> FPlugin;
  std::unique_ptr<TdmPluginQVNWMMain> FDm;
  TNWMPluginModeSet FModes;
  TAccessFixture F;
};

TEST_F(ContractsFormAccessTest, EachFilterAnswersOnlyTheUsersContracts) {
  TUserAccessScope scope(db(), RestrictedUser());
  TfrmPluginQVNWMProducts form;
  form.InitializeUIState();
  form.AfterShow(true);
  // Right after the form is shown, before any filter, the list already holds only the user's
  // contracts.
  EXPECT_EQ(Names(form.Products()), (QStringList{"K1", "K3"}));

  TCVBRecordFilterBar& bar = form.FilterBar();
  TContractPersonFilter& person = form.Person();
  const auto lookup = [&](const char* AField, const char* AName) {
    TCVBRecordFilter& filter = bar.Filter(bar.IndexOf(QLatin1String(AField)));
    filter.Active = true;
    filter.LookupID = F[QLatin1String(AName)];
  };
  struct TCase {
    const char* Name;
    std::function<void()> Set;
    QStringList Expected;
  };
  // Each case sets one filter; the expectation is what the filter matches among the visible
  // contracts. Carl's K2 and Soc2's K2 and K4 would match, but the user may not see them, so those
  // cases expect an empty list.
  const TCase cases[] = {
      {"Ben alone", [&] { person.SelectedID = F[QStringLiteral("Ben")]; }, {"K1"}},
      {"Carl alone: his K2 is hidden", [&] { person.SelectedID = F[QStringLiteral("Carl")]; }, {}},
      {"Anna and her structure (Ben, Carl)", [&] { person.SelectedID = F[QStringLiteral("Anna")]; }, {"K1"}},
      {"Dora alone", [&] {
         person.SelectedID = F[QStringLiteral("Dora")];
         person.WholeStructure = false;
       }, {"K3"}},
      {"society Soc1", [&] { lookup("societyid", "Soc1"); }, {"K1", "K3"}},
      {"society Soc2: K2 and K4 are hidden", [&] { lookup("societyid", "Soc2"); }, {}},
      {"customer Cust3", [&] { lookup("customerid", "Cust3"); }, {"K3"}},
      {"customer Cust2: hidden", [&] { lookup("customerid", "Cust2"); }, {}},
      {"no state ticked", [&] {
         // Unticking every state does not add hidden contracts: the answer stays K1 and K3.
         for (TContractStateFilter::TState& state : form.States().States) state.Checked = false;
       }, {"K1", "K3"}},
      {"quick search K", [&] { form.Search().Text = QStringLiteral("K"); }, {"K1", "K3"}},
      {"quick search K2: hidden", [&] { form.Search().Text = QStringLiteral("K2"); }, {}},
  };
  // ClearAllFilters before every case keeps one case's settings out of the next; SCOPED_TRACE
  // names the case in a failure.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    bar.ClearAllFilters();
    c.Set();
    form.ExecuteFilters();
    EXPECT_EQ(Names(form.Products()), c.Expected);
  }
}

// The look-ups of society, customer and insured person offer the addresses the user sees (his own among
// them, and the insurers, which every reader of contracts sees), no more.
TEST_F(ContractsFormAccessTest, TheLookupsOfferTheUsersAddresses) {
  // Sue gets only the two society filters and Soc1, no agencies.
  TUserAccessScope scope(db(), User("sue", {"PERSONCONTRACTSOCIETY", "CONTRACTSOCIETY"}, {}, {"Soc1"}));
  TfrmPluginQVNWMProducts form;
  form.InitializeUIState();
  // The same five names are expected from each of the three look-up fields.
  for (const char* field : {"societyid", "customerid", "insuredaddressid"}) {
    QStringList names;
    for (const QString& choice : form.LookupChoices(QLatin1String(field))) {
      // A choice is read as "id=text": the id is the text before the first '='.
      const qint64 id = choice.left(choice.indexOf(u'=')).toLongLong();
      for (auto it = F.Id.cbegin(); it != F.Id.cend(); ++it)
        if (it.value() == id && !it.key().startsWith(u'K') && !it.key().startsWith(u'J')) names << it.key();
    }
    names.sort();
    EXPECT_EQ(names, (QStringList{"Anna", "Cust1", "Cust3", "Soc1", "Soc2"})) << field;
  }
}

}  // namespace
