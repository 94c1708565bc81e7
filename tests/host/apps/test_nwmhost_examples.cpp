// The examples on a fresh database: init --examples installs a German and an English template for every
// template source of every report source, the product schemas' own among them (a motor vehicle insurance
// prints alone, with its vehicle holder); the example organisation comes in through the Import menu's
// contract and commission definitions; after its first run Mia's statement of account is a document (PDF
// read back with pdftotext: her address, the period, the opening and closing balance, the payout) in both
// languages, and her downline holds her structure alone, indented. The example run in either language,
// with init --examples on its database: Mia's statement holds the booking texts of that language and no
// word of the other one. The example month end run in English and in German speaks one language: no
// program word of the other one in the commands' output, the import summaries and the stored log.
#include "host/apps/HostProgram.h"

#include "support/TestDatabase.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <vector>

namespace {

const QString Persons = QStringLiteral("{BE46071B-8427-4E6F-8669-6CEB857DE2B5}");

class nwmhostExamples : public ::testing::Test {
protected:
  void SetUp() override {
    TestDatabase::EnsureApplication();
    FTestDb = std::make_unique<TestDatabase>();
  }
  THostProgramRun Host(const QStringList& AArgs) {
    const THostProgramRun run = RunHostProgram(
        QStringLiteral("nwmhost"), QStringList{QStringLiteral("--db"), FTestDb->Url(), QStringLiteral("--today"), QStringLiteral("2024-05-02")} + AArgs);
    EXPECT_EQ(run.ExitCode, 0) << AArgs.join(u' ').toStdString() << ": " << run.Err.toStdString();
    return run;
  }
  // Prints a report of the persons source in the language and its formats; answers the PDF's text.
  QString PersonsReport(const QString& ALanguage, const QString& ATemplateSource, const QStringList& AParams) {
    QStringList args{QStringLiteral("--language"), ALanguage, QStringLiteral("--formats"), ALanguage, QStringLiteral("report"), QStringLiteral("--source"),
                     Persons, QStringLiteral("--template-source"), ATemplateSource};
    for (const QString& param : AParams) args << QStringLiteral("--param") << param;
    return Pdf(args, ALanguage + ATemplateSource + QStringLiteral(".pdf"));
  }
  // Runs a report into the PDF file AName; answers its text.
  QString Pdf(const QStringList& AArgs, const QString& AName) {
    const QString pdf = FDir.filePath(AName);
    Host(AArgs + QStringList{QStringLiteral("--out"), pdf});
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    pdftotext.waitForFinished(30000);
    return QString::fromUtf8(pdftotext.readAllStandardOutput());
  }
  std::unique_ptr<TestDatabase> FTestDb;
  QTemporaryDir FDir;
};

TEST_F(nwmhostExamples, EveryReportSourceHasItsTemplatesAndMiasStatementIsADocument) {
  const THostProgramRun init = Host({QStringLiteral("init"), QStringLiteral("--examples")});
  EXPECT_TRUE(init.Out.contains(QStringLiteral("Example report templates installed from "))) << init.Out.toStdString();
  // Every template source the modules register (the product schemas' own among them) has a German template
  // and one in English (or in no language).
  QString source;
  QHash<QString, QStringList> templates;
  for (const QString& line : Host({QStringLiteral("--language"), QStringLiteral("en"), QStringLiteral("report")}).Out.split(u'\n')) {
    if (line.startsWith(QStringLiteral("  {"))) source = line.trimmed();
    else if (line.startsWith(QStringLiteral("    ")) && !source.isEmpty())
      templates[source + u' ' + line.trimmed().section(u' ', 0, 0)] = line.section(QStringLiteral(": "), 1).split(QStringLiteral(", "));
  }
  EXPECT_GE(templates.size(), 23);
  for (auto it = templates.cbegin(); it != templates.cend(); ++it) {
    bool german = false, english = false;
    for (const QString& name : it.value()) {
      if (name.endsWith(u"(de)")) german = true;
      else if (name != u"no template") english = true;
    }
    EXPECT_TRUE(german && english) << it.key().toStdString() << ": " << it.value().join(u'|').toStdString();
  }

  // The organisation and the insurer's statement through the definitions the client's Import menu names.
  const QString examples = TestDatabase::SourcePath(QStringLiteral("examples/"));
  Host({QStringLiteral("import"), QStringLiteral("--definition"), QStringLiteral("{AF965452-5EB0-4B5E-8F09-7511200CEDA1}"),
        examples + QStringLiteral("organisation/organisation.qvxml")});
  const THostProgramRun statement = Host({QStringLiteral("import"), QStringLiteral("--definition"), QStringLiteral("{59F6BDAC-14FC-4950-A30C-F65A8DD0F2C0}"),
                                          examples + QStringLiteral("organisation/statement-5.4.xml")});
  EXPECT_TRUE(statement.Out.contains(QStringLiteral("Commissions: inserted 3"))) << statement.Out.toStdString();

  // A motor vehicle insurance beside the life contracts: the motor vehicle templates print it alone, with
  // its vehicle holder.
  Host({QStringLiteral("import"), QStringLiteral("--definition"), QStringLiteral("{AF965452-5EB0-4B5E-8F09-7511200CEDA1}"),
        TestDatabase::SourcePath(QStringLiteral("tests/data/host/apps/motor-contract.qvxml"))});
  const QString motorList = FDir.filePath(QStringLiteral("motor.csv"));
  Host({QStringLiteral("--language"), QStringLiteral("en"), QStringLiteral("--formats"), QStringLiteral("en"), QStringLiteral("report"),
        QStringLiteral("--source"), QStringLiteral("{79F756D0-0461-4C0B-874B-5CA4D4E62AE4}"), QStringLiteral("--template-source"),
        QStringLiteral("4012"), QStringLiteral("--out"), motorList});
  QFile list(motorList);
  ASSERT_TRUE(list.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(list.readAll()),
            QStringLiteral("\"Contract\",\"Product type\",\"Customer\",\"Vehicle holder\",\"Selling partner\",\"Society\",\"Start\",\"End\","
                           "\"Notice date\",\"Pay mode\"\n"
                           "\"KFZ-7\",\"Kfz\",\"Business AG\",\"Paula Private\",\"Mia Middle\",\"Aurum Insurance\",\"01/03/2024\",\"\",\"\",\"\"\n"));
  const QString motor = Pdf({QStringLiteral("--language"), QStringLiteral("de"), QStringLiteral("--formats"), QStringLiteral("de"),
                             QStringLiteral("report"), QStringLiteral("--source"), QStringLiteral("{6AD408E2-5529-4795-B688-EF3750838C4D}"),
                             QStringLiteral("--template-source"), QStringLiteral("4012")},
                            QStringLiteral("motor.pdf"));
  for (const char* word : {"Motorfahrzeugversicherung KFZ-7", "Business AG", "Platz 5", "6020 Innsbruck", "Fahrzeughalter: Paula Private",
                           "Gesellschaft: Aurum Insurance", "Beginn: 01.03.2024"})
    EXPECT_TRUE(motor.contains(QString::fromUtf8(word))) << word << '\n' << motor.toStdString();
  EXPECT_FALSE(motor.contains(u"AB1001")) << motor.toStdString();
  Host({QStringLiteral("--language"), QStringLiteral("en"), QStringLiteral("calc"), QStringLiteral("--to"), QStringLiteral("2024-04-30")});

  // Mia (address 3) for April: no earlier bookings, 144.00 earned and paid out; the sender's address is the
  // company's.
  const QStringList april{QStringLiteral("Report_AddressID=3"), QStringLiteral("Report_FromDate=2024-04-01"), QStringLiteral("Report_ToDate=2024-04-30")};
  const struct {
    const char* Language;
    QStringList Words;
  } cases[] = {
      {"en", {"NWM Vertrieb AG", "Ringstraße 1, 1010 Wien", "Mia Middle", "Lindenweg 3", "8010 Graz", "Statement of account",
              "Statement date: 02/05/2024", "Period: 01/04/2024 - 30/04/2024", "Currency: EUR", "Previous balance: 0.00", "AB1001",
              "Paula Private", "C-2002", "Business AG", "120.00", "Commissions in the period: 144.00", "Payout 144.00 on 30/04/2024",
              "New balance: 0.00", "Page 1 of 1"}},
      {"de", {"NWM Vertrieb AG", "Ringstraße 1, 1010 Wien", "Mia Middle", "Lindenweg 3", "8010 Graz", "Kontoauszug", "Datum: 02.05.2024",
              "Zeitraum: 01.04.2024 - 30.04.2024", "Währung: EUR", "Saldo alt: 0,00", "AB1001", "Paula Private", "C-2002", "Business AG",
              "120,00", "Provisionen im Zeitraum: 144,00", "Auszahlung 144,00 am 30.04.2024", "Saldo neu: 0,00", "Seite 1 von 1"}},
  };
  for (const auto& c : cases) {
    const QString text = PersonsReport(QLatin1String(c.Language), QStringLiteral("0"), april);
    for (const QString& word : c.Words) EXPECT_TRUE(text.contains(word)) << c.Language << ": " << word.toStdString() << '\n' << text.toStdString();
  }

  // The account list ("Liste erstellen") for April: each partner's commissions, payouts and balance, and their
  // total. Mia earned 144.00 and was paid them: her balance is 0, her month is no net change of 0.
  for (const char* language : {"en", "de"}) {
    const QString csv = FDir.filePath(QLatin1String(language) + QStringLiteral("-accounts.csv"));
    Host({QStringLiteral("--language"), QLatin1String(language), QStringLiteral("--formats"), QLatin1String(language), QStringLiteral("report"),
          QStringLiteral("--source"), Persons, QStringLiteral("--template-source"), QStringLiteral("2"), QStringLiteral("--param"),
          april[1], QStringLiteral("--param"), april[2], QStringLiteral("--out"), csv});
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << language;
    EXPECT_EQ(QString::fromUtf8(file.readAll()),
              QLatin1String(language) == u"en"
                  ? QStringLiteral("\"Number\",\"Name\",\"First name\",\"Commissions\",\"Payouts\",\"Balance\"\n"
                                   "\"ORG-2\",\"Middle\",\"Mia\",\"144.00\",\"144.00\",\"0.00\"\n"
                                   "\"ORG-3\",\"Seller\",\"Sam\",\"96.00\",\"96.00\",\"0.00\"\n"
                                   "\"ORG-1\",\"Top\",\"Tom\",\"0.00\",\"0.00\",\"0.00\"\n"
                                   "\"Total\",\"\",\"\",\"240.00\",\"240.00\",\"0.00\"\n")
                  : QStringLiteral("\"Nummer\";\"Name\";\"Vorname\";\"Provisionen\";\"Auszahlungen\";\"Saldo\"\n"
                                   "\"ORG-2\";\"Middle\";\"Mia\";\"144,00\";\"144,00\";\"0,00\"\n"
                                   "\"ORG-3\";\"Seller\";\"Sam\";\"96,00\";\"96,00\";\"0,00\"\n"
                                   "\"ORG-1\";\"Top\";\"Tom\";\"0,00\";\"0,00\";\"0,00\"\n"
                                   "\"Summe\";\"\";\"\";\"240,00\";\"240,00\";\"0,00\"\n"));
  }

  // Mia's downline: Mia, and Sam below her, indented; Tom above her is not part of it.
  for (const char* language : {"en", "de"}) {
    const QString text = PersonsReport(QLatin1String(language), QStringLiteral("1"), {QStringLiteral("Report_AddressID=3")});
    const QRegularExpression mia(QStringLiteral("^( *)Middle +Mia"), QRegularExpression::MultilineOption);
    const QRegularExpression sam(QStringLiteral("^( *)Seller +Sam"), QRegularExpression::MultilineOption);
    const auto miaRow = mia.match(text), samRow = sam.match(text);
    ASSERT_TRUE(miaRow.hasMatch() && samRow.hasMatch()) << text.toStdString();
    EXPECT_GT(samRow.capturedLength(1), miaRow.capturedLength(1)) << text.toStdString();
    EXPECT_FALSE(text.contains(u"Top")) << text.toStdString();
  }
}

TEST_F(nwmhostExamples, TheMonthEndSpeaksTheUsersLanguageOnly) {
  // Words of the programs' own texts (the host's, its import's and the calculation's), not of the example's
  // data; matched as whole words.
  const std::vector<const char*> english{"rows", "sum", "written", "statements", "Starting", "Summary", "payout", "executed", "unassigned",
                                         "line(s)", "pass", "Database", "changes", "running", "hint", "Saving", "inserted", "updated",
                                         "skipped", "failed"};
  const std::vector<const char*> german{"Zeilen", "Summe", "geschrieben", "Kontoauszüge", "Starte", "Zusammenfassung",
                                        "ausgeführt", "zugeordnet", "Abrechnung", "Datenbank", "Änderungen", "läuft", "Hinweis", "Speichere"};
  const QString examples = TestDatabase::SourcePath(QStringLiteral("examples/"));
  for (const char* language : {"en", "de"}) {
    SCOPED_TRACE(language);
    FTestDb = std::make_unique<TestDatabase>();
    const QStringList lang{QStringLiteral("--language"), QLatin1String(language)};
    const QList<QStringList> steps{
        {QStringLiteral("init"), QStringLiteral("--examples")},
        {QStringLiteral("import"), examples + QStringLiteral("organisation/organisation.qvxml")},
        {QStringLiteral("import"), QStringLiteral("--qip"), BuildPath(QStringLiteral("lib/Xferra.qip")), QStringLiteral("--config"),
         examples + QStringLiteral("igb2b/commissions.ini"), examples + QStringLiteral("organisation/statement-5.4.xml")},
        {QStringLiteral("calc"), QStringLiteral("--to"), QStringLiteral("2024-04-30"), QStringLiteral("--summary")},
        {QStringLiteral("commissions")},
        {QStringLiteral("passes")},
        {QStringLiteral("log"), QStringLiteral("2")},
        {QStringLiteral("statements"), QStringLiteral("persons"), QStringLiteral("--month"), QStringLiteral("2024-04"), QStringLiteral("--summary"),
         QStringLiteral("--out"), FDir.filePath(QLatin1String(language))},
    };
    QString said;
    for (const QStringList& step : steps) {
      const THostProgramRun run = Host(lang + step);
      said += run.Out + run.Err;
    }
    // The run said something in its language: a word of each command.
    const bool inGerman = QLatin1String(language) == u"de";
    for (const char* word : {inGerman ? "Datenbank angelegt" : "Database created", inGerman ? "Zusammenfassung" : "Summary",
                             inGerman ? "nicht zugeordnet" : "unassigned", inGerman ? "ausgeführt" : "executed",
                             inGerman ? "[Hinweis] Starte" : "[hint] Starting", inGerman ? "3 Kontoauszüge nach" : "3 statements written into"})
      EXPECT_TRUE(said.contains(QString::fromUtf8(word))) << word << '\n' << said.toStdString();
    for (const char* word : inGerman ? english : german) {
      const QRegularExpression whole(QStringLiteral("(^|\\W)") + QRegularExpression::escape(QString::fromUtf8(word)) + QStringLiteral("($|\\W)"),
                                     QRegularExpression::MultilineOption);
      const QRegularExpressionMatch found = whole.match(said);
      if (!found.hasMatch()) continue;
      const qsizetype from = said.lastIndexOf(u'\n', found.capturedStart()) + 1, to = said.indexOf(u'\n', found.capturedEnd());
      ADD_FAILURE() << language << ": \"" << word << "\" in: " << said.mid(from, to < 0 ? -1 : to - from).toStdString();
    }
  }
}

// The example run in English (by --language) and in German (by the locale), then init --examples on its
// database and April's statements in the same language: Mia's statement reads the organisation's booking
// texts in the run's language, whole, and no word of the other language, the organisation's data included.
TEST(nwmhostExampleLanguages, TheExampleStatementSpeaksTheRunsLanguageAlone) {
  TestDatabase::EnsureApplication();
  const struct {
    const char* Language;
    QStringList RunArgs, Environment, Words, Foreign;
  } cases[] = {
      {"en",
       {QStringLiteral("--language"), QStringLiteral("en")},
       {QStringLiteral("LC_ALL=de_DE.UTF-8")},
       {"Statement of account", "Override commission 15.00% on new-business commission Life",
        "Override commission 15.00% on portfolio commission Life", "Payout 144.00 on 30/04/2024", "New balance: 0.00"},
       {"Provision", "Konto", "Abschluss", "Bestand", "Saldo", "Leben", "Auszahlung", "Differenz", "Eigen", "Seite", "Zeitraum", "Datum"}},
      {"de",
       {},
       {QStringLiteral("LC_ALL="), QStringLiteral("LC_MESSAGES="), QStringLiteral("LANG=de_AT.UTF-8")},
       {"Kontoauszug", "Differenzprovision 15,00 % aus Abschlussprovision Leben", "Differenzprovision 15,00 % aus Bestandsprovision Leben",
        "Auszahlung 144,00 am 30.04.2024", "Saldo neu: 0,00"},
       {"account", "Account", "ommission", "new business", "new-business", "Balance", "balance", "Payout", "Life", "Portfolio",
        "Override", "Own ", "Remaining", "Page", "Statement", "Period"}},
  };
  for (const auto& c : cases) {
    const QString language = QLatin1String(c.Language);
    QTemporaryDir dir;
    QProcess script;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& variable : c.Environment) environment.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
    script.setProcessEnvironment(environment);
    script.start(QStringLiteral("bash"), QStringList{TestDatabase::SourcePath(QStringLiteral("examples/organisation/run.sh"))} + c.RunArgs +
                                             QStringList{QStringLiteral("--keep"), dir.path(), BuildDir()});
    ASSERT_TRUE(script.waitForFinished(300000));
    const QString out = QString::fromUtf8(script.readAllStandardOutput());
    ASSERT_EQ(script.exitCode(), 0) << script.readAllStandardError().toStdString() << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("== import of the organisation (%1)").arg(language))) << out.toStdString();
    const auto host = [&](const QStringList& AArgs) {
      const THostProgramRun run = RunHostProgram(
          QStringLiteral("nwmhost"), QStringList{QStringLiteral("--db"), QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("organisation.sqlite")),
                                                 QStringLiteral("--user"), QStringLiteral("example"), QStringLiteral("--today"), QStringLiteral("2024-05-02"),
                                                 QStringLiteral("--language"), language, QStringLiteral("--formats"), language} +
                                         AArgs);
      EXPECT_EQ(run.ExitCode, 0) << AArgs.join(u' ').toStdString() << ": " << run.Err.toStdString();
    };
    host({QStringLiteral("init"), QStringLiteral("--examples")});
    const QString statements = dir.filePath(QStringLiteral("statements"));
    host({QStringLiteral("statements"), QStringLiteral("persons"), QStringLiteral("--month"), QStringLiteral("2024-04"), QStringLiteral("--out"), statements});
    QString mia;
    for (QDirIterator it(statements, {QStringLiteral("Mia Middle.pdf")}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) mia = it.next();
    ASSERT_FALSE(mia.isEmpty()) << c.Language;
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {mia, QStringLiteral("-")});
    pdftotext.waitForFinished(30000);
    // The PDF's ligatures ("ﬀ") read back as their letters; a text that did not fit its column would end in "…".
    const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput()).normalized(QString::NormalizationForm_KC).simplified();
    for (const QString& word : c.Words) EXPECT_TRUE(text.contains(word)) << c.Language << ": " << word.toStdString() << '\n' << text.toStdString();
    for (const QString& word : c.Foreign) EXPECT_FALSE(text.contains(word)) << c.Language << ": " << word.toStdString() << '\n' << text.toStdString();
  }
}

}  // namespace
