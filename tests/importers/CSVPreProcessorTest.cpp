// The host's CSV pre-processor (csv.qip) run as the data import runs it, through nwmhost preprocess:
// separators, quotes, header lines, UTF-8 and the size limits of one file.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>

namespace {

// Outcome of one child run: ExitCode stays -1 unless Run fills it, Out holds the document printed
// on standard output and Err the messages on standard error, both decoded as UTF-8.
struct TRun {
  int ExitCode = -1;
  QString Out;
  QString Err;
};

class CSVPreProcessorTest : public ::testing::Test {
protected:
  // Writes AData into the fixture's temporary folder under AName, replacing an earlier file of
  // that name, and returns the full path; a failed open is only reported, the path is still
  // returned.
  QString Write(const QString& AName, const QByteArray& AData) {
    const QString path = FDir.filePath(AName);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(AData);
    return path;
  }
  // A configuration of the table "rows" with the columns a, b, c mapped to x, y, z, and AExtra lines.
  TRun Run(const QByteArray& ACSV, const QString& ACSVSection, const QString& AExtra = {}) {
    // ACSVSection lands directly under [CSV] before Columns, so a case can set Separator, Quote
    // and HeaderLine there; AExtra follows the mapping and so can add whole sections such as
    // [Files].
    const QString config = Write(QStringLiteral("rows.ini"),
                                 ("[QVXML]\nPartName=rows\nItemName=row\n[DB]\nTableName=rows\n[CSV]\n" + ACSVSection +
                                  "\nColumns=a,b,c\n[Mapping]\na=x\nb=y\nc=z\n" + AExtra)
                                     .toUtf8());
    const QString input = Write(QStringLiteral("rows.csv"), ACSV);
    QProcess process;
    // The host program and the pre-processor come from the build as string macros; the CSV path
    // goes last, after the configuration, as the one input file.
    process.start(QStringLiteral(NWM_HOST_PROGRAM),
                  {QStringLiteral("preprocess"), QStringLiteral("--qip"), QStringLiteral(NWM_CSV_PREPROCESSOR),
                   QStringLiteral("--config"), config, input});
    // If the child does not finish within 60 seconds the expectation fails, and the exit code and
    // output read next are whatever the process had by then.
    EXPECT_TRUE(process.waitForFinished(60000));
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
  }
  // Each item as "x|y|z"; with APlaces, as the place of its record in the file ("rows.csv:2").
  static QStringList Items(const QString& ADocument, bool APlaces = false) {
    QXmlStreamReader reader(ADocument);
    QStringList items;
    // Only start elements named "row", the ItemName Run configures, become items; a missing
    // attribute gives empty text, so "4||6" cannot tell an absent y from an empty one.
    while (!reader.atEnd())
      if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1String("row")) {
        const QXmlStreamAttributes attributes = reader.attributes();
        items << (APlaces ? attributes.value(QLatin1String("qvxml_source")).toString()
                          : attributes.value(QLatin1String("x")).toString() + u'|' + attributes.value(QLatin1String("y")).toString() +
                                u'|' + attributes.value(QLatin1String("z")).toString());
      }
    // A malformed document fails the test here even when rows were collected before the error.
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    return items;
  }

  QTemporaryDir FDir;
};

TEST_F(CSVPreProcessorTest, ReadsTheFormatsItIsTold) {
  struct TCase {
    const char* Name;
    QByteArray CSV;
    QString Section;
    QStringList Items;
    QStringList Places;  // the line each record starts on: empty lines and lines inside quotes count
  };
  const QList<TCase> cases = {
      {"header in another order, an extra column, quotes, a BOM and CR LF",
       "\xEF\xBB\xBF" "c;extra;A;b\r\n\"3;x\";skip;1;\"say \"\"hi\"\"\"\r\n\r\n\"two\nlines\";;ä;\r\n\"x\";;y;z\n",
       "Separator=;", {"1|say \"hi\"|3;x", "ä||two\nlines", "y|z|x"}, {"rows.csv:2", "rows.csv:4", "rows.csv:6"}},
      {"tab without header or quotes", "1\t\"2\"\t3\n4\t5\t6", "Separator=tab\nQuote=\nHeaderLine=0", {"1|\"2\"|3", "4|5|6"},
       {"rows.csv:1", "rows.csv:2"}},
      {"comma, single quotes", "a,b,c\n'1,5',2,'it''s'\n", "Separator=,\nQuote='", {"1,5|2|it's"}, {"rows.csv:2"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TRun run = Run(c.CSV, c.Section);
    // ASSERT returns from the whole test, so the cases after a failing one are not run.
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_EQ(Items(run.Out), c.Items);
    EXPECT_EQ(Items(run.Out, true), c.Places);
  }
}

TEST_F(CSVPreProcessorTest, RefusesWhatItCannotRead) {
  // Grows the file past 1 << 20 bytes, 33 bytes per line, so it exceeds MaxFileSizeMB=1 when a
  // megabyte is counted as 1 << 20 bytes; only the file name is looked for in that case's message.
  QByteArray large = "a;b;c\n";
  while (large.size() <= (1 << 20))
    large += "1234567890;1234567890;1234567890\n";
  struct TCase {
    const char* Name;
    QByteArray CSV;
    QString Section;
    QString Extra;
    const char* Error;
  };
  const QList<TCase> cases = {
      {"a missing column", "a;c\n1;2\n", "", "", "rows.csv: the header line has no column 'b'"},
      {"a short record", "a;b;c\n1;2\n", "", "", "rows.csv:2: the record has 2 values where 3 are expected"},
      {"an open quote", "a;b;c\n1;\"2;3\n4;5;6\n", "", "", "rows.csv:2: a quote opened here is never closed"},
      {"text after a quote", "a;b;c\n1;\"2\"x;3\n", "", "", "rows.csv:2: text after a closing quote"},
      {"not UTF-8", "a;b;c\n1;\xE4;3\n", "", "", "rows.csv:2: a byte that is not UTF-8 (0xE4); the file is read as UTF-8 text"},
      {"a NUL byte", QByteArray("a;b;c\n1;2;3\n\"x\ny\0\";5;6\n", 23), "", "", "rows.csv:4: a NUL byte"},
      // A terminal's escape, a backspace, DEL or a C1 control in a field is refused as a NUL byte is, quoted escaped.
      {"a terminal escape", "a;b;c\n1;\x1b]0;pwned\x07;3\n", "", "", "rows.csv:2: a control character (\\x1B)"},
      {"a backspace", "a;b;c\n1;2;3\n4;5\x08;6\n", "", "", "rows.csv:3: a control character (\\x08)"},
      {"a DEL", "a;b;c\n1;\x7f;3\n", "", "", "rows.csv:2: a control character (\\x7F)"},
      {"a C1 control", "a;b;c\n1;\xc2\x9b" "31m;3\n", "", "", "rows.csv:2: a control character (\\u009B)"},
      {"two separators", "a;b;c\n", "Separator=;,", "", "[CSV] Separator must be one character"},
      {"too many records", "a;b;c\n1;2;3\n4;5;6\n", "", "[Files]\nMaxElements=1\n", "holds more than 1 records"},
      {"too large", large, "", "[Files]\nMaxFileSizeMB=1\n", "rows.csv"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TRun run = Run(c.CSV, c.Section, c.Extra);
    // Standard output is printed on failure to show what the run produced instead of refusing.
    EXPECT_EQ(run.ExitCode, 1) << run.Out.toStdString();
    EXPECT_TRUE(run.Err.contains(QLatin1String(c.Error))) << run.Err.toStdString();
  }
}

}  // namespace
