/*
 * Runs a CRM delivery. Recipients are added with their record ids. Execute first makes and probes
 * one folder per recipient under the outbox. Then, for each recipient with an id of 1 or more, it
 * produces the recipient's files through OnAddFile, or through the default report when no
 * call-back is set, and writes an outbox row and journal entries inside one transaction. FCurrent
 * points at the recipient being produced only while RunRecipient runs, so AddFile and
 * AddFileFromReport work only from inside the file call-back. A failing recipient has its files
 * removed and is listed as failed while the loop goes on. The report renderer is one function
 * shared by every delivery in the process.
 */
#include "host/modules/CRMDelivery.h"

#include "host/modules/CRMPlugin.h"

#include "host/dataimport/DocAdminPlugin.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/UserAccess.h"
#include "host/framework/UserRights.h"
#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/data/ScopedTransaction.h"
#include "host/rtl/Clock.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/OwnerFiles.h"
#include "host/rtl/Variant.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>

namespace {

// A function-local static, so the renderer set once through SetReportOutput serves every
// TCRMDelivery. It stays empty until set, and HasReportOutput tests exactly that.
TCRMReportOutput& ReportOutput() {
  static TCRMReportOutput output;
  return output;
}

// Joins ids with commas, e.g. {12, 7, 30} gives "12,7,30", and an empty list gives an empty
// string. The same text feeds the report variable DLV_CONTENT_IDLIST, the outbox idlist column and
// the progress messages.
QString IdText(const QList<qint64>& AIDs) {
  QStringList texts;
  for (qint64 id : AIDs) texts << QString::number(id);
  return texts.join(u',');
}

}  // namespace

TCRMDeliveryUserData::~TCRMDeliveryUserData() = default;

// Sorting here is what lets IsSelected use a binary search. Any call, even with an empty list,
// switches from "everything selected" to "only these ids".
void TCRMAddressDeliveryCallBackClient::SetSelectedIDs(const QList<qint64>& AIDs) {
  FHasSelection = true;
  FSelected = AIDs;
  std::sort(FSelected.begin(), FSelected.end());
}

// Before SetSelectedIDs every id counts. After it, e.g. with the selection {3, 9}, 9 is found and
// 4 is not, and an empty selection selects nothing.
bool TCRMAddressDeliveryCallBackClient::IsSelected(qint64 AID) const {
  return !FHasSelection || std::binary_search(FSelected.begin(), FSelected.end(), AID);
}

void TCRMAddressDeliveryCallBackClient::AddDelivery(qint64 ARecipientID, qint64 AContactID, qint64 AReserved, const QList<qint64>& AIDs,
                                                    int AFlags) {
  // Each call appends one announcement; repeated recipients or ids are kept as separate entries.
  FDeliveries.append({ARecipientID, AContactID, AReserved, AIDs, AFlags});
}

TCRMDelivery::TCRMDelivery(QString ATemplateSource, QString ASourceIdentifier)
    : FTemplateSource(std::move(ATemplateSource)), FSourceIdentifier(std::move(ASourceIdentifier)) {}

TCRMDelivery::~TCRMDelivery() {
  // Removes the temporary files that are still registered; Execute clears the list after it runs.
  // Recipients and temporary objects are freed by their unique_ptr owners.
  for (const QString& file : FTempFiles) QFile::remove(file);
}

void TCRMDelivery::SetReportOutput(TCRMReportOutput AOutput) { ReportOutput() = std::move(AOutput); }
bool TCRMDelivery::HasReportOutput() { return bool(ReportOutput()); }

// The returned reference stays valid while the delivery lives, because each recipient sits behind
// its own unique_ptr and growing FRecipients moves only pointers. The caller can therefore set
// further fields, such as Key, after adding.
TCRMDeliveryRecipient& TCRMDelivery::AddRecipient(qint64 AAddressID, std::unique_ptr<TCRMDeliveryUserData> AUserData, int ADeliveryType,
                                                  const QList<qint64>& AIDs) {
  auto recipient = std::make_unique<TCRMDeliveryRecipient>();
  recipient->AddressID = AAddressID;
  recipient->UserData = std::move(AUserData);
  recipient->DeliveryType = ADeliveryType;
  recipient->IDs = AIDs;
  FRecipients.push_back(std::move(recipient));
  return *FRecipients.back();
}

void TCRMDelivery::AddTempObject(std::unique_ptr<TCRMDeliveryUserData> AObject) { FTempObjects.push_back(std::move(AObject)); }

void TCRMDelivery::AddTempFile(const QString& AFileName) { FTempFiles << AFileName; }

// Accepts only a bare name: "report.pdf" passes, while "a/b.pdf", "..\x", "x..pdf" (any ".."), "."
// and an all-blank name raise.
void TCRMDelivery::CheckFileName(const QString& AFileName) {
  if (AFileName.trimmed().isEmpty() || AFileName.contains(u'/') || AFileName.contains(u'\\') || AFileName.contains(QLatin1String("..")) ||
      AFileName == u".")
    throw Exception(QStringLiteral("The file name \"%1\" is not a plain name inside the recipient's folder").arg(AFileName));
}

// Together the two checks keep every added file inside the current recipient's folder, because
// FCurrent is set only during RunRecipient.
QString TCRMDelivery::TargetFile(const QString& AFileName) const {
  if (!FCurrent) throw Exception(QStringLiteral("A delivery adds files only while it produces a recipient's files"));
  CheckFileName(AFileName);
  return QDir(FCurrent->Folder).absoluteFilePath(AFileName);
}

void TCRMDelivery::AddFile(const QString& ASourceFile, const QString& AFileName) {
  const QString target = TargetFile(AFileName);
  QString error;
  if (!CopyToWholeFile(ASourceFile, target, error))
    throw Exception(QStringLiteral("Cannot copy \"%1\" to \"%2\": %3").arg(ASourceFile, target, error));
  // The name is recorded only after the copy succeeded, so a failed copy leaves no name in Files
  // for the clean-up to remove.
  FCurrent->Files << AFileName;
}

void TCRMDelivery::AddFileFromReport(const TCRMReportRequest& AReport, const QString& AFileName) {
  // The target is checked before the renderer is, so a bad name raises even when no renderer is
  // set. Files gains the name only once rendering returns without raising.
  const QString target = TargetFile(AFileName);
  if (!ReportOutput()) throw Exception(QStringLiteral("report output is not available"));
  ReportOutput()(AReport, target);
  FCurrent->Files << AFileName;
}

namespace {

// The outbox row an earlier delivery of the same identifier, recipient and key left: id, files, folder and
// when it was written; none: id -1.
struct TEarlierDelivery {
  qint64 ID = -1;
  QStringList Files;
  QString Folder;
  // Stays 0 when creadate does not read as a date/time; RunRecipient passes it on as ReplacedOn.
  TDateTime Written = 0;
};

// Without a key there is nothing to replace, so no query runs. If several rows match, the last row
// returned is taken. Its files were stored one per line and are split back here, dropping empty
// parts.
TEarlierDelivery EarlierDelivery(TDatabase& ADatabase, const QString& AIdentifier, const TCRMDeliveryRecipient& ARecipient) {
  TEarlierDelivery earlier;
  if (ARecipient.Key.isEmpty()) return earlier;
  TClientSQL rows(ADatabase, QStringLiteral("crm_outbox"), csaSelect);
  for (const char* field : {"id", "files", "folder", "creadate"}) rows.AddField(QLatin1String(field));
  rows.Filters().AddFilter(QStringLiteral("deliveryidentifier"), AIdentifier);
  rows.Filters().AddFilter(QStringLiteral("recipientid"), ARecipient.AddressID);
  rows.Filters().AddFilter(QStringLiteral("deliverykey"), ARecipient.Key);
  rows.Execute();
  if (rows.Rows().isEmpty()) return earlier;
  const QVariantList& last = rows.Rows().last();
  earlier.ID = last[0].toLongLong();
  earlier.Files = last[1].toString().split(u'\n', Qt::SkipEmptyParts);
  earlier.Folder = last[2].toString();
  earlier.Written = VarToDateTimeDef(last[3], 0);
  return earlier;
}

// Who delivers: the login of the user the calling thread acts for (none unattended without a user).
QString SenderName() {
  const TUserAccess* user = TUserAccess::Current();
  return user ? user->Login() : QString();
}

}  // namespace

// Runs before any recipient's files are made, so a folder that cannot be created or written stops
// the whole delivery before anything is written. Each probe is a temporary file that is removed
// when it goes out of scope. Recipients below 1 get no folder.
void TCRMDelivery::PrepareFolders(const QString& AOutbox) {
  if (!QDir().mkpath(AOutbox)) throw Exception(QStringLiteral("Cannot create the outbox folder \"%1\"").arg(AOutbox));
  for (const auto& recipient : FRecipients) {
    if (recipient->AddressID < 1) continue;
    const QString folder = QDir(AOutbox).absoluteFilePath(QString::number(recipient->AddressID));
    if (!QDir().mkpath(folder)) throw Exception(QStringLiteral("Cannot create the folder \"%1\"").arg(folder));
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".probe-XXXXXX")));
    if (!probe.open()) throw Exception(QStringLiteral("Cannot write into the folder \"%1\": %2").arg(folder, probe.errorString()));
  }
}

// Produces the recipient's files, then writes its outbox row and, when LinkField is set, one
// journal entry per record, all in one transaction. The replaced delivery's leftover files are
// removed only after the commit, so a failure before it leaves the earlier delivery's files in
// place.
void TCRMDelivery::RunRecipient(TCRMDeliveryRecipient& ARecipient, const QString& AOutbox, TCRMDeliveryResult& AResult) {
  ARecipient.Folder = QDir(AOutbox).absoluteFilePath(QString::number(ARecipient.AddressID));
  if (!QDir().mkpath(ARecipient.Folder)) throw Exception(QStringLiteral("Cannot create the folder \"%1\"").arg(ARecipient.Folder));
  FCurrent = &ARecipient;
  // The guard resets FCurrent on every exit, including an exception from the call-back, so AddFile
  // can never target this recipient afterwards.
  struct TReset {
    TCRMDeliveryRecipient*& Current;
    ~TReset() { Current = nullptr; }
  } reset{FCurrent};
  // Without a call-back the recipient gets one PDF named after Title: "Invoices" gives
  // "Invoices.pdf" and an empty Title gives "delivery.pdf". It is rendered for the recipient's
  // ids, with DLV_CONTENT_IDLIST set to their comma list.
  if (OnAddFile)
    OnAddFile(*this, ARecipient);
  else
    AddFileFromReport({FTemplateSource, ReportIdentifier, ARecipient.IDs, {{QStringLiteral("DLV_CONTENT_IDLIST"), IdText(ARecipient.IDs)}}},
                      (Title.isEmpty() ? QStringLiteral("delivery") : Title) + QStringLiteral(".pdf"));
  TDatabase& database = HostDatabaseRef();
  TScopedTransaction transaction(database);
  // Looked up inside the transaction, so the choice between update and insert is made in the same
  // transaction as the write.
  const TEarlierDelivery earlier = EarlierDelivery(database, Identifier, ARecipient);
  TClientSQL outbox(database, QStringLiteral("crm_outbox"), earlier.ID > 0 ? csaUpdate : csaInsert);
  outbox.AddField(QStringLiteral("deliveryidentifier"), Identifier);
  outbox.AddField(QStringLiteral("sourceidentifier"), FSourceIdentifier);
  outbox.AddField(QStringLiteral("title"), Title);
  outbox.AddField(QStringLiteral("recipientid"), ARecipient.AddressID);
  outbox.AddField(QStringLiteral("deliverytype"), ARecipient.DeliveryType);
  outbox.AddField(QStringLiteral("idlist"), IdText(ARecipient.IDs));
  outbox.AddField(QStringLiteral("folder"), ARecipient.Folder);
  outbox.AddField(QStringLiteral("files"), ARecipient.Files.join(u'\n'));
  // An empty key is stored as null rather than as an empty string.
  outbox.AddField(QStringLiteral("deliverykey"), ARecipient.Key.isEmpty() ? QVariant() : QVariant(ARecipient.Key));
  outbox.AddField(QStringLiteral("sender"), SenderName());
  // An update keeps the earlier row's id; an insert takes the id that Execute returns.
  qint64 outboxID = earlier.ID;
  if (earlier.ID > 0) {
    // The replaced row says who delivered it last and when.
    const qint64 creator = database.CreatorAddressID();
    outbox.AddField(QStringLiteral("creaid"), creator > 0 ? QVariant(creator) : QVariant());
    outbox.AddField(QStringLiteral("creadate"), QVariant::fromValue(Now()));
    outbox.Filters().AddFilter(QStringLiteral("id"), earlier.ID);
    outbox.Execute();
  } else {
    outboxID = outbox.Execute();
  }
  // Any exception from AddEntry, such as a value naming an unknown journal column, propagates
  // before Commit, and Execute then lists the recipient as failed.
  if (!LinkField.isEmpty()) {
    const TCRM& crm = TCRMPlugin().GetCRM();
    for (qint64 id : ARecipient.IDs) {
      TCRMJournalEntry entry;
      entry.CustomerID = ARecipient.AddressID;
      entry.Values = {{LinkField, id},
                      {QStringLiteral("subject"), Title},
                      {QStringLiteral("outboxid"), outboxID},
                      {QStringLiteral("documentfile"),
                       ARecipient.Files.isEmpty() ? QString() : QDir(ARecipient.Folder).absoluteFilePath(ARecipient.Files.first())}};
      crm.AddEntry(entry);
    }
  }
  transaction.Commit();
  // The replaced delivery's files that the new one did not write again go.
  for (const QString& file : earlier.Files)
    if (!(earlier.Folder == ARecipient.Folder && ARecipient.Files.contains(file))) QFile::remove(QDir(earlier.Folder).absoluteFilePath(file));
  // ReplacedOn carries the earlier row's creation time only when a row was replaced; 0 marks a new
  // row.
  AResult.Delivered.append({ARecipient.AddressID, ARecipient.IDs, ARecipient.Files, outboxID, earlier.ID > 0 ? earlier.Written : 0});
}

TCRMDeliveryResult TCRMDelivery::Execute(const QString& AOutbox, const std::function<void(const QString&)>& AProgress) {
  // Whatever puts documents into the outbox (nwmhost deliver, the statements' delivery, the client's
  // delivery entries) takes the one right, before anything is written; code without a login is not asked.
  if (TUserAccess::Current())
    TUserRights::Require(TCRMPlugin::ModuleGUID, TCRMPlugin::JournalRight);
  PrepareFolders(AOutbox);
  TCRMDeliveryResult result;
  // Recipients run in the order they were added, and one recipient's failure does not stop the
  // next.
  for (const auto& recipient : FRecipients) {
    // An id below 1 names nobody: such a recipient gets nothing and is reported.
    if (recipient->AddressID < 1) {
      result.Skipped.append({recipient->AddressID, recipient->IDs, QStringLiteral("no recipient")});
      if (AProgress) AProgress(QStringLiteral("skipped recipient %1 (ids %2): no recipient").arg(recipient->AddressID).arg(IdText(recipient->IDs)));
      continue;
    }
    try {
      RunRecipient(*recipient, AOutbox, result);
      if (AProgress) AProgress(QStringLiteral("delivered to %1 (ids %2): %3").arg(recipient->AddressID).arg(IdText(recipient->IDs), recipient->Files.join(QStringLiteral(", "))));
    } catch (const EAbort&) {
      // A cancel ends the delivery: this recipient's files go, those delivered before stand.
      for (const QString& file : recipient->Files) QFile::remove(QDir(recipient->Folder).absoluteFilePath(file));
      recipient->Files.clear();
      // On a cancel the temporary files and objects are released here, because the rethrow skips
      // the clean-up at the end of Execute.
      for (const QString& file : FTempFiles) QFile::remove(file);
      FTempFiles.clear();
      FTempObjects.clear();
      throw;
    } catch (const Exception& e) {
      // What was written for this recipient goes again; the others stand.
      for (const QString& file : recipient->Files) QFile::remove(QDir(recipient->Folder).absoluteFilePath(file));
      recipient->Files.clear();
      if (!recipient->Folder.isEmpty()) QDir().rmdir(recipient->Folder);  // its folder too, when nothing else is in it
      // The reason is the exception's message, which is also passed to AProgress.
      result.Failed.append({recipient->AddressID, recipient->IDs, e.Message()});
      if (AProgress) AProgress(QStringLiteral("failed for %1 (ids %2): %3").arg(recipient->AddressID).arg(IdText(recipient->IDs), e.Message()));
    }
  }
  // Clearing the list after removal means the destructor does not try to remove these files again.
  for (const QString& file : FTempFiles) QFile::remove(file);
  FTempFiles.clear();
  FTempObjects.clear();
  return result;
}
