#pragma once
// The database the host runs on and its global settings store; the host program sets them once the
// database is opened.
#include "host/framework/FrameworkExport.h"

class TDatabase;
class TSettingsStore;

NWM_FRAMEWORK_EXPORT TDatabase* HostDatabase();
// Raises when the host has opened no database.
NWM_FRAMEWORK_EXPORT TDatabase& HostDatabaseRef();
// Sets the database (nullptr: none) and makes its global settings store.
NWM_FRAMEWORK_EXPORT void SetHostDatabase(TDatabase* ADatabase);
// The global settings of the host's database, nullptr without one.
NWM_FRAMEWORK_EXPORT TSettingsStore* HostGlobalSettings();
// As HostGlobalSettings, raising without a database.
NWM_FRAMEWORK_EXPORT TSettingsStore& HostGlobalSettingsRef();
