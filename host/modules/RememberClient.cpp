/*
 * Collects due reminders from every reminder client alive in the process, lets the declaring
 * module open a row and decide whether to close it, and records each close. Clients add themselves
 * to a static list under a mutex when built and remove themselves when destroyed. DueReminders
 * calls each client's OnBeforeList, then for each item reads its setting and the ids closed for
 * its identifier. It selects the item's schema with its filters and keeps rows whose date lies in
 * the window. A TDueReminder holds a client pointer and an item index, which Open and Close follow
 * back to the declaration. TRememberList keeps one loaded list and loads it again after a
 * successful close.
 */
#include "host/modules/RememberClient.h"

#include "host/data/AccessScope.h"
#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/data/QVRecordSet.h"
#include "host/rtl/Clock.h"
#include "host/rtl/Variant.h"

#include <QMutex>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace {
// Function-local statics are built on first call, so a client constructed early still finds the
// lock and list ready.
QMutex& Lock() {
  static QMutex lock;
  return lock;
}
QList<TQVRememberClient*>& AllClients() {
  static QList<TQVRememberClient*> clients;
  return clients;
}

// The defaults apply when no settings row exists: the item counts as active with 0 days before, so
// only dates of today are listed.
struct TSetting {
  bool Found = false;
  bool Active = true;
  int DaysBefore = 0;
};

TSetting ReadSetting(TDatabase& ADb, const QString& AIdentifier) {
  TClientSQL sql(ADb, QStringLiteral("crm_remembersettings"), csaSelect);
  sql.AddField(QStringLiteral("active"));
  sql.AddField(QStringLiteral("daysbefore"));
  sql.Filters().AddFilter(QStringLiteral("aidentifier"), AIdentifier);
  sql.Execute();
  TSetting setting;
  if (!sql.Rows().isEmpty()) {
    setting.Found = true;
    // Columns are read by position in AddField order: 0 is active, 1 is daysbefore.
    setting.Active = sql.Rows().first().value(0).toBool();
    setting.DaysBefore = sql.Rows().first().value(1).toInt();
  }
  return setting;
}

// Ids recorded as closed for the identifier. Repeated close records of one id collapse in the set.
QSet<qint64> ClosedRecords(TDatabase& ADb, const QString& AIdentifier) {
  TClientSQL sql(ADb, QStringLiteral("crm_lastremembers"), csaSelect);
  sql.AddField(QStringLiteral("recordid"));
  sql.Filters().AddFilter(QStringLiteral("aidentifier"), AIdentifier);
  sql.Filters().AddFilter(QStringLiteral("closed"), true);
  sql.Execute();
  QSet<qint64> closed;
  for (const QVariantList& row : sql.Rows()) closed.insert(row.value(0).toLongLong());
  return closed;
}

// The whole row of the item's schema with that id, opened without a field selection. It is handed
// to the module's open and close callbacks.
std::unique_ptr<TQVRecordSet> DetailRow(TDatabase& ADb, const TQVRememberItem& AItem, qint64 ARecordID) {
  auto row = std::make_unique<TQVRecordSet>(ADb, AItem.Schema);
  row->Filters().AddFilter(QStringLiteral("id"), ARecordID);
  row->Open();
  return row;
}
}  // namespace

TQVRememberClient::TQVRememberClient(TDeclarationOwner AOwner) : FOwner(AOwner) {
  // The lock guards the list against a client added or removed while Clients copies it.
  QMutexLocker lock(&Lock());
  AllClients() << this;
}

TQVRememberClient::~TQVRememberClient() {
  QMutexLocker lock(&Lock());
  AllClients().removeAll(this);
}

TQVRememberItem& TQVRememberClient::Add(const TQVRememberItem& AItem) {
  // Items are held by unique_ptr, so the returned reference stays valid as more items are added,
  // until Clear destroys them.
  FItems.push_back(std::make_unique<TQVRememberItem>(AItem));
  return *FItems.back();
}

// Returns a copy taken under the lock, so the caller walks it without holding the lock.
QList<TQVRememberClient*> TQVRememberClient::Clients() {
  QMutexLocker lock(&Lock());
  return AllClients();
}

QList<TDueReminder> TRememberModule::DueReminders(TDatabase& ADb, int ADaysBefore) {
  // Today is the date part of the host clock; days left are counted from it.
  const TDateTime today = DateOf(Now());
  QList<TDueReminder> due;
  for (TQVRememberClient* client : TQVRememberClient::Clients()) {
    // OnBeforeList runs before Count is read, so items it builds are listed in this pass.
    if (client->OnBeforeList)
      client->OnBeforeList(client);
    for (int i = 0; i < client->Count(); ++i) {
      TQVRememberItem& item = client->Item(i);
      // Reminders of rows the user may not read are not his: the command names what it leaves out.
      if (!ADb.MayRead(item.Schema))
        continue;
      // The setting is read again for each item on every call.
      const TSetting setting = ReadSetting(ADb, item.Identifier);
      if (!setting.Active)
        continue;
      // Asked whenever DetailFieldsFilled is still false, and before the field list is built, so
      // the fields it sets are selected.
      if (!item.DetailFieldsFilled && client->OnGetDetailFields)
        client->OnGetDetailFields(client, item);
      // ADaysBefore >= 0 overrides the setting for every item; for example, 0 lists only today's
      // dates.
      const int days = ADaysBefore >= 0 ? ADaysBefore : setting.DaysBefore;
      const QSet<qint64> closed = ClosedRecords(ADb, item.Identifier);
      TQVRecordSet rows(ADb, item.Schema);
      // The selection holds the id, the date fields and each detail field once.
      QStringList fields{QStringLiteral("id"), item.DateField};
      if (!item.SecondDateField.isEmpty()) fields << item.SecondDateField;
      for (const QString& field : item.DetailFields)
        if (!fields.contains(field)) fields << field;
      rows.SetSelectFields(fields);
      rows.Filters() = item.Filters;
      rows.Open();
      for (rows.First(); !rows.Eof(); rows.Next()) {
        const qint64 id = rows.AsInteger(QStringLiteral("id"));
        if (closed.contains(id))
          continue;
        TDateTime date = MinDateTime;
        // Each date is taken with its days left. Example: today is day 100 with 7 days before.
        // DateField day 105 (5 left) and SecondDateField day 103 (3 left) give day 103. If the
        // second date is day 98 (-2 left), it is skipped and day 105 remains. MinDateTime stands
        // for an empty field.
        for (const QString& field : {item.DateField, item.SecondDateField}) {
          if (field.isEmpty()) continue;
          const TDateTime value = rows.AsDateTime(field);
          if (value == MinDateTime) continue;
          // Both values are whole days, so lround only absorbs floating error in the difference.
          const int left = int(std::lround(DateOf(value) - today));
          if (left < 0 || left > days) continue;
          if (date == MinDateTime || value < date) date = DateOf(value);
        }
        // Rows with no date inside the window are skipped.
        if (date == MinDateTime)
          continue;
        TDueReminder reminder;
        reminder.Client = client;
        reminder.Item = i;
        reminder.RecordID = id;
        reminder.Date = date;
        // Days left are counted from the chosen date: 0 for today.
        reminder.DaysLeft = int(std::lround(date - today));
        reminder.DetailFields = item.DetailFields;
        for (const QString& field : item.DetailFields)
          reminder.DetailValues << (rows.IndexOfField(field) >= 0 ? rows.DisplayText(field) : QString());
        due << reminder;
      }
    }
  }
  // Ordered by date, then record id. The sort is stable, so rows equal in both keep the order of
  // clients and items.
  std::stable_sort(due.begin(), due.end(), [](const TDueReminder& A, const TDueReminder& B) {
    if (A.Date != B.Date) return A.Date < B.Date;
    return A.RecordID < B.RecordID;
  });
  return due;
}

void TRememberModule::Open(TDatabase& ADb, const TDueReminder& AReminder) {
  TQVRememberClient* client = AReminder.Client;
  // Without a client or an open callback, nothing happens.
  if (!client || !client->OnOpenRememberRecord) return;
  TQVRememberItem& item = client->Item(AReminder.Item);
  // The detail record set lives only for the callback's duration.
  const std::unique_ptr<TQVRecordSet> detail = DetailRow(ADb, item, AReminder.RecordID);
  client->OnOpenRememberRecord(client, item, AReminder.DaysLeft, AReminder.RecordID, *detail);
}

bool TRememberModule::Close(TDatabase& ADb, const TDueReminder& AReminder, bool ASilent) {
  TQVRememberClient* client = AReminder.Client;
  // result starts false, so a callback that leaves it unset keeps the row open and nothing is
  // stored.
  if (!client || !client->OnCloseRememberRecord) return false;
  TQVRememberItem& item = client->Item(AReminder.Item);
  const std::unique_ptr<TQVRecordSet> detail = DetailRow(ADb, item, AReminder.RecordID);
  bool result = false;
  client->OnCloseRememberRecord(client, item, AReminder.RecordID, *detail, ASilent, result);
  if (!result) return false;
  // The host's note that the reminder is done: its module decided that the user may close it.
  TSystemAccessScope system;
  // The insert runs under the system access scope held from the line above. From then on,
  // ClosedRecords returns this id and DueReminders leaves the row out.
  TClientSQL sql(ADb, QStringLiteral("crm_lastremembers"), csaInsert);
  sql.AddField(QStringLiteral("aidentifier"), item.Identifier);
  sql.AddField(QStringLiteral("recordid"), AReminder.RecordID);
  sql.AddField(QStringLiteral("rememberdate"), Now());
  sql.AddField(QStringLiteral("closed"), true);
  sql.Execute();
  return true;
}

QString TRememberList::Caption(int ARow) const {
  // ARow must index the rows of the last Load.
  const TDueReminder& row = FRows.at(ARow);
  return row.Client->Item(row.Item).Caption;
}

QString TRememberList::Details(int ARow) const {
  const TDueReminder& row = FRows.at(ARow);
  QStringList details;
  for (int i = 0; i < row.DetailFields.size(); ++i)
    details << row.DetailFields[i] + u'=' + row.DetailValues.value(i);
  return details.join(QStringLiteral(", "));
}

void TRememberList::Open(int ARow) { TRememberModule::Open(FDb, FRows.at(ARow)); }

bool TRememberList::Close(int ARow) {
  if (!TRememberModule::Close(FDb, FRows.at(ARow)))
    return false;
  // The list is loaded again after a stored close, so the closed row drops out and days left are
  // counted anew.
  Load();
  return true;
}
