#pragma once
// Stretches of an executor's bookings whose person account and payout rows are sent along with later
// statements (INWMCalcBookingBatch): one run of batches at a time per thread.
#include <QString>
#include <functional>

class TClientSQL;
class TDatabase;

class TNWMBookingBatch {
public:
  // Runs ABody's batches as INWMCalcBookingBatch::Do_RunBookingBatches describes.
  static void Run(TDatabase& ADb, int ACount, const std::function<void(int)>& ABody);
  // Runs the insert into ATable (AInsert's table): true when its row is written, AID its id. Inside a
  // batch the row is sent instead (AID 0, true) and its failure comes at the batch's end.
  static bool Insert(TDatabase& ADb, TClientSQL& AInsert, const QString& ATable, qint64& AID);
  // Inside a batch AShow is kept until the batch's rows are written (and dropped when one failed):
  // true. Outside one: false, and the caller shows at once.
  static bool Hold(std::function<void()> AShow);
};
