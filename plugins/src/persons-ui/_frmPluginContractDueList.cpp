/*
 * Builds the contract due list from a record set of contracts and a filter bar. The bar holds two
 * quick searches, the expiry criteria, check lists for product types and contract states, the
 * sales-partner structure and three address look-ups. Before each refresh the bar's hook stops
 * loading when no expiry criterion is ticked, and otherwise switches the schema and columns to the
 * ticked product types. TDueListPeriodFilter turns its criteria into one bracketed group of
 * alternatives joined by OR. A list-report hook is placed into the reporting module on first use
 * and taken out again in the destructor.
 */
#include "plugins/src/persons-ui/_frmPluginContractDueList.h"

#include <utility>

#include "plugins/src/persons-ui/_NWMListFormsTexts.h"
#include "plugins/src/persons/_dmPluginNWMCalculations.h"
#include "plugins/src/persons/_dmPluginQVNWMMain.h"
#include "plugins/src/shared/_PersonStructure.h"

#include "host/data/Catalogue.h"
#include "host/data/CatalogueSchema.h"
#include "host/data/Database.h"
#include "host/data/HostFields.h"
#include "host/data/QVRecordSet.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/QVFieldCategories.h"
#include "host/reporting/ReportingPlugin.h"
#include "host/rtl/Clock.h"
#include "host/rtl/Variant.h"

#include <QDataStream>
#include <QHash>

namespace {
// The report variable that carries the ids for the single-contract report.
const QString IdListVariable = QStringLiteral("DLV_CONTENT_IDLIST");

// Adds AAfter < field <= ALimit, with both tests linked by AND. For example, the due-date test is
// duedate <= now+5 and duedate > MinDateTime, so rows without a date drop out.
void AddDateWithin(TDBSchemaFilters& AFilters, const QString& AField, TDateTime ALimit, TDateTime AAfter) {
  AFilters.AddFilter(AField, ALimit, qftLessEqual);
  AFilters.AddFilter(AField, AAfter, qftGreater);
}
}  // namespace

// ---- expiry criteria

void TDueListPeriodFilter::AddEndDateConditions(TDBSchemaFilters& AFilters, TDateTime ANow, int ADays, TQVFilterLink ALink) {
  // The whole test sits in one group linked by ALink, so it counts as one alternative.
  AFilters.AddFilterGroup(qfgOpen, ALink);
  // The only lower bound is the open-end mark, so stop dates already past are listed as well.
  AddDateWithin(AFilters, QStringLiteral("stopdate"), ANow + ADays, OpenEndStopDate);
  // A quit date at or below MinDateTime means none was recorded.
  AFilters.AddFilter(QStringLiteral("quitdate"), MinDateTime, qftLessEqual);  // not quit
  AFilters.AddFilterGroup(qfgClose);
}

void TDueListPeriodFilter::AddMainSettlementConditions(TDBSchemaFilters& AFilters, TDateTime AToday, int ADays, TQVFilterLink ALink) {
  // The days are clamped to 0..365, so the limit is at most a year away and the year can advance
  // by at most one. For example, 400 days becomes 365.
  const TDateTime limit = DateOf(AToday) + qBound(0, ADays, 365);
  int y0, m0, d0, y1, m1, d1;
  DecodeDate(AToday, y0, m0, d0);
  DecodeDate(limit, y1, m1, d1);
  const QString month = QStringLiteral("mainsettlementmonth");
  // The months from m0 to m1; in m1 the days up to d1 only.
  const auto upToLimit = [&](int AFromMonth, TQVFilterLink AGroupLink) {
    AFilters.AddFilterGroup(qfgOpen, AGroupLink);
    AFilters.AddFilter(month, AFromMonth, qftGreaterEqual);
    AFilters.AddFilter(month, m1, qftLessEqual);
    AFilters.AddFilterGroup(qfgOpen);
    AFilters.AddFilter(month, m1, qftLess);
    AFilters.AddFilter(QStringLiteral("mainsettlementday"), d1, qftLessEqual, qflOr);
    AFilters.AddFilterGroup(qfgClose);
    AFilters.AddFilterGroup(qfgClose);
  };
  // Example: from month 12 day 15 with 30 days the limit is month 1 day 14. The test becomes month
  // 12..12, OR month 1 with day <= 14.
  if (y1 > y0) {
    // Across the year end: the rest of this year, or next year up to the limit.
    AFilters.AddFilterGroup(qfgOpen, ALink);
    AFilters.AddFilterGroup(qfgOpen);
    AFilters.AddFilter(month, m0, qftGreaterEqual);
    AFilters.AddFilter(month, 12, qftLessEqual);
    AFilters.AddFilterGroup(qfgClose);
    upToLimit(1, qflOr);
    AFilters.AddFilterGroup(qfgClose);
  } else {
    upToLimit(m0, ALink);
  }
}

void TDueListPeriodFilter::AddConditions(TDBSchemaFilters& AFilters) const {
  // Now() includes the time of day, so each limit is now plus the days, not midnight.
  const TDateTime now = Now();
  // Without a HasField callback, every field counts as present.
  const auto has = [this](const char* AField) { return !HasField || HasField(QLatin1String(AField)); };
  AFilters.AddFilterGroup(qfgOpen);
  // After the first alternative is added, link turns to OR for all the ones after it.
  TQVFilterLink link = qflAnd;  // the first alternative links to nothing inside the group
  if (DueDate) {
    AFilters.AddFilterGroup(qfgOpen, link);
    // Due dates already past stay in the list. An empty due date (MinDateTime) is excluded.
    AddDateWithin(AFilters, QStringLiteral("duedate"), now + DueDateDays, MinDateTime);
    AFilters.AddFilterGroup(qfgClose);
    link = qflOr;
  }
  if (EndDate) {
    AddEndDateConditions(AFilters, now, EndDateDays, link);
    link = qflOr;
  }
  if (MainSettlement) {
    AddMainSettlementConditions(AFilters, now, MainSettlementDays, link);
    link = qflOr;
  }
  if (CancellationRequired) {
    // Each pair is a required flag and its cancellation date. A row matches when the flag is true
    // and the date is still empty.
    const char* const pairs[][2] = {{"cancellationrequired", "oldcontractcancellationdate"},
                                    {"kvgcancellationrequired", "oldcontractkvgcancellationdate"}};
    for (const auto& pair : pairs) {
      // A pair is skipped when the current schema lacks either field, so a schema without them
      // adds no condition for it.
      if (!has(pair[0]) || !has(pair[1])) continue;
      AFilters.AddFilterGroup(qfgOpen, link);
      AFilters.AddFilter(QLatin1String(pair[0]), true);
      AFilters.AddFilter(QLatin1String(pair[1]), MinDateTime, qftLessEqual);
      AFilters.AddFilterGroup(qfgClose);
      link = qflOr;
    }
  }
  // If no alternative was added, for example because only cancellations were ticked and the schema
  // lacks the fields, id = -1 keeps the group from being empty.
  if (link == qflAnd) AFilters.AddFilter(QStringLiteral("id"), -1);  // no alternative the schema can ask: no row
  AFilters.AddFilterGroup(qfgClose);
}

// CancellationRequired and the three day counts keep their values.
void TDueListPeriodFilter::Clear() {
  DueDate = true;
  EndDate = false;
  MainSettlement = false;
}

void TDueListPeriodFilter::Store(QDataStream& AOut) const {
  // The stream holds version 1, the three criterion flags and their day counts as variants.
  AOut << qint32(1) << DueDate << EndDate << MainSettlement << QVariant(DueDateDays) << QVariant(EndDateDays) << QVariant(MainSettlementDays);
}

// The version is read but not checked. Values go into locals first, so a failed read returns false
// and leaves the members as they were.
bool TDueListPeriodFilter::Restore(QDataStream& AIn, int) {
  qint32 version = 0;
  bool due = false, end = false, main = false;
  QVariant dueDays, endDays, mainDays;
  AIn >> version >> due >> end >> main >> dueDays >> endDays >> mainDays;
  if (AIn.status() != QDataStream::Ok) return false;
  DueDate = due;
  EndDate = end;
  MainSettlement = main;
  DueDateDays = dueDays.toInt();
  EndDateDays = endDays.toInt();
  // Clamped as in AddMainSettlementConditions.
  MainSettlementDays = qBound(0, mainDays.toInt(), 365);
  return true;
}

// ---- form

const char* const TfrmPluginContractDueList::DefaultSchema = "nwm_products_allfields";

// The list and both quick searches start on the default schema. ApplyDueListSchema later moves all
// three together.
TfrmPluginContractDueList::TfrmPluginContractDueList()
    : qvrsContracts(std::make_unique<TQVRecordSet>(HostDatabaseRef(), QLatin1String(DefaultSchema))),
      FPeriod(std::make_shared<TDueListPeriodFilter>()), FStructure(std::make_shared<TDueListStructureFilter>()),
      FContractSearch(std::make_shared<TCVBQuickSearchFilter>(HostDatabaseRef(), QLatin1String(DefaultSchema))),
      FSearch(std::make_shared<TCVBQuickSearchFilter>(HostDatabaseRef(), QLatin1String(DefaultSchema))) {
  // The schema is looked up on each call, so the answer follows schema changes on the list.
  FPeriod->HasField = [this](const QString& AField) {
    const TCatalogueSchema* schema = HostDatabaseRef().Catalogue().FindSchema(qvrsContracts->SchemaName());
    return schema && schema->FindField(AField);
  };
  // Walks the person structure's boss links breadth-first and returns everyone below APersonID,
  // each once and never APersonID itself. For example, if A is boss of B and B of C, the result
  // for A is [B, C]. The result is empty without the data module or structure.
  FStructure->Downline = [](qint64 APersonID) {
    QList<qint64> ids;
    TPersonStructure* structure = dmPluginQVNWMMain ? dmPluginQVNWMMain->VPPersonStructure() : nullptr;
    if (!structure) return ids;
    QMultiHash<qint64, qint64> children;
    for (int i = 0; i < structure->Count(); ++i)
      if (TPersonItem* item = structure->GetItems(i)) children.insert(item->BossID(), item->ID);
    QList<qint64> open{APersonID};
    while (!open.isEmpty())
      for (qint64 child : children.values(open.takeFirst()))
        if (child != APersonID && !ids.contains(child)) {
          ids << child;
          open << child;
        }
    return ids;
  };
  FFilterBar = std::make_unique<TCVBRecordFilterBar>(*qvrsContracts, QStringLiteral("TfrmPluginContractDueList"));
  FContractSearch->Mode = TGUID::fromString(QStringLiteral("{E3E8A71E-55FD-4BDC-A98A-94BEA418076D}"));
  FSearch->Mode = TGUID::fromString(QStringLiteral("{60774DD2-C4E3-4375-B682-43FA6704FC37}"));
  FFilterBar->AddCustomControl(QStringLiteral("edtSearchContracts"), QString(), FContractSearch);
  FFilterBar->AddCustomControl(QStringLiteral("edtSearch"), QString(), FSearch);
  FFilterBar->AddCustomControl(QStringLiteral("edtSearchFilterPeriod"), QString(), FPeriod);
  // These check lists get their entries in InitializeUIState.
  for (const char* field : {"prtypeid", "contractstateid"}) {
    TCVBRecordFilter filter;
    filter.Kind = rfkCheckList;
    filter.FieldName = QLatin1String(field);
    FFilterBar->AddFilter(filter);
  }
  FFilterBar->AddCustomControl(QStringLiteral("edtSearchFilterStructure"), QString(), FStructure);
  // The three address fields are look-ups into the adresses table.
  for (const char* field : {"societyid", "customerid", "insuredaddressid"}) {
    TCVBRecordFilter filter;
    filter.Kind = rfkLookup;
    filter.FieldName = QLatin1String(field);
    filter.LookupTable = QStringLiteral("adresses");
    FFilterBar->AddFilter(filter);
  }
  // Without a criterion the list reads no rows (the form closes it); a new schema opens it itself.
  FFilterBar->BeforeRefreshRecordSet = [this](TCVBRecordFilterBar*) {
    const bool criterion = HasPeriodCriterion();
    qvrsContracts->SetOptions(criterion ? qvrsContracts->Options() & ~rsoNoLoad : qvrsContracts->Options() | rsoNoLoad);
    // FSchemaApplied is false until the first apply, so the first refresh with a criterion always
    // builds the schema and columns.
    if (criterion) ApplyDueListSchema(!FSchemaApplied);
  };

  // lists may be null without the calculations module. The handler below then only sets the report
  // data.
  TReportingPlugin* lists = dmPluginNWMCalculations ? dmPluginNWMCalculations->ReportingPluginContLists.get() : nullptr;
  FListReport.ReportingPlugin = lists;
  FListReport.OnCanExecute = [this, lists](TReportButton*, const QString&, int, int, int, const QVariant&, bool&,
                                           TReportButton::TReportInstanceData& AData) {
    AData = std::make_shared<QVariantMap>(QVariantMap{
        {QStringLiteral("PRODUCTCAPTION"), dmPluginQVNWMMain ? dmPluginQVNWMMain->ContractCaption(true) : QString()}});
    // The list's own rows for its query "a"; other queries as the module answers them. The module's
    // handler comes back when the form goes.
    if (lists && !FListHooked) {
      FModuleCustomRecordSet = lists->OnCustomRecordSet;
      FListHooked = true;
      lists->OnCustomRecordSet = [this](TReportingPlugin* ASender, int ANumber, TReportQuery& AQuery, TQVCustomRecordSet*& ARecordSet,
                                        int& ARecNoOnly, TReportEngineData* AData) {
        if (FModuleCustomRecordSet) FModuleCustomRecordSet(ASender, ANumber, AQuery, ARecordSet, ARecNoOnly, AData);
        if (TQVCustomRecordSet* own = ReportRecordSet(AQuery.Identifier)) ARecordSet = own;
      };
    }
  };
  FContractReport.ReportingPlugin = dmPluginNWMCalculations ? dmPluginNWMCalculations->ReportingPluginContractsSingle.get() : nullptr;
  FContractReport.TemplateSourceIdentifier = QStringLiteral("0");
  FContractReport.CRMDeliveryEnabled = true;
  FContractReport.CRMDeliverySource = QStringLiteral("{8E46BA40-C72B-45E1-ABFD-CDB6A4EE270A}");
  FContractReport.OnCanExecute = [this](TReportButton*, const QString&, int, int, int, const QVariant&, bool& ACanExecute,
                                        TReportButton::TReportInstanceData& AData) {
    // The single-contract report runs only for a focused contract with an id above 0, and its id
    // list holds just that id.
    ACanExecute = FocusedID() > 0;
    AData = std::make_shared<QVariantMap>(QVariantMap{{IdListVariable, QVariantList{FocusedID()}}});
  };
  FContractReport.OnCRMDeliveryInitialization = [this](TReportButton*, QVariantMap& AData) {
    // Delivery data is added only when RecordSetDeliveryData is set.
    if (RecordSetDeliveryData) AData.insert(QStringLiteral("recordset"), RecordSetDeliveryData(qvrsContracts.get()));
  };
}

TfrmPluginContractDueList::~TfrmPluginContractDueList() {
  // FListHooked guards this, so a module whose handler was never replaced keeps its handler
  // untouched.
  if (FListHooked && FListReport.ReportingPlugin) FListReport.ReportingPlugin->OnCustomRecordSet = FModuleCustomRecordSet;
}

QString TfrmPluginContractDueList::Text(const QString& AKey) const { return ListFormsTexts().Text(AKey, FLanguage); }

void TfrmPluginContractDueList::InitializeUIState() {
  // IndexOf finds the controls and filters by the names given in the constructor, so these names
  // must match those.
  TCVBRecordFilterBar& bar = *FFilterBar;
  // The search and the period read texts of their own: the other lists' controls of these names differ.
  for (const auto& [name, key] : {std::pair{"edtSearchContracts", "edtSearchContracts"}, {"edtSearch", "dueListSearch"},
                                  {"edtSearchFilterPeriod", "dueListPeriod"}, {"edtSearchFilterStructure", "edtSearchFilterStructure"}})
    bar.Filter(bar.IndexOf(QLatin1String(name))).Caption = Text(QLatin1String(key));
  // The captions use the key "fltDueList." followed by the field name.
  for (const char* field : {"prtypeid", "contractstateid", "societyid", "customerid", "insuredaddressid"})
    bar.Filter(bar.IndexOf(QLatin1String(field))).Caption = Text(QStringLiteral("fltDueList.") + QLatin1String(field));
  // The product types (the engine's list, read again when stale) and the contract states.
  TCVBRecordFilter& types = FieldFilter(QStringLiteral("prtypeid"));
  types.Items.clear();
  if (dmPluginNWMCalculations) {
    TQVRecordSet& list = dmPluginNWMCalculations->ProductTypesRecordSet();
    // The engine's product-type list is refreshed when already open and opened otherwise. Each
    // entry becomes "id=descr".
    if (list.Active())
      list.CheckForRefresh();
    else
      list.Open();
    for (int row = 0; row < list.RecordCount(); ++row)
      types.Items << QStringLiteral("%1=%2").arg(VarToInt64Def(list.Value(row, QStringLiteral("id")), 0)).arg(list.Value(row, QStringLiteral("descr")).toString());
  }
  TCVBRecordFilter& states = FieldFilter(QStringLiteral("contractstateid"));
  states.Items.clear();
  // The states are read into a new record set, ordered by descr.
  TQVRecordSet rows(HostDatabaseRef(), QStringLiteral("nwm_contractstates"));
  rows.SetSelectFields({QStringLiteral("descr")});
  rows.AddOrder(QStringLiteral("descr"));
  rows.Open();
  for (int row = 0; row < rows.RecordCount(); ++row)
    states.Items << QStringLiteral("%1=%2").arg(VarToInt64Def(rows.Value(row, QStringLiteral("id")), 0)).arg(rows.Value(row, QStringLiteral("descr")).toString());
  bar.FilterChanged(bar.IndexOf(QStringLiteral("prtypeid")));
}

void TfrmPluginContractDueList::ExecuteFilters() {
  // With no criterion the list is closed instead of queried, so it shows no rows.
  if (HasPeriodCriterion())
    FFilterBar->ExecuteFilters();
  else
    qvrsContracts->Close();
}

void TfrmPluginContractDueList::AfterShow(bool AFirst) {
  // On the first show, or when the list is closed, the filters run in full. Otherwise the list is
  // only checked for a needed refresh.
  if (AFirst || !qvrsContracts->Active())
    ExecuteFilters();
  else
    qvrsContracts->CheckForRefresh();
}

void TfrmPluginContractDueList::StoreFilters(TSettingsStore& ASettings) const { FFilterBar->Store(ASettings); }

bool TfrmPluginContractDueList::RestoreFilters(TSettingsStore& ASettings) { return FFilterBar->Restore(ASettings); }

QList<qint64> TfrmPluginContractDueList::TickedProductTypes() const {
  QList<qint64> ids;
  const TCVBRecordFilter& types = FieldFilter(QStringLiteral("prtypeid"));
  // When the product-type filter is inactive the result is empty. Ids that cannot be read become
  // -1.
  if (types.Active)
    for (const QVariant& id : types.Checked) ids << VarToInt64Def(id, -1);
  return ids;
}

// Example: types 1 and 2 both on schema X give X. Types on X and Y give the default. With none
// ticked, or a schema the catalogue lacks, the default is used as well.
QString TfrmPluginContractDueList::DueListSchemaName() const {
  QString schema;
  if (dmPluginNWMCalculations) {
    const TQVRecordSet& list = dmPluginNWMCalculations->ProductTypesRecordSet();
    for (qint64 type : TickedProductTypes()) {
      for (int row = 0; row < list.RecordCount(); ++row) {
        if (VarToInt64Def(list.Value(row, QStringLiteral("id")), -1) != type) continue;
        const QString own = list.Value(row, QStringLiteral("dbschema")).toString();
        if (schema.isEmpty())
          schema = own;
        else if (own != schema)
          return QLatin1String(DefaultSchema);  // two schemas: the view that has every field
      }
    }
  }
  return schema.isEmpty() || !HostDatabaseRef().Catalogue().FindSchema(schema) ? QLatin1String(DefaultSchema) : schema;
}

bool TfrmPluginContractDueList::ApplyDueListSchema(bool AForce) {
  const QString schema = DueListSchemaName();
  // The columns follow the types ticked also when the schema stays.
  const QList<qint64> types = TickedProductTypes();
  // Nothing is touched when not forced and the schema, ticked types and open state are all
  // unchanged.
  if (!AForce && schema == qvrsContracts->SchemaName() && types == FColumnTypes && qvrsContracts->Active()) return false;
  FColumnTypes = types;
  // The list is closed before its schema changes, and the two searches are moved to the same
  // schema.
  qvrsContracts->Close();
  qvrsContracts->SetSchemaName(schema);
  for (TCVBQuickSearchFilter* search : {FContractSearch.get(), FSearch.get()}) search->Schema = schema;
  BuildDueListColumns();
  FSchemaApplied = true;
  const TCatalogueSchema* found = HostDatabaseRef().Catalogue().FindSchema(schema);
  // The identifier is empty when the schema is unknown or has no positive report number.
  FListReportIdentifier = found && found->ReportNumber > 0 ? QString::number(found->ReportNumber) : QString();
  FListReport.TemplateSourceIdentifier = FListReportIdentifier;
  return true;
}

void TfrmPluginContractDueList::BuildDueListColumns() {
  // prtypeid always comes first. The add helper skips fields already present and keeps first-seen
  // order.
  FColumns = {QStringLiteral("prtypeid")};
  const auto add = [this](const QStringList& AFields) {
    for (const QString& field : AFields)
      if (!FColumns.contains(field)) FColumns << field;
  };
  if (dmPluginNWMCalculations) {
    const TQVRecordSet& list = dmPluginNWMCalculations->ProductTypesRecordSet();
    for (qint64 type : TickedProductTypes())
      for (int row = 0; row < list.RecordCount(); ++row) {
        if (VarToInt64Def(list.Value(row, QStringLiteral("id")), -1) != type) continue;
        const QString schema = list.Value(row, QStringLiteral("dbschema")).toString();
        const TQVFieldCategories* settings = dmPluginNWMCalculations->GetFieldSettingsBySchema(schema);
        const TQVFieldCategory* category = nullptr;
        if (settings) {
          category = settings->CategoryByIdentifier(list.Value(row, QStringLiteral("globalrecuid")).toString());
          // The type's globalrecuid selects its category. If that is missing, the category with an
          // empty identifier is used.
          if (!category) category = settings->CategoryByIdentifier(QString());
        }
        if (category) {
          add(category->Fields());
        } else if (const TCatalogueSchema* fields = HostDatabaseRef().Catalogue().FindSchema(schema)) {
          for (const TCatalogueField& field : fields->Fields) add({field.Name});
        }
      }
  }
  // If only prtypeid came, all of the list's schema fields except host fields are used.
  if (FColumns.size() == 1)
    if (const TCatalogueSchema* schema = HostDatabaseRef().Catalogue().FindSchema(qvrsContracts->SchemaName()))
      for (const TCatalogueField& field : schema->Fields)
        if (!IsHostField(*schema, field.Name)) add({field.Name});  // the key and bookkeeping stay hidden
  if (OnColumnsChanged) OnColumnsChanged();
}

QString TfrmPluginContractDueList::RecordCountCaption() const {
  // The count replaces "%d" in the text, so 12 rows turn "%d" into "12".
  return qvrsContracts->Active() ? Text(QStringLiteral("IDS_RECNFOINFOCAP")).replace(QStringLiteral("%d"), QString::number(qvrsContracts->RecordCount())) : QString();
}

qint64 TfrmPluginContractDueList::FocusedID() const {
  // -1 while the list is closed or past its last row.
  if (!qvrsContracts->Active() || qvrsContracts->Eof()) return -1;
  return VarToInt64Def(qvrsContracts->Value(QStringLiteral("id")), -1);
}

bool TfrmPluginContractDueList::HasFocusedContract() const { return FocusedID() > 0; }

void TfrmPluginContractDueList::CloseOrContinueContract() {
  if (!HasFocusedContract() || !dmPluginNWMCalculations) return;
  // The list is read again only when the dialog reports true.
  if (dmPluginNWMCalculations->CloseOrContinueContractByDialog(*qvrsContracts)) qvrsContracts->Refresh();
}

bool TfrmPluginContractDueList::CanOpenCustomerOf(const TQVRecordSet& AContracts) {
  // Both the contract id and the customer id must be above 0.
  return AContracts.Active() && !AContracts.Eof() && VarToInt64Def(AContracts.Value(QStringLiteral("id")), -1) > 0 &&
         VarToInt64Def(AContracts.Value(QStringLiteral("customerid")), 0) > 0;
}

void TfrmPluginContractDueList::OpenCustomerOf(const TQVRecordSet& AContracts) {
  if (!CanOpenCustomerOf(AContracts) || !dmPluginQVNWMMain) return;
  dmPluginQVNWMMain->AdrivoPlugin.ShowAddress(VarToInt64Def(AContracts.Value(QStringLiteral("customerid")), 0));
}

void TfrmPluginContractDueList::EditContractOf(TQVRecordSet& AContracts, int APositionX, int APositionY) {
  if (!AContracts.Active() || AContracts.Eof() || !dmPluginNWMCalculations) return;
  qint64 contract = VarToInt64Def(AContracts.Value(QStringLiteral("id")), -1);
  if (contract <= 0) return;
  TQVRecordSet* contracts = &AContracts;
  dmPluginNWMCalculations->DoAddEditContract(rsactEdit, contract, APositionX, APositionY, VarToInt64Def(AContracts.Value(QStringLiteral("prtypeid")), -1),
                                             -1, {}, 2, [contracts](bool ASaved) {
                                               if (ASaved && contracts->Active()) contracts->Refresh();
                                             });
}

bool TfrmPluginContractDueList::CanOpenCustomer() const { return CanOpenCustomerOf(*qvrsContracts); }

void TfrmPluginContractDueList::OpenCustomer() { OpenCustomerOf(*qvrsContracts); }

void TfrmPluginContractDueList::EditContract() { EditContractOf(*qvrsContracts, PositionX, PositionY); }

TQVCustomRecordSet* TfrmPluginContractDueList::ReportRecordSet(const QString& AQueryIdentifier) const {
  // Only query "a" gets the list's rows.
  return AQueryIdentifier == u"a" ? qvrsContracts.get() : nullptr;
}
