#pragma once
#include "host/data/DataExport.h"

#include <functional>

class TDatabase;
class TDbConnection;

// All-or-nothing work on the calling thread's connection. Scopes nest: an inner scope is a savepoint.
// A scope that is left without Commit rolls back. Statements inside a scope each run under their
// own savepoint, so one that fails raises and the scope goes on.
class NWM_DATA_EXPORT TScopedTransaction {
public:
    explicit TScopedTransaction(TDatabase& db);
    ~TScopedTransaction();
    TScopedTransaction(const TScopedTransaction&) = delete;
    TScopedTransaction& operator=(const TScopedTransaction&) = delete;

    void Commit();
    void Rollback();
    // Runs AEnd when the transaction ends: with true once the outermost scope committed (the work inside
    // this one is then stored), with false when this scope or one around it rolls back.
    void OnEnd(std::function<void(bool ACommitted)> AEnd);

private:
    void CheckInnermost() const;

    TDbConnection& FConn;
    int FDepth = 0;
    bool FOpen = true;
};
