// The forex module's trades report: template source 4100 over the trades of a period and, optionally,
// one product type.
#include "trading/forex/_dmForexaMain.h"

#include "host/data/ClientSQL.h"
#include "host/framework/ClientPluginBase.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/MainInterface.h"

#include "host/rtl/Clock.h"

#include <QDate>

namespace {
// ReportingPluginExecute acts only for this template source number.
constexpr int TradesReport = 4100;

// A bound of the period: Null when there is no date, so that the template leaves its filter out.
QVariant Bound(TDateTime ADate, TDateTime (*AOf)(TDateTime)) { return ADate <= MinDateTime ? QVariant() : QVariant(AOf(ADate)); }
// The report variable takes only the day part; no date gives Null, as for the filter bounds.
QVariant DateVariable(TDateTime ADate) { return ADate <= MinDateTime ? QVariant() : QVariant(DateTimeToQDate(DateOf(ADate))); }
}  // namespace

void TdmForexaMain::SetUpReport() {
  IMainInterface* main = MainInterface();
  // The default period is the current month, taken from the host's clock when a main interface
  // exists.
  const TDateTime now = main ? main->Now() : Now();
  FRep_TradeFrom = StartOfTheMonth(now);
  FRep_TradeTo = EndOfTheMonth(now);
  FRep_TradeProductTypeDBID = -1;
  ReportingPlugin = std::make_unique<TReportingPlugin>(this, TGUID("{FE63B1D5-7646-4AB2-936A-1ACE0D472F59}"),
                                                       QStringLiteral("Devisen"), QStringLiteral("Forex"));
  ReportingPlugin->MissingEngineMessage = QStringLiteral("Requested reporting engine '%s' not found!");
  // The trades list prints what the trades form shows: that form's right (administrators while it has none).
  ReportingPlugin->ReadRight = TReportReadRight{Plugin()->ModuleGUID(), 0, QStringLiteral("TfrmForexa")};
  ReportingPlugin->RowsTable = QStringLiteral("forex_trades");
  // The template source's fourth argument is passed as "0".
  ReportingPlugin->AddTemplateSource(TradesReport, QStringLiteral("Handelsliste"), QStringLiteral("Trades"), QStringLiteral("0"));
  ReportingPlugin->OnExecute = [this](TReportingPlugin* ASender, int ANumber, TReportEngine& AEngine, int AAction) {
    ReportingPluginExecute(ASender, ANumber, AEngine, AAction);
  };
  ReportingPlugin->OnSetParameter = [this](TReportingPlugin*, const QString& AName, const QString& AValue, QString& AError) {
    return SetReportParameter(AName, AValue, AError);
  };
}

// Filter 0 takes the period and product type as values 0, 1 and 2. The From day is widened to its
// start and the To day to its end, so trades of the whole last day are included.
void TdmForexaMain::ReportingPluginExecute(TReportingPlugin*, int Number, TReportEngine& AEngine, int) {
  if (Number != TradesReport)
    return;
  TReportVariables& variables = AEngine.GetVariables(Number);
  AEngine.SetFilterValue(Number, 0, 0, Bound(FRep_TradeFrom, StartOfTheDay));
  variables[QStringLiteral("FROMDATE")] = DateVariable(FRep_TradeFrom);
  AEngine.SetFilterValue(Number, 0, 1, Bound(FRep_TradeTo, EndOfTheDay));
  variables[QStringLiteral("TODATE")] = DateVariable(FRep_TradeTo);
  // A negative id removes the product filter and leaves PRODNAME empty.
  if (FRep_TradeProductTypeDBID < 0) {
    AEngine.SetFilterValue(Number, 0, 2, QVariant());
    FGlobalRepProdName.clear();
  } else {
    AEngine.SetFilterValue(Number, 0, 2, FRep_TradeProductTypeDBID);
    // The product type's name (dbrtxtProdTypeDescr).
    TClientSQL productType(HostDatabaseRef(), QStringLiteral("nwm_producttypes"), csaSelect);
    productType.AddField(QStringLiteral("descr"));
    productType.Filters().AddFilter(QStringLiteral("id"), FRep_TradeProductTypeDBID);
    productType.Execute();
    // An id with no product-type row gives an empty name rather than an error.
    FGlobalRepProdName = productType.Rows().isEmpty() ? QString() : productType.Rows().first().value(0).toString();
  }
  variables[QStringLiteral("PRODNAME")] = FGlobalRepProdName;
}

bool TdmForexaMain::SetReportParameter(const QString& AName, const QString& AValue, QString& AError) {
  // Names are matched without regard to case, and a leading "FRep_" loses its first letter. For
  // example, "frep_tradeto" becomes "rep_tradeto", which matches Rep_TradeTo.
  const QString name = AName.startsWith(QLatin1String("FRep_"), Qt::CaseInsensitive) ? AName.mid(1) : AName;
  const QString value = AValue.trimmed();
  if (name.compare(QLatin1String("Rep_TradeProductTypeDBID"), Qt::CaseInsensitive) == 0) {
    bool ok = false;
    // Any whole number is accepted; the id is not checked against the product types.
    const qint64 id = value.toLongLong(&ok);
    if (!ok) {
      AError = QStringLiteral("\"%1\" is no whole number (an id; a negative one means every product type)").arg(AValue);
      return false;
    }
    FRep_TradeProductTypeDBID = id;
    return true;
  }
  TDateTime* date = nullptr;
  if (name.compare(QLatin1String("Rep_TradeFrom"), Qt::CaseInsensitive) == 0)
    date = &FRep_TradeFrom;
  else if (name.compare(QLatin1String("Rep_TradeTo"), Qt::CaseInsensitive) == 0)
    date = &FRep_TradeTo;
  if (!date) {
    AError = QStringLiteral("there is no report parameter \"%1\" (Rep_TradeFrom, Rep_TradeTo, Rep_TradeProductTypeDBID)").arg(AName);
    return false;
  }
  // An empty value stores MinDateTime, which Bound turns into a Null filter, so the report has no
  // bound on that side.
  if (value.isEmpty()) {
    *date = MinDateTime;
    return true;
  }
  // Only the ISO form YYYY-MM-DD is accepted.
  const QDate day = QDate::fromString(value, Qt::ISODate);
  if (!day.isValid()) {
    AError = QStringLiteral("\"%1\" is no date (YYYY-MM-DD; empty leaves it unset)").arg(AValue);
    return false;
  }
  *date = QDateToDateTime(day);
  return true;
}
