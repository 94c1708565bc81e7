#pragma once
// The parts of an account statement run that need no database: the statement month and year, which ship
// periods are due, their from and to dates, path parts cleaned for file names, placeholders, statement
// files kept inside the chosen folder and never shared by two statements, and the ";"-separated
// summary. Built into the server too.
#include "host/framework/LanguageTable.h"
#include "host/rtl/DateTime.h"

#include <QDate>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

// The statement runs' texts (information, log lines, group names), German and English.
const TLanguageTable& StatementRunTexts();
// A text of that table in the active language, each "%s" in turn replaced by the next argument.
QString StatementRunText(const char* AKey, const QStringList& AArgs = {});

class TNWMStatementRun {
public:
  // The period chosen: a month of a year (periodic statements) or a free period.
  struct TPeriodChoice {
    bool Periodic = true;
    int Month = 0;  // 1-12; 0: none chosen
    int Year = 0;
    QDate From, To;
  };

  explicit TNWMStatementRun(const TPeriodChoice& APeriod) : FPeriod(APeriod) {}

  int StatementMonth() const;
  int StatementYear() const;
  // Ship period 1 (monthly) and 2 (mid-month) always; 3 quarterly in March, June, September and
  // December; 4 half-yearly in June and December; 5 yearly in December.
  static bool IsShipPeriodDue(int AShipPeriod, int AMonth);
  bool IsShipPeriodDue(int AShipPeriod) const { return IsShipPeriodDue(AShipPeriod, StatementMonth()); }
  // Start of the first day and end of the last day of a ship period's statement (the free period's dates
  // for every ship period); raises for a ship period outside 1-5.
  TDateTime PeriodFrom(int AShipPeriod) const;
  TDateTime PeriodTo(int AShipPeriod) const;

  // An empty text is "Unknown" in file-name mode; "<", ">" and "|" become "_", the double quote "'",
  // a doubled backslash a single one; in file-name mode ":", "/" and "\" become "_" too, as does a "."
  // that starts the name or follows another (no name is "..", hidden or holds ".."), and what does not print
  // (a line break, a terminal escape) becomes "_" and the name is cut to 150 bytes of UTF-8.
  static QString CleanPathPart(const QString& AText, bool AFileName);
  // Every "%NAME%" of AValues replaced, whatever its case.
  static QString ReplacePlaceholders(const QString& APath, const QHash<QString, QString>& AValues);

  // The file of a statement: ARelative ("\" separates folders) below ABase, a part "." or ".." made "_",
  // a drive or a leading separator dropped (a stored absolute folder counts from the chosen one), and
  // AExtension appended. A path already written by this run gets " (2)", " (3)" ... before its
  // extension; AFirstOwner then names the statement that wrote it first. Raises when the result would
  // still lie outside ABase.
  QString StatementFile(const QString& ABase, const QString& ARelative, const QString& AExtension,
                        const QString& AOwner, QString* AFirstOwner = nullptr);

private:
  TPeriodChoice FPeriod;
  QHash<QString, QString> FWritten;  // file (case-folded) -> the statement that wrote it
};

// The summary of a person statement run: a header line, then one quoted line per statement written.
class TPersonSummaryList {
public:
  QString FSumSep = QStringLiteral(";");
  QString FAdvSummaryHeader;

  // A value as the summary writes it: in double quotes, a double quote inside doubled.
  static QString Quoted(const QString& AValue);
  // A text value (a name, a file, a setting) quoted so that a spreadsheet never takes it for a formula:
  // one that starts as a formula does gets a leading apostrophe. Numbers and dates go through Quoted.
  static QString QuotedText(const QString& AValue);
  // An extra column's caption in the user's language: the summary's own text for the field, else AFallback.
  static QString ColumnCaption(const QString& AFieldName, const QString& AFallback);
  // The first call builds the header of the extra columns from their captions.
  void AddLine(const QStringList& AExtraCaptions, const QString& ALine);
  // Puts the header first: the file, the partner's name and number, currency, period and the statement's
  // figures as it labels them, in the user's language, then the extra columns.
  void Finalize();
  const QStringList& Lines() const { return FLines; }
  int Count() const { return int(FLines.size()); }
  // Writes the lines as UTF-8, making the folder when it is missing; raises on failure.
  void SaveToFile(const QString& AFileName) const;

private:
  QStringList FLines;
  bool FHeaderBuilt = false;
};
