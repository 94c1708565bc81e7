/*
 * Builds a fresh test database for each test from the host catalogue files, the product field
 * schema file and any files a subclass adds through ExtraCatalogues. It then sets the host main
 * interface with its system-script repository, the host database and a non-administrator current
 * user, and finally creates the calculation data module over a plugin object. TearDown releases
 * the same objects, clearing each host global before the object it points at is freed. It also
 * resets the clock and the language override so no test leaks them into the next. Insert writes
 * one row through the host SQL builder, and Categories renders field categories as text lines for
 * comparison.
 */
#pragma once
// The calculation data module on a fresh database with the test product field schemas, a system-script
// repository and a logged-in user.
#include "plugins/src/persons/_dmPluginNWMCalculations.h"

#include "host/data/Catalogue.h"
#include "host/data/ClientSQL.h"
#include "host/data/QVRecordSet.h"
#include "host/framework/ClientPluginBase.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/HostMainInterface.h"
#include "host/framework/HostRegistries.h"
#include "host/framework/HostSession.h"
#include "host/framework/QVFieldCategories.h"
#include "host/framework/UserAccess.h"
#include "host/rtl/Clock.h"
#include "host/script/TSystemScriptRepository.h"

#include "support/TestDatabase.h"

#include <gtest/gtest.h>

// Lets gtest print QString values in failed expectations as quoted text, so an empty string shows
// as a pair of quotes.
inline void PrintTo(const QString& AText, std::ostream* AOut) { *AOut << '"' << AText.toStdString() << '"'; }

inline const QString PersonsModule = QStringLiteral("{14003704-5069-4B18-AA23-A71F76B231C2}");

class NWMCalculationsFixture : public ::testing::Test {
protected:
  // Further catalogue files of a test's database.
  virtual QStringList ExtraCatalogues() const { return {}; }
  void SetUp() override {
    TestDatabase::EnsureApplication();
    TCVBLang::SetLanguageOverride(QStringLiteral("en"));
    // The catalogue list is the host's own files, then the test product field schemas, then
    // whatever a subclass adds, so each test starts from a new database with these tables.
    FTestDb = std::make_unique<TestDatabase>(THostSession::CatalogueFiles() +
                                             QStringList{QStringLiteral("tests/data/plugins/persons/product_field_schemas.json")} +
                                             ExtraCatalogues());
    FRegistries = std::make_unique<THostRegistries>();
    FMain = IntfPtr<THostMainInterface>(NewInterfaced<THostMainInterface>());
    FScripts = std::make_unique<TSystemScriptRepository>(db());
    FMain->SetSystemScriptRepository(FScripts.get());
    SetHostMainInterface(FMain.get());
    SetHostDatabase(&db());
    const qint64 user = TUserAccess::EnsureUser(db(), QStringLiteral("tester"));
    TUserAccess::SetAdministrator(db(), user, false);  // a clerk: holds the rights a test grants him
    FUser = std::make_unique<TUserAccess>(db(), user);
    TUserAccess::SetCurrent(FUser.get());
    FPlugin = IntfPtr<TClientPluginBase>(NewInterfaced<TClientPluginBase>(PersonsModule, nullptr, nullptr, true));
    // FDm is reset first in TearDown, before the plugin object it was built over.
    FDm = std::make_unique<TdmPluginNWMCalculations>(FPlugin.get());
  }
  void TearDown() override {
    FDm.reset();
    FPlugin.reset();
    TUserAccess::SetCurrent(nullptr);
    FUser.reset();
    SetHostDatabase(nullptr);
    SetHostMainInterface(nullptr);
    FMain.reset();
    FScripts.reset();
    FRegistries.reset();
    FTestDb.reset();
    HostClock::reset();
    TCVBLang::SetLanguageOverride(QString());
  }

  TDatabase& db() { return FTestDb->db(); }
  // Adds one column per map entry and returns what Execute yields, which the tests use as the new
  // row's id.
  qint64 Insert(const QString& ATable, const QVariantMap& AValues) {
    TClientSQL sql(db(), ATable, csaInsert);
    for (auto it = AValues.begin(); it != AValues.end(); ++it)
      sql.AddField(it.key(), it.value());
    return sql.Execute();
  }
  // "title: group[field,...] group[...]" per category.
  static QStringList Categories(const TQVFieldCategories& ASettings) {
    QStringList lines;
    // A category titled Main with groups A holding x and y and B holding z gives "Main: A[x,y]
    // B[z]"; a category with no groups gives "Main: " with a trailing space.
    for (int i = 0; i < ASettings.Count(); ++i) {
      QStringList groups;
      for (const TQVFieldGroup& group : ASettings.Category(i).Groups)
        groups.append(group.Name + u'[' + group.Fields.join(u',') + u']');
      lines.append(ASettings.CategoryTitle(i) + QStringLiteral(": ") + groups.join(u' '));
    }
    return lines;
  }

  std::unique_ptr<TestDatabase> FTestDb;
  std::unique_ptr<THostRegistries> FRegistries;
  IntfPtr<THostMainInterface> FMain;
  std::unique_ptr<TSystemScriptRepository> FScripts;
  std::unique_ptr<TUserAccess> FUser;
  IntfPtr<TClientPluginBase> FPlugin;
  std::unique_ptr<TdmPluginNWMCalculations> FDm;
};
