#include "_NWMStatementRunControl.h"

#include "_dmPluginNWMCalculations.h"
#include "_dmPluginQVNWMMain.h"

#include "host/calc/INWMStatementExport.h"
#include "host/data/CatalogueSchema.h"
#include "host/data/QVRecordSet.h"
#include "host/dataimport/DataImportPlugin.h"
#include "host/framework/MainInterface.h"
#include "host/reporting/ReportRun.h"
#include "host/rtl/Clock.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Format.h"
#include "plugins/src/persons-ui/_NWMStatementRun.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace {

// A stop date at or before the open end stored by older data counts as none.
constexpr TDateTime OpenEndStopDate = -657433.0;
const QString PersonsSchema = QStringLiteral("adrivo_addresses_ass");
const QString Det = QStringLiteral("adrivo_addresses_det.");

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
    try {
      if (FRequest.Kind == TStatementRunRequest::srkContracts)
        RunContracts();
      else
        RunPersons();
    } catch (const Exception& e) {
      Fail(e.Message());
    }
    FResult.Success = !FFailed;
    if (FResult.Success)
      Log(StatementRunText("IDS_STMTDONE", {QString::number(FResult.Files.size())}), ltInfo);
    else
      Log(StatementRunText("IDS_STMTFAIL", {FResult.Error}), ltError);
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

  void Log(const QString& AMessage, TLogType AType) {
    FResult.Log << AMessage;
    FEngine.WriteLog(AMessage, AType);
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
      Log(StatementRunText("IDS_STMTDUP", {ARelative.section(u'\\', -1).section(u'/', -1) + AExtension, first, AOwner, file}), ltWarning);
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
    ::RunReport(FDb, request);
  }

  void RunContracts() {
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
        const QString number = products.AsString(QStringLiteral("pnumber"));
        FEngine.DoProgress(number, row, count);
        report.ProductDBID = products.AsInteger(QStringLiteral("id"));
        report.ProductTypeDBID = -1;
        report.FromDate = FRun.PeriodFrom(period);
        report.ToDate = FRun.PeriodTo(period);
        QHash<QString, QString> values = CommonPlaceholders(StatementRunText("IDS_CONTSRC"));
        values.insert(QStringLiteral("TYPE"), TNWMStatementRun::CleanPathPart(products.DisplayText(QStringLiteral("prtypeid")), true));
        values.insert(QStringLiteral("DISPATCHING"),
                      TNWMStatementRun::CleanPathPart(products.DisplayText(QStringLiteral("shiptypeid")), true));
        values.insert(QStringLiteral("NAME"), TNWMStatementRun::CleanPathPart(number, true));
        values.insert(QStringLiteral("CUSTOMER"), TNWMStatementRun::CleanPathPart(products.DisplayText(QStringLiteral("customerid")), true));
        const QString owner = number.isEmpty() ? QStringLiteral("#%1").arg(report.ProductDBID) : number;
        try {
          const QString relative = TNWMStatementRun::ReplacePlaceholders(dmPluginQVNWMMain->ContractReportSavePath(), values);
          const QString file = StatementFile(relative, QStringLiteral(".pdf"), owner);
          RunReport(FEngine.ReportingPluginContracts.get(), file);
          FResult.Files << file;
        } catch (const Exception& e) {
          // A contract statement that fails ends the run; the files written stay.
          StatementFailed(owner, e.Message());
          return;
        }
      }
    }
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

  static QString PersonDisplayName(const TQVCustomRecordSet& APersons) {
    const QString company = APersons.AsString(Det + QStringLiteral("companyname"));
    if (!company.isEmpty())
      return company;
    return APersons.AsString(Det + QStringLiteral("surname")) + u' ' + APersons.AsString(Det + QStringLiteral("name"));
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
      filters.AddFilter(QStringLiteral("ptypeid"), qint64(dmPluginQVNWMMain->HandlerAssignmentDBID()));
      break;
    default:
      filters.AddFilter(QStringLiteral("adressid"), dmPluginQVNWMMain->CompanyDBID());
      break;
    }
    APersons.AddOrder(QStringLiteral("id"));
  }

  // The person's balance up to ATo, and from AFrom on when given.
  double AccountSum(qint64 APerson, TDateTime AFrom, TDateTime ATo) const {
    TQVRecordSet sums(FDb, QStringLiteral("nwm_accountrecords_sum"));
    sums.SetSelectFields({QStringLiteral("amount")});
    sums.SetGroupFields({QStringLiteral("adressid")});
    sums.Filters().AddFilter(QStringLiteral("adressid"), APerson);
    if (AFrom > MinDateTime)
      sums.Filters().AddFilter(QStringLiteral("valdate"), StartOfTheDay(AFrom), qftGreaterEqual);
    sums.Filters().AddFilter(QStringLiteral("valdate"), EndOfTheDay(ATo), qftLessEqual);
    sums.Open();
    return sums.RecordCount() > 0 ? sums.AsFloat(QStringLiteral("amount")) : 0.0;
  }

  void AddSummaryLine(TPersonSummaryList& ASummary, const QString& AFile, const TQVCustomRecordSet& APersons, qint64 APerson,
                      TDateTime AFrom, TDateTime ATo) const {
    QStringList captions;
    QString extra;
    for (int i = 0; i < APersons.FieldCount(); ++i) {
      const TCatalogueField& field = APersons.Field(i);
      if (field.Type == TDbType::Blob || field.Name.compare(QLatin1String("ptypeid"), Qt::CaseInsensitive) == 0)
        continue;
      captions << (field.Caption.isEmpty() ? field.Name : field.Caption);
      extra += ASummary.FSumSep + TPersonSummaryList::Quoted(APersons.DisplayText(field.Name));
    }
    const QString money = QStringLiteral("#,##0.00");
    const QStringList values = {QFileInfo(AFile).fileName(),
                                FormatFloat(money, AccountSum(APerson, AFrom, ATo), FFormats),
                                FormatFloat(money, AccountSum(APerson, MinDateTime, ATo), FFormats),
                                APersons.DisplayText(Det + QStringLiteral("currencyid")),
                                DateToStr(AFrom, FFormats),
                                DateToStr(ATo, FFormats)};
    QStringList quoted;
    for (const QString& value : values)
      quoted << TPersonSummaryList::Quoted(value);
    ASummary.AddLine(captions, quoted.join(ASummary.FSumSep) + extra);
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

  void RunPersons() {
    TdmPluginNWMCalculations::TReportParameters& report = FEngine.ReportParameters();
    const QString group = GroupText();
    TPersonSummaryList summary;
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
        const qint64 person = persons.AsInteger(QStringLiteral("id"));
        if (seen.contains(person))
          continue;
        seen.insert(person);
        TShipFormat format = sfReport;
        QString formatData, exportExt;
        int deliveryType = 0;
        qint64 language = -1;
        const qint64 shipType = persons.AsInteger(Det + QStringLiteral("shiptypeid"));
        if (shipType > 0 && !FEngine.GetShipSettings(shipType, format, formatData, deliveryType, exportExt, language))
          format = sfReport, formatData.clear(), exportExt.clear();
        if (format == sfNone)
          continue;
        const QString name = PersonDisplayName(persons);
        const QString owner = QStringLiteral("%1 (%2)").arg(name.trimmed()).arg(person);
        FEngine.DoProgress(name, row, count);
        report.AddressID = person;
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
        values.insert(QStringLiteral("ID"), QString::number(person));
        const QString relative = TNWMStatementRun::CleanPathPart(TNWMStatementRun::ReplacePlaceholders(folder, values), false);
        QString extension;
        switch (format) {
        case sfReport:
          extension = exportExt.isEmpty() ? QStringLiteral(".pdf") : exportExt;
          if (!extension.startsWith(u'.'))
            extension.prepend(u'.');
          break;
        case sfFinanceXMLExport:
        case sfCommissionsQVXML:
          extension = TdmPluginNWMCalculations::GetFileExtByShipFormat(format);
          break;
        default:
          throw Exception(QStringLiteral("Unknown ShipFormat!"));
        }
        QString file;
        try {
          file = StatementFile(relative, extension, owner);
          if (format == sfReport)
            RunReport(FEngine.ReportingPluginPersons.get(), file);
          else
            ExportStatement(person, report.FromDate, report.ToDate, format, file);
        } catch (const Exception& e) {
          // A person's statement that fails is named; the run goes on without its summary line.
          StatementFailed(owner, e.Message());
          continue;
        }
        FResult.Files << file;
        if (FRequest.Summary)
          AddSummaryLine(summary, file, persons, person, report.FromDate, report.ToDate);
      }
    }
    if (summary.Count() == 0)
      return;
    const QString file = QDir::cleanPath(QDir(FRequest.Folder).absolutePath() + u'/' + TNWMStatementRun::CleanPathPart(group, true) + u'/' +
                                         QStringLiteral("%1_%2.csv").arg(FRun.StatementYear()).arg(FRun.StatementMonth()));
    Log(StatementRunText("IDS_SVCONTSUM", {file}), ltInfo);
    summary.Finalize();
    summary.SaveToFile(file);
    FResult.SummaryFile = file;
  }
};

class TNWMStatementRunControl : public TUncountedInterfacedObject, public INWMStatementRunControl {
public:
  explicit TNWMStatementRunControl(TdmPluginNWMCalculations& AEngine) : FEngine(AEngine) {}

  QString CheckRequest(const TStatementRunRequest& ARequest) override {
    TStatementRunRequest request = ARequest;
    request.Folder = QStringLiteral(".");
    TStatementRunResult result;
    TStatementRunner(FEngine, request, result).Check();
    return result.Refusal;
  }

  TStatementRunResult RunStatements(const TStatementRunRequest& ARequest) override {
    TStatementRunResult result;
    TStatementRunner runner(FEngine, ARequest, result);
    if (runner.Check())
      runner.Run();
    return result;
  }

  bool ExportPayouts(TDateTime AFrom, TDateTime ATo, const QString& AFileName, const QString& APartName, QString& AErrorText) override {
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
      dmPluginQVNWMMain->ExportPayOutQVXML(&filters, AFileName, QString(), 0, APartName, nullptr);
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
