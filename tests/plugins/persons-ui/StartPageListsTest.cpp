// The start page's contract lists without a screen, the clock at 15 November: an administrator sees
// everybody's contracts, a clerk his own; the due list's 90 days reach into the next year (the main
// settlement's two-part form), 30 days do not; an archived contract is in neither list; a shown list reads
// again only when stale. The start-page data module's items and the forms that show them.
#include "plugins/src/persons-ui/_dmPluginNWMStartPageItems.h"
#include "plugins/src/persons-ui/_frmPluginNWMStartPageContractList.h"
#include "plugins/src/persons-ui/_frmPluginNWMStartPageContractListWidget.h"

#include "plugins/persons/NWMCalculationsFixture.h"

#include "host/framework/CVBLang.h"
#include "host/rtl/Variant.h"

namespace {

// Shorthand for a date without time, used for the contract fields.
TDateTime D(int AYear, int AMonth, int ADay) { return EncodeDate(AYear, AMonth, ADay); }

class StartPageListsTest : public NWMCalculationsFixture {
protected:
  void SetUp() override {
    NWMCalculationsFixture::SetUp();
    // The clock is fixed so the windows are stable. 2024-11-15 plus 90 days is 2025-02-13, across
    // the year end.
    HostClock::setFixed(EncodeDateTime(2024, 11, 15, 10, 0, 0, 0));
    Anna = Insert(QStringLiteral("adresses"), {{QStringLiteral("name"), QStringLiteral("Anna")}});
    Ben = Insert(QStringLiteral("adresses"), {{QStringLiteral("name"), QStringLiteral("Ben")}});
    // This makes Anna's contracts the clerk's own. Ben's contract is seen only by an
    // administrator.
    TUserAccess::SetAddressID(db(), FUser->UserID(), Anna);  // the logged-in clerk is Anna
    // Anna's contracts; 15 November + 90 days is 13 February.
    Ending = Contract("end in January", Anna, {{"stopdate", D(2025, 1, 20)}});
    EndingLater = Contract("end in March", Anna, {{"stopdate", D(2025, 3, 1)}});
    // The stop date is inside the window, but the contract is quit. It appears in the full list
    // and not in the due list.
    Quit = Contract("quit", Anna, {{"stopdate", D(2025, 1, 10)}, {"quitdate", D(2024, 11, 1)}});
    OpenEnd = Contract("open end", Anna, {{"stopdate", -657433.0}});
    // Seven contracts differ only in main settlement day.month. With 90 days, 1.11, 31.12, 31.1
    // and 13.2 are due, while 14.2, 1.3 and 31.10 are not. The 1.11 date counts even though it
    // lies before today, because November is the current month.
    for (const auto& [month, day] : {std::pair{11, 1}, {12, 31}, {1, 31}, {2, 13}, {2, 14}, {3, 1}, {10, 31}})
      Settlement[QStringLiteral("%1.%2").arg(day).arg(month)] =
          Contract("settlement", Anna, {{"mainsettlementmonth", month}, {"mainsettlementday", day}});
    Archived = Contract("archived", Anna, {{"stopdate", D(2025, 1, 5)}, {"archiveddate", D(2024, 10, 1)}});
    // Archived on the clock's own day, and still excluded from both lists.
    ArchivedSettlement = Contract("archived", Anna, {{"mainsettlementmonth", 12}, {"mainsettlementday", 1}, {"archiveddate", D(2024, 11, 15)}});
    BensEnding = Contract("Ben's", Ben, {{"stopdate", D(2025, 1, 5)}});
  }
  // Every contract gets pnumber and ownerid. The extra pairs are inserted afterwards, so a
  // repeated key replaces the earlier value.
  qint64 Contract(const char* ANumber, qint64 AOwner, const QList<std::pair<const char*, QVariant>>& AValues) {
    QVariantMap values{{QStringLiteral("pnumber"), QLatin1String(ANumber)}, {QStringLiteral("ownerid"), AOwner}};
    for (const auto& [field, value] : AValues) values.insert(QLatin1String(field), value);
    return Insert(QStringLiteral("nwm_products"), values);
  }
  // Returns an empty list while the set is closed. Ids are sorted so the comparison ignores the
  // form's own order.
  static QList<qint64> IDs(TfrmPluginNWMStartPageContractList& AForm) {
    QList<qint64> ids;
    const TQVRecordSet& contracts = AForm.Contracts();
    for (int row = 0; contracts.Active() && row < contracts.RecordCount(); ++row) ids << VarToInt64Def(contracts.Value(row, QStringLiteral("id")), -1);
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  // A key missing from Settlement gives 0, which matches no contract.
  QList<qint64> Settlements(const QStringList& ADays) const {
    QList<qint64> ids;
    for (const QString& day : ADays) ids << Settlement.value(day);
    return ids;
  }
  static QList<qint64> Sorted(QList<qint64> AIDs) {
    std::sort(AIDs.begin(), AIDs.end());
    return AIDs;
  }

  qint64 Anna = -1, Ben = -1, Ending = -1, EndingLater = -1, Quit = -1, OpenEnd = -1, Archived = -1, ArchivedSettlement = -1, BensEnding = -1;
  QHash<QString, qint64> Settlement;  // by "day.month"
};

TEST_F(StartPageListsTest, TheAdministratorSeesEverybodysContractsAClerkHisOwn) {
  // Ending (20 January) is inside the 90-day window. EndingLater (1 March), Quit and OpenEnd are
  // not.
  const QList<qint64> annasDue = Sorted(QList<qint64>{Ending} + Settlements({"1.11", "31.12", "31.1", "13.2"}));
  QList<qint64> annas{Ending, EndingLater, Quit, OpenEnd};
  annas += Settlement.values();
  annas = Sorted(annas);
  struct TCase {
    const char* Name;
    bool Administrator;
    QList<qint64> Contracts, Due;
  };
  const TCase cases[] = {
      {"a clerk: his own contracts, none archived", false, annas, annasDue},
      {"an administrator: everybody's", true, Sorted(annas + QList<qint64>{BensEnding}), Sorted(annasDue + QList<qint64>{BensEnding})},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // UserMode follows the administrator flag, 1 or 0. Fresh forms per case make the first
    // RefreshIfStale read.
    TUserAccess::SetAdministrator(db(), FUser->UserID(), c.Administrator);
    EXPECT_EQ(FMain->UserMode(), c.Administrator ? 1 : 0);
    TfrmPluginNWMStartPageContractList list;
    TfrmPluginNWMStartPageContractDueList due;
    EXPECT_TRUE(list.RefreshIfStale());
    EXPECT_TRUE(due.RefreshIfStale());
    EXPECT_EQ(IDs(list), c.Contracts);
    EXPECT_EQ(IDs(due), c.Due);
    EXPECT_FALSE(IDs(list).contains(Archived) || IDs(list).contains(ArchivedSettlement) || IDs(due).contains(Archived) ||
                 IDs(due).contains(ArchivedSettlement));
  }
  // A clerk without an address has no contracts of his own; nobody logged in is no administrator.
  TUserAccess::SetAdministrator(db(), FUser->UserID(), false);
  // With no address, the clerk owns nothing, so the list is empty.
  TUserAccess::SetAddressID(db(), FUser->UserID(), -1);
  TfrmPluginNWMStartPageContractList list;
  list.RefreshIfStale();
  EXPECT_TRUE(IDs(list).isEmpty());
  TUserAccess::SetCurrent(nullptr);
  EXPECT_EQ(FMain->UserMode(), 0);
  // The user is restored so the fixture's teardown and later code see a logged-in user again.
  TUserAccess::SetCurrent(FUser.get());
}

// 15 November with 90 days: the limit (13 February) lies in the next year, so the main settlement is
// "November to December, or January up to the limit's month, in February to the 13th"; 30 days end on
// 15 December of this year.
TEST_F(StartPageListsTest, TheDaysBeforeAcrossTheYearEnd) {
  struct TCase {
    int Days;
    QList<qint64> Expected;
  };
  const TCase cases[] = {
      {90, Sorted(QList<qint64>{Ending} + Settlements({"1.11", "31.12", "31.1", "13.2"}))},
      {30, Settlements({"1.11"})},
      {120, Sorted(QList<qint64>{Ending, EndingLater} + Settlements({"1.11", "31.12", "31.1", "13.2", "14.2", "1.3"}))},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Days << " days");
    TfrmPluginNWMStartPageContractDueList due;
    // Each new form starts at 90, even after an earlier case changed another form's value.
    EXPECT_EQ(due.DaysBefore(), 90) << "the default";
    due.SetDaysBefore(c.Days);
    // At 30 days the limit is 15 December, so only 1.11 remains. At 120 days, 14.2 and 1.3 and
    // EndingLater join.
    due.RefreshIfStale();
    EXPECT_EQ(IDs(due), c.Expected);
  }
}

TEST_F(StartPageListsTest, AShownListReadsAgainOnlyWhenStale) {
  TfrmPluginNWMStartPageContractList list;
  EXPECT_FALSE(list.HasFocusedContract());
  EXPECT_TRUE(list.RefreshIfStale()) << "the first show reads";
  // With nothing changed there is no reread. Adding a contract below makes the list stale again.
  EXPECT_FALSE(list.RefreshIfStale()) << "nothing changed";
  const qint64 added = Contract("new", Anna, {{"customerid", Ben}});
  EXPECT_TRUE(list.RefreshIfStale()) << "a contract was added";
  EXPECT_TRUE(IDs(list).contains(added));
  list.Contracts().SetRecNo(0);
  // Row 0 is expected to have no customer. Only the added contract has one, so CanShowCustomer
  // turns true once it is focused.
  EXPECT_FALSE(list.CanShowCustomer()) << "ordered by end: the open end first, without customer";
  for (int row = 0; row < list.Contracts().RecordCount(); ++row)
    if (VarToInt64Def(list.Contracts().Value(row, QStringLiteral("id")), -1) == added) list.Contracts().SetRecNo(row);
  EXPECT_TRUE(list.CanShowCustomer());
}

TEST_F(StartPageListsTest, TheDataModuleNamesItsItemsAndTheirForms) {
  TdmPluginNWMStartPageItems items(FPlugin.get());
  // Constructing the module sets the global pointer and registers its container.
  EXPECT_EQ(dmPluginNWMStartPageItems, &items);
  EXPECT_TRUE(TCVBDashboardContainer::Containers().contains(&items.DashboardContainer()));
  TCVBDashboardContainer& container = items.DashboardContainer();
  ASSERT_EQ(container.Count(), 2);
  EXPECT_EQ(container.Item(0).Identifier, QStringLiteral("{73D025FF-22D6-4675-91C2-83BC983949CA}"));
  EXPECT_EQ(container.Item(1).Identifier, QStringLiteral("{CF7C0BD1-74FC-470F-8DA6-02D4C6363957}"));
  EXPECT_EQ(container.Item(0).Caption, QStringLiteral("Consultant policy expiry list"));
  EXPECT_EQ(container.Item(1).Caption, QStringLiteral("Consultant contract list"));
  TCVBLang::SetLanguageOverride(QStringLiteral("de"));
  // Captions change only once SetLanguage runs after the override.
  items.SetLanguage();
  EXPECT_EQ(container.Item(0).Caption, QStringLiteral("Berater Policenablaufliste"));
  EXPECT_EQ(container.Item(1).Caption, QStringLiteral("Berater Policenliste"));
  EXPECT_EQ(container.GetPluginFormClass(0), &TfrmPluginNWMStartPageContractDueListWidget::ClassRef);
  EXPECT_EQ(container.GetPluginFormClass(1), &TfrmPluginNWMStartPageContractListWidget::ClassRef);
  const TPluginFormClass* unchanged = &TfrmPluginNWMStartPageContractListWidget::ClassRef;
  // An index outside 0–1 leaves the passed class untouched, and the container then answers
  // nullptr.
  items.CVBDashboardContrainerGetPluginFormClass(&container, 2, unchanged);
  EXPECT_EQ(unchanged, &TfrmPluginNWMStartPageContractListWidget::ClassRef) << "another index leaves the class";
  EXPECT_EQ(container.GetPluginFormClass(2), nullptr);
  EXPECT_EQ(TfrmPluginNWMStartPageContractDueList().Caption(), QStringLiteral("Berater Policenablaufliste"));
}

}  // namespace
