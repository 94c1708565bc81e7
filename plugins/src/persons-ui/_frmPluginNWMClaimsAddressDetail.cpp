/*
 * Runs the claims page of the address card on a read-write claims record set that is rebuilt on
 * every load from the card's current address and two stored view options. The constructor wires
 * the loading hooks, a report-information answer for the focused claim, and two report buttons
 * that pass claim IDs and delivery recipients. Setters for the options store them and re-read the
 * list. Add and edit go through the calculations data module's claim editor, whose callback
 * re-reads the list after a save.
 */
#include "plugins/src/persons-ui/_frmPluginNWMClaimsAddressDetail.h"

#include "plugins/src/persons/_dmPluginNWMCalculations.h"

#include "host/data/QVRecordSet.h"
#include "host/framework/HostDatabase.h"
#include "host/ui/AddressCard.h"
#include "host/rtl/DateTime.h"
#include "host/rtl/Variant.h"

namespace {
const QString Section = QStringLiteral("ADRCLAIMS");
const QString IdListVariable = QStringLiteral("DLV_CONTENT_IDLIST");
constexpr int ClaimsReportInformation = 9903;
}  // namespace

// The two schema variables are addressed by index in OnBeforeLoad, so their order (responsibleid
// 0, customerid 1) must match the AddSchemaVariable calls.
TfrmPluginNWMClaimsAddressDetail::TfrmPluginNWMClaimsAddressDetail()
    : qvrsClaims(std::make_unique<TQVRecordSet>(HostDatabaseRef(), QStringLiteral("nwm_claims"))),
      FReportInformation(ClaimsReportInformation, [this](TReportInformationRequest& ARequest) {
        // Leaves a request that is already handled, or that asks anything other than "Claim"
        // (compared case-insensitively), for other registrations.
        if (ARequest.Handled || ARequest.Query.compare(QStringLiteral("Claim"), Qt::CaseInsensitive) != 0) return;
        ARequest.Answer = FocusedID();
        ARequest.Handled = true;
      }) {
  // The options are read once here; later changes go through the setters, which write them back.
  FShowFamilyClaims = ReadOption(Section, QStringLiteral("ShowContactC"), false);
  FHideQuitedClaims = ReadOption(Section, QStringLiteral("HideQuitedC"), false);
  qvrsClaims->AddOrder(QStringLiteral("creadate"), true);
  qvrsClaims->AddSchemaVariable(QStringLiteral("responsibleid"), -1);
  qvrsClaims->AddSchemaVariable(QStringLiteral("customerid"), -1);
  // The card's address, with its contact persons on request; finished claims hidden on request.
  qvrsClaims->OnBeforeLoad = [this](TQVCustomRecordSet* ASender) {
    // Falls back to -1 when the address isn't found or the table has no responsibleid field.
    qint64 responsible = -1;
    {
      TQVRecordSet address(ASender->Database(), QStringLiteral("adresses"));
      address.SetFilter(QStringLiteral("id"), FVisibleAddressID);
      address.Open();
      if (address.RecordCount() > 0 && address.IndexOfField(QStringLiteral("responsibleid")) >= 0)
        responsible = VarToInt64Def(address.Value(0, QStringLiteral("responsibleid")), -1);
    }
    ASender->SetSchemaVariable(0, responsible);
    ASender->SetSchemaVariable(1, FVisibleAddressID);
    TDBSchemaFilters& filters = ASender->Filters();
    // The filters are cleared first because the hook runs on every load and a refresh would
    // otherwise stack the conditions again.
    filters.Clear();
    if (FShowFamilyClaims) {
      // With family claims shown, the group matches claims whose customer is the card's address,
      // or any address listed in adrivo_contactpersons with the card's address as parent.
      filters.AddFilterGroup(qfgOpen);
      filters.AddFilter(QStringLiteral("customerid"), FVisibleAddressID);
      filters.AddSubSelectFilter(QStringLiteral("customerid"), QStringLiteral("adrivo_contactpersons"), QStringLiteral("addressid"), qftIn, qflOr)
          .AddFilter(QStringLiteral("parentaddressid"), FVisibleAddressID);
      filters.AddFilterGroup(qfgClose);
    } else {
      filters.AddFilter(QStringLiteral("customerid"), FVisibleAddressID);
    }
    if (FHideQuitedClaims) AddNoDateFilter(filters, QStringLiteral("finishdate"));
  };
  // A new claim belongs to the card's address.
  qvrsClaims->OnDefaultValuesLoaded = [this](TQVCustomRecordSet* ASender, int) { ASender->SetValue(QStringLiteral("customerid"), FVisibleAddressID); };

  for (TReportButton* button : {&FListReport, &FClaimReport}) {
    // With no calculations data module loaded, the buttons get no reporting plugin, and the widget
    // keeps them disabled.
    button->ReportingPlugin = dmPluginNWMCalculations ? dmPluginNWMCalculations->ReportingPluginClaims.get() : nullptr;
    button->CRMDeliveryEnabled = true;
    button->OnBeforeCRMDeliveryExecute = [this](TReportButton*, bool&) {
      if (FHost) FHost->NotifyHostBeforeDelivery();
    };
  }
  FListReport.TemplateSourceIdentifier = QStringLiteral("1");
  FListReport.CRMDeliverySource = QStringLiteral("{9E054446-2D88-4A18-9F46-5F9B50FBCAED}");
  FClaimReport.TemplateSourceIdentifier = QStringLiteral("0");
  FClaimReport.CRMDeliverySource = QStringLiteral("{EB58B11C-C882-49FB-944E-A65B4DDF9FF8}");
  FListReport.OnCanExecute = [this](TReportButton*, const QString&, int, int, int, const QVariant&, bool& ACanExecute,
                                    TReportButton::TReportInstanceData& AData) {
    ACanExecute = ReportsEnabled();
    QVariantList ids;
    // The Active check is part of the loop condition, so an inactive record set yields an empty ID
    // list rather than a read.
    for (int row = 0; qvrsClaims->Active() && row < qvrsClaims->RecordCount(); ++row) ids << qvrsClaims->Value(row, QStringLiteral("id"));
    AData = std::make_shared<QVariantMap>(QVariantMap{{IdListVariable, ids}});
  };
  FClaimReport.OnCanExecute = [this](TReportButton*, const QString&, int, int, int, const QVariant&, bool& ACanExecute,
                                     TReportButton::TReportInstanceData& AData) {
    ACanExecute = FocusedID() > 0;
    AData = std::make_shared<QVariantMap>(QVariantMap{{IdListVariable, QVariantList{FocusedID()}}});
  };
  FListReport.OnCRMDeliveryInitialization = [this](TReportButton*, QVariantMap& AData) {
    QVariantList ids;
    for (int row = 0; qvrsClaims->Active() && row < qvrsClaims->RecordCount(); ++row) ids << qvrsClaims->Value(row, QStringLiteral("id"));
    // The list's recipient is always the card's address, while the single claim's recipient below
    // is that claim's own customer, which can differ when family claims are shown.
    AData.insert(QStringLiteral("recipient"), FVisibleAddressID);
    AData.insert(QStringLiteral("ids"), ids);
  };
  FClaimReport.OnCRMDeliveryInitialization = [this](TReportButton*, QVariantMap& AData) {
    if (FocusedID() <= 0) return;
    AData.insert(QStringLiteral("recipient"), VarToInt64Def(qvrsClaims->Value(QStringLiteral("customerid")), 0));
    AData.insert(QStringLiteral("ids"), QVariantList{FocusedID()});
  };
}

TfrmPluginNWMClaimsAddressDetail::~TfrmPluginNWMClaimsAddressDetail() = default;

// The claims overview's position in the module's form list, the right its form-manager entry names.
int TfrmPluginNWMClaimsAddressDetail::VisibleRightID() { return 6; }

void TfrmPluginNWMClaimsAddressDetail::SetShowFamilyClaims(bool AValue) {
  FShowFamilyClaims = AValue;
  WriteOption(Section, QStringLiteral("ShowContactC"), AValue);
  // When the set isn't open, the new value takes effect on its next load, because OnBeforeLoad
  // reads the field each time.
  if (qvrsClaims->Active()) qvrsClaims->Refresh();
}

void TfrmPluginNWMClaimsAddressDetail::SetHideQuitedClaims(bool AValue) {
  FHideQuitedClaims = AValue;
  WriteOption(Section, QStringLiteral("HideQuitedC"), AValue);
  if (qvrsClaims->Active()) qvrsClaims->Refresh();
}

// False both before the list is opened and when it has no rows.
bool TfrmPluginNWMClaimsAddressDetail::ReportsEnabled() const { return qvrsClaims->Active() && qvrsClaims->RecordCount() > 0; }

void TfrmPluginNWMClaimsAddressDetail::AddClaim() {
  // A claim needs a customer, so nothing is opened while the card shows no saved address (ID 0 or
  // below).
  if (FVisibleAddressID > 0) EditClaimAction(rsactAppend);
}

void TfrmPluginNWMClaimsAddressDetail::EditClaim() {
  if (FocusedID() > 0) EditClaimAction(rsactEdit);
}

void TfrmPluginNWMClaimsAddressDetail::EditClaimAction(int AAction) {
  if (!dmPluginNWMCalculations) return;
  NotifyHostBeforeEdit();
  const bool edit = AAction == rsactEdit;
  qint64 claim = edit ? FocusedID() : -1;
  // Even when appending, the product type is taken from the focused claim, so a new claim starts
  // with that type; with no focused claim it is -1.
  const qint64 type = FocusedID() > 0 ? VarToInt64Def(qvrsClaims->Value(QStringLiteral("prtypeid")), -1) : -1;
  // Editing keeps the claim's own customer; a new claim gets the card's address.
  const qint64 customer = edit ? VarToInt64Def(qvrsClaims->Value(QStringLiteral("customerid")), -1) : FVisibleAddressID;
  dmPluginNWMCalculations->DoAddEditClaim(AAction, claim, PositionX, PositionY, type, customer, {}, 2, [this](bool ASaved) {
    // Only a saved edit triggers a refresh, and only if the list is open.
    if (ASaved && qvrsClaims->Active()) qvrsClaims->Refresh();
  });
}
