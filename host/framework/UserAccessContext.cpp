/*
 * Hands out one access context per database and user, and keeps cached id lists for it. Of keeps a
 * process-wide map of weak pointers, so a context lives only while some holder keeps it. Each
 * context creates a cache item the first time its identity GUID is asked for. An item calls the
 * caller's fill function again when it was never filled, when its tag changed, or when the watched
 * table's change stamp moved. Each item has its own lock, apart from the context's lock, so a long
 * fill blocks only that one item.
 */
#include "host/framework/UserAccessContext.h"

#include "host/framework/UserAccess.h"

#include "host/data/Database.h"
#include "host/rtl/Clock.h"

#include <algorithm>
#include <map>

QList<qint64> TUserAccessCacheItem::IDs(TDatabase& ADatabase, const QString& AWatchedTable, int ACheckIntervalMs,
                                        const QVariant& ATag, const std::function<QList<qint64>()>& AFill) {
  QMutexLocker lock(&FLock);
  bool due = !FFilled || FTag != ATag;
  const double now = Now();
  // Now() counts in days, so multiplying by 86400000 gives milliseconds. For example, 0.00001 days
  // is 864 ms, which is below a 1000 ms interval, so the stamp is not read. Only a check that is
  // due updates FCheckedAt.
  if (!due && (now - FCheckedAt) * 86400000.0 >= ACheckIntervalMs) {
    FCheckedAt = now;
    due = ADatabase.ChangeStamp(AWatchedTable) != FStamp;
  }
  if (due) {
    // The stamp before the rows: a change landing meanwhile makes the list due again.
    const qint64 stamp = ADatabase.ChangeStamp(AWatchedTable);
    // FFilled stays false while AFill runs. If AFill throws, the item stays unfilled and the next
    // call fills it again.
    FIDs.clear();
    FFilled = false;
    FIDs = AFill();
    FStamp = stamp;
    FTag = ATag;
    FCheckedAt = now;
    FFilled = true;
  }
  return FIDs;
}

void TUserAccessCacheItem::Invalidate() {
  QMutexLocker lock(&FLock);
  FFilled = false;
}

void TUserAccessCacheItem::SetCaption(const QString& ACaption) {
  QMutexLocker lock(&FLock);
  FCaption = ACaption;
}

QString TUserAccessCacheItem::Caption() const {
  QMutexLocker lock(&FLock);
  return FCaption;
}

QList<qint64> TUserAccessCacheItem::LastIDs() const {
  QMutexLocker lock(&FLock);
  return FIDs;
}

QList<QPair<QString, std::shared_ptr<TUserAccessCacheItem>>> TUserAccessContext::CacheItems() const {
  QMutexLocker lock(&FLock);
  QList<QPair<QString, std::shared_ptr<TUserAccessCacheItem>>> items;
  for (auto it = FItems.cbegin(); it != FItems.cend(); ++it) items.append({it.key(), it.value()});
  // Sorted by caption for reports, so items that never got a caption sort first.
  std::sort(items.begin(), items.end(), [](const auto& A, const auto& B) { return A.second->Caption() < B.second->Caption(); });
  return items;
}

// Read again on each call through a temporary TUserAccess; the address id is not cached here.
qint64 TUserAccessContext::AddressID() const { return TUserAccess(FDatabase, FUserID).AddressID(); }

TUserAccessCacheItem& TUserAccessContext::CacheItem(const TGUID& AIdentity) {
  QMutexLocker lock(&FLock);
  // operator[] inserts an empty pointer for a new identity. Items are never removed, so the
  // returned reference stays valid as long as the context lives.
  auto& item = FItems[AIdentity.toString()];
  if (!item) item = std::make_shared<TUserAccessCacheItem>();
  return *item;
}

std::shared_ptr<TUserAccessContext> TUserAccessContext::Of(TDatabase& ADatabase, qint64 AUserID) {
  static QMutex lock;
  // A context whose last holder let go expires. The next Of then builds a fresh context with an
  // empty cache. Expired slots stay in the map.
  static std::map<std::pair<const TDatabase*, qint64>, std::weak_ptr<TUserAccessContext>> contexts;
  QMutexLocker locker(&lock);
  auto& slot = contexts[{&ADatabase, AUserID}];
  std::shared_ptr<TUserAccessContext> context = slot.lock();
  if (!context) {
    context = std::make_shared<TUserAccessContext>(ADatabase, AUserID);
    slot = context;
  }
  return context;
}
