// Reports of the persons module: its template sources (contracts, claims, premium invoices), its datasets
// in the host's address reports and journal report, and the filters of report queries.
#include "plugins/src/persons/_dmPluginQVNWMMain.h"

#include "plugins/src/shared/_CategoryIntegerList.h"

#include "host/framework/ClientPluginBase.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/UserAccess.h"
#include "host/modules/IExtFuncPluginAdresses.h"

#include "host/data/Catalogue.h"
#include "host/data/Database.h"
#include "host/data/QVCustomRecordSet.h"
#include "host/rtl/Exceptions.h"

namespace {

// One dataset of a report: its name, caption and schema, with LinkField joined to MasterField of
// the master dataset. QueryOption0 sets the query option to 0; otherwise the value AddQuery gave
// stays.
struct TDatasetDecl {
  const char* Name;
  const char* Caption;
  const char* Schema;
  const char* LinkField;
  const char* Master;  // the master dataset's name; joined with ":" and the master field
  const char* MasterField;
  bool QueryOption0;
};

// The address reports' datasets, in their order: contracts of the customer with their claims, details and
// shares, then the customer's claims and premium invoices.
const TDatasetDecl AddressDatasets[] = {
    {"Contract", "Contracts", "nwm_products_allfields", "customerid", "a", "id", true},
    {"CClaim", "CClaims", "nwm_claims", "contractid", "Contract", "id", false},
    {"Contractdetail", "Contractdetails", "nwm_contractdetails", "contractid", "Contract", "id", false},
    {"Contractshares", "Contractshares", "insurance_contractshares", "contractid", "Contract", "id", false},
    {"Claim", "Claims", "nwm_claims", "customerid", "a", "id", true},
    {"ContractInvoice", "ContractInvoices", "nwm_contractinvoices", "guessedcustomerid", "a", "id", true},
};

// Adds a query owned by AOwner and returns it, so callers can add more links or an order. Example:
// the CClaim row links "contractid" to "Contract:id", so its claims follow the current contract.
TReportItemQuery& AddDataset(TReportItem& AItem, TReportOwner AOwner, const TDatasetDecl& ADecl) {
  TReportItemQuery& query = AItem.AddQuery(AOwner);
  query.SetSchema(QLatin1String(ADecl.Schema));
  query.Name = QLatin1String(ADecl.Name);
  query.Caption = QLatin1String(ADecl.Caption);
  if (ADecl.QueryOption0) query.QueryOption = 0;
  // The master reference is formed from the master dataset's name at run time.
  query.AddLink(QLatin1String(ADecl.LinkField), QLatin1String(ADecl.Master) + QLatin1Char(':') + QLatin1String(ADecl.MasterField), 0, 0);
  return query;
}

}  // namespace

// Registers three template sources with German and English names. Number 4011, the contract list,
// is the only one whose queries ReportingPluginCustomFilter changes.
void TdmPluginQVNWMMain::DeclareReportSources() {
  ReportingPlugin.MissingEngineMessage = QStringLiteral("Requested reporting engine '%s' not found!");
  ReportingPlugin.AddTemplateSource(4011, QStringLiteral("Policen"), QStringLiteral("Contracts"), QStringLiteral("0"), 1, true);
  ReportingPlugin.AddTemplateSource(4013, QStringLiteral("Schadenfälle"), QStringLiteral("Claims"), QStringLiteral("1"), 214, true);
  ReportingPlugin.AddTemplateSource(4020, QStringLiteral("Prämienrechnungen"), QStringLiteral("Premium invoices"), QStringLiteral("2"), -1, true);
  // The contract, claim and premium invoice lists show what the contracts form shows: its right.
  ReportingPlugin.ReadRight = TReportReadRight{Plugin()->ModuleGUID(), FormRight(QStringLiteral("TfrmPluginQVNWMProducts")), {}};
  ReportingPlugin.RowsTable = QStringLiteral("nwm_products");
  ReportingPlugin.OnCustomFilter = [this](TReportingPlugin* ASender, int ANumber, TReportQuery& AQuery, TReportEngineData* AData) {
    ReportingPluginCustomFilter(ASender, ANumber, AQuery, AData);
  };
}

// Nothing is added without a reporting engine. Reports 9903 and 9901 each get the address datasets
// if the report exists, and the contract shares only where their schema exists.
void TdmPluginQVNWMMain::ExtendReports() {
  if (!ReportingPlugin.IsAvailable(false)) return;
  const bool shares = GetDBFieldSchema().SchemaExists(QStringLiteral("insurance_contractshares"));
  for (int number : {9903, 9901}) {
    TReportItem* item = ReportingPlugin.GetReportItem(number);
    if (!item) continue;
    for (const TDatasetDecl& decl : AddressDatasets)
      if (shares || QLatin1String(decl.Schema) != QLatin1String("insurance_contractshares")) AddDataset(*item, this, decl);
  }
  // Journal report 5100. CPCoverage is linked to the journal entry by crmactionid and to the
  // current CProduct by typed product, so each product lists its own coverages, ordered by
  // instanceno.
  if (TReportItem* journal = ReportingPlugin.GetReportItem(5100)) {
    AddDataset(*journal, this, {"CProduct", "CProducts", "nwm_crm_action_contractproducts", "crmactionid", "a", "crmactionid", true});
    TReportItemQuery& coverage = AddDataset(
        *journal, this, {"CPCoverage", "CPCoverages", "nwm_journaltypedproductscoverage_report", "crmactionid", "a", "crmactionid", true});
    coverage.AddLink(QStringLiteral("nwm_contracttypedproductcoveragetypes.contracttypedproductid"),
                     QStringLiteral("CProduct:contracttypedproductid"), 0, 0);
    coverage.OrderFields = QStringLiteral("instanceno");
  }
}

// Company and CompanyLogo get this company's row. ActiveUser gets the current user's address, or
// id -1 when there is no current user.
void TdmPluginQVNWMMain::ApplyReportGlobalFilters(TReportQuery& AReportQuery) {
  const QString name = AReportQuery.Name;
  if (name == u"Company" || name == u"CompanyLogo")
    AReportQuery.Filters.AddFilter(QStringLiteral("id"), CompanyDBID());
  else if (name == u"ActiveUser")
    AReportQuery.Filters.AddFilter(QStringLiteral("id"), TUserAccess::Current() ? TUserAccess::Current()->AddressID() : qint64(-1));
}

// Only report 4011 is filtered. BSellingPartner is limited to the selling-partner assignment and
// returns before the global filters; every other query gets them.
void TdmPluginQVNWMMain::ReportingPluginCustomFilter(TReportingPlugin* Sender, int Number, TReportQuery& AReportQuery,
                                                     TReportEngineData* AReportEngineData) {
  if (Number != 4011) return;
  if (AReportQuery.Name == u"BSellingPartner") {
    AddPersonAssignmentFilter(AReportQuery.Filters, SellingPartnerAssignmentDBID());
    return;
  }
  ApplyReportGlobalFilters(AReportQuery);
}

// Throws before any delivery when the field is missing, and uses only the selected record numbers.
// When aggregating, contracts are grouped by recipient, with null recipients under -1, and each
// recipient gets one call after the loop. Otherwise there is one call per contract, in record
// order.
void TdmPluginQVNWMMain::PrepareCRMInitDelivery(TQVCustomRecordSet& AContractRecordSet, const TCRMDeliveryAdd& ADeliveryClient,
                                                bool AggregateContrats, const QString& ADeliveryField, const QSet<int>& ASelected) {
  if (AContractRecordSet.IndexOfField(ADeliveryField) < 0)
    throw Exception(QStringLiteral("The contracts have no field \"%1\" naming the recipient").arg(ADeliveryField));
  TIntegerCategoryIntegerList recipients;
  for (int recNo = 0; recNo < AContractRecordSet.RecordCount(); ++recNo) {
    if (!ASelected.contains(recNo)) continue;
    const QVariant field = AContractRecordSet.Value(recNo, ADeliveryField);
    const qint64 recipient = field.isNull() ? qint64(-1) : field.toLongLong();  // no recipient: skipped by the delivery
    const qint64 contract = AContractRecordSet.Value(recNo, QStringLiteral("id")).toLongLong();
    if (AggregateContrats)
      recipients.AddToCategory(recipient, contract);
    else
      ADeliveryClient(recipient, 0, 0, {contract}, 0);
  }
  for (const auto& [recipient, ids] : recipients) ADeliveryClient(recipient, 0, 0, QList<qint64>(ids->begin(), ids->end()), 0);
}
