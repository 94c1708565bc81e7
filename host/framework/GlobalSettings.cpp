/*
 * Settings store over the table nwm_globalsettings of the given database.
 */
#include "host/framework/GlobalSettings.h"

TGlobalSettings::TGlobalSettings(TDatabase& db) : TSettingsStore(db, QStringLiteral("nwm_globalsettings"), -1) {}
