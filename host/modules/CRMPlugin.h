#pragma once
// Accessor of the CRM module: the customers' journal ("crm_actions"), the delivery types, the delivery
// sources that modules declare, and deliveries (host/modules/CRMDelivery.h). See docs/crm.md.
#include "host/modules/ModulesExport.h"

#include "host/framework/HostDeclarations.h"
#include "host/framework/NamedRegistry.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>

class TCRMAddressDeliveryCallBackClient;
class TCRMDelivery;
class TSettingsStore;
struct TCRMDeliveryRecipient;
class TQVCustomRecordSet;
struct TCVBDocumentTarget;

// One entry of a customer's journal.
struct TCRMJournalEntry {
  qint64 CustomerID = -1;     // the address whose journal gets the entry
  QVariantMap Values;         // further columns of "crm_actions" by name
  int MailAction = 0;         // 0 none, 1 reply, 2 forward
  QString DocumentFile;       // a file kept with the entry ("" none)
  bool MoveDocument = false;  // the file is removed once the entry holds it
  QString SourceTable;        // the record the entry is about, for messages ("" none)
  qint64 SourceID = -1;
};

// The journal: adds entries in the caller's name ("creaid" and "creadate" are the host's).
class NWM_MODULES_EXPORT TCRM {
public:
  // Answers the new entry's id. Refused (Exception, nothing stored): a customer below 1, naming the
  // source record; names that are no column of "crm_actions", naming them all; a document that is missing.
  qint64 AddEntry(const TCRMJournalEntry& AEntry) const;
};

// A delivery source: a kind of mailing a module offers, with the report template it sends.
struct TCRMDeliverySource {
  TDeclarationOwner Owner = nullptr;
  QString Identifier;
  TLangText Caption;         // shown in the user's language
  QString TemplateSource;    // the report template source
  QString ReportIdentifier;  // the report within it
  QString Schema;            // the records the delivery is made from
  QString LinkField;         // the journal column that takes a delivered record's id ("" no journal entry)
  bool SupportsPresets = false;
  QList<QPair<QString, TLangText>> RecipientVariables;  // field, caption
  // Announces the deliveries of the selected records of ARecordSet; none: the host's own preparation
  // (one delivery per record, or per recipient with AAggregate).
  std::function<void(TQVCustomRecordSet& ARecordSet, TCRMAddressDeliveryCallBackClient& AClient, bool AAggregate,
                     const QString& ADeliveryField)>
      OnPrepare;
  // Produces a recipient's files; none: the source's report for the recipient's ids.
  std::function<void(TCRMDelivery& ADelivery, TCRMDeliveryRecipient& ARecipient)> OnAddFile;
};

struct TCRMDeliveryType {
  int Code;
  TLangText Caption;
};

class NWM_MODULES_EXPORT TCRMPlugin {
public:
  // The CRM module's right to write customers' journals and to deliver documents (store-document, deliver),
  // grantable as "CRM/100".
  static const TGUID ModuleGUID;
  static constexpr int JournalRight = 100;
  // AOwner: the declaring data module; its delivery sources go when the accessor goes.
  explicit TCRMPlugin(TDeclarationOwner AOwner = nullptr);
  ~TCRMPlugin();
  TCRMPlugin(const TCRMPlugin&) = delete;
  TCRMPlugin& operator=(const TCRMPlugin&) = delete;

  // Whether the CRM module is there (it always is in this host).
  bool IsAvailable(bool AShowMessage = false) const;
  TCRM& GetCRM() const;

  // The delivery types, in order.
  static const QList<TCRMDeliveryType>& DeliveryTypes();
  // Sets the delivery types as the value list of ASchema.AField (AWithCodes: "code=text" lines), in the
  // active language; a schema or field the catalogue lacks is passed over.
  void FillDeliveryTypesValueList(const QString& ASchema, const QString& AField, bool AWithCodes) const;

  void AddDeliverySource(TCRMDeliverySource ASource);
  // Every module's delivery sources, in declaration order.
  static TNamedRegistry<TCRMDeliverySource>& DeliverySources();

  // Announces to AClient the deliveries of the selected records of ARecordSet: through the source's own
  // preparation, else one per record (AAggregate: one per recipient, its ids sorted) to the recipient in
  // ADeliveryField. A field the record set lacks is refused.
  static void PrepareDeliveries(const TCRMDeliverySource& ASource, TQVCustomRecordSet& ARecordSet,
                                TCRMAddressDeliveryCallBackClient& AClient, bool AAggregate, const QString& ADeliveryField);

  // A delivery of the source ASourceIdentifier from the templates of ATemplateSource.
  static std::unique_ptr<TCRMDelivery> CreateDelivery(const QString& ATemplateSource, const QString& ASourceIdentifier);

  // The CRM module's own document target: a journal entry on an address, with the mail operation.
  static TCVBDocumentTarget& HostDocumentTarget();
  // The mail operations as the journal counts them: "", "reply", "forward".
  static QStringList MailOperations();

  // The outbox folder deliveries write into (global setting "CRM"/"Outbox"; empty: none set).
  static QString OutboxFolder(const TSettingsStore& ASettings);
  // Sets it (empty: none) as an absolute path, making the folder when it is missing; raises naming the
  // folder when it cannot be made or is no folder.
  static void SetOutboxFolder(TSettingsStore& ASettings, const QString& AFolder);

private:
  TDeclarationOwner FOwner;
};
