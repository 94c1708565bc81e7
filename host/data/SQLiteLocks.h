#pragma once
// SQLite's file locks that no stray close in the process can drop.
//
// SQLite locks its files with POSIX record locks, which belong to the process: closing ANY descriptor of a
// locked file drops every lock the process holds on it. A file dialog listing the database's folder (or
// anything else reading the database, its "-wal" or "-shm" file) opened and closed them in passing, and
// the process lost its locks while still using the database: another process then believed it was alone,
// checkpointed and removed the write-ahead log, and the database was corrupted.
//
// Once installed, SQLite's lock requests are taken as open-file-description locks on one descriptor per
// file that this layer opens and keeps: they conflict with other processes' locks as before, hold for the
// whole process as before, and go only when SQLite itself closes its last descriptor of the file.
// Installed by the first SQLite connection a TDatabase opens, before SQLite locks anything.
#include "host/data/DataExport.h"

namespace SQLiteLocks {
// Installs the lock layer into SQLite's unix file layer; answers whether it is in place (false where the
// system has no open-file-description locks: SQLite's own locks stay then).
NWM_DATA_EXPORT bool Install();
}
