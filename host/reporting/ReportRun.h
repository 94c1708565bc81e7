#pragma once
// One run of a report template: the template's queries and its report item's datasets, filled and
// ordered through the source's events, read in the caller's access scope, laid out in bands and written
// as PDF or CSV. A run touches no widget, so it may render on a worker thread; print and preview belong
// to the desktop client, which installs a print handler.
//
//   TReportRequest request;
//   request.Source = TGUID::fromString("{...}");   // the module's report source
//   request.TemplateSource = "0";                  // identifier of its template source
//   request.Variables["DLV_CONTENT_IDLIST"] = "12,13";
//   request.FileName = "/tmp/out/contracts.pdf";   // the format follows the extension (.pdf, .csv)
//   TReportResult result = RunReport(database, request);
#include "host/reporting/ReportTemplates.h"
#include "host/reporting/ReportingPlugin.h"

#include "host/data/AccessScope.h"
#include "host/rtl/Format.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QPagedPaintDevice;
class TDatabase;
class TQVCustomRecordSet;

struct TReportRequest {
  TGUID Source;
  QString TemplateSource;   // identifier of the template source ("0", ...)
  QString TemplateName;     // empty: the first active template
  QVariantMap Variables;    // run variables ("DATALANGUAGE", "DLV_CONTENT_IDLIST" as comma text or id list, ...)
  int Action = raSaveToFile;
  QString FileName;         // for saving: the format's extension is added when the name has none
  std::optional<TReportFormat> Format;  // default: by the file's extension, else PDF
  std::optional<TFormatSettings> FormatSettings;  // default: by the host's language (en: English, else German)
  // Called now and then while the report reads and lays out its rows and draws its pages: a progress
  // display repaints here, and an exception it raises (a cancel) ends the run without a file.
  std::function<void()> OnStep;
};

struct TReportResult {
  QString FileName;
  int Pages = 0;
  int Rows = 0;  // data rows of every band
  QStringList MoreFiles;  // a CSV's further tables, one file each (FILE-2.csv, ...)
};

// One laid-out line of a report.
struct TReportLine {
  enum TKind { Title, Header, Row, Sum, Text };  // Text: a line of a text or address block (one cell)
  TKind Kind = Row;
  int Band = -1;   // index into the run's band layouts
  int Level = 0;   // nesting depth of the band
  QStringList Cells;
  QList<bool> Numbers;  // per cell: a formatted number or date (else text)
  int Indent = 0;  // a tree band's row: its depth below the tree's root
};

struct TReportBandLayout {
  QString Query;
  QStringList Captions;
  QList<double> Widths;         // relative widths
  QList<bool> RightAligned;
  int Level = 0;
  QString SumCaption;  // the sum line's first cell; a top band's sum line with one is a row of its CSV table
};

class NWM_REPORTING_EXPORT TReportRun {
public:
  // Captures the calling thread's access scope: the run reads as its caller reads, on any thread.
  TReportRun(TDatabase& ADatabase, TReportingPlugin& ASource, const TReportTemplateSource& ATemplateSource,
             TReportTemplate ATemplate, QVariantMap AVariables, TFormatSettings AFormatSettings, int AAction = raSaveToFile);
  ~TReportRun();
  TReportRun(const TReportRun&) = delete;
  TReportRun& operator=(const TReportRun&) = delete;

  // Runs the source's events and the queries and lays the report out (once).
  void Execute();
  // See TReportRequest::OnStep.
  void SetOnStep(std::function<void()> AOnStep) { FOnStep = std::move(AOnStep); }
  TReportResult SaveToFile(const QString& AFileName, TReportFormat AFormat);
  // Paints the laid-out report on a paged device (a PDF writer, a printer); answers the pages.
  int Paint(QPagedPaintDevice& ADevice);
  // The rows as CSV tables, one per top band with its detail bands: one header row of their captions,
  // then a row per detail row (its masters' cells in front; a master without details stands alone).
  // Titles and sums are left out. Cells are separated by ";" where the decimal separator is ",", else ",".
  QStringList CsvTables();
  QString Csv() { return CsvTables().value(0); }

  const QList<TReportLine>& Lines() const { return FLines; }
  const QList<TReportBandLayout>& Bands() const { return FBands; }
  int Rows() const { return FRows; }
  int Number() const { return FTemplateSource.Number; }
  int Action() const { return FAction; }
  const TReportTemplate& Template() const { return FTemplate; }
  QString Title() const;

  // Engine operations and engine data (see TReportEngine, TReportEngineData).
  bool SetFilterValue(int ANumber, int AQuery, int AFilter, const QVariant& AValue);
  TReportVariables& Variables(int ANumber);
  bool HasVariables() const;
  QVariant Variable(const QString& AName) const;
  // Whether the variable holds a value (a delivery's id list, however it reads).
  bool HasIdList(const QString& AName) const;
  // The ids of the variable (comma text or a list); empty when it is unset or empty, and when any entry is
  // no 64-bit whole number, so that a spoilt list keeps no row.
  QList<qint64> IdList(const QString& AName) const;
  QVariant CurrentValue(const QString& AQueryName, const QString& AField) const;
  // The queries in position order (after Execute: as the events left them).
  const QList<TReportQuery>& Queries() const { return FQueries; }

private:
  void BuildQueries();
  void OpenTopQueries();
  void LayoutBands();
  std::unique_ptr<TQVCustomRecordSet> OpenQuery(int AIndex, TQVCustomRecordSet*& AExternal, int& ARecNoOnly);
  int IndexOfQuery(const QString& AName) const;
  // The rows of a record set a source handed over that the run's reader may not see.
  QSet<int> HiddenRows(TQVCustomRecordSet& ASet) const;
  bool IsHiddenRow(const QString& AQueryName, const TQVCustomRecordSet& ARs) const;
  TQVCustomRecordSet* OpenForCurrentMaster(const QString& AQueryName);
  QString FormatValue(const TQVCustomRecordSet& ARs, const class QJsonObject& AColumn) const;
  bool IsNumberColumn(const TQVCustomRecordSet& ARs, const class QJsonObject& AColumn) const;
  // A field's value as printed: amounts and dates in the run's formats, a look-up field's text when ADisplay.
  QString FieldText(const TQVCustomRecordSet& ARs, const QString& AField, const QString& AFormat, bool ADisplay) const;
  // The record set whose current row a column or text reads for "Query.field" (a detail read for its
  // master's current row); nullptr when the query is missing or has no visible current row.
  TQVCustomRecordSet* CurrentSet(const QString& AQueryName) const;
  // The details of a query (and theirs) read for an earlier row of it are read again when next asked for.
  void ForgetDetailsOf(const TReportQuery& AMaster);
  // The sum of a field over a query's rows (a detail's for its master's current row); with ADecimals
  // 0 or more, the sum of the values each as printed with that many decimal places, in units of the last
  // place (what a reader adding up the printed rows gets).
  double SumOf(const QString& AQueryName, const QString& AField, int ADecimals = -1);
  // An amount expression ("sum:Q.f - rowsum:Q.f + ..."): each term as printed with ADecimals places, the
  // result exact in units of the last place; false when the text is no such expression.
  bool ExpressionUnits(const QString& AText, int ADecimals, qint64& AUnits) const;
  // The postal address of an address row: company, name, street, postcode and town (empty lines left out).
  QStringList AddressLines(const TQVCustomRecordSet& ARs) const;
  QString Expand(const QString& AText, int APage = 0, int APages = 0) const;
  QVariant Resolve(const QVariant& AValue) const;

  void Step() const {
    if (FOnStep) FOnStep();
  }

  TDatabase& FDb;
  std::function<void()> FOnStep;
  TReportingPlugin& FSource;
  TReportTemplateSource FTemplateSource;
  TReportTemplate FTemplate;
  QHash<int, TReportVariables> FVariables;
  TFormatSettings FFormat;
  int FAction;
  TAccessScope FScope;
  bool FExecuted = false;
  QList<TReportQuery> FQueries;
  QHash<QString, std::shared_ptr<TQVCustomRecordSet>> FOpen;      // by query name: read rows
  QHash<QString, int> FRecNoOnly;                                 // by query name: the one row a source handed
  QHash<QString, TQVCustomRecordSet*> FCurrent;                   // by query name: the set whose row is current
  QHash<QString, QSet<int>> FHiddenRows;                          // by query name: handed rows left out
  QList<std::shared_ptr<TQVCustomRecordSet>> FPeeked;             // details read for a source before their band
  QSet<int> FOpening;                                             // queries being read for a source
  int FRows = 0;
  QList<TReportBandLayout> FBands;
  QList<TReportLine> FLines;
};

// Finds the source, its template source and template, runs it and carries out the action: saving writes
// the file; print and preview go to the installed print handler. Raises Exception naming what is
// missing (source, template source, template) or the action no handler carries out.
NWM_REPORTING_EXPORT TReportResult RunReport(TDatabase& ADatabase, const TReportRequest& ARequest);
// A delivery's report into AOutFile: the report source ASource (a GUID text), its template source
// ATemplateSource, the variables given and "DLV_CONTENT_IDLIST" (the ids, comma-separated) unless given.
// Raises for a source that is no GUID and for a failed run.
NWM_REPORTING_EXPORT void RunDeliveryReport(TDatabase& ADatabase, const QString& ASource, const QString& ATemplateSource,
                                            const QVariantMap& AVariables, const QList<qint64>& AIDs, const QString& AOutFile);

// The desktop client's print and preview; without one, actions other than saving fail naming themselves.
using TReportPrintHandler = std::function<void(TReportRun& ARun, int AAction)>;
NWM_REPORTING_EXPORT void SetReportPrintHandler(TReportPrintHandler AHandler);

// The format an output file name asks for (".csv": CSV, else PDF) and a name with its extension.
NWM_REPORTING_EXPORT TReportFormat ReportFormatOf(const QString& AFileName);
NWM_REPORTING_EXPORT QString ReportFileName(const QString& AFileName, TReportFormat AFormat);
