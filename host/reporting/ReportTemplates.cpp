/*
 * Reads, checks, stores and imports the report templates kept in the "report_templates" table.
 * List loads the rows of one source and number through a record set, and Read turns each row into
 * a template whose design text is parsed as JSON. FindActive filters those templates by active
 * flag, name and template source and ranks them by language. CheckDesign walks a design's queries,
 * links and nested bands and raises on the first fault. Import reads a size-bounded file, checks
 * its fields and design, then either replaces the same-named template or inserts a new one through
 * Save.
 */
#include "host/reporting/ReportTemplates.h"

#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/data/QVRecordSet.h"
#include "host/rtl/BoundedRead.h"
#include "host/rtl/Exceptions.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

const QString Table = QStringLiteral("report_templates");
// The filter operators a design may use; a filter's "op" is compared in lower case, so "LIKE" or
// "In" also pass.
const QStringList Operators{QStringLiteral("="), QStringLiteral("<>"), QStringLiteral("<"), QStringLiteral(">="),
                            QStringLiteral("<="), QStringLiteral(">"), QStringLiteral("like"), QStringLiteral("in")};

TReportTemplate Read(const TQVCustomRecordSet& ARs) {
  TReportTemplate t;
  t.ID = ARs.AsInteger(QStringLiteral("id"));
  t.SourceID = ARs.AsString(QStringLiteral("sourceid"));
  t.Number = int(ARs.AsInteger(QStringLiteral("number")));
  t.Name = ARs.AsString(QStringLiteral("name"));
  t.Active = ARs.AsBoolean(QStringLiteral("active"));
  // A design text that is no JSON object yields an empty design here instead of an error, since
  // the parsed document is taken as an object unchecked.
  t.Design = QJsonDocument::fromJson(ARs.AsString(QStringLiteral("design")).toUtf8()).object();
  return t;
}

// A query's filters, or a sub-select's (which hold no sub-select of their own).
void CheckFilters(const QJsonArray& AFilters, const QString& AWhere, bool ASubSelect = false) {
  for (int f = 0; f < AFilters.size(); ++f) {
    const QJsonObject filter = AFilters[f].toObject();
    // Filters are numbered from one in messages, e.g. the second filter of the third query reads
    // "query 3, filter 2".
    const QString where = QStringLiteral("%1, filter %2").arg(AWhere).arg(f + 1);
    if (filter.value(QLatin1String("field")).toString().isEmpty()) throw Exception(QStringLiteral("%1 names no field").arg(where));
    // A filter without "op" counts as "=".
    const QString op = filter.value(QLatin1String("op")).toString(QStringLiteral("="));
    if (!Operators.contains(op.toLower()))
      throw Exception(QStringLiteral("%1: unknown operator \"%2\" (%3)").arg(where, op, Operators.join(u' ')));
    if (!filter.contains(QLatin1String("select"))) continue;
    const QJsonObject select = filter.value(QLatin1String("select")).toObject();
    // A sub-select is allowed only in a top-level filter, under "in" and with a schema; the
    // recursive call below passes ASubSelect true, so a sub-select nested in one throws here.
    if (ASubSelect || op.toLower() != u"in" || select.value(QLatin1String("schema")).toString().isEmpty())
      throw Exception(QStringLiteral("%1: a sub-select needs the operator \"in\" and a \"schema\", and holds no sub-select").arg(where));
    CheckFilters(select.value(QLatin1String("filters")).toArray(), where + QStringLiteral(", sub-select"), true);
  }
}

void CheckBands(const QJsonArray& ABands, const QString& APath) {
  for (int i = 0; i < ABands.size(); ++i) {
    const QString where = QStringLiteral("%1 %2").arg(APath).arg(i + 1);
    const QJsonObject band = ABands[i].toObject();
    // A text block (free text lines, a recipient's address) needs no query: it prints once.
    const bool block = band.contains(QLatin1String("text")) || band.value(QLatin1String("address")).toBool();
    // A band entry that is no object, or a plain band without a query, is reported as naming no
    // query.
    if (!ABands[i].isObject() || (!block && band.value(QLatin1String("query")).toString().isEmpty()))
      throw Exception(QStringLiteral("%1 names no query").arg(where));
    if (band.contains(QLatin1String("text")) && !band.value(QLatin1String("text")).isArray())
      throw Exception(QStringLiteral("%1: \"text\" is not a list of lines").arg(where));
    // Of the two block kinds only the address block needs a query, because its lines are read from
    // a row.
    if (band.value(QLatin1String("address")).toBool() && band.value(QLatin1String("query")).toString().isEmpty())
      throw Exception(QStringLiteral("%1: an address block names no query").arg(where));
    const QJsonArray columns = band.value(QLatin1String("columns")).toArray();
    // Text and address blocks may have no columns; a plain band needs at least one.
    if (columns.isEmpty() && !block) throw Exception(QStringLiteral("%1 has no columns").arg(where));
    for (int c = 0; c < columns.size(); ++c)
      if (columns[c].toObject().value(QLatin1String("field")).toString().isEmpty() && !columns[c].toObject().contains(QLatin1String("text")))
        throw Exception(QStringLiteral("%1, column %2 names no field").arg(where).arg(c + 1));
    // Nested bands are checked the same way with a growing path, e.g. "band 2, band 1".
    CheckBands(band.value(QLatin1String("bands")).toArray(), where + QStringLiteral(", band"));
  }
}

}  // namespace

QList<TReportTemplate> TReportTemplates::List(TDatabase& ADatabase, const TGUID& ASource, int ANumber) {
  TQVRecordSet rs(ADatabase, Table);
  rs.Filters().AddFilter(QStringLiteral("sourceid"), ASource.toString());
  rs.Filters().AddFilter(QStringLiteral("number"), ANumber);
  // Ordering by id makes FindActive's ties go to the oldest template.
  rs.AddOrder(QStringLiteral("id"));
  rs.Open();
  QList<TReportTemplate> templates;
  for (rs.First(); !rs.Eof(); rs.Next()) templates.append(Read(rs));
  return templates;
}

bool TReportTemplates::Serves(const TReportTemplate& ATemplate, const QString& AIdentifier) {
  const QString own = ATemplate.Design.value(QLatin1String("templateSource")).toString();
  // A template that names no template source serves every one.
  return own.isEmpty() || own == AIdentifier;
}

QString TReportTemplates::Language(const TReportTemplate& ATemplate) {
  return ATemplate.Design.value(QLatin1String("language")).toString();
}

std::optional<TReportTemplate> TReportTemplates::FindActive(TDatabase& ADatabase, const TGUID& ASource, int ANumber,
                                                            const QString& AName, const QString& ATemplateSource,
                                                            const QString& ALanguage) {
  std::optional<TReportTemplate> chosen;
  // The start rank 3 lies above every real rank (0 to 2), so the first template that passes is
  // always taken; a later one replaces it only with a strictly lower rank, so ties keep the lowest
  // id.
  int chosenRank = 3;
  for (const TReportTemplate& t : List(ADatabase, ASource, ANumber)) {
    if (!t.Active || (!AName.isEmpty() && t.Name != AName)) continue;
    if (!ATemplateSource.isEmpty() && !Serves(t, ATemplateSource)) continue;
    const QString language = Language(t);
    // Rank 0: no language asked or an exact match; 1: the template names none; 2: another
    // language. E.g. asking "en" over templates "de", "" and "en" gives ranks 2, 1, 0, and the
    // third is chosen.
    const int rank = ALanguage.isEmpty() || language == ALanguage ? 0 : language.isEmpty() ? 1 : 2;
    if (rank < chosenRank) {
      chosen = t;
      chosenRank = rank;
    }
  }
  return chosen;
}

void TReportTemplates::CheckDesign(const QJsonObject& ADesign) {
  const QJsonArray queries = ADesign.value(QLatin1String("queries")).toArray();
  for (int i = 0; i < queries.size(); ++i) {
    const QJsonObject q = queries[i].toObject();
    const QString where = QStringLiteral("query %1").arg(i + 1);
    // A query must carry an id or a name; an entry that is no object fails here too.
    if (!queries[i].isObject() || (q.value(QLatin1String("name")).toString().isEmpty() && q.value(QLatin1String("id")).toString().isEmpty()))
      throw Exception(QStringLiteral("%1 has neither id nor name").arg(where));
    CheckFilters(q.value(QLatin1String("filters")).toArray(), where);
    // Only the colon in "master" is checked, not that the named query or field exists.
    for (const QJsonValue& link : q.value(QLatin1String("links")).toArray())
      if (link.toObject().value(QLatin1String("field")).toString().isEmpty() ||
          !link.toObject().value(QLatin1String("master")).toString().contains(u':'))
        throw Exception(QStringLiteral("%1: a link needs \"field\" and \"master\" as \"query:field\"").arg(where));
  }
  CheckBands(ADesign.value(QLatin1String("bands")).toArray(), QStringLiteral("band"));
}

qint64 TReportTemplates::Save(TDatabase& ADatabase, const TReportTemplate& ATemplate) {
  // An ID above 0 updates that row; otherwise a row is inserted and Execute's result is answered
  // as the new id.
  TClientSQL sql(ADatabase, Table, ATemplate.ID > 0 ? csaUpdate : csaInsert);
  sql.AddField(QStringLiteral("sourceid"), ATemplate.SourceID);
  sql.AddField(QStringLiteral("number"), ATemplate.Number);
  sql.AddField(QStringLiteral("name"), ATemplate.Name);
  sql.AddField(QStringLiteral("active"), ATemplate.Active);
  // The design is stored as indented JSON text, which Read parses back.
  sql.AddField(QStringLiteral("design"), QString::fromUtf8(QJsonDocument(ATemplate.Design).toJson(QJsonDocument::Indented)));
  if (ATemplate.ID > 0) {
    sql.Filters().AddFilter(QStringLiteral("id"), ATemplate.ID);
    sql.Execute();
    return ATemplate.ID;
  }
  return sql.Execute();
}

namespace {
// 16 << 20 is 16,777,216 bytes (16 MiB), the largest template file Import reads.
constexpr qint64 MaxTemplateBytes = qint64(16) << 20;  // a template file
}  // namespace

QString TReportTemplates::Import(TDatabase& ADatabase, const QString& AFileName) {
  QByteArray text;
  QString cause;
  // When the file cannot be read within that limit, the reason ReadRegularFile gives is put into
  // the message.
  if (!ReadRegularFile(AFileName, MaxTemplateBytes, text, cause))
    throw Exception(QStringLiteral("%1: cannot read the file (%2)").arg(AFileName, cause));
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(text, &error);
  if (error.error != QJsonParseError::NoError)
    throw Exception(QStringLiteral("%1: not a JSON template (%2 at offset %3)").arg(AFileName, error.errorString()).arg(error.offset));
  // A document that parses but is an array yields an empty object here, so it then fails on
  // "source".
  const QJsonObject o = document.object();
  TReportTemplate t;
  bool guid = false;
  const TGUID source = TGUID::fromString(o.value(QLatin1String("source")).toString(), &guid);
  if (!guid) throw Exception(QStringLiteral("%1: \"source\" is not a report source's identifier (a GUID)").arg(AFileName));
  t.SourceID = source.toString();
  // A missing or non-whole "number" reads as 0 and is refused.
  t.Number = o.value(QLatin1String("number")).toInt(0);
  if (t.Number <= 0) throw Exception(QStringLiteral("%1: \"number\" is not a template number").arg(AFileName));
  t.Name = o.value(QLatin1String("name")).toString().trimmed();
  if (t.Name.isEmpty()) throw Exception(QStringLiteral("%1: the template has no \"name\"").arg(AFileName));
  // Without "active" the imported template is active.
  t.Active = o.value(QLatin1String("active")).toBool(true);
  t.Design = o.value(QLatin1String("design")).toObject();
  // Design faults are raised again with the file name in front, before anything is stored.
  try {
    CheckDesign(t.Design);
  } catch (const Exception& e) {
    throw Exception(QStringLiteral("%1: design: %2").arg(AFileName, e.Message()));
  }
  // Replacement matches on the exact name within the same source and number; the first such row by
  // id takes the new content and keeps its id.
  for (const TReportTemplate& old : List(ADatabase, source, t.Number))
    if (old.Name == t.Name) {
      t.ID = old.ID;
      Save(ADatabase, t);
      return QStringLiteral("template \"%1\" (%2, number %3) replaced, id %4").arg(t.Name, t.SourceID).arg(t.Number).arg(t.ID);
    }
  const qint64 id = Save(ADatabase, t);
  return QStringLiteral("template \"%1\" (%2, number %3) imported, id %4").arg(t.Name, t.SourceID).arg(t.Number).arg(id);
}
