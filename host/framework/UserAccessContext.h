#pragma once
// What the access filters know of a user: the address id and a cache of id lists (the agencies,
// societies or downline of the user), each kept under a GUID and refilled when the table it is read from
// changed. Shared by every thread reading for that user.
#include "host/framework/FrameworkExport.h"
#include "host/rtl/Guid.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class TDatabase;

class NWM_FRAMEWORK_EXPORT TUserAccessCacheItem {
public:
  // The list, filled first when due: never filled, a different tag (a setting the list depends on),
  // or the watched table's change stamp moved; the stamp is looked at no more than once per
  // ACheckIntervalMs of the host clock. One thread fills at a time; the others wait for its list.
  QList<qint64> IDs(TDatabase& ADatabase, const QString& AWatchedTable, int ACheckIntervalMs, const QVariant& ATag,
                    const std::function<QList<qint64>()>& AFill);
  // Forgets the list: the next call fills it.
  void Invalidate();
  // What the list holds, for reports ("agencies", ...); the list as last filled.
  void SetCaption(const QString& ACaption);
  QString Caption() const;
  QList<qint64> LastIDs() const;

private:
  mutable QMutex FLock;
  QString FCaption;
  bool FFilled = false;
  QVariant FTag;
  qint64 FStamp = -1;
  double FCheckedAt = 0;
  QList<qint64> FIDs;
};

class NWM_FRAMEWORK_EXPORT TUserAccessContext {
public:
  TUserAccessContext(TDatabase& ADatabase, qint64 AUserID) : FDatabase(ADatabase), FUserID(AUserID) {}

  TDatabase& Database() const { return FDatabase; }
  qint64 UserID() const { return FUserID; }
  // The user's address id, -1 when none.
  qint64 AddressID() const;
  TUserAccessCacheItem& CacheItem(const TGUID& AIdentity);
  // The items filled so far, by identity.
  QList<QPair<QString, std::shared_ptr<TUserAccessCacheItem>>> CacheItems() const;

  // The context of that user on that database (one per user and database while the process runs).
  static std::shared_ptr<TUserAccessContext> Of(TDatabase& ADatabase, qint64 AUserID);

private:
  TDatabase& FDatabase;
  qint64 FUserID;
  mutable QMutex FLock;
  QHash<QString, std::shared_ptr<TUserAccessCacheItem>> FItems;
};
