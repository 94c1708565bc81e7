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
    // In the system scope: the user's write rights are still asked of every insert, update and delete (an
    // import finds rows among every row, and writes only the tables its user may write).
    bool WritesAsked = false;
    // In a user's scope: the tables' read rights are not asked, the door that reads asked its own right
    // (a report source's, a command finding the one row it was named); the row filters still apply.
    bool ReadRightsAsked = false;

    // Every row, for the calling thread's user (rights stay that user's).
    static TAccessScope SystemScope() { return {Current().User, true}; }
    // Every row read, every write asked of the calling thread's user (an import).
    static TAccessScope ImportScope() { return {Current().User, true, true}; }
    // Whether a write in this scope is asked of its user's write rights: a user's scope and an import's.
    bool AsksWrites() const { return !System || WritesAsked; }
    // Whether a read in this scope is asked of the tables' read rights: a user's own scope.
    bool AsksReads() const { return !System && !ReadRightsAsked; }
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

// The calling thread's user's rows, read without asking the tables' read rights: the door asked its own
// right before (a report source's right, a command that looks up the row it was named).
class NWM_DATA_EXPORT TDoorReadScope : public TAccessScopeGuard {
public:
    TDoorReadScope() : TAccessScopeGuard(DoorScope()) {}

private:
    static TAccessScope DoorScope()
    {
        TAccessScope scope = TAccessScope::Current();
        scope.ReadRightsAsked = true;
        return scope;
    }
};

// An import's scope: every row read, every write asked of the user's write rights (the identities the
// import keeps of its rows are its own bookkeeping and are written in the system scope).
class NWM_DATA_EXPORT TImportAccessScope : public TAccessScopeGuard {
public:
    TImportAccessScope() : TAccessScopeGuard(TAccessScope::ImportScope()) {}
};
