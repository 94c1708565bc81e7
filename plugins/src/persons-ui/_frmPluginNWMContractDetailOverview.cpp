/*
 * Drives a read-only claims overview with a filter bar of six controls: a period preset, a
 * claim-status filter, three catalogue check lists and a quick search. TClaimStatusFilter turns
 * its choice into record-set conditions and stores itself in a small versioned stream. The form
 * wires two report buttons to the listed or focused claims. InitializeUIState fills captions and
 * check-list items, and the filter bar then loads the claims. Opening the claim's contract and
 * adding or editing claims go through the calculations data module's editors.
 */
#include "plugins/src/persons-ui/_frmPluginNWMContractDetailOverview.h"

#include "plugins/src/persons-ui/_NWMListFormsTexts.h"
#include "plugins/src/persons/_dmPluginNWMCalculations.h"
#include "plugins/src/persons/_dmPluginQVNWMMain.h"

#include "host/data/CatalogueSchema.h"
#include "host/data/QVRecordSet.h"
#include "host/framework/HostDatabase.h"
#include "host/rtl/Clock.h"
#include "host/rtl/Variant.h"

#include <QDataStream>

namespace {
const QString FinishDate = QStringLiteral("finishdate");
// Each row gives the filtered field, the catalogue table its items are read from, and the text key
// of its caption; the constructor and InitializeUIState walk the rows in the same order.
const char* const CheckLists[][3] = {
    {"claimcovertypeid", "nwm_claimcovertypes", "fltCoverType"},
    {"claimtypeid", "nwm_claimtypes", "fltClaimType"},
    {"claimstateid", "nwm_claimstates", "fltClaimState"},
};
const QString IdListVariable = QStringLiteral("DLV_CONTENT_IDLIST");

QVariantList IdVariable(const QList<qint64>& AIDs) {
  QVariantList ids;
  for (qint64 id : AIDs) ids << id;
  return ids;
}
}  // namespace

// ---- status filter

void TClaimStatusFilter::AddConditions(TDBSchemaFilters& AFilters) const {
  // MinDateTime stands for an empty date. For example, with OpenSinceDays 30 an open-since choice
  // keeps claims with no finish date whose damage date is at least 30 days back. csAll adds no
  // condition, so every claim passes.
  switch (Choice) {
    case csOpenSince:
      AFilters.AddFilter(FinishDate, MinDateTime, qftEqual);
      AFilters.AddFilter(QStringLiteral("demagedate"), Now() - OpenSinceDays, qftLessEqual);
      break;
    case csDueIn:
      // Claims without a due date are excluded first, then those due later than DueInDays from
      // now; already overdue claims stay in.
      AFilters.AddFilter(QStringLiteral("duedate"), MinDateTime, qftNotEqual);
      AFilters.AddFilter(QStringLiteral("duedate"), Now() + DueInDays, qftLessEqual);
      break;
    case csClosed:
      AFilters.AddFilter(FinishDate, MinDateTime, qftNotEqual);
      break;
    default:
      break;
  }
}

void TClaimStatusFilter::Store(QDataStream& AOut) const {
  // Writes a version of 1, then one flag per choice (exactly one of them true), then both day
  // counts. Restore reads back in this same order.
  AOut << qint32(1) << (Choice == csAll) << (Choice == csOpenSince) << (Choice == csClosed) << (Choice == csDueIn) << qint32(OpenSinceDays)
       << qint32(DueInDays);
}

bool TClaimStatusFilter::Restore(QDataStream& AIn, int) {
  qint32 version = 0, open = 0, due = 0;
  bool all = false, openSince = false, closed = false, dueIn = false;
  AIn >> version >> all >> openSince >> closed >> dueIn >> open >> due;
  // A failed read returns false before any member is changed, so the previous filter stays in
  // force.
  if (AIn.status() != QDataStream::Ok) return false;
  // The flags are checked in a fixed order, and when none is set the choice falls back to csAll.
  // The version and the "all" flag are read only to move past them in the stream.
  Choice = openSince ? csOpenSince : closed ? csClosed : dueIn ? csDueIn : csAll;
  OpenSinceDays = open;
  DueInDays = due;
  return true;
}

// ---- form

const char* const TfrmPluginNWMContractDetailOverview::ClaimSearchMode = "{6CD8F6FD-85DF-42EE-9087-8F719B2D0801}";

TfrmPluginNWMContractDetailOverview::TfrmPluginNWMContractDetailOverview()
    : qvrsClaims(std::make_unique<TQVRecordSet>(HostDatabaseRef(), QStringLiteral("nwm_claims"))),
      FPeriod(std::make_shared<TCVBPeriodPresetFilter>()), FStatus(std::make_shared<TClaimStatusFilter>()),
      FSearch(std::make_shared<TCVBQuickSearchFilter>(HostDatabaseRef(), QStringLiteral("nwm_claims"))) {
  // The record set's schema variables are added in the order prtypeid, customerid and contractid.
  for (const char* variable : {"prtypeid", "customerid", "contractid"}) qvrsClaims->AddSchemaVariable(QLatin1String(variable), -1);
  qvrsClaims->SetReadOnly(true);  // claims are edited in the claim editor
  FFilterBar = std::make_unique<TCVBRecordFilterBar>(*qvrsClaims, QStringLiteral("TfrmPluginNWMContractDetailOverview"));
  FSearch->Mode = TGUID::fromString(QLatin1String(ClaimSearchMode));
  // The controls are added in display order: period, status, the three check lists, then the quick
  // search. InitializeUIState finds each one again by name through IndexOf.
  FFilterBar->AddCustomControl(QStringLiteral("edtSearchFilterPeriod"), QString(), FPeriod);
  FFilterBar->AddCustomControl(QStringLiteral("edtStatusFilter"), QString(), FStatus);
  for (const auto& list : CheckLists) {
    TCVBRecordFilter filter;
    filter.Kind = rfkCheckList;
    filter.FieldName = QLatin1String(list[0]);
    FFilterBar->AddFilter(filter);
  }
  FFilterBar->AddCustomControl(QStringLiteral("edtSearchClaim"), QString(), FSearch);

  for (TReportButton* button : {&FListReport, &FClaimReport}) {
    button->ReportingPlugin = dmPluginNWMCalculations ? dmPluginNWMCalculations->ReportingPluginClaims.get() : nullptr;
    button->CRMDeliveryEnabled = true;
  }
  FListReport.TemplateSourceIdentifier = QStringLiteral("1");
  FListReport.CRMDeliverySource = QStringLiteral("{9E054446-2D88-4A18-9F46-5F9B50FBCAED}");
  FClaimReport.TemplateSourceIdentifier = QStringLiteral("0");
  FClaimReport.CRMDeliverySource = QStringLiteral("{EB58B11C-C882-49FB-944E-A65B4DDF9FF8}");
  FListReport.OnCanExecute = [this](TReportButton*, const QString&, int, int, int, const QVariant&, bool&,
                                    TReportButton::TReportInstanceData& AData) {
    // Sends the selected claims, or every listed claim when none is selected, as the report's ID
    // list.
    AData = std::make_shared<QVariantMap>(QVariantMap{{IdListVariable, IdVariable(ListedIDs())}});
  };
  FClaimReport.OnCanExecute = [this](TReportButton*, const QString&, int, int, int, const QVariant&, bool& ACanExecute,
                                     TReportButton::TReportInstanceData& AData) {
    ACanExecute = FocusedID() > 0;
    AData = std::make_shared<QVariantMap>(QVariantMap{{IdListVariable, IdVariable({FocusedID()})}});
  };
  FListReport.OnCRMDeliveryInitialization = [this](TReportButton*, QVariantMap& AData) {
    // The list's delivery passes the whole record set, but only when a RecordSetDeliveryData
    // function has been assigned.
    if (RecordSetDeliveryData) AData.insert(QStringLiteral("recordset"), RecordSetDeliveryData(qvrsClaims.get()));
  };
  FClaimReport.OnCRMDeliveryInitialization = [this](TReportButton*, QVariantMap& AData) {
    // The single claim's delivery goes to that claim's customer; with no focused claim nothing is
    // added.
    if (FocusedID() <= 0) return;
    AData.insert(QStringLiteral("recipient"), VarToInt64Def(qvrsClaims->Value(QStringLiteral("customerid")), 0));
    AData.insert(QStringLiteral("ids"), IdVariable({FocusedID()}));
  };
}

TfrmPluginNWMContractDetailOverview::~TfrmPluginNWMContractDetailOverview() = default;

QString TfrmPluginNWMContractDetailOverview::Text(const QString& AKey) const { return ListFormsTexts().Text(AKey, FLanguage); }

void TfrmPluginNWMContractDetailOverview::InitializeUIState() {
  FPeriod->LoadFields(HostDatabaseRef(), QStringLiteral("nwm_claims"));
  // A period field keeps its default caption unless the texts hold a "colClaims.<field>" key for
  // it.
  for (TCVBPeriodPresetFilter::TField& field : FPeriod->Fields) {
    const QString key = QStringLiteral("colClaims.") + field.Name;
    if (ListFormsTexts().Contains(key)) field.Caption = Text(key);
  }
  if (dmPluginQVNWMMain)
    for (TQVRecordSet* list : {dmPluginQVNWMMain->qvrsClaimTypes.get(), dmPluginQVNWMMain->qvrsClaimCoverTypes.get(),
                               dmPluginQVNWMMain->qvrsClaimStates.get()})
      if (list) list->CheckForRefresh();
  TCVBRecordFilterBar& bar = *FFilterBar;
  bar.Filter(bar.IndexOf(QStringLiteral("edtSearchFilterPeriod"))).Caption = Text(QStringLiteral("edtSearchFilterPeriod"));
  bar.Filter(bar.IndexOf(QStringLiteral("edtStatusFilter"))).Caption = Text(QStringLiteral("edtStatusFilter"));
  bar.Filter(bar.IndexOf(QStringLiteral("edtSearchClaim"))).Caption = Text(QStringLiteral("edtSearchClaim"));
  for (const auto& list : CheckLists) {
    TCVBRecordFilter& filter = bar.Filter(bar.IndexOf(QLatin1String(list[0])));
    filter.Caption = Text(QLatin1String(list[2]));
    filter.Items.clear();
    TQVRecordSet rows(HostDatabaseRef(), QLatin1String(list[1]));
    rows.SetSelectFields({QStringLiteral("descr")});
    rows.AddOrder(QStringLiteral("descr"));
    rows.Open();
    for (int row = 0; row < rows.RecordCount(); ++row)
      filter.Items << QStringLiteral("%1=%2").arg(VarToInt64Def(rows.Value(row, QStringLiteral("id")), 0)).arg(rows.Value(row, QStringLiteral("descr")).toString());
    // Tells the bar that this filter's items changed, so it picks up the newly read list.
    bar.FilterChanged(bar.IndexOf(QLatin1String(list[0])));
  }
}

void TfrmPluginNWMContractDetailOverview::ExecuteFilters() { FFilterBar->ExecuteFilters(); }

void TfrmPluginNWMContractDetailOverview::StoreFilters(TSettingsStore& ASettings) const { FFilterBar->Store(ASettings); }

bool TfrmPluginNWMContractDetailOverview::RestoreFilters(TSettingsStore& ASettings) { return FFilterBar->Restore(ASettings); }

bool TfrmPluginNWMContractDetailOverview::IsInOverallPeriod(int ARecNo, int AField) const {
  const TQVRecordSet& claims = *qvrsClaims;
  // Returns false when no period is set or the record and field numbers fall outside the loaded
  // data.
  if (!FPeriod->HasPeriod() || AField < 0 || AField >= claims.FieldCount() || ARecNo < 0 || ARecNo >= claims.RecordCount()) return false;
  if (claims.Field(AField).Type != TDbType::DateTime) return false;
  const TDateTime value = VarToDateTimeDef(claims.Value(ARecNo, claims.FieldName(AField)));
  // An empty date (MinDateTime) never counts as inside the period.
  return value > MinDateTime && FPeriod->InPeriod(value);
}

qint64 TfrmPluginNWMContractDetailOverview::FocusedID() const {
  // Returns -1 when the set isn't open or the cursor stands past the last record.
  if (!qvrsClaims->Active() || qvrsClaims->Eof()) return -1;
  return VarToInt64Def(qvrsClaims->Value(QStringLiteral("id")), -1);
}

QList<qint64> TfrmPluginNWMContractDetailOverview::ListedIDs() const {
  QList<qint64> ids;
  const TQVRecordSet& claims = *qvrsClaims;
  QList<int> rows = claims.SelectedRecNos();
  // An empty selection stands for "all listed"; for example, with 5 rows and none selected, rows 0
  // to 4 are used.
  if (rows.isEmpty())
    for (int row = 0; row < claims.RecordCount(); ++row) rows << row;
  for (int row : rows) ids << VarToInt64Def(claims.Value(row, QStringLiteral("id")), -1);
  return ids;
}

bool TfrmPluginNWMContractDetailOverview::CanOpenContract() const {
  // Only a claim that is focused and linked to a contract (contractid above 0) can open one.
  return FocusedID() > 0 && VarToInt64Def(qvrsClaims->Value(QStringLiteral("contractid")), 0) > 0;
}

void TfrmPluginNWMContractDetailOverview::OpenContract() {
  if (!CanOpenContract() || !dmPluginNWMCalculations) return;
  qint64 contract = VarToInt64Def(qvrsClaims->Value(QStringLiteral("contractid")), 0);
  // The contract editor receives the claim's product type and customer, each -1 when missing.
  dmPluginNWMCalculations->DoAddEditContract(rsactEdit, contract, PositionX, PositionY, VarToInt64Def(qvrsClaims->Value(QStringLiteral("prtypeid")), -1),
                                             VarToInt64Def(qvrsClaims->Value(QStringLiteral("customerid")), -1), {}, 2);
}

bool TfrmPluginNWMContractDetailOverview::CanEditClaim() const { return FocusedID() > 0; }

// Unlike the address card's page, appending needs no address; the editor is opened even with
// nothing focused.
void TfrmPluginNWMContractDetailOverview::AddClaim() { EditClaimAction(rsactAppend); }

void TfrmPluginNWMContractDetailOverview::EditClaim() {
  if (CanEditClaim()) EditClaimAction(rsactEdit);
}

void TfrmPluginNWMContractDetailOverview::EditClaimAction(int AAction) {
  if (!dmPluginNWMCalculations) return;
  qint64 claim = AAction == rsactEdit ? FocusedID() : -1;
  const qint64 type = FocusedID() > 0 ? VarToInt64Def(qvrsClaims->Value(QStringLiteral("prtypeid")), -1) : -1;
  // When a claim is focused, a new claim starts with that claim's product type and customer;
  // otherwise both are -1.
  const qint64 customer = FocusedID() > 0 ? VarToInt64Def(qvrsClaims->Value(QStringLiteral("customerid")), -1) : -1;
  dmPluginNWMCalculations->DoAddEditClaim(AAction, claim, PositionX, PositionY, type, customer, {}, 2, [this](bool ASaved) {
    if (ASaved && qvrsClaims->Active()) qvrsClaims->Refresh();
  });
}
