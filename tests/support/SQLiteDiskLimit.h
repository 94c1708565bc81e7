#pragma once
// A small filesystem for SQLite, in this process: a file system layer (VFS) over the default one, made
// the default while the object lives, whose writes fail with SQLITE_FULL once the files would grow by
// more than the bytes allowed, as on a full disk. SQLite then rolls back the open transaction itself
// when a page it must spill or commit cannot be written. Connections opened before keep their layer:
// open the database while the limit object lives.

#include <QtGlobal>

class TSQLiteDiskLimit {
public:
  TSQLiteDiskLimit();
  ~TSQLiteDiskLimit();
  TSQLiteDiskLimit(const TSQLiteDiskLimit&) = delete;
  TSQLiteDiskLimit& operator=(const TSQLiteDiskLimit&) = delete;

  // From now on the files may grow by ABytes more in all; a negative number lifts the limit.
  void Allow(qint64 ABytes);
  // Whether a write was refused since the limit was set.
  bool Refused() const;
};
