// The calculation data module's report sources: contract accounts, persons (statements, downlines and
// account lists), contract lists, single contracts, claims and premium invoices. Their handlers fill the
// template queries from the report parameters the persons forms set, restrict a delivery's prints to its
// ids and let a contract's designer form print its own contract.
#include "_dmPluginNWMCalculations.h"

#include "_NWMContractListReport.h"
#include "_dmPluginQVNWMMain.h"
#include "host/data/Catalogue.h"
#include "host/data/Database.h"
#include "host/data/DbConnection.h"
#include "host/data/QVCustomRecordSet.h"
#include "host/data/QVRecordSet.h"
#include "host/framework/CVBLang.h"
#include "host/framework/ClientPluginBase.h"
#include "host/framework/MainInterface.h"
#include "host/framework/UserAccess.h"
#include "host/framework/UserRights.h"
#include "host/modules/AdrivoPlugin.h"
#include "host/modules/IExtFuncPluginAdresses.h"
#include "host/reporting/ReportRun.h"
#include "host/reporting/ReportTemplates.h"
#include "host/rtl/DateTime.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Variant.h"

#include <QDate>
#include <QLocale>
#include <QSet>
#include <algorithm>
#include <functional>

namespace {

// Name of the engine variable that holds a delivery's id list. AddIdListFilter reads it for query
// "a" of single contracts, claims and premium invoices.
const QString IdListVariable = QStringLiteral("DLV_CONTENT_IDLIST");

// An id parameter as the engine gets it: Null when unset (negative).
QVariant IdOrNull(qint64 AID) { return AID < 0 ? QVariant() : QVariant(AID); }

// A bound of a period: an empty date (MinDateTime) stays empty, so that the run leaves its filter out.
QVariant Bound(TDateTime ADate, TDateTime (*AOf)(TDateTime)) { return ADate <= MinDateTime ? QVariant(MinDateTime) : QVariant(AOf(ADate)); }

// A date without its time, as a report variable (an invalid date when there is none).
QVariant DateVariable(TDateTime ADate) { return ADate <= MinDateTime ? QVariant(QDate()) : QVariant(DateTimeToQDate(DateOf(ADate))); }

// Keeps only the rows of a delivery's id list; an empty or spoilt list keeps none. The ids are bound.
void AddIdListFilter(TReportQuery& AQuery, TReportEngineData* AData) {
  // Without engine data, variables or that list, the query stays unfiltered, so runs outside a
  // delivery print every row.
  if (!AData || !AData->HasVariables() || !AData->HasIdList(IdListVariable)) return;
  QVariantList ids;
  for (qint64 id : AData->IdList(IdListVariable)) ids.append(id);
  AQuery.Filters.AddFilter(QStringLiteral("id"), ids, qftIn);
}

qint64 DataSourceValue(TReportEngineData* AData, const QString& ASource, const QString& AField) {
  return AData ? AData->GetDataSourceRealValue(ASource, AField) : 0;  // a data source or field the run lacks reads 0
}

}  // namespace

// Contract accounts and persons are created only when FReportingSources enables them; the other
// four sources are always created. All sources share FReportParameters through SetReportParameter
// and ReportingPluginPrepareMenuRun.
void TdmPluginNWMCalculations::CreateReportingSources() {
  using namespace std::placeholders;
  // Builds a source from its GUID and captions. The other handlers are bound afterwards with
  // std::bind placeholders that match each event's parameter count.
  const auto source = [this](const char* AGuid, const QString& ACaption, const QString& ACaptionEn) {
    auto plugin = std::make_unique<TReportingPlugin>(this, TGUID::fromString(QLatin1String(AGuid)), ACaption, ACaptionEn);
    plugin->MissingEngineMessage = QStringLiteral("Requested reporting engine '%s' not found!");
    plugin->OnSetParameter = [this](TReportingPlugin*, const QString& AName, const QString& AValue, QString& AError) {
      return SetReportParameter(AName, AValue, AError);
    };
    plugin->OnPrepareMenuRun = [this](TReportingPlugin* ASender, const TReportTemplateSource& ATemplateSource, bool& ACanRun) {
      ReportingPluginPrepareMenuRun(ASender, ATemplateSource, ACanRun);
    };
    return plugin;
  };
  // Who may read each source: the right of the command or form that shows the same money (the persons
  // module's forms' rights, by form).
  const auto formRight = [this](const char* AFormClass) {
    // The read right pairs the module GUID with the form's right and leaves its third member
    // empty.
    return TReportReadRight{Plugin()->ModuleGUID(), TdmPluginQVNWMMain::FormRight(QLatin1String(AFormClass)), {}};
  };
  if (FReportingSources.Contracts) {
    ReportingPluginContracts = source("{0DEA4398-582D-42A4-ACD8-1ECAD82E3AE4}", QStringLiteral("Vertragskonten"), QStringLiteral("Contract accounts"));
    // Template number 4001 is under identifier "0" and 4003 under "1";
    // ReportingPluginContractsExecute branches on the number.
    ReportingPluginContracts->AddTemplateSource(4001, QStringLiteral("Kontoauszug"), QStringLiteral("Statement of account"), QStringLiteral("0"));
    ReportingPluginContracts->AddTemplateSource(4003, QStringLiteral("Einzelbuchung"), QStringLiteral("Single booking"), QStringLiteral("1"));
    // The contract accounts' statements: what "statements contracts" takes, the run form's right.
    ReportingPluginContracts->ReadRight = formRight("TfrmPluginNWMCalculations");
    ReportingPluginContracts->RowsTable = QStringLiteral("nwm_products");
    ReportingPluginContracts->OnExecute = std::bind(&TdmPluginNWMCalculations::ReportingPluginContractsExecute, this, _1, _2, _3, _4);
    ReportingPluginContracts->OnCustomOrder =
        std::bind(&TdmPluginNWMCalculations::ReportingPluginContractsCustomOrder, this, _1, _2, _3, _4, _5);
  }
  if (FReportingSources.Persons) {
    ReportingPluginPersons = source("{BE46071B-8427-4E6F-8669-6CEB857DE2B5}", QStringLiteral("Personen"), QStringLiteral("Persons"));
    // Statement "0" and account lists "2" share template 4000, so Execute and CustomFilter treat
    // them alike; only ReportingPluginPrepareMenuRun tells them apart, by identifier. The downline
    // "1" is 4002.
    ReportingPluginPersons->AddTemplateSource(4000, QStringLiteral("Kontoauszug"), QStringLiteral("Statement of account"), QStringLiteral("0"));
    ReportingPluginPersons->AddTemplateSource(4002, QStringLiteral("Downline"), QStringLiteral("Downline"), QStringLiteral("1"));
    ReportingPluginPersons->AddTemplateSource(4000, QStringLiteral("Kontolisten"), QStringLiteral("Account lists"), QStringLiteral("2"));
    ReportingPluginPersons->OnExecute = std::bind(&TdmPluginNWMCalculations::ReportingPluginPersonsExecute, this, _1, _2, _3, _4);
    ReportingPluginPersons->OnCustomFilter = std::bind(&TdmPluginNWMCalculations::ReportingPluginPersonsCustomFilter, this, _1, _2, _3, _4);
    ReportingPluginPersons->OnCustomOrder = std::bind(&TdmPluginNWMCalculations::ReportingPluginPersonsCustomOrder, this, _1, _2, _3, _4, _5);
    ReportingPluginPersons->OnCustomRecordSet =
        std::bind(&TdmPluginNWMCalculations::ReportingPluginPersonsCustomRecordSet, this, _1, _2, _3, _4, _5, _6);
    // The partners' statements, downline and account lists print the month's money: the run form's right, as
    // the statement run takes it.
    ReportingPluginPersons->ReadRight = formRight("TfrmPluginNWMCalculations");
    ReportingPluginPersons->RowsTable = QStringLiteral("adresses");  // the partners, their bookings following them
    // A partner's own statement of account prints as the statement run delivered it to him: his bookings
    // with their contracts and customers and the company's address, which his row filters would hide.
    ReportingPluginPersons->OnReadsEveryRow = [this](TReportingPlugin*, const TReportTemplateSource& ATemplateSource) {
      const TUserAccess* user = TUserAccess::Current();
      // True only for statement "0", when the current user has an address above 0 and the chosen
      // AddressID is that address.
      return ATemplateSource.Identifier == u"0" && user && user->AddressID() > 0 && FReportParameters.AddressID == user->AddressID();
    };
  }
  // Contract lists and single contracts get no template sources here; FillContractTemplateSources
  // adds them at the end.
  ReportingPluginContLists = source("{79F756D0-0461-4C0B-874B-5CA4D4E62AE4}", QStringLiteral("Policenlisten"), QStringLiteral("Contractlists"));
  // Contract lists and single contracts: the contracts form's right.
  ReportingPluginContLists->ReadRight = formRight("TfrmPluginQVNWMProducts");
  ReportingPluginContLists->RowsTable = QStringLiteral("nwm_products");
  ReportingPluginContLists->OnExecute = std::bind(&TdmPluginNWMCalculations::ReportingPluginContListsExecute, this, _1, _2, _3, _4);
  ReportingPluginContLists->OnCustomFilter = std::bind(&TdmPluginNWMCalculations::ReportingPluginContListsCustomFilter, this, _1, _2, _3, _4);
  ReportingPluginContLists->OnCustomRecordSet =
      std::bind(&TdmPluginNWMCalculations::ReportingPluginContListsCustomRecordSet, this, _1, _2, _3, _4, _5, _6);
  ReportingPluginContractsSingle = source("{6AD408E2-5529-4795-B688-EF3750838C4D}", QStringLiteral("Policen"), QStringLiteral("Contracts"));
  ReportingPluginContractsSingle->ReadRight = formRight("TfrmPluginQVNWMProducts");
  ReportingPluginContractsSingle->RowsTable = QStringLiteral("nwm_products");
  ReportingPluginContractsSingle->OnExecute = std::bind(&TdmPluginNWMCalculations::ReportingPluginContractsSingleExecute, this, _1, _2, _3, _4);
  ReportingPluginContractsSingle->OnCustomFilter =
      std::bind(&TdmPluginNWMCalculations::ReportingPluginContractsSingleCustomFilter, this, _1, _2, _3, _4);
  ReportingPluginContractsSingle->OnCustomRecordSet =
      std::bind(&TdmPluginNWMCalculations::ReportingPluginContractsSingleCustomRecordSet, this, _1, _2, _3, _4, _5, _6);
  ReportingPluginClaims = source("{E8E91438-4649-4501-B963-1AB6B49D579B}", QStringLiteral("Schadenfälle"), QStringLiteral("Claims"));
  // Claim "0" and claim list "1" both use template 4012, which ReportingPluginClaimsCustomFilter
  // checks.
  ReportingPluginClaims->AddTemplateSource(4012, QStringLiteral("Schadenfall"), QStringLiteral("Claim"), QStringLiteral("0"));
  ReportingPluginClaims->AddTemplateSource(4012, QStringLiteral("Schadenfallliste"), QStringLiteral("Claim list"), QStringLiteral("1"));
  // Claims are the contracts' (their form is part of the contracts' and addresses' windows).
  ReportingPluginClaims->ReadRight = formRight("TfrmPluginQVNWMProducts");
  ReportingPluginClaims->RowsTable = QStringLiteral("nwm_claims");
  ReportingPluginClaims->OnCustomFilter = std::bind(&TdmPluginNWMCalculations::ReportingPluginClaimsCustomFilter, this, _1, _2, _3, _4);
  ReportingPluginContractInvoices =
      source("{61FE77B7-7E8A-4D66-BD96-BCD34CA256FF}", QStringLiteral("Prämienrechnungen"), QStringLiteral("Premium invoices"));
  // Premium invoice list "0" and premium invoice "1" both use template 4020.
  ReportingPluginContractInvoices->AddTemplateSource(4020, QStringLiteral("Prämienrechnungsliste"), QStringLiteral("Premium invoice list"),
                                                     QStringLiteral("0"));
  ReportingPluginContractInvoices->AddTemplateSource(4020, QStringLiteral("Prämienrechnung"), QStringLiteral("Premium invoice"), QStringLiteral("1"));
  ReportingPluginContractInvoices->ReadRight = formRight("TfrmPluginPremiumInvoices");
  ReportingPluginContractInvoices->RowsTable = QStringLiteral("nwm_contractinvoices");
  ReportingPluginContractInvoices->OnCustomFilter =
      std::bind(&TdmPluginNWMCalculations::ReportingPluginContractInvoicesCustomFilter, this, _1, _2, _3, _4);
  FillContractTemplateSources();
}

// The sources are cleared before refilling, so a second call replaces the entries instead of
// adding duplicates. A source not yet created is skipped.
void TdmPluginNWMCalculations::FillContractTemplateSources() {
  for (const auto& [plugin, sources] : {std::pair{ReportingPluginContLists.get(), &FContListsSources},
                                        std::pair{ReportingPluginContractsSingle.get(), &FContractsSingleSources}}) {
    if (!plugin) continue;
    plugin->ClearTemplateSources();
    for (const TTemplateSource& templateSource : *sources)
      plugin->AddTemplateSource(templateSource.Number, templateSource.Caption, templateSource.CaptionEn, templateSource.Identifier);
  }
}

// A TAdrivoPlugin made for this call answers the company address id, which the run handlers put
// into the company filters.
qint64 TdmPluginNWMCalculations::ReportCompanyID() const { return TAdrivoPlugin(this).GetCompanyAddressID(); }

bool TdmPluginNWMCalculations::SetReportParameter(const QString& AName, const QString& AValue, QString& AError) {
  TReportParameters& p = FReportParameters;
  // A leading "FReport_" loses its first letter, so "FReport_FromDate" and "report_fromdate" both
  // match "Report_FromDate", since case is ignored.
  const QString name = AName.startsWith(QLatin1String("FReport_"), Qt::CaseInsensitive) ? AName.mid(1) : AName;
  // Each entry sets exactly one of Id or Date; a null Id marks a date entry.
  const struct {
    const char* Name;
    qint64* Id;
    TDateTime* Date;
  } parameters[] = {
      {"Report_ProductDBID", &p.ProductDBID, nullptr},
      {"Report_ProductTypeDBID", &p.ProductTypeDBID, nullptr},
      {"Report_ProductAccountDBID", &p.ProductAccountDBID, nullptr},
      {"Report_FromDate", nullptr, &p.FromDate},
      {"Report_ToDate", nullptr, &p.ToDate},
      {"Report_AddressID", &p.AddressID, nullptr},
      {"Report_AddressAssignmentID", &p.AddressAssignmentID, nullptr},
      {"Report_DealerAssignmentID", &p.DealerAssignmentID, nullptr},
  };
  for (const auto& parameter : parameters) {
    if (name.compare(QLatin1String(parameter.Name), Qt::CaseInsensitive) != 0) continue;
    // Surrounding blanks are dropped. " 42 " stores 42 and "-1" stores -1 (unset), while "4x"
    // fails with AError set and the parameter unchanged.
    const QString value = AValue.trimmed();
    if (parameter.Id) {
      bool ok = false;
      const qint64 id = value.toLongLong(&ok);
      if (!ok) {
        AError = QStringLiteral("\"%1\" is no whole number (an id; a negative one leaves it unset)").arg(AValue);
        return false;
      }
      *parameter.Id = id;
      return true;
    }
    // An empty date stores MinDateTime, which Bound and DateVariable treat as no bound.
    if (value.isEmpty()) {
      *parameter.Date = MinDateTime;
      return true;
    }
    const QDate date = QDate::fromString(value, Qt::ISODate);
    if (!date.isValid()) {
      AError = QStringLiteral("\"%1\" is no date (YYYY-MM-DD; empty leaves it unset)").arg(AValue);
      return false;
    }
    *parameter.Date = QDateToDateTime(date);
    return true;
  }
  // An unknown name leaves every parameter as it was and returns false.
  AError = QStringLiteral("there is no report parameter \"%1\" (Report_ProductDBID, Report_ProductTypeDBID, Report_ProductAccountDBID, "
                          "Report_FromDate, Report_ToDate, Report_AddressID, Report_AddressAssignmentID, Report_DealerAssignmentID)")
               .arg(AName);
  return false;
}

void TdmPluginNWMCalculations::ReportingPluginPrepareMenuRun(TReportingPlugin* Sender, const TReportTemplateSource& ATemplateSource,
                                                             bool& ACanRun) {
  IMainInterface* main = MainInterface();
  // Without a main interface, ACanRun is left as it came.
  if (!main) return;
  IMessageService& messages = *main->Messages();
  // Contract accounts are refused from a menu, with a message.
  if (Sender == ReportingPluginContracts.get()) {
    ACanRun = false;
    messages.ShowMessage(mtInformation, GetText(QStringLiteral("IDS_RPTCONTRACT")));
    return;
  }
  // Account lists keep ACanRun. The statement and downline need a partner, and the statement also
  // a month, before ACanRun is set true at the end, so any cancel leaves it false.
  if (Sender != ReportingPluginPersons.get() || ATemplateSource.Identifier == u"2") return;  // the lists take the group
  ACanRun = false;
  // The sales partners as the statement run reads them, by name.
  TQVRecordSet persons(Database(), QStringLiteral("adrivo_addresses_ass"));
  // Without the main module, the assignment -1 is used.
  persons.Filters().AddFilter(QStringLiteral("ptypeid"), dmPluginQVNWMMain ? dmPluginQVNWMMain->SellingPartnerAssignmentDBID() : -1);
  persons.AddOrder(QStringLiteral("adrivo_addresses_det.companyname"));
  persons.AddOrder(QStringLiteral("adrivo_addresses_det.surname"));
  persons.AddOrder(QStringLiteral("adrivo_addresses_det.name"));
  persons.AddOrder(QStringLiteral("id"));
  persons.Open();
  QList<qint64> ids;
  QStringList names;
  for (int row = 0; row < persons.RecordCount(); ++row) {
    const qint64 id = persons.Value(row, QStringLiteral("id")).toLongLong();
    // The same id can come in more than one row; only its first row gives the name.
    if (ids.contains(id)) continue;
    const QString company = persons.Value(row, QStringLiteral("adrivo_addresses_det.companyname")).toString();
    const QString name = persons.Value(row, QStringLiteral("adrivo_addresses_det.surname")).toString();
    const QString first = persons.Value(row, QStringLiteral("adrivo_addresses_det.name")).toString();
    ids << id;
    // Uses the company name if there is one, else "surname, first name", or the surname alone when
    // there is no first name.
    names << (!company.isEmpty() ? company : first.isEmpty() ? name : name + QStringLiteral(", ") + first);
  }
  if (ids.isEmpty()) {
    messages.ShowMessage(mtInformation, GetText(QStringLiteral("IDS_RPTNOPARTNER")));
    return;
  }
  const QString title = ATemplateSource.ActiveCaption();
  // The current partner is preselected; the index is -1 when that partner is not in the list.
  int partner = ids.indexOf(FReportParameters.AddressID);
  if (!messages.ChooseItem(title, GetText(QStringLiteral("IDS_RPTPARTNER")), names, partner) || partner < 0 || partner >= ids.size())
    return;
  // The assignments are reset so that the person filter of query "a" keeps only this partner.
  FReportParameters.AddressID = ids[partner];
  FReportParameters.AddressAssignmentID = -1;
  FReportParameters.DealerAssignmentID = -1;
  if (ATemplateSource.Identifier == u"0") {
    // The month: the last twelve and every month the partner has bookings in, newest first; last month
    // is chosen first.
    const QLocale locale(TCVBLang::ActiveLanguage() == u"en" ? QLocale::English : QLocale::German);
    // First day of the current month: on day 17, addDays(-16) lands on day 1.
    const QDate thisMonth = DateTimeToQDate(main->Now()).addDays(1 - DateTimeToQDate(main->Now()).day());
    QSet<QDate> monthSet;
    // The current month and the eleven before it.
    for (int back = 0; back < 12; ++back) monthSet.insert(thisMonth.addMonths(-back));
    // Every booking date of the partner adds its month as day 1, so older months appear only when
    // they hold bookings.
    Database().Connection().Select(QStringLiteral("SELECT DISTINCT valdate FROM nwm_accountrecords WHERE adressid = ?"),
                                   {FReportParameters.AddressID}, [&](const TDbRow& ARow) {
                                     const TDateTime value = VarToDateTimeDef(ARow.value(0));
                                     if (value <= MinDateTime) return;
                                     const QDate date = DateTimeToQDate(value);
                                     if (date.isValid()) monthSet.insert(QDate(date.year(), date.month(), 1));
                                   });
    QList<QDate> months(monthSet.begin(), monthSet.end());
    std::sort(months.begin(), months.end(), std::greater<QDate>());
    QStringList monthNames;
    for (const QDate& first : months) monthNames << locale.standaloneMonthName(first.month()) + u' ' + QString::number(first.year());
    // The month of the last run is proposed, else last month.
    QDate proposed = thisMonth.addMonths(-1);
    Database().Connection().Select(QStringLiteral("SELECT MAX(calctodate) FROM nwm_calcpasses WHERE calcpassstateid = 1"), {},
                                   [&proposed](const TDbRow& ARow) {
                                     if (const TDateTime last = VarToDateTimeDef(ARow.value(0)); last > MinDateTime) {
                                       const QDate day = DateTimeToQDate(last);
                                       proposed = QDate(day.year(), day.month(), 1);
                                     }
                                   });
    // A proposed month outside the list is added and the names are rebuilt, so the indices of
    // months and monthNames stay aligned.
    if (!months.contains(proposed)) {
      months.append(proposed);
      std::sort(months.begin(), months.end(), std::greater<QDate>());
      monthNames.clear();
      for (const QDate& first : months) monthNames << locale.standaloneMonthName(first.month()) + u' ' + QString::number(first.year());
    }
    int month = int(months.indexOf(proposed));
    if (!messages.ChooseItem(title, GetText(QStringLiteral("IDS_RPTMONTH")), monthNames, month) || month < 0 || month >= months.size())
      return;
    FReportParameters.FromDate = QDateToDateTime(months[month]);
    // The end is the last day of the month at its day's end: the first day plus one month minus
    // one day, so a 30-day month gives day 30.
    FReportParameters.ToDate = EndOfTheDay(QDateToDateTime(months[month].addMonths(1).addDays(-1)));
  }
  ACanRun = true;
}

// ---- contract accounts

void TdmPluginNWMCalculations::ReportingPluginContractsExecute(TReportingPlugin*, int Number, TReportEngine& AEngine, int) {
  const TReportParameters& p = FReportParameters;
  const QVariant from = Bound(p.FromDate, StartOfTheDay);
  const QVariant to = Bound(p.ToDate, EndOfTheDay);
  // For 4001, query 0 gets the product and product type (Null when unset). Queries 1 to 3 and 10
  // take the whole period, 4 and 5 only its start, and 8 and 9 the company.
  if (Number == 4001) {
    AEngine.SetFilterValue(Number, 0, 0, IdOrNull(p.ProductDBID));
    AEngine.SetFilterValue(Number, 0, 1, IdOrNull(p.ProductTypeDBID));
    for (int query : {1, 2, 3}) {
      AEngine.SetFilterValue(Number, query, 1, from);
      AEngine.SetFilterValue(Number, query, 2, to);
    }
    AEngine.SetFilterValue(Number, 10, 1, from);
    AEngine.SetFilterValue(Number, 10, 2, to);
    AEngine.SetFilterValue(Number, 4, 1, from);
    AEngine.SetFilterValue(Number, 5, 1, from);
    TReportVariables& variables = AEngine.GetVariables(Number);
    variables[QStringLiteral("FROMDATE")] = DateVariable(p.FromDate);
    variables[QStringLiteral("TODATE")] = DateVariable(p.ToDate);
    const qint64 company = ReportCompanyID();
    AEngine.SetFilterValue(Number, 8, 0, company);
    AEngine.SetFilterValue(Number, 9, 0, company);
  } else if (Number == 4003) {
    // For 4003, query 0 gets the product, query 1 the booking account, and queries 2 and 3 the
    // company; other numbers set nothing.
    AEngine.SetFilterValue(Number, 0, 0, IdOrNull(p.ProductDBID));
    AEngine.SetFilterValue(Number, 1, 0, IdOrNull(p.ProductAccountDBID));
    const qint64 company = ReportCompanyID();
    AEngine.SetFilterValue(Number, 2, 0, company);
    AEngine.SetFilterValue(Number, 3, 0, company);
  }
}

void TdmPluginNWMCalculations::ReportingPluginContractsCustomOrder(TReportingPlugin*, int Number, TReportQuery& AReportQuery,
                                                                   QString& AOrderFields, TReportEngineData*) {
  // Applies only to 4001, and only when the template gives no order: queries "b", "c" and "d" are
  // sorted by valdate, then id.
  if (Number != 4001 || !AOrderFields.isEmpty()) return;
  for (const char* query : {"b", "c", "d"})
    if (AReportQuery.Identifier == QLatin1String(query)) AOrderFields = QStringLiteral("valdate,id");
}

// ---- persons

void TdmPluginNWMCalculations::ReportingPluginPersonsExecute(TReportingPlugin*, int Number, TReportEngine& AEngine, int) {
  const TReportParameters& p = FReportParameters;
  const QVariant from = Bound(p.FromDate, StartOfTheDay);
  const QVariant to = Bound(p.ToDate, EndOfTheDay);
  // Numbers other than 4000 and 4002 get no filters and no variables.
  if (Number != 4000 && Number != 4002) return;
  if (Number == 4000) {
    // The period start goes into filter 0 of these queries. The end goes into filter 1 of the same
    // queries, plus 20, 21, 5 and 13.
    for (int query : {1, 14, 23, 6, 7, 10}) AEngine.SetFilterValue(Number, query, 0, from);
    for (int query : {1, 14, 23, 20, 21, 5, 6, 7, 13, 10}) AEngine.SetFilterValue(Number, query, 1, to);
    // Queries 2 and 11 get the period start in filter 1.
    AEngine.SetFilterValue(Number, 2, 1, from);
    AEngine.SetFilterValue(Number, 11, 1, from);
    // Query 15 is widened to whole years, from the start year of FromDate to the end of ToDate's
    // year.
    AEngine.SetFilterValue(Number, 15, 0, Bound(p.FromDate, StartOfTheYear));
    AEngine.SetFilterValue(Number, 15, 1, Bound(p.ToDate, EndOfTheYear));
  } else {
    AEngine.SetFilterValue(Number, 4, 0, p.AddressID);  // unset: no person
    // An unset end gives Null here, not the MinDateTime that Bound would pass.
    AEngine.SetFilterValue(Number, 2, 1, p.ToDate <= MinDateTime ? QVariant() : to);
  }
  TReportVariables& variables = AEngine.GetVariables(Number);
  variables[QStringLiteral("FROMDATE")] = DateVariable(p.FromDate);
  variables[QStringLiteral("TODATE")] = DateVariable(p.ToDate);
  const qint64 company = ReportCompanyID();
  // The company goes into queries 3 and 4 for the statement and lists, and into 5 and 6 for the
  // downline.
  for (int query : Number == 4000 ? QList<int>{3, 4} : QList<int>{5, 6}) AEngine.SetFilterValue(Number, query, 0, company);
}

void TdmPluginNWMCalculations::ReportingPluginPersonsCustomFilter(TReportingPlugin*, int Number, TReportQuery& AReportQuery,
                                                                  TReportEngineData*) {
  // Applies only to template 4000, which statements and account lists share.
  if (Number != 4000) return;
  const TReportParameters& p = FReportParameters;
  if (AReportQuery.Identifier == u"a") {
    const TCatalogueSchema* schema = Database().Catalogue().FindSchema(AReportQuery.Schema);
    if (!schema) return;
    // The group's persons as the statement run reads them: assigned here or in the address module.
    if (p.AddressID >= 0) AReportQuery.Filters.AddFilter(schema->KeyField, p.AddressID);
    if (p.AddressAssignmentID >= 0) TdmPluginQVNWMMain::AddPersonAssignmentFilter(AReportQuery.Filters, p.AddressAssignmentID);
    if (p.DealerAssignmentID >= 0) TdmPluginQVNWMMain::AddPersonAssignmentFilter(AReportQuery.Filters, p.DealerAssignmentID);
    if (p.AddressID < 0 && p.AddressAssignmentID < 0 && p.DealerAssignmentID < 0 && dmPluginQVNWMMain)
      TdmPluginQVNWMMain::AddPersonAssignmentFilter(AReportQuery.Filters, dmPluginQVNWMMain->SellingPartnerAssignmentDBID());
  } else if (AReportQuery.Name == u"KontostandNeuStruct") {
    // Keeps bookings up to the end of ToDate's day, and only for addresses listed in
    // nwm_vpstruct_treedata as children of AddressID.
    if (p.ToDate > MinDateTime) AReportQuery.Filters.AddFilter(QStringLiteral("valdate"), EndOfTheDay(p.ToDate), qftLessEqual);
    AReportQuery.Filters
        .AddSubSelectFilter(QStringLiteral("adressid"), QStringLiteral("nwm_vpstruct_treedata"), QStringLiteral("childaddressid"))
        .AddFilter(QStringLiteral("addressid"), p.AddressID);
  }
}

void TdmPluginNWMCalculations::ReportingPluginPersonsCustomOrder(TReportingPlugin*, int Number, TReportQuery& AReportQuery,
                                                                 QString& AOrderFields, TReportEngineData*) {
  if (!AOrderFields.isEmpty()) return;  // an order the template gives is kept
  const QString& query = AReportQuery.Identifier;
  if (Number == 4000) {
    if (query == u"b") AOrderFields = QStringLiteral("productid,valdate,id");
    else if (query == u"g" || query == u"h") AOrderFields = QStringLiteral("productid,valdate");
  } else if (Number == 4002 && query == u"b") {
    AOrderFields = QStringLiteral("currencyid,pnumber");
  }
}

void TdmPluginNWMCalculations::ReportingPluginPersonsCustomRecordSet(TReportingPlugin*, int Number, TReportQuery& AReportQuery,
                                                                     TQVCustomRecordSet*& ARecordSet, int&, TReportEngineData*) {
  // Null lets the engine read its own query. Only the downline's query "a" takes DownlineRS, and
  // only when it is set.
  ARecordSet = nullptr;
  if (Number == 4002 && AReportQuery.Identifier == u"a" && FReportParameters.DownlineRS) ARecordSet = FReportParameters.DownlineRS;
}

// ---- contract lists and single contracts

void TdmPluginNWMCalculations::ReportingPluginContListsExecute(TReportingPlugin*, int, TReportEngine&, int) { TContractListReportRows::BeginRun(); }

void TdmPluginNWMCalculations::ReportingPluginContListsCustomFilter(TReportingPlugin*, int, TReportQuery& AReportQuery,
                                                                    TReportEngineData*) {
  // Without the main module, contract lists run without the global filters.
  if (dmPluginQVNWMMain) dmPluginQVNWMMain->ApplyReportGlobalFilters(AReportQuery);
}

// A run a list form started prints the form's contracts in its query "a" (_NWMContractListReport.h).
void TdmPluginNWMCalculations::ReportingPluginContListsCustomRecordSet(TReportingPlugin*, int, TReportQuery& AReportQuery,
                                                                       TQVCustomRecordSet*& ARecordSet, int&, TReportEngineData* AData) {
  ARecordSet = nullptr;
  // Without variables, query "a" reads its template query like the others.
  if (AReportQuery.Identifier == u"a" && AData && AData->HasVariables())
    ARecordSet = TContractListReportRows::Rows(AData->Variable(TContractListReportRows::Variable));
}

void TdmPluginNWMCalculations::ReportingPluginContractsSingleExecute(TReportingPlugin*, int Number, TReportEngine& AEngine, int) {
  // Only template 4902 gets the company id, in query 4.
  if (Number == 4902) AEngine.SetFilterValue(Number, 4, 0, ReportCompanyID());
}

void TdmPluginNWMCalculations::ReportingPluginContractsSingleCustomFilter(TReportingPlugin*, int, TReportQuery& AReportQuery,
                                                                          TReportEngineData* AReportEngineData) {
  // The id list restricts only query "a"; the global filters reach every query.
  if (AReportQuery.Identifier == u"a") AddIdListFilter(AReportQuery, AReportEngineData);
  if (dmPluginQVNWMMain) dmPluginQVNWMMain->ApplyReportGlobalFilters(AReportQuery);
}

void TdmPluginNWMCalculations::ReportingPluginContractsSingleCustomRecordSet(TReportingPlugin*, int, TReportQuery& AReportQuery,
                                                                             TQVCustomRecordSet*& ARecordSet, int& ARecNoOnly,
                                                                             TReportEngineData*) {
  ARecordSet = nullptr;
  // Query "a" reads the designer form's record set while PrintContractReport has it set, with the
  // chosen row number passed back in ARecNoOnly.
  if (AReportQuery.Identifier == u"a" && FReportParameters.SingelContractRecordSet) {
    ARecordSet = FReportParameters.SingelContractRecordSet;
    ARecNoOnly = FReportParameters.SingelContractRecNo;
  }
}

// ---- claims and premium invoices

void TdmPluginNWMCalculations::ReportingPluginClaimsCustomFilter(TReportingPlugin*, int Number, TReportQuery& AReportQuery,
                                                                 TReportEngineData* AReportEngineData) {
  if (Number != 4012) return;
  if (AReportQuery.Identifier == u"a") {
    AddIdListFilter(AReportQuery, AReportEngineData);
  } else if (AReportQuery.Name == u"Customer") {
    // The customer comes from the claim's customerid, else from the contract's; with neither, the
    // filter is id 0.
    qint64 id = DataSourceValue(AReportEngineData, QStringLiteral("Claim"), QStringLiteral("customerid"));
    if (id <= 0) id = DataSourceValue(AReportEngineData, QStringLiteral("Contract"), QStringLiteral("customerid"));
    AReportQuery.Filters.AddFilter(QStringLiteral("id"), id);
  } else if (AReportQuery.Name == u"Claimant") {
    // The claimant falls back to the claim's customer, then to the contract's. For example,
    // claimantid 0 with customerid 12 gives 12.
    qint64 id = DataSourceValue(AReportEngineData, QStringLiteral("Claim"), QStringLiteral("claimantid"));
    if (id <= 0) id = DataSourceValue(AReportEngineData, QStringLiteral("Claim"), QStringLiteral("customerid"));
    if (id <= 0) id = DataSourceValue(AReportEngineData, QStringLiteral("Contract"), QStringLiteral("customerid"));
    AReportQuery.Filters.AddFilter(QStringLiteral("id"), id);
  }
}

void TdmPluginNWMCalculations::ReportingPluginContractInvoicesCustomFilter(TReportingPlugin*, int Number, TReportQuery& AReportQuery,
                                                                           TReportEngineData* AReportEngineData) {
  // Only query "a" of template 4020 is limited to the delivery's ids.
  if (Number == 4020 && AReportQuery.Identifier == u"a") AddIdListFilter(AReportQuery, AReportEngineData);
}

// ---- a designer form's contract

bool TdmPluginNWMCalculations::PrintContractReport(TQVCustomRecordSet* ARecordSet, int RecNoOnly, const QString& ATemplateName) {
  // Returns false, without printing, when there is no record set or no single-contract source.
  if (!ARecordSet || !ReportingPluginContractsSingle) return false;
  const TCatalogueSchema* schema = Database().Catalogue().FindSchema(ARecordSet->SchemaName());
  // A schema without a report number has no template source of its own (never the one of every branch, "0").
  if (!schema || schema->ReportNumber <= 0) return false;
  // The template source identifier is the report number as text; for example, ReportNumber 7 looks
  // up "7".
  const TReportTemplateSource* templateSource = ReportingPluginContractsSingle->FindTemplateSource(QString::number(schema->ReportNumber));
  if (!templateSource) return false;
  // The guard clears the record set pointer on every exit after this point, including the false
  // return below and exceptions from RunReport, so later runs read their own queries.
  struct TClearRecordSet {
    TReportParameters& Parameters;
    ~TClearRecordSet() { Parameters.SingelContractRecordSet = nullptr; }  // the row number keeps its last value
  } clear{FReportParameters};
  // Set before FindActive and RunReport, so that ReportingPluginContractsSingleCustomRecordSet
  // sees it during the run.
  FReportParameters.SingelContractRecordSet = ARecordSet;
  FReportParameters.SingelContractRecNo = RecNoOnly;
  // With no active template of that name under this source and number, the method returns false
  // and prints nothing.
  if (!TReportTemplates::FindActive(Database(), ReportingPluginContractsSingle->Identifier(), templateSource->Number, ATemplateName)) return false;
  TReportRequest request;
  request.Source = ReportingPluginContractsSingle->Identifier();
  request.TemplateSource = templateSource->Identifier;
  request.TemplateName = ATemplateName;
  // Prints with the found template; true means the request was handed to RunReport.
  request.Action = raPrint;
  RunReport(Database(), request);
  return true;
}
