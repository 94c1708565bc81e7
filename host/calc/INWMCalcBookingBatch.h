#pragma once
// What an executor that books many persons in a row asks of the engine to save round trips: stretches
// of its work whose person account and payout rows travel together with later statements. The engine's
// calculation data module answers it from its INWMCalcExtFunc.

#include "host/rtl/Interfaces.h"

#include <functional>

class INWMCalcBookingBatch : public virtual IInterface {
public:
  NWM_IID("{A6DDEF15-344F-4743-A615-760C021D968F}");

  // Runs ABody(0) to ABody(ACount - 1) in that order, each a batch whose person account rows and payout
  // rows are sent along with later statements (on PostgreSQL; elsewhere the calls just run) and whose
  // logged lines are held back from the subscriber until they are known to be written; the server writes
  // a batch's rows while the next batch runs. When every row of a batch was written, its lines are shown
  // and its exception (if any) goes on. When a row failed (a stored log line's too), everything the batch
  // wrote and logged is undone and dropped, whatever it raised, and so is what the next batch did
  // meanwhile; the batch then runs again with every row written at once, where it fails where and as it
  // fails without batches, and the batches after it follow.
  virtual void Do_RunBookingBatches(int ACount, const std::function<void(int ABatch)>& ABody) = 0;

protected:
  ~INWMCalcBookingBatch() = default;
};
