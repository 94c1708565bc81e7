#include "host/data/ScopedTransaction.h"
#include "host/data/Database.h"
#include "host/data/DbConnection.h"
#include "host/rtl/Exceptions.h"

TScopedTransaction::TScopedTransaction(TDatabase& db) : FConn(db.Connection()) { FConn.BeginScope(); }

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
    if (!FOpen)
        throw Exception(QStringLiteral("Transaction scope: already ended"));
    FOpen = false;
    FConn.CommitScope();
}

void TScopedTransaction::Rollback()
{
    if (!FOpen)
        throw Exception(QStringLiteral("Transaction scope: already ended"));
    FOpen = false;
    FConn.RollbackScope();
}
