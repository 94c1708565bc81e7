/*
 * Registers itself with the database for as long as it lives, from constructor to destructor.
 */
#include "host/data/QVSQLEditNotifyListener.h"
#include "host/data/Database.h"

TQVSQLEditNotifyListener::TQVSQLEditNotifyListener(TDatabase& db) : FDb(db) { FDb.AddEditListener(this); }

TQVSQLEditNotifyListener::~TQVSQLEditNotifyListener() { FDb.RemoveEditListener(this); }
