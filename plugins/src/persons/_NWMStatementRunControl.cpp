#include "_NWMStatementRunControl.h"

#include "_dmPluginNWMCalculations.h"
#include "_dmPluginQVNWMMain.h"

#include "host/calc/INWMStatementExport.h"
#include "host/data/CatalogueSchema.h"
#include "host/data/ClientSQL.h"
#include "host/data/QVRecordSet.h"
#include "host/modules/CRMDelivery.h"
#include "host/modules/CRMPlugin.h"
#include "host/dataimport/DataImportPlugin.h"
#include "host/framework/MainInterface.h"
#include "host/framework/ClientPluginBase.h"
#include "host/framework/UserRights.h"
#include "host/reporting/ReportRun.h"
#include "host/rtl/Clock.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Format.h"
#include "host/rtl/OwnerFiles.h"
#include "plugins/src/persons-ui/_NWMStatementRun.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <functional>
#include <optional>

namespace {

// A stop date at or before the open end stored by older data counts as none.
constexpr TDateTime OpenEndStopDate = -657433.0;
const QString PersonsSchema = QStringLiteral("adrivo_addresses_ass");
const QString Det = QStringLiteral("adrivo_addresses_det.");

// A person statement's summary line after the file's name, which starts it, and the captions of its
// extra columns.
struct TSummaryLine {
  QStringList Captions;
  QString Values;
};

// One recipient of a statement delivery: what its file call-back needs to make the statement.
class TContractDeliveryUserData : public TCRMDeliveryUserData {
public:
  qint64 FProductDBID = -1;  // contract statements
  TDateTime FFromDate = MinDateTime;
  TDateTime FToDate = MinDateTime;
  QString FFileName;         // without folder, with its extension
  QString FExtension;
  TShipFormat FShipFormat = sfReport;
  qint64 FAddressID = 0;     // person statements
  TPersonSummaryList* FPersonSummaryList = nullptr;  // cleared once the summary line is added
  qint64 FReportLanguageID = -1;
  TSummaryLine FSummary;     // the summary line's values, taken when the recipient was added
};

// One run: its request, its period and files, and what it reports back.
class TStatementRunner {
public:
  TStatementRunner(TdmPluginNWMCalculations& AEngine, const TStatementRunRequest& ARequest, TStatementRunResult& AResult)
      : FEngine(AEngine), FRequest(ARequest), FResult(AResult), FRun(Period(ARequest)),
        FDb(AEngine.DatabaseRef()), FStart(Now()) {
    IMainInterface* main = AEngine.MainInterface();
    FFormats = main ? main->FormatSettings() : TFormatSettings::Invariant();
  }

  // Answers false with the refusal text when the input cannot run.
  bool Check() {
    const bool periodOk = FRequest.Periodic ? FRequest.Month >= 1 && FRequest.Month <= 12 && FRequest.Year > 0
                                            : FRequest.From.isValid() && FRequest.To.isValid() && FRequest.From <= FRequest.To;
    if (!periodOk)
      return Refuse("IDS_FTD");
    if (FRequest.Kind == TStatementRunRequest::srkContracts && !FRequest.AllProducts && FRequest.ProductTypeID <= 0)
      return Refuse("IDS_NOPR");
    if (FRequest.Kind == TStatementRunRequest::srkPersons && (FRequest.PersonGroup < 0 || FRequest.PersonGroup > 2))
      return Refuse("IDS_NOPERT");
    if (FRequest.Folder.trimmed().isEmpty())
      return Refuse("IDS_NOFOLDER");
    return true;
  }

  void Run() {
    if (!dmPluginQVNWMMain)
      throw Exception(QStringLiteral("the persons module's data is not loaded"));
    const bool contracts = FRequest.Kind == TStatementRunRequest::srkContracts;
    try {
      if (FRequest.Deliver)
        contracts ? DeliverContracts() : DeliverPersons();
      else
        contracts ? RunContracts() : RunPersons();
    } catch (const TRunCancelled&) {
      FResult.Cancelled = true;
    } catch (const Exception& e) {
      Fail(e.Message());
    }
    FResult.Success = !FFailed && !FResult.Cancelled;
    const QString written = QString::number(FResult.Files.size());
    if (FResult.Cancelled) {
      FResult.Outcome = StatementRunText("IDS_STMTCANCEL", {written});
      Log(FResult.Outcome, ltWarning);
    } else if (!FResult.Success) {
      FResult.Outcome = StatementRunText("IDS_STMTFAIL", {FResult.Error});
      Log(FResult.Outcome, ltError);
    } else if (FResult.Files.isEmpty() && FResult.Skipped == 0) {
      // A run that wrote nothing says why, as a warning: it is no success to a clerk.
      FResult.Outcome = contracts ? WhyNoContractStatement() : WhyNoPersonStatement();
      Log(FResult.Outcome, ltWarning);
    } else {
      FResult.Outcome = FResult.Files.size() == 1 ? StatementRunText("IDS_STMTDONE1") : StatementRunText("IDS_STMTDONE", {written});
      Log(FResult.Outcome, ltInfo);
    }
  }

private:
  TdmPluginNWMCalculations& FEngine;
  const TStatementRunRequest& FRequest;
  TStatementRunResult& FResult;
  TNWMStatementRun FRun;
  TDatabase& FDb;
  TDateTime FStart;
  TFormatSettings FFormats;
  bool FFailed = false;
  // The statement being written, as the progress window shows it (a long report repaints it).
  QString FCaption;
  int FRow = 0;
  int FCount = 0;

  // The user ended the run.
  class TRunCancelled : public EAbort {};

  void CheckCancelled() const {
    if (FRequest.Cancelled && FRequest.Cancelled())
      throw TRunCancelled();
  }

  void Progress(const QString& ACaption, int ARow, int ACount) {
    FCaption = ACaption;
    FRow = ARow;
    FCount = ACount;
    CheckCancelled();
    FEngine.DoProgress(ACaption, ARow, ACount);
  }

  // While a statement is written: the progress window repaints (at most every 100 ms) and a cancel counts.
  void Step() {
    FEngine.DoProgress(FCaption, FRow, FCount);
    CheckCancelled();
  }

  static TNWMStatementRun::TPeriodChoice Period(const TStatementRunRequest& ARequest) {
    TNWMStatementRun::TPeriodChoice period;
    period.Periodic = ARequest.Periodic;
    period.Month = ARequest.Month;
    period.Year = ARequest.Year;
    period.From = ARequest.From;
    period.To = ARequest.To;
    return period;
  }

  bool Refuse(const char* AKey) {
    FResult.Refusal = StatementRunText(AKey);
    return false;
  }

  // The run's lines go to the engine's log event (the progress window) only: a statement run is no pass,
  // so nothing is stored in the calculation log.
  void Log(const QString& AMessage, TLogType AType) {
    FResult.Log << AMessage;
    if (FEngine.OnWriteLog)
      FEngine.OnWriteLog(&FEngine,
                         FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), Now(), TFormatSettings::Invariant()) + QStringLiteral(": ") + AMessage,
                         AType, cejNone, -1);
  }

  void Fail(const QString& AError) {
    if (!FFailed)
      FResult.Error = AError;
    FFailed = true;
  }

  // A statement that could not be written: named in the log, the run goes on and ends as failed.
  void StatementFailed(const QString& AOwner, const QString& AError) {
    Fail(StatementRunText("IDS_STMTERR", {AOwner, AError}));
    Log(StatementRunText("IDS_STMTERR", {AOwner, AError}), ltError);
  }

  QHash<QString, QString> CommonPlaceholders(const QString& ASource) const {
    return {{QStringLiteral("SOURCE"), ASource},
            {QStringLiteral("YEAR"), QString::number(FRun.StatementYear())},
            {QStringLiteral("MONTH"), QString::number(FRun.StatementMonth())},
            {QStringLiteral("DATE"), FormatDateTime(QStringLiteral("yyyy\"_\"mm\"_\"dd"), FStart, FFormats)},
            {QStringLiteral("TIME"), FormatDateTime(QStringLiteral("hh\"_\"nn\"_\"ss"), FStart, FFormats)}};
  }

  // The file of a statement below the chosen folder, its folder made; a path another statement of the
  // run took gets a number, with a warning naming both.
  QString StatementFile(const QString& ARelative, const QString& AExtension, const QString& AOwner) {
    QString first;
    const QString file = FRun.StatementFile(FRequest.Folder, ARelative, AExtension, AOwner, &first);
    if (!first.isEmpty())
      Log(StatementRunText("IDS_STMTDUP", {FileNameOf(ARelative) + AExtension, first, AOwner, file}), ltWarning);
    Log(StatementRunText("IDS_SVCONT", {file}), ltInfo);
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
      throw Exception(QStringLiteral("cannot make the folder '%1'").arg(QFileInfo(file).absolutePath()));
    return file;
  }

  void RunReport(TReportingPlugin* ASource, const QString& AFile) {
    if (!ASource)
      throw Exception(QStringLiteral("the statement reports are not available in this installation"));
    TReportRequest request;
    request.Source = ASource->Identifier();
    request.TemplateSource = QStringLiteral("0");
    request.TemplateName = FRequest.TemplateName;
    request.FileName = AFile;
    request.FormatSettings = FFormats;
    request.OnStep = [this] { Step(); };
    ::RunReport(FDb, request);
  }

  // The last part of a path below the chosen folder, as a file name.
  static QString FileNameOf(const QString& ARelative) {
    return TNWMStatementRun::CleanPathPart(ARelative.section(u'\\', -1).section(u'/', -1), true);
  }

  // A due contract as the runs name it.
  struct TContractItem {
    int Period = 0;
    qint64 ID = -1;
    QString Owner;     // the contract number, or its id
    QString Relative;  // its path below the chosen folder, placeholders replaced
  };

  // Every contract of a due ship period (of the product type, or all) whose stop date is none or not before
  // the period's start, in product-type order, with the engine's report parameters set; AVisit false stops.
  void ForEachDueContract(const std::function<bool(const TQVCustomRecordSet&, const TContractItem&)>& AVisit) {
    TdmPluginNWMCalculations::TReportParameters& report = FEngine.ReportParameters();
    for (int period = 1; period <= 5; ++period) {
      if (!FRun.IsShipPeriodDue(period))
        continue;
      TQVRecordSet products(FDb, QStringLiteral("nwm_products"));
      TDBSchemaFilters& filters = products.Filters();
      filters.AddFilter(QStringLiteral("shipperiodid"), period);
      filters.AddFilter(QStringLiteral("prtypeid"), FRequest.ProductTypeID).Active = !FRequest.AllProducts;
      filters.AddFilterGroup(qfgOpen);
      filters.AddFilter(QStringLiteral("stopdate"), OpenEndStopDate, qftLessEqual);
      filters.AddFilter(QStringLiteral("stopdate"), FRun.PeriodFrom(period), qftGreaterEqual, qflOr);
      filters.AddFilterGroup(qfgClose);
      products.AddOrder(QStringLiteral("prtypeid"));
      products.AddOrder(QStringLiteral("id"));
      products.Open();
      const int count = products.RecordCount();
      for (int row = 0; row < count; ++row) {
        products.SetRecNo(row);
        TContractItem item;
        item.Period = period;
        item.ID = products.AsInteger(QStringLiteral("id"));
        const QString number = products.AsString(QStringLiteral("pnumber"));
        item.Owner = number.isEmpty() ? QStringLiteral("#%1").arg(item.ID) : number;
        Progress(number, row, count);
        report.ProductDBID = item.ID;
        report.ProductTypeDBID = -1;
        report.FromDate = FRun.PeriodFrom(period);
        report.ToDate = FRun.PeriodTo(period);
        QHash<QString, QString> values = CommonPlaceholders(StatementRunText("IDS_CONTSRC"));
        values.insert(QStringLiteral("TYPE"), TNWMStatementRun::CleanPathPart(products.DisplayText(QStringLiteral("prtypeid")), true));
        values.insert(QStringLiteral("DISPATCHING"),
                      TNWMStatementRun::CleanPathPart(products.DisplayText(QStringLiteral("shiptypeid")), true));
        values.insert(QStringLiteral("NAME"), TNWMStatementRun::CleanPathPart(number, true));
        values.insert(QStringLiteral("CUSTOMER"), TNWMStatementRun::CleanPathPart(products.DisplayText(QStringLiteral("customerid")), true));
        item.Relative = TNWMStatementRun::ReplacePlaceholders(dmPluginQVNWMMain->ContractReportSavePath(), values);
        if (!AVisit(products, item))
          return;
      }
    }
  }

  void RunContracts() {
    ForEachDueContract([this](const TQVCustomRecordSet&, const TContractItem& AItem) {
      try {
        const QString file = StatementFile(AItem.Relative, QStringLiteral(".pdf"), AItem.Owner);
        RunReport(FEngine.ReportingPluginContracts.get(), file);
        FResult.Files << file;
      } catch (const TRunCancelled&) {
        throw;
      } catch (const Exception& e) {
        // A contract statement that fails ends the run; the files written stay.
        StatementFailed(AItem.Owner, e.Message());
        return false;
      }
      return true;
    });
  }

  QString GroupText() const {
    switch (FRequest.PersonGroup) {
    case 1:
      return StatementRunText("IDS_DLSRC");
    case 2:
      return StatementRunText("IDS_COMPSRC");
    default:
      return StatementRunText("IDS_VPSRC");
    }
  }

  // The company, else first name and name ("Mia Middle"), as a letter names its addressee.
  static QString PersonDisplayName(const TQVCustomRecordSet& APersons) {
    const QString company = APersons.AsString(Det + QStringLiteral("companyname"));
    if (!company.isEmpty())
      return company;
    return (APersons.AsString(Det + QStringLiteral("name")) + u' ' + APersons.AsString(Det + QStringLiteral("surname"))).trimmed();
  }

  void SetPersonFilters(TQVRecordSet& APersons, int APeriod) const {
    TDBSchemaFilters& filters = APersons.Filters();
    if (APeriod == 1) {
      // Persons without a ship period count as monthly.
      filters.AddFilterGroup(qfgOpen);
      filters.AddFilter(Det + QStringLiteral("shipperiodid"), APeriod);
      filters.AddFilter(Det + QStringLiteral("shipperiodid"), 0, qftLessEqual, qflOr);
      filters.AddFilterGroup(qfgClose);
    } else {
      filters.AddFilter(Det + QStringLiteral("shipperiodid"), APeriod);
    }
    switch (FRequest.PersonGroup) {
    case 0:
      filters.AddFilter(QStringLiteral("ptypeid"), dmPluginQVNWMMain->SellingPartnerAssignmentDBID());
      break;
    case 1:
      filters.AddFilter(QStringLiteral("ptypeid"), dmPluginQVNWMMain->HandlerAssignmentDBID());
      break;
    default:
      filters.AddFilter(QStringLiteral("adressid"), dmPluginQVNWMMain->CompanyDBID());
      break;
    }
    APersons.AddOrder(QStringLiteral("id"));
  }

  // The amounts of the person's bookings with a value date in [AFrom, ATo] (AFrom MinDateTime: no lower
  // bound; ABefore: before AFrom's day instead), only the payouts or all but them when APayouts says so.
  QList<double> Amounts(qint64 APerson, TDateTime AFrom, TDateTime ATo, std::optional<bool> APayouts, bool ABefore = false) const {
    TClientSQL rows(FDb, QStringLiteral("nwm_accountrecords"), csaSelect);
    rows.AddField(QStringLiteral("amount"));
    rows.Filters().AddFilter(QStringLiteral("adressid"), APerson);
    if (APayouts)
      rows.Filters().AddFilter(QStringLiteral("ispayout"), *APayouts);
    if (ABefore) {
      rows.Filters().AddFilter(QStringLiteral("valdate"), StartOfTheDay(AFrom), qftLess);
    } else {
      if (AFrom > MinDateTime)
        rows.Filters().AddFilter(QStringLiteral("valdate"), StartOfTheDay(AFrom), qftGreaterEqual);
      rows.Filters().AddFilter(QStringLiteral("valdate"), EndOfTheDay(ATo), qftLessEqual);
    }
    rows.Execute();
    QList<double> amounts;
    for (const QVariantList& row : rows.Rows())
      amounts << row[0].toDouble();
    return amounts;
  }

  // An amount in cents as the statement prints it (two decimals).
  static qint64 PrintedCents(double AAmount) {
    return qRound64(FormatFloat(QStringLiteral("0.00"), AAmount, TFormatSettings::Invariant()).toDouble() * 100);
  }

  static double Sum(const QList<double>& AAmounts) {
    double sum = 0;
    for (double amount : AAmounts)
      sum += amount;
    return sum;
  }

  // The figures of a person's statement as it prints them, in cents: the previous balance, the period's
  // bookings row by row, the payouts as paid, the new balance, and the rounding rest that makes them agree.
  struct TStatementFigures {
    qint64 Previous = 0, Commissions = 0, Rounding = 0, Payout = 0, New = 0;
  };

  TStatementFigures StatementFigures(qint64 APerson, TDateTime AFrom, TDateTime ATo) const {
    TStatementFigures figures;
    figures.Previous = PrintedCents(Sum(Amounts(APerson, AFrom, ATo, std::nullopt, true)));
    for (double amount : Amounts(APerson, AFrom, ATo, false))
      figures.Commissions += PrintedCents(amount);
    for (double amount : Amounts(APerson, AFrom, ATo, true))
      figures.Payout += PrintedCents(-amount);
    figures.New = PrintedCents(Sum(Amounts(APerson, MinDateTime, ATo, std::nullopt)));
    figures.Rounding = figures.New - figures.Previous - figures.Commissions + figures.Payout;
    return figures;
  }

  // The partner number (the address's customer number).
  QString PartnerNumber(qint64 APerson) const {
    TClientSQL rows(FDb, QStringLiteral("adresses"), csaSelect);
    rows.AddField(QStringLiteral("custnumber"));
    rows.Filters().AddFilter(QStringLiteral("id"), APerson);
    rows.Execute();
    return rows.Rows().isEmpty() ? QString() : rows.Rows().first().first().toString();
  }

  // A person statement's summary line (after the file's name, which starts it) and the captions of its
  // extra columns, from the person's row as it is now: the partner by name and number, the period, the
  // statement's figures as it prints them, then the person's statement settings.
  TSummaryLine SummaryLine(const TQVCustomRecordSet& APersons, qint64 APerson, TDateTime AFrom, TDateTime ATo) const {
    TSummaryLine line;
    const QString sep = QStringLiteral(";");
    const auto money = [this](qint64 ACents) { return FormatFloat(QStringLiteral("#,##0.00"), double(ACents) / 100, FFormats); };
    const TStatementFigures figures = StatementFigures(APerson, AFrom, ATo);
    // The partner's texts can be anything a clerk typed; the dates and figures are the run's own.
    const QStringList texts = {PersonDisplayName(APersons), PartnerNumber(APerson), APersons.DisplayText(Det + QStringLiteral("currencyid"))};
    const QStringList values = {DateToStr(AFrom, FFormats),   DateToStr(ATo, FFormats),   money(figures.Previous), money(figures.Commissions),
                                money(figures.Rounding),      money(figures.Payout),      money(figures.New)};
    for (const QString& value : texts)
      line.Values += sep + TPersonSummaryList::QuotedText(value);
    for (const QString& value : values)
      line.Values += sep + TPersonSummaryList::Quoted(value);
    // The person's statement settings; the address id, the names and the currency are there already.
    for (int i = 0; i < APersons.FieldCount(); ++i) {
      const TCatalogueField& field = APersons.Field(i);
      if (field.Type == TDbType::Blob)
        continue;
      static const QStringList shown = {QStringLiteral("id"), QStringLiteral("ptypeid"), QStringLiteral("adressid"),
                                        Det + QStringLiteral("currencyid"), Det + QStringLiteral("companyname"),
                                        Det + QStringLiteral("name"), Det + QStringLiteral("surname")};
      if (shown.contains(field.Name, Qt::CaseInsensitive))
        continue;
      line.Captions << TPersonSummaryList::ColumnCaption(field.Name, field.Caption.isEmpty() ? field.Name : field.Caption);
      const bool number = (field.Type == TDbType::Integer || field.Type == TDbType::Float || field.Type == TDbType::Id) && !field.IsLookup() &&
                          field.ValueList.isEmpty();
      const QString text = APersons.DisplayText(field.Name);
      line.Values += sep + (number ? TPersonSummaryList::Quoted(text) : TPersonSummaryList::QuotedText(text));
    }
    return line;
  }

  static void AddSummaryLine(TPersonSummaryList& ASummary, const QString& AFileName, const TSummaryLine& ALine) {
    ASummary.AddLine(ALine.Captions, TPersonSummaryList::QuotedText(AFileName) + ALine.Values);
  }

  // Whether any row of the schema meets the filters AFilter adds.
  bool AnyRow(const QString& ASchema, const std::function<void(TDBSchemaFilters&)>& AFilter) const {
    TQVRecordSet rows(FDb, ASchema);
    rows.SetSelectFields({QStringLiteral("id")});
    AFilter(rows.Filters());
    rows.SetLimit(1);
    rows.Open();
    return rows.RecordCount() > 0;
  }

  QString MonthText() const { return QStringLiteral("%1/%2").arg(FRun.StatementMonth()).arg(FRun.StatementYear()); }

  QList<QVariant> DueShipPeriods() const {
    QList<QVariant> due;
    for (int period = 1; period <= 5; ++period)
      if (FRun.IsShipPeriodDue(period))
        due << period;
    return due;
  }

  // Why a person run wrote nothing: no assignment for the group, nobody in it, nobody due, or a ship type
  // that writes nothing for everybody due.
  QString WhyNoPersonStatement() const {
    const QString group = GroupText();
    const qint64 key = FRequest.PersonGroup == 0   ? dmPluginQVNWMMain->SellingPartnerAssignmentDBID()
                       : FRequest.PersonGroup == 1 ? dmPluginQVNWMMain->HandlerAssignmentDBID()
                                                   : dmPluginQVNWMMain->CompanyDBID();
    if (key <= 0)
      return StatementRunText("IDS_STMTNOASS", {group});
    const QString field = FRequest.PersonGroup == 2 ? QStringLiteral("adressid") : QStringLiteral("ptypeid");
    if (!AnyRow(PersonsSchema, [&](TDBSchemaFilters& AFilters) { AFilters.AddFilter(field, key); }))
      return StatementRunText("IDS_STMTNOPERS", {group});
    const bool due = AnyRow(PersonsSchema, [&](TDBSchemaFilters& AFilters) {
      AFilters.AddFilter(field, key);
      AFilters.AddFilterGroup(qfgOpen);
      AFilters.AddFilter(Det + QStringLiteral("shipperiodid"), DueShipPeriods(), qftIn);
      AFilters.AddFilter(Det + QStringLiteral("shipperiodid"), 0, qftLessEqual, qflOr);  // none: monthly
      AFilters.AddFilterGroup(qfgClose);
    });
    return due ? StatementRunText("IDS_STMTNOSHIP") : StatementRunText("IDS_STMTNOTDUE", {group, MonthText()});
  }

  // Why a contract run wrote nothing: no contract (of the type), none with a ship period, none due this
  // month, or every due one ended before its period.
  QString WhyNoContractStatement() const {
    const auto ofType = [this](TDBSchemaFilters& AFilters) {
      if (!FRequest.AllProducts)
        AFilters.AddFilter(QStringLiteral("prtypeid"), FRequest.ProductTypeID);
    };
    const QString products = QStringLiteral("nwm_products");
    if (!AnyRow(products, ofType))
      return FRequest.AllProducts ? StatementRunText("IDS_STMTNOCONT")
                                  : StatementRunText("IDS_STMTNOCONTTP", {FEngine.GetProductTypeName(FRequest.ProductTypeID)});
    if (!AnyRow(products, [&](TDBSchemaFilters& AFilters) {
          ofType(AFilters);
          AFilters.AddFilter(QStringLiteral("shipperiodid"), QVariantList{1, 2, 3, 4, 5}, qftIn);
        }))
      return StatementRunText("IDS_STMTNOSP");
    if (!AnyRow(products, [&](TDBSchemaFilters& AFilters) {
          ofType(AFilters);
          AFilters.AddFilter(QStringLiteral("shipperiodid"), DueShipPeriods(), qftIn);
        }))
      return StatementRunText("IDS_STMTCNOTDUE", {MonthText()});
    return StatementRunText("IDS_STMTSTOPPED");
  }

  // Formats 1 and 3 through the engine's statement export, which writes a file whole or not at all.
  void ExportStatement(qint64 APerson, TDateTime AFrom, TDateTime ATo, TShipFormat AFormat, const QString& AFile) {
    IMainInterface* main = FEngine.MainInterface();
    void* found = nullptr;
    if (!main || !main->GetPluginInterface(INWMStatementExport::IID, &found))
      throw Exception(QStringLiteral("no loaded module writes account statements"));
    IntfPtr<INWMStatementExport> statements = IntfPtr<INWMStatementExport>::adopt(static_cast<INWMStatementExport*>(found));
    QString error;
    if (!statements->ExportStatement(APerson, AFrom, ATo, AFormat, AFile, error))
      throw Exception(error);
  }

  // A due person as the runs name him, with his ship settings.
  struct TPersonItem {
    int Period = 0;
    qint64 ID = -1;
    QString Owner;      // display name and id
    QString Relative;   // the statement's path below the chosen folder (no extension)
    QString Extension;
    TShipFormat Format = sfReport;
    int DeliveryType = 3;
    qint64 LanguageID = -1;
  };

  // Every person of the group with a due ship period, once per period, whose ship type writes a statement,
  // with the engine's report parameters set. An unknown ship format raises.
  void ForEachDuePerson(const std::function<void(const TQVCustomRecordSet&, const TPersonItem&)>& AVisit) {
    TdmPluginNWMCalculations::TReportParameters& report = FEngine.ReportParameters();
    const QString group = GroupText();
    for (int period = 1; period <= 5; ++period) {
      if (!FRun.IsShipPeriodDue(period))
        continue;
      TQVRecordSet persons(FDb, PersonsSchema);
      SetPersonFilters(persons, period);
      persons.Open();
      QSet<qint64> seen;  // an address of several assignments of the group is one person
      const int count = persons.RecordCount();
      for (int row = 0; row < count; ++row) {
        persons.SetRecNo(row);
        TPersonItem item;
        item.Period = period;
        item.ID = persons.AsInteger(QStringLiteral("id"));
        if (seen.contains(item.ID))
          continue;
        seen.insert(item.ID);
        QString formatData, exportExt;
        const qint64 shipType = persons.AsInteger(Det + QStringLiteral("shiptypeid"));
        if (shipType > 0 &&
            !FEngine.GetShipSettings(shipType, item.Format, formatData, item.DeliveryType, exportExt, item.LanguageID)) {
          item = TPersonItem{period, item.ID};
          formatData.clear();
          exportExt.clear();
        }
        if (item.Format == sfNone)
          continue;
        const QString name = PersonDisplayName(persons);
        item.Owner = QStringLiteral("%1 (%2)").arg(name.trimmed()).arg(item.ID);
        Progress(name, row, count);
        report.AddressID = item.ID;
        report.AddressAssignmentID = -1;
        report.DealerAssignmentID = -1;
        report.FromDate = FRun.PeriodFrom(period);
        report.ToDate = FRun.PeriodTo(period);
        QString folder = persons.AsString(Det + QStringLiteral("nwmsavedir"));
        if (folder.isEmpty())
          folder = formatData;
        if (folder.isEmpty())
          folder = dmPluginQVNWMMain->PersonReportSavePath();
        QHash<QString, QString> values = CommonPlaceholders(group);
        values.insert(QStringLiteral("TYPE"), QString());
        values.insert(QStringLiteral("DISPATCHING"),
                      TNWMStatementRun::CleanPathPart(persons.DisplayText(Det + QStringLiteral("shiptypeid")), true));
        values.insert(QStringLiteral("NAME"), TNWMStatementRun::CleanPathPart(name, true));
        values.insert(QStringLiteral("ID"), QString::number(item.ID));
        item.Relative = TNWMStatementRun::CleanPathPart(TNWMStatementRun::ReplacePlaceholders(folder, values), false);
        switch (item.Format) {
        case sfReport:
          item.Extension = exportExt.isEmpty() ? QStringLiteral(".pdf") : exportExt;
          if (!item.Extension.startsWith(u'.'))
            item.Extension.prepend(u'.');
          break;
        case sfFinanceXMLExport:
        case sfCommissionsQVXML:
          item.Extension = TdmPluginNWMCalculations::GetFileExtByShipFormat(item.Format);
          break;
        default:
          throw Exception(QStringLiteral("Unknown ShipFormat!"));
        }
        AVisit(persons, item);
      }
    }
  }

  // The statement of the person the report parameters name, into AFile.
  void WritePersonStatement(const TPersonItem& AItem, const QString& AFile) {
    const TdmPluginNWMCalculations::TReportParameters& report = FEngine.ReportParameters();
    if (AItem.Format == sfReport)
      RunReport(FEngine.ReportingPluginPersons.get(), AFile);
    else
      ExportStatement(AItem.ID, report.FromDate, report.ToDate, AItem.Format, AFile);
  }

  void RunPersons() {
    TPersonSummaryList summary;
    ForEachDuePerson([&](const TQVCustomRecordSet& APersons, const TPersonItem& AItem) {
      QString file;
      try {
        file = StatementFile(AItem.Relative, AItem.Extension, AItem.Owner);
        WritePersonStatement(AItem, file);
      } catch (const TRunCancelled&) {
        throw;
      } catch (const Exception& e) {
        // A person's statement that fails is named; the run goes on without its summary line.
        StatementFailed(AItem.Owner, e.Message());
        return;
      }
      FResult.Files << file;
      if (FRequest.Summary) {
        const TdmPluginNWMCalculations::TReportParameters& report = FEngine.ReportParameters();
        AddSummaryLine(summary, QFileInfo(file).fileName(), SummaryLine(APersons, AItem.ID, report.FromDate, report.ToDate));
      }
    });
    if (summary.Count() == 0)
      return;
    const QString file = QDir::cleanPath(QDir(FRequest.Folder).absolutePath() + u'/' + TNWMStatementRun::CleanPathPart(GroupText(), true) +
                                         u'/' + QStringLiteral("%1_%2.csv").arg(FRun.StatementYear()).arg(FRun.StatementMonth()));
    SaveSummary(summary, file);
  }

  void SaveSummary(TPersonSummaryList& ASummary, const QString& AFile) {
    Log(StatementRunText("IDS_SVCONTSUM", {AFile}), ltInfo);
    ASummary.Finalize();
    ASummary.SaveToFile(AFile);
    FResult.SummaryFile = AFile;
  }

  // Deliveries: each statement goes to its recipient through the CRM delivery, into the outbox (the chosen
  // folder); its file is made when the delivery asks for it.
  void Deliver(TCRMDelivery& ADelivery) {
    const TCRMDeliveryResult result = ADelivery.Execute(FRequest.Folder);
    const QDir outbox(FRequest.Folder);
    for (const TCRMDeliveryResult::TDelivered& delivered : result.Delivered)
      for (const QString& file : delivered.Files) {
        FResult.Files << file;
        const QString path = QDir::toNativeSeparators(outbox.filePath(QString::number(delivered.RecipientID) + u'/' + file));
        Log(StatementRunText("IDS_DELIVERED", {path}), ltInfo);
        if (delivered.ReplacedOn > 0)
          Log(StatementRunText("IDS_DLVREPLACED", {path, DateTimeToStr(delivered.ReplacedOn, FFormats)}), ltWarning);
      }
    FResult.Delivered = int(result.Delivered.size());
    FResult.Skipped = int(result.Skipped.size());
    for (const TCRMDeliveryResult::TLeftOut& failed : result.Failed)
      StatementFailed(QString::number(failed.RecipientID), failed.Reason);
  }

  void DeliverContracts() {
    TReportingPlugin* source = FEngine.ReportingPluginContracts.get();
    if (!source)
      throw Exception(QStringLiteral("the statement reports are not available in this installation"));
    const QString sourceID = source->Identifier().toString();
    TCRMDelivery delivery(sourceID, sourceID + QStringLiteral("exrepBtnContracts"));
    delivery.Identifier = QStringLiteral("exrepBtnContracts");
    delivery.Title = FRequest.AllProducts ? StatementRunText("IDS_DLVCONTALL")
                                          : StatementRunText("IDS_DLVCONTTP", {FEngine.GetProductTypeName(FRequest.ProductTypeID)});
    delivery.TemplateCaption = StatementRunText("IDS_DLVCONTTMPL");
    delivery.OnAddFile = [this, sourceID](TCRMDelivery& ADelivery, TCRMDeliveryRecipient& ARecipient) {
      Step();
      const auto& data = static_cast<const TContractDeliveryUserData&>(*ARecipient.UserData);
      TdmPluginNWMCalculations::TReportParameters& report = FEngine.ReportParameters();
      report.ProductDBID = data.FProductDBID;
      report.ProductTypeDBID = -1;
      report.FromDate = data.FFromDate;
      report.ToDate = data.FToDate;
      ADelivery.AddFileFromReport({sourceID, QStringLiteral("0"), {data.FProductDBID}, {}}, data.FFileName);
    };
    ForEachDueContract([&](const TQVCustomRecordSet& AProducts, const TContractItem& AItem) {
      auto data = std::make_unique<TContractDeliveryUserData>();
      data->FProductDBID = AItem.ID;
      data->FFromDate = FRun.PeriodFrom(AItem.Period);
      data->FToDate = FRun.PeriodTo(AItem.Period);
      data->FFileName = FileNameOf(AItem.Relative) + QStringLiteral(".pdf");
      TShipFormat format = sfReport;
      QString formatData, exportExt;
      int deliveryType = 3;
      const qint64 shipType = AProducts.AsInteger(QStringLiteral("shiptypeid"));
      if (shipType <= 0 || !FEngine.GetShipSettings(shipType, format, formatData, deliveryType, exportExt, data->FReportLanguageID))
        deliveryType = 3;
      const qint64 customer = AProducts.AsInteger(QStringLiteral("customerid"));
      if (customer <= 0)
        Log(StatementRunText("IDS_NOCUST", {AItem.Owner}), ltWarning);
      delivery.AddRecipient(customer, std::move(data), deliveryType, {AItem.ID}).Key =
          QString::number(AItem.ID) + u' ' + DeliveryKey(AItem.Period);
      return true;
    });
    Deliver(delivery);
  }

  void DeliverPersons() {
    TReportingPlugin* source = FEngine.ReportingPluginPersons.get();
    const QString sourceID = source ? source->Identifier().toString() : QString();
    TCRMDelivery delivery(sourceID, sourceID + QStringLiteral("exrepBtnPersons"));
    delivery.Identifier = QStringLiteral("exrepBtnPersons");
    delivery.Title = GroupText();
    delivery.TemplateCaption = StatementRunText("IDS_DLVPERTMPL");
    TPersonSummaryList summary;
    QTemporaryDir scratch;
    int files = 0;
    delivery.OnAddFile = [&](TCRMDelivery& ADelivery, TCRMDeliveryRecipient& ARecipient) {
      Step();
      auto& data = static_cast<TContractDeliveryUserData&>(*ARecipient.UserData);
      TdmPluginNWMCalculations::TReportParameters& report = FEngine.ReportParameters();
      report.AddressID = data.FAddressID;
      report.AddressAssignmentID = -1;
      report.DealerAssignmentID = -1;
      report.FromDate = data.FFromDate;
      report.ToDate = data.FToDate;
      if (data.FShipFormat == sfFinanceXMLExport || data.FShipFormat == sfCommissionsQVXML) {
        const QString temp = scratch.filePath(QStringLiteral("statement%1%2").arg(++files).arg(data.FExtension));
        ADelivery.AddTempFile(temp);
        ExportStatement(data.FAddressID, data.FFromDate, data.FToDate, data.FShipFormat, temp);
        ADelivery.AddFile(temp, data.FFileName);
      } else {
        if (sourceID.isEmpty())
          throw Exception(QStringLiteral("the statement reports are not available in this installation"));
        ADelivery.AddFileFromReport({sourceID, QStringLiteral("0"), {data.FAddressID}, {}}, data.FFileName);
      }
      if (data.FPersonSummaryList) {
        AddSummaryLine(*data.FPersonSummaryList, data.FFileName, data.FSummary);
        data.FPersonSummaryList = nullptr;
      }
    };
    ForEachDuePerson([&](const TQVCustomRecordSet& APersons, const TPersonItem& AItem) {
      auto data = std::make_unique<TContractDeliveryUserData>();
      data->FAddressID = AItem.ID;
      data->FFromDate = FRun.PeriodFrom(AItem.Period);
      data->FToDate = FRun.PeriodTo(AItem.Period);
      data->FShipFormat = AItem.Format;
      data->FExtension = AItem.Extension;
      data->FReportLanguageID = AItem.LanguageID;
      data->FFileName = FileNameOf(AItem.Relative) + AItem.Extension;
      // The summary's values as they are now: the person list is closed when the delivery asks for the file.
      if (FRequest.Summary) {
        data->FSummary = SummaryLine(APersons, AItem.ID, data->FFromDate, data->FToDate);
        data->FPersonSummaryList = &summary;
      }
      delivery.AddRecipient(AItem.ID, std::move(data), AItem.DeliveryType, {AItem.ID}).Key = DeliveryKey(AItem.Period);
    });
    // Every output is checked before the first statement goes out: a summary that cannot be written
    // afterwards would leave the statements delivered and the run failed, and its retry would deliver again.
    QString file;
    if (FRequest.Summary && !delivery.Recipients().empty() && FRequest.ChooseSummaryFile && FRequest.ChooseSummaryFile(file) &&
        !file.isEmpty())
      CheckSummaryFile(file);
    else
      file.clear();
    Deliver(delivery);
    if (summary.Count() == 0 || file.isEmpty())
      return;
    SaveSummary(summary, file);
  }

  // A statement delivered for a period replaces the one delivered before for the same period.
  QString DeliveryKey(int APeriod) const {
    return FormatDateTime(QStringLiteral("yyyy-mm-dd"), FRun.PeriodFrom(APeriod), TFormatSettings::Invariant()) + QStringLiteral("..") +
           FormatDateTime(QStringLiteral("yyyy-mm-dd"), FRun.PeriodTo(APeriod), TFormatSettings::Invariant());
  }

  // Raises when the summary could not be written at AFile (its folder made, a file beside it opened and
  // dropped, as the summary's own write does).
  static void CheckSummaryFile(const QString& AFile) {
    QString error;
    const QString folder = QFileInfo(AFile).absolutePath();
    if (!QDir().mkpath(folder))
      error = QStringLiteral("cannot make the folder \"%1\"").arg(folder);
    else if (QFileInfo(AFile).isDir())
      error = QStringLiteral("it is a folder");
    else if (QFileInfo(AFile).exists() && !QFileInfo(AFile).isFile() && !IsSymbolicLink(AFile))
      error = QStringLiteral("it is no plain file");  // a device takes the probe and may refuse the summary
    else {
      TWholeFileOutput probe(AFile);
      if (probe.Open(error))
        probe.Cancel();
    }
    if (!error.isEmpty())
      throw Exception(QStringLiteral("Cannot write the summary \"%1\": %2").arg(AFile, error));
  }
};

class TNWMStatementRunControl : public TUncountedInterfacedObject, public INWMStatementRunControl {
public:
  explicit TNWMStatementRunControl(TdmPluginNWMCalculations& AEngine) : FEngine(AEngine) {}

  // Statements are the calculation run form's: they take its right, as nwmhost statements does.
  // A delivery puts the statements into the outbox: the right every delivery takes, as nwmhost deliver does.
  QString MissingRight(const TStatementRunRequest& ARequest) const {
    const int right = TdmPluginQVNWMMain::FormRight(QStringLiteral("TfrmPluginNWMCalculations"));
    if (!TUserRights::Held(FEngine.Plugin()->ModuleGUID(), right))
      return TUserRights::MissingText(FEngine.Plugin()->ModuleGUID(), right);
    if (ARequest.Deliver && !TUserRights::Held(TCRMPlugin::ModuleGUID, TCRMPlugin::JournalRight))
      return TUserRights::MissingText(TCRMPlugin::ModuleGUID, TCRMPlugin::JournalRight);
    return QString();
  }

  QString CheckRequest(const TStatementRunRequest& ARequest) override {
    if (QString missing = MissingRight(ARequest); !missing.isEmpty())
      return missing;
    TStatementRunRequest request = ARequest;
    request.Folder = QStringLiteral(".");
    TStatementRunResult result;
    TStatementRunner(FEngine, request, result).Check();
    return result.Refusal;
  }

  TStatementRunResult RunStatements(const TStatementRunRequest& ARequest) override {
    TStatementRunResult result;
    if (result.Refusal = MissingRight(ARequest); !result.Refusal.isEmpty())
      return result;
    TStatementRunner runner(FEngine, ARequest, result);
    if (runner.Check())
      runner.Run();
    return result;
  }

  bool ExportPayouts(TDateTime AFrom, TDateTime ATo, const QString& AFileName, const QString& APartName, const QString& AMXCFileName,
                     QString& AErrorText) override {
    if (!dmPluginQVNWMMain) {
      AErrorText = QStringLiteral("the persons module's data is not loaded");
      return false;
    }
    if (!FEngine.UserHasRight(TDataImportPlugin::ModuleGUID, TDataImportPlugin::ExportRight, 0)) {
      AErrorText = QStringLiteral("the user may not export data");
      return false;
    }
    TDBSchemaFilters filters;
    filters.AddFilter(QStringLiteral("valdate"), StartOfTheDay(AFrom), qftGreaterEqual);
    filters.AddFilter(QStringLiteral("valdate"), EndOfTheDay(ATo), qftLessEqual);
    try {
      dmPluginQVNWMMain->ExportPayOutQVXML(&filters, AFileName, AMXCFileName, 0, APartName, nullptr);
    } catch (const Exception& e) {
      AErrorText = e.Message();
      return false;
    }
    return true;
  }

protected:
  bool GetInterface(const TGUID& iid, void** obj) override {
    return GetInterfaceOf<INWMStatementRunControl>(this, iid, obj) || TUncountedInterfacedObject::GetInterface(iid, obj);
  }

private:
  TdmPluginNWMCalculations& FEngine;
};

}  // namespace

std::unique_ptr<TUncountedInterfacedObject> NewStatementRunControl(TdmPluginNWMCalculations& AEngine) {
  return std::make_unique<TNWMStatementRunControl>(AEngine);
}

INWMStatementRunControl* AsStatementRunControl(TUncountedInterfacedObject* AControl) {
  return dynamic_cast<INWMStatementRunControl*>(AControl);
}
