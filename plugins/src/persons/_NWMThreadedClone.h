#pragma once
// A record set's threaded clone for the calling thread, refreshed when stale (opened when the
// original is closed) and given back when the scope ends, also after an error.
#include "host/data/QVCustomRecordSet.h"

class TNWMThreadedClone {
public:
  explicit TNWMThreadedClone(TQVCustomRecordSet& AOriginal) : FOriginal(AOriginal), FClone(AOriginal.CreateThreadedClone()) {
    if (FClone->Active())
      FClone->CheckForRefresh();
    else
      FClone->Open();
  }
  ~TNWMThreadedClone() { FOriginal.DestroyThreadedClone(FClone); }
  TNWMThreadedClone(const TNWMThreadedClone&) = delete;
  TNWMThreadedClone& operator=(const TNWMThreadedClone&) = delete;

  TQVCustomRecordSet& operator*() const { return *FClone; }
  TQVCustomRecordSet* operator->() const { return FClone; }

private:
  TQVCustomRecordSet& FOriginal;
  TQVCustomRecordSet* FClone;
};
