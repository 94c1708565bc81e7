/*
 * The code behind the contracts list: a contract record set whose schema follows the ticked
 * product lines, a filter bar of product line, period, state, person, lookup, typed-product and
 * quick-search filters, and three booking record sets for the focused contract. The constructor
 * wires record sets, filters and report buttons. InitializeUIState then fills lookups, captions
 * and page visibility, and AfterShow(true) runs the filters. Moving the focus reloads the shown
 * booking page, whose OnBeforeLoad filters by the focused contract and booking dates. New hand
 * bookings are caught by a control on the contract account and booked through the calculation
 * module; deletions are checked and carried out together with their pass in one transaction.
 */
#include "plugins/src/persons-ui/_frmPluginQVNWMProducts.h"

#include "plugins/src/persons-ui/_NWMListFormsTexts.h"
#include "plugins/src/persons/_NWMContractListReport.h"
#include "plugins/src/persons/_NWMAccountSums.h"
#include "plugins/src/persons/_NWMBookings.h"
#include "plugins/src/persons/_NWMCalcLookups.h"
#include "plugins/src/persons/_NWMCalcModules.h"
#include "plugins/src/persons/_dmPluginNWMCalculations.h"
#include "plugins/src/persons/_dmPluginQVNWMMain.h"
#include "plugins/src/shared/_PersonStructure.h"

#include "host/data/Catalogue.h"
#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/data/HostFields.h"
#include "host/data/QVRecordSet.h"
#include "host/data/QVCustomRecordSet.h"
#include "host/data/QVRecordSetControl.h"
#include "host/data/ScopedTransaction.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/MainInterface.h"
#include "host/framework/NWMPluginMode.h"
#include "host/framework/QVFieldCategories.h"
#include "host/framework/UserAccess.h"
#include "host/rtl/Clock.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Format.h"
#include "host/rtl/Variant.h"

#include <QDataStream>
#include <QElapsedTimer>

#include <algorithm>

namespace {
constexpr int RightContractAccount = 105;
constexpr int RightBruttoAccount = 106;
constexpr int RightPersonAccount = 107;
constexpr int RightListReports = 115;
constexpr int RightDataExchangeExport = 101;
const char* const DataExchangeModule = "{38DA8783-CA9F-4A0D-978F-48A26FE92C8B}";
// One name serves several roles: a schema variable of the contracts, the field of the product-line
// check list, the first grid column, and the value read for the focused contract's product type in
// EditContract and RefreshBookings.
const QString ProductTypeField = QStringLiteral("prtypeid");
const QString ProductLinesName = QStringLiteral("edtSearchFilterProducts");
const QString FurtherLookup = QStringLiteral("adrivo_simpleadr_lookup");
const char* const FurtherFields[][2] = {
    {"societyid", "lblSociety"}, {"customerid", "lblCustomer"}, {"insuredaddressid", "lblInsured"}};

// The main data module is asked first and the calculation module only when the main module is
// absent; with neither loaded, every right is refused.
bool HasRight(int ARight) {
  if (dmPluginQVNWMMain) return dmPluginQVNWMMain->HasRight(ARight);
  return dmPluginNWMCalculations && dmPluginNWMCalculations->HasRight(ARight);
}

std::unique_ptr<TQVRecordSet> MakeRecordSet(const char* ASchema) {
  return std::make_unique<TQVRecordSet>(HostDatabaseRef(), QLatin1String(ASchema));
}

// A booking entered here carries its own id as execute id, which the engine never writes (it books with
// the executor's ids, -1 for received commissions): 0 and -1 named hand entries and commissions alike.
bool IsManualExecute(const QVariant& AExecuteID, const QVariant& AID) {
  const qint64 id = VarToInt64Def(AID, 0);
  return id > 0 && VarToInt64Def(AExecuteID, 0) == id;
}

TDateTime HostNow() {
  IMainInterface* main = HostMainInterface();
  return main ? main->Now() : Now();
}
}  // namespace

namespace {
// A new row of the record set written to the database: its id (told once the row is read again).
class TNewRowWatch : public IQVRecordSetControl {
public:
  explicit TNewRowWatch(TQVCustomRecordSet& ARecordSet) : FRecordSet(ARecordSet) {}
  std::function<void(qint64 AID)> OnWritten;
  // The notices come in order: rnBeforeWrite records whether the write is an insert, the next
  // rnRowUpdated reports the new id once, and rnActiveChanged drops a pending report when the set
  // closes or opens in between. Writes of existing rows leave FAppending false, so they report
  // nothing.
  void NotifyRecord(int ACode, int ARecNo) override {
    if (ACode == rnBeforeWrite) {
      // The state has to be read before the write, because afterwards the set is no longer in
      // insert state.
      FAppending = FRecordSet.State() == rsInsert;
    } else if (ACode == rnRowUpdated && FAppending) {
      // The flag is cleared before OnWritten runs, so a write or refresh inside the callback
      // cannot report the same row twice.
      FAppending = false;
      // A row without a readable id is reported as -1, which BookingAdded ignores.
      if (OnWritten) OnWritten(VarToInt64Def(FRecordSet.Value(ARecNo, QStringLiteral("id")), -1));
    } else if (ACode == rnActiveChanged) {
      FAppending = false;
    }
  }

private:
  TQVCustomRecordSet& FRecordSet;
  bool FAppending = false;
};
}  // namespace

// ---- filters

void TContractStateFilter::Load(TQVCustomRecordSet& AStates) {
  // Reloading opens the lookup set if needed and takes at most MaxStates rows. Every loaded state
  // starts ticked, so a freshly loaded filter in current mode narrows nothing until Restore or the
  // user unticks states.
  States.clear();
  if (!AStates.Active()) AStates.Open();
  for (int row = 0; row < AStates.RecordCount() && States.size() < MaxStates; ++row)
    States.append({VarToInt64Def(AStates.Value(row, QStringLiteral("id")), 0), AStates.Value(row, QStringLiteral("descr")).toString(), true});
}

QList<qint64> TContractStateFilter::CheckedIDs() const {
  QList<qint64> ids;
  // The ids come out in the order of States, which is the order of the lookup rows.
  for (const TState& state : States)
    if (state.Checked) ids << state.ID;
  return ids;
}

// Example: with 5 states loaded and 4 ticked in current mode this is true; with all 5 ticked it is
// true only in history or current-and-history mode.
bool TContractStateFilter::Narrows() const { return Mode != smCurrent || CheckedIDs().size() < States.size(); }

void TContractStateFilter::AddConditions(TDBSchemaFilters& AFilters) const {
  const QList<qint64> ids = CheckedIDs();
  if (ids.isEmpty()) {
    // No state ticked: the contracts in none of the listed states (also those without a state).
    AFilters.AddFilterGroup(qfgOpen, qflAnd);
    AFilters.AddFilter(QStringLiteral("contractstateid"), QVariant());
    AFilters.AddSubSelectFilter(QStringLiteral("contractstateid"), QStringLiteral("nwm_contractstates"), QStringLiteral("id"), qftNotIn, qflOr);
    AFilters.AddFilterGroup(qfgClose);
    return;
  }
  // One value list feeds both the current-state condition and the history sub-select.
  const QVariantList values(ids.begin(), ids.end());
  if (Mode == smCurrent || Mode == smCurrentAndHistory) AFilters.AddFilter(QStringLiteral("contractstateid"), values, qftIn);
  if (Mode == smHistory || Mode == smCurrentAndHistory) {
    // In history mode the contract's id must be the contractid of a history row whose state is
    // ticked. In current-and-history mode both this and the current-state condition are added.
    TDBSchemaFilters& history =
        AFilters.AddSubSelectFilter(QStringLiteral("id"), QStringLiteral("nwm_contractstateshistory"), QStringLiteral("contractid"));
    history.AddFilter(QStringLiteral("contractstateid"), values, qftIn);
    // The period bounds apply only to the history rows' creadate; a bound left at MinDateTime is
    // treated as unset and adds no condition.
    if (Period && Period->HasPeriod()) {
      // A period with one end set is open at the other.
      if (Period->OverallFrom() > MinDateTime) history.AddFilter(QStringLiteral("creadate"), Period->OverallFrom(), qftGreaterEqual);
      if (Period->OverallTo() > MinDateTime) history.AddFilter(QStringLiteral("creadate"), Period->OverallTo(), qftLessEqual);
    }
  }
}

void TContractStateFilter::Clear() {
  // Only the ticks are reset; Mode keeps its value.
  for (TState& state : States) state.Checked = true;
}

void TContractStateFilter::Store(QDataStream& AOut) const {
  // Layout of version 2: the version, three mode flags (at most one true), then the ticked ids.
  // Store always writes version 2; only Restore reads version 1.
  AOut << qint32(2) << (Mode == smCurrent) << (Mode == smHistory) << (Mode == smCurrentAndHistory) << CheckedIDs();
}

// The stored version must be 1 or 2 and equal AVersion. Version 1 carries an extra flag before the
// mode flags. When the stream fails, false is returned before Mode or the ticks are touched.
bool TContractStateFilter::Restore(QDataStream& AIn, int AVersion) {
  qint32 version = 0;
  AIn >> version;
  if (AIn.status() != QDataStream::Ok || (version != 1 && version != 2) || version != AVersion) return false;
  bool off = false, current = false, history = false, both = false;
  if (version == 1) AIn >> off;
  QList<qint64> ids;
  AIn >> current >> history >> both >> ids;
  if (AIn.status() != QDataStream::Ok) return false;
  // "both" outranks "history"; with no flag set the mode falls back to current.
  Mode = both ? smCurrentAndHistory : history ? smHistory : smCurrent;
  // A loaded state is ticked only if its id was stored; stored ids of states no longer loaded are
  // dropped.
  for (TState& state : States) state.Checked = ids.contains(state.ID);
  // The version-1 flag means "off", so true switches the filter-bar entry off through SetSwitch.
  if (version == 1 && SetSwitch) SetSwitch(!off);
  return true;
}

// Same scheme as the state filter: version 2 holds the whole-structure flag and the selected
// person id.
void TContractPersonFilter::Store(QDataStream& AOut) const { AOut << qint32(2) << WholeStructure << SelectedID; }

bool TContractPersonFilter::Restore(QDataStream& AIn, int AVersion) {
  qint32 version = 0;
  AIn >> version;
  if (AIn.status() != QDataStream::Ok || (version != 1 && version != 2) || version != AVersion) return false;
  bool off = false, whole = false;
  // A stream that stops before the id leaves -1 here, but the status check below returns false
  // before any member changes.
  qint64 id = -1;
  if (version == 1) AIn >> off;
  AIn >> whole >> id;
  if (AIn.status() != QDataStream::Ok) return false;
  WholeStructure = whole;
  SelectedID = id;
  if (version == 1 && SetSwitch) SetSwitch(!off);
  return true;
}

void TContractTypedProductsFilter::AddConditions(TDBSchemaFilters& AFilters) const {
  // With nothing chosen the filter adds no condition at all.
  if (ChosenIDs.isEmpty()) return;
  // A contract passes when its id is the contractid of some link row whose typed product is among
  // ChosenIDs.
  TDBSchemaFilters& links =
      AFilters.AddSubSelectFilter(QStringLiteral("id"), QStringLiteral("nwm_contracttypedproducts"), QStringLiteral("contractid"));
  links.AddFilter(QStringLiteral("contracttypedproductid"), QVariantList(ChosenIDs.begin(), ChosenIDs.end()), qftIn);
}

// ---- form

const QString TfrmPluginQVNWMProducts::DefaultSchema = QStringLiteral("nwm_products_allfields");

TfrmPluginQVNWMProducts::TfrmPluginQVNWMProducts()
    : qvrsProducts(std::make_unique<TQVRecordSet>(HostDatabaseRef(), DefaultSchema)), qvrsAccountRecords(MakeRecordSet("nwm_accountrecords")),
      qvrsProductBruttoRecords(MakeRecordSet("nwm_productbruttorecords")), qvrsContractAccount(MakeRecordSet("nwm_productaccountrecords")),
      qvrsProductTypes(MakeRecordSet("nwm_producttypes")), FPeriod(std::make_shared<TCVBPeriodPresetFilter>()),
      FStates(std::make_shared<TContractStateFilter>()), FPerson(std::make_shared<TContractPersonFilter>()),
      FTypedProducts(std::make_shared<TContractTypedProductsFilter>()),
      FSearch(std::make_shared<TCVBQuickSearchFilter>(HostDatabaseRef(), QStringLiteral("nwm_products"))),
      FListRows(std::make_unique<TContractListReportRows>(*qvrsProducts)) {
  // Schema variables start at -1; nothing in this file sets these afterwards.
  qvrsProducts->AddSchemaVariable(ProductTypeField, -1);
  for (const char* variable : {"ownerid", "customerid", "societyid"}) qvrsProducts->AddSchemaVariable(QLatin1String(variable), -1);
  // Newest contracts first, by creation date.
  qvrsProducts->AddOrder(QStringLiteral("creadate"), true);
  // Each change of the focused contract reloads the bookings of the shown page before the view is
  // told.
  qvrsProducts->OnAfterRecordChange = [this](TQVCustomRecordSet*, int) {
    RefreshBookings();
    Changed();
  };
  qvrsProducts->OnAfterRefresh = [this](TQVCustomRecordSet*) { Changed(); };
  // Field edits are passed on to the calculation module, which is skipped when that module is
  // absent.
  qvrsProducts->OnFieldChanged = [](TQVCustomRecordSet* ASender, int ARecNo, int AFieldIndex) {
    if (dmPluginNWMCalculations) dmPluginNWMCalculations->DoContractFieldChanged(ASender, ARecNo, AFieldIndex);
  };
  qvrsProductTypes->AddOrder(QStringLiteral("descr"));

  // Bookings: the focused contract within the booking dates, the newest first. Only the contract account
  // takes bookings, and only hand-made ones that no pass settled.
  for (TQVRecordSet* bookings : {qvrsAccountRecords.get(), qvrsProductBruttoRecords.get(), qvrsContractAccount.get()}) {
    // This is schema variable 0, which RefreshBookings sets to the focused contract before
    // loading.
    bookings->AddSchemaVariable(QStringLiteral("productid"), -1);
    bookings->AddOrder(QStringLiteral("valdate"), true);
    bookings->AddOrder(QStringLiteral("id"), true);
    // The filters are rebuilt on every load so they follow the current focus and booking dates. A
    // date left at MinDateTime adds its filter inactive. Example: from 1 March with no end loads
    // bookings valued on or after the start of 1 March.
    bookings->OnBeforeLoad = [this](TQVCustomRecordSet* ASender) {
      TDBSchemaFilters& filters = ASender->Filters();
      filters.Clear();
      filters.AddFilter(QStringLiteral("productid"), FocusedContractID());
      filters.AddFilter(QStringLiteral("valdate"), StartOfTheDay(FBookingFrom), qftGreaterEqual).Active = FBookingFrom > MinDateTime;
      filters.AddFilter(QStringLiteral("valdate"), EndOfTheDay(FBookingTo), qftLessEqual).Active = FBookingTo > MinDateTime;
    };
  }
  // Only the contract account can be edited; the person and brutto accounts are read-only views.
  qvrsAccountRecords->SetReadOnly(true);
  qvrsProductBruttoRecords->SetReadOnly(true);
  // The account sum text is rebuilt after every load of the contract account.
  qvrsContractAccount->OnAfterLoad = [this](TQVCustomRecordSet*) { UpdateAccountSum(); };
  qvrsContractAccount->OnLookupCustomFilter = [](TQVCustomRecordSet* ASender, int AFieldIndex, TDBSchemaFilters& AFilters) {
    // Only the booking type lookup is narrowed, to types with usermode 1; other lookups keep their
    // filters.
    if (ASender->FieldName(AFieldIndex).compare(QLatin1String("payrecordtypeid"), Qt::CaseInsensitive) != 0) return;
    AFilters.Clear();
    AFilters.AddFilter(QStringLiteral("usermode"), 1);
  };
  qvrsContractAccount->OnDefaultValuesLoaded = [this](TQVCustomRecordSet* ASender, int) {
    ASender->SetValue(QStringLiteral("productid"), FocusedContractID());
    // Execute id -1 keeps the row from counting as hand-made until BookingAdded writes its own id
    // into executeid.
    ASender->SetValue(QStringLiteral("executeid"), -1);
    ASender->SetValue(QStringLiteral("valdate"), Date());
  };
  // A booking must be valued after the latest executed calculation pass. Example: latest pass 31
  // January and valdate 31 January is refused, the valdate field marked and the pass date shown in
  // the message. Without the calculation module no check is made.
  qvrsContractAccount->OnCheckRecord = [this](TQVCustomRecordSet* ASender, int ARecNo, bool& AResult, int& AWrongField, QString& AError) {
    if (!dmPluginNWMCalculations) return;
    const TDateTime latest = dmPluginNWMCalculations->GetLatestExecuteCalcPass();
    const TDateTime valdate = VarToDateTimeDef(ASender->Value(ARecNo, QStringLiteral("valdate")));
    if (valdate > latest) return;
    AResult = false;
    AWrongField = ASender->IndexOfField(QStringLiteral("valdate"));
    AError = Text(QStringLiteral("IDS_ARCCI")).replace(QStringLiteral("%s"), DateToStr(latest, FormatSettings()));
  };
  qvrsContractAccount->OnAction = [this](TQVCustomRecordSet* ASender, int AAction) {
    // A booking a pass made or settled is not changed here.
    if (AAction == rsactEdit && (!IsManualBooking(ASender->RecNo()) || VarToInt64Def(ASender->Value(QStringLiteral("calcpassid")), 0) > 0))
      throw EQVUserMessageException(Text(QStringLiteral("IDS_CANTCHGBK")));
    // CheckBookingDelete throws when the delete is not allowed and otherwise removes the row and
    // its pass itself.
    if (AAction == rsactDelete) CheckBookingDelete();
  };
  qvrsContractAccount->OnAfterAction = [this](TQVCustomRecordSet*, int AAction, qint64, bool AResult) {
    // Only a successful delete reloads the page, which also rebuilds the sum.
    if (AAction == rsactDelete && AResult) RefreshBookings();
  };
  // The watch is owned by FAccountWatch and unregistered in the destructor before the record set
  // goes away.
  auto watch = std::make_unique<TNewRowWatch>(*qvrsContractAccount);
  watch->OnWritten = [this](qint64 AID) { BookingAdded(AID); };
  qvrsContractAccount->RegisterControl(watch.get());
  FAccountWatch = std::move(watch);

  // The filter bar drives qvrsProducts; filters are added in the order that Filter(index) later
  // relies on.
  FFilterBar = std::make_unique<TCVBRecordFilterBar>(*qvrsProducts, QStringLiteral("TfrmPluginQVNWMProducts"));
  // The items of this check list are filled in LoadProductLines from the product types.
  TCVBRecordFilter lines;
  lines.Kind = rfkCheckList;
  lines.FieldName = ProductTypeField;
  FFilterBar->AddFilter(lines);
  FFilterBar->AddCustomControl(QStringLiteral("edtSearchFilterPeriod"), QString(), FPeriod);
  // The state filter reads the same period object, so the period also bounds the history rows'
  // creadate.
  FStates->Period = FPeriod.get();
  // The returned index is captured so that restoring version-1 settings can switch this entry on
  // or off.
  const int states = FFilterBar->AddCustomControl(QStringLiteral("edtStatusFilter"), QString(), FStates);
  FStates->SetSwitch = [this, states](bool AOn) { FFilterBar->Filter(states).Active = AOn; };
  const int person = FFilterBar->AddCustomControl(QStringLiteral("edtVPFilter"), QString(), FPerson);
  FPerson->SetSwitch = [this, person](bool AOn) { FFilterBar->Filter(person).Active = AOn; };
  // Returns the persons below APersonID in the structure, without the person itself. It moves the
  // tree's selection to that person as a side effect.
  FPerson->Downline = [this](qint64 APersonID) {
    QList<qint64> ids;
    if (FTree.SelectedID() != APersonID) FTree.SetSelectedID(APersonID);
    TSortedIntegerList below;
    FTree.FillSelectedTree(below);
    for (qint64 id : below)
      if (id != APersonID) ids << id;
    return ids;
  };
  FTree.SetCanEdit(false);
  FTree.OnGetTranslation = [this](TCustomPersonStructureViewer*, const QString& AKey, QString& AText) { AText = Text(AKey); };
  // One lookup filter per FurtherFields entry, each drawing on FurtherLookup; its choices come
  // from LookupChoices.
  for (const auto& field : FurtherFields) {
    TCVBRecordFilter further;
    further.Kind = rfkLookup;
    further.FieldName = QLatin1String(field[0]);
    further.LookupTable = FurtherLookup;
    FFilterBar->AddFilter(further);
  }
  FFilterBar->AddCustomControl(QStringLiteral("edtTypedProducts"), QString(), FTypedProducts);
  FFilterBar->AddCustomControl(QStringLiteral("edtSearch"), QString(), FSearch);
  // Before each refresh the contracts switch to the schema of the ticked product lines;
  // ApplyContractSchema does nothing when that schema is already open.
  FFilterBar->BeforeRefreshRecordSet = [this](TCVBRecordFilterBar*) { ApplyContractSchema(false); };

  // Set again by ApplyContractSchema from the schema's report number.
  FListReport.TemplateSourceIdentifier = QString();
  // The lists print the contracts listed here.
  FListReport.OnCanExecute = [this](TReportButton*, const QString&, int, int, int, const QVariant&, bool&, TReportButton::TReportInstanceData& AData) {
    // The instance data carries the contract caption under PRODUCTCAPTION plus the rows that
    // FListRows adds from the listed contracts.
    AData = std::make_shared<QVariantMap>(QVariantMap{{QStringLiteral("PRODUCTCAPTION"), dmPluginQVNWMMain ? dmPluginQVNWMMain->ContractCaption(true) : QString()}});
    FListRows->AddTo(*AData);
  };
  FSendReport.TemplateSourceIdentifier = QStringLiteral("0");
  FSendReport.CRMDeliveryEnabled = true;
  FSendReport.CRMDeliverySource = QStringLiteral("{6FE5E227-44B1-484C-90A5-94207F48F415}");
  FStatementReport.TemplateSourceIdentifier = QStringLiteral("0");
  FBookingReport.TemplateSourceIdentifier = QStringLiteral("1");
  for (TReportButton* button : {&FStatementReport, &FBookingReport}) {
    button->CRMDeliveryEnabled = true;
    // Both single-contract reports prefill CRM delivery with the contract's customer as recipient
    // and the contract id; nothing is set when no contract is focused.
    button->OnCRMDeliveryInitialization = [this](TReportButton*, QVariantMap& AData) {
      if (FocusedContractID() < 0) return;
      AData[QStringLiteral("recipient")] = VarToInt64Def(qvrsProducts->Value(QStringLiteral("customerid")), 0);
      AData[QStringLiteral("ids")] = QVariantList{FocusedContractID()};
    };
  }
  FStatementReport.OnCanExecute = [this](TReportButton*, const QString&, int, int, int, const QVariant&, bool& ACanExecute,
                                         TReportButton::TReportInstanceData&) {
    // The statement needs both booking dates set; otherwise it is not run and an information
    // message is shown.
    if (FBookingFrom <= MinDateTime || FBookingTo <= MinDateTime) {
      ACanExecute = false;
      if (IMainInterface* main = HostMainInterface()) main->Messages()->ShowMessage(mtInformation, Text(QStringLiteral("IDS_FTD")));
      return;
    }
    if (!dmPluginNWMCalculations) return;
    TdmPluginNWMCalculations::TReportParameters& parameters = dmPluginNWMCalculations->ReportParameters();
    // The calculation module's shared report parameters get this contract and whole days; for
    // example, dates 1 to 31 March run from the start of 1 March to the end of 31 March.
    parameters.ProductTypeDBID = -1;
    parameters.ProductDBID = FocusedContractID();
    parameters.FromDate = StartOfTheDay(FBookingFrom);
    parameters.ToDate = EndOfTheDay(FBookingTo);
  };
  FBookingReport.OnCanExecute = [this](TReportButton*, const QString&, int, int, int, const QVariant&, bool& ACanExecute,
                                       TReportButton::TReportInstanceData&) {
    const TQVRecordSet& account = *qvrsContractAccount;
    // The focused booking counts only when the account set is open and not at Eof; a row without a
    // positive id blocks the report.
    const qint64 booking = account.Active() && !account.Eof() ? VarToInt64Def(account.Value(QStringLiteral("id")), -1) : -1;
    if (booking <= 0) {
      ACanExecute = false;
      if (IMainInterface* main = HostMainInterface()) main->Messages()->ShowMessage(mtInformation, Text(QStringLiteral("IDS_FTDCB")));
      return;
    }
    if (!dmPluginNWMCalculations) return;
    dmPluginNWMCalculations->ReportParameters().ProductDBID = FocusedContractID();
    dmPluginNWMCalculations->ReportParameters().ProductAccountDBID = booking;
  };
}

TfrmPluginQVNWMProducts::~TfrmPluginQVNWMProducts() {
  // The watch is unregistered before FAccountWatch is released, and the tree lets go of the shared
  // person structure.
  qvrsContractAccount->UnRegisterControl(FAccountWatch.get());
  FTree.SetPersonStructure(nullptr);
}

QString TfrmPluginQVNWMProducts::Text(const QString& AKey) const { return ListFormsTexts().Text(AKey, FLanguage); }

// The user's formats, chosen apart from the language; without a host the language's.
TFormatSettings TfrmPluginQVNWMProducts::FormatSettings() const {
  if (IMainInterface* main = HostMainInterface()) return main->FormatSettings();
  // Any language other than "en" gets German formats.
  return FLanguage == u"en" ? TFormatSettings::English() : TFormatSettings::German();
}

QString TfrmPluginQVNWMProducts::Caption() const {
  // The main module's contract caption is used when present, else the form's own text.
  return dmPluginQVNWMMain ? dmPluginQVNWMMain->ContractCaption(false) : Text(QStringLiteral("frmPluginQVNWMProducts"));
}

int TfrmPluginQVNWMProducts::ProductLinesIndex() const { return FFilterBar->IndexOf(ProductTypeField); }

void TfrmPluginQVNWMProducts::InitializeUIState() {
  // Each booking page needs a calculation mode and its own right; the finance flag also decides
  // share columns and the account sum.
  const TNWMPluginModeSet modes = InstallationPluginModes();
  FFinance = modes.Contains(nwmFinanceCalculations);
  const bool calculations = FFinance || modes.Contains(nwmInsuranceCalculations);
  FPageVisible[bpContractPayments] = calculations && HasRight(RightContractAccount);
  FPageVisible[bpBruttoPayments] = calculations && HasRight(RightBruttoAccount);
  FPageVisible[bpPersonPayments] = calculations && HasRight(RightPersonAccount);
  FAccountsEnabled = FPageVisible[0] || FPageVisible[1] || FPageVisible[2];
  // When the current page is hidden, the lowest-numbered visible page becomes the current one.
  // Example: if only the brutto and person pages are visible and the current page is the contract
  // page, the brutto page is chosen when its number is lower.
  if (FAccountsEnabled && !FPageVisible[FBookingPage])
    for (int page = 0; page < 3; ++page)
      if (FPageVisible[page]) {
        FBookingPage = TBookingPage(page);
        break;
      }
  TUserAccess* user = TUserAccess::Current();
  FExportAllowed = user && user->HasRight(TGUID::fromString(QLatin1String(DataExchangeModule)), RightDataExchangeExport);

  LoadProductLines();
  // Each typed product becomes an item of id, 0, description and item colour; the list is rebuilt
  // on each call.
  if (dmPluginQVNWMMain && dmPluginQVNWMMain->qvrsContractTypedProductTypes) {
    TQVRecordSet& typed = *dmPluginQVNWMMain->qvrsContractTypedProductTypes;
    typed.Active() ? typed.CheckForRefresh() : (typed.Open(), true);
    FTypedProducts->Items.clear();
    for (int row = 0; row < typed.RecordCount(); ++row)
      FTypedProducts->Items.append({VarToInt64Def(typed.Value(row, QStringLiteral("id")), 0), 0, typed.Value(row, QStringLiteral("descr")).toString(),
                                    quint32(VarToInt64Def(typed.Value(row, QStringLiteral("itemcolor")), 0))});
  }
  // Loading ticks every state again, so stored ticks must be restored after this call.
  if (dmPluginNWMCalculations) FStates->Load(dmPluginNWMCalculations->Lookups().ContractStates());
  if (dmPluginQVNWMMain) FTree.SetPersonStructure(dmPluginQVNWMMain->VPPersonStructure());

  TCVBRecordFilterBar& bar = *FFilterBar;
  // Captions are set by filter name through IndexOf, so every name used here must match a name
  // given in the constructor.
  const auto caption = [&bar](const QString& AName, const QString& AText) { bar.Filter(bar.IndexOf(AName)).Caption = AText; };
  caption(ProductTypeField, Text(ProductLinesName));
  for (const char* name : {"edtSearchFilterPeriod", "edtVPFilter", "edtTypedProducts", "edtSearch"})
    caption(QLatin1String(name), Text(QLatin1String(name)));
  // The claims overview's filter of the same name is its task status.
  caption(QStringLiteral("edtStatusFilter"), Text(QStringLiteral("edtContractStatusFilter")));
  for (const auto& field : FurtherFields) caption(QLatin1String(field[0]), Text(QLatin1String(field[1])));
  // The period field list follows the schema of the lines ticked right now.
  LoadPeriodFields(ContractSchemaName());

  InitializeReports();
  // The statement and the booking report share the contracts reporting plugin; both stay without
  // one when the calculation module is absent.
  FStatementReport.ReportingPlugin = FBookingReport.ReportingPlugin =
      dmPluginNWMCalculations ? dmPluginNWMCalculations->ReportingPluginContracts.get() : nullptr;
}

void TfrmPluginQVNWMProducts::InitializeReports() {
  // Without the list-report right the list button gets no reporting plugin.
  FListReportAllowed = HasRight(RightListReports);
  TReportingPlugin* lists = dmPluginNWMCalculations ? dmPluginNWMCalculations->ReportingPluginContLists.get() : nullptr;
  FListReport.ReportingPlugin = FListReportAllowed ? lists : nullptr;
  FSendReport.ReportingPlugin = dmPluginNWMCalculations ? dmPluginNWMCalculations->ReportingPluginContractsSingle.get() : nullptr;
}

void TfrmPluginQVNWMProducts::LoadProductLines() {
  TQVRecordSet& types = *qvrsProductTypes;
  // Items use the "id=description" form; FilterChanged then tells the bar its choices changed.
  types.Active() ? types.Refresh() : types.Open();
  TCVBRecordFilter& lines = FFilterBar->Filter(ProductLinesIndex());
  lines.Items.clear();
  for (int row = 0; row < types.RecordCount(); ++row)
    lines.Items << QStringLiteral("%1=%2").arg(VarToInt64Def(types.Value(row, QStringLiteral("id")), 0)).arg(types.Value(row, QStringLiteral("descr")).toString());
  FFilterBar->FilterChanged(ProductLinesIndex());
}

void TfrmPluginQVNWMProducts::AfterShow(bool AFirst) {
  // The first showing clears the booking dates and runs the filters, which loads the contracts.
  // Later showings only check the open sets for refresh. The person structure is bound again each
  // time.
  if (AFirst) {
    FBookingFrom = FBookingTo = MinDateTime;
    ExecuteFilters();
  } else {
    if (dmPluginQVNWMMain && dmPluginQVNWMMain->qvrsContractTypedProductTypes && dmPluginQVNWMMain->qvrsContractTypedProductTypes->Active())
      dmPluginQVNWMMain->qvrsContractTypedProductTypes->CheckForRefresh();
    if (qvrsProducts->Active()) qvrsProducts->CheckForRefresh();
  }
  if (dmPluginQVNWMMain) FTree.SetPersonStructure(dmPluginQVNWMMain->VPPersonStructure());
  FShown = true;
}

// The schema is the dbschema shared by all ticked lines that have one, compared without case.
// Example: lines with "x" and with no schema give "x"; lines with "x" and "y" give DefaultSchema,
// as do an inactive filter and no ticks.
QString TfrmPluginQVNWMProducts::ContractSchemaName() const {
  const TCVBRecordFilter& lines = FFilterBar->Filter(ProductLinesIndex());
  QString schema;
  if (lines.Active) {
    const TQVRecordSet& types = *qvrsProductTypes;
    for (int row = 0; row < types.RecordCount(); ++row) {
      const QVariant id = VarToInt64Def(types.Value(row, QStringLiteral("id")), 0);
      bool ticked = false;
      // Every checked value is compared, so the order of Checked does not matter.
      for (const QVariant& checked : lines.Checked) ticked = ticked || VarToInt64Def(checked, -1) == id.toLongLong();
      if (!ticked) continue;
      const QString own = types.Value(row, QStringLiteral("dbschema")).toString().trimmed();
      if (own.isEmpty()) continue;
      if (schema.isEmpty()) {
        schema = own;
      } else if (own.compare(schema, Qt::CaseInsensitive) != 0) {
        schema.clear();
        break;
      }
    }
  }
  return schema.isEmpty() ? DefaultSchema : schema;
}

// Returns true when the set was closed and switched. AForce rebuilds even when the schema is
// unchanged. The period fields, the columns and the list template follow the new schema, and the
// set is left closed for the caller's refresh to open.
bool TfrmPluginQVNWMProducts::ApplyContractSchema(bool AForce) {
  const QString schema = ContractSchemaName();
  if (!AForce && qvrsProducts->Active() && qvrsProducts->SchemaName().compare(schema, Qt::CaseInsensitive) == 0) return false;
  qvrsProducts->Close();
  qvrsProducts->SetSchemaName(schema);
  LoadPeriodFields(schema);
  BuildContractColumns();
  // The list templates of the schema's report number; a schema without one ("nwm_products_allfields")
  // prints the lists of every branch ("0").
  const TCatalogueSchema* found = HostDatabaseRef().Catalogue().FindSchema(schema);
  FListReport.TemplateSourceIdentifier = QString::number(found ? found->ReportNumber : 0);
  return true;
}

void TfrmPluginQVNWMProducts::BuildContractColumns() {
  // The product type column always comes first.
  FColumns = {ProductTypeField};
  const TCVBRecordFilter& lines = FFilterBar->Filter(ProductLinesIndex());
  const TQVRecordSet& types = *qvrsProductTypes;
  // Each ticked line adds the fields of its category, the one matching globalrecuid or else the
  // first category, without duplicates (case ignored). Nothing is added while the filter is
  // inactive or the calculation module is absent.
  for (int row = 0; lines.Active && dmPluginNWMCalculations && row < types.RecordCount(); ++row) {
    const qint64 id = VarToInt64Def(types.Value(row, QStringLiteral("id")), 0);
    bool ticked = false;
    for (const QVariant& checked : lines.Checked) ticked = ticked || VarToInt64Def(checked, -1) == id;
    if (!ticked) continue;
    const TQVFieldCategories* settings = dmPluginNWMCalculations->GetFieldSettingsBySchema(types.Value(row, QStringLiteral("dbschema")).toString().trimmed());
    if (!settings) continue;
    const TQVFieldCategory* category = settings->CategoryByIdentifier(types.Value(row, QStringLiteral("globalrecuid")).toString());
    if (!category && settings->Count() > 0) category = &settings->Category(0);
    if (!category) continue;
    for (const QString& field : category->Fields())
      if (!FColumns.contains(field, Qt::CaseInsensitive)) FColumns << field;
  }
  // When no line added a field, every catalogue field of the open schema is listed except host
  // fields and the key field.
  if (FColumns.size() <= 1)
    if (const TCatalogueSchema* schema = HostDatabaseRef().Catalogue().FindSchema(qvrsProducts->SchemaName()))
      for (const TCatalogueField& field : schema->Fields)
        if (!FColumns.contains(field.Name, Qt::CaseInsensitive) && !IsHostField(*schema, field.Name) &&
            field.Name.compare(schema->KeyField, Qt::CaseInsensitive) != 0)
          FColumns << field.Name;
  Changed();
}

void TfrmPluginQVNWMProducts::LoadPeriodFields(const QString& ASchema) {
  // When the fields cannot be loaded for the schema, the period filter keeps its former fields and
  // captions.
  if (!FPeriod->LoadFields(HostDatabaseRef(), ASchema)) return;
  for (TCVBPeriodPresetFilter::TField& field : FPeriod->Fields) {
    const QString key = QStringLiteral("colContracts.") + field.Name;
    // A field gets a caption only when a "colContracts.<field>" text exists; the others keep the
    // caption LoadFields gave them.
    if (ListFormsTexts().Contains(key)) field.Caption = Text(key);
  }
  FFilterBar->FilterChanged(FFilterBar->IndexOf(QStringLiteral("edtSearchFilterPeriod")));
}

void TfrmPluginQVNWMProducts::ExecuteFilters() {
  // The quick search offers the modes of the contracts' table.
  FFilterBar->ExecuteFilters();
}

void TfrmPluginQVNWMProducts::StoreFilters(TSettingsStore& ASettings) const { FFilterBar->Store(ASettings); }

bool TfrmPluginQVNWMProducts::RestoreFilters(TSettingsStore& ASettings) {
  // After a restore the ticked lines may point to another schema, so the period fields are
  // reloaded for it.
  const bool restored = FFilterBar->Restore(ASettings);
  if (restored) LoadPeriodFields(ContractSchemaName());
  return restored;
}

QStringList TfrmPluginQVNWMProducts::LookupChoices(const QString& AField) const {
  // Only the FurtherFields names get choices; any other field gets an empty list.
  QStringList choices;
  bool further = false;
  for (const auto& field : FurtherFields) further = further || AField == QLatin1String(field[0]);
  if (!further) return choices;
  // The whole lookup is read on each call, sorted by name and first name. Example: id 7, name "A",
  // first name "B" gives "7=A, B"; an empty first name gives "7=A".
  TQVRecordSet rows(HostDatabaseRef(), FurtherLookup);
  rows.AddOrder(QStringLiteral("name"));
  rows.AddOrder(QStringLiteral("firstname"));
  rows.Open();
  for (int row = 0; row < rows.RecordCount(); ++row) {
    const QString first = rows.Value(row, QStringLiteral("firstname")).toString();
    QString text = rows.Value(row, QStringLiteral("name")).toString();
    if (!first.isEmpty()) text += QStringLiteral(", ") + first;
    choices << QStringLiteral("%1=%2").arg(VarToInt64Def(rows.Value(row, QStringLiteral("id")), 0)).arg(text);
  }
  return choices;
}

QString TfrmPluginQVNWMProducts::RecordInfo() const {
  // The count is 0 while the contracts are closed.
  return Text(QStringLiteral("IDS_RECNFOINFOCAP")).replace(QStringLiteral("%d"), QString::number(qvrsProducts->Active() ? qvrsProducts->RecordCount() : 0));
}

bool TfrmPluginQVNWMProducts::IsInOverallPeriod(int ARecNo, int AField) const {
  const TQVRecordSet& contracts = *qvrsProducts;
  // False without a period, for a row or field out of range, and for any field that is not a
  // date-time.
  if (!FPeriod->HasPeriod() || AField < 0 || AField >= contracts.FieldCount() || ARecNo < 0 || ARecNo >= contracts.RecordCount()) return false;
  if (contracts.Field(AField).Type != TDbType::DateTime) return false;
  return FPeriod->InPeriod(VarToDateTimeDef(contracts.Value(ARecNo, contracts.FieldName(AField))));
}

qint64 TfrmPluginQVNWMProducts::FocusedContractID() const {
  const TQVRecordSet& contracts = *qvrsProducts;
  // -1 means no focus: the set is closed, at Eof or on no row.
  if (!contracts.Active() || contracts.Eof() || contracts.RecNo() < 0) return -1;
  return VarToInt64Def(contracts.Value(QStringLiteral("id")), -1);
}

bool TfrmPluginQVNWMProducts::CanWriteFocused() const {
  // A contract must be focused and writeable by the user; AssignCustomer and SelectCustomer rely
  // on this.
  return FocusedContractID() > 0 && qvrsProducts->IsRecordUserWriteable(qvrsProducts->RecNo());
}

void TfrmPluginQVNWMProducts::EditContract(qint64 ACustomerID) {
  if (FocusedContractID() <= 0 || !dmPluginNWMCalculations) return;
  qint64 contract = FocusedContractID();
  // The dialog runs in the calculation module; the list is refreshed only when it reports a save.
  dmPluginNWMCalculations->DoAddEditContract(rsactEdit, contract, PositionX, PositionY, VarToInt64Def(qvrsProducts->Value(ProductTypeField), -1), ACustomerID, {}, 2,
                                             [this](bool ASaved) {
                                               if (ASaved && qvrsProducts->Active()) qvrsProducts->Refresh();
                                             });
}

void TfrmPluginQVNWMProducts::AssignCustomer(qint64 ACustomerID) {
  // The new customer is posted at once, as a single-row edit.
  if (!CanWriteFocused()) throw EQVUserMessageException(Text(QStringLiteral("IDS_NORIGHT")));
  TQVRecordSet& contracts = *qvrsProducts;
  contracts.Edit();
  contracts.SetValue(QStringLiteral("customerid"), ACustomerID);
  contracts.Post();
}

const QString TfrmPluginQVNWMProducts::CustomerDialogIdentifier = QStringLiteral("{BB62A26E-0273-4C0A-95D1-7B4190863A50}");

bool TfrmPluginQVNWMProducts::SelectCustomer() {
  if (!CanWriteFocused() || !dmPluginQVNWMMain) return false;
  // The current customer is preselected, and SelectAddress may change it; a cancelled dialog
  // changes nothing.
  qint64 customer = VarToInt64Def(qvrsProducts->Value(QStringLiteral("customerid")), -1);
  if (!dmPluginQVNWMMain->AdrivoPlugin.SelectAddress(Text(QStringLiteral("lblCustomerTitle")), Text(QStringLiteral("lblCustomerCaption")), customer,
                                                     CustomerDialogIdentifier))
    return false;
  AssignCustomer(customer);
  return true;
}

// Record number -1 asks whether a new record may be written.
bool TfrmPluginQVNWMProducts::CanAddContract() const { return !qvrsProducts->ReadOnly() && qvrsProducts->IsRecordUserWriteable(-1); }

bool TfrmPluginQVNWMProducts::AddContract(qint64 AProductTypeID) {
  if (!dmPluginQVNWMMain || !dmPluginNWMCalculations) return false;
  // The focused contract's customer is preselected; a cancelled dialog or no customer chosen (0 or
  // less) stops here.
  qint64 customer = qvrsProducts->Active() && FocusedContractID() > 0 ? VarToInt64Def(qvrsProducts->Value(QStringLiteral("customerid")), -1) : -1;
  if (!dmPluginQVNWMMain->AdrivoPlugin.SelectAddress(Text(QStringLiteral("lblNewContractCustomerTitle")), Text(QStringLiteral("lblNewContractCustomerCaption")),
                                                     customer, CustomerDialogIdentifier) ||
      customer <= 0)
    return false;
  qint64 contract = -1;
  dmPluginNWMCalculations->DoAddEditContract(rsactAppend, contract, PositionX, PositionY, AProductTypeID, customer, {}, 2, [this](bool ASaved) {
    if (ASaved && qvrsProducts->Active()) qvrsProducts->Refresh();
  });
  // True once the dialog is started, whether or not the contract is then saved.
  return true;
}

QList<int> TfrmPluginQVNWMProducts::SelectedOrFocusedRows() const {
  // Without a selection the focused row is used; the result is sorted ascending and may be empty.
  QList<int> rows = qvrsProducts->SelectedRecNos();
  if (rows.isEmpty() && FocusedContractID() > 0) rows << qvrsProducts->RecNo();
  std::sort(rows.begin(), rows.end());
  return rows;
}

bool TfrmPluginQVNWMProducts::ChangeProductType(qint64 AProductTypeID, const QString& ACaption) {
  QList<int> rows = SelectedOrFocusedRows();
  // Rows the user may not write are dropped without notice; when none remain nothing is asked.
  rows.erase(std::remove_if(rows.begin(), rows.end(), [this](int ARow) { return !qvrsProducts->IsRecordUserWriteable(ARow); }), rows.end());
  if (rows.isEmpty()) return false;
  IMainInterface* main = HostMainInterface();
  // Only a Yes answer goes on; No, Cancel and a missing host all return false.
  if (!main || main->Messages()->MessageDlg(Text(QStringLiteral("IDS_ASKCHPT")).replace(QStringLiteral("%s"), ACaption), mtConfirmation, mbYes | mbNo | mbCancel) != mrYes)
    return false;
  TQVRecordSet& contracts = *qvrsProducts;
  const int options = contracts.Options();
  // A progress window only appears for more than one row, and it can be cancelled.
  IProgressService* progress = rows.size() > 1 ? main->Progress() : nullptr;
  const int handle = progress ? progress->Open(Text(QStringLiteral("IDS_CHPTPR")), 0, rows.size(), true) : 0;
  bool done = false;
  try {
    // Every row changed first, stored in one save: a cancel drops them all.
    contracts.SetOptions(options | TQVCustomRecordSet::rsoTrackChanges);
    QElapsedTimer shown;  // the last update of the progress (none yet: the first row shows)
    for (int i = 0; i < rows.size(); ++i) {
      contracts.SetRecNo(rows[i]);
      contracts.Edit();
      contracts.SetValue(ProductTypeField, AProductTypeID);
      contracts.Post();
      // Updates are at most every 100 ms after the first row; for example 500 rows in 2 seconds
      // give about 20 updates.
      if (progress && (!shown.isValid() || shown.elapsed() > 100)) {
        shown.start();
        if (!progress->Update(handle, i, rows.size(), QString())) {
          // A cancel drops every tracked change and restores the options before returning false.
          contracts.CancelChanges();
          contracts.SetOptions(options);
          progress->Close(handle);
          return false;
        }
      }
    }
    contracts.SaveData();
    done = true;
  } catch (...) {
    // On any exception the tracked changes are dropped, the options restored and the progress
    // closed before rethrowing.
    if (contracts.HasPendingChanges()) contracts.CancelChanges();
    contracts.SetOptions(options);
    if (progress) progress->Close(handle);
    throw;
  }
  contracts.SetOptions(options);
  if (progress) progress->Close(handle);
  // The refresh reloads the rows with their stored product type.
  contracts.Refresh();
  return done;
}

const char* const TfrmPluginQVNWMProducts::ExportCollection = "{90F5DBA3-CBFA-4C20-9C3C-34B42BDEE585}";

QList<qint64> TfrmPluginQVNWMProducts::SelectedContractIDs() const {
  QList<qint64> ids;
  // Rows without a readable id give -1.
  for (int row : SelectedOrFocusedRows()) ids << VarToInt64Def(qvrsProducts->Value(row, QStringLiteral("id")), -1);
  return ids;
}

void TfrmPluginQVNWMProducts::ExportSelected(const QString& AFileName, const QString& AMXCFile, const QString& APartName) {
  // Nothing is exported without the main module or a file name.
  if (!dmPluginQVNWMMain || AFileName.isEmpty()) return;
  dmPluginQVNWMMain->ExportQVXML(SelectedContractIDs(), AFileName, AMXCFile, 0, APartName);
}

// Titles follow module order and list only modules offering special agreements;
// ShowSpecialAgreements counts the same way, so a title's position is its AIndex.
QStringList TfrmPluginQVNWMProducts::SpecialAgreementModules() const {
  QStringList titles;
  if (!dmPluginNWMCalculations) return titles;
  TCalcModules& modules = dmPluginNWMCalculations->CalcModules();
  for (int i = 0; i < modules.Count(); ++i)
    if (modules.Items(i)->FCalc->Get_SpecialAgreementsAvailable()) titles << Text(QStringLiteral("IDS_SPAGRMNU")).replace(QStringLiteral("%s"), modules.Items(i)->Title());
  return titles;
}

void TfrmPluginQVNWMProducts::ShowSpecialAgreements(int AIndex) {
  if (!dmPluginNWMCalculations || FocusedContractID() <= 0) return;
  TCalcModules& modules = dmPluginNWMCalculations->CalcModules();
  int n = 0;
  for (int i = 0; i < modules.Count(); ++i)
    if (modules.Items(i)->FCalc->Get_SpecialAgreementsAvailable() && n++ == AIndex) {
      modules.Items(i)->FCalc->Do_ShowSpecialAgreements(FocusedContractID());
      return;
    }
}

// ---- bookings

TQVRecordSet* TfrmPluginQVNWMProducts::BookingSet(TBookingPage APage) const {
  // A value outside the three pages gives nullptr.
  switch (APage) {
    case bpPersonPayments: return qvrsAccountRecords.get();
    case bpBruttoPayments: return qvrsProductBruttoRecords.get();
    case bpContractPayments: return qvrsContractAccount.get();
  }
  return nullptr;
}

void TfrmPluginQVNWMProducts::SetBookingPage(TBookingPage APage) {
  // Switching pages reloads only the newly shown set.
  FBookingPage = APage;
  RefreshBookings();
}

void TfrmPluginQVNWMProducts::SetBookingDates(TDateTime AFrom, TDateTime ATo) {
  // Dates are cut to the day; MinDateTime or earlier leaves that end open.
  FBookingFrom = AFrom > MinDateTime ? DateOf(AFrom) : MinDateTime;
  FBookingTo = ATo > MinDateTime ? DateOf(ATo) : MinDateTime;
  RefreshBookings();
}

void TfrmPluginQVNWMProducts::StepBookingMonth(int ADelta) {
  // The month steps from the current start date, or from today when none is set. Example: from 15
  // March with ADelta -1 the range becomes 1 February to the last day of February.
  const TDateTime base = FBookingFrom > MinDateTime ? FBookingFrom : Date();
  const TDateTime from = StartOfTheMonth(IncMonth(StartOfTheMonth(base), ADelta));
  SetBookingDates(from, DateOf(EndOfTheMonth(from)));
}

void TfrmPluginQVNWMProducts::BookingWholeYear() {
  // The current calendar year, from 1 January to 31 December.
  const TDateTime from = StartOfTheYear(Date());
  SetBookingDates(from, DateOf(EndOfTheYear(from)));
}

void TfrmPluginQVNWMProducts::RefreshBookings() {
  // Nothing loads while no booking page is enabled.
  if (!FAccountsEnabled) return;
  const qint64 contract = FocusedContractID();
  if (contract < 0) {
    // Without a focused contract all three sets are closed and the sum cleared.
    for (int page = 0; page < 3; ++page) BookingSet(TBookingPage(page))->Close();
    FAccountSumText.clear();
    Changed();
    return;
  }
  TQVRecordSet* bookings = BookingSet(FBookingPage);
  // Only the shown page's set gets the contract and is loaded; the others keep their former rows
  // until shown.
  bookings->SetSchemaVariable(0, contract);
  bookings->Active() ? bookings->Refresh() : bookings->Open();
  // Share values show only in finance mode and when the focused contract's product type uses the
  // share-value breakdown.
  FSharesVisible = FFinance && dmPluginNWMCalculations &&
                   dmPluginNWMCalculations->Lookups().GetBreakDownMode(VarToInt64Def(qvrsProducts->Value(ProductTypeField), -1)) == bdmShareValue;
  Changed();
}

bool TfrmPluginQVNWMProducts::IsManualBooking(int ARecNo) const {
  const TQVRecordSet& account = *qvrsContractAccount;
  // Rows out of range and a closed set count as not hand-made.
  if (!account.Active() || ARecNo < 0 || ARecNo >= account.RecordCount()) return false;
  return IsManualExecute(account.Value(ARecNo, QStringLiteral("executeid")), account.Value(ARecNo, QStringLiteral("id")));
}

bool TfrmPluginQVNWMProducts::CanDeleteBooking() const {
  // Only hand-made rows in a set that is not read-only can be deleted here.
  return !qvrsContractAccount->ReadOnly() && IsManualBooking(qvrsContractAccount->RecNo());
}

void TfrmPluginQVNWMProducts::DeleteBooking() {
  if (!CanDeleteBooking()) return;
  IMainInterface* main = HostMainInterface();
  if (!main || main->Messages()->MessageDlg(Text(QStringLiteral("IDS_ASKDELBK")), mtConfirmation, mbYes | mbNo) != mrYes) return;
  // OnAction runs CheckBookingDelete before the record set's delete.
  qvrsContractAccount->Delete();
}

void TfrmPluginQVNWMProducts::UpdateAccountSum() {
  // The text stays empty outside finance mode, without focus or without the calculation module.
  FAccountSumText.clear();
  const qint64 contract = FocusedContractID();
  if (!FFinance || contract < 0 || !dmPluginNWMCalculations) return;
  qint64 currency = -1;
  double rate = 0, win = 0, peak = 0;
  const double balance =
      dmPluginNWMCalculations->Sums().CalculateProductSum(contract, -1, MinDateTime, MinDateTime, MinDateTime, TWinPartMode(0), currency, rate, win, peak, false, nullptr, nullptr);
  // The currency is the contract's displayed currency, appended after a space when there is one.
  const QString currencyName = qvrsProducts->DisplayText(qvrsProducts->RecNo(), QStringLiteral("currencyid")).trimmed();
  const QString currencyText = currencyName.isEmpty() ? QString() : u' ' + currencyName;
  const TFormatSettings format = FormatSettings();
  // Three values fill the text: balance and peak with two decimals and thousands separators, win
  // with ten decimals and a percent sign. Example: balance 1234.5 with English formats and
  // currency "EUR" gives "1,234.50 EUR".
  FAccountSumText = Text(QStringLiteral("IDS_CACT"))
                        .arg(FormatFloat(QStringLiteral("#,##0.00"), balance, format) + currencyText,
                             FormatFloat(QStringLiteral("0.0000000000\"%\""), win, format),
                             FormatFloat(QStringLiteral("#,##0.00"), peak, format) + currencyText);
}

// The engine books the new row at once; a failure takes the row out again.
void TfrmPluginQVNWMProducts::BookingAdded(qint64 AID) {
  TQVRecordSet& account = *qvrsContractAccount;
  // TNewRowWatch reports -1 for a row without an id, which is ignored here.
  if (AID <= 0) return;
  // Marked as entered by hand, with its pass when it is forwarded: one write.
  const auto mark = [AID](qint64 APass) {
    TClientSQL row(HostDatabaseRef(), QStringLiteral("nwm_productaccountrecords"), csaUpdate);
    row.AddField(QStringLiteral("executeid"), AID);
    if (APass >= 0) row.AddField(QStringLiteral("calcpassid"), APass);
    row.Filters().AddFilter(QStringLiteral("id"), AID);
    row.Execute();
  };
  // Without the calculation module the row is only marked and nothing is booked.
  if (!dmPluginNWMCalculations) {
    mark(-1);
    RefreshBookings();
    return;
  }
  // The values are read from the account set's current row, the row just written.
  const int recNo = account.RecNo();
  const qint64 type = VarToInt64Def(account.Value(recNo, QStringLiteral("payrecordtypeid")), -1);
  const TDateTime valdate = VarToDateTimeDef(account.Value(recNo, QStringLiteral("valdate")));
  const QString descr = account.Value(recNo, QStringLiteral("descr")).toString();
  const double amount = account.Value(recNo, QStringLiteral("amount")).toDouble();
  // The engine runs in the work state: the progress display shows while it books.
  IMainInterface* main = HostMainInterface();
  IProgressService* progress = main ? main->Progress() : nullptr;
  const int handle = progress ? progress->Open(Text(QStringLiteral("IDS_CALCBOOKING")), 0, 0, false) : 0;
  // The guard closes the progress on every exit, including the exceptions below.
  struct TCloseProgress {
    IProgressService* Progress;
    int Handle;
    ~TCloseProgress() {
      if (Progress) Progress->Close(Handle);
    }
  } closeProgress{progress, handle};
  try {
    qint64 pass = -1;
    {
      TScopedTransaction scope(HostDatabaseRef());
      // The booking receives the row's id as execute id, and the pass number comes back through
      // pass.
      dmPluginNWMCalculations->Bookings().AddProductAccountRecord(nullptr, AID, FocusedContractID(), type, -1, valdate, descr, amount, amount, pass, AID,
                                                                  true, false, 0, nullptr, 0, -1);
      mark(pass);
      // Commit is reached only when the booking and the marking both succeeded.
      scope.Commit();
    }
  } catch (const EAbort&) {
    // An abort takes the new row out again without a message.
    TClientSQL remove(HostDatabaseRef(), QStringLiteral("nwm_productaccountrecords"), csaDelete);
    remove.Filters().AddFilter(QStringLiteral("id"), AID);
    remove.Execute();
    RefreshBookings();
    return;
  } catch (const std::exception& AError) {
    // Any other error takes the row out and shows the error text after the IDS_CER text.
    TClientSQL remove(HostDatabaseRef(), QStringLiteral("nwm_productaccountrecords"), csaDelete);
    remove.Filters().AddFilter(QStringLiteral("id"), AID);
    remove.Execute();
    RefreshBookings();
    throw EQVUserMessageException(Text(QStringLiteral("IDS_CER")) + u'\n' + QString::fromUtf8(AError.what()));
  }
  RefreshBookings();
}

// A hand-made booking goes together with its pass, in one transaction: the pass only while it is the
// latest and every executor agrees, a booking without pass only after the last calculated day.
void TfrmPluginQVNWMProducts::CheckBookingDelete() {
  TQVRecordSet& account = *qvrsContractAccount;
  const int recNo = account.RecNo();
  // The same message is used for every refusal.
  if (!IsManualBooking(recNo) || !dmPluginNWMCalculations) throw EQVUserMessageException(Text(QStringLiteral("IDS_CDRBNIC")));
  const qint64 pass = VarToInt64Def(account.Value(recNo, QStringLiteral("calcpassid")), 0);
  const TDateTime valdate = VarToDateTimeDef(account.Value(recNo, QStringLiteral("valdate")));
  const qint64 id = VarToInt64Def(account.Value(recNo, QStringLiteral("id")), -1);
  // A booking with a pass needs the calculation module's consent to delete that pass; one without
  // a pass must be valued after the latest pass. Example: latest pass 31 January and valdate 15
  // January is refused.
  if (pass > 0 ? !dmPluginNWMCalculations->CanDeleteCalculation(pass) : valdate <= dmPluginNWMCalculations->GetLatestExecuteCalcPass())
    throw EQVUserMessageException(Text(QStringLiteral("IDS_CDRBNIC")));
  // The row, its pass and the following recalculation are committed together; a failing pass
  // delete throws before Commit.
  TScopedTransaction scope(HostDatabaseRef());
  TClientSQL remove(HostDatabaseRef(), QStringLiteral("nwm_productaccountrecords"), csaDelete);
  remove.Filters().AddFilter(QStringLiteral("id"), id);
  remove.Execute();
  if (pass > 0 && !dmPluginNWMCalculations->DeleteCalculation(pass, true)) throw EQVUserMessageException(Text(QStringLiteral("IDS_CDRBNIC")));
  // CalculateMaxFullToTop runs for the focused contract from the removed booking's value date,
  // inside the same transaction.
  dmPluginNWMCalculations->Bookings().CalculateMaxFullToTop(FocusedContractID(), -1, valdate);
  scope.Commit();
}
