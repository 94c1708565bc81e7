#pragma once
// A commit whose answer the PostgreSQL server's connection lost, and the test hook that loses one.
#include "host/data/DbConnection.h"

// The connection to the server was lost while the transaction was being committed (or while a statement
// outside a transaction ran), and whether the server wrote it could not be found out: the work may be
// stored or not. Said so, never as nothing written.
class NWM_DATA_EXPORT EDatabaseCommitUnknown : public EDatabaseConnectionLost {
public:
    using EDatabaseConnectionLost::EDatabaseConnectionLost;
    QString ClassName() const override { return QStringLiteral("EDatabaseCommitUnknown"); }
};

// For tests of a lost answer (PostgreSQL): the next commit of a transaction that wrote ATable loses its
// connection, before the server has the commit (ABeforeCommit) or after the server committed, its answer
// then dropped. Also set for a whole process by the environment variable NWM_TEST_LOSE_COMMIT
// ("before:TABLE" or "after:TABLE"). An empty table: off.
NWM_DATA_EXPORT void LoseCommitForTest(const QString& ATable, bool ABeforeCommit);
