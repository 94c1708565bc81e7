#pragma once
// Refreshes several record sets in a background-job group and fires one event once every one of
// them is up to date, without blocking the thread that starts it. The record sets are borrowed: each
// gets its own job group and after-refresh handler back.

#include "host/rtl/Interfaces.h"

#include <functional>
#include <memory>
#include <vector>

class TBackgroundJobGroup;
class TQVCustomRecordSet;

class ICVBMultiRecordSetBackgroundLoader : public virtual IInterface {
public:
  NWM_IID("{DB68AE18-2DF9-4648-A1BF-2B5BFE605D3D}");
  virtual void AddRecordSet(TQVCustomRecordSet* ARecordSet) = 0;
  virtual void LoadRecordSets() = 0;

protected:
  ~ICVBMultiRecordSetBackgroundLoader() = default;
};

class TCVBMultiRecordSetBackgroundLoader : public TInterfacedObject, public ICVBMultiRecordSetBackgroundLoader {
public:
  using TNotifyEvent = std::function<void(TCVBMultiRecordSetBackgroundLoader* Sender)>;

  // Create through NewInterfaced and hold through the interface; the loader keeps itself alive until
  // its loading has finished.
  TCVBMultiRecordSetBackgroundLoader(TNotifyEvent ARecordSetsLoadedEvent, int ARefreshCheckModes,
                                     TBackgroundJobGroup* ABackgroundJobGroup);
  ~TCVBMultiRecordSetBackgroundLoader() override;

  TNotifyEvent OnRecordSetsLoaded;
  int RefreshCheckModes;
  TBackgroundJobGroup* BackgroundJobGroup;

  void AddRecordSet(TQVCustomRecordSet* ARecordSet) override;
  // Without record sets nothing happens; when all are up to date the event fires before this returns.
  void LoadRecordSets() override;

protected:
  bool GetInterface(const TGUID& iid, void** obj) override;

private:
  struct TItem {
    TQVCustomRecordSet* RecordSet;
    TBackgroundJobGroup* OwnJobGroup;
    std::function<void(TQVCustomRecordSet*)> OwnAfterRefresh;
    bool Restored = true;
    bool Refreshed = false;  // its background refresh ran (rather than none being needed)
  };

  void Borrow(TItem& AItem);
  void GiveBack(TItem& AItem);
  void CountLoaded();

  std::vector<std::unique_ptr<TItem>> FItems;
  int FLoadedCount = 0;
};
