#pragma once
// Stored report templates ("report_templates"): rows per report source and template number, each with a
// name, an active flag and its design (JSON, docs/reporting.md). Template files carry the same as one
// JSON object: {"source": GUID, "number": N, "name": TEXT, "active": BOOL, "design": {...}}.
#include "host/reporting/ReportingExport.h"

#include "host/rtl/Guid.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

class TDatabase;

struct TReportTemplate {
  qint64 ID = -1;
  QString SourceID;
  int Number = 0;
  QString Name;
  bool Active = true;
  QJsonObject Design;
};

class NWM_REPORTING_EXPORT TReportTemplates {
public:
  // The templates of a source and number, in ascending id.
  static QList<TReportTemplate> List(TDatabase& ADatabase, const TGUID& ASource, int ANumber);
  // The first active template (AName empty), else the first active one of that name. Given a template
  // source's identifier, a template whose design names another template source ("templateSource": the
  // template sources of one number share their templates) is passed over; given a language, the first
  // template whose design has that "language" comes first, then one without a language, then any.
  static std::optional<TReportTemplate> FindActive(TDatabase& ADatabase, const TGUID& ASource, int ANumber,
                                                   const QString& AName = {}, const QString& ATemplateSource = {},
                                                   const QString& ALanguage = {});
  // The language a template is written in (its design's "language": "de", "en", ...; empty: none given).
  static QString Language(const TReportTemplate& ATemplate);
  // Whether the template serves the template source AIdentifier: it names none or that one in its design's
  // "templateSource" (the template sources of one number share their templates otherwise).
  static bool Serves(const TReportTemplate& ATemplate, const QString& AIdentifier);
  // Reads a template file and stores it (a template of the same source, number and name is replaced);
  // answers what it did. Raises Exception naming the file and the fault; nothing is stored then.
  static QString Import(TDatabase& ADatabase, const QString& AFileName);
  // Stores a template (inserted when its ID is below 1, else updated); answers its id.
  static qint64 Save(TDatabase& ADatabase, const TReportTemplate& ATemplate);
  // Raises Exception naming the first fault of a design (unknown keys are left alone).
  static void CheckDesign(const QJsonObject& ADesign);
};
