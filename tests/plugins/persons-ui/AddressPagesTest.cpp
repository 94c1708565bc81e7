// The address card's claims page without a screen: the claims of the address with its contact persons'
// and without finished ones (options kept per user across a restart), the group filter with both links,
// the change of customer of the selected claims, a new claim's customer, the report information 9903, and
// the English state-change question formatting its argument.
#include "plugins/src/persons-ui/_frmPluginNWMClaimsAddressDetail.h"
#include "plugins/src/persons/_dmPluginQVNWMMain.h"

#include "plugins/persons/NWMCalculationsFixture.h"
#include "FakeRecordSearch.h"

#include "host/framework/QVPopupMenu.h"

#include "host/data/SchemaFilters.h"
#include "host/rtl/Format.h"
#include "host/rtl/Variant.h"
#include "host/ui/AddressCard.h"

#include <algorithm>

namespace {

class TFakeCardHost : public IInplaceDetailFormHost {
public:
  qint64 Group = -1;
  QString Company;
  int Edits = 0;
  qint64 GetCurrentParentAddressGroupID(qint64) override { return Group; }
  QString GetCurrentCompanyName(qint64) override { return Company; }
  void NotifyHostBeforeEdit() override { ++Edits; }
  void NotifyHostBeforeDelivery() override {}
};

class AddressPagesTest : public NWMCalculationsFixture {
protected:
  void SetUp() override {
    NWMCalculationsFixture::SetUp();
    FMainDm = std::make_unique<TdmPluginQVNWMMain>(FPlugin.get());
    Customer = Address("Kunde", "Muster AG", 7);
    Contact = Address("Kontakt", "", -1);
    Other = Address("Andere", "Muster AG", -1);
    Grouped = Address("Gruppe", "", 7);
    Insert(QStringLiteral("adrivo_contactpersons"), {{QStringLiteral("addressid"), Contact}, {QStringLiteral("parentaddressid"), Customer}});
    Claim("S-1", Customer, false);
    Claim("S-2", Customer, true);
    Claim("S-3", Contact, false);
    Claim("S-4", Other, false);
  }
  void TearDown() override {
    FMainDm.reset();
    NWMCalculationsFixture::TearDown();
  }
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
  static QStringList Column(const TQVRecordSet& ASet, const QString& AField) {
    QStringList values;
    for (int row = 0; ASet.Active() && row < ASet.RecordCount(); ++row) values << VarToStr(ASet.Value(row, AField));
    std::sort(values.begin(), values.end());
    return values;
  }
  std::unique_ptr<TdmPluginQVNWMMain> FMainDm;
  TFakeCardHost FHost;
  qint64 Customer = -1, Contact = -1, Other = -1, Grouped = -1;
};

TEST_F(AddressPagesTest, ClaimsOfTheAddressByTheViewOptionsKeptPerUser) {
  struct TCase {
    bool Family, HideFinished;
    QStringList Claims;
  };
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
    page.SetVisibleAddressID(0);
    EXPECT_FALSE(page.List().Active());
  }
}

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
  ASSERT_EQ(claims.RecordCount(), 3);
  QList<int> selected;
  for (int row = 0; row < claims.RecordCount(); ++row)
    if (claims.Value(row, QStringLiteral("claimno")).toString() != u"S-2") selected << row;
  QStringList asked;
  bool answer = false;
  page.OnConfirm = [&](const QString& AText) {
    asked << AText;
    return answer;
  };
  claims.SetSelectedRecNos(selected);
  EXPECT_EQ(page.ChangeCustomerOfSelected(Other), 0);  // declined: nothing changes
  EXPECT_EQ(Column(claims, QStringLiteral("claimno")), (QStringList{"S-1", "S-2", "S-3"}));
  answer = true;
  claims.SetSelectedRecNos(selected);
  EXPECT_EQ(page.ChangeCustomerOfSelected(Other), 2);
  EXPECT_EQ(asked.last(), QStringLiteral("Do you really want change customer to 'Andere' on all selected claims?"));
  EXPECT_EQ(Column(claims, QStringLiteral("claimno")), (QStringList{"S-2"}));
  TQVRecordSet others(db(), QStringLiteral("nwm_claims"));
  others.SetFilter(QStringLiteral("customerid"), Other);
  others.Open();
  EXPECT_EQ(Column(others, QStringLiteral("claimno")), (QStringList{"S-1", "S-3", "S-4"}));

  // The focused claim answers report information 9903 for "Claim" only.
  ASSERT_EQ(claims.RecordCount(), 1);
  claims.First();
  TReportInformationRequest request{9903, QStringLiteral("Claim")};
  EXPECT_TRUE(TReportInformationRegistration::Ask(request));
  EXPECT_EQ(request.Answer.toLongLong(), page.FocusedID());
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
  auto search = std::make_unique<TFakeRecordSearch>();
  TFakeRecordSearch& dialog = *search;
  FMain->SetRecordSearch(std::move(search));
  Insert(QStringLiteral("adr_relations"), {{QStringLiteral("addressid"), Customer}, {QStringLiteral("relatedaddressid"), Other}});
  Insert(QStringLiteral("adr_relations"), {{QStringLiteral("addressid"), Grouped}, {QStringLiteral("relatedaddressid"), Customer}});
  TfrmPluginNWMClaimsAddressDetail page;
  page.SetInplaceHost(&FHost);
  page.SetLanguage(QStringLiteral("de"));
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
  EXPECT_EQ(captions(), (QStringList{"Gruppe", "Muster AG (Andere)", "-", "Kunde suchen..."}));
  EXPECT_FALSE(page.FillChangeCustomerMenu(menu)) << "built for this address already";
  TQVRecordSet& claims = page.List();
  ASSERT_EQ(Column(claims, QStringLiteral("claimno")), QStringList{"S-1"});
  claims.First();
  menu.Root.Item(0)->Click();
  TQVRecordSet moved(db(), QStringLiteral("nwm_claims"));
  moved.SetFilter(QStringLiteral("customerid"), Grouped);
  moved.Open();
  EXPECT_EQ(Column(moved, QStringLiteral("claimno")), QStringList{"S-1"});

  // "Kunde suchen...": cancelled, nothing changes; an address chosen takes the claim.
  page.SetHideQuitedClaims(false);
  ASSERT_EQ(Column(claims, QStringLiteral("claimno")), QStringList{"S-2"});
  claims.First();
  EXPECT_EQ(page.FindCustomer(), 0);
  EXPECT_EQ(dialog.Table, QStringLiteral("adresses"));
  EXPECT_EQ(dialog.Title, QStringLiteral("Kunde suchen"));
  EXPECT_EQ(dialog.Text, QStringLiteral("Markierte Schadenfälle auf anderen Kunde umteilen"));
  EXPECT_EQ(dialog.StartedAt, Customer) << "the focused claim's customer";
  dialog.Answer = Other;
  menu.Root.Item(3)->Click();
  EXPECT_EQ(dialog.Asked, 2);
  EXPECT_TRUE(Column(claims, QStringLiteral("claimno")).isEmpty()) << "the claim went to the other customer";
  page.SetVisibleAddressID(Other);
  EXPECT_TRUE(page.FillChangeCustomerMenu(menu));
  EXPECT_EQ(captions(), (QStringList{"Muster AG (Kunde)", "-", "Kunde suchen..."}));
}

TEST_F(AddressPagesTest, TheEnglishStateQuestionFormatsItsArgument) {
  for (const char* language : {"de", "en"}) {
    const QString text = Format(TCustomInplaceAddressDetail::Text(QStringLiteral("IDS_ASKCACS"), QLatin1String(language)), {QStringLiteral("aktiv")},
                                TFormatSettings::German());
    EXPECT_TRUE(text.contains(QStringLiteral("'aktiv'"))) << text.toStdString();
  }
}

}  // namespace
