/*
 * Keeps one process-wide list of release functions, each registered once, and runs them when asked
 * on the calling thread.
 */
#include "host/rtl/ModuleState.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

std::mutex& Lock()
{
  static std::mutex lock;
  return lock;
}

std::vector<TModuleStateRelease>& Releases()
{
  static std::vector<TModuleStateRelease> releases;
  return releases;
}

}  // namespace

bool RegisterModuleStateRelease(TModuleStateRelease ARelease)
{
  const std::lock_guard<std::mutex> guard(Lock());
  std::vector<TModuleStateRelease>& releases = Releases();
  if (ARelease && std::find(releases.begin(), releases.end(), ARelease) == releases.end())
    releases.push_back(ARelease);
  return true;
}

void ReleaseModuleState()
{
  // The list is copied under the lock and run outside it, so a release may itself register without
  // deadlocking.
  std::vector<TModuleStateRelease> releases;
  {
    const std::lock_guard<std::mutex> guard(Lock());
    releases = Releases();
  }
  for (TModuleStateRelease release : releases)
    release();
}
