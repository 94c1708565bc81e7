#pragma once
#include "host/data/DataExport.h"

#include <memory>

// The scope a thread reads in: whose rows it sees. The default is the logged-in user; a scope entered
// for another user (a request or a run on someone's behalf) carries that user's object, which the data
// layer keeps but does not look into; the system scope reads every row (runs, pass deletions, imports,
// server jobs, the per-user lists, integrity checks). Record sets remember the scope they were read in:
// read in another scope, they read again; background refreshes and threaded clones read in the scope of
// the thread that asked for them.
struct NWM_DATA_EXPORT TAccessScope {
    std::shared_ptr<const void> User; // nullptr: the logged-in user
    bool System = false;

    // Every row, for the calling thread's user (rights stay that user's).
    static TAccessScope SystemScope() { return {Current().User, true}; }
    // The calling thread's scope.
    static TAccessScope Current();

    bool operator==(const TAccessScope& other) const { return User == other.User && System == other.System; }
    bool operator!=(const TAccessScope& other) const { return !(*this == other); }
};

// Enters a scope on the calling thread for its lifetime and then restores the one before.
class NWM_DATA_EXPORT TAccessScopeGuard {
public:
    explicit TAccessScopeGuard(TAccessScope scope);
    ~TAccessScopeGuard();
    TAccessScopeGuard(const TAccessScopeGuard&) = delete;
    TAccessScopeGuard& operator=(const TAccessScopeGuard&) = delete;

private:
    TAccessScope FPrevious;
};

// The system scope: every row, rights still the scope user's.
class NWM_DATA_EXPORT TSystemAccessScope : public TAccessScopeGuard {
public:
    TSystemAccessScope() : TAccessScopeGuard(TAccessScope::SystemScope()) {}
};
