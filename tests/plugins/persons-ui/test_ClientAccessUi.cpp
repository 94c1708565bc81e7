// Access in the desktop client with the persons module's client flavour (offscreen; pictures under
// screenshots/ in the build folder):
// - the administrators' "Benutzer" window, opened from its menu entry: a user's societies edited on his
//   page and read back from the database; a clerk has no such entry and cannot open the window;
// - the address card per restricted user of the access fixture's organisation: exactly the pages whose
//   form right the user holds, and exactly the claims of the card's address that the user may see.
// Only the widgets' inline accessors are used: the forms' code is the loaded module's.
#include "plugins/src/persons-ui/_frmPluginNWMAddressDetailWidget.h"
#include "plugins/src/persons-ui/_frmPluginNWMClaimsAddressDetailWidget.h"
#include "plugins/src/persons-ui/_frmPluginUserACLSettingsWidget.h"

#include "host/data/ClientSQL.h"
#include "host/data/QVRecordSet.h"
#include "host/framework/CVBDynamicACLFilter.h"
#include "host/framework/ClientPluginBaseGUI.h"
#include "host/framework/HostSession.h"
#include "host/framework/PluginManager.h"
#include "host/framework/MappedLibraries.h"
#include "host/framework/NWMPluginMode.h"
#include "host/framework/UserAccess.h"
#include "host/framework/UsersAdministration.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Variant.h"
#include "host/ui/AddressCard.h"
#include "host/ui/ClientMainWindow.h"
#include "host/ui/QVGridView.h"
#include "host/ui/UsersWindow.h"

#include "support/AccessFixture.h"
#include "support/ClientUiTest.h"
#include "support/TestDatabase.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QTabWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

void PrintTo(const QString& AText, std::ostream* AOut) { *AOut << '"' << AText.toStdString() << '"'; }

const TGUID PersonsModule{"{14003704-5069-4B18-AA23-A71F76B231C2}"};

class ClientAccessTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { EnsureWidgetApplication("test_ClientAccessUi"); }
  // A client session of the administrator "tester" in enterprise mode over the access fixture.
  void Open(const QString& ALanguage) {
    FTestDb = std::make_unique<TestDatabase>();
    StartClientSession(FSession, FMessages, FTestDb->Url(), {BuildPath(QStringLiteral("plugins/Pertrix.so"))}, ALanguage, [this] {
      SetInstallationPluginModes({nwmFinanceCalculations, nwmPersons, nwmEnterpriseACL});
      F = TAccessFixture::Fill(db());
    });
  }
  void ShowWindow() {
    FWindow = std::make_unique<TClientMainWindow>(*FSession);
    FWindow->resize(800, 700);  // the smallest screen the client is made for
    FWindow->show();
  }
  void TearDown() override {
    FWindow.reset();
    FSession.reset();
    FTestDb.reset();
    TCVBLang::SetLanguageOverride(QString());
  }
  TDatabase& db() { return FSession->Database(); }
  qint64 Insert(const QString& ATable, const QVariantMap& AValues) {
    TClientSQL sql(db(), ATable, csaInsert);
    for (auto it = AValues.begin(); it != AValues.end(); ++it) sql.AddField(it.key(), it.value());
    return sql.Execute();
  }
  // A clerk with that address, granted those access filters (by identifier) and form rights.
  qint64 User(const char* ALogin, const char* AAddress, const QStringList& AFilters, const QList<int>& ARights) {
    const qint64 user = TUserAccess::AddUser(db(), QLatin1String(ALogin), false);
    TUserAccess::SetAddressID(db(), user, F[QLatin1String(AAddress)]);
    for (const QString& ident : AFilters) {
      const auto filters = TCVBDynamicACLFilter::All();
      const auto it = std::find_if(filters.cbegin(), filters.cend(), [&](const TCVBDynamicACLFilter* AFilter) { return AFilter->Identifier() == ident; });
      EXPECT_NE(it, filters.cend()) << ident.toStdString();
      if (it != filters.cend()) TUserAccess::GrantFilter(db(), user, (*it)->Module(), (*it)->RightID());
    }
    for (int right : ARights) TUserAccess::Grant(db(), user, PersonsModule, right);
    TUserAccess::Grant(db(), user, TGUID("{5C3A6E1D-8B2F-4C7A-9E41-2D6F0B8A7C15}"), 101);  // every clerk reads addresses
    return user;
  }
  void List(const char* ATable, const char* AField, const char* AUser, const char* AID) {
    Insert(QLatin1String(ATable), {{QStringLiteral("useraddressid"), F[QLatin1String(AUser)]}, {QLatin1String(AField), F[QLatin1String(AID)]}});
  }
  QStringList Stored(const char* ATable, const char* AField, const char* AUser) {
    TClientSQL sql(db(), QLatin1String(ATable), csaSelect);
    sql.AddField(QLatin1String(AField));
    sql.Filters().AddFilter(QStringLiteral("useraddressid"), F[QLatin1String(AUser)]);
    sql.Execute();
    QStringList names;
    for (const QVariantList& row : sql.Rows()) names << F.Id.key(row.value(0).toLongLong(), QStringLiteral("?"));
    names.sort();
    return names;
  }
  static QStringList Column(TQVGridView* AGrid, const QString& AField) {
    QStringList cells;
    const int column = AGrid->RecordSet()->IndexOfField(AField);
    for (int row = 0; row < AGrid->model()->rowCount(); ++row) cells << AGrid->model()->index(row, column).data().toString();
    cells.sort();
    return cells;
  }
  QAction* UsersEntry() const { return FWindow->menuBar()->findChild<QAction*>(QStringLiteral("actUsers")); }

  std::unique_ptr<TestDatabase> FTestDb;
  std::unique_ptr<THostSession> FSession;
  std::unique_ptr<TClientMainWindow> FWindow;
  TScriptedMessageService* FMessages = nullptr;
  TAccessFixture F;
};

class UsersWindowUiTest : public ClientAccessTest {
protected:
  void EditSocietiesOfAUser(const QString& ALanguage, const QStringList& AMenu, const QStringList& APages, const QString& AColumn) {
    Open(ALanguage);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    User("anna", "Anna", {}, {});
    List("nwm_person_acl_society", "societyid", "Anna", "Soc2");
    List("nwm_person_acl_agency", "agencyid", "Anna", "Agy1");
    ShowWindow();
    QAction* entry = UsersEntry();
    ASSERT_NE(entry, nullptr) << FWindow->MenuOutline().join(u'\n').toStdString();
    EXPECT_TRUE(FWindow->MenuOutline().join(u'\n').contains(AMenu[0] + QStringLiteral("\n  ") + AMenu[1]))
        << FWindow->MenuOutline().join(u'\n').toStdString();
    entry->trigger();
    QApplication::processEvents();
    auto* tabs = FWindow->findChild<QTabWidget*>();
    auto* window = dynamic_cast<TQVUsersWindow*>(tabs->currentWidget());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(tabs->tabText(tabs->currentIndex()), AMenu[1]);
    // One page per identifier (three agency and two society filters), in the filters' order.
    ASSERT_EQ(window->PageCount(), 2);
    EXPECT_EQ((QStringList{window->Pages()->tabText(0), window->Pages()->tabText(1)}), APages);
    ASSERT_TRUE(window->ChooseUser(QStringLiteral("anna")));
    EXPECT_EQ(Column(window->Users(), QStringLiteral("addressid")), (QStringList{"", "Anna"}));  // the address by its name
    auto* societies = static_cast<TCustomUserACLSettingsWidget*>(window->Page(0));
    ASSERT_EQ(societies->objectName(), QStringLiteral("frmPluginSocietyUserACLSettings"));
    auto* agencies = static_cast<TCustomUserACLSettingsWidget*>(window->Page(1));
    TQVGridView* grid = societies->Grid();
    EXPECT_EQ(grid->model()->headerData(grid->RecordSet()->IndexOfField(QStringLiteral("societyid")), Qt::Horizontal).toString(), AColumn);
    EXPECT_EQ(Column(grid, QStringLiteral("societyid")), QStringList{"Soc2"});
    EXPECT_EQ(Column(agencies->Grid(), QStringLiteral("agencyid")), QStringList{"Agy1"});
    // Soc1 added through the navigator, as a user adds it.
    window->Pages()->setCurrentIndex(0);
    ASSERT_TRUE(grid->DoNavigatorAction(TQVGridView::nbAppend));
    const QModelIndex cell = grid->model()->index(grid->currentIndex().row(), grid->RecordSet()->IndexOfField(QStringLiteral("societyid")));
    ASSERT_TRUE(grid->model()->setData(cell, F[QStringLiteral("Soc1")], Qt::EditRole));
    ASSERT_TRUE(grid->DoNavigatorAction(TQVGridView::nbPost));
    EXPECT_EQ(Column(grid, QStringLiteral("societyid")), (QStringList{"Soc1", "Soc2"}));
    SaveScreenshot(FWindow.get(), QStringLiteral("UsersWindow_") + ALanguage);
    const QRect screen = FWindow->screen()->availableGeometry();
    for (QAbstractButton* button : societies->findChildren<QAbstractButton*>())
      if (button->isVisible())
        EXPECT_TRUE(screen.contains(QRect(button->mapToGlobal(QPoint(0, 0)), button->size()))) << button->text().toStdString();
    EXPECT_EQ(Stored("nwm_person_acl_society", "societyid", "Anna"), (QStringList{"Soc1", "Soc2"}));
    // Anna's rights, granted and revoked on the tab "Rechte" by their check boxes.
    window->Pages()->setCurrentIndex(window->PageCount());
    EXPECT_EQ(window->Pages()->tabText(window->PageCount()), ALanguage == u"de" ? QStringLiteral("Rechte") : QStringLiteral("Rights"));
    QTreeWidgetItem* run = window->RightItem(QStringLiteral("Finanzvertrieb/4"));
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->text(0), ALanguage == u"de" ? QStringLiteral("Vertrieb/Abrechnung") : QStringLiteral("Sales/Calculation"));
    ASSERT_NE(window->RightItem(QStringLiteral("DataImport/100")), nullptr);
    const qint64 anna = TUserAccess::FindUser(db(), QStringLiteral("anna"));
    const auto granted = [&] { return TUserAccess::GrantedRights(db(), anna).contains(qMakePair(PersonsModule, 4)); };
    EXPECT_EQ(run->checkState(0), Qt::Unchecked);
    run->setCheckState(0, Qt::Checked);
    EXPECT_TRUE(granted());
    SaveScreenshot(FWindow.get(), QStringLiteral("UsersWindowRights_") + ALanguage);
    window->RightItem(QStringLiteral("Finanzvertrieb/4"))->setCheckState(0, Qt::Unchecked);
    EXPECT_FALSE(granted());
    // Another user: his (empty) lists; the administrator "tester" has no address: the pages are closed, and
    // he holds every right.
    ASSERT_TRUE(window->ChooseUser(QStringLiteral("tester")));
    EXPECT_EQ(grid->model()->rowCount(), 0);
    EXPECT_FALSE(window->Pages()->isTabEnabled(0));
    EXPECT_TRUE(window->findChild<QLabel*>(QStringLiteral("lblNoAddress"))->isVisibleTo(window));
    EXPECT_EQ(window->RightItem(QStringLiteral("Finanzvertrieb/4"))->checkState(0), Qt::Checked);
    EXPECT_FALSE(window->RightItem(QStringLiteral("Finanzvertrieb/4"))->flags() & Qt::ItemIsEnabled);
    ASSERT_TRUE(window->ChooseUser(QStringLiteral("anna")));
    EXPECT_EQ(Column(grid, QStringLiteral("societyid")), (QStringList{"Soc1", "Soc2"}));
    EXPECT_EQ(Column(window->Users(), QStringLiteral("login")), (QStringList{"anna", "tester"}));
    // The user's switch of language reaches the open window, its pages and their grids.
    if (ALanguage == u"de") {
      FWindow->menuBar()->findChild<QAction*>(QStringLiteral("actLanguage_en"))->trigger();
      QApplication::processEvents();
      EXPECT_EQ(tabs->tabText(tabs->indexOf(window)), QStringLiteral("Users"));
      EXPECT_EQ((QStringList{window->Pages()->tabText(0), window->Pages()->tabText(1)}), (QStringList{"Assigned societies", "Assigned agencies"}));
      EXPECT_EQ(grid->model()->headerData(grid->RecordSet()->IndexOfField(QStringLiteral("societyid")), Qt::Horizontal).toString(),
                QStringLiteral("Society"));
      EXPECT_EQ(window->Users()->model()->headerData(window->Users()->RecordSet()->IndexOfField(QStringLiteral("login")), Qt::Horizontal).toString(),
                QStringLiteral("Login"));
    }

    // A clerk gets no entry and no window.
    TUserAccess::SetAdministrator(db(), FSession->User()->UserID(), false);
    FWindow.reset();
    ShowWindow();
    EXPECT_EQ(UsersEntry(), nullptr);
    EXPECT_THROW(FWindow->ShowUsers(), Exception);
    EXPECT_THROW(TUsersAdministration administration(db()), Exception);
  }
};

TEST_F(UsersWindowUiTest, InGermanASocietyAddedToAUsersList) {
  EditSocietiesOfAUser(QStringLiteral("de"), {"Verwaltung", "Benutzer"}, {"Zugeordnete Gesellschaften", "Zugeordnete Agenturen"},
                       QStringLiteral("Gesellschaft"));
}

TEST_F(UsersWindowUiTest, InEnglishASocietyAddedToAUsersList) {
  EditSocietiesOfAUser(QStringLiteral("en"), {"Administration", "Users"}, {"Assigned societies", "Assigned agencies"}, QStringLiteral("Society"));
}

// The card per restricted user: the contracts page only with the contracts form's right (3), the claims page
// only with the claims overview's right (6); on them the address's contracts the user may see and the claims
// whose contract he may see (a claim without contract only for users without contract filters).
TEST_F(ClientAccessTest, AddressCardPagesAndRowsPerRestrictedUser) {
  Open(QStringLiteral("de"));
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  QMap<QString, qint64> claims;
  const auto claim = [&](const char* ANumber, const char* ACustomer, const char* AContract) {
    QVariantMap values{{QStringLiteral("claimno"), QLatin1String(ANumber)}, {QStringLiteral("customerid"), F[QLatin1String(ACustomer)]}};
    if (*AContract) values.insert(QStringLiteral("contractid"), F[QLatin1String(AContract)]);
    claims.insert(QLatin1String(ANumber), Insert(QStringLiteral("nwm_claims"), values));
  };
  claim("C1", "Cust1", "K1");
  claim("C2", "Cust1", "K2");  // Cust1's claim on a contract of Cust2
  claim("C3", "Cust3", "K3");
  claim("C4", "Cust1", "");    // no contract
  // Anna: her agencies' and society's contracts K1 and K3; Ben: those he sells, K1; Carl: no contract filter;
  // Dora: the contracts form's right, not the claims'.
  const qint64 anna = User("anna", "Anna", {"OWNCONTRACTACL", "SALESPERSONCONTRACTACL", "CONTRACTAGENCY", "CONTRACTSOCIETY"}, {3, 6});
  List("nwm_person_acl_agency", "agencyid", "Anna", "Agy1");
  List("nwm_person_acl_agency", "agencyid", "Anna", "Agy2");
  List("nwm_person_acl_society", "societyid", "Anna", "Soc1");
  const qint64 ben = User("ben", "Ben", {"SALESPERSONCONTRACTACL"}, {6});
  const qint64 carl = User("carl", "Carl", {"DOWNLINEACL"}, {6});
  const qint64 dora = User("dora", "Dora", {"SALESPERSONCONTRACTACL"}, {3, 5});
  struct TCase {
    const char* Name;
    qint64 User;
    const char* Address;
    QStringList Pages;   // object names
    QStringList Claims;     // claim numbers on the claims page
    QStringList Contracts;  // contract numbers on the contracts page
  };
  const QString contractsName = QStringLiteral("frmPluginNWMAddressDetail");
  const QStringList claimsPage{QStringLiteral("frmPluginNWMClaimsAddressDetail")};
  const QStringList bothPages{contractsName, claimsPage.first()};
  const QStringList contractsPage{contractsName};
  const TCase cases[] = {
      {"anna on Cust1: K2 hidden, C4 has no contract", anna, "Cust1", bothPages, {"C1"}, {"K1"}},
      {"anna on Cust3", anna, "Cust3", bothPages, {"C3"}, {"K3"}},
      {"ben on Cust1", ben, "Cust1", claimsPage, {"C1"}, {}},
      {"ben on Cust3: K3 is Dora's", ben, "Cust3", claimsPage, {}, {}},
      {"carl on Cust1: his filter narrows addresses, not contracts", carl, "Cust1", claimsPage, {"C1", "C2", "C4"}, {}},
      {"dora without the claims right, on Cust1: none of her contracts", dora, "Cust1", contractsPage, {}, {}},
      {"dora on Cust3: the contract she sells", dora, "Cust3", contractsPage, {}, {"K3"}},
  };
  ShowWindow();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TUserAccessScope scope(db(), c.User);
    QList<TClientPluginBaseGUI*> plugins;
    for (const TLoadedModule& module : FSession->Modules().Modules())
      plugins << static_cast<TClientPluginBaseGUI*>(module.Plugin->PluginObject());
    TQVAddressCard card(db(), plugins);
    card.ShowAddress(F[QLatin1String(c.Address)]);
    QStringList pages;
    TfrmPluginNWMClaimsAddressDetailWidget* claimsWidget = nullptr;
    TfrmPluginNWMAddressDetailWidget* contractsWidget = nullptr;
    for (int i = 0; i < card.PageCount(); ++i) {
      pages << card.Page(i)->objectName();
      if (pages.last() == claimsPage.first()) claimsWidget = static_cast<TfrmPluginNWMClaimsAddressDetailWidget*>(card.Page(i));
      if (pages.last() == contractsName) contractsWidget = static_cast<TfrmPluginNWMAddressDetailWidget*>(card.Page(i));
    }
    EXPECT_EQ(pages, c.Pages);
    if (claimsWidget) EXPECT_EQ(Column(claimsWidget->Grid(), QStringLiteral("claimno")), c.Claims);
    if (contractsWidget) EXPECT_EQ(Column(contractsWidget->Grid(), QStringLiteral("pnumber")), c.Contracts);
  }
}

}  // namespace
