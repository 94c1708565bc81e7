/*
 * Provides the CRM plugin. A journal writer checks each entry and inserts it into the journal
 * table, storing an attached document alongside it. A registry of delivery sources is read by
 * CreateDelivery to configure a TCRMDelivery. The file also supplies a default grouping of records
 * into delivery announcements, a host document target that turns a stored document into a journal
 * entry, and reading and writing of the outbox folder setting. GetCRM, DeliverySources,
 * DeliveryTypes and HostDocumentTarget return function-local statics, so every plugin instance
 * shares them. A plugin with an owner removes the sources it registered when it is destroyed.
 */
#include "host/modules/CRMPlugin.h"

#include "host/modules/CRMDelivery.h"
#include "host/modules/CVBDocumentTargetClient.h"

#include "host/dataimport/DocAdminPlugin.h"
#include "host/framework/CVBLang.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/SettingsStore.h"
#include "host/framework/UserRights.h"
#include "host/data/AccessScope.h"
#include "host/data/Catalogue.h"
#include "host/data/QVCustomRecordSet.h"
#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/data/ScopedTransaction.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/TextCheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <map>

const TGUID TCRMPlugin::ModuleGUID{"{FBDE4E2E-A1D4-441A-B7A0-F49E10024941}"};

namespace {

// Runs during static initialisation of this file; the bool only keeps the call's result.
const bool RightDeclared = TUserRights::DeclareHostRight(
    TCRMPlugin::ModuleGUID, TCRMPlugin::JournalRight,
    {QStringLiteral("Kunden-Journal schreiben und Dokumente versenden"), QStringLiteral("Write customer journals and deliver documents")},
    QStringLiteral("CRM"));

const QString Journal = QStringLiteral("crm_actions");

// The lookup runs inside a TSystemAccessScope, unlike the visibility check in HostDocumentTarget,
// which reads the address through an ordinary record set. The address exists when Execute returns
// more than 0.
bool AddressExists(TDatabase& ADatabase, qint64 AID) {
  TSystemAccessScope all;
  TClientSQL sql(ADatabase, QStringLiteral("adresses"), csaSelect);
  sql.AddField(QStringLiteral("id"));
  sql.Filters().AddFilter(QStringLiteral("id"), AID);
  return sql.Execute() > 0;
}

// Checks everything before anything is written. The customer id must be 1 or more and name an
// existing address, every value must name an existing journal column other than its key field
// (compared case-insensitively), and a given document file must exist. E.g. Values {"subject",
// "ID"} with key field "id" raises naming "ID". Messages name the source record only when
// SourceTable is set.
void CheckEntry(TDatabase& ADatabase, const TCRMJournalEntry& AEntry) {
  const QString source = AEntry.SourceTable.isEmpty()
                             ? QString()
                             : QStringLiteral(" for record %1 of \"%2\"").arg(AEntry.SourceID).arg(AEntry.SourceTable);
  if (AEntry.CustomerID < 1)
    throw Exception(QStringLiteral("No journal entry%1: the record does not exist or names no customer").arg(source));
  if (!AddressExists(ADatabase, AEntry.CustomerID))
    throw Exception(QStringLiteral("No journal entry%1: there is no address %2").arg(source).arg(AEntry.CustomerID));
  QStringList unknown;
  const QString key = ADatabase.Catalogue().Schema(Journal).KeyField;
  for (auto it = AEntry.Values.begin(); it != AEntry.Values.end(); ++it)
    if (it.key().compare(key, Qt::CaseInsensitive) == 0 || !ADatabase.Catalogue().FieldExists(Journal, it.key()))
      unknown << u'"' + it.key() + u'"';
  if (!unknown.isEmpty())
    throw Exception(QStringLiteral("No journal entry: \"%1\" has no column %2").arg(Journal, unknown.join(QStringLiteral(", "))));
  if (!AEntry.DocumentFile.isEmpty() && !QFileInfo(AEntry.DocumentFile).isFile())
    throw Exception(QStringLiteral("No journal entry: the document \"%1\" does not exist").arg(AEntry.DocumentFile));
}

}  // namespace

// Inserts the values plus ownerid and mailaction. With a document, it copies the file into the new
// entry's document folder and updates documentfile, all in one transaction, and removes the copy
// again if any step before the commit raises. For a move, the original is removed only after the
// commit, and a failed removal raises even though the entry is already stored. Returns the new
// entry's id.
qint64 TCRM::AddEntry(const TCRMJournalEntry& AEntry) const {
  TDatabase& database = HostDatabaseRef();
  CheckEntry(database, AEntry);
  QString stored;
  qint64 id = -1;
  try {
    TScopedTransaction transaction(database);
    TClientSQL insert(database, Journal, csaInsert);
    for (auto it = AEntry.Values.begin(); it != AEntry.Values.end(); ++it) insert.AddField(it.key(), it.value());
    insert.AddField(QStringLiteral("ownerid"), AEntry.CustomerID);
    insert.AddField(QStringLiteral("mailaction"), AEntry.MailAction);
    id = insert.Execute();
    if (!AEntry.DocumentFile.isEmpty()) {
      TDocAdminPlugin documents;
      documents.SetPathToRecordDocuments(Journal, id, QString(), false);
      // The original stays until the entry is committed; a move removes it only then.
      stored = TDocAdminPlugin::CopyDocument(AEntry.DocumentFile, documents.Path(), false);
      TClientSQL update(database, Journal, csaUpdate);
      update.AddField(QStringLiteral("documentfile"), stored);
      update.Filters().AddFilter(QStringLiteral("id"), id);
      update.Execute();
    }
    transaction.Commit();
  } catch (...) {
    if (!stored.isEmpty()) QFile::remove(stored);
    throw;
  }
  if (AEntry.MoveDocument && !AEntry.DocumentFile.isEmpty() && !QFile::remove(AEntry.DocumentFile))
    throw Exception(QStringLiteral("The document was stored with journal entry %1 but \"%2\" could not be removed").arg(id).arg(AEntry.DocumentFile));
  return id;
}

TCRMPlugin::TCRMPlugin(TDeclarationOwner AOwner) : FOwner(AOwner) {}

TCRMPlugin::~TCRMPlugin() {
  // A plugin without an owner removes nothing. One with an owner removes every registered source
  // whose Owner matches its own.
  if (FOwner) DeliverySources().RemoveWhere([this](const TCRMDeliverySource& ASource) { return ASource.Owner == FOwner; });
}

bool TCRMPlugin::IsAvailable(bool) const { return true; }

// Shared by every plugin instance, so a temporary TCRMPlugin() is enough to reach the journal
// writer.
TCRM& TCRMPlugin::GetCRM() const {
  static TCRM crm;
  return crm;
}

const QList<TCRMDeliveryType>& TCRMPlugin::DeliveryTypes() {
  // Code 3, the letter type, equals TCRMDeliveryRecipient's default DeliveryType.
  static const QList<TCRMDeliveryType> types{
      {1, {QStringLiteral("E-Mail"), QStringLiteral("E-mail"), QStringLiteral("E-mail"), QStringLiteral("E-mail")}},
      {2, {QStringLiteral("Fax"), QStringLiteral("Fax"), QStringLiteral("Fax"), QStringLiteral("Fax")}},
      {3, {QStringLiteral("Brief"), QStringLiteral("Letter"), QStringLiteral("Lettre"), QStringLiteral("Lettera")}},
  };
  return types;
}

// Does nothing when there is no database or the field does not exist. With codes each line reads
// "code=caption", e.g. "3=Letter" when the active language is English; without codes only the
// caption is written.
void TCRMPlugin::FillDeliveryTypesValueList(const QString& ASchema, const QString& AField, bool AWithCodes) const {
  TDatabase* database = HostDatabase();
  if (!database || !database->Catalogue().FieldExists(ASchema, AField)) return;
  QStringList lines;
  for (const TCRMDeliveryType& type : DeliveryTypes()) {
    const QString caption = type.Caption.In(TCVBLang::ActiveLanguage());
    lines << (AWithCodes ? QStringLiteral("%1=%2").arg(type.Code).arg(caption) : caption);
  }
  database->Catalogue().SetValueList(ASchema, AField, lines);
}

TNamedRegistry<TCRMDeliverySource>& TCRMPlugin::DeliverySources() {
  static TNamedRegistry<TCRMDeliverySource> sources(QStringLiteral("delivery source list"), true);
  return sources;
}

void TCRMPlugin::AddDeliverySource(TCRMDeliverySource ASource) {
  // Stamped with this plugin's owner so that the destructor can find the source again; the
  // identifier is copied before the source is moved.
  ASource.Owner = FOwner;
  const QString identifier = ASource.Identifier;
  DeliverySources().Add(identifier, std::move(ASource));
}

std::unique_ptr<TCRMDelivery> TCRMPlugin::CreateDelivery(const QString& ATemplateSource, const QString& ASourceIdentifier) {
  auto delivery = std::make_unique<TCRMDelivery>(ATemplateSource, ASourceIdentifier);
  // An unregistered source identifier leaves Title, ReportIdentifier, LinkField and OnAddFile
  // empty. The delivery then renders "delivery.pdf" by default and writes no journal entries.
  if (const TCRMDeliverySource* source = DeliverySources().Find(ASourceIdentifier)) {
    delivery->Title = source->Caption.In(TCVBLang::ActiveLanguage());
    delivery->ReportIdentifier = source->ReportIdentifier;
    delivery->LinkField = source->LinkField;
    delivery->OnAddFile = source->OnAddFile;
  }
  return delivery;
}

// A source's own OnPrepare replaces the default entirely. Otherwise each selected record's
// delivery field gives its recipient, and a null becomes -1, which Execute skips. Without
// aggregation each record becomes its own announcement. With it, records are grouped per
// recipient: records 5 and 2 for address 40 give one announcement {2, 5}, and groups come in
// ascending recipient order because of the std::map.
void TCRMPlugin::PrepareDeliveries(const TCRMDeliverySource& ASource, TQVCustomRecordSet& ARecordSet,
                                   TCRMAddressDeliveryCallBackClient& AClient, bool AAggregate, const QString& ADeliveryField) {
  if (ASource.OnPrepare) {
    ASource.OnPrepare(ARecordSet, AClient, AAggregate, ADeliveryField);
    return;
  }
  if (ARecordSet.IndexOfField(ADeliveryField) < 0) throw Exception(QStringLiteral("Field \"%1\" not found").arg(ADeliveryField));
  std::map<qint64, QList<qint64>> perRecipient;
  for (ARecordSet.First(); !ARecordSet.Eof(); ARecordSet.Next()) {
    const qint64 id = ARecordSet.AsInteger(QStringLiteral("id"));
    if (!AClient.IsSelected(id)) continue;
    const qint64 recipient = ARecordSet.IsNull(ADeliveryField) ? -1 : ARecordSet.AsInteger(ADeliveryField);
    if (AAggregate)
      perRecipient[recipient].append(id);
    else
      AClient.AddDelivery(recipient, 0, 0, {id}, 0);
  }
  for (auto& [recipient, ids] : perRecipient) {
    std::sort(ids.begin(), ids.end());
    AClient.AddDelivery(recipient, 0, 0, ids, 0);
  }
}

// A value's index in this list is the mail action stored in the journal, so the empty first entry
// is action 0.
QStringList TCRMPlugin::MailOperations() { return {QString(), QStringLiteral("reply"), QStringLiteral("forward")}; }

TCVBDocumentTarget& TCRMPlugin::HostDocumentTarget() {
  static TCVBDocumentTargetClient client(nullptr);
  // Builds the target once, on the first call; the count check keeps later calls from adding it
  // again.
  if (client.Count() == 0) {
    TCVBDocumentTarget target;
    target.Identifier = QStringLiteral("{7A218BC0-3645-4E52-9222-8186781F2E7F}");
    target.Caption = {QStringLiteral("Eintrag in Kunden-Journal erstellen"), QStringLiteral("Create entry in customer journal")};
    target.AttributeSchemas = QStringLiteral("adrivo_addresses_det");
    TCVBDocumentTargetProp address;
    address.Identifier = QStringLiteral("target_address_id");
    address.Caption = {QStringLiteral("Adresse"), QStringLiteral("Address")};
    address.LookupTable = QStringLiteral("adresses");
    address.LookupFields = {QStringLiteral("name"), QStringLiteral("firstname"), QStringLiteral("companyname")};
    TCVBDocumentTargetProp operation;
    operation.Identifier = QStringLiteral("operation");
    operation.Caption = {QStringLiteral("Vorgang"), QStringLiteral("Operation")};
    operation.Kind = dtpValueList;
    operation.ValueList = MailOperations();
    target.TargetProps = {address, operation};
    client.Add(std::move(target));
    client.OnStoreDocument = [](TCVBDocumentTargetClient*, TCVBDocumentTarget& AItem, TDocumentAttributeValues& AValues, bool AMove) {
      TCRMJournalEntry entry;
      entry.CustomerID = AValues.ResolvedValue(AItem.TargetProps[0]).toLongLong();
      // As the caller sees the address, as the records' targets read their record: an address hidden
      // from him takes no entry and no document from him (refused as missing).
      if (entry.CustomerID > 0) {
        TQVCustomRecordSet address(HostDatabaseRef(), QStringLiteral("@table:adresses"));
        address.SetSelectFields({QStringLiteral("id")});
        address.Filters().AddFilter(QStringLiteral("id"), entry.CustomerID);
        address.Open();
        if (address.RecordCount() == 0)
          entry.CustomerID = -1;
      }
      // A value not in MailOperations gives indexOf -1, which is clamped to 0; "forward" gives 2.
      entry.MailAction = int(qMax<qsizetype>(0, MailOperations().indexOf(AValues.ResolvedValue(AItem.TargetProps[1]).toString())));
      AValues.FillNamedValues(Journal, entry.Values);
      entry.DocumentFile = AValues.FileName;
      entry.MoveDocument = AMove;
      entry.SourceTable = QStringLiteral("adresses");
      entry.SourceID = AValues.ResolvedValue(AItem.TargetProps[0]).toLongLong();
      // AddEntry checks the address again, so one turned to -1 above is refused. It then stores
      // the document, removing the original only after the commit when AMove is set.
      const qint64 id = TCRMPlugin().GetCRM().AddEntry(entry);
      AValues.StoredTo = QStringLiteral("journal entry %1").arg(id);
    };
  }
  return client.Item(0);
}

QString TCRMPlugin::OutboxFolder(const TSettingsStore& ASettings) {
  // An unset or blank value comes back as an empty string.
  return ASettings.ReadString(QStringLiteral("CRM"), QStringLiteral("Outbox")).trimmed();
}

// Refuses any non-printing character, checked per code point so a character outside the basic
// plane is judged as a whole. An empty folder skips the remaining checks and is stored empty. Any
// other folder is created if missing and stored as an absolute path with native separators, e.g.
// "out/crm" with working folder /srv becomes "/srv/out/crm".
void TCRMPlugin::SetOutboxFolder(TSettingsStore& ASettings, const QString& AFolder) {
  QString folder = AFolder.trimmed();
  // Folders named in messages and recipients' lists are told apart by what they show.
  const QList<uint> codes = folder.toUcs4();
  if (std::any_of(codes.begin(), codes.end(), [](uint ACode) { return !QChar::isPrint(char32_t(ACode)); }))
    throw Exception(QStringLiteral("\"%1\" is no outbox folder: its name holds a line break or another character that does not print")
                        .arg(EscapeLineControlCharacters(folder)));
  if (!folder.isEmpty()) {
    const QFileInfo info(folder);
    if (info.exists() && !info.isDir())
      throw Exception(QStringLiteral("\"%1\" is no folder").arg(folder));
    if (!QDir().mkpath(folder))
      throw Exception(QStringLiteral("Cannot create the outbox folder \"%1\"").arg(folder));
    folder = QDir::toNativeSeparators(QFileInfo(folder).absoluteFilePath());
  }
  ASettings.WriteString(QStringLiteral("CRM"), QStringLiteral("Outbox"), folder);
}
