#include "plugins/src/persons/_NWMBookingBatch.h"

#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/data/DbConnection.h"
#include "host/data/ScopedTransaction.h"

#include <QList>
#include <exception>
#include <memory>

namespace {
struct TBatch {
  int Index = 0;
  bool Failed = false;
  QList<std::function<void()>> Held;
};
thread_local TBatch* Current = nullptr;  // a thread's batch works on that thread's connection

void Show(const TBatch& ABatch) {
  for (const auto& show : ABatch.Held)
    show();
}
}  // namespace

// A batch is a nested scope: a failed row rolls back everything it wrote, its log rows too. Its rows wait
// as one insert per table (its log rows too) and are sent, without waiting for the answers, when it
// ends; the next batch's end reads them. When they failed, the next batch's scope is rolled back, the
// failed batch runs again unbatched and the next one follows anew: the rows, the log and the lines shown
// are those of an unbatched run. A batch that raised or already knows of a
// failure waits for its own answers. On SQLite every statement runs at once anyway, so the bodies just
// run.
void TNWMBookingBatch::Run(TDatabase& ADb, int ACount, const std::function<void(int)>& ABody) {
  if (Current || !ADb.Dialect().IsPostgres()) {
    for (int i = 0; i < ACount; ++i)
      ABody(i);
    return;
  }
  TDbConnection& connection = ADb.Connection();
  std::shared_ptr<TBatch> ahead;  // sent, its answers read at the next batch's end
  for (int i = 0; i < ACount;) {
    connection.Flush();  // what was sent outside a batch (an unbatched run's log lines) fails on its own
    // Shared with the connection's calls for a failure, which may come after an exception left the batch.
    const auto batch = std::make_shared<TBatch>();
    batch->Index = i;
    TBatch* const own = batch.get();
    std::exception_ptr error;
    bool sent = false;
    {
      const struct TCurrent {
        ~TCurrent() { Current = nullptr; }
      } current;
      TScopedTransaction scope(ADb);
      Current = own;
      connection.GatherSentInserts([batch](const QString&) { batch->Failed = true; });
      try {
        ABody(i);
      } catch (...) {
        error = std::current_exception();
      }
      connection.GatherSentInserts({});
      Current = nullptr;
      connection.Settle();
      if (ahead && ahead->Failed) {
        // left open: the scope rolls this batch back, which runs anew after the failed one
      } else if (!error && !own->Failed) {
        scope.Commit();
        connection.SendAhead([batch](const QString&) { batch->Failed = true; });
        sent = true;
      } else {
        connection.Flush();
        if (!own->Failed)
          scope.Commit();
      }
    }
    if (ahead && ahead->Failed) {
      const int failed = ahead->Index;
      ahead.reset();
      ABody(failed);
      continue;  // this batch anew
    }
    if (ahead)
      Show(*ahead);
    ahead.reset();
    if (sent) {
      ahead = batch;
    } else if (own->Failed) {
      ABody(i);
    } else {
      Show(*own);
      std::rethrow_exception(error);
    }
    ++i;
  }
  connection.Settle();
  if (ahead && ahead->Failed)
    ABody(ahead->Index);
  else if (ahead)
    Show(*ahead);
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
