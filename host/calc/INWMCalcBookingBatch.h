#pragma once
// What an executor that books many persons in a row asks of the engine to save round trips: a stretch
// of its work whose person account and payout rows travel together with later statements. The
// engine's calculation data module answers it from its INWMCalcExtFunc.

#include "host/rtl/Interfaces.h"

#include <functional>

class INWMCalcBookingBatch : public virtual IInterface {
public:
  NWM_IID("{A6DDEF15-344F-4743-A615-760C021D968F}");

  // Runs ABody with the person account rows and payout rows it books sent along with later statements
  // (on PostgreSQL; elsewhere ABody just runs) and the lines it logs held back from the subscriber until
  // they are known to be written. When every row was written: the lines are shown, ABody's exception
  // (if any) goes on, and the answer is true. When a row failed (a stored log line's too): everything
  // ABody wrote and logged is undone and dropped, whatever it raised, and the answer is false; the caller
  // then runs the same work again unbatched, where it fails where and as it fails without a batch.
  virtual bool Do_RunBookingBatch(const std::function<void()>& ABody) = 0;

protected:
  ~INWMCalcBookingBatch() = default;
};
