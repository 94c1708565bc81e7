// The persons module's delivery sources for the CRM mailings, and the preparation of contract deliveries.
#include "plugins/src/persons/_dmPluginQVNWMMain.h"

#include "plugins/src/shared/_CategoryIntegerList.h"

#include "host/data/QVCustomRecordSet.h"
#include "host/data/QVRecordSet.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Variant.h"

#include <map>

namespace {

const QString ContractTemplates = QStringLiteral("{6AD408E2-5529-4795-B688-EF3750838C4D}");
const QString ClaimTemplates = QStringLiteral("{E8E91438-4649-4501-B963-1AB6B49D579B}");
const QString InvoiceTemplates = QStringLiteral("{61FE77B7-7E8A-4D66-BD96-BCD34CA256FF}");

// The deliveries of premium invoices: each selected invoice goes to the address its contract names in the
// recipient variable's field (the customer by default); an invoice without contract, or whose contract
// names nobody, goes to recipient 0, which the delivery lists as without recipient. A field of the
// invoice itself (its guessed customer, say) names the recipient directly.
void PrepareInvoiceDeliveries(TQVCustomRecordSet& AInvoices, TCRMAddressDeliveryCallBackClient& AClient, bool AAggregate,
                              const QString& ADeliveryField) {
  // An empty field falls back to customerid, so a source prepared without a recipient variable
  // delivers to the contract's customer.
  const QString field = ADeliveryField.isEmpty() ? QStringLiteral("customerid") : ADeliveryField;
  // When the invoice rows carry the field themselves, recipients come straight from those rows and
  // no contract is read; otherwise each selected invoice costs one query on nwm_products.
  const bool own = AInvoices.IndexOfField(field) >= 0;
  const auto recipient = [&](int ARow) -> qint64 {
    // Negative or unreadable values become 0, the bucket the delivery shows as without recipient.
    if (own) return qMax<qint64>(0, VarToInt64Def(AInvoices.Value(ARow, field), 0));
    const qint64 contractID = VarToInt64Def(AInvoices.Value(ARow, QStringLiteral("contractid")), 0);
    // A missing, null or negative contract id goes to recipient 0 without a query.
    if (contractID <= 0) return 0;
    TQVRecordSet contract(AInvoices.Database(), QStringLiteral("nwm_products"));
    // Only the recipient column is read, without lookup values, so the raw id comes back rather
    // than a display text.
    contract.SetSelectFields({field});
    contract.SetLoadLookupValues(field, false);
    contract.Filters().AddFilter(QStringLiteral("id"), contractID);
    contract.Open();
    // A contract id that matches no row also yields 0. For example, contract 12 with brokerid null
    // and field brokerid gives recipient 0.
    return contract.RecordCount() > 0 ? qMax<qint64>(0, VarToInt64Def(contract.Value(0, field), 0)) : 0;
  };
  // std::map keeps its keys sorted, so aggregated deliveries are added in ascending recipient
  // order, with recipient 0 first.
  std::map<qint64, QList<qint64>> perRecipient;
  for (int row = 0; row < AInvoices.RecordCount(); ++row) {
    const qint64 id = VarToInt64Def(AInvoices.Value(row, QStringLiteral("id")), -1);
    // Rows whose id cannot be read get -1; only ids the client reports as selected are delivered.
    if (!AClient.IsSelected(id)) continue;
    const qint64 to = recipient(row);
    // Example: invoices 5 and 7 both go to recipient 30. With aggregation that is one delivery
    // (30, [5, 7]); without it, two deliveries (30, [5]) and (30, [7]).
    if (AAggregate)
      perRecipient[to].append(id);
    else
      AClient.AddDelivery(to, 0, 0, {id}, 0);
  }
  // Aggregated deliveries are added only after every row has been sorted into its bucket.
  for (auto& [to, ids] : perRecipient) AClient.AddDelivery(to, 0, 0, ids, 0);
}

}  // namespace

void TdmPluginQVNWMMain::DeclareDeliverySources() {
  // Without the CRM plugin no delivery sources are declared at all.
  if (!CRMPlugin.IsAvailable(false)) return;
  struct TRow {
    const char* Identifier;
    const char* Caption;
    const char* CaptionEn;
    // A reference to one of the namespace constants above, which outlive this function; the
    // comparisons at the end of the loop match on its text.
    const QString& Templates;
    const char* Report;
    const char* Schema;
    const char* LinkField;
  };
  // Seven sources: three for contracts, two for claims and two for premium invoices. The invoice
  // sources have an empty link field.
  const TRow rows[] = {
      {"{8E46BA40-C72B-45E1-ABFD-CDB6A4EE270A}", "Policen Ablaufliste", "Policy expiry list", ContractTemplates, "0", "nwm_products_allfields", "contractid"},
      {"{6FE5E227-44B1-484C-90A5-94207F48F415}", "Policen Übersicht", "Policy overview", ContractTemplates, "0", "nwm_products_allfields", "contractid"},
      {"{E71718A3-D70B-414E-A0EA-28D30ACA1505}", "Policenliste Adressverwaltung", "Policy list of the address management", ContractTemplates, "0",
       "nwm_products_allfields", "contractid"},
      {"{EB58B11C-C882-49FB-944E-A65B4DDF9FF8}", "Schadenfall", "Claim", ClaimTemplates, "0", "nwm_claims", "claimid"},
      {"{9E054446-2D88-4A18-9F46-5F9B50FBCAED}", "Schadenfallliste", "Claim list", ClaimTemplates, "1", "nwm_claims", "claimid"},
      {"{8B689B9A-0E7D-46CA-9088-2BB24022E271}", "Prämienrechnungsliste", "Premium invoice list", InvoiceTemplates, "0", "nwm_contractinvoices", ""},
      {"{BFCCEE2C-1E28-4CB3-A196-DEC6E2D4D2A5}", "Prämienrechnung", "Premium invoice", InvoiceTemplates, "1", "nwm_contractinvoices", ""},
  };
  using namespace std::placeholders;
  for (const TRow& row : rows) {
    TCRMDeliverySource source;
    source.Identifier = QString::fromLatin1(row.Identifier);
    source.Caption = {QString::fromUtf8(row.Caption), QString::fromUtf8(row.CaptionEn)};
    source.TemplateSource = row.Templates;
    source.ReportIdentifier = QString::fromLatin1(row.Report);
    source.Schema = QString::fromLatin1(row.Schema);
    source.LinkField = QString::fromLatin1(row.LinkField);
    // Only invoice sources offer presets and recipient variables. The variable identifiers are the
    // column names PrepareInvoiceDeliveries reads as its delivery field.
    if (row.Templates == InvoiceTemplates) {
      source.SupportsPresets = true;
      source.RecipientVariables = {
          {QStringLiteral("customerid"), {QStringLiteral("Kunde von Vertrag/Police"), QStringLiteral("Customer of the contract")}},
          {QStringLiteral("ownerid"), {QStringLiteral("Berater von Vertrag/Police"), QStringLiteral("Selling partner of the contract")}},
          {QStringLiteral("brokerid"), {QStringLiteral("Makler von Vertrag/Police"), QStringLiteral("Broker of the contract")}}};
    }
    // Claim sources get no preparation handler here.
    if (row.Templates == InvoiceTemplates) source.OnPrepare = PrepareInvoiceDeliveries;
    // The contract handler captures this, so it calls the member overload below on this plugin
    // object.
    if (row.Templates == ContractTemplates)
      source.OnPrepare = [this](TQVCustomRecordSet& ARecordSet, TCRMAddressDeliveryCallBackClient& AClient, bool AAggregate,
                                const QString& AField) { PrepareCRMInitDelivery(ARecordSet, AClient, AAggregate, AField); };
    // The source is moved into the CRM plugin and not touched afterwards.
    CRMPlugin.AddDeliverySource(std::move(source));
  }
}

// Adapts the callback-client signature to the overload that takes a delivery function and a set of
// selected row numbers.
void TdmPluginQVNWMMain::PrepareCRMInitDelivery(TQVCustomRecordSet& AContractRecordSet, TCRMAddressDeliveryCallBackClient& ADeliveryClient,
                                                bool AggregateContrats, const QString& ADeliveryField) {
  // The delivery client carries the selected contract ids; the announcements are the other form's.
  QSet<int> selected;
  // Collects row numbers, not ids. A null id reads as 0 through toLongLong before the selection
  // check.
  for (int recNo = 0; recNo < AContractRecordSet.RecordCount(); ++recNo)
    if (ADeliveryClient.IsSelected(AContractRecordSet.Value(recNo, QStringLiteral("id")).toLongLong()))
      selected.insert(recNo);
  // The lambda holds a reference to ADeliveryClient, so it is only valid for the duration of this
  // call.
  PrepareCRMInitDelivery(
      AContractRecordSet,
      [&ADeliveryClient](qint64 ARecipientID, int A2, int A3, const QList<qint64>& AIDList, int A5) {
        ADeliveryClient.AddDelivery(ARecipientID, A2, A3, AIDList, A5);
      },
      AggregateContrats, ADeliveryField, selected);
}
