#include "host/ui/FormErrors.h"

#include "host/data/Catalogue.h"
#include "host/data/Database.h"
#include "host/data/DatabaseClaim.h"
#include "host/data/DatabaseRefusal.h"
#include "host/data/DbConnection.h"
#include "host/data/LostCommit.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/MainInterface.h"
#include "host/rtl/Exceptions.h"
#include "host/ui/UiTexts.h"

#include <QCoreApplication>
#include <QSet>

namespace {

// The catalogue's caption of a field (or, with an empty field, of a table); empty when it has none.
QString CatalogueCaption(const QString& ATable, const QString& AField) {
  const TDatabase* db = HostDatabase();
  if (!db || ATable.isEmpty() || !db->Catalogue().SchemaExists(ATable)) return {};
  if (!AField.isEmpty() && !db->Catalogue().FieldExists(ATable, AField)) return {};
  return db->Catalogue().Caption(ATable, AField);
}

QString FieldCaption(const QString& ATable, const QString& AField, const TFieldCaptionFunc& ACaption) {
  QString caption = ACaption ? ACaption(ATable, AField) : QString();
  if (caption.isEmpty()) caption = CatalogueCaption(ATable, AField);
  return caption.isEmpty() ? AField : caption;
}

// "Datensatz 12", "Der neue Datensatz". Tables are not named: their catalogue captions are not in every
// language, and the form shows which list the row is in.
QString RowText(qint64 ARowID) {
  return ARowID < 0 ? UiText(QStringLiteral("Refusal.NewRow")) : UiText(QStringLiteral("Refusal.Row")).arg(ARowID);
}

// The database busy with another's write: who holds it where the database tells (a calculation run's
// claim names its user, start, process and host), else another program.
QString BusyText() {
  QString holder;
  if (TDatabase* db = HostDatabase()) try {
      TClaimHolder run;
      if (TDatabaseClaim::HeldElsewhere(*db, QStringLiteral("calculation"), &run)) holder = run.BusyMessage();
    } catch (const std::exception&) {
      // the claims cannot be read either: the busy database is said without its holder
    }
  return holder.isEmpty() ? UiText(QStringLiteral("Refusal.Busy")) : holder + u' ' + UiText(QStringLiteral("Refusal.BusyKept"));
}

QString RefusalText(EDatabaseRefusal::TKind AKind, const QString& ATable, const QString& AField, qint64 ARowID, const QString& ADetail,
                    const TFieldCaptionFunc& ACaption) {
  const QString row = RowText(ARowID);
  switch (AKind) {
    case EDatabaseRefusal::drNotNull:
      return UiText(QStringLiteral("Refusal.NotNull")).arg(FieldCaption(ATable, AField, ACaption), row);
    case EDatabaseRefusal::drUnique:
      return UiText(QStringLiteral("Refusal.Unique")).arg(FieldCaption(ATable, AField, ACaption), row);
    case EDatabaseRefusal::drChangedByOther: return UiText(QStringLiteral("Refusal.ChangedByOther")).arg(row);
    case EDatabaseRefusal::drRowGone: return UiText(QStringLiteral("Refusal.RowGone")).arg(row);
    case EDatabaseRefusal::drPendingChanges: return UiText(QStringLiteral("Refusal.Pending"));
    case EDatabaseRefusal::drOutOfRange: return UiText(QStringLiteral("Refusal.OutOfRange")).arg(FieldCaption(ATable, AField, ACaption), row);
    case EDatabaseRefusal::drBusy: return BusyText();
    case EDatabaseRefusal::drHidden: return UiText(QStringLiteral("Refusal.Hidden")).arg(row);
    case EDatabaseRefusal::drOther: break;
  }
  return UiText(QStringLiteral("Refusal.Other")).arg(ADetail);
}

// A database error as TDbConnection raises it: "Database URL: error\nin: statement".
bool IsDatabaseError(const QString& AMessage) {
  return AMessage.startsWith(QLatin1String("Database ")) && AMessage.contains(QLatin1String(": "));
}

// A database error that tells of a connection the server dropped (as raised, or as libpq words it).
bool IsConnectionLoss(const QString& AMessage) {
  const QString first = AMessage.section(u'\n', 0, 0);
  for (const char* words : {"the connection to the database server was lost", "no connection to the server",
                            "server closed the connection unexpectedly", "terminating connection due to administrator command",
                            "could not connect to server", "connection to server on socket", "connection to server at"})
    if (first.contains(QLatin1String(words), Qt::CaseInsensitive)) return true;
  return false;
}

QSet<QString>& QueuedTexts() {
  static QSet<QString> texts;
  return texts;
}

}  // namespace

QString FormErrorText(const std::exception& AError, const TFieldCaptionFunc& ACaption) {
  // A lost connection refused nothing: it is said as such, without the database's words or a statement.
  // Lost while a commit was under way, and the server could not tell: it may be stored.
  if (dynamic_cast<const EDatabaseCommitUnknown*>(&AError)) return UiText(QStringLiteral("Connection.LostUnknown"));
  if (dynamic_cast<const EDatabaseConnectionLost*>(&AError)) return UiText(QStringLiteral("Connection.Lost"));
  if (const auto* refusal = dynamic_cast<const EDatabaseRefusal*>(&AError))
    return RefusalText(refusal->Kind(), refusal->Table(), refusal->Field(), refusal->RowID(), refusal->Detail(), ACaption);
  if (const auto* error = dynamic_cast<const Exception*>(&AError)) {
    const QString& message = error->Message();
    EDatabaseRefusal::TKind kind;
    QString table, field;
    if (IsDatabaseError(message) && IsConnectionLoss(message)) return UiText(QStringLiteral("Connection.Lost"));
    if (EDatabaseRefusal::Parse(message, kind, table, field)) return RefusalText(kind, table, field, -1, {}, ACaption);
    if (IsDatabaseError(message)) return RefusalText(EDatabaseRefusal::drOther, {}, {}, -1, EDatabaseRefusal(message, {}).Detail(), ACaption);
    return message;
  }
  return QString::fromUtf8(AError.what());
}

QString FormErrorText(const QString& AMessage) { return FormErrorText(Exception(AMessage)); }

// A lost connection is told once: every read that fails while the server is away (a grid painting its
// rows, a right asked) would say it again. Once a connection has been opened again, a new loss is told.
bool ConnectionLossToldAlready(const QString& AText) {
  static bool told = false;
  static quint64 toldAt = 0;
  if (AText != UiText(QStringLiteral("Connection.Lost"))) return false;
  const quint64 now = TDbConnection::Reconnections();
  if (told && toldAt == now) return true;
  told = true;
  toldAt = now;
  return false;
}

void ShowFormError(const QString& AText) {
  if (ConnectionLossToldAlready(AText)) return;
  IMainInterface* main = HostMainInterface();
  if (main && main->Messages()) main->Messages()->MessageDlg(AText, mtError, mbOK);
}

int AskSaveBeforeDropping() {
  IMainInterface* main = HostMainInterface();
  return main && main->Messages() ? main->Messages()->MessageDlg(UiText(QStringLiteral("AskSave")), mtConfirmation, mbYes | mbNo | mbCancel)
                                  : int(mrNo);
}

void ShowFormErrorLater(const QString& AText) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) {
    ShowFormError(AText);
    return;
  }
  if (QueuedTexts().contains(AText)) return;
  QueuedTexts().insert(AText);
  QMetaObject::invokeMethod(
      app,
      [AText] {
        QueuedTexts().remove(AText);
        try {
          ShowFormError(AText);
        } catch (const std::exception& e) {
          qWarning("%s", e.what());  // the message service itself failed: nothing more to show it with
        }
      },
      Qt::QueuedConnection);
}

bool RunShowingFormErrors(const std::function<void()>& AWork) {
  try {
    AWork();
    return true;
  } catch (const EAbort&) {
    return false;
  } catch (const std::exception& e) {
    ShowFormError(FormErrorText(e));
  }
  return false;
}
