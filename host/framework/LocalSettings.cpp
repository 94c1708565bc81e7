/*
 * Opens the settings store on table "nwm_localsettings" keyed by the user id; CheckedUser runs in
 * the initialiser list, so a negative id raises before the base store is built.
 */
#include "host/framework/LocalSettings.h"
#include "host/rtl/Exceptions.h"

namespace {
qint64 CheckedUser(qint64 userId)
{
    if (userId < 0)
        throw Exception(QStringLiteral("Local settings need a user id; %1 is none").arg(userId));
    return userId;
}
}

TLocalSettings::TLocalSettings(TDatabase& db, qint64 userId)
    : TSettingsStore(db, QStringLiteral("nwm_localsettings"), CheckedUser(userId))
{
}
