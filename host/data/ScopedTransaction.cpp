#include "host/data/ScopedTransaction.h"
#include "host/data/Database.h"
#include "host/data/DbConnection.h"
#include "host/rtl/Exceptions.h"

TScopedTransaction::TScopedTransaction(TDatabase& db) : FConn(db.Connection())
{
    FConn.BeginScope();
    FDepth = FConn.ScopeDepth();
}

// Ending a scope while one opened inside it is still open would end the inner one in its place and
// leave the outer work to the inner scope's rollback: refuse it.
void TScopedTransaction::CheckInnermost() const
{
    if (!FOpen)
        throw Exception(QStringLiteral("Transaction scope: already ended"));
    if (FConn.ScopeDepth() != FDepth)
        throw Exception(QStringLiteral("Transaction scope: a scope opened inside it is still open"));
}

TScopedTransaction::~TScopedTransaction()
{
    if (!FOpen)
        return;
    try {
        FConn.RollbackScope();
    } catch (...) {
        // A destructor must not throw; the connection reports the fault on its next statement.
    }
}

void TScopedTransaction::Commit()
{
    CheckInnermost();
    FOpen = false;
    FConn.CommitScope();
}

void TScopedTransaction::Rollback()
{
    CheckInnermost();
    FOpen = false;
    FConn.RollbackScope();
}

void TScopedTransaction::OnEnd(std::function<void(bool ACommitted)> AEnd)
{
    if (!FOpen)
        throw Exception(QStringLiteral("Transaction scope: already ended"));
    FConn.OnTransactionEnd(std::move(AEnd));
}
