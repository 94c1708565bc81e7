#pragma once
// TReportingPlugin: a module's report source. It offers template sources (number, caption, identifier)
// whose templates the host stores, and answers the report engine's questions while a template runs: its
// execute event before the queries open (filter values by position, report variables), then per query the
// filter, order and record-set events. Declared sources are found by their identifier; a source and the
// report items of its numbers go with the accessor.
#include "host/reporting/ReportItems.h"
#include "host/reporting/ReportingExport.h"

#include "host/data/SchemaFilters.h"
#include "host/rtl/Guid.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>

class TQVCustomRecordSet;
class TReportRun;

// Report actions. Print (5) prints at once, without a dialog.
enum TReportAction {
  raShow = 1,        // preview
  raPrintDialog = 2, // print after the printer dialog
  raPrintTo = 3,     // print to a chosen printer
  raSaveToFile = 4,
  raPrint = 5,
};
// The action's verb in ALanguage (empty: the active language).
NWM_REPORTING_EXPORT QString ReportActionName(int AAction, const QString& ALanguage = {});
// A language code's name ("de": "Deutsch" / "German") in AInLanguage (empty: the active language).
NWM_REPORTING_EXPORT QString ReportLanguageName(const QString& ALanguage, const QString& AInLanguage = {});

enum class TReportFormat { Pdf, Csv };

// A template filter by position: a condition on a field with a value; a Null value leaves it out. With a
// sub-select schema the field is compared with SubField of that schema's rows that meet SubFilters (each a
// condition of its own; a Null value leaves it out).
struct TReportFilterSlot {
  QString Field;
  TQVFilterType Type = qftEqual;
  QVariant Value;
  QString SubSchema;
  QString SubField;
  QList<TReportFilterSlot> SubFilters;
};

// One query of a running report.
class NWM_REPORTING_EXPORT TReportQuery {
public:
  QString Identifier;  // "a" for the main query
  QString Name;
  QString Caption;
  QString Schema;
  QList<TReportFilterSlot> FilterSlots;  // the template's filters, by position
  TDBSchemaFilters Filters;              // conditions that sources and modules add
  QString OrderFields;
  QList<TReportLink> Links;              // a detail query: linked to its master's current row
  QStringList Fields;                    // fields to read; empty: every field

  bool IsDetail() const { return !Links.isEmpty(); }
  QString MasterName() const { return Links.isEmpty() ? QString() : Links.first().MasterName(); }
};

// The run's report variables (per template number, created when first asked for).
using TReportVariables = QVariantMap;

// What a running report hands its source's events: its variables and the current row of each query.
class NWM_REPORTING_EXPORT TReportEngineData {
public:
  explicit TReportEngineData(TReportRun& ARun) : FRun(ARun) {}
  bool HasVariables() const;
  QVariant Variable(const QString& AName) const;
  // Whether the run carries the variable: a delivery's id list is there, whatever it holds.
  bool HasIdList(const QString& AName = QStringLiteral("DLV_CONTENT_IDLIST")) const;
  // The ids of a delivery's id list in the variable (comma text or a list of ids); empty when unset, empty,
  // or holding an entry that is no 64-bit whole number (such a list keeps no row).
  QList<qint64> IdList(const QString& AName = QStringLiteral("DLV_CONTENT_IDLIST")) const;
  // A field of another query's current row as an id (0 when the query or row is missing).
  qint64 GetDataSourceRealValue(const QString& AQueryName, const QString& AField) const;
  TReportRun& Run() const { return FRun; }

private:
  TReportRun& FRun;
};

// The engine operations a source's execute event uses.
class NWM_REPORTING_EXPORT TReportEngine {
public:
  explicit TReportEngine(TReportRun& ARun) : FRun(ARun) {}
  // Sets filter AFilter of query AQuery of template ANumber (positions from 0); false when out of range.
  bool SetFilterValue(int ANumber, int AQuery, int AFilter, const QVariant& AValue);
  // The variables of template ANumber, created when missing.
  TReportVariables& GetVariables(int ANumber);
  void SetVariable(int ANumber, const QString& AName, const QVariant& AValue) { GetVariables(ANumber)[AName] = AValue; }

private:
  TReportRun& FRun;
};

struct TReportTemplateSource {
  int Number = 0;
  QString Caption;     // German
  QString CaptionEn;
  QString Identifier;  // "0", "1", ...
  // The caption in the active language (German, else English).
  QString ActiveCaption() const;
  int Icon = -1;
  bool Statistic = false;
};

// A report source's read right: a right of a module (Right > 0), or the right of one of the module's forms
// as the form manager registers it (FormClass; a form registered without a right, or not at all, leaves
// the source to administrators).
struct TReportReadRight {
  TGUID Module;
  int Right = 0;
  QString FormClass;
};

class NWM_REPORTING_EXPORT TReportingPlugin {
public:
  // AOwner: the declaring data module; its sources and report-item datasets go when the accessor goes.
  TReportingPlugin(TReportOwner AOwner, const TGUID& AIdentifier, const QString& ACaption, const QString& ACaptionEn = {});
  ~TReportingPlugin();
  TReportingPlugin(const TReportingPlugin&) = delete;
  TReportingPlugin& operator=(const TReportingPlugin&) = delete;

  const TGUID& Identifier() const { return FIdentifier; }
  QString Caption(const QString& ALanguage = {}) const;
  QString MissingEngineMessage = QStringLiteral("Requested reporting engine '%s' not found!");

  // Adds a template source and declares the report item of its number.
  TReportTemplateSource& AddTemplateSource(int ANumber, const QString& ACaption, const QString& ACaptionEn,
                                           const QString& AIdentifier, int AIcon = -1, bool AStatistic = false);
  const QList<TReportTemplateSource>& TemplateSources() const { return FTemplateSources; }
  const TReportTemplateSource* FindTemplateSource(const QString& AIdentifier) const;
  void ClearTemplateSources();

  // Whether the host's reporting module runs; it does whenever this host does (AShowMessage is for
  // hosts that tell the user).
  bool IsAvailable(bool AShowMessage = false) const;

  // The report items this source's modules extend.
  TReportItem* GetReportItem(int ANumber) const { return TReportItems::Find(ANumber); }
  TReportOwner Owner() const { return FOwner; }

  std::function<void(TReportingPlugin* Sender, int Number, TReportEngine& AEngine, int Action)> OnExecute;
  std::function<void(TReportingPlugin* Sender, int Number, TReportQuery& AReportQuery, TReportEngineData* AReportEngineData)>
      OnCustomFilter;
  std::function<void(TReportingPlugin* Sender, int Number, TReportQuery& AReportQuery, QString& AOrderFields,
                     TReportEngineData* AReportInstanceData)>
      OnCustomOrder;
  std::function<void(TReportingPlugin* Sender, int Number, TReportQuery& AReportQuery, TQVCustomRecordSet*& ARecordSet,
                     int& ARecNoOnly, TReportEngineData* AReportInstanceData)>
      OnCustomRecordSet;
  // Report parameters of the source's data module, set by name before a run (nwmhost report --param):
  // answers false with AError for an unknown name or a value that does not fit.
  std::function<bool(TReportingPlugin* Sender, const QString& AName, const QString& AValue, QString& AError)> OnSetParameter;
  // A run from the client's report menu, where no form has set the source's parameters: the source asks
  // the user for what the template needs (a partner, a period) and sets it, or says what to choose and
  // answers ACanRun false (nothing runs).
  std::function<void(TReportingPlugin* Sender, const TReportTemplateSource& ATemplateSource, bool& ACanRun)> OnPrepareMenuRun;
  // Whether a run of the template source reads every row rather than the caller's (asked after the read
  // right, before anything is read): for a document whose rows are the user's own by definition, which
  // must print as it was delivered to him (a partner's own statement of account).
  std::function<bool(TReportingPlugin* Sender, const TReportTemplateSource& ATemplateSource)> OnReadsEveryRow;
  // Who may read the source's rows, declared with the source: the right of the command or form that
  // shows the same money. A source that declares none is read by administrators only.
  std::optional<TReportReadRight> ReadRight;
  // The table whose row filters its rows take, declared with the source (its rows are that table's, or
  // follow its rows: "nwm_products" for contract lists and contract accounts, "crm_actions" for the journal):
  // every row the source prints is one of that table's the user sees, or belongs to one.
  QString RowsTable;
  // Whether the current user may run the source's templates: the refusal (the missing right, by
  // TUserRights::MissingText, in the active language), or empty. Asked before every run (a command, a
  // form's button, a delivery, the client's report menu), before anything is read.
  QString ReadRefusal() const;

  // Every declared source, in declaration order; a source by identifier (nullptr when none).
  static QList<TReportingPlugin*> Sources();
  static TReportingPlugin* FindSource(const TGUID& AIdentifier);

private:
  TReportOwner FOwner;
  TGUID FIdentifier;
  QString FCaption;
  QString FCaptionEn;
  QList<TReportTemplateSource> FTemplateSources;
};
