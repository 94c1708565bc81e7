/*
 * Writes the plugin's QVXML export parts: contracts, with or without their customers joined in,
 * product types, payouts and selling-partner statements. ExportData maps a part name to one
 * writer. Each writer opens a TPartExport for the part's begin, end and progress, builds a
 * filtered record set and passes it to WriteRecordSet with a callback that adds values or renames
 * fields at each stage. A statement nests each partner's customers, their contracts with bookings,
 * and the bookings without contract inside the partner's item, and shares the period and current
 * contract through a root TNWMRecordSetExportHelper. The public TdmPluginQVNWMMain entry points
 * run the data-import plugin with variables the parts read, and a payout export records its
 * written payouts once the document is complete.
 */
#include "_NWMXMLExport.h"

#include "_dmPluginQVNWMMain.h"
#include "host/data/AccessScope.h"
#include "host/data/ClientSQL.h"
#include "host/data/QVRecordSet.h"
#include "host/data/ScopedTransaction.h"
#include "host/dataimport/DataImportPlugin.h"
#include "host/dataimport/RecordSetExport.h"
#include "host/rtl/Exceptions.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/MainInterface.h"
#include "host/framework/UserAccess.h"
#include "host/rtl/Clock.h"
#include "host/qvxml/IQVXMLWriter.h"
#include "host/qvxml/QVXMLWriterParams.h"
#include "host/qvxml/XMLValueTexts.h"
#include "host/data/Catalogue.h"
#include "host/data/Database.h"

#include <QFileInfo>

#include <memory>

namespace {

// Ends the part and its progress however the export ends.
class TPartExport {
public:
  // The part begins before anything is written. Progress is opened only when asked for and when a
  // main interface with a progress service exists; otherwise FProgress stays -1, which the writers
  // pass on as "no progress".
  TPartExport(const QString& APart, bool AProgress) : FPart(APart) {
    TQVXMLExportContext::BeginPartExport(APart);
    IMainInterface* main = HostMainInterface();
    if (AProgress && main && main->Progress())
      FProgress = main->Progress()->Open(QStringLiteral("Export"), 0, 0, true);
  }
  // Runs on every way out of the writer, an exception included, so the part is always ended; the
  // progress is closed only for a handle above 0.
  ~TPartExport() {
    if (FProgress > 0)
      HostMainInterface()->Progress()->Close(FProgress);
    TQVXMLExportContext::EndPartExport(FPart);
  }
  int Progress() const { return FProgress; }

private:
  QString FPart;
  int FProgress = -1;
};

// False without a main interface, so the contract and statement exports then write without
// progress.
bool OnMainThread()
{
  IMainInterface* main = HostMainInterface();
  return main && main->IsMainThread();
}

// The product lists of the contracts being written, read once per page of contracts (the page the
// record set holds when a contract is not known yet) in the look-up mode the writer asks for.
class TContractProductLists {
public:
  // The current page is read again only when the row's id is missing from it or the look-up mode
  // changed. For example, with rows 5, 7 and 9 loaded, the call for 5 reads all three contracts'
  // products, the calls for 7 and 9 use that read, and a switch to mode 2 reads again.
  QString Of(const TQVCustomRecordSet& AContracts, int AMode) {
    const qint64 id = AContracts.AsInteger(QStringLiteral("id"));
    if (!FPage.contains(id) || AMode != FMode)
      ReadPage(AContracts, AMode);
    return NWMXMLExport::JoinProductList(FPage.value(id), QLatin1Char(','));
  }

private:
  // Every row of the page gets an entry, even one without products, so such a contract yields an
  // empty list and does not trigger another read. Products are ordered by id, so each list keeps
  // that order. Mode 2 writes the product ids as numbers; any other mode writes their display
  // texts.
  void ReadPage(const TQVCustomRecordSet& AContracts, int AMode) {
    FPage.clear();
    FMode = AMode;
    QVariantList ids;
    for (int row = 0; row < AContracts.RecordCount(); ++row) {
      const qint64 id = AContracts.Value(row, QStringLiteral("id")).toLongLong();
      ids << id;
      FPage.insert(id, {});
    }
    TQVRecordSet products(AContracts.Database(), QStringLiteral("nwm_contracttypedproducts"));
    products.SetSelectFields({QStringLiteral("contractid"), QStringLiteral("contracttypedproductid")});
    products.Filters().AddFilter(QStringLiteral("contractid"), ids, qftIn);
    products.AddOrder(QStringLiteral("id"));
    products.Refresh();
    const QString field = QStringLiteral("contracttypedproductid");
    for (products.First(); !products.Eof(); products.Next())
      FPage[products.AsInteger(QStringLiteral("contractid"))]
          << (AMode == 2 ? QString::number(products.AsInteger(field)) : products.DisplayText(field));
  }

  // -1 until the first read.
  int FMode = -1;
  QHash<qint64, QStringList> FPage;
};

// The values every contract row gains: an empty tariff list and its product list by name.
void AddContractValues(TContractProductLists& ALists, TWriteRecordSetState& AState)
{
  // The tariff list is always written empty.
  AState.Values->SetValue(QStringLiteral("contract_tarifflist"), QString());
  QString lookupField;
  // Only the mode is used here; lookupField receives the writer's look-up field and is not read
  // afterwards.
  const TLookupFieldValueMode mode =
      AState.Writer->GetLookupFieldExportMode(QStringLiteral("contract_productlist"), lookupField);
  AState.Values->SetValue(QStringLiteral("contract_productlist"), ALists.Of(AState.RecordSet, int(mode)));
}

// ANested selects the view that joins the customer onto each contract, together with the prefixed
// source and ident names.
void ExportContracts(const QString& APart, IQVXMLWriter* AWriter, bool ANested)
{
  TPartExport part(APart, OnMainThread());
  TQVRecordSet rows(HostDatabaseRef(), ANested ? QStringLiteral("nwm_products_allfields_customers_nested")
                                               : QStringLiteral("nwm_products_allfields"));
  ApplyXMLWriterFilter(rows, AWriter->Get_Params(APart), QStringLiteral("impsource"), true);
  TRecordSetExportHelper helper;
  TContractProductLists lists;
  WriteRecordSet(
      APart, APart + QStringLiteral("_item"), rows, AWriter,
      ANested ? QStringLiteral("contract_nwm_contract_source") : QStringLiteral("nwm_contract_source"),
      ANested ? QStringLiteral("contract_nwm_contract_ident") : QStringLiteral("nwm_contract_ident"),
      [&](TWriteRecordSetState& AState) {
        // Row values gain the tariff and product lists; field names are rewritten only for the
        // joined view.
        if (AState.Stage == wrsRowValues)
          AddContractValues(lists, AState);
        else if (AState.Stage == wrsFieldName && ANested) {
          // The joined tables' columns are named by their table: the customer's and the contract's.
          const int dot = AState.FieldName.indexOf(QLatin1Char('.'));
          // A name without a dot, or one starting with a dot, keeps its output name. For example,
          // "adresses.city" becomes "customer_city", "nwm_products.pnumber" becomes
          // "contract_pnumber", and columns of any other table are left as they are.
          if (dot > 0) {
            const QString table = AState.FieldName.left(dot);
            const QString field = AState.FieldName.mid(dot + 1);
            if (table == u"adresses")
              *AState.OutputName = QStringLiteral("customer_") + field;
            else if (table == u"nwm_products")
              *AState.OutputName = QStringLiteral("contract_") + field;
          }
        }
      },
      part.Progress(), &helper);
}

// Defined in the second unnamed-namespace block below; ExportPayouts hands it to the
// after-document callback.
void RecordPayoutExport(const QList<qint64>& APayouts, const QString& AFileName);
// The product types with every setting their import takes, the trading modules' among them (the settling
// item, company PIP, commission pay record type and booking mode, the percent settings), so that the part
// reads back into another database.
void ExportProductTypes(const QString& APart, IQVXMLWriter* AWriter)
{
  // Unlike the contract and statement exports, progress is requested on any thread; TPartExport
  // still opens it only where a progress service exists.
  TPartExport part(APart, true);
  TDatabase& db = HostDatabaseRef();
  TQVRecordSet rows(db, QStringLiteral("nwm_producttypes"));
  ApplyXMLWriterFilter(rows, AWriter->Get_Params(APart), QStringLiteral("impsource"), true);
  QStringList imported;
  // The writable fields of the schema "nwm_producttypes_qvxml" form the allowed list. At
  // wrsFieldList the writer's list is cut to those names, compared case-insensitively, so
  // read-only and unlisted columns are not written.
  for (const TCatalogueField& field : db.Catalogue().Schema(QStringLiteral("nwm_producttypes_qvxml")).Fields)
    if (field.Kind != TCatalogueField::ReadOnlyKind)
      imported << field.Name;
  TRecordSetExportHelper helper;
  WriteRecordSet(APart, QStringLiteral("nwm_product_item"), rows, AWriter, QStringLiteral("nwm_product_source"),
                 QStringLiteral("nwm_product_ident"),
                 [&](TWriteRecordSetState& AState) {
                   if (AState.Stage == wrsFieldList)
                     AState.Fields->removeIf([&](const QString& AField) { return !imported.contains(AField, Qt::CaseInsensitive); });
                 },
                 part.Progress(), &helper);
}

// Writes the filtered payouts, then collects their ids so the payouts can be recorded as exported.
void ExportPayouts(const QString& APart, IQVXMLWriter* AWriter)
{
  TPartExport part(APart, true);
  TQVRecordSet rows(HostDatabaseRef(), QStringLiteral("nwm_payoutrecords"));
  ApplyXMLWriterFilter(rows, AWriter->Get_Params(APart), QStringLiteral("impsource"), true);
  TRecordSetExportHelper helper;
  WriteRecordSet(APart, QStringLiteral("nwm_payout_item"), rows, AWriter, QStringLiteral("nwm_payout_source"),
                 QStringLiteral("nwm_payout_ident"), {}, part.Progress(), &helper);
  // The payouts written are recorded as exported once the document is complete.
  TQVRecordSet ids(HostDatabaseRef(), QStringLiteral("nwm_payoutrecords"));
  // A second record set under the same writer filter reads only the key, giving the ids of the
  // payouts the part selected.
  ApplyXMLWriterFilter(ids, AWriter->Get_Params(APart), QStringLiteral("impsource"), true);
  ids.SetSelectFields({QStringLiteral("id")});
  ids.Open();
  QList<qint64> written;
  for (int row = 0; row < ids.RecordCount(); ++row)
    written << ids.Value(row, QStringLiteral("id")).toLongLong();
  // The id list is captured by value, so it outlives this function until the callback receives the
  // written file's name.
  TQVXMLExportContext::AfterDocumentWritten([written](const QString& AFileName) { RecordPayoutExport(written, AFileName); });
}

// The address columns as the address import names them.
void AddressOutputName(TWriteRecordSetState& AState)
{
  // The two names are swapped for the import: "name" is written as "surname" and "firstname" as
  // "name".
  if (AState.FieldName == u"name")
    *AState.OutputName = QStringLiteral("surname");
  else if (AState.FieldName == u"firstname")
    *AState.OutputName = QStringLiteral("name");
}

QString TextOf(const TQVCustomRecordSet& ARows, const QString& AField)
{
  // A null field gives an empty string rather than whatever display text a null might produce.
  return ARows.Value(AField).isNull() ? QString() : ARows.DisplayText(AField);
}

// Rows read per page when a statement writes a selling partner's customers and contracts: the pages
// are cut from an id list read once, so no page reads the conditions that chose the rows again.
constexpr int StatementPageSize = 500;

// The ids of the rows of ARows's filters, ascending, read at once (the key alone).
QList<qint64> KeysOf(TQVRecordSet& ARows)
{
  // Narrows the caller's record set to its key and closes it afterwards, so the set is used only
  // to read the ids.
  ARows.SetSelectFields({QStringLiteral("id")});
  ARows.Refresh();
  QList<qint64> ids;
  ids.reserve(ARows.RecordCount());
  for (int row = 0; row < ARows.RecordCount(); ++row)
    ids << ARows.Value(row, QStringLiteral("id")).toLongLong();
  ARows.Close();
  return ids;
}

// Loads the page of AIDs starting at AFirst into ARows (filter 0 is its key's IN list).
QVariantList LoadPage(TQVCustomRecordSet& ARows, const QList<qint64>& AIDs, qsizetype AFirst)
{
  // Takes at most StatementPageSize ids from AFirst. For example, 1200 ids give pages at 0, 500
  // and 1000 with 500, 500 and 200 ids. The caller must have added the IN filter first; the
  // returned page is reused as the bookings' filter.
  QVariantList page;
  for (qsizetype i = AFirst; i < AIDs.size() && i < AFirst + StatementPageSize; ++i)
    page << AIDs[i];
  ARows.Filters()[0].Value = page;
  ARows.Refresh();
  return page;
}

// Sets the export state's contract texts: those of AContract's row, or none.
void SetCurrentContract(TNWMRecordSetExportHelper* ARoot, const TQVCustomRecordSet* AContract)
{
  // A null contract clears all three texts, so bookings without contract carry empty contract
  // fields.
  ARoot->FCurrentContractNumber = AContract ? TextOf(*AContract, QStringLiteral("pnumber")) : QString();
  ARoot->FCurrentContractCustomerName = AContract ? TextOf(*AContract, QStringLiteral("customerid")) : QString();
  ARoot->FCurrentContractSocietyName = AContract ? TextOf(*AContract, QStringLiteral("societyid")) : QString();
}

// A selling partner's bookings with profit accounts (their part "nwm_contractrecord"): the period's
// filters of the export state, the contract's own filter added by the caller.
std::unique_ptr<TAccountByTypeExportRecordSet> BookingRows(const TNWMRecordSetExportHelper& ARoot)
{
  // Bookings are limited to the current partner and to profit account types. Each period bound is
  // added only when it lies above MinDateTime, and both bounds include their own day's value.
  auto rows = std::make_unique<TAccountByTypeExportRecordSet>(HostDatabaseRef(), QStringLiteral("nwm_accountrecords"));
  rows->FAccountFunction = acfProfit;
  rows->Filters().AddFilter(QStringLiteral("adressid"), ARoot.FCurrentSellingPartnerID);
  if (ARoot.FPeriodBeginDate > MinDateTime)
    rows->Filters().AddFilter(QStringLiteral("valdate"), ARoot.FPeriodBeginDate, qftGreaterEqual);
  if (ARoot.FPeriodEndDate > MinDateTime)
    rows->Filters().AddFilter(QStringLiteral("valdate"), ARoot.FPeriodEndDate, qftLessEqual);
  return rows;
}

// What every booking item carries besides its row: the contract's texts and the booking's date.
void BookingCallback(TWriteRecordSetState& AState)
{
  // The field list gains the mapping fields; each row gains the contract texts held in the root
  // helper and its value date as an XML date, or an empty text when that date is null.
  if (AState.Stage == wrsFieldList) {
    AddMappingFieldsToExportList(AState.Helper, *AState.Fields);
  } else if (AState.Stage == wrsRowValues) {
    const TNWMRecordSetExportHelper* state = TNWMRecordSetExportHelper::RootHelper(AState.Helper);
    AState.Values->SetValue(QStringLiteral("pnumber"), state->FCurrentContractNumber);
    AState.Values->SetValue(QStringLiteral("customername"), state->FCurrentContractCustomerName);
    AState.Values->SetValue(QStringLiteral("societyname"), state->FCurrentContractSocietyName);
    const QVariant date = AState.RecordSet.Value(QStringLiteral("valdate"));
    AState.Values->SetValue(QStringLiteral("periodfrom"), date.isNull() ? QString() : DateTimeToXMLStr(date.toDouble()));
  }
}

// The partner's bookings that belong to no contract (a booking without contract may carry no contract
// id at all).
void ExportBookingsWithoutContract(IQVXMLWriter* AWriter, TRecordSetExportHelper* AParent)
{
  // Skipped unless the booking part is chosen.
  if (!AWriter->Get_Params()->PartChosen(QStringLiteral("nwm_contractrecord")))
    return;
  TNWMRecordSetExportHelper* root = TNWMRecordSetExportHelper::RootHelper(AParent);
  SetCurrentContract(root, nullptr);
  std::unique_ptr<TAccountByTypeExportRecordSet> rows = BookingRows(*root);
  // The bracket keeps "productid below 1 OR productid null" as one condition, ANDed with the
  // partner and period filters; without it the OR would also let in other partners' null-product
  // rows.
  rows->Filters().AddFilterGroup(qfgOpen);
  rows->Filters().AddFilter(QStringLiteral("productid"), 1, qftLess);
  rows->Filters().AddFilter(QStringLiteral("productid"), QVariant(), qftEqual, qflOr);
  rows->Filters().AddFilterGroup(qfgClose);
  // Parented to AParent, so RootHelper in the callback finds the statement's root.
  TRecordSetExportHelper helper(AParent);
  WriteRecordSet(QStringLiteral("nwm_contractrecord"), QStringLiteral("nwm_contractrecord_item"), *rows, AWriter,
                 QStringLiteral("nwm_contractrecord_source"), QStringLiteral("nwm_contractrecord_ident"), BookingCallback, -1,
                 &helper);
}

// The contracts of the partner's customers, each with its bookings when nested parts are written. The
// bookings are read once per page of contracts (one read for its 500 contracts, by the bookings' contract
// index) and each contract's are written from that read.
void ExportCustomerContracts(IQVXMLWriter* AWriter, TRecordSetExportHelper* AParent, const QList<qint64>& ACustomers)
{
  // Skipped unless the contract part is chosen. The contract ids of all the given customers are
  // read once and then written page by page.
  if (!AWriter->Get_Params()->PartChosen(QStringLiteral("nwm_contract")))
    return;
  TNWMRecordSetExportHelper* root = TNWMRecordSetExportHelper::RootHelper(AParent);
  TDatabase& db = HostDatabaseRef();
  const QVariantList customers(ACustomers.cbegin(), ACustomers.cend());
  TQVRecordSet keys(db, QStringLiteral("nwm_products_allfields"));
  keys.Filters().AddFilter(QStringLiteral("customerid"), customers, qftIn);
  const QList<qint64> ids = KeysOf(keys);

  TQVRecordSet contracts(db, QStringLiteral("nwm_products_allfields"));
  // An empty IN list on the key as filter 0; LoadPage fills it for each page.
  contracts.Filters().AddFilter(QStringLiteral("id"), QVariantList(), qftIn);
  TRecordSetExportHelper contractHelper(AParent);
  // Bookings are nested only when the writer asks for the child part and it is chosen.
  const bool nested = AWriter->ExportChildPartRequired(QStringLiteral("nwm_contractrecord")) &&
                      AWriter->Get_Params()->PartChosen(QStringLiteral("nwm_contractrecord"));
  std::unique_ptr<TAccountByTypeExportRecordSet> bookings = BookingRows(*root);
  // The number of filters BookingRows added is the index of the productid IN filter added next,
  // the slot each page's contract ids go into.
  const int bookingsOfPage = bookings->Filters().Count();
  bookings->Filters().AddFilter(QStringLiteral("productid"), QVariantList(), qftIn);
  // Ordered by contract and then by id, so each contract's row list in bookingsOf is in booking-id
  // order.
  bookings->AddOrder(QStringLiteral("productid"));
  bookings->AddOrder(QStringLiteral("id"));
  TRecordSetExportHelper bookingHelper(&contractHelper);
  TRecordSetPartWriter bookingWriter(*bookings, AWriter, QStringLiteral("nwm_contractrecord_item"),
                                     QStringLiteral("nwm_contractrecord_source"), QStringLiteral("nwm_contractrecord_ident"),
                                     BookingCallback, &bookingHelper);
  QHash<qint64, QList<int>> bookingsOf;  // contract id -> its bookings' rows in the page read

  // When a contract's item opens, its texts are stored in the root and its bookings are written
  // inside that item.
  TRecordSetPartWriter contractWriter(
      contracts, AWriter, QStringLiteral("nwm_contract_item"), QStringLiteral("nwm_contract_source"),
      QStringLiteral("nwm_contract_ident"),
      [&](TWriteRecordSetState& AState) {
        if (AState.Stage != wrsRowOpened || !nested)
          return;
        SetCurrentContract(root, &AState.RecordSet);
        // A contract without bookings gets an empty row list from value(), so its booking part is
        // written with no rows.
        bookingWriter.WritePart(QStringLiteral("nwm_contractrecord"),
                                bookingsOf.value(AState.RecordSet.AsInteger(QStringLiteral("id"))));
      },
      &contractHelper);
  // The part opens once with the total count, so progress and paging span all pages.
  contractWriter.BeginPart(QStringLiteral("nwm_contract"), ids.size());
  for (qsizetype first = 0; first < ids.size(); first += StatementPageSize) {
    const QVariantList page = LoadPage(contracts, ids, first);
    // The writer is told after each load that the record set now holds new rows.
    contractWriter.RowsLoaded();
    // Cleared for every page: the stored row numbers point into the previous page's booking read
    // and would be wrong for this one.
    bookingsOf.clear();
    if (nested) {
      bookings->Filters()[bookingsOfPage].Value = page;
      bookings->Refresh();
      bookingWriter.RowsLoaded();
      // For example, bookings read as rows 0–2 for contract 40 and row 3 for contract 41 give {40:
      // [0,1,2], 41: [3]}.
      for (int row = 0; row < bookings->RecordCount(); ++row)
        bookingsOf[bookings->Value(row, QStringLiteral("productid")).toLongLong()] << row;
    }
    for (int row = 0; row < contracts.RecordCount(); ++row)
      contractWriter.WriteRow(row);
  }
  // Closes the contract part after its last page.
  contractWriter.EndPart(QStringLiteral("nwm_contract"));
}

// The partner's customers (part "customers"), each tagged as a customer; answers their ids.
QList<qint64> ExportCustomers(IQVXMLWriter* AWriter, TNWMRecordSetExportHelper& ARoot)
{
  // The partner's customers are chosen by TCustomerBySellingPartnerRecordSet's filters, with their
  // ids read once and written in pages like the contracts.
  TDatabase& db = HostDatabaseRef();
  TCustomerBySellingPartnerRecordSet chosen(db, QStringLiteral("adresses"));
  chosen.FSellingPartnerID = ARoot.FCurrentSellingPartnerID;
  const QList<qint64> ids = KeysOf(chosen);
  TQVRecordSet customers(db, QStringLiteral("adresses"));
  customers.Filters().AddFilter(QStringLiteral("id"), QVariantList(), qftIn);
  TRecordSetExportHelper helper(&ARoot);
  TRecordSetPartWriter writer(customers, AWriter, QStringLiteral("customer_item"), QStringLiteral("crm_address_source"),
                              QStringLiteral("crm_address_ident"),
                              [](TWriteRecordSetState& ACustomer) {
                                // Address fields are renamed as for the import, and each customer
                                // gets a fixed group value.
                                if (ACustomer.Stage == wrsFieldName)
                                  AddressOutputName(ACustomer);
                                else if (ACustomer.Stage == wrsRowValues)
                                  ACustomer.Values->SetValue(QStringLiteral("crm_address_groups"), QStringLiteral("Kunden"));
                              },
                              &helper);
  writer.BeginPart(QStringLiteral("customers"), ids.size());
  for (qsizetype first = 0; first < ids.size(); first += StatementPageSize) {
    LoadPage(customers, ids, first);
    writer.RowsLoaded();
    for (int row = 0; row < customers.RecordCount(); ++row)
      writer.WriteRow(row);
  }
  writer.EndPart(QStringLiteral("customers"));
  // The ids are answered for the contract part, which reads the contracts of exactly these
  // customers.
  return ids;
}

// Each chosen partner's item contains its customers, contracts and bookings, limited to the period
// given in the part's variables.
void ExportSellingPartners(const QString& APart, IQVXMLWriter* AWriter)
{
  TPartExport part(APart, OnMainThread());
  TQVXMLWriterParams* params = AWriter->Get_Params(APart);
  TNWMRecordSetExportHelper root;
  // No partner is current until the first row opens.
  root.FCurrentSellingPartnerID = -1;
  // The period variables are read as date-time numbers; an absent variable leaves that bound as it
  // is.
  if (params->HasVariable(QStringLiteral("period_begindate")))
    root.FPeriodBeginDate = params->Variable(QStringLiteral("period_begindate")).toDouble();
  if (params->HasVariable(QStringLiteral("period_enddate")))
    root.FPeriodEndDate = params->Variable(QStringLiteral("period_enddate")).toDouble();

  TDatabase& db = HostDatabaseRef();
  TQVRecordSet partners(db, QStringLiteral("adresses"));
  ApplyXMLWriterFilter(partners, params, QStringLiteral("impsource"), true);
  // The id list is a text used in an IN filter, such as "12" from ExportVPAsCommissions.
  if (params->HasVariable(QStringLiteral("sellingpartner_idlist")))
    partners.Filters().AddFilter(QStringLiteral("id"), params->Variable(QStringLiteral("sellingpartner_idlist")).toString(), qftIn);

  WriteRecordSet(
      APart, APart + QStringLiteral("_item"), partners, AWriter, QString(), QString(),
      [&](TWriteRecordSetState& AState) {
        switch (AState.Stage) {
        // Only these address fields are written for a partner.
        case wrsFieldList:
          *AState.Fields = QStringList{QStringLiteral("snumber"), QStringLiteral("firstname"), QStringLiteral("name"),
                                       QStringLiteral("companyname"), QStringLiteral("adress"), QStringLiteral("zip"),
                                       QStringLiteral("city")};
          break;
        case wrsFieldName:
          AddressOutputName(AState);
          // "adress" is written as "address" after the general renaming.
          if (AState.FieldName == u"adress")
            *AState.OutputName = QStringLiteral("address");
          break;
        case wrsRowValues:
          // The address module keeps no country.
          AState.Values->SetValue(QStringLiteral("country"), QString());
          if (root.FPeriodBeginDate > MinDateTime)
            AState.Values->SetValue(QStringLiteral("period_begindate"), DateTimeToXMLStr(root.FPeriodBeginDate));
          if (root.FPeriodEndDate > MinDateTime)
            AState.Values->SetValue(QStringLiteral("period_enddate"), DateTimeToXMLStr(root.FPeriodEndDate));
          break;
        // The nested parts are written inside the partner's open item. The partner id is set
        // first, because ExportCustomers and BookingRows read it; contracts are written only when
        // there are customers, and the bookings without contract always come last.
        case wrsRowOpened: {
          root.FCurrentSellingPartnerID = AState.RecordSet.AsInteger(QStringLiteral("id"));
          const QList<qint64> customers = ExportCustomers(AWriter, root);
          if (!customers.isEmpty())
            ExportCustomerContracts(AWriter, &root, customers);
          ExportBookingsWithoutContract(AWriter, &root);
          break;
        }
        }
      },
      part.Progress(), &root);
}

}  // namespace

// A text is quoted when it contains the delimiter, a quote or a space, or is empty, and inner
// quotes are doubled. For example, with a comma as delimiter, ["A","B C","He\"x",""] gives A,"B
// C","He""x","".
QString NWMXMLExport::JoinProductList(const QStringList& ATexts, QChar ADelimiter)
{
  QStringList quoted;
  for (const QString& text : ATexts) {
    const bool quote = text.contains(ADelimiter) || text.contains(u'"') || text.contains(u' ') || text.isEmpty();
    quoted << (quote ? QLatin1Char('"') + QString(text).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + QLatin1Char('"') : text);
  }
  return quoted.join(ADelimiter);
}

// Returns false with an error text for any part name it does not know; AOwner is not used.
bool NWMXMLExport::ExportData(TdmPluginQVNWMMain& AOwner, const QString& APart, IQVXMLWriter* AWriter, QString& AErrorText)
{
  Q_UNUSED(AOwner);
  if (APart == u"nwm_payout")
    ExportPayouts(APart, AWriter);
  else if (APart == u"nwm_product")
    ExportProductTypes(APart, AWriter);
  else if (APart == u"nwm_sellingpartnerdata")
    ExportSellingPartners(APart, AWriter);
  else if (APart == u"nwm_customercontract")
    ExportContracts(APart, AWriter, true);
  else if (APart == u"nwm_contract")
    ExportContracts(APart, AWriter, false);
  else {
    AErrorText = QStringLiteral("part '%1' has no export in this build").arg(APart);
    return false;
  }
  return true;
}

namespace {

// For example, {3, 8} gives "3,8".
QString IdListText(const QList<qint64>& AIDs)
{
  QStringList texts;
  for (const qint64 id : AIDs)
    texts << QString::number(id);
  return texts.join(QLatin1Char(','));
}

// Without definition data the part is exported by name; with it, the definition and ADataFmt drive
// the export. A failure that brings no error text throws nothing.
void RunExport(const QString& AMXCData, int ADataFmt, const QString& AFileName, const QString& APart, const QVariantMap& AVariables)
{
  TDataImportPlugin plugin;
  QString error;
  const bool ok = AMXCData.isEmpty()
                      ? plugin.ExportQVXML(AFileName, {APart}, error, AVariables)
                      : plugin.ExportQVXMLByDefinition(AMXCData, ADataFmt, AFileName, {APart}, error, AVariables);
  if (!ok && !error.isEmpty())
    throw Exception(error);
}

// Each payout written into AFileName gets a row saying when, by whom and to which file.
void RecordPayoutExport(const QList<qint64>& APayouts, const QString& AFileName)
{
  // All rows share one time, user login and absolute file path; the path is empty when no file
  // name is given. The rows are written in one transaction, whose commit is reached only after
  // every insert has run.
  if (APayouts.isEmpty())
    return;
  TDatabase& db = HostDatabaseRef();
  const TUserAccess* user = TUserAccess::Current();
  const QString login = user ? user->Login() : QString();
  const QString file = AFileName.isEmpty() ? QString() : QFileInfo(AFileName).absoluteFilePath();
  const TDateTime now = Now();
  // The export's own record of what it wrote: the export took its right ("Export data") already.
  const TSystemAccessScope exportRecord;
  TScopedTransaction transaction(db);
  for (const qint64 payout : APayouts) {
    TClientSQL insert(db, QStringLiteral("nwm_payoutexports"), csaInsert);
    insert.AddField(QStringLiteral("payoutrecordid"), payout);
    insert.AddField(QStringLiteral("exportdate"), QVariant::fromValue(now));
    insert.AddField(QStringLiteral("exportuser"), login);
    insert.AddField(QStringLiteral("exportfile"), file);
    insert.Execute();
  }
  transaction.Commit();
}

}  // namespace

// Returns without exporting when the user lacks the export right or the list is empty. The part
// defaults to "nwm_contract", and the ids reach it as the variable {EXPORTDBIDLIST}, e.g. "3,8".
void TdmPluginQVNWMMain::ExportQVXML(const QList<qint64>& AContractIDList, const QString& AFileName, const QString& AMXCData,
                                     int ADataFmt, const QString& APartName)
{
  if (!UserHasRight(TDataImportPlugin::ModuleGUID, TDataImportPlugin::ExportRight, 0) || AContractIDList.isEmpty())
    return;
  RunExport(AMXCData, ADataFmt, AFileName, APartName.isEmpty() ? QStringLiteral("nwm_contract") : APartName,
            {{QStringLiteral("{EXPORTDBIDLIST}"), IdListText(AContractIDList)}});
}

void TdmPluginQVNWMMain::ExportPayOutQVXML(const TDBSchemaFilters* ASchemaFilters, const QString& AFileName, const QString& AMXCData,
                                           int ADataFmt, const QString& APartName, const QList<qint64>* AIDList)
{
  // A null AIDList sets no id variable, while a non-null empty list returns at once. Schema
  // filters, when given, travel as the variable {EXPORTFILTERS}.
  if (!UserHasRight(TDataImportPlugin::ModuleGUID, TDataImportPlugin::ExportRight, 0) || (AIDList && AIDList->isEmpty()))
    return;
  QVariantMap variables;
  if (ASchemaFilters)
    variables.insert(QStringLiteral("{EXPORTFILTERS}"), QVariant::fromValue(*ASchemaFilters));
  if (AIDList)
    variables.insert(QStringLiteral("{EXPORTDBIDLIST}"), IdListText(*AIDList));
  RunExport(AMXCData, ADataFmt, AFileName, APartName.isEmpty() ? QStringLiteral("nwm_payout") : APartName, variables);
}

// No right is checked here. The three variables become the statement's period and its one partner,
// and a failure always throws, naming the file when the plugin gives no error text.
void TdmPluginQVNWMMain::ExportVPAsCommissions(const QString& AFileName, qint64 AAddressID, TDateTime AFromDate, TDateTime AToDate)
{
  TDataImportPlugin plugin;
  QString error;
  const QVariantMap variables{{QStringLiteral("period_begindate"), AFromDate},
                              {QStringLiteral("period_enddate"), AToDate},
                              {QStringLiteral("sellingpartner_idlist"), QString::number(AAddressID)}};
  if (!plugin.ExportQVXML(AFileName, {QStringLiteral("nwm_sellingpartnerdata")}, error, variables))
    throw Exception(error.isEmpty() ? QStringLiteral("%1: the export was cancelled").arg(AFileName) : error);
}

// Null for a null helper, and null when the tree's root is not a TNWMRecordSetExportHelper.
TNWMRecordSetExportHelper* TNWMRecordSetExportHelper::RootHelper(TRecordSetExportHelper* AHelper)
{
  return AHelper ? dynamic_cast<TNWMRecordSetExportHelper*>(AHelper->Root()) : nullptr;
}

// One bracketed OR group: the address is the customer or insured person of a contract the partner
// owns, the customer of a contract with a booking for the partner, an address with the partner as
// responsible person, or the partner itself.
void TCustomerBySellingPartnerRecordSet::AddCustomerFilters(TDBSchemaFilters& AFilters, const QString& AKeyField,
                                                            qint64 ASellingPartnerID)
{
  AFilters.AddFilterGroup(qfgOpen);
  AFilters.AddSubSelectFilter(AKeyField, QStringLiteral("nwm_products"), QStringLiteral("customerid"))
      .AddFilter(QStringLiteral("ownerid"), ASellingPartnerID);
  AFilters.AddSubSelectFilter(AKeyField, QStringLiteral("nwm_products"), QStringLiteral("insuredaddressid"), qftIn, qflOr)
      .AddFilter(QStringLiteral("ownerid"), ASellingPartnerID);
  AFilters.AddSubSelectFilter(AKeyField, QStringLiteral("nwm_products"), QStringLiteral("customerid"), qftIn, qflOr)
      .AddSubSelectFilter(QStringLiteral("id"), QStringLiteral("nwm_accountrecords"), QStringLiteral("productid"))
      .AddFilter(QStringLiteral("adressid"), ASellingPartnerID);
  // The person responsible for an address is kept with the persons module's address fields.
  AFilters.AddSubSelectFilter(AKeyField, QStringLiteral("nwm_addressfields"), QStringLiteral("addressid"), qftIn, qflOr)
      .AddFilter(QStringLiteral("responsibleid"), ASellingPartnerID);
  AFilters.AddFilter(AKeyField, ASellingPartnerID, qftEqual, qflOr);
  AFilters.AddFilterGroup(qfgClose);
}

// The base filters come first, and the customer group is ANDed with them.
void TCustomerBySellingPartnerRecordSet::InternalSetFiltersToSchema(TDBSchemaFilters& AFilters)
{
  TQVRecordSet::InternalSetFiltersToSchema(AFilters);
  AddCustomerFilters(AFilters, QStringLiteral("id"), FSellingPartnerID);
}

// Bookings are limited to account types whose account function equals FAccountFunction, which
// BookingRows sets to profit.
void TAccountByTypeExportRecordSet::InternalSetFiltersToSchema(TDBSchemaFilters& AFilters)
{
  TQVRecordSet::InternalSetFiltersToSchema(AFilters);
  AFilters.AddSubSelectFilter(QStringLiteral("accounttypeid"), QStringLiteral("nwm_accounttypes"), QStringLiteral("id"))
      .AddFilter(QStringLiteral("accountfunction"), int(FAccountFunction));
}
