#pragma once
// Upgrades of a database that others use: one process at a time, never while a calculation run holds the
// database's claim, and none at all when the tables and views already stand as the catalogue says.
#include "host/data/DataExport.h"

#include <QStringList>

class TDatabase;

// Whether the database's stored fingerprints are those of its catalogue (TCatalogueUpgrader); reads only.
NWM_DATA_EXPORT bool DatabaseIsCurrent(TDatabase& ADb);

// Creates or upgrades the database (TDatabase::CreateOrUpgrade) and answers what it did; AWhenNeeded: only
// when it is not current, so that a client's usual start changes, locks and writes nothing. Another
// process's upgrade is waited for (PostgreSQL: a session advisory lock; SQLite: its write lock, a little at a
// time) and, when AWhenNeeded, makes this one do nothing. While a calculation run holds the claim
// "calculation" the upgrade is refused at once with EDatabaseClaimed naming the run; on PostgreSQL the
// upgrade holds that claim itself, for AUserLogin, so that a run started meanwhile is refused naming it.
NWM_DATA_EXPORT QStringList UpgradeDatabase(TDatabase& ADb, const QString& AUserLogin, bool AWhenNeeded);
