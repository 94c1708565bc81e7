// Captions and value lists of the persons module's enumerated fields in German and English.
#include "plugins/src/persons/_dmPluginQVNWMMain.h"

#include "host/framework/CVBLang.h"
#include "host/framework/ClientPluginBase.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/HostMainInterface.h"
#include "host/framework/HostRegistries.h"
#include "host/framework/HostSession.h"
#include "host/framework/UserRights.h"
#include "host/modules/AdrivoPlugin.h"

#include "host/data/Catalogue.h"
#include "host/data/ClientSQL.h"
#include "host/data/QVRecordSet.h"

#include "support/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

// Checks that the persons data module writes its enumerated fields' value lists, form menu titles,
// rights captions and an address-type caption in the chosen language. The fixture sets up a test
// database, the host registries and globals, and builds the data module on a plugin object with
// the module's identifier. SetLanguage sets the language override first and then has the data
// module rewrite its texts; the lists would not follow the new language if the order were
// reversed. List and Title read the results back from the catalogue and the registries. TearDown
// clears the override so it does not carry into the next test.
class PersonsLanguageTest : public ::testing::Test {
protected:
  void SetUp() override {
    TestDatabase::EnsureApplication();
    FTestDb = std::make_unique<TestDatabase>(THostSession::CatalogueFiles());
    FRegistries = std::make_unique<THostRegistries>();
    FMain = IntfPtr<THostMainInterface>(NewInterfaced<THostMainInterface>());
    SetHostMainInterface(FMain.get());
    SetHostDatabase(&FTestDb->db());
    FPlugin = IntfPtr<TClientPluginBase>(NewInterfaced<TClientPluginBase>(QStringLiteral("{14003704-5069-4B18-AA23-A71F76B231C2}"),
                                                                          nullptr, nullptr, true));
    FDm = std::make_unique<TdmPluginQVNWMMain>(FPlugin.get());
  }
  void TearDown() override {
    TCVBLang::SetLanguageOverride(QString());
    FDm.reset();
    FPlugin.reset();
    SetHostDatabase(nullptr);
    SetHostMainInterface(nullptr);
    FMain.reset();
    FRegistries.reset();
    FTestDb.reset();
  }
  void SetLanguage(const char* ALanguage) {
    TCVBLang::SetLanguageOverride(QLatin1String(ALanguage));
    FDm->SetLanguage();
  }
  // Returns the field's value list as stored: "code=text" entries, or plain lines for set-valued
  // fields.
  QStringList List(const char* ASchema, const char* AField) const {
    return FTestDb->db().Catalogue().ValueList(QLatin1String(ASchema), QLatin1String(AField));
  }
  // The form's menu title in the active language.
  QString Title(const char* AFormClass) const {
    const TFormManagerEntry* entry = HostRegistries().FormManagerEntries.Find(QLatin1String(AFormClass));
    return entry ? entry->Title.In(TCVBLang::ActiveLanguage()) : QStringLiteral("<none>");
  }

  std::unique_ptr<TestDatabase> FTestDb;
  std::unique_ptr<THostRegistries> FRegistries;
  IntfPtr<THostMainInterface> FMain;
  IntfPtr<TClientPluginBase> FPlugin;
  std::unique_ptr<TdmPluginQVNWMMain> FDm;
};

// One enumerated field with its expected German and English lists, entry order included.
struct TListCase {
  const char* Schema;
  const char* Field;
  QStringList German;
  QStringList English;
};

TEST_F(PersonsLanguageTest, ListsFollowTheLanguage) {
  const QList<TListCase> cases = {
      // Single and mid-month left out, "-1" last.
      {"nwm_cpmexpectedcommissons", "validshipperiodid",
       {"6=Wöchentlich", "1=Monatlich", "2=Monatlich (Mitte Monat)", "3=Quartalsweise", "4=Halbjährlich", "5=Jährlich", "-1=<Nicht relevant>"},
       {"6=Weekly", "1=Monthly", "2=Monthly (mid month)", "3=Quarterly", "4=Half-yearly", "5=Yearly", "-1=<not relevant>"}},
      // No mid-month.
      {"nwm_contractpaymodemodels", "shipperiodid",
       {"0=Einmalig", "6=Wöchentlich", "1=Monatlich", "3=Quartalsweise", "4=Halbjährlich", "5=Jährlich"},
       {"0=Once", "6=Weekly", "1=Monthly", "3=Quarterly", "4=Half-yearly", "5=Yearly"}},
      {"nwm_paymentreasons", "cancellationtype",
       {"0=<keine>", "1=Teilstorno", "2=Vollstorno"}, {"0=<none>", "1=Part cancellation", "2=Full cancellation"}},
      {"nwm_accounttypes", "accountfunction",
       {"0=Ertragskonto", "1=Stornokonto", "2=Reservekonto"}, {"0=Profit account", "1=Cancellation account", "2=Restraint account"}},
      // Set-valued: plain lines without codes, on two tables.
      {"nwm_payrecordtype", "occurencetypes", {"Abschluss", "Wiederkehrend"}, {"Closing", "Recurring"}},
      {"nwm_productpremiumcomp", "comoccurencetypes", {"Abschluss", "Wiederkehrend"}, {"Closing", "Recurring"}},
      {"nwm_productpremiumcomp", "amountparts", {"Netto", "Brutto", "Provisionsprämie"}, {"Net", "Gross", "Commission premium"}},
      {"nwm_productpremiumcomp", "compremiumsource", {"0=Netto", "1=Brutto", "2=Provisionsprämie"}, {"0=Net", "1=Gross", "2=Commission premium"}},
      {"nwm_claims", "isguilty", {"0=Unbekannt", "1=Ja", "2=Nein", "3=Teilweise"}, {"0=Unknown", "1=Yes", "2=No", "3=Partial"}},
      {"nwm_contractstates", "contractstatustypeid", {"0=Aktiv", "1=Inaktiv", "2=Unbekannt"}, {"0=Active", "1=Inactive", "2=Unknown"}},
  };
  // German is checked first, then English, so the English pass also shows that the German entries
  // were replaced.
  for (const char* language : {"de", "en"}) {
    SetLanguage(language);
    // A second call replaces the lists rather than adding to them.
    FDm->SetLanguage();
    for (const TListCase& c : cases)
      EXPECT_EQ(List(c.Schema, c.Field), QLatin1String(language) == u"de" ? c.German : c.English) << language << " " << c.Schema << "." << c.Field;
  }
}

// 21 entries: code 0 for the premium, codes 2 to 5 for four named partial premiums, and codes 6 to
// 21 for sixteen numbered ones; code 1 is not offered. The numbered label is the code minus one,
// so 6 gives "Partial premium 5" and 21 gives "Partial premium 20".
TEST_F(PersonsLanguageTest, AmountNumbersSkipOneAndReachTwentyOne) {
  SetLanguage("en");
  const QStringList numbers = List("nwm_productpremiumcomp", "contractamounttypeno");
  ASSERT_EQ(numbers.size(), 1 + 4 + 16);
  EXPECT_EQ(numbers[0], "0=Premium");
  EXPECT_EQ(numbers[1], "2=Partial premium 1 (HI-P, VH-L)");
  EXPECT_EQ(numbers[4], "5=Partial premium 4 (VH-Adv.)");
  EXPECT_EQ(numbers[5], "6=Partial premium 5");
  EXPECT_EQ(numbers.last(), "21=Partial premium 20");
  EXPECT_EQ(List("nwm_contracttypedproducttypes", "contractamounttypeno"), numbers);
}

TEST_F(PersonsLanguageTest, DateFieldListsNameOnlyDateFieldsOfContracts) {
  SetLanguage("de");
  const QStringList set = List("nwm_contractstates", "contractstatesetfield");
  const QStringList due = List("nwm_contractstates", "contractduedatefield");
  // The date fields of the contracts view, by name and caption; key, texts and numbers left out.
  EXPECT_EQ(set, (QStringList{"startdate=Start", "stopdate=End", "quitdate=Quit", "creadate=creadate", "signdate=signdate", "duedate=duedate",
                                 "archiveddate=archiveddate"}));
  EXPECT_EQ(List("nwm_contractstates", "contractstateclearfield"), set);
  // The due-date lists offer an empty entry first.
  EXPECT_EQ(due, QStringList{QStringLiteral("=")} + set);
  EXPECT_EQ(List("nwm_contracttypedproducttypes", "agebasecontractfield"), due);
}

TEST_F(PersonsLanguageTest, MenuTitlesAndAddressTypeFollowTheLanguage) {
  SetLanguage("de");
  // German titles are the contract caption plus a fixed suffix, so they are compared against the
  // caption the data module reports.
  const QString contractsDE = FDm->ContractCaption(true);
  EXPECT_EQ(Title("TfrmPluginQVNWMProducts"), contractsDE + " Übersicht");
  EXPECT_EQ(Title("TfrmPluginContractDueList"), contractsDE + " Ablaufliste");
  EXPECT_EQ(Title("TfrmPluginPersonsConfig"), "Produkte");
  EXPECT_EQ(TAdrivoPlugin::AddressTypes().Find("{BAB0CFC9-9650-4B48-94A2-DFA4FA4DC209}")->Caption.German, FDm->SellingPartnerTypeName());

  SetLanguage("en");
  EXPECT_EQ(Title("TfrmPluginQVNWMProducts"), FDm->ContractCaption(true) + " Overview");
  EXPECT_EQ(Title("TfrmPluginContractDueList"), FDm->ContractCaption(true) + " Expirationlist");
  EXPECT_EQ(Title("TfrmPluginPersonsConfig"), "Products");
  // The caption itself changes with the language, so the suffixes alone do not prove the switch.
  EXPECT_NE(FDm->ContractCaption(true), contractsDE);
  // The forms' rights are named by the menu paths, in each language whichever is active.
  EXPECT_EQ(TUserRights::Caption(FPlugin->ModuleGUID(), 3, QStringLiteral("de")), "Vertrieb/" + contractsDE + " Übersicht");
  EXPECT_EQ(TUserRights::Caption(FPlugin->ModuleGUID(), 2, QStringLiteral("en")), "Configuration/Products");
  // The other forms keep their declared titles.
  EXPECT_EQ(HostRegistries().FormManagerEntries.Find("TfrmPluginPremiumInvoices")->Title.English, "Premium invoices");
}

}  // namespace

namespace {

// The typed products offered to contracts carry their description and colour.
TEST_F(PersonsLanguageTest, TypedProductsCarryTheirColour) {
  // One product with a colour and one with a null colour, to check that null is read back as null
  // rather than as zero.
  for (const auto& [descr, color] : QList<std::pair<QString, QVariant>>{{"Red", 0x0000FF}, {"None", QVariant()}}) {
    TClientSQL sql(FTestDb->db(), QStringLiteral("nwm_contracttypedproducttypes"), csaInsert);
    sql.AddField(QStringLiteral("descr"), descr);
    sql.AddField(QStringLiteral("itemcolor"), color);
    sql.Execute();
  }
  TQVRecordSet& types = *FDm->qvrsContractTypedProductTypes;
  types.Open();
  ASSERT_EQ(types.RecordCount(), 2);
  ASSERT_TRUE(types.Locate(QStringLiteral("descr"), QStringLiteral("Red")));
  // Locate moves the current record, so each Value call reads the row just located.
  EXPECT_EQ(types.Value(QStringLiteral("itemcolor")).toLongLong(), 0x0000FF);
  ASSERT_TRUE(types.Locate(QStringLiteral("descr"), QStringLiteral("None")));
  EXPECT_TRUE(types.Value(QStringLiteral("itemcolor")).isNull());
}

}  // namespace
