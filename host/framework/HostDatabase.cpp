/*
 * Holds the host's database pointer and the global settings store made for it, as state shared by
 * every caller.
 */
#include "host/framework/HostDatabase.h"

#include "host/framework/GlobalSettings.h"

#include "host/rtl/Exceptions.h"

#include <memory>

namespace {
TDatabase* database = nullptr;
std::unique_ptr<TGlobalSettings> globalSettings;
}  // namespace

TDatabase* HostDatabase() { return database; }

TDatabase& HostDatabaseRef() {
  if (!database) throw Exception(QStringLiteral("The host has opened no database"));
  return *database;
}

void SetHostDatabase(TDatabase* ADatabase) {
  // The old settings store is destroyed and one for the new database made; the database itself is
  // not deleted here.
  globalSettings.reset(ADatabase ? new TGlobalSettings(*ADatabase) : nullptr);
  database = ADatabase;
}

TSettingsStore* HostGlobalSettings() { return globalSettings.get(); }

TSettingsStore& HostGlobalSettingsRef() {
  if (!globalSettings) throw Exception(QStringLiteral("The host has opened no database: no global settings"));
  return *globalSettings;
}
