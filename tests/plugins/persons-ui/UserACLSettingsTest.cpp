// The users' access-list pages without a screen: the societies and agencies of two users stored through the
// pages and read back from the database, a row without its choice refused, and everything refused for a
// clerk; the data module hands out no page in a process without a desktop.
#include "plugins/src/persons-ui/_frmPluginUserACLSettings.h"
#include "plugins/src/persons/_dmPluginQVNWMMain.h"

#include "plugins/persons/NWMCalculationsFixture.h"

#include "host/framework/CVBDynamicACLFilter.h"
#include "host/rtl/Variant.h"

#include <algorithm>
#include <functional>

namespace {

class UserACLSettingsTest : public NWMCalculationsFixture {
protected:
  void SetUp() override {
    NWMCalculationsFixture::SetUp();
    FMainDm = std::make_unique<TdmPluginQVNWMMain>(FPlugin.get());
    for (const char* name : {"Anna", "Ben", "Soc1", "Soc2", "Soc3"}) Ids[QLatin1String(name)] = Insert(QStringLiteral("adresses"), {{QStringLiteral("name"), QLatin1String(name)}});
  }
  void TearDown() override {
    FMainDm.reset();
    NWMCalculationsFixture::TearDown();
  }
  void SetAdministrator(bool AValue) { TUserAccess::SetAdministrator(db(), FUser->UserID(), AValue); }
  // The ids stored for a user, by the names of the addresses they are.
  QStringList Stored(const QString& ATable, const QString& AField, const char* AUser) {
    TClientSQL sql(db(), ATable, csaSelect);
    sql.AddField(AField);
    sql.Filters().AddFilter(QStringLiteral("useraddressid"), Ids[QLatin1String(AUser)]);
    sql.Execute();
    QStringList names;
    for (const QVariantList& row : sql.Rows()) names << Ids.key(row.value(0).toLongLong(), QStringLiteral("?"));
    std::sort(names.begin(), names.end());
    return names;
  }
  static QStringList Listed(const TCustomUserACLSettings& APage, const QMap<QString, qint64>& AIds) {
    QStringList names;
    const TQVRecordSet& list = APage.List();
    for (int row = 0; list.Active() && row < list.RecordCount(); ++row)
      names << AIds.key(VarToInt64Def(list.Value(row, APage.ListField()), -1), QStringLiteral("?"));
    std::sort(names.begin(), names.end());
    return names;
  }
  static void Add(TCustomUserACLSettings& APage, qint64 AID) {
    APage.List().Append();
    APage.List().SetValue(APage.ListField(), AID);
    APage.List().Post();
  }
  struct TPage {
    const char* Name;
    std::function<std::unique_ptr<TCustomUserACLSettings>()> Make;
    const char* Table;
    const char* Identifier;
  };
  static QList<TPage> Pages() {
    return {{"societies", [] { return std::unique_ptr<TCustomUserACLSettings>(new TfrmPluginSocietyUserACLSettings); }, "nwm_person_acl_society",
             "{86A18BE1-5C0F-42E0-975A-B2A6C831A901}"},
            {"agencies", [] { return std::unique_ptr<TCustomUserACLSettings>(new TfrmPluginAgencyUserACLSettings); }, "nwm_person_acl_agency",
             "{2E387E97-E26F-4CEC-8098-56E54D0B5BE4}"}};
  }
  std::unique_ptr<TdmPluginQVNWMMain> FMainDm;
  QMap<QString, qint64> Ids;
};

TEST_F(UserACLSettingsTest, ListsOfTwoUsersStoredAndReadBack) {
  SetAdministrator(true);
  for (const TPage& p : Pages()) {
    SCOPED_TRACE(p.Name);
    std::unique_ptr<TCustomUserACLSettings> page = p.Make();
    EXPECT_EQ(page->Identifier(), QLatin1String(p.Identifier));
    EXPECT_FALSE(page->List().Active());  // nothing read before a user is named
    page->AssignUserAddressID(Ids["Anna"]);
    EXPECT_EQ(Listed(*page, Ids), QStringList());
    Add(*page, Ids["Soc1"]);
    Add(*page, Ids["Soc2"]);
    // A row without its choice is refused and stays being entered.
    page->List().Append();
    try {
      page->List().Post();
      ADD_FAILURE() << "an empty choice was stored";
    } catch (const ERecordCheckError& e) {
      EXPECT_EQ(e.FieldIndex(), page->List().IndexOfField(page->ListField()));
      EXPECT_FALSE(e.Message().isEmpty());
    }
    EXPECT_EQ(page->List().State(), rsInsert);
    // Naming another user drops the row that cannot be stored and reads that user's list.
    page->AssignUserAddressID(Ids["Ben"]);
    EXPECT_EQ(Listed(*page, Ids), QStringList());
    page->List().Append();
    page->List().SetValue(page->ListField(), Ids["Soc3"]);
    // A row being entered is stored for the user it was begun for.
    page->AssignUserAddressID(Ids["Anna"]);
    EXPECT_EQ(Listed(*page, Ids), (QStringList{"Soc1", "Soc2"}));
    // Removing one.
    ASSERT_TRUE(page->List().Locate(page->ListField(), Ids["Soc1"]));
    page->List().Delete();
    page->AssignUserAddressID(0);
    EXPECT_FALSE(page->List().Active());
    const QString field = page->ListField();
    EXPECT_EQ(Stored(QLatin1String(p.Table), field, "Anna"), QStringList{"Soc2"});
    EXPECT_EQ(Stored(QLatin1String(p.Table), field, "Ben"), QStringList{"Soc3"});
    // A page made later reads what was stored.
    std::unique_ptr<TCustomUserACLSettings> again = p.Make();
    again->AssignUserAddressID(Ids["Ben"]);
    EXPECT_EQ(Listed(*again, Ids), QStringList{"Soc3"});
  }
  // Without a desktop the filters hand out no page (as in the server build).
  int configurable = 0;
  for (const auto& filter : FMainDm->ACLFilters())
    if (filter->OnGetUserConfigControl) {
      ++configurable;
      EXPECT_EQ(filter->UserConfigControl(), nullptr) << filter->Identifier().toStdString();
    }
  EXPECT_EQ(configurable, 5);  // three agency and two society filters
}

TEST_F(UserACLSettingsTest, RefusedForAClerk) {
  for (const char* language : {"de", "en"}) {
    for (const TPage& p : Pages()) {
      SCOPED_TRACE(std::string(p.Name) + " " + language);
      std::unique_ptr<TCustomUserACLSettings> page = p.Make();
      page->SetLanguage(QLatin1String(language));
      SetAdministrator(false);
      try {
        page->AssignUserAddressID(Ids["Anna"]);
        ADD_FAILURE() << "a clerk read a user's access list";
      } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QLatin1String(language) == u"de" ? QStringLiteral("Nur Administratoren sehen und ändern die Zugriffslisten der Benutzer.")
                                                                 : QStringLiteral("Only administrators see and change the users' access lists."));
      }
      EXPECT_FALSE(page->List().Active());
      page->AssignUserAddressID(0);  // closing is no read
      // A list an administrator opened refuses the clerk's changes.
      SetAdministrator(true);
      page->AssignUserAddressID(Ids["Anna"]);
      SetAdministrator(false);
      EXPECT_THROW(page->List().Append(), Exception);
      EXPECT_EQ(page->List().RecordCount(), 0);
      EXPECT_EQ(Stored(QLatin1String(p.Table), page->ListField(), "Anna"), QStringList());
    }
  }
}

}  // namespace
