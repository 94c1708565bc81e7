#pragma once
#include "host/framework/SettingsStore.h"

// One user's settings (table "nwm_localsettings", keyed by the user's id).
class NWM_FRAMEWORK_EXPORT TLocalSettings : public TSettingsStore {
public:
    TLocalSettings(TDatabase& db, qint64 userId);
};
