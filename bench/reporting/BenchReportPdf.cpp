// Statements into PDF: N runs of a statement template (a person's 40 contracts with customer names, dates
// and a premium sum, a page header with variables and page numbers) against QPdfWriter drawing the same
// texts on the same pages, N times. Reported: the time of the runs, the ratio to the plain drawing in the
// same run, and the growth against half the statements (linear is 2). Times are the fastest of three.
// SQLite (a file) always; PostgreSQL when NWM_TEST_PG_URL names a server. NWM_BENCH_SHORT=1 runs a
// seconds-long size; NWM_BENCH_STATEMENTS sets the full size (default 20, then doubled).
#include "bench/BenchSupport.h"
#include "TestDatabase.h"

#include "host/reporting/ReportRun.h"

#include "host/data/ClientSQL.h"
#include "host/data/ScopedTransaction.h"
#include "host/rtl/DateTime.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <map>

namespace {

const bool Short = qEnvironmentVariableIntValue("NWM_BENCH_SHORT") == 1;
// Only the exact value 1 selects the short size; unset, 0 or any other value keeps the full size.
const int ContractsPerPerson = 40;
// With 5 persons of 40 contracts each, Generate inserts 205 address rows and 200 contract rows,
// and statement i reports persons[i % 5], so every statement has 40 rows whatever the size.
const int Persons = 5;
const QStringList Catalogues = {QStringLiteral("host/modules/catalogue/addresses.json"), QStringLiteral("plugins/src/persons/data/catalogue.json"),
                                QStringLiteral("plugins/src/persons/data/calculation.json"),
                                QStringLiteral("host/reporting/catalogue/reporting.json")};
// Its string form becomes the template's SourceID, which ties the saved template to the source
// created in RunOnce.
const TGUID Source = TGUID::fromString(QStringLiteral("{9E1D7B3C-40A2-4F6E-8B5D-2C7A0F1E3D49}"));

// The filter on ownerid against ${PERSON} limits a statement to one person's contracts, ordered by
// pnumber, and the "sum" column adds up coastnet.
const char* const Statement = R"({
  "title": "Statement ${STATEMENT}",
  "page": {"header": ["Statement of account", "Person ${PERSON}"], "footer": ["Page ${PAGE} of ${PAGES}"]},
  "queries": [{"id": "a", "name": "Contract", "schema": "nwm_products_allfields", "order": "pnumber",
               "fields": ["id", "pnumber", "customerid", "startdate", "coastnet", "ownerid"],
               "filters": [{"field": "ownerid", "op": "=", "value": "${PERSON}"}]}],
  "bands": [{"query": "Contract", "columns": [{"field": "pnumber", "caption": "Contract", "width": 2},
                                              {"field": "customerid", "caption": "Customer", "display": true, "width": 3},
                                              {"field": "startdate", "caption": "Start", "width": 2},
                                              {"field": "coastnet", "caption": "Premium", "sum": true, "width": 2}]}]
})";

// qEnvironmentVariableIntValue gives 0 when the variable is unset or not a number, so those cases
// and negative values fall back to 20.
int FullSize() {
  const int statements = qEnvironmentVariableIntValue("NWM_BENCH_STATEMENTS");
  return statements > 0 ? statements : 20;
}

// Each map entry becomes one field of a single insert, and Generate keeps the returned value as
// the new row's key.
qint64 Insert(TDatabase& ADb, const QString& ATable, const QVariantMap& AValues) {
  TClientSQL sql(ADb, ATable, csaInsert);
  for (auto it = AValues.begin(); it != AValues.end(); ++it) sql.AddField(it.key(), it.value());
  return sql.Execute();
}

QList<qint64> Generate(TDatabase& ADb) {
  // All 405 inserts run in one scoped transaction, which is committed once after the last insert.
  TScopedTransaction scope(ADb);
  QList<qint64> persons;
  for (int p = 0; p < Persons; ++p) {
    const qint64 person = Insert(ADb, "adresses", {{"name", QStringLiteral("Person %1").arg(p)}});
    persons << person;
    for (int c = 0; c < ContractsPerPerson; ++c) {
      const qint64 customer = Insert(ADb, "adresses", {{"name", QStringLiteral("Customer %1-%2").arg(p).arg(c)}});
      // The three-digit padding makes the text order match c: p=1, c=7 gives "K-1-007". The months
      // cycle through 1..12 (c=13 gives February), and the premiums 100..139 add up to 4780 for
      // each person.
      Insert(ADb, "nwm_products", {{"pnumber", QStringLiteral("K-%1-%2").arg(p).arg(c, 3, 10, QLatin1Char('0'))}, {"customerid", customer},
                                   {"ownerid", person}, {"startdate", EncodeDate(2020, 1 + c % 12, 1)}, {"coastnet", 100.0 + c}});
    }
  }
  scope.Commit();
  return persons;
}

// The same texts drawn plainly: header, column captions, rows, sum line and footer, one page per statement.
void DrawPlain(const QString& AFile, const QList<QStringList>& ALines) {
  QPdfWriter writer(AFile);
  writer.setResolution(300);
  writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 12, 12, 12), QPageLayout::Millimeter));
  QPainter painter(&writer);
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPointSizeF(8.5);
  painter.setFont(font);
  // The metrics are taken against the writer, so the row height is in 300-dpi device units, as are
  // the rectangles.
  const double height = QFontMetricsF(font, &writer).height() * 1.35;
  const double width = writer.width();
  double y = 0;
  for (const QStringList& line : ALines) {
    double x = 0;
    for (const QString& cell : line) {
      // The cells of a line share the page width equally, so a row of four cells gets width/4 each
      // and a one-cell header line gets the whole width.
      painter.drawText(QRectF(x, y, width / line.size(), height), Qt::AlignLeft | Qt::AlignVCenter, cell);
      x += width / line.size();
    }
    y += height;
  }
}

struct TFigures {
  double ReportSeconds = 0;
  double PlainSeconds = 0;
};

// Each call builds a fresh database and template, so the generation and the warm run stay outside
// the three timed rounds.
TFigures RunOnce(bool APostgres, int AStatements) {
  const QByteArray saved = qgetenv("NWM_TEST_PG_URL");
  // The URL is removed only while TestDatabase is constructed, so that it picks SQLite, and the
  // saved value is put back right after.
  if (!APostgres) qunsetenv("NWM_TEST_PG_URL");
  TestDatabase testDb(Catalogues);
  qputenv("NWM_TEST_PG_URL", saved);
  const QList<qint64> persons = Generate(testDb.db());
  TReportingPlugin source(nullptr, Source, QStringLiteral("Bench"));
  // The number 8001 matches the template saved below, and the runs use the source's first template
  // source.
  source.AddTemplateSource(8001, QStringLiteral("Kontoauszug"), QStringLiteral("Statement"), QStringLiteral("0"));
  TReportTemplate statement;
  statement.SourceID = Source.toString();
  statement.Number = 8001;
  statement.Name = QStringLiteral("Statement");
  statement.Design = QJsonDocument::fromJson(Statement).object();
  TReportTemplates::Save(testDb.db(), statement);
  QTemporaryDir dir;
  // Only a call with ATexts collects texts: the two header lines, the run's lines and a one-page
  // footer. The timed rounds pass nullptr, so collecting never adds to their time.
  const auto runReports = [&](QList<QList<QStringList>>* ATexts) {
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < AStatements; ++i) {
      TReportRun run(testDb.db(), source, source.TemplateSources().first(), statement,
                     {{QStringLiteral("PERSON"), persons[i % Persons]}, {QStringLiteral("STATEMENT"), i}}, TFormatSettings::German());
      // Each round writes s0.pdf, s1.pdf and so on again in the same temporary directory.
      run.SaveToFile(dir.filePath(QStringLiteral("s%1.pdf").arg(i)), TReportFormat::Pdf);
      if (ATexts) {
        QList<QStringList> lines{{QStringLiteral("Statement of account")}, {QStringLiteral("Person %1").arg(persons[i % Persons])}};
        for (const TReportLine& line : run.Lines()) lines << line.Cells;
        lines << QStringList{QStringLiteral("Page 1 of 1")};
        ATexts->append(lines);
      }
    }
    return timer.nsecsElapsed() / 1e9;
  };
  QList<QList<QStringList>> texts;
  runReports(&texts);  // warm: first reads after the generation are slow, and the texts for the plain drawing
  TFigures figures;
  for (int round = 0; round < 3; ++round) {
    const double seconds = runReports(nullptr);
    // Round 0 sets the figure and later rounds keep the minimum.
    figures.ReportSeconds = round == 0 ? seconds : std::min(figures.ReportSeconds, seconds);
    QElapsedTimer timer;
    timer.start();
    // texts[i] comes from the warm run of the same statement index, so each plain file holds the
    // texts of the matching report.
    for (int i = 0; i < AStatements; ++i) DrawPlain(dir.filePath(QStringLiteral("p%1.pdf").arg(i)), texts[i]);
    const double plain = timer.nsecsElapsed() / 1e9;
    figures.PlainSeconds = round == 0 ? plain : std::min(figures.PlainSeconds, plain);
  }
  return figures;
}

// Keyed by database and size. The growth counter of the doubled size is found only if the smaller
// size ran first in the same process.
std::map<std::pair<bool, int>, double> SecondsBySize;

void BM_StatementsToPdf(benchmark::State& AState, bool APostgres) {
  const int statements = int(AState.range(0));
  TFigures figures;
  for (auto _ : AState) {
    figures = RunOnce(APostgres, statements);
    // The iteration's time is the fastest report time alone, without the database setup or the
    // plain drawing.
    AState.SetIterationTime(figures.ReportSeconds);
  }
  SecondsBySize[{APostgres, statements}] = figures.ReportSeconds;
  AState.counters["statements"] = statements;
  AState.counters["ms_per_statement"] = figures.ReportSeconds * 1e3 / statements;
  AState.counters["ratio_to_plain"] = figures.ReportSeconds / figures.PlainSeconds;
  // With the default sizes, 40 looks up 20 and gets growth_vs_half, while 20 looks up 10, finds
  // nothing and gets no growth counter.
  const auto half = SecondsBySize.find({APostgres, statements / 2});
  if (half != SecondsBySize.end()) AState.counters["growth_vs_half"] = figures.ReportSeconds / half->second;
}

void Register() {
  // The short run measures 2 and 4 statements; a full run measures N and 2N.
  const int size = Short ? 2 : FullSize();
  RegisterOnEachDatabase("StatementsToPdf", BM_StatementsToPdf, {size, size * 2}, benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  // The offscreen platform has to be set before QGuiApplication is created, so the fonts and the
  // PDF painting work without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  return RunBenchmarks(argc, argv, Register);
}
