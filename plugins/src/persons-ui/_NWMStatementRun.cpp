/*
 * Holds the statement run's text table and the rules that need no database. TNWMStatementRun
 * derives the statement month and year from the period choice, decides which ship periods are due
 * and their date ranges, and picks the statement files. FWritten keeps every file picked, so one
 * object serves one run and later statements with the same path get numbered names.
 * TPersonSummaryList collects one line per statement through AddLine; Finalize then puts the
 * header on top and SaveToFile writes the lines, so Finalize belongs after the last AddLine.
 */
#include "plugins/src/persons-ui/_NWMStatementRun.h"

#include "host/framework/CVBLang.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/OwnerFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

const TLanguageTable& StatementRunTexts() {
  // Built once, on the first call, and shared by every later call.
  static const TLanguageTable table = [] {
    TLanguageTable t;
    // Keys are read as Latin-1 and texts as UTF-8, since the German texts hold umlauts in the
    // source.
    auto add = [&t](const char* AKey, const char* ADe, const char* AEn) {
      t.AddText(QString::fromLatin1(AKey), QString::fromUtf8(ADe), QString::fromUtf8(AEn));
    };
    add("IDS_FTD", "Wählen Sie bitte zuerst eine gültige Auszugs-Periode!", "Please select a valid report period 1st!");
    add("IDS_NOPR", "Wählen Sie bitte zuerst ein Produkt!", "Please chose a product 1st!");
    add("IDS_NOPERT", "Wählen Sie bitte zuerst eine Personen-Gruppe!", "Please chose a person group 1st!");
    add("IDS_NOFOLDER", "Wählen Sie bitte zuerst einen Ordner für die Kontoauszüge!", "Please choose a folder for the statements 1st!");
    add("IDS_SVCONT", "Speichere '%s'", "Saving '%s'");
    add("IDS_DELIVERED", "Zugestellt: '%s'", "Delivered: '%s'");
    add("IDS_SVCONTSUM", "Speichere Zusammenfassung '%s'", "Saving summary '%s'");
    add("IDS_DLVREPLACED", "'%s' wurde schon am %s zugestellt, ersetzt", "'%s' already delivered on %s, replaced");
    // The summary's columns: the statement's own labels for its figures.
    add("IDS_SUMFILE", "Datei", "File");
    add("IDS_SUMPARTNER", "Partner", "Partner");
    add("IDS_SUMNUMBER", "Partnernummer", "Partner number");
    add("IDS_SUMCURR", "Währung", "Currency");
    add("IDS_SUMFROM", "Von", "From");
    add("IDS_SUMTO", "Bis", "To");
    add("IDS_SUMOLD", "Saldo alt", "Previous balance");
    add("IDS_SUMCOMM", "Provisionen im Zeitraum", "Commissions in the period");
    add("IDS_SUMROUND", "Rundungsdifferenz", "Rounding difference");
    add("IDS_SUMPAY", "Auszahlung", "Payout");
    add("IDS_SUMNEW", "Saldo neu", "New balance");
    add("SUM.adrivo_addresses_det.shiptypeid", "Versandart", "Ship type");
    add("SUM.adrivo_addresses_det.shipperiodid", "Versandperiode", "Shipping period");
    add("SUM.adrivo_addresses_det.nwmsavedir", "Ablageordner", "Statement folder");
    add("IDS_CONTSRC", "Vertraege", "Contracts");
    add("IDS_VPSRC", "Vertriebspartner", "Distribution partner");
    add("IDS_DLSRC", "Haendler", "Trader");
    add("IDS_COMPSRC", "Firma", "Company");
    add("IDS_DLVCONTALL", "Kontoauszüge Produkte", "Statements of the products");
    add("IDS_DLVCONTTP", "Kontoauszüge '%s'", "Statements '%s'");
    add("IDS_DLVCONTTMPL", "Vorlage Kontoauszug", "Statement template");
    add("IDS_DLVPERTMPL", "Vorlage Kontoauszug", "Statement template");
    add("IDS_NOCUST", "Der Vertrag %s hat keinen Kunden: sein Kontoauszug wird nicht versandt",
        "The contract %s has no customer: its statement is not delivered");
    add("IDS_STMTERR", "Der Kontoauszug von %s ist fehlgeschlagen: %s", "The statement of %s has failed: %s");
    add("IDS_STMTDUP", "'%s' ist schon der Kontoauszug von %s: der Kontoauszug von %s wird '%s'",
        "'%s' already is the statement of %s: the statement of %s becomes '%s'");
    add("IDS_STMTFAIL", "Die Kontoauszüge sind fehlgeschlagen: %s", "The statement run has failed: %s");
    add("IDS_STMTDONE", "%s Kontoauszüge geschrieben", "%s statements written");
    add("IDS_STMTDONE1", "1 Kontoauszug geschrieben", "1 statement written");
    add("IDS_STMTCANCEL", "Abgebrochen: %s Kontoauszüge geschrieben", "Cancelled: %s statements written");
    // Why a run wrote nothing.
    add("IDS_STMTNOASS", "Kein Kontoauszug geschrieben: für die Gruppe \"%s\" ist keine Zuordnung eingestellt (Konfiguration / Produkte, Reiter \"Zuordnungen\").",
        "No statement written: no assignment is set for the group \"%s\" (Configuration / Products, tab \"Assignments\").");
    add("IDS_STMTNOPERS", "Kein Kontoauszug geschrieben: die Gruppe \"%s\" hat keine Personen.",
        "No statement written: the group \"%s\" has no persons.");
    add("IDS_STMTNOTDUE", "Kein Kontoauszug geschrieben: keine Person der Gruppe \"%s\" hat eine Versandperiode, die im Monat %s fällig ist.",
        "No statement written: no person of the group \"%s\" has a ship period due in %s.");
    add("IDS_STMTNOSHIP", "Kein Kontoauszug geschrieben: die Versandart jeder fälligen Person schreibt keinen Kontoauszug.",
        "No statement written: the ship type of every person due writes no statement.");
    add("IDS_STMTNOCONT", "Kein Kontoauszug geschrieben: es gibt keinen Vertrag.", "No statement written: there is no contract.");
    add("IDS_STMTNOCONTTP", "Kein Kontoauszug geschrieben: es gibt keinen Vertrag des Produkttyps \"%s\".",
        "No statement written: there is no contract of the product type \"%s\".");
    add("IDS_STMTNOSP", "Kein Kontoauszug geschrieben: kein Vertrag hat eine Versandperiode.", "No statement written: no contract has a ship period.");
    add("IDS_STMTCNOTDUE", "Kein Kontoauszug geschrieben: keine Versandperiode der Verträge ist im Monat %s fällig.",
        "No statement written: no contract's ship period is due in %s.");
    add("IDS_STMTSTOPPED", "Kein Kontoauszug geschrieben: jeder Vertrag mit fälliger Versandperiode endete vor dem Beginn seiner Periode.",
        "No statement written: every contract with a due ship period ended before its period began.");
    return t;
  }();
  return table;
}

// The search resumes after the inserted argument, so a "%s" inside an argument stays: IDS_STMTERR
// with ("A", "%s") gives "The statement of A has failed: %s". Surplus arguments are ignored, and a
// missing one leaves its "%s".
QString StatementRunText(const char* AKey, const QStringList& AArgs) {
  QString text = StatementRunTexts().Text(QString::fromLatin1(AKey), TCVBLang::ActiveLanguage());
  qsizetype at = 0;
  for (const QString& arg : AArgs) {
    at = text.indexOf(QStringLiteral("%s"), at);
    if (at < 0)
      break;
    text.replace(at, 2, arg);
    at += arg.size();
  }
  return text;
}

// A free period's statement month is the month of its end date: a period ending in March gives 3.
int TNWMStatementRun::StatementMonth() const {
  return FPeriod.Periodic ? FPeriod.Month : FPeriod.To.month();
}

int TNWMStatementRun::StatementYear() const {
  return FPeriod.Periodic ? FPeriod.Year : FPeriod.To.year();
}

// In month 9, ship period 3 is due (9 % 3 == 0) but 4 and 5 are not; an unknown ship period is
// never due and, unlike PeriodFrom, does not raise.
bool TNWMStatementRun::IsShipPeriodDue(int AShipPeriod, int AMonth) {
  switch (AShipPeriod) {
  case 1:
  case 2:
    return true;
  case 3:
    return AMonth % 3 == 0;
  case 4:
    return AMonth == 6 || AMonth == 12;
  case 5:
    return AMonth == 12;
  default:
    return false;
  }
}

namespace {
void CheckShipPeriod(int AShipPeriod) {
  if (AShipPeriod < 1 || AShipPeriod > 5)
    throw Exception(QStringLiteral("Not implemented ShipPeriod!"));
}
}  // namespace

TDateTime TNWMStatementRun::PeriodFrom(int AShipPeriod) const {
  CheckShipPeriod(AShipPeriod);
  // A free period gives the same range for every valid ship period.
  if (!FPeriod.Periodic)
    return StartOfTheDay(QDateToDateTime(FPeriod.From));
  // For statement month June: period 1 starts June 1; period 2 starts May 16 (one month back plus
  // 15 days); period 3 April 1; periods 4 and 5 January 1 of the year.
  const QDate first(StatementYear(), StatementMonth(), 1);
  switch (AShipPeriod) {
  case 2:
    return QDateToDateTime(first.addMonths(-1).addDays(15));
  case 3:
    return QDateToDateTime(first.addMonths(-2));
  case 4:
    return QDateToDateTime(first.addMonths(-5));
  case 5:
    return QDateToDateTime(QDate(StatementYear(), 1, 1));
  default:
    return QDateToDateTime(first);
  }
}

TDateTime TNWMStatementRun::PeriodTo(int AShipPeriod) const {
  CheckShipPeriod(AShipPeriod);
  if (!FPeriod.Periodic)
    return EndOfTheDay(QDateToDateTime(FPeriod.To));
  const QDate first(StatementYear(), StatementMonth(), 1);
  // Ship period 2 ends on the 15th; all others end on the last day of the statement month, found
  // as the first of the next month less a day, so June ends on the 30th.
  if (AShipPeriod == 2)
    return EndOfTheDay(QDateToDateTime(first.addDays(14)));
  return EndOfTheDay(QDateToDateTime(first.addMonths(1).addDays(-1)));
}

// The name of a folder or file whose name is empty, in the user's language.
static QString UnknownName() {
  // Any language other than "de" gets the English name.
  return TCVBLang::ActiveLanguage() == u"de" ? QStringLiteral("Unbekannt") : QStringLiteral("Unknown");
}

// A part of a path made from data (a name, a number): what does not print (line breaks, tabs, terminal
// escapes) becomes "_", and a part longer than a file system takes (255 bytes) is cut to 150 bytes of
// UTF-8, whole characters, so that a number for a second file and the extension still fit.
static QString PrintablePathPart(const QString& AText) {
  QString text;
  // Each character is tested by code point, so one outside the 16-bit range is kept or replaced
  // whole.
  const QList<uint> codes = AText.toUcs4();
  for (uint code : codes)
    text += QChar::isPrint(char32_t(code)) ? QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1) : QStringLiteral("_");
  // The text is cut one UTF-16 unit at a time, and a high surrogate left at the end is cut too, so
  // no character is split: 200 ASCII letters keep 150.
  while (text.toUtf8().size() > 150) {
    text.chop(1);
    if (!text.isEmpty() && text.back().isHighSurrogate())
      text.chop(1);
  }
  return text;
}

QString TNWMStatementRun::CleanPathPart(const QString& AText, bool AFileName) {
  // An empty folder part stays empty; only an empty file name becomes the unknown name.
  if (AText.isEmpty())
    return AFileName ? UnknownName() : QString();
  // Folder parts keep their non-printing characters and their length; only file names pass through
  // PrintablePathPart.
  QString text = AFileName ? PrintablePathPart(AText) : AText;
  text.replace(u'<', u'_').replace(u'>', u'_').replace(u'"', u'\'').replace(u'|', u'_');
  text.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
  if (AFileName) {
    // The dot test reads the text as already changed: ".." becomes "_.", "..." becomes "_._" and
    // "a..b" becomes "a._b", so none of them holds "..".
    text.replace(u':', u'_').replace(u'/', u'_').replace(u'\\', u'_');
    // A file name holds no ".." and starts with no ".": the outbox takes only plain names, and a leading
    // dot would hide the file from the clerk. A dot at the start or after a dot becomes "_".
    for (qsizetype i = 0; i < text.size(); ++i)
      if (text[i] == u'.' && (i == 0 || text[i - 1] == u'.'))
        text[i] = u'_';
  }
  return text;
}

// Matching ignores case: the key "name" replaces "%Name%" and "%NAME%", wherever either occurs.
QString TNWMStatementRun::ReplacePlaceholders(const QString& APath, const QHash<QString, QString>& AValues) {
  QString path = APath;
  for (auto it = AValues.begin(); it != AValues.end(); ++it)
    path.replace(u'%' + it.key() + u'%', it.value(), Qt::CaseInsensitive);
  return path;
}

QString TNWMStatementRun::StatementFile(const QString& ABase, const QString& ARelative, const QString& AExtension,
                                        const QString& AOwner, QString* AFirstOwner) {
  QString relative = ARelative;
  // Once "/" is made "\", both separators split folders.
  relative.replace(u'/', u'\\');
  static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
  // A stored "C:\Stmts\A" loses its drive; the empty first part and any doubled separator are
  // skipped, so it lands at ABase/Stmts/A.
  relative.remove(drive);
  QStringList parts;
  for (const QString& part : relative.split(u'\\', Qt::SkipEmptyParts)) {
    const QString trimmed = part.trimmed();
    // The trimmed text only tests for "." and "..", so " .. " also becomes "_"; other parts keep
    // their spaces.
    parts.append(trimmed == u"." || trimmed == u".." ? QStringLiteral("_") : PrintablePathPart(part));
  }
  if (parts.isEmpty())
    parts.append(UnknownName());
  const QString base = QDir::cleanPath(QDir(ABase).absolutePath());
  const QString stem = QDir::cleanPath(base + u'/' + parts.join(u'/'));
  // The prefix includes the "/", so a sibling folder whose name merely starts with the base's name
  // does not count as inside.
  if (!stem.startsWith(base + u'/'))
    throw Exception(QStringLiteral("The statement of %1 would be written outside the chosen folder: %2").arg(AOwner, ARelative));
  QString file = stem + AExtension;
  // Names are case-folded, so "A.pdf" and "a.pdf" count as one: a third statement for stem A tries
  // A.pdf, then A (2).pdf, and takes A (3).pdf.
  for (int copy = 2; FWritten.contains(file.toCaseFolded()); ++copy)
    file = stem + QStringLiteral(" (%1)").arg(copy) + AExtension;
  if (AFirstOwner)
    *AFirstOwner = file == stem + AExtension ? QString() : FWritten.value((stem + AExtension).toCaseFolded());
  FWritten.insert(file.toCaseFolded(), AOwner);
  return file;
}

// He said "x" becomes "He said ""x""", with the outer quotes added.
QString TPersonSummaryList::Quoted(const QString& AValue) {
  return u'"' + QString(AValue).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// A spreadsheet opening the summary runs a cell that starts as a formula does (=, +, -, @, or a tab or
// carriage return before one): such a text gets a leading apostrophe, as the report CSV writes it.
QString TPersonSummaryList::QuotedText(const QString& AValue) {
  // =SUM(A1) becomes "'=SUM(A1)", a text -5 also gets the apostrophe, and an empty text becomes
  // "".
  if (!AValue.isEmpty() && QStringLiteral("=+-@\t\r").contains(AValue.front()))
    return Quoted(u'\'' + AValue);
  return Quoted(AValue);
}

void TPersonSummaryList::AddLine(const QStringList& AExtraCaptions, const QString& ALine) {
  // Only the first call's captions make the header and later captions are ignored, so every line
  // must carry the same extra columns.
  if (!FHeaderBuilt) {
    FHeaderBuilt = true;
    for (const QString& caption : AExtraCaptions)
      FAdvSummaryHeader += FSumSep + caption;
  }
  FLines.append(ALine);
}

QString TPersonSummaryList::ColumnCaption(const QString& AFieldName, const QString& AFallback) {
  // The key is "SUM." plus the field as table.field; a field the table does not hold gets
  // AFallback.
  const QString key = QStringLiteral("SUM.") + AFieldName;
  return StatementRunTexts().Contains(key) ? StatementRunTexts().Text(key, TCVBLang::ActiveLanguage()) : AFallback;
}

void TPersonSummaryList::Finalize() {
  QStringList header;
  for (const char* key : {"IDS_SUMFILE", "IDS_SUMPARTNER", "IDS_SUMNUMBER", "IDS_SUMCURR", "IDS_SUMFROM", "IDS_SUMTO", "IDS_SUMOLD",
                          "IDS_SUMCOMM", "IDS_SUMROUND", "IDS_SUMPAY", "IDS_SUMNEW"})
    header << StatementRunText(key);
  // Eleven fixed captions are joined by FSumSep, then comes the extra header, where each caption
  // already starts with the separator: extras A and B end it with "...;New balance;A;B". A second
  // call would put a second header on top.
  FLines.prepend(header.join(FSumSep) + FAdvSummaryHeader);
}

void TPersonSummaryList::SaveToFile(const QString& AFileName) const {
  // The folder is made first; each line, the last one included, then ends with CRLF.
  QDir().mkpath(QFileInfo(AFileName).absolutePath());
  QByteArray data;
  for (const QString& line : FLines)
    data += line.toUtf8() + "\r\n";
  // Written whole like every other output: a symbolic link is refused, a full disk leaves no file.
  QString error;
  if (!WriteWholeFile(AFileName, data, error))
    throw Exception(QStringLiteral("Cannot write the summary \"%1\": %2").arg(AFileName, error));
}
