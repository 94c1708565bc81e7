#include "host/data/SQLiteLocks.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <set>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <utility>

namespace {
using TFcntl = int (*)(int, int, ...);
using TClose = int (*)(int);

TFcntl RealFcntl = nullptr;
TClose RealClose = nullptr;

using TFileKey = std::pair<dev_t, ino_t>;

// The descriptor holding the process's locks on one file, and SQLite's descriptors of that file that
// asked for locks: the holder goes when SQLite has closed the last of them, as a POSIX lock goes with a
// close (SQLite closes a file only once it holds no lock on it, the "-shm" file excepted).
struct THolder {
  int Fd = -1;
  std::set<int> Users;
};

std::mutex Mutex;
std::map<TFileKey, THolder> Holders;
std::unordered_map<int, TFileKey> UserFiles;

bool KeyOf(int AFd, TFileKey& AKey) {
  struct stat st {};
  if (fstat(AFd, &st) != 0)
    return false;
  AKey = {st.st_dev, st.st_ino};
  return true;
}

// Under Mutex. SQLite's descriptor AUser leaves its file's holder, which goes with its last user.
void Leave(int AUser) {
  const auto user = UserFiles.find(AUser);
  if (user == UserFiles.end())
    return;
  const auto holder = Holders.find(user->second);
  UserFiles.erase(user);
  if (holder == Holders.end())
    return;
  holder->second.Users.erase(AUser);
  if (holder->second.Users.empty()) {
    RealClose(holder->second.Fd);
    Holders.erase(holder);
  }
}

// Under Mutex. The holder of the file SQLite's descriptor AUser has open: a second open file description
// of the same file (through /proc/self/fd), in the same access mode, kept out of SQLite's descriptor range
// 0-2 and out of child programs. -1 with errno set where it cannot be opened.
int HolderOf(int AUser) {
  TFileKey key;
  if (!KeyOf(AUser, key))
    return -1;
  const auto known = UserFiles.find(AUser);
  if (known != UserFiles.end() && known->second != key)
    Leave(AUser); // a number SQLite closed without this layer seeing it, now another file
  THolder& holder = Holders[key];
  if (holder.Fd < 0) {
    const int flags = RealFcntl(AUser, F_GETFL);
    char path[48];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", AUser);
    int fd = flags < 0 ? -1 : ::open(path, (flags & O_ACCMODE) | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0 && fd < 3) {
      const int moved = RealFcntl(fd, F_DUPFD_CLOEXEC, 3);
      RealClose(fd);
      fd = moved;
    }
    TFileKey opened;
    if (fd >= 0 && (!KeyOf(fd, opened) || opened != key)) {
      RealClose(fd);
      fd = -1;
      errno = ENOLCK;
    }
    if (fd < 0) {
      Holders.erase(key);
      return -1;
    }
    holder.Fd = fd;
  }
  holder.Users.insert(AUser);
  UserFiles[AUser] = key;
  return holder.Fd;
}

int LockingFcntl(int AFd, int ACommand, ...) {
  va_list args;
  va_start(args, ACommand);
  void* argument = va_arg(args, void*);
  va_end(args);
  const int command = ACommand == F_SETLK ? F_OFD_SETLK : ACommand == F_SETLKW ? F_OFD_SETLKW : ACommand == F_GETLK ? F_OFD_GETLK : 0;
  if (command == 0)
    return RealFcntl(AFd, ACommand, argument);
  int holder;
  {
    std::lock_guard lock(Mutex);
    holder = HolderOf(AFd);
  }
  if (holder < 0)
    return -1; // a POSIX lock beside the others would conflict with the process's own locks
  auto* request = static_cast<struct flock*>(argument);
  request->l_pid = 0; // as open-file-description locks require
  return RealFcntl(holder, command, request);
}

int HolderClose(int AFd) {
  {
    std::lock_guard lock(Mutex);
    Leave(AFd);
  }
  return RealClose(AFd);
}

bool SystemHasDescriptionLocks() {
  if (::access("/proc/self/fd", F_OK) != 0)
    return false;
  std::FILE* probe = std::tmpfile();
  if (!probe)
    return false;
  struct flock request {};
  request.l_type = F_WRLCK;
  request.l_whence = SEEK_SET;
  request.l_len = 1;
  const bool supported = ::fcntl(fileno(probe), F_OFD_GETLK, &request) == 0;
  std::fclose(probe);
  return supported;
}
}

bool SQLiteLocks::Install() {
  static const bool installed = [] {
    sqlite3_vfs* vfs = sqlite3_vfs_find("unix");
    if (!vfs || vfs->iVersion < 3 || !vfs->xSetSystemCall || !SystemHasDescriptionLocks())
      return false;
    RealFcntl = reinterpret_cast<TFcntl>(vfs->xGetSystemCall(vfs, "fcntl"));
    RealClose = reinterpret_cast<TClose>(vfs->xGetSystemCall(vfs, "close"));
    if (!RealFcntl || !RealClose)
      return false;
    // Both or neither: locks taken here are given back only through the close.
    if (vfs->xSetSystemCall(vfs, "close", reinterpret_cast<sqlite3_syscall_ptr>(&HolderClose)) != SQLITE_OK)
      return false;
    if (vfs->xSetSystemCall(vfs, "fcntl", reinterpret_cast<sqlite3_syscall_ptr>(&LockingFcntl)) != SQLITE_OK) {
      vfs->xSetSystemCall(vfs, "close", reinterpret_cast<sqlite3_syscall_ptr>(RealClose));
      return false;
    }
    return true;
  }();
  return installed;
}
