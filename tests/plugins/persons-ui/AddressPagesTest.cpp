// The address card's pages without a screen. Claims: the claims of the address with its contact persons'
// and without finished ones (options kept per user across a restart), the group filter with both links,
// the change of customer of the selected claims, a new claim's customer, the report information 9903, and
// the English state-change question formatting its argument. Contracts: the four view options (kept per
// user, archived ones hidden for a fresh user), the state, customer and product line of the selected
// contracts, the report information 9903 and the list printed with exactly the page's contracts.
#include "plugins/src/persons-ui/_frmPluginNWMAddressDetail.h"
#include "plugins/src/persons-ui/_frmPluginNWMClaimsAddressDetail.h"
#include "plugins/src/persons/_dmPluginQVNWMMain.h"

#include "plugins/persons/NWMCalculationsFixture.h"
#include "ContractListPrint.h"
#include "FakeRecordSearch.h"

#include "host/framework/QVPopupMenu.h"
#include "host/framework/ScriptedMessageService.h"

#include "host/data/SchemaFilters.h"
#include "host/rtl/Format.h"
#include "host/rtl/Variant.h"
#include "host/ui/AddressCard.h"

#include <algorithm>

namespace {

// Card host for the page. Both getters ignore the address ID they are given, so every address
// reports the same group and company, and each case sets these fields before it uses the page.
class TFakeCardHost : public IInplaceDetailFormHost {
public:
  // The cases use -1 for "no parent group", matching Address(), which stores a group only when it
  // is above zero.
  qint64 Group = -1;
  QString Company;
  int Edits = 0;
  qint64 GetCurrentParentAddressGroupID(qint64) override { return Group; }
  QString GetCurrentCompanyName(qint64) override { return Company; }
  void NotifyHostBeforeEdit() override { ++Edits; }
  void NotifyHostBeforeDelivery() override {}
};

// Fixture rows. "Kunde" has company Muster AG and group 7. "Kontakt" is Kunde's contact person.
// "Andere" shares the company but has no group, and "Gruppe" has group 7 but no company. Claims:
// S-1 and S-2 (finished) belong to Kunde, S-3 to Kontakt, S-4 to Andere. Contracts: V-1, V-2
// (quit) and V-3 (archived) belong to Kunde, then V-4 to Kontakt, V-5 to Gruppe and V-6 to Andere.
class AddressPagesTest : public NWMCalculationsFixture {
protected:
  void SetUp() override {
    NWMCalculationsFixture::SetUp();
    // The main data module is built from FPlugin after the fixture's SetUp. TearDown resets it
    // before the fixture's own teardown runs.
    FMainDm = std::make_unique<TdmPluginQVNWMMain>(FPlugin.get());
    Customer = Address("Kunde", "Muster AG", 7);
    Contact = Address("Kontakt", "", -1);
    Other = Address("Andere", "Muster AG", -1);
    Grouped = Address("Gruppe", "", 7);
    // This contact-person row is the only link from Kontakt to Kunde, so S-3 and V-4 appear only
    // through the family options.
    Insert(QStringLiteral("adrivo_contactpersons"), {{QStringLiteral("addressid"), Contact}, {QStringLiteral("parentaddressid"), Customer}});
    Claim("S-1", Customer, false);
    Claim("S-2", Customer, true);
    Claim("S-3", Contact, false);
    Claim("S-4", Other, false);
    // The IDs of V-1 to V-3 are kept for selecting rows and reading stored fields later. The
    // others are reached only through the list.
    V1 = Contract("V-1", Customer, false, false);
    V2 = Contract("V-2", Customer, true, false);
    V3 = Contract("V-3", Customer, false, true);
    Contract("V-4", Contact, false, false);
    Contract("V-5", Grouped, false, false);
    Contract("V-6", Other, false, false);
  }
  void TearDown() override {
    FMainDm.reset();
    NWMCalculationsFixture::TearDown();
  }
  // Returns the ID Insert gives the new address row. An empty company string leaves companyname
  // unset, and a group of zero or less leaves parentaddressgroupid unset.
  qint64 Address(const char* AName, const char* ACompany, qint64 AGroup) {
    QVariantMap values{{QStringLiteral("name"), QLatin1String(AName)}};
    if (*ACompany) values.insert(QStringLiteral("companyname"), QLatin1String(ACompany));
    if (AGroup > 0) values.insert(QStringLiteral("parentaddressgroupid"), AGroup);
    return Insert(QStringLiteral("adresses"), values);
  }
  qint64 Claim(const char* ANumber, qint64 ACustomer, bool AFinished) {
    QVariantMap values{{QStringLiteral("claimno"), QLatin1String(ANumber)}, {QStringLiteral("customerid"), ACustomer}};
    if (AFinished) values.insert(QStringLiteral("finishdate"), EncodeDate(2024, 5, 2));
    return Insert(QStringLiteral("nwm_claims"), values);
  }
  qint64 Contract(const char* ANumber, qint64 ACustomer, bool AQuit, bool AArchived) {
    QVariantMap values{{QStringLiteral("pnumber"), QLatin1String(ANumber)}, {QStringLiteral("customerid"), ACustomer}};
    if (AQuit) values.insert(QStringLiteral("quitdate"), EncodeDate(2024, 6, 30));
    if (AArchived) values.insert(QStringLiteral("archiveddate"), EncodeDate(2024, 7, 1));
    return Insert(QStringLiteral("nwm_products"), values);
  }
  // Takes one field of every row as text and sorts it, so comparisons ignore the list's order. An
  // inactive set fails the loop condition at once and yields an empty list.
  static QStringList Column(const TQVRecordSet& ASet, const QString& AField) {
    QStringList values;
    for (int row = 0; ASet.Active() && row < ASet.RecordCount(); ++row) values << VarToStr(ASet.Value(row, AField));
    std::sort(values.begin(), values.end());
    return values;
  }
  std::unique_ptr<TdmPluginQVNWMMain> FMainDm;
  TFakeCardHost FHost;
  qint64 Customer = -1, Contact = -1, Other = -1, Grouped = -1, V1 = -1, V2 = -1, V3 = -1;
};

// The first page sets the options and is destroyed at the end of its block. The second page must
// report the same values and list accordingly.
TEST_F(AddressPagesTest, ClaimsOfTheAddressByTheViewOptionsKeptPerUser) {
  struct TCase {
    bool Family, HideFinished;
    QStringList Claims;
  };
  // Family adds S-3 through the contact person, and hiding finished drops S-2. For example, {true,
  // true} keeps open S-1 and S-3. S-4 never appears because Andere is not linked to Kunde.
  const TCase cases[] = {
      {false, false, {"S-1", "S-2"}},
      {true, false, {"S-1", "S-2", "S-3"}},
      {false, true, {"S-1"}},
      {true, true, {"S-1", "S-3"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(QStringLiteral("family %1, hide finished %2").arg(c.Family).arg(c.HideFinished).toStdString());
    {
      TfrmPluginNWMClaimsAddressDetail page;
      page.SetShowFamilyClaims(c.Family);
      page.SetHideQuitedClaims(c.HideFinished);
    }
    // A page made later (the card opened again) reads the options the user left.
    TfrmPluginNWMClaimsAddressDetail page;
    page.SetInplaceHost(&FHost);
    EXPECT_EQ(page.ShowFamilyClaims(), c.Family);
    EXPECT_EQ(page.HideQuitedClaims(), c.HideFinished);
    page.SetVisibleAddressID(Customer);
    EXPECT_EQ(Column(page.List(), QStringLiteral("claimno")), c.Claims);
    // An address ID of 0 leaves the claim list closed.
    page.SetVisibleAddressID(0);
    EXPECT_FALSE(page.List().Active());
  }
}

// AddAddressGroupFilter adds, joined by Link, a condition on the set's "id" field built from the
// host's group and company for the address.
TEST_F(AddressPagesTest, GroupFilterWithBothLinks) {
  TfrmPluginNWMClaimsAddressDetail page;
  page.SetInplaceHost(&FHost);
  struct TCase {
    const char* Name;
    qint64 Group;
    QString Company;
    int Link;
    QStringList Addresses;  // empty list with OR: nothing added (every address)
  };
  // With group 7 and Muster AG joined by OR, the set keeps Gruppe (group), Andere (company) and
  // Kunde (both), and excludes only Kontakt. With neither joined by AND, only the address itself
  // stays.
  const TCase cases[] = {
      {"group and company, OR", 7, QStringLiteral("Muster AG"), qflOr, {"Andere", "Gruppe", "Kunde"}},
      {"group only, AND", 7, QString(), qflAnd, {"Gruppe", "Kunde"}},
      {"company only, AND", -1, QStringLiteral("Muster AG"), qflAnd, {"Andere", "Kunde"}},
      {"neither, AND: the address itself", -1, QString(), qflAnd, {"Kunde"}},
      {"neither, OR: nothing added", -1, QString(), qflOr, {"Andere", "Gruppe", "Kontakt", "Kunde"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    FHost.Group = c.Group;
    FHost.Company = c.Company;
    // A fresh record set for each case keeps one case's filters out of the next, while the page is
    // reused.
    TQVRecordSet addresses(db(), QStringLiteral("adresses"));
    page.AddAddressGroupFilter(Customer, addresses.Filters(), QStringLiteral("id"), c.Link);
    addresses.Open();
    EXPECT_EQ(Column(addresses, QStringLiteral("name")), c.Addresses);
  }
}

TEST_F(AddressPagesTest, ChangeCustomerNewClaimAndReportInformation) {
  TfrmPluginNWMClaimsAddressDetail page;
  page.SetInplaceHost(&FHost);
  page.SetLanguage(QStringLiteral("en"));
  page.SetShowFamilyClaims(true);
  page.SetHideQuitedClaims(false);
  page.SetVisibleAddressID(Customer);
  TQVRecordSet& claims = page.List();
  // Three claims, S-1, S-2 and S-3, because the family is shown and finished claims are not
  // hidden.
  ASSERT_EQ(claims.RecordCount(), 3);
  QList<int> selected;
  for (int row = 0; row < claims.RecordCount(); ++row)
    if (claims.Value(row, QStringLiteral("claimno")).toString() != u"S-2") selected << row;
  QStringList asked;
  bool answer = false;
  // The confirmation hook records each question and returns whatever answer currently holds, so
  // one page serves both the declined and the accepted call.
  page.OnConfirm = [&](const QString& AText) {
    asked << AText;
    return answer;
  };
  claims.SetSelectedRecNos(selected);
  // A declined question returns 0 moved claims.
  EXPECT_EQ(page.ChangeCustomerOfSelected(Other), 0);  // declined: nothing changes
  EXPECT_EQ(Column(claims, QStringLiteral("claimno")), (QStringList{"S-1", "S-2", "S-3"}));
  answer = true;
  claims.SetSelectedRecNos(selected);
  // S-1 and S-3 go to Andere and leave the page, because they now belong to neither the card's
  // address nor its contact person. Andere then holds them together with its own S-4.
  EXPECT_EQ(page.ChangeCustomerOfSelected(Other), 2);
  EXPECT_EQ(asked.last(), QStringLiteral("Do you really want change customer to 'Andere' on all selected claims?"));
  EXPECT_EQ(Column(claims, QStringLiteral("claimno")), (QStringList{"S-2"}));
  TQVRecordSet others(db(), QStringLiteral("nwm_claims"));
  others.SetFilter(QStringLiteral("customerid"), Other);
  others.Open();
  EXPECT_EQ(Column(others, QStringLiteral("claimno")), (QStringList{"S-1", "S-3", "S-4"}));

  // The focused claim answers report information 9903 for "Claim" only.
  ASSERT_EQ(claims.RecordCount(), 1);
  // S-2 is the only row left. Focusing it makes FocusedID its ID, and the report request for
  // "Claim" must answer with that ID.
  claims.First();
  TReportInformationRequest request{9903, QStringLiteral("Claim")};
  EXPECT_TRUE(TReportInformationRegistration::Ask(request));
  EXPECT_EQ(request.Answer.toLongLong(), page.FocusedID());
  // Same request code but another kind: the claims page does not answer it.
  TReportInformationRequest contract{9903, QStringLiteral("Contract")};
  EXPECT_FALSE(TReportInformationRegistration::Ask(contract));

  // A claim appended on the page belongs to the card's address.
  claims.Append();
  EXPECT_EQ(VarToInt64Def(claims.Value(QStringLiteral("customerid")), -1), Customer);
  claims.Cancel();
}

// "Kunde umteilen": the card address's related addresses (either way round), then "Kunde suchen...", built
// again only for another address; a related address chosen, or one found with the address module's search
// dialog (started at the focused claim's customer), becomes the selected claims' customer.
TEST_F(AddressPagesTest, ChangeOfCustomerByRelatedAddressOrSearch) {
  // The fake search is handed over to FMain. The reference is kept to read what the dialog was
  // asked after ownership has moved.
  auto search = std::make_unique<TFakeRecordSearch>();
  TFakeRecordSearch& dialog = *search;
  FMain->SetRecordSearch(std::move(search));
  // One relation points from Kunde and one points to it. The menu below lists both related
  // addresses.
  Insert(QStringLiteral("adr_relations"), {{QStringLiteral("addressid"), Customer}, {QStringLiteral("relatedaddressid"), Other}});
  Insert(QStringLiteral("adr_relations"), {{QStringLiteral("addressid"), Grouped}, {QStringLiteral("relatedaddressid"), Customer}});
  TfrmPluginNWMClaimsAddressDetail page;
  page.SetInplaceHost(&FHost);
  page.SetLanguage(QStringLiteral("de"));
  // Family off and finished hidden leave only S-1 on the page.
  page.SetShowFamilyClaims(false);
  page.SetHideQuitedClaims(true);
  page.SetVisibleAddressID(Customer);
  page.OnConfirm = [](const QString&) { return true; };
  TQVPopupMenu menu;
  ASSERT_TRUE(page.FillChangeCustomerMenu(menu));
  const auto captions = [&] {
    QStringList items;
    for (int i = 0; i < menu.Root.Count(); ++i) items << menu.Root.Item(i)->Caption;
    return items;
  };
  // An address without a company shows its name. One with a company shows "company (name)". A
  // separator and the search entry follow.
  EXPECT_EQ(captions(), (QStringList{"Gruppe", "Muster AG (Andere)", "-", "Kunde suchen..."}));
  EXPECT_FALSE(page.FillChangeCustomerMenu(menu)) << "built for this address already";
  TQVRecordSet& claims = page.List();
  ASSERT_EQ(Column(claims, QStringLiteral("claimno")), QStringList{"S-1"});
  claims.First();
  // Clicking "Gruppe" with S-1 focused moves it, since the hook confirms every question.
  menu.Root.Item(0)->Click();
  TQVRecordSet moved(db(), QStringLiteral("nwm_claims"));
  moved.SetFilter(QStringLiteral("customerid"), Grouped);
  moved.Open();
  EXPECT_EQ(Column(moved, QStringLiteral("claimno")), QStringList{"S-1"});

  // "Kunde suchen...": cancelled, nothing changes; an address chosen takes the claim.
  page.SetHideQuitedClaims(false);
  // Showing finished claims again reveals only S-2, because S-1 now belongs to Gruppe.
  ASSERT_EQ(Column(claims, QStringLiteral("claimno")), QStringList{"S-2"});
  claims.First();
  // With no answer set on the fake, the search counts as cancelled and FindCustomer returns 0. The
  // fake still records the table, texts and start ID it was given.
  EXPECT_EQ(page.FindCustomer(), 0);
  EXPECT_EQ(dialog.Table, QStringLiteral("adresses"));
  EXPECT_EQ(dialog.Title, QStringLiteral("Kunde suchen"));
  EXPECT_EQ(dialog.Text, QStringLiteral("Markierte Schadenfälle auf anderen Kunde umteilen"));
  EXPECT_EQ(dialog.StartedAt, Customer) << "the focused claim's customer";
  dialog.Answer = Other;
  // Item 3 is "Kunde suchen...". Clicking it runs the search a second time, now answered with
  // Andere, so S-2 leaves the page.
  menu.Root.Item(3)->Click();
  EXPECT_EQ(dialog.Asked, 2);
  EXPECT_TRUE(Column(claims, QStringLiteral("claimno")).isEmpty()) << "the claim went to the other customer";
  // A different address makes the menu build again. Andere relates only to Kunde, through the
  // first relation row.
  page.SetVisibleAddressID(Other);
  EXPECT_TRUE(page.FillChangeCustomerMenu(menu));
  EXPECT_EQ(captions(), (QStringList{"Muster AG (Kunde)", "-", "Kunde suchen..."}));
}

// In both languages, the state question filled with "aktiv" under German format settings must show
// the argument in single quotes.
TEST_F(AddressPagesTest, TheEnglishStateQuestionFormatsItsArgument) {
  for (const char* language : {"de", "en"}) {
    const QString text = Format(TCustomInplaceAddressDetail::Text(QStringLiteral("IDS_ASKCACS"), QLatin1String(language)), {QStringLiteral("aktiv")},
                                TFormatSettings::German());
    EXPECT_TRUE(text.contains(QStringLiteral("'aktiv'"))) << text.toStdString();
  }
}

// A fresh user sees V-1 and V-2 only: V-3 is archived, and no other option is set.
TEST_F(AddressPagesTest, ContractsOfTheAddressByTheFourOptionsKeptPerUser) {
  {
    // A fresh user: archived contracts hidden, everything else shown.
    TfrmPluginNWMAddressDetail page;
    page.SetInplaceHost(&FHost);
    EXPECT_FALSE(page.ShowFamilyContracts() || page.ShowGroupContracts() || page.HideQuitedContracts());
    EXPECT_TRUE(page.HideArchivedContracts());
    page.SetVisibleAddressID(Customer);
    EXPECT_EQ(Column(page.List(), QStringLiteral("pnumber")), (QStringList{"V-1", "V-2"}));
  }
  struct TCase {
    const char* Name;
    bool Family, Group, HideQuit, HideArchived;
    qint64 HostGroup;
    QString HostCompany;
    QStringList Contracts;
  };
  // Group and company add V-5 (group 7) and V-6 (Muster AG) but not V-4, since family is off. With
  // no host group or company, the group option adds nothing, leaving Kunde's own contracts.
  const TCase cases[] = {
      {"contact persons", true, false, false, true, -1, QString(), {"V-1", "V-2", "V-4"}},
      {"group and company", false, true, false, true, 7, QStringLiteral("Muster AG"), {"V-1", "V-2", "V-5", "V-6"}},
      {"group without group or company: the address alone", false, true, false, true, -1, QString(), {"V-1", "V-2"}},
      {"group without group or company, contact persons", true, true, false, true, -1, QString(), {"V-1", "V-2", "V-4"}},
      {"cancelled hidden", false, false, true, true, -1, QString(), {"V-1"}},
      {"archived shown", false, false, false, false, -1, QString(), {"V-1", "V-2", "V-3"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    FHost.Group = c.HostGroup;
    FHost.Company = c.HostCompany;
    {
      TfrmPluginNWMAddressDetail page;
      page.SetShowFamilyContracts(c.Family);
      page.SetShowGroupContracts(c.Group);
      page.SetHideQuitedContracts(c.HideQuit);
      page.SetHideArchivedContracts(c.HideArchived);
    }
    // The card opened again: the page reads the options the user left.
    TfrmPluginNWMAddressDetail page;
    page.SetInplaceHost(&FHost);
    EXPECT_EQ(page.ShowFamilyContracts(), c.Family);
    EXPECT_EQ(page.ShowGroupContracts(), c.Group);
    EXPECT_EQ(page.HideQuitedContracts(), c.HideQuit);
    EXPECT_EQ(page.HideArchivedContracts(), c.HideArchived);
    page.SetVisibleAddressID(Customer);
    EXPECT_EQ(Column(page.List(), QStringLiteral("pnumber")), c.Contracts);
    // -1 closes the contract list, as 0 does for claims.
    page.SetVisibleAddressID(-1);
    EXPECT_FALSE(page.List().Active());
  }
}

// Covers several steps in order: state change, product line change, list print, report request,
// and change of customer.
TEST_F(AddressPagesTest, StateCustomerAndProductLineOfTheSelectedContractsAndTheirList) {
  auto messages = std::make_unique<TScriptedMessageService>();
  TScriptedMessageService& scripted = *messages;
  FMain->SetMessages(std::move(messages));
  const qint64 user = FUser->UserID();
  TUserAccess::Grant(db(), user, TGUID::fromString(PersonsModule), 115);  // the contract lists
  TUserAccess::Grant(db(), user, TGUID::fromString(PersonsModule), 3);  // the contracts form the list prints
  // Current is cleared before FUser is replaced, so it never points at the destroyed object. It is
  // then set to the user object built after the grants.
  TUserAccess::SetCurrent(nullptr);
  FUser = std::make_unique<TUserAccess>(db(), user);
  TUserAccess::SetCurrent(FUser.get());
  FDm->CreateFieldSettings();
  const qint64 active = Insert(QStringLiteral("nwm_contractstates"), {{QStringLiteral("descr"), QStringLiteral("aktiv")}});
  const qint64 life = Insert(QStringLiteral("nwm_producttypes"), {{QStringLiteral("descr"), QStringLiteral("Leben")}});
  // V-1 is given the "aktiv" state directly in the database, so the later state change finds it
  // already set.
  TClientSQL state(db(), QStringLiteral("nwm_products"), csaUpdate);
  state.AddField(QStringLiteral("contractstateid"), active);
  state.Filters().AddFilter(QStringLiteral("id"), V1);
  state.Execute();

  TfrmPluginNWMAddressDetail page;
  page.SetInplaceHost(&FHost);
  page.SetLanguage(QStringLiteral("en"));
  // Archived contracts are shown, so the page lists V-1, V-2 and V-3.
  page.SetHideArchivedContracts(false);
  page.InitializeUIState();
  page.SetVisibleAddressID(Customer);
  TQVRecordSet& contracts = page.List();
  ASSERT_EQ(Column(contracts, QStringLiteral("pnumber")), (QStringList{"V-1", "V-2", "V-3"}));
  // Turns contract IDs into the row numbers the selection takes. IDs not on the page are skipped.
  const auto select = [&](const QList<qint64>& AIDs) {
    QList<int> rows;
    for (int row = 0; row < contracts.RecordCount(); ++row)
      if (AIDs.contains(VarToInt64Def(contracts.Value(row, QStringLiteral("id")), -1))) rows << row;
    contracts.SetSelectedRecNos(rows);
  };
  // Reads one field of one contract straight from the database, giving -1 when the value is empty
  // or not an integer.
  const auto stored = [&](const char* AField, qint64 AID) {
    TQVRecordSet row(db(), QStringLiteral("nwm_products"));
    row.SetFilter(QStringLiteral("id"), AID);
    row.Open();
    return VarToInt64Def(row.Value(0, QLatin1String(AField)), -1);
  };

  // "Status ändern": V-1 has the state already and stays untouched.
  QStringList asked;
  page.OnConfirm = [&](const QString& AText) {
    asked << AText;
    return true;
  };
  select({V1, V2});
  // Of V-1 and V-2 only V-2 changes, hence 1. The caption's "&" does not reach the quoted state in
  // the question.
  EXPECT_EQ(page.ChangeState(active, QStringLiteral("&aktiv")), 1);
  EXPECT_EQ(asked.last(), QStringLiteral("Are you sure you want to set all selected policies to state 'aktiv' now?"));
  EXPECT_EQ(stored("contractstateid", V2), active);

  // "Sparte ändern" through the contracts form's operation, one save.
  select({V2, V3});
  // The change goes through the contracts form's operation, which must show a message containing
  // "Leben" answered Yes. V-1, not selected, keeps no product type.
  scripted.Expect(QStringLiteral("Leben"), mrYes);
  EXPECT_TRUE(page.Contracts().ChangeProductType(life, QStringLiteral("Leben")));
  EXPECT_EQ(stored("prtypeid", V2), life);
  EXPECT_EQ(stored("prtypeid", V3), life);
  EXPECT_EQ(stored("prtypeid", V1), -1);

  // "Liste drucken" prints the page's contracts, and the page keeps its focused contract.
  ASSERT_TRUE(page.ListPrintEnabled());
  // Row 1 is focused before printing, and the test checks it is still focused afterwards.
  contracts.SetRecNo(1);
  EXPECT_EQ(PrintedContractNumbers(db(), page.Contracts().ListReport()), (QStringList{"V-1", "V-2", "V-3"}));
  EXPECT_EQ(contracts.RecNo(), 1);
  // Hiding quit contracts also drops V-2 from the printed list, so the print follows the page's
  // current filter.
  page.SetHideQuitedContracts(true);
  EXPECT_EQ(PrintedContractNumbers(db(), page.Contracts().ListReport()), (QStringList{"V-1", "V-3"}));
  page.SetHideQuitedContracts(false);

  // The focused contract answers report information 9903 for "Contract".
  contracts.First();
  TReportInformationRequest request{9903, QStringLiteral("Contract")};
  EXPECT_TRUE(TReportInformationRegistration::Ask(request));
  EXPECT_EQ(request.Answer.toLongLong(), V1);

  // "Kunde umteilen": the selected contracts go to another customer and leave the page.
  select({V1, V3});
  // V-1 and V-3 move to Andere, and only V-2 stays on the page.
  EXPECT_EQ(page.ChangeCustomerOfSelected(Other), 2);
  EXPECT_EQ(asked.last(), QStringLiteral("Do you really want change customer to 'Andere' of all selected policies?"));
  EXPECT_EQ(Column(contracts, QStringLiteral("pnumber")), (QStringList{"V-2"}));
  EXPECT_EQ(stored("customerid", V3), Other);
  // Every scripted message expectation was consumed.
  EXPECT_TRUE(scripted.Unanswered().isEmpty());
}

}  // namespace
