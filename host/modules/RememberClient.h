#pragma once
// The host's least reminder module: modules declare reminder items (a schema, its date fields and
// filters); the module lists the rows whose date falls due within the item's days before
// ("crm_remembersettings": daysbefore, active, detailfields), leaves out those closed
// ("crm_lastremembers"), and lets the declaring module open a due row and decide whether it is closed.
#include "host/modules/ModulesExport.h"

#include "host/data/SchemaFilters.h"
#include "host/framework/HostDeclarations.h"
#include "host/rtl/DateTime.h"

#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

class TDatabase;
class TQVCustomRecordSet;
class TQVRememberClient;

struct NWM_MODULES_EXPORT TQVRememberItem {
  QString Identifier;
  QString Caption;
  QString Schema;
  QString DateField;
  QString SecondDateField;  // optional: the earlier of the two dates due counts
  TDBSchemaFilters Filters;
  QString CategoryIdentifier;
  QStringList DetailFields;
  bool DetailFieldsFilled = false;
};

// A row that falls due: its item, id, date and days left, and its detail fields' display texts.
struct TDueReminder {
  TQVRememberClient* Client = nullptr;
  int Item = -1;
  qint64 RecordID = -1;
  TDateTime Date = MinDateTime;
  int DaysLeft = 0;
  QStringList DetailFields;
  QStringList DetailValues;
};

class NWM_MODULES_EXPORT TQVRememberClient {
public:
  explicit TQVRememberClient(TDeclarationOwner AOwner);
  ~TQVRememberClient();
  TQVRememberClient(const TQVRememberClient&) = delete;
  TQVRememberClient& operator=(const TQVRememberClient&) = delete;

  QString DetailCaption;
  TQVRememberItem& Add(const TQVRememberItem& AItem);
  void Clear() { FItems.clear(); }
  int Count() const { return int(FItems.size()); }
  TQVRememberItem& Item(int AIndex) { return *FItems.at(size_t(AIndex)); }

  // Before the due rows are read: the declaring module may build its items now.
  std::function<void(TQVRememberClient* Sender)> OnBeforeList;
  std::function<void(TQVRememberClient* Sender, TQVRememberItem& AItem)> OnGetDetailFields;
  std::function<void(TQVRememberClient* Sender, TQVRememberItem& AItem, int DaysLeft, qint64 DBID, TQVCustomRecordSet& ADetailRecordSet)>
      OnOpenRememberRecord;
  std::function<void(TQVRememberClient* Sender, TQVRememberItem& AItem, qint64 DBID, TQVCustomRecordSet& ADetailRecordSet, bool ASilent,
                     bool& AResult)>
      OnCloseRememberRecord;

  static QList<TQVRememberClient*> Clients();

private:
  TDeclarationOwner FOwner;
  std::vector<std::unique_ptr<TQVRememberItem>> FItems;
};

class NWM_MODULES_EXPORT TRememberModule {
public:
  // Due rows of every active item: dates from today (the host clock) to today + the item's days before
  // (ADaysBefore >= 0 replaces it), not closed; by date, then item, then id.
  static QList<TDueReminder> DueReminders(TDatabase& ADb, int ADaysBefore = -1);
  // Asks the declaring module to open the row.
  static void Open(TDatabase& ADb, const TDueReminder& AReminder);
  // Asks the declaring module whether the row is closed; stores it as closed when it answers true.
  static bool Close(TDatabase& ADb, const TDueReminder& AReminder, bool ASilent = false);
};

// The due reminders as a list to work through (the desktop client's window shows it): load, open a row,
// close a row (stored when its module agrees; the list is read again).
class NWM_MODULES_EXPORT TRememberList {
public:
  explicit TRememberList(TDatabase& ADb) : FDb(ADb) {}
  int DaysBefore = -1;  // >= 0: replaces each item's own
  void Load() { FRows = TRememberModule::DueReminders(FDb, DaysBefore); }
  const QList<TDueReminder>& Rows() const { return FRows; }
  QString Caption(int ARow) const;
  QString Details(int ARow) const;
  void Open(int ARow);
  bool Close(int ARow);

private:
  TDatabase& FDb;
  QList<TDueReminder> FRows;
};
