#include "_MultiRecordSetBackgroundLoader.h"

#include "host/data/QVCustomRecordSet.h"

TCVBMultiRecordSetBackgroundLoader::TCVBMultiRecordSetBackgroundLoader(TNotifyEvent ARecordSetsLoadedEvent,
                                                                       int ARefreshCheckModes,
                                                                       TBackgroundJobGroup* ABackgroundJobGroup)
    : OnRecordSetsLoaded(std::move(ARecordSetsLoadedEvent)),
      RefreshCheckModes(ARefreshCheckModes),
      BackgroundJobGroup(ABackgroundJobGroup) {}

TCVBMultiRecordSetBackgroundLoader::~TCVBMultiRecordSetBackgroundLoader() {
  for (auto& item : FItems)
    GiveBack(*item);
}

bool TCVBMultiRecordSetBackgroundLoader::GetInterface(const TGUID& iid, void** obj) {
  return GetInterfaceOf<ICVBMultiRecordSetBackgroundLoader>(this, iid, obj) ||
         TInterfacedObject::GetInterface(iid, obj);
}

void TCVBMultiRecordSetBackgroundLoader::AddRecordSet(TQVCustomRecordSet* ARecordSet) {
  FItems.push_back(std::make_unique<TItem>(
      TItem{ARecordSet, ARecordSet->BackgroundJobGroup, ARecordSet->OnAfterRefresh}));
}

void TCVBMultiRecordSetBackgroundLoader::Borrow(TItem& AItem) {
  AItem.Restored = false;
  AItem.RecordSet->BackgroundJobGroup = BackgroundJobGroup;
  AItem.RecordSet->OnAfterRefresh = [this, item = &AItem](TQVCustomRecordSet*) {
    // Giving the handler back destroys this closure: only locals are used after it.
    TCVBMultiRecordSetBackgroundLoader* self = this;
    TItem* done = item;
    done->Refreshed = true;
    self->GiveBack(*done);
    self->CountLoaded();
  };
}

void TCVBMultiRecordSetBackgroundLoader::GiveBack(TItem& AItem) {
  if (AItem.Restored)
    return;
  AItem.RecordSet->BackgroundJobGroup = AItem.OwnJobGroup;
  AItem.RecordSet->OnAfterRefresh = AItem.OwnAfterRefresh;
  AItem.Restored = true;
}

void TCVBMultiRecordSetBackgroundLoader::LoadRecordSets() {
  if (FItems.empty())
    return;
  _AddRef();  // released when the last record set is counted
  FLoadedCount = 0;
  IntfPtr<ICVBMultiRecordSetBackgroundLoader> keepAlive(this);  // the count may end inside the loop
  for (auto& item : FItems) {
    item->Refreshed = false;
    Borrow(*item);
    bool refreshing = false;
    try {
      refreshing = item->RecordSet->CheckForRefresh(RefreshCheckModes);
    } catch (...) {
      for (auto& borrowed : FItems)
        GiveBack(*borrowed);  // no pending refresh may call back into a loader that is gone
      _Release();
      throw;
    }
    if (!refreshing) {
      GiveBack(*item);
      CountLoaded();
    }
  }
}

void TCVBMultiRecordSetBackgroundLoader::CountLoaded() {
  if (++FLoadedCount < int(FItems.size()))
    return;
  // A record set's own handler runs now, after all are loaded, and only when that set was refreshed.
  for (auto& item : FItems) {
    GiveBack(*item);
    if (item->Refreshed && item->RecordSet->OnAfterRefresh)
      item->RecordSet->OnAfterRefresh(item->RecordSet);
  }
  if (OnRecordSetsLoaded)
    OnRecordSetsLoaded(this);
  _Release();
}
