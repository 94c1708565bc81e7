#pragma once
// How long this process's connections wait for another connection's lock (SQLite's write lock, a
// PostgreSQL row or table lock) before a statement fails as busy (EDatabaseRefusal::drBusy). By default
// SQLite waits 15 s and PostgreSQL without end, as a command or a run should. A desktop client sets a
// short wait: its window is never held while another program writes, the clerk is told at once that the
// database is busy, and the row stays for a later save.
#include "host/data/DataExport.h"

class TDatabase;
class TDbConnection;

namespace LockWait {
// Sets this process's wait (milliseconds; 0: the defaults) and applies it to ADb's connection of the
// calling thread; connections opened later take it when they open (TDatabase::OpenConnection).
NWM_DATA_EXPORT void SetProcessWait(TDatabase& ADb, int AMilliseconds);
NWM_DATA_EXPORT int ProcessWait();
// What a SQLite connection of this process waits for the write lock: the process's wait, else 15 s.
NWM_DATA_EXPORT int SQLiteBusyTimeout();
// Applies the process's wait to a connection just opened on PostgreSQL (nothing without one).
NWM_DATA_EXPORT void ApplyToPostgres(TDbConnection& AConnection);
}  // namespace LockWait
