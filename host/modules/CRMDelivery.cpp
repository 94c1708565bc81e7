#include "host/modules/CRMDelivery.h"

#include "host/modules/CRMPlugin.h"

#include "host/dataimport/DocAdminPlugin.h"
#include "host/framework/HostDatabase.h"
#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/data/ScopedTransaction.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/OwnerFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

TCRMReportOutput& ReportOutput() {
  static TCRMReportOutput output;
  return output;
}

QString IdText(const QList<qint64>& AIDs) {
  QStringList texts;
  for (qint64 id : AIDs) texts << QString::number(id);
  return texts.join(u',');
}

}  // namespace

TCRMDeliveryUserData::~TCRMDeliveryUserData() = default;

void TCRMAddressDeliveryCallBackClient::SetSelectedIDs(const QList<qint64>& AIDs) {
  FHasSelection = true;
  FSelected = AIDs;
  std::sort(FSelected.begin(), FSelected.end());
}

bool TCRMAddressDeliveryCallBackClient::IsSelected(qint64 AID) const {
  return !FHasSelection || std::binary_search(FSelected.begin(), FSelected.end(), AID);
}

void TCRMAddressDeliveryCallBackClient::AddDelivery(qint64 ARecipientID, qint64 AContactID, qint64 AReserved, const QList<qint64>& AIDs,
                                                    int AFlags) {
  FDeliveries.append({ARecipientID, AContactID, AReserved, AIDs, AFlags});
}

TCRMDelivery::TCRMDelivery(QString ATemplateSource, QString ASourceIdentifier)
    : FTemplateSource(std::move(ATemplateSource)), FSourceIdentifier(std::move(ASourceIdentifier)) {}

TCRMDelivery::~TCRMDelivery() {
  for (const QString& file : FTempFiles) QFile::remove(file);
}

void TCRMDelivery::SetReportOutput(TCRMReportOutput AOutput) { ReportOutput() = std::move(AOutput); }
bool TCRMDelivery::HasReportOutput() { return bool(ReportOutput()); }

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

void TCRMDelivery::CheckFileName(const QString& AFileName) {
  if (AFileName.trimmed().isEmpty() || AFileName.contains(u'/') || AFileName.contains(u'\\') || AFileName.contains(QLatin1String("..")) ||
      AFileName == u".")
    throw Exception(QStringLiteral("The file name \"%1\" is not a plain name inside the recipient's folder").arg(AFileName));
}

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
  FCurrent->Files << AFileName;
}

void TCRMDelivery::AddFileFromReport(const TCRMReportRequest& AReport, const QString& AFileName) {
  const QString target = TargetFile(AFileName);
  if (!ReportOutput()) throw Exception(QStringLiteral("report output is not available"));
  ReportOutput()(AReport, target);
  FCurrent->Files << AFileName;
}

void TCRMDelivery::RunRecipient(TCRMDeliveryRecipient& ARecipient, const QString& AOutbox, TCRMDeliveryResult& AResult) {
  ARecipient.Folder = QDir(AOutbox).absoluteFilePath(QString::number(ARecipient.AddressID));
  if (!QDir().mkpath(ARecipient.Folder)) throw Exception(QStringLiteral("Cannot create the folder \"%1\"").arg(ARecipient.Folder));
  FCurrent = &ARecipient;
  struct TReset {
    TCRMDeliveryRecipient*& Current;
    ~TReset() { Current = nullptr; }
  } reset{FCurrent};
  if (OnAddFile)
    OnAddFile(*this, ARecipient);
  else
    AddFileFromReport({FTemplateSource, ReportIdentifier, ARecipient.IDs, {{QStringLiteral("DLV_CONTENT_IDLIST"), IdText(ARecipient.IDs)}}},
                      (Title.isEmpty() ? QStringLiteral("delivery") : Title) + QStringLiteral(".pdf"));
  TDatabase& database = HostDatabaseRef();
  TScopedTransaction transaction(database);
  TClientSQL outbox(database, QStringLiteral("crm_outbox"), csaInsert);
  outbox.AddField(QStringLiteral("deliveryidentifier"), Identifier);
  outbox.AddField(QStringLiteral("sourceidentifier"), FSourceIdentifier);
  outbox.AddField(QStringLiteral("title"), Title);
  outbox.AddField(QStringLiteral("recipientid"), ARecipient.AddressID);
  outbox.AddField(QStringLiteral("deliverytype"), ARecipient.DeliveryType);
  outbox.AddField(QStringLiteral("idlist"), IdText(ARecipient.IDs));
  outbox.AddField(QStringLiteral("folder"), ARecipient.Folder);
  outbox.AddField(QStringLiteral("files"), ARecipient.Files.join(u'\n'));
  const qint64 outboxID = outbox.Execute();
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
  AResult.Delivered.append({ARecipient.AddressID, ARecipient.IDs, ARecipient.Files, outboxID});
}

TCRMDeliveryResult TCRMDelivery::Execute(const QString& AOutbox, const std::function<void(const QString&)>& AProgress) {
  if (!QDir().mkpath(AOutbox)) throw Exception(QStringLiteral("Cannot create the outbox folder \"%1\"").arg(AOutbox));
  TCRMDeliveryResult result;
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
      for (const QString& file : FTempFiles) QFile::remove(file);
      FTempFiles.clear();
      FTempObjects.clear();
      throw;
    } catch (const Exception& e) {
      // What was written for this recipient goes again; the others stand.
      for (const QString& file : recipient->Files) QFile::remove(QDir(recipient->Folder).absoluteFilePath(file));
      recipient->Files.clear();
      if (!recipient->Folder.isEmpty()) QDir().rmdir(recipient->Folder);  // its folder too, when nothing else is in it
      result.Failed.append({recipient->AddressID, recipient->IDs, e.Message()});
      if (AProgress) AProgress(QStringLiteral("failed for %1 (ids %2): %3").arg(recipient->AddressID).arg(IdText(recipient->IDs), e.Message()));
    }
  }
  for (const QString& file : FTempFiles) QFile::remove(file);
  FTempFiles.clear();
  FTempObjects.clear();
  return result;
}
