/*
 * Wraps SQLite's default VFS so that a test can make the disk look full. The constructor copies
 * the default VFS under a new name with a larger file record and its own xOpen, then registers the
 * copy as the default. Open lets the real VFS open into the bytes behind the wrapper's
 * sqlite3_file and points the wrapper at one shared method table that forwards each call to the
 * real file. Only Write differs: it charges the bytes a write adds past the file's end against the
 * shared Remaining budget and answers SQLITE_FULL once they exceed it. Allow resets the budget and
 * the refusal flag; the destructor makes the real VFS the default again.
 */
#include "SQLiteDiskLimit.h"

#include <atomic>
#include <sqlite3.h>

namespace {
// Bytes all files opened through the layer may still grow by, shared by them; -1 means no limit.
std::atomic<qint64> Remaining{-1};
// Set when a write is refused; the constructor and Allow clear it.
std::atomic<bool> Refusals{false};
sqlite3_vfs* Real = nullptr;
// The registered copy of Real; SQLite keeps a pointer to it, so it lives in static storage.
sqlite3_vfs Limited;
// One method table for every wrapped file, filled from the first real file that opens.
sqlite3_io_methods Methods;

// The real file lies right behind ours.
struct TFile {
  sqlite3_file Base;
  // The real file can sit here because szOsFile adds sizeof(TFile) to the real size, so SQLite
  // allocates room for the real record right after Base.
  sqlite3_file* Real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};
sqlite3_file* RealOf(sqlite3_file* AFile) { return reinterpret_cast<TFile*>(AFile)->Real(); }

int Write(sqlite3_file* AFile, const void* ABuffer, int AAmount, sqlite3_int64 AOffset) {
  sqlite3_file* real = RealOf(AFile);
  sqlite3_int64 size = 0;
  if (real->pMethods->xFileSize(real, &size) != SQLITE_OK)
    size = 0;
  // Only bytes past the current end count. With a 4096-byte file, a 1024-byte write at offset 3584
  // grows it by 512, and a rewrite inside the file grows it by 0 and passes. A size that cannot be
  // read counts as 0, so the write's whole extent counts.
  const qint64 growth = qMax<qint64>(0, AOffset + AAmount - size);
  qint64 left = Remaining.load();
  // Subtracts atomically: when the exchange fails, left holds the current value and the check
  // repeats. A negative left skips the loop, so every write passes.
  while (growth > 0 && left >= 0) {
    if (growth > left) {
      Refusals = true;
      return SQLITE_FULL;
    }
    if (Remaining.compare_exchange_weak(left, left - growth))
      break;
  }
  return real->pMethods->xWrite(real, ABuffer, AAmount, AOffset);
}

int Open(sqlite3_vfs*, sqlite3_filename AName, sqlite3_file* AFile, int AFlags, int* AOutFlags) {
  auto* file = reinterpret_cast<TFile*>(AFile);
  // A null pMethods tells SQLite there is nothing to close if the open fails.
  file->Base.pMethods = nullptr;
  const int rc = Real->xOpen(Real, AName, file->Real(), AFlags, AOutFlags);
  // A real open that set no methods leaves the wrapper's pMethods null as well.
  if (rc != SQLITE_OK || !file->Real()->pMethods)
    return rc;
  // Every method goes to the real file; writes are counted first.
  static bool made = false;
  if (!made) {
    const sqlite3_io_methods& r = *file->Real()->pMethods;
    // Capped at 3, the highest version whose methods this table fills in.
    Methods.iVersion = qMin(r.iVersion, 3);
    Methods.xClose = [](sqlite3_file* f) { return RealOf(f)->pMethods->xClose(RealOf(f)); };
    Methods.xRead = [](sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return RealOf(f)->pMethods->xRead(RealOf(f), b, n, o); };
    Methods.xWrite = Write;
    Methods.xTruncate = [](sqlite3_file* f, sqlite3_int64 s) { return RealOf(f)->pMethods->xTruncate(RealOf(f), s); };
    Methods.xSync = [](sqlite3_file* f, int fl) { return RealOf(f)->pMethods->xSync(RealOf(f), fl); };
    Methods.xFileSize = [](sqlite3_file* f, sqlite3_int64* s) { return RealOf(f)->pMethods->xFileSize(RealOf(f), s); };
    Methods.xLock = [](sqlite3_file* f, int l) { return RealOf(f)->pMethods->xLock(RealOf(f), l); };
    Methods.xUnlock = [](sqlite3_file* f, int l) { return RealOf(f)->pMethods->xUnlock(RealOf(f), l); };
    Methods.xCheckReservedLock = [](sqlite3_file* f, int* r) { return RealOf(f)->pMethods->xCheckReservedLock(RealOf(f), r); };
    Methods.xFileControl = [](sqlite3_file* f, int op, void* a) { return RealOf(f)->pMethods->xFileControl(RealOf(f), op, a); };
    Methods.xSectorSize = [](sqlite3_file* f) { return RealOf(f)->pMethods->xSectorSize(RealOf(f)); };
    Methods.xDeviceCharacteristics = [](sqlite3_file* f) { return RealOf(f)->pMethods->xDeviceCharacteristics(RealOf(f)); };
    Methods.xShmMap = [](sqlite3_file* f, int i, int s, int e, void volatile** p) { return RealOf(f)->pMethods->xShmMap(RealOf(f), i, s, e, p); };
    Methods.xShmLock = [](sqlite3_file* f, int o, int n, int fl) { return RealOf(f)->pMethods->xShmLock(RealOf(f), o, n, fl); };
    Methods.xShmBarrier = [](sqlite3_file* f) { RealOf(f)->pMethods->xShmBarrier(RealOf(f)); };
    Methods.xShmUnmap = [](sqlite3_file* f, int d) { return RealOf(f)->pMethods->xShmUnmap(RealOf(f), d); };
    Methods.xFetch = [](sqlite3_file* f, sqlite3_int64 o, int n, void** p) { return RealOf(f)->pMethods->xFetch(RealOf(f), o, n, p); };
    Methods.xUnfetch = [](sqlite3_file* f, sqlite3_int64 o, void* p) { return RealOf(f)->pMethods->xUnfetch(RealOf(f), o, p); };
    made = true;
  }
  file->Base.pMethods = &Methods;
  return rc;
}
}  // namespace

// Real is whatever VFS is the default at construction. The copy keeps all of its methods except
// xOpen.
TSQLiteDiskLimit::TSQLiteDiskLimit() {
  Real = sqlite3_vfs_find(nullptr);
  Limited = *Real;
  Limited.zName = "nwm_disk_limit";
  Limited.szOsFile = int(sizeof(TFile)) + Real->szOsFile;
  Limited.pNext = nullptr;
  Limited.xOpen = Open;
  Remaining = -1;
  Refusals = false;
  // The 1 makes it the default, so only connections opened from now on go through the limit.
  sqlite3_vfs_register(&Limited, 1);
}

TSQLiteDiskLimit::~TSQLiteDiskLimit() {
  sqlite3_vfs_unregister(&Limited);
  // Restores the real VFS as the default for connections opened later.
  sqlite3_vfs_register(Real, 1);
  Remaining = -1;
}

void TSQLiteDiskLimit::Allow(qint64 ABytes) {
  Refusals = false;
  // Any negative number becomes -1, the value Write treats as no limit.
  Remaining = ABytes < 0 ? -1 : ABytes;
}

bool TSQLiteDiskLimit::Refused() const { return Refusals; }
