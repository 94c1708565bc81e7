#include "plugins/src/persons/_NWMBookingBatch.h"

#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/data/DbConnection.h"
#include "host/data/ScopedTransaction.h"

#include <QList>
#include <exception>

namespace {
struct TBatch {
  bool Failed = false;
  QList<std::function<void()>> Held;
};
thread_local TBatch* Current = nullptr;  // a thread's batch works on that thread's connection
}  // namespace

// The batch is a nested scope: a failed row rolls back everything the body wrote, its log rows too. Its
// rows wait as one insert per table (its log rows too), sent when the batch ends. On SQLite every
// statement runs at once anyway, so the body just runs.
bool TNWMBookingBatch::Run(TDatabase& ADb, const std::function<void()>& ABody) {
  if (Current || !ADb.Dialect().IsPostgres()) {
    ABody();
    return true;
  }
  TBatch batch;
  std::exception_ptr error;
  {
    const struct TCurrent {
      ~TCurrent() { Current = nullptr; }
    } current;
    TScopedTransaction scope(ADb);
    TDbConnection& connection = ADb.Connection();
    Current = &batch;
    // The rows of each table go as one insert; any failure fails the whole batch.
    connection.GatherSentInserts([&batch](const QString&) { batch.Failed = true; });
    try {
      ABody();
    } catch (...) {
      error = std::current_exception();
    }
    connection.GatherSentInserts({});
    Current = nullptr;
    connection.Flush();
    if (batch.Failed)
      return false;
    scope.Commit();
  }
  for (const auto& show : batch.Held)
    show();
  if (error)
    std::rethrow_exception(error);
  return true;
}

bool TNWMBookingBatch::Insert(TDatabase& ADb, TClientSQL& AInsert, const QString& ATable, qint64& AID) {
  TBatch* batch = Current;
  if (!batch) {
    AID = AInsert.Execute();
    return AID > 0;
  }
  TDbConnection& connection = ADb.Connection();
  connection.SendInsertsInto(ATable, [batch](const QString&) { batch->Failed = true; });
  const struct TEnd {
    TDbConnection& Connection;
    ~TEnd() { Connection.SendInsertsInto({}, {}); }
  } end{connection};
  AInsert.Execute();
  AID = 0;
  return true;
}

bool TNWMBookingBatch::Hold(std::function<void()> AShow) {
  if (!Current)
    return false;
  Current->Held.append(std::move(AShow));
  return true;
}
