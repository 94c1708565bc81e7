// The persons module's document targets: for contracts, claims and premium invoices one that files a
// document in the record's archive and one that files it as an entry in the customer's journal.
#include "plugins/src/persons/_dmPluginQVNWMMain.h"

#include "host/dataimport/DocAdminPlugin.h"
#include "host/framework/ClientPluginBase.h"
#include "host/framework/HostDatabase.h"
#include "host/data/QVCustomRecordSet.h"

namespace {

// Identifier of the second prop on journal targets. The value-list handler looks up the host
// journal target's prop by this same identifier.
const QString OperationProp = QStringLiteral("operation");
// The host's journal target, found through FindTarget so its operation value list can be borrowed.
const QString HostJournalTarget = QStringLiteral("{7A218BC0-3645-4E52-9222-8186781F2E7F}");

// One record kind. RecordProp names the target's first prop, whose resolved value is the record
// id. Table and LookupFields let the user pick that record.
struct TTargetTable {
  QString Table;
  QString RecordProp;
  TLangText RecordCaption;
  QStringList LookupFields;
  QString JournalField;   // the journal column that takes the record id
  QString CustomerField;  // the record's customer
};

// Per record kind, in target order: contracts (targets 0, 1), claims (2, 3), premium invoices (4, 5).
const QList<TTargetTable>& TargetTables() {
  // A function-local static, built on first use and shared by the declaration and the store
  // handler.
  static const QList<TTargetTable> tables{
      {QStringLiteral("nwm_products"), QStringLiteral("target_contract_id"), {QStringLiteral("Vertrag/Police"), QStringLiteral("Contract")},
       {QStringLiteral("pnumber"), QStringLiteral("customerid"), QStringLiteral("prtypeid"), QStringLiteral("societyid"),
        QStringLiteral("contractstateid"), QStringLiteral("startdate")},
       QStringLiteral("contractid"), QStringLiteral("customerid")},
      {QStringLiteral("nwm_claims"), QStringLiteral("target_claim_id"), {QStringLiteral("Schadenfall"), QStringLiteral("Claim")},
       {QStringLiteral("claimno"), QStringLiteral("title"), QStringLiteral("claimtypeid"), QStringLiteral("claimstateid"),
        QStringLiteral("customerid"), QStringLiteral("prtypeid"), QStringLiteral("societyid")},
       QStringLiteral("claimid"), QStringLiteral("customerid")},
      {QStringLiteral("nwm_contractinvoices"), QStringLiteral("target_contractinvoice_id"),
       {QStringLiteral("Prämienrechnung"), QStringLiteral("Premium invoice")},
       {QStringLiteral("invoiceno"), QStringLiteral("invoicedate"), QStringLiteral("guessedsocietyid"), QStringLiteral("amount"),
        QStringLiteral("periodfrom"), QStringLiteral("periodto"), QStringLiteral("guessedprtypeid"), QStringLiteral("guessedcustomerid")},
       QStringLiteral("contractinvoiceid"), QStringLiteral("guessedcustomerid")},
  };
  // Target i uses entry i / 2, so the order here must match the row pairs in
  // DeclareDocumentTargets.
  return tables;
}

struct TTargetRow {
  const char* Identifier;
  const char* German;
  const char* English;
  const char* Schemas;
};

// The record's customer, -1 when the record does not exist.
qint64 CustomerOfRecord(const TTargetTable& ATable, qint64 ARecordID) {
  // The "@table:" prefix plus table name is the same form the archive store receives.
  TQVCustomRecordSet rs(HostDatabaseRef(), QStringLiteral("@table:") + ATable.Table);
  rs.SetSelectFields({ATable.CustomerField});
  rs.SetLoadLookupValues(ATable.CustomerField, false);
  rs.Filters().AddFilter(QStringLiteral("id"), ARecordID);
  rs.Open();
  // Returns -1 both for a missing record and for a null customer; callers cannot tell the two
  // apart.
  if (rs.RecordCount() == 0) return -1;
  rs.First();
  return rs.IsNull(ATable.CustomerField) ? -1 : rs.AsInteger(ATable.CustomerField);
}

}  // namespace

void TdmPluginQVNWMMain::DeclareDocumentTargets() {
  // Even rows are archive targets and odd rows journal targets. The journal rows add
  // adrivo_addresses_det to their schemas.
  static const TTargetRow rows[] = {
      {"{C4EAD465-10A8-4EE1-BE47-E8891775660E}", "Speichern in Ablage auf Vertrag/Police", "Save to file on contract", "nwm_products_allfields"},
      {"{78B70C05-BA54-4E07-97D9-93F1A8C57363}", "Eintrag in Kunden-Journal auf Vertrag/Police erstellen",
       "Create entry in customer journal on contract", "adrivo_addresses_det,nwm_products_allfields"},
      {"{FA313D97-03CA-40A5-9B8B-DEC8A1378938}", "Speichern in Ablage auf Schadenfall", "Save to file on claim", "nwm_claims"},
      {"{94393B90-FE97-4841-8D77-998821C86CCA}", "Eintrag in Kunden-Journal auf Schadenfall erstellen",
       "Create entry in customer journal on claim", "adrivo_addresses_det,nwm_claims"},
      {"{43B2299E-12DD-47EF-A973-0A23482F632A}", "Speichern in Ablage auf Prämienrechnung", "Save to file on premium invoice",
       "nwm_contractinvoices"},
      {"{ECC83DAD-586C-4902-917B-67EC682B1CB2}", "Eintrag in Kunden-Journal auf Prämienrechnung erstellen",
       "Create entry in customer journal on premium invoice", "adrivo_addresses_det,nwm_contractinvoices"},
  };
  // The fixed 6 equals the number of rows and twice the number of tables.
  for (int i = 0; i < 6; ++i) {
    const TTargetTable& table = TargetTables()[i / 2];
    TCVBDocumentTarget target;
    target.Identifier = QString::fromLatin1(rows[i].Identifier);
    target.Caption = {QString::fromUtf8(rows[i].German), QString::fromUtf8(rows[i].English)};
    target.AttributeSchemas = QString::fromLatin1(rows[i].Schemas);
    TCVBDocumentTargetProp record;
    record.Identifier = table.RecordProp;
    record.Caption = table.RecordCaption;
    record.LookupTable = table.Table;
    record.LookupFields = table.LookupFields;
    // The record prop is always TargetProps[0]; the store handler reads the record id from it.
    target.TargetProps << record;
    // Odd targets get the operation prop at position 1 as a value list. Its entries are filled in
    // later by the invalidate handler.
    if (i % 2 == 1) {
      TCVBDocumentTargetProp operation;
      operation.Identifier = OperationProp;
      operation.Caption = {QStringLiteral("Vorgang"), QStringLiteral("Operation")};
      operation.Kind = dtpValueList;
      target.TargetProps << operation;
    }
    // Both handlers read AItem.Index as the position i in this loop.
    CVBDocumentTargetClient.Add(std::move(target));
  }
  using namespace std::placeholders;
  CVBDocumentTargetClient.OnInvalidateValueList =
      std::bind(&TdmPluginQVNWMMain::CVBDocumentTargetClientInvalidateValueList, this, _1, _2, _3);
  CVBDocumentTargetClient.OnStoreDocument = std::bind(&TdmPluginQVNWMMain::CVBDocumentTargetClientStoreDocument, this, _1, _2, _3, _4);
}

void TdmPluginQVNWMMain::CVBDocumentTargetClientInvalidateValueList(TCVBDocumentTargetClient*, TCVBDocumentTarget& AItem,
                                                                    TCVBDocumentTargetProp& ATargetPropItem) {
  // Acts only on the operation prop of the three journal targets. The address comparison matches
  // TargetProps[1] itself, not an equal copy.
  if (AItem.Index > 5 || AItem.Index % 2 == 0 || AItem.TargetProps.size() < 2 || &ATargetPropItem != &AItem.TargetProps[1]) return;
  TCVBDocumentTarget* host = TCVBDocumentTargetClient::FindTarget(HostJournalTarget);
  // Without the host journal target, or its matching prop, the list is left as it was.
  if (!host) return;
  const TCVBDocumentTargetProp* source = host->TargetPropByIdentifier(ATargetPropItem.Identifier);
  if (!source) return;
  ATargetPropItem.ValueList = source->ValueList;
}

void TdmPluginQVNWMMain::CVBDocumentTargetClientStoreDocument(TCVBDocumentTargetClient*, TCVBDocumentTarget& AItem,
                                                              TDocumentAttributeValues& AAttributeValues, bool AMoveDocument) {
  // Indexes above 5 have no table here.
  if (AItem.Index > 5) return;
  const TTargetTable& table = TargetTables()[AItem.Index / 2];
  const qint64 recordID = AAttributeValues.ResolvedValue(AItem.TargetProps[0]).toLongLong();
  // Even targets file the document in the record's archive under this module and record id. The
  // archive's answer becomes StoredTo.
  if (AItem.Index % 2 == 0) {
    TDocAdminPlugin archive;
    AAttributeValues.StoredTo = archive.StoreDocument(Plugin()->ModuleGUIDText(), QStringLiteral("@table:") + table.Table, recordID, 0,
                                                      AAttributeValues.FileName, AMoveDocument);
    return;
  }
  // The operation is empty when the prop is absent.
  const QString operation = AItem.TargetProps.size() > 1 ? AAttributeValues.ResolvedValue(AItem.TargetProps[1]).toString() : QString();
  TCRMJournalEntry entry;
  // Example: "" gives 0, "reply" gives 1 and "forward" gives 2. Any other text makes indexOf
  // return -1, which is clamped to 0, the same as no operation.
  entry.MailAction = int(qMax<qsizetype>(0, QStringList{QString(), QStringLiteral("reply"), QStringLiteral("forward")}.indexOf(operation)));
  AAttributeValues.FillNamedValues(QStringLiteral("crm_actions"), entry.Values);
  // The record id goes into the kind's journal column, e.g. claimid for a claim, after the
  // crm_actions values are filled.
  entry.Values.insert(table.JournalField, recordID);
  entry.CustomerID = CustomerOfRecord(table, recordID);  // as the caller sees the record
  entry.DocumentFile = AAttributeValues.FileName;
  entry.MoveDocument = AMoveDocument;
  entry.SourceTable = table.Table;
  entry.SourceID = recordID;
  // AddEntry returns the new entry id. StoredTo reports that id together with the customer, which
  // shows -1 when the record had none.
  const qint64 id = CRMPlugin.GetCRM().AddEntry(entry);
  AAttributeValues.StoredTo = QStringLiteral("journal entry %1 of address %2").arg(id).arg(entry.CustomerID);
}
