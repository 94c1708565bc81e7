#pragma once
#include "host/framework/SettingsStore.h"

// The installation's settings, shared by every user (table "nwm_globalsettings").
class NWM_FRAMEWORK_EXPORT TGlobalSettings : public TSettingsStore {
public:
    explicit TGlobalSettings(TDatabase& db);
};
