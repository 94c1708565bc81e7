/*
 * Runs the address card's contracts page over the products form's record set. The constructor
 * reads four per-user options and orders the list by pnumber. It installs an OnBeforeLoad handler
 * that rebuilds the list's filters from those options and FVisibleAddressID at every load, and it
 * wires the send report. The option setters store the value and refresh an open list so the new
 * filters apply. Adding goes through the calculations module and editing through the products
 * form. ChangeState writes the new state contract by contract after confirmation.
 */
#include "plugins/src/persons-ui/_frmPluginNWMAddressDetail.h"

#include "plugins/src/persons/_dmPluginNWMCalculations.h"
#include "plugins/src/persons/_dmPluginQVNWMMain.h"

#include "host/data/QVRecordSet.h"
#include "host/rtl/Format.h"
#include "host/rtl/Variant.h"
#include "host/ui/AddressCard.h"

namespace {
// Settings section holding the four view options.
const QString Section = QStringLiteral("ADRCONTRACTS");
const QString IdListVariable = QStringLiteral("DLV_CONTENT_IDLIST");
// Report information number under which FReportInformation answers.
constexpr int ContractsReportInformation = 9903;
}  // namespace

const QStringList TfrmPluginNWMAddressDetail::DefaultColumns = {"prtypeid", "contractstateid", "pnumber",  "proposalnumber", "ownerid",
                                                                "startdate", "stopdate",        "societyid", "customerid"};

// Answers only queries equal to "Contract" ignoring case, and only when no earlier handler has
// handled the request; the answer is the focused contract's ID.
TfrmPluginNWMAddressDetail::TfrmPluginNWMAddressDetail()
    : FReportInformation(ContractsReportInformation, [this](TReportInformationRequest& ARequest) {
        if (ARequest.Handled || ARequest.Query.compare(QStringLiteral("Contract"), Qt::CaseInsensitive) != 0) return;
        ARequest.Answer = FocusedID();
        ARequest.Handled = true;
      }) {
  // Only archived contracts are hidden when no option was stored yet.
  FShowFamilyContracts = ReadOption(Section, QStringLiteral("ShowContactC"), false);
  FShowGroupContracts = ReadOption(Section, QStringLiteral("ShowContactG"), false);
  FHideQuitedContracts = ReadOption(Section, QStringLiteral("HideQuitedC"), false);
  FHideArchivedContracts = ReadOption(Section, QStringLiteral("HideArchivedC"), true);
  TQVRecordSet& contracts = FContracts.Products();
  contracts.ClearOrder();
  contracts.AddOrder(QStringLiteral("pnumber"));
  // The card's address, its group and its contact persons on request; then cancelled and archived ones
  // hidden on request.
  contracts.OnBeforeLoad = [this](TQVCustomRecordSet* ASender) {
    // The schema variable named customerid is set to the card's address.
    for (int i = 0; i < ASender->SchemaVariableCount(); ++i)
      if (ASender->SchemaVariableName(i) == u"customerid") ASender->SetSchemaVariable(i, FVisibleAddressID);
    // Cleared at every load so filters do not pile up. Inside the open and close group the
    // alternatives are joined by or: the address group's members, the contact persons whose
    // parentaddressid is the address, and the address itself. The date filters come after the
    // closed group, outside those alternatives.
    TDBSchemaFilters& filters = ASender->Filters();
    filters.Clear();
    filters.AddFilterGroup(qfgOpen);
    if (FShowGroupContracts) AddAddressGroupFilter(FVisibleAddressID, filters, QStringLiteral("customerid"), qflOr);
    if (FShowFamilyContracts)
      filters.AddSubSelectFilter(QStringLiteral("customerid"), QStringLiteral("adrivo_contactpersons"), QStringLiteral("addressid"), qftIn, qflOr)
          .AddFilter(QStringLiteral("parentaddressid"), FVisibleAddressID);
    filters.AddFilter(QStringLiteral("customerid"), FVisibleAddressID, qftEqual, qflOr);
    filters.AddFilterGroup(qfgClose);
    if (FHideQuitedContracts) AddNoDateFilter(filters, QStringLiteral("quitdate"));
    if (FHideArchivedContracts) AddNoDateFilter(filters, QStringLiteral("archiveddate"));
  };

  // "Liste drucken": the lists of every branch over the listed contracts. "Versenden": the selected
  // contracts (the focused one when none is), delivered to the listed contracts' customers.
  FContracts.ListReport().TemplateSourceIdentifier = QStringLiteral("0");
  // The send report delivers through this page's delivery source.
  TReportButton& send = FContracts.SendReport();
  send.CRMDeliverySource = QLatin1String(DeliverySource);
  send.OnCanExecute = [this](TReportButton*, const QString&, int, int, int, const QVariant&, bool& ACanExecute,
                             TReportButton::TReportInstanceData& AData) {
    // Sending is possible only with at least one selected contract; the IDs reach the report as a
    // list under DLV_CONTENT_IDLIST.
    const QList<qint64> ids = FContracts.SelectedContractIDs();
    ACanExecute = !ids.isEmpty();
    AData = std::make_shared<QVariantMap>(QVariantMap{{IdListVariable, QVariantList(ids.begin(), ids.end())}});
  };
  // The host hears of the delivery first, when there is a host.
  send.OnBeforeCRMDeliveryExecute = [this](TReportButton*, bool&) {
    if (FHost) FHost->NotifyHostBeforeDelivery();
  };
  // The listed contracts' delivery data goes in under "recordset", only when the widget set
  // RecordSetDeliveryData.
  send.OnCRMDeliveryInitialization = [this](TReportButton*, QVariantMap& AData) {
    if (RecordSetDeliveryData) AData.insert(QStringLiteral("recordset"), RecordSetDeliveryData(&List()));
  };
}

TfrmPluginNWMAddressDetail::~TfrmPluginNWMAddressDetail() = default;

void TfrmPluginNWMAddressDetail::SetLanguage(const QString& ALanguage) {
  TCustomInplaceAddressDetail::SetLanguage(ALanguage);
  FContracts.SetLanguage(ALanguage);
}

QString TfrmPluginNWMAddressDetail::Caption() const {
  // Without the module's data module the page falls back to its own "frmPluginNWMAddressDetail"
  // text.
  return dmPluginQVNWMMain ? dmPluginQVNWMMain->ContractCaption(true) : Text(QStringLiteral("frmPluginNWMAddressDetail"));
}

// The contracts form's position in the module's form list, the right its form-manager entry names.
int TfrmPluginNWMAddressDetail::VisibleRightID() { return 3; }

void TfrmPluginNWMAddressDetail::InitializeUIState() { FContracts.InitializeReports(); }

// Refreshing an open list reruns OnBeforeLoad, so the changed option applies at once; a closed
// list picks it up on its next load.
void TfrmPluginNWMAddressDetail::SetOption(bool& AField, const char* AName, bool AValue) {
  AField = AValue;
  WriteOption(Section, QLatin1String(AName), AValue);
  if (List().Active()) List().Refresh();
}

void TfrmPluginNWMAddressDetail::SetShowFamilyContracts(bool AValue) { SetOption(FShowFamilyContracts, "ShowContactC", AValue); }
void TfrmPluginNWMAddressDetail::SetShowGroupContracts(bool AValue) { SetOption(FShowGroupContracts, "ShowContactG", AValue); }
void TfrmPluginNWMAddressDetail::SetHideQuitedContracts(bool AValue) { SetOption(FHideQuitedContracts, "HideQuitedC", AValue); }
void TfrmPluginNWMAddressDetail::SetHideArchivedContracts(bool AValue) { SetOption(FHideArchivedContracts, "HideArchivedC", AValue); }

void TfrmPluginNWMAddressDetail::AddContract(qint64 AProductTypeID) {
  // Does nothing without a card address or the calculations module; contract starts at -1 for an
  // append, and the list is read again only when the editor reports the contract saved.
  if (FVisibleAddressID <= 0 || !dmPluginNWMCalculations) return;
  NotifyHostBeforeEdit();
  qint64 contract = -1;
  dmPluginNWMCalculations->DoAddEditContract(rsactAppend, contract, FContracts.PositionX, FContracts.PositionY, AProductTypeID, FVisibleAddressID, {}, 2,
                                             [this](bool ASaved) {
                                               if (ASaved && List().Active()) List().Refresh();
                                             });
}

void TfrmPluginNWMAddressDetail::EditContract() {
  // Needs a focused contract; the current row's customerid is passed, -1 when it does not convert.
  if (FContracts.FocusedContractID() <= 0) return;
  NotifyHostBeforeEdit();
  FContracts.EditContract(VarToInt64Def(List().Value(QStringLiteral("customerid")), -1));
}

// Answers 0 when the list is closed or the user declines. The caption loses its "&", so "&Aktiv"
// is asked as "Aktiv".
int TfrmPluginNWMAddressDetail::ChangeState(qint64 AStateID, const QString& ACaption) {
  TQVRecordSet& list = List();
  if (!list.Active()) return 0;
  QString caption = ACaption;
  caption.remove(u'&');
  if (!Confirm(Format(Text(QStringLiteral("IDS_ASKCACS")), {caption}, TFormatSettings::German()))) return 0;
  // The IDs are gathered first because Locate and Edit move the current record, which must not
  // disturb the selected row indexes being read. Rows already in the state are skipped.
  QList<qint64> ids;
  for (int row : SelectedWritableRows())
    if (VarToInt64Def(list.Value(row, QStringLiteral("contractstateid")), -1) != AStateID) ids << VarToInt64Def(list.Value(row, QStringLiteral("id")), -1);
  for (qint64 id : ids) {
    if (!list.Locate(QStringLiteral("id"), id)) continue;
    list.Edit();
    list.SetValue(QStringLiteral("contractstateid"), AStateID);
    list.Post();
  }
  list.Refresh();
  // The answer is the number of IDs gathered.
  return int(ids.size());
}

// Printing needs an open list and a reporting plugin on the list report.
bool TfrmPluginNWMAddressDetail::ListPrintEnabled() { return List().Active() && FContracts.ListReport().ReportingPlugin; }

bool TfrmPluginNWMAddressDetail::SendEnabled() const { return List().Active() && List().RecordCount() > 0; }
