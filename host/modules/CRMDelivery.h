#pragma once
// A delivery of the CRM module: recipients (an address, the records meant for it, a delivery type and the
// caller's data), a file call-back that produces each recipient's files, and its execution into an outbox
// folder (a folder per recipient, a row of "crm_outbox" per recipient, a journal entry per record). A
// recipient with a key replaces the row (and files) an earlier delivery of the same identifier, recipient and
// key left in the outbox instead of adding another.
#include "host/modules/ModulesExport.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

// The caller's data of a recipient; the delivery owns and frees it.
class NWM_MODULES_EXPORT TCRMDeliveryUserData {
public:
  virtual ~TCRMDeliveryUserData();
};

struct TCRMDeliveryRecipient {
  qint64 AddressID = -1;
  QList<qint64> IDs;  // the records meant for the recipient
  int DeliveryType = 3;
  std::unique_ptr<TCRMDeliveryUserData> UserData;
  QString Key;        // what the delivery is for (a period); empty: every delivery adds a row
  QStringList Files;  // what the delivery produced for it, inside Folder
  QString Folder;
};

// A report to render for a recipient.
struct TCRMReportRequest {
  QString TemplateSource;
  QString ReportIdentifier;
  QList<qint64> IDs;
  QVariantMap Variables;
};
// Renders a report into AOutFile; raises Exception on failure.
using TCRMReportOutput = std::function<void(const TCRMReportRequest& ARequest, const QString& AOutFile)>;

// An announcement of a module's preparation: a recipient and the ids of its records.
struct TCRMDeliveryAnnouncement {
  qint64 RecipientID = -1;
  qint64 ContactID = 0;
  qint64 Reserved = 0;
  QList<qint64> IDs;
  int Flags = 0;
};

// Collects the deliveries a module announces from a selection of records.
class NWM_MODULES_EXPORT TCRMAddressDeliveryCallBackClient {
public:
  // The selected records; without a selection every record counts as selected.
  void SetSelectedIDs(const QList<qint64>& AIDs);
  bool IsSelected(qint64 AID) const;
  void AddDelivery(qint64 ARecipientID, qint64 AContactID, qint64 AReserved, const QList<qint64>& AIDs, int AFlags);
  const QList<TCRMDeliveryAnnouncement>& Deliveries() const { return FDeliveries; }

private:
  bool FHasSelection = false;
  QList<qint64> FSelected;  // sorted
  QList<TCRMDeliveryAnnouncement> FDeliveries;
};

struct TCRMDeliveryResult {
  struct TDelivered {
    qint64 RecipientID;
    QList<qint64> IDs;
    QStringList Files;
    qint64 OutboxID;
    double ReplacedOn = 0;  // when the outbox row it replaced was delivered; 0: a new row
  };
  struct TLeftOut {
    qint64 RecipientID;
    QList<qint64> IDs;
    QString Reason;
  };
  QList<TDelivered> Delivered;
  QList<TLeftOut> Skipped;  // recipients below 1
  QList<TLeftOut> Failed;   // their files could not be made
};

class NWM_MODULES_EXPORT TCRMDelivery {
public:
  TCRMDelivery(QString ATemplateSource, QString ASourceIdentifier);
  ~TCRMDelivery();
  TCRMDelivery(const TCRMDelivery&) = delete;
  TCRMDelivery& operator=(const TCRMDelivery&) = delete;

  QString Identifier;
  QString Title;
  QString TemplateCaption;
  QString ReportIdentifier;  // the report of the template source a recipient gets by default
  QString LinkField;         // the journal column of a delivered record's id ("" no journal entries)
  const QString& TemplateSource() const { return FTemplateSource; }
  const QString& SourceIdentifier() const { return FSourceIdentifier; }

  // Produces a recipient's files (AddFile, AddFileFromReport); none: the report of the source for its ids.
  std::function<void(TCRMDelivery& ADelivery, TCRMDeliveryRecipient& ARecipient)> OnAddFile;

  TCRMDeliveryRecipient& AddRecipient(qint64 AAddressID, std::unique_ptr<TCRMDeliveryUserData> AUserData, int ADeliveryType,
                                      const QList<qint64>& AIDs = {});
  const std::vector<std::unique_ptr<TCRMDeliveryRecipient>>& Recipients() const { return FRecipients; }
  // Freed with the delivery.
  void AddTempObject(std::unique_ptr<TCRMDeliveryUserData> AObject);
  // Removed when the delivery has run.
  void AddTempFile(const QString& AFileName);
  // While the file call-back runs: copies ASourceFile into the recipient's folder as AFileName.
  void AddFile(const QString& ASourceFile, const QString& AFileName);
  // While the file call-back runs: renders the report into the recipient's folder as AFileName.
  void AddFileFromReport(const TCRMReportRequest& AReport, const QString& AFileName);

  // Runs the delivery into AOutbox (created when missing); AProgress hears each recipient as it goes. Every
  // recipient's folder is made and found writable before the first file is made (else it raises and
  // delivers nothing). An EAbort from the file call-back (a cancel) ends it: the recipients served before it
  // stay delivered.
  TCRMDeliveryResult Execute(const QString& AOutbox, const std::function<void(const QString&)>& AProgress = {});

  // The renderer of reports; until one is set, AddFileFromReport raises "report output is not available".
  static void SetReportOutput(TCRMReportOutput AOutput);
  static bool HasReportOutput();
  // Refuses a file name that is empty, holds a path separator or is "..".
  static void CheckFileName(const QString& AFileName);

private:
  QString TargetFile(const QString& AFileName) const;
  void PrepareFolders(const QString& AOutbox);
  void RunRecipient(TCRMDeliveryRecipient& ARecipient, const QString& AOutbox, TCRMDeliveryResult& AResult);

  QString FTemplateSource;
  QString FSourceIdentifier;
  std::vector<std::unique_ptr<TCRMDeliveryRecipient>> FRecipients;
  std::vector<std::unique_ptr<TCRMDeliveryUserData>> FTempObjects;
  QStringList FTempFiles;
  TCRMDeliveryRecipient* FCurrent = nullptr;
};
