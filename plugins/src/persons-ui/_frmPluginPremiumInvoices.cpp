/*
 * The logic behind the premium invoices list, kept apart from its widgets. A record set over the
 * nwm_contractinvoices table, ordered by invoice date, is narrowed by a filter bar that holds two
 * quick searches and three TInvoiceStateFilter controls, each adding its own conditions. Approval
 * works row by row, each in a transaction that also updates the contract's premium, while the
 * contract and invoice editors go through the calculations module and read the list again after a
 * save. The two report buttons share one reporting plugin: the delivery button works on the
 * focused invoice and marks delivered invoices, and the list button hands its own record set to
 * the query "ContractInvoice".
 */
#include "plugins/src/persons-ui/_frmPluginPremiumInvoices.h"

#include "plugins/src/persons-ui/_NWMListFormsTexts.h"
#include "plugins/src/persons/_dmPluginNWMCalculations.h"
#include "plugins/src/persons/_dmPluginQVNWMMain.h"

#include "host/data/QVRecordSet.h"
#include "host/data/ScopedTransaction.h"
#include "host/dataimport/DocAdminPlugin.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/MainInterface.h"
#include "host/framework/QVFieldCategories.h"
#include "host/framework/UserAccess.h"
#include "host/reporting/ReportingPlugin.h"
#include "host/rtl/Clock.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Variant.h"

#include <QDataStream>

namespace {
const QString ContractID = QStringLiteral("contractid");
const QString AckDate = QStringLiteral("ackdate");
const QString DeliveryDate = QStringLiteral("fwddeliverydate");
// The report variable that carries the invoice ids to the delivery report.
const QString IdListVariable = QStringLiteral("DLV_CONTENT_IDLIST");
const QString Table = QStringLiteral("nwm_contractinvoices");

// The report data map holds QVariants, so the ids are copied one by one: ids {5, 9} become the
// variant list [5, 9].
QVariantList IdVariable(const QList<qint64>& AIDs) {
  QVariantList ids;
  for (qint64 id : AIDs) ids << id;
  return ids;
}
}  // namespace

// ---- status filters

void TInvoiceStateFilter::AddConditions(TDBSchemaFilters& AFilters) const {
  switch (Kind) {
    case ikApproval:
      // An approval date later than MinDateTime counts as approved; "ready" means no such date and
      // a contract id above 0, so unassigned invoices never show as ready for approval.
      if (Choice == chDone) {
        AFilters.AddFilter(AckDate, MinDateTime, qftGreater);
      } else {
        AFilters.AddFilter(AckDate, MinDateTime, qftLessEqual);
        AFilters.AddFilter(ContractID, 0, qftGreater);
      }
      break;
    case ikDelivery:
      // Delivered means a delivery date is set; ready for delivery means approved but without a
      // delivery date.
      if (Choice == chDone) {
        AFilters.AddFilter(DeliveryDate, MinDateTime, qftGreater);
      } else {
        AFilters.AddFilter(AckDate, MinDateTime, qftGreater);
        AFilters.AddFilter(DeliveryDate, MinDateTime, qftLessEqual);
      }
      break;
    case ikAssignment:
      // No contract: 0, below or none at all.
      AFilters.AddFilterGroup(qfgOpen);
      // The open and close group holds the Or between the two contract tests together, so the null
      // test does not join the other filters' conditions as an alternative.
      AFilters.AddFilter(ContractID, 0, qftLessEqual);
      AFilters.AddFilter(ContractID, QVariant(), qftEqual, qflOr);
      AFilters.AddFilterGroup(qfgClose);
      break;
  }
}

// Version 1, the switch and the choice, in that order. Kind is not written because the constructor
// fixes it.
void TInvoiceStateFilter::Store(QDataStream& AOut) const { AOut << qint32(1) << On << qint32(Choice); }

bool TInvoiceStateFilter::Restore(QDataStream& AIn, int) {
  qint32 version = 0, choice = 0;
  bool on = false;
  AIn >> version >> on >> choice;
  // A short or damaged stream leaves On and Choice as they were and reports false.
  if (AIn.status() != QDataStream::Ok) return false;
  On = on;
  // Any stored choice other than chDone restores as chReady; a stored 7, for example, becomes
  // "ready".
  Choice = choice == chDone ? chDone : chReady;
  return true;
}

// ---- form

const char* const TfrmPluginPremiumInvoices::InvoiceSearchMode = "{20A1691F-E821-4B06-AA1B-2CE7929BCC0F}";
const char* const TfrmPluginPremiumInvoices::ContractSearchMode = "{6B75F862-A7CE-4CBF-957B-855C93E65DC5}";
const char* const TfrmPluginPremiumInvoices::FieldSettingsID = "{14861E3E-1694-4BE8-A2CA-2BF5C69B516B}";
const char* const TfrmPluginPremiumInvoices::DetailsCategoryID = "{31D47607-6DC0-4CB0-AA8D-8747348E5E24}";

TfrmPluginPremiumInvoices::TfrmPluginPremiumInvoices()
    : qvrsContractInvoices(std::make_unique<TQVRecordSet>(HostDatabaseRef(), Table)),
      FApproval(std::make_shared<TInvoiceStateFilter>(TInvoiceStateFilter::ikApproval)),
      FDelivery(std::make_shared<TInvoiceStateFilter>(TInvoiceStateFilter::ikDelivery)),
      FAssignment(std::make_shared<TInvoiceStateFilter>(TInvoiceStateFilter::ikAssignment)),
      FInvoiceSearch(std::make_shared<TCVBQuickSearchFilter>(HostDatabaseRef(), Table)),
      FContractSearch(std::make_shared<TCVBQuickSearchFilter>(HostDatabaseRef(), Table)) {
  qvrsContractInvoices->AddOrder(QStringLiteral("invoicedate"), true);
  // A change of contractid on a row changes whether "Police öffnen" applies, so the widget is
  // asked to refresh its button states.
  qvrsContractInvoices->OnFieldChanged = [this](TQVCustomRecordSet* ASender, int, int AField) {
    if (ASender->FieldName(AField) == ContractID && OnButtonsStatesChanged) OnButtonsStatesChanged();
  };
  FFilterBar = std::make_unique<TCVBRecordFilterBar>(*qvrsContractInvoices, QStringLiteral("TfrmPluginPremiumInvoices"));
  FInvoiceSearch->Mode = TGUID::fromString(QLatin1String(InvoiceSearchMode));
  FContractSearch->Mode = TGUID::fromString(QLatin1String(ContractSearchMode));
  // The five controls are registered under these names. InitializeUIState and the widget find them
  // again through IndexOf, so a renamed control has to be renamed in all of these places.
  FFilterBar->AddCustomControl(QStringLiteral("edtSearchInvoice"), QString(), FInvoiceSearch);
  FFilterBar->AddCustomControl(QStringLiteral("edtSearchContract"), QString(), FContractSearch);
  FFilterBar->AddCustomControl(QStringLiteral("edtFilterACK"), QString(), FApproval);
  FFilterBar->AddCustomControl(QStringLiteral("edtFilterDlv"), QString(), FDelivery);
  FFilterBar->AddCustomControl(QStringLiteral("edtStateFilter"), QString(), FAssignment);

  // Without the calculations module neither report button has a reporting plugin.
  TReportingPlugin* reports = dmPluginNWMCalculations ? dmPluginNWMCalculations->ReportingPluginContractInvoices.get() : nullptr;
  FDeliveryReport.ReportingPlugin = FListReport.ReportingPlugin = reports;
  FDeliveryReport.TemplateSourceIdentifier = QStringLiteral("0");
  FDeliveryReport.CRMDeliveryEnabled = true;
  FDeliveryReport.CRMDeliverySource = QStringLiteral("{8B689B9A-0E7D-46CA-9088-2BB24022E271}");
  FListReport.TemplateSourceIdentifier = QStringLiteral("1");
  FDeliveryReport.OnCanExecute = [this](TReportButton*, const QString&, int, int, int, const QVariant&, bool& ACanExecute,
                                        TReportButton::TReportInstanceData& AData) {
    // The delivery report can run only with a focused invoice, and its data names just that one:
    // invoice 42 gives DLV_CONTENT_IDLIST = [42].
    ACanExecute = FocusedID() > 0;
    AData = std::make_shared<QVariantMap>(QVariantMap{{IdListVariable, IdVariable({FocusedID()})}});
  };
  FListReport.OnCanExecute = [this, reports](TReportButton*, const QString&, int, int, int, const QVariant&, bool&,
                                             TReportButton::TReportInstanceData&) {
    // Each time the list button is asked whether it can run, it hooks the shared plugin so that
    // the query "ContractInvoice" reads this list's rows; any other query keeps its own record
    // set.
    if (reports)
      reports->OnCustomRecordSet = [this](TReportingPlugin*, int, TReportQuery& AQuery, TQVCustomRecordSet*& ARecordSet, int&,
                                          TReportEngineData*) {
        if (TQVCustomRecordSet* own = ReportRecordSet(AQuery.Name)) ARecordSet = own;
      };
  };
  // The selected invoices (else the listed ones), each to the recipient its contract names.
  FDeliveryReport.OnCRMDeliveryInitialization = [this](TReportButton*, QVariantMap& AData) {
    // The delivery data comes from the list's record set through the function the widget supplies;
    // without that function the map gets no "recordset" entry.
    if (RecordSetDeliveryData) AData.insert(QStringLiteral("recordset"), RecordSetDeliveryData(qvrsContractInvoices.get()));
  };
  FDeliveryReport.OnCRMDeliveryItemDelivered = [this](TReportButton*, qint64, const QList<qint64>& AIDs) { DeliveredItem(AIDs); };
}

TfrmPluginPremiumInvoices::~TfrmPluginPremiumInvoices() {
  // The hook set by the list button captures this form, so it is cleared here to keep the shared
  // plugin from calling into a destroyed form.
  if (FListReport.ReportingPlugin) FListReport.ReportingPlugin->OnCustomRecordSet = nullptr;
}

QString TfrmPluginPremiumInvoices::Text(const QString& AKey) const { return ListFormsTexts().Text(AKey, FLanguage); }

void TfrmPluginPremiumInvoices::InitializeUIState() {
  TCVBRecordFilterBar& bar = *FFilterBar;
  // The control names double as text keys for their captions.
  for (const char* name : {"edtSearchInvoice", "edtSearchContract", "edtFilterACK", "edtFilterDlv", "edtStateFilter"})
    bar.Filter(bar.IndexOf(QLatin1String(name))).Caption = Text(QLatin1String(name));
}

void TfrmPluginPremiumInvoices::ExecuteFilters() { FFilterBar->ExecuteFilters(); }

void TfrmPluginPremiumInvoices::AfterShow(bool AFirst) {
  // On the first show, or when the list is closed, the invoices are read in full; otherwise they
  // are only read again if the record set finds them stale.
  if (AFirst || !qvrsContractInvoices->Active())
    ExecuteFilters();
  else
    qvrsContractInvoices->CheckForRefresh();
}

void TfrmPluginPremiumInvoices::StoreFilters(TSettingsStore& ASettings) const { FFilterBar->Store(ASettings); }

bool TfrmPluginPremiumInvoices::RestoreFilters(TSettingsStore& ASettings) { return FFilterBar->Restore(ASettings); }

qint64 TfrmPluginPremiumInvoices::FocusedID() const {
  // Gives -1 when the list is closed, past its end, or its id does not convert.
  if (!qvrsContractInvoices->Active() || qvrsContractInvoices->Eof()) return -1;
  return VarToInt64Def(qvrsContractInvoices->Value(QStringLiteral("id")), -1);
}

bool TfrmPluginPremiumInvoices::IsListOpen() const { return qvrsContractInvoices->Active(); }

bool TfrmPluginPremiumInvoices::CanOpenContract() const {
  return FocusedID() > 0 && VarToInt64Def(qvrsContractInvoices->Value(ContractID), 0) > 0;
}

void TfrmPluginPremiumInvoices::ApproveSelectedInvoices() { ApproveInvoices(*qvrsContractInvoices); }

void TfrmPluginPremiumInvoices::ApproveInvoices(TQVCustomRecordSet& ARecordSet) {
  if (!ARecordSet.Active()) return;
  // The rows under the filters are all loaded: a selection of every row approves those, and no others.
  QList<int> rows = ARecordSet.SelectedRecNos();
  // Sorted so that the invoices are approved in list order and an error stops at a predictable
  // row.
  std::sort(rows.begin(), rows.end());
  // Without a selection only the current row is approved; an empty list without a selection
  // approves nothing.
  if (rows.isEmpty() && !ARecordSet.Eof()) rows << ARecordSet.RecNo();
  // An exception ends the run: the invoices approved before it stay approved.
  for (int row : rows) ApproveInvoice(ARecordSet, row);
}

void TfrmPluginPremiumInvoices::ApproveInvoice(TQVCustomRecordSet& ARecordSet, int ARecNo) {
  // Moves to the row, so that Edit, SetValue and Post below act on it.
  ARecordSet.SetRecNo(ARecNo);
  const QString number = ARecordSet.Value(ARecNo, QStringLiteral("invoiceno")).toString();
  const qint64 contract = VarToInt64Def(ARecordSet.Value(ARecNo, ContractID), 0);
  // Both refusals come before the transaction starts, and each names the invoice number.
  if (contract <= 0) throw EQVUserMessageException(Text(QStringLiteral("IDS_CONTMISSCANTACK")).arg(number));
  if (VarToDateTimeDef(ARecordSet.Value(ARecNo, AckDate)) > MinDateTime)
    throw EQVUserMessageException(Text(QStringLiteral("IDS_CONTARACK")).arg(number));
  const TDateTime from = VarToDateTimeDef(ARecordSet.Value(ARecNo, QStringLiteral("periodfrom")));
  const TDateTime to = VarToDateTimeDef(ARecordSet.Value(ARecNo, QStringLiteral("periodto")));
  // If Commit is not reached, the scope's destructor rolls back everything written in it.
  TScopedTransaction scope(ARecordSet.Database());
  try {
    // Edit is called only from browse state; a row that is already being edited or appended keeps
    // that state.
    if (ARecordSet.State() == rsBrowse) ARecordSet.Edit();
    ARecordSet.SetValue(AckDate, Now());
    const TUserAccess* user = TUserAccess::Current();
    ARecordSet.SetValue(QStringLiteral("ackpersonid"), user ? user->AddressID() : -1);
    // The contract's premium is updated for the invoice's period before the row is posted, so a
    // failing Post rolls the premium back as well.
    if (dmPluginQVNWMMain) dmPluginQVNWMMain->UpdateContractPremiumByInvoices(contract, from, to);
    ARecordSet.Post();
    scope.Commit();
  } catch (...) {
    // Cancel drops the row's unposted approval values and brings the record set back to browse
    // before the error goes on.
    if (ARecordSet.State() != rsBrowse) ARecordSet.Cancel();
    throw;  // the scope rolls the contract back
  }
}

void TfrmPluginPremiumInvoices::OpenContract() {
  if (!CanOpenContract()) {
    if (IMainInterface* main = HostMainInterface()) main->Messages()->MessageDlg(Text(QStringLiteral("IDS_NNA")), mtError, mbOK);
    return;
  }
  if (!dmPluginNWMCalculations) return;
  qint64 contract = VarToInt64Def(qvrsContractInvoices->Value(ContractID), 0);
  // The editor is non-modal: its callback reads the list again only if the contract was saved and
  // the list is still open.
  dmPluginNWMCalculations->DoAddEditContract(rsactEdit, contract, 0, 0, -1, -1, {}, 2, [this](bool ASaved) {
    if (ASaved && qvrsContractInvoices->Active()) qvrsContractInvoices->Refresh();
  });
}

void TfrmPluginPremiumInvoices::AutoAssign() {
  if (!IsListOpen() || !dmPluginNWMCalculations) return;
  dmPluginNWMCalculations->AutoAssignContractInvoices(qvrsContractInvoices.get(), true, false);
  // Automatic assignment can set contract ids on many rows, so the button states are refreshed
  // afterwards.
  if (OnButtonsStatesChanged) OnButtonsStatesChanged();
}

void TfrmPluginPremiumInvoices::AddInvoice() { EditInvoiceAction(rsactAppend); }

void TfrmPluginPremiumInvoices::EditInvoice() {
  if (FocusedID() > 0) EditInvoiceAction(rsactEdit);
}

void TfrmPluginPremiumInvoices::EditInvoiceAction(int AAction) {
  if (!dmPluginNWMCalculations) return;
  // Appending passes -1 as the invoice id; editing passes the focused invoice.
  qint64 invoice = AAction == rsactEdit ? FocusedID() : -1;
  dmPluginNWMCalculations->DoAddEditContractInvoice(AAction, invoice, PositionX, PositionY, -1, {}, 2, [this](bool ASaved) {
    if (ASaved && qvrsContractInvoices->Active()) qvrsContractInvoices->Refresh();
  });
}

TQVCustomRecordSet* TfrmPluginPremiumInvoices::ReportRecordSet(const QString& AQueryName) const {
  return AQueryName == u"ContractInvoice" ? qvrsContractInvoices.get() : nullptr;
}

void TfrmPluginPremiumInvoices::DeliveredItem(const QList<qint64>& AInvoiceIDs) {
  // An empty id list, or a missing calculations module, changes nothing. The delivering person is
  // the current user's address id, or -1 without a user.
  if (AInvoiceIDs.isEmpty() || !dmPluginNWMCalculations) return;
  const TUserAccess* user = TUserAccess::Current();
  dmPluginNWMCalculations->UpdateContractInvoicesDeliveredState(AInvoiceIDs, user ? user->AddressID() : -1, Now());
  if (qvrsContractInvoices->Active()) qvrsContractInvoices->Refresh();
}

QStringList TfrmPluginPremiumInvoices::DetailFields() const {
  // The field settings are loaded again on every call.
  TQVFieldCategories settings(HostDatabaseRef());
  settings.SchemaName = Table;
  settings.Indentifier = QLatin1String(FieldSettingsID);
  settings.AddCategory(QString(), QLatin1String(DetailsCategoryID), false);
  settings.Reload();
  // Category 0 is the details category, the only one added above.
  const QStringList fields = settings.Category(0).Fields();
  // When no fields are arranged, the 17 default fields below are used.
  if (!fields.isEmpty()) return fields;
  return {QStringLiteral("invoiceno"),    QStringLiteral("invoicedate"),      QStringLiteral("contractid"),
          QStringLiteral("contractno"),   QStringLiteral("insurercompanyname"), QStringLiteral("customername"),
          QStringLiteral("customersurname"), QStringLiteral("periodfrom"),   QStringLiteral("periodto"),
          QStringLiteral("amount"),       QStringLiteral("contractamount"),   QStringLiteral("oldcontractamount"),
          QStringLiteral("contractamountdiff"), QStringLiteral("ackdate"),    QStringLiteral("ackpersonid"),
          QStringLiteral("fwddeliverydate"), QStringLiteral("fwddeliverypersonid")};
}

QString TfrmPluginPremiumInvoices::DocumentFolder() const {
  const qint64 id = FocusedID();
  // Without a focused invoice there is no folder to show.
  if (id <= 0) return {};
  TDocAdminPlugin documents;
  documents.SetPathToRecordDocuments(Table, id, QString(), false);
  return documents.Path();
}
