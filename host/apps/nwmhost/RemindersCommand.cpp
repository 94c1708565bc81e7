// nwmhost reminders [--days N]: the reminders that fall due, from today to N days ahead (default: each
// reminder's own days before), with their detail fields.
#include "host/apps/nwmhost/HostCommand.h"
#include "host/apps/nwmhost/HostTexts.h"
#include "host/apps/nwmhost/HostReport.h"

#include "host/data/WriteRights.h"
#include "host/modules/RememberClient.h"
#include "host/rtl/DateTime.h"

namespace {

int ListReminders(const QStringList& AArgs, QTextStream& AOut, QTextStream& AErr) {
  int days = -1;
  for (int i = 0; i < AArgs.size(); ++i) {
    bool ok = false;
    if (AArgs[i] == QStringLiteral("--days") && i + 1 < AArgs.size())
      days = AArgs[++i].toInt(&ok);
    if (!ok || days < 0) {
      AErr << "nwmhost reminders: usage: nwmhost reminders [--days N] (N: 0 or more)\n";
      return 2;
    }
  }
  THostSession session(UnattendedOptions());
  bool ok = StartSession(session, AErr);
  const QList<TDueReminder> due = TRememberModule::DueReminders(session.Database(), days);
  for (const TDueReminder& reminder : due) {
    const TQVRememberItem& item = reminder.Client->Item(reminder.Item);
    QStringList details;
    for (int i = 0; i < reminder.DetailFields.size(); ++i)
      details << reminder.DetailFields[i] + u'=' + reminder.DetailValues.value(i);
    AOut << DateTimeToQDate(reminder.Date).toString(Qt::ISODate) << ' ' << reminder.DaysLeft << ' ' << item.Caption << " #"
         << reminder.RecordID;
    if (!details.isEmpty())
      AOut << ": " << details.join(QStringLiteral(", "));
    AOut << '\n';
  }
  AOut << HostText("RemindersDue").arg(due.size()) << '\n';
  // The reminders of tables the user may not read are left out, each table named once with its right.
  QStringList refused;
  for (TQVRememberClient* client : TQVRememberClient::Clients())
    for (int i = 0; i < client->Count(); ++i)
      if (const QString refusal = ReadRefusal(session.Database(), client->Item(i).Schema); !refusal.isEmpty() && !refused.contains(refusal))
        refused << refusal;
  for (const QString& refusal : std::as_const(refused))
    AErr << "nwmhost reminders: " << refusal << '\n';
  return ok ? 0 : 1;
}

const THostCommandRegistration registration{{"reminders", "the reminders due (reminders [--days N])", &ListReminders}};

}  // namespace
