// A received line and its corrections through nwmhost: whatever the order of statements, re-issues, runs,
// decisions and their undoing, what the partners and the contracts get equals what a new database books
// from the insurer's last word alone. The clerk follows that word: "replace" for a correction, "both" for a
// true second payment. The example organisation: Sam sells every contract, Mia above him, Tom at the top;
// Sam earns 8 % of a received commission, Mia 12 %.
#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/data/DbConnection.h"
#include "host/data/ScopedTransaction.h"

#include "support/NwmhostTest.h"

#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

inline void PrintTo(const QString& AText, std::ostream* AOut) { *AOut << '"' << AText.toStdString() << '"'; }

namespace {

const QString Commissions = QStringLiteral("{A9B4D51E-ACD0-4F14-AB42-6ECE0F335AFA}");

// One line of an insurer's statement: the policy, the day (empty: none), the amount, the kind (1 new
// business, 2 portfolio) and the currency (empty: none stated, the contract's).
struct TLineOf {
  const char* Number;
  const char* Day;
  const char* Amount;
  const char* Kind;
  const char* Currency = "";
};

// A statement of Aurum Insurance for the period AFrom to ATo.
QByteArray Statement(const QList<TLineOf>& ALines, const char* AFrom = "2024-04-01", const char* ATo = "2024-04-30") {
  QString xml = QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<commission><header><versionRec>5.4</versionRec><typeRec>3</typeRec>
  <insurer><companyName>Aurum Insurance</companyName><insurerCode>AUR</insurerCode></insurer>
  <broker><companyName>NWM Vertrieb AG</companyName></broker></header>
  <exchangeDateFrom>%1</exchangeDateFrom><exchangeDateTo>%2</exchangeDateTo>
)").arg(QLatin1String(AFrom), QLatin1String(ATo));
  for (const TLineOf& line : ALines) {
    const bool paula = QLatin1String(line.Number).compare(QLatin1String("ab-1001"), Qt::CaseInsensitive) == 0;
    xml += QStringLiteral("  <contract contractNo=\"%1\">").arg(QLatin1String(line.Number));
    if (*line.Day)
      xml += QStringLiteral("<invoiceDate>%1</invoiceDate>").arg(QLatin1String(line.Day));
    xml += paula ? QStringLiteral("<ICPrivatePerson><firstname>Paula</firstname><surname>Private</surname><locality><street>Weg 4</street>"
                                  "<zip>5020</zip><city>Salzburg</city></locality></ICPrivatePerson>")
                 : QStringLiteral("<ICBusiness><companyName>Business AG</companyName></ICBusiness>");
    xml += QStringLiteral("<commStatement><commStatementTotalOnly><commissionAmount>%1</commissionAmount><typeComm>%2</typeComm>%4"
                          "<lobINS>%3</lobINS><premiumComm>400</premiumComm></commStatementTotalOnly></commStatement></contract>\n")
               .arg(QLatin1String(line.Amount), QLatin1String(line.Kind),
                    paula ? QStringLiteral("Leben Abschluss") : QStringLiteral("Leben Bestand"),
                    *line.Currency ? QStringLiteral("<currency>%1</currency>").arg(QLatin1String(line.Currency)) : QString());
  }
  return (xml + QStringLiteral("</commission>\n")).toUtf8();
}

// April's statement of the example: 1 ab-1001 1,000.00 new business, 2 and 3 C-2002 100.00 portfolio each.
const TLineOf Paula{"ab-1001", "2024-04-15", "1000.00", "1"};
const TLineOf Business{"C-2002", "2024-04-20", "100.00", "2"};
QByteArray April(const TLineOf& APaula = Paula) { return Statement({APaula, Business, Business}); }
TLineOf PaulaAt(const char* AAmount, const char* AKind = "1", const char* ANumber = "ab-1001", const char* ACurrency = "") {
  return {ANumber, "2024-04-15", AAmount, AKind, ACurrency};
}

// Contracts beside the example's: X-11-1 sold by Sam, X-1-11 by Mia (numbers alike but for their
// separators), and Y-3003 of Business AG sold by Mia; francs at 4 to the euro from 1 April.
const char* MoreContracts = R"(<?xml version="1.0" encoding="UTF-8"?>
<qvxmldata application="example">
 <currencies importsource="T"><currencies_item currencies_ident="chf" code="CHF" name="Franken" decimals="2"/></currencies>
 <exratestamps importsource="T"><exratestamps_item exratestamps_ident="apr1" validfrom="2024-04-01T00:00:00" descr="1 April"/></exratestamps>
 <exrates importsource="T"><exrates_item exrates_ident="apr1" exratestampid="apr1" currencyid="chf" rate="4"/></exrates>
 <nwm_contract importsource="ORG">
  <nwm_contract_item nwm_contract_ident="x1" pnumber="X-11-1" prtypeid="life" customerid="K-3" customerid--sourcefield="custnumber"
     ownerid="ORG-3" ownerid--sourcefield="custnumber" societyid="Aurum Insurance" currencyid="1" startdate="2024-01-01"/>
  <nwm_contract_item nwm_contract_ident="x2" pnumber="X-1-11" prtypeid="life" customerid="K-3" customerid--sourcefield="custnumber"
     ownerid="ORG-2" ownerid--sourcefield="custnumber" societyid="Aurum Insurance" currencyid="1" startdate="2024-01-01"/>
  <nwm_contract_item nwm_contract_ident="y3" pnumber="Y-3003" prtypeid="life" customerid="K-3" customerid--sourcefield="custnumber"
     ownerid="ORG-2" ownerid--sourcefield="custnumber" societyid="Aurum Insurance" currencyid="1" startdate="2024-01-01"/>
 </nwm_contract>
</qvxmldata>
)";

struct TSequence {
  const char* Name;
  QStringList Steps;
  QList<QByteArray> LastWord;  // the statements a new database imports instead, then runs to the end
  double Mia = -1, Sam = -1;   // the figures the case is known by, where given
  QStringList Figures;         // and figures of contracts ("C<contract>/<kind> <sum>") it must show
};

// The statements the sequences import, by name.
QMap<QString, QByteArray> Files() {
  return {
    {"april", April()},
    {"may900", Statement({PaulaAt("900.00")}, "2024-05-01", "2024-05-31")},
    {"june950", Statement({PaulaAt("950.00")}, "2024-06-01", "2024-06-30")},
    {"july980", Statement({PaulaAt("980.00")}, "2024-07-01", "2024-07-31")},
    {"twice120", Statement({{"C-2002", "2024-04-20", "120.00", "2"}, {"C-2002", "2024-04-20", "120.00", "2"}}, "2024-05-01", "2024-05-31")},
    {"portfolio", Statement({PaulaAt("1000.00", "2")}, "2024-05-01", "2024-05-31")},
    {"francs", Statement({PaulaAt("1000.00", "1", "ab-1001", "CHF")}, "2024-05-01", "2024-05-31")},
    {"moved", Statement({PaulaAt("1000.00", "1", "Y-3003"), Business, Business})},
    {"storno", Statement({PaulaAt("-300.00")}, "2024-05-01", "2024-05-31")},
    {"second", Statement({{"ab-1001", "2024-04-16", "1000.00", "1"}}, "2024-05-01", "2024-05-31")},
    {"x11", Statement({{"X-11-1", "2024-04-20", "25.00", "2"}})},
    {"x1", Statement({{"X-1-11", "2024-04-20", "25.00", "2"}}, "2024-05-01", "2024-05-31")},
    {"dateless4", Statement({{"C-2002", "", "100.00", "2"}})},
    {"dateless5", Statement({{"C-2002", "", "100.00", "2"}}, "2024-05-01", "2024-05-31")},
  };
}

class nwmhostCommissionChains : public NwmhostTest {
protected:
  void SetUp() override {
    NwmhostTest::SetUp();
    FToday = QStringLiteral("2024-08-05");
    ASSERT_NO_FATAL_FAILURE(ImportExampleOrganisation());
    ASSERT_TRUE(FDir.isValid());
    const QString more = FDir.filePath(QStringLiteral("contracts.qvxml"));
    QFile file(more);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(MoreContracts);
    file.close();
    Host({QStringLiteral("import"), more});
  }
  QString Write(const QString& AName, const QByteArray& AContent) {
    const QString path = FDir.filePath(AName);
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(AContent);
    return path;
  }
  THostProgramRun Import(const QString& AName, const QByteArray& AContent) {
    const THostProgramRun run = Run(QStringList{QStringLiteral("import")} + ConvertArgs() + QStringList{Write(AName, AContent)});
    EXPECT_EQ(run.ExitCode, 0) << AName.toStdString() << ": " << run.Err.toStdString() << run.Out.toStdString();
    return run;
  }
  THostProgramRun Calc(const QString& ATo) {
    const THostProgramRun run =
        Run({QStringLiteral("calc"), QStringLiteral("--to"), ATo, QStringLiteral("--module"), Commissions, QStringLiteral("--summary")});
    EXPECT_EQ(run.ExitCode, 0) << ATo.toStdString() << ": " << run.Err.toStdString() << run.Out.toStdString();
    return run;
  }
  // What the partners and the contracts got: "P<person> <sum>" and "C<contract>/<kind> <sum>", no zero sums.
  QStringList Figures() const {
    QMap<QString, double> sums;
    for (const QString& row : Rows("nwm_accountrecords", {"adressid", "sourcecommissionid", "amount"}))
      if (!row.section(u' ', 1, 1).isEmpty())
        sums[QStringLiteral("P") + row.section(u' ', 0, 0)] += row.section(u' ', 2).toDouble();
    for (const QString& row : Rows("nwm_productaccountrecords", {"productid", "payrecordtypeid", "sourcecommissionid", "amount"}))
      if (!row.section(u' ', 2, 2).isEmpty())
        sums[QStringLiteral("C%1/%2").arg(row.section(u' ', 0, 0), row.section(u' ', 1, 1))] += row.section(u' ', 3).toDouble();
    QStringList figures;
    for (auto it = sums.cbegin(); it != sums.cend(); ++it)
      if (std::abs(it.value()) >= 0.005)
        figures << it.key() + u' ' + QString::number(it.value(), 'f', 2);
    return figures;
  }
  double Partner(qint64 AID) const {
    for (const QString& figure : Figures())
      if (figure.startsWith(QStringLiteral("P%1 ").arg(AID)))
        return figure.section(u' ', 1).toDouble();
    return 0;
  }
  // A step: "import NAME" (the statement of that name), "run YYYY-MM-DD", "replace|both|drop|again|remove ID",
  // "undo" (the last pass deleted).
  void Step(const QString& AStep, const QMap<QString, QByteArray>& AFiles) {
    const QString verb = AStep.section(u' ', 0, 0), what = AStep.section(u' ', 1);
    if (verb == u"import") {
      ASSERT_TRUE(AFiles.contains(what)) << what.toStdString();
      Import(what + QStringLiteral(".xml"), AFiles.value(what));
    } else if (verb == u"run") {
      Calc(what);
    } else if (verb == u"undo") {
      const QStringList passes = Rows("nwm_calcpasses", {"id"});
      ASSERT_FALSE(passes.isEmpty());
      Host({QStringLiteral("delete-pass"), passes.last()});
    } else {
      Host({QStringLiteral("commissions"), verb, what});
    }
  }
  // Every sequence on a new database, then the insurer's last word alone on another: the same figures.
  void Check(const QList<TSequence>& ASequences) {
    const QMap<QString, QByteArray> files = Files();
    const QString end = QStringLiteral("2024-08-01");
    for (const TSequence& sequence : ASequences) {
      SCOPED_TRACE(sequence.Name);
      if (&sequence != &ASequences.front())
        SetUp();  // a new database
      for (const QString& step : sequence.Steps) {
        SCOPED_TRACE(step.toStdString());
        ASSERT_NO_FATAL_FAILURE(Step(step, files));
      }
      Calc(end);
      EXPECT_TRUE(Run({QStringLiteral("commissions")}).Out.count(QStringLiteral("waits for a decision")) == 0) << "a line still held";
      const QStringList figures = Figures();
      if (sequence.Mia >= 0) {
        EXPECT_NEAR(Partner(3), sequence.Mia, 0.005) << figures.join(u'|').toStdString();
        EXPECT_NEAR(Partner(4), sequence.Sam, 0.005) << figures.join(u'|').toStdString();
      }
      for (const QString& figure : sequence.Figures)
        EXPECT_TRUE(figures.contains(figure)) << figure.toStdString() << "\n" << figures.join(u'|').toStdString();
      // The insurer's last word alone, on a new database.
      SetUp();
      int k = 0;
      for (const QByteArray& statement : sequence.LastWord)
        Import(QStringLiteral("last%1.xml").arg(++k), statement);
      Calc(end);
      EXPECT_EQ(figures, Figures());
    }
  }
  QTemporaryDir FDir;
};


TEST_F(nwmhostCommissionChains, AmountCorrectionsInAnyOrderOfRunsAndDecisions) {
  Check({
      {"one correction after the run", {"import april", "run 2024-04-30", "import may900", "replace 4", "run 2024-05-31"},
       {April(PaulaAt("900.00"))}, 132, 88},
      {"two corrections, each after a run",
       {"import april", "run 2024-04-30", "import may900", "replace 4", "run 2024-05-31", "import june950", "replace 5",
        "run 2024-06-30"},
       {April(PaulaAt("950.00"))}, 138, 92},
      {"three corrections in a row",
       {"import april", "run 2024-04-30", "import may900", "replace 4", "run 2024-05-31", "import june950", "replace 5",
        "run 2024-06-30", "import july980", "replace 6", "run 2024-07-31"},
       {April(PaulaAt("980.00"))}},
      {"two corrections decided before the run",
       {"import april", "import may900", "import june950", "replace 4", "replace 5", "run 2024-06-30"},
       {April(PaulaAt("950.00"))}, 138, 92},
      {"two corrections, one after the run, one before",
       {"import april", "run 2024-04-30", "import may900", "import june950", "replace 4", "replace 5", "run 2024-06-30"},
       {April(PaulaAt("950.00"))}, 138, 92},
      {"a correction between the runs of two more",
       {"import april", "import may900", "replace 4", "run 2024-05-31", "import june950", "replace 5", "run 2024-06-30"},
       {April(PaulaAt("950.00"))}, 138, 92}});
}

TEST_F(nwmhostCommissionChains, DecisionsTakenBackAndRunsUndone) {
  Check({
      {"a decision taken back and taken again",
       {"import april", "run 2024-04-30", "import may900", "both 4", "again 4", "replace 4", "again 4", "replace 4", "run 2024-05-31"},
       {April(PaulaAt("900.00"))}, 132, 88},
      {"a correction removed before the run", {"import april", "import may900", "replace 4", "remove 4", "run 2024-04-30"}, {April()},
       144, 96},
      {"a drop taken back and replaced", {"import april", "run 2024-04-30", "import may900", "drop 4", "again 4", "replace 4", "run 2024-05-31"},
       {April(PaulaAt("900.00"))}, 132, 88},
      {"a drop kept through a run and its statement imported again, then taken back",
       {"import april", "run 2024-04-30", "import may900", "drop 4", "run 2024-05-31", "import may900", "again 4", "replace 4",
        "run 2024-06-30"},
       {April(PaulaAt("900.00"))}, 132, 88},
      {"a drop taken back after the chain moved on: held against the version in force",
       {"import april", "run 2024-04-30", "import may900", "import june950", "drop 4", "replace 5", "run 2024-05-31", "again 4",
        "replace 4", "run 2024-06-30"},
       {April(PaulaAt("900.00"))}, 132, 88},
      {"a drop that stands", {"import april", "run 2024-04-30", "import may900", "drop 4", "run 2024-05-31"}, {April()}, 144, 96},
      {"a correction's run undone and run again",
       {"import april", "run 2024-04-30", "import may900", "replace 4", "run 2024-05-31", "undo", "import june950", "replace 5",
        "run 2024-06-30"},
       {April(PaulaAt("950.00"))}, 138, 92}});
}

TEST_F(nwmhostCommissionChains, EqualLinesKindContractAndSecondPayments) {
  Check({
      {"both equal lines corrected", {"import april", "run 2024-04-30", "import twice120", "replace 4", "replace 5", "run 2024-05-31"},
       {Statement({Paula, {"C-2002", "2024-04-20", "120.00", "2"}, {"C-2002", "2024-04-20", "120.00", "2"}})}, 148.80, 99.20},
      {"the kind corrected to portfolio", {"import april", "run 2024-04-30", "import portfolio", "replace 4", "run 2024-05-31"},
       {April(PaulaAt("1000.00", "2"))}, 144, 96, {"C1/6 1000.00"}},
      {"the currency corrected to francs", {"import april", "run 2024-04-30", "import francs", "replace 4", "run 2024-05-31"},
       {April(PaulaAt("1000.00", "1", "ab-1001", "CHF"))}, 54, 36, {"C1/1 250.00"}},
      {"the contract corrected", {"import april", "run 2024-04-30", "import moved", "replace 4", "run 2024-05-31"},
       {Statement({PaulaAt("1000.00", "1", "Y-3003"), Business, Business})}, -1, -1, {"C5/1 1000.00"}},
      {"a true second payment", {"import april", "run 2024-04-30", "import second", "both 4", "run 2024-05-31"},
       {Statement({Paula, {"ab-1001", "2024-04-16", "1000.00", "1"}, Business, Business})}, 264, 176}});
}

TEST_F(nwmhostCommissionChains, StornosLookAlikeContractsAndDatelessLinesAreNew) {
  Check({
      {"a storno of the original date", {"import april", "run 2024-04-30", "import storno", "run 2024-05-31"},
       {April(), Statement({PaulaAt("-300.00")}, "2024-05-01", "2024-05-31")}, 108, 72},
      {"look-alike contracts each paid", {"import x11", "import x1", "run 2024-05-31"},
       {Statement({{"X-11-1", "2024-04-20", "25.00", "2"}}), Statement({{"X-1-11", "2024-04-20", "25.00", "2"}}, "2024-05-01", "2024-05-31")},
       -1, -1, {"C3/6 25.00", "C4/6 25.00"}},
      {"dateless lines of two periods", {"import dateless4", "run 2024-04-30", "import dateless5", "run 2024-05-31"},
       {Statement({{"C-2002", "", "100.00", "2"}}), Statement({{"C-2002", "", "100.00", "2"}}, "2024-05-01", "2024-05-31")}}});
}



// The import's summary counts the lines waiting for a decision and names the client's button, not a command.
TEST_F(nwmhostCommissionChains, TheImportSaysHowManyLinesWaitAndWhere) {
  const QMap<QString, QByteArray> files = Files();
  ASSERT_NO_FATAL_FAILURE(Step(QStringLiteral("import april"), files));
  const THostProgramRun english = Import(QStringLiteral("twice120.xml"), files.value(QStringLiteral("twice120")));
  EXPECT_TRUE(english.Out.contains(QStringLiteral("2 lines wait for your decision: open 'Sales / Commissions' and choose 'Decide...'.")))
      << english.Out.toStdString();
  const THostProgramRun german =
      Run(QStringList{QStringLiteral("import")} + ConvertArgs() + QStringList{Write(QStringLiteral("may900.xml"), files.value(QStringLiteral("may900")))},
          QStringLiteral("de"));
  EXPECT_TRUE(german.Out.contains(
      QStringLiteral("1 Zeile wartet auf Ihre Entscheidung: öffnen Sie 'Vertrieb / Kommissionen' und wählen Sie 'Entscheiden...'.")))
      << german.Out.toStdString();
}

// Several held lines with one decision and one question, the chain in words in the listing, in English and
// German: the re-issued statement's two C-2002 lines replace lines 2 and 3 at once; line 6 (ab-1001 900.00) still
// waits; once May is run the listing says when the old lines were taken back. A line named that waits for no
// decision is said and left, the others are decided.
TEST_F(nwmhostCommissionChains, SeveralHeldLinesDecidedWithOneQuestion) {
  const QMap<QString, QByteArray> files = Files();
  for (const char* step : {"import april", "run 2024-04-30", "import twice120", "import may900"})
    ASSERT_NO_FATAL_FAILURE(Step(QLatin1String(step), files));
  ASSERT_EQ(Rows("nwmgc_commissions", {"id", "recordflags", "correctsid"}).mid(3), (QStringList{"4 10 2", "5 10 3", "6 10 1"}));
  const THostProgramRun decided = Host({QStringLiteral("commissions"), QStringLiteral("replace"), QStringLiteral("--statement"),
                                        QStringLiteral("twice120.xml")});
  for (const char* said : {"Replace for 2 lines (4, 5): the next run takes back 200.00 EUR and books 240.00 EUR, 40.00 EUR in all.",
                           "commission line 4 replaces the booked line 2", "commission line 5 replaces the booked line 3"})
    EXPECT_TRUE(decided.Out.contains(QLatin1String(said))) << said << "\n" << decided.Out.toStdString();
  const THostProgramRun listed = Host({QStringLiteral("commissions")});
  for (const char* said : {"replaced by line 4\n", "replaces line 2\n", "waits for a decision: may repeat or correct line 1\n"})
    EXPECT_TRUE(listed.Out.contains(QLatin1String(said))) << said << "\n" << listed.Out.toStdString();
  Calc(QStringLiteral("2024-05-31"));
  const THostProgramRun german = Run({QStringLiteral("commissions")}, QStringLiteral("de"));
  EXPECT_TRUE(german.Out.contains(QStringLiteral("ersetzt durch Zeile 4, zurückgebucht in 05/2024"))) << german.Out.toStdString();
  const THostProgramRun some = Run({QStringLiteral("commissions"), QStringLiteral("both"), QStringLiteral("6"), QStringLiteral("4")});
  EXPECT_EQ(some.ExitCode, 1);
  EXPECT_TRUE(some.Err.contains(QStringLiteral("The commission line 4 waits for no decision."))) << some.Err.toStdString();
  EXPECT_TRUE(some.Out.contains(QStringLiteral("commission line 6 is booked beside line 1"))) << some.Out.toStdString();
}

// Two clerks decide on one chain at the same moment, on PostgreSQL: lines 4 (900.00) and 5 (950.00) both
// wait on line 1. Both processes read the chain, then wait for line 1, which the test holds; once it lets go,
// one decision is taken and the other process is told the chain changed and writes nothing.
TEST_F(nwmhostCommissionChains, TwoDecisionsOnOneChainAtOnceTakeOne) {
  if (!FTestDb->Url().startsWith(QStringLiteral("postgresql")))
    GTEST_SKIP() << "the row lock that makes the second decision wait is PostgreSQL's";
  const QMap<QString, QByteArray> files = Files();
  for (const char* step : {"import april", "run 2024-04-30", "import may900", "import june950"})
    ASSERT_NO_FATAL_FAILURE(Step(QLatin1String(step), files));
  ASSERT_EQ(Rows("nwmgc_commissions", {"id", "recordflags", "correctsid"}).mid(3), (QStringList{"4 10 1", "5 10 1"}));
  std::unique_ptr<TDatabase> holder = Db(), watcher = Db();
  auto hold = std::make_unique<TScopedTransaction>(*holder);
  holder->Connection().Exec(QStringLiteral("UPDATE nwmgc_commissions SET recordflags = recordflags WHERE id = 1"));
  QProcess clerks[2];
  const char* lines[2] = {"4", "5"};
  for (int k = 0; k < 2; ++k) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    clerks[k].setProcessEnvironment(environment);
    clerks[k].start(BuildPath(QStringLiteral("bin/nwmhost")),
                    {QStringLiteral("--db"), FTestDb->Url(), QStringLiteral("--today"), FToday, QStringLiteral("--language"),
                     QStringLiteral("en"), QStringLiteral("commissions"), QStringLiteral("replace"), QLatin1String(lines[k])});
    clerks[k].closeWriteChannel();
  }
  // Both wait for line 1.
  QElapsedTimer waited;
  waited.start();
  int waiting = 0;
  while (waiting < 2 && waited.elapsed() < 60000) {
    QThread::msleep(100);
    waiting = 0;
    watcher->Connection().Select(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' AND datname = current_database()"),
                                 {}, [&](const TDbRow& ARow) { waiting = ARow.value(0).toInt(); });
  }
  EXPECT_EQ(waiting, 2) << "the two decisions did not meet";
  hold->Commit();
  hold.reset();
  QStringList said;
  int taken = 0, refused = 0;
  for (QProcess& clerk : clerks) {
    ASSERT_TRUE(clerk.waitForFinished(60000));
    const QString out = QString::fromUtf8(clerk.readAllStandardOutput()), err = QString::fromUtf8(clerk.readAllStandardError());
    said << out + err;
    if (clerk.exitCode() == 0 && out.contains(QStringLiteral("replaces the booked line 1")))
      ++taken;
    else if (clerk.exitCode() == 1 && err.contains(QStringLiteral("was changed meanwhile: Line 1 is now replaced by line")) &&
             err.contains(QStringLiteral("Nothing was decided; look at it again.")))
      ++refused;
  }
  EXPECT_EQ(taken, 1) << said.join(u'|').toStdString();
  EXPECT_EQ(refused, 1) << said.join(u'|').toStdString();
  // One replaced line 1; the other still waits, on the line now in force.
  const QStringList chain = Rows("nwmgc_commissions", {"id", "recordflags", "correctsid"});
  EXPECT_TRUE(chain.mid(3) == (QStringList{"4 50 1", "5 10 4"}) || chain.mid(3) == (QStringList{"4 10 5", "5 50 1"}))
      << chain.join(u'|').toStdString();
  EXPECT_EQ(chain.first(), QStringLiteral("1 66 "));
}

}  // namespace

// A dropped line stays stored with the clerk's decision: its statement imported again leaves it dropped, and
// the run books it not.
TEST_F(nwmhostCommissionChains, ADroppedLineStaysDroppedWhenItsStatementComesAgain) {
  const QMap<QString, QByteArray> files = Files();
  for (const char* step : {"import april", "run 2024-04-30", "import may900", "drop 4"})
    ASSERT_NO_FATAL_FAILURE(Step(QLatin1String(step), files));
  const THostProgramRun again = Import(QStringLiteral("may900.xml"), files.value(QStringLiteral("may900")));
  EXPECT_TRUE(again.Err.contains(QStringLiteral("The commission line 4 ('Number: ab-1001"))) << again.Err.toStdString();
  EXPECT_TRUE(again.Err.contains(QStringLiteral("of may900.xml is left as decided on 05/08/2024 by"))) << again.Err.toStdString();
  Calc(QStringLiteral("2024-05-31"));
  EXPECT_EQ(Rows("nwmgc_commissions", {"id", "calcpassid", "recordflags", "correctsid"}).mid(3), QStringList{QStringLiteral("4 0 146 1")});
  EXPECT_NEAR(Partner(3), 144, 0.005);
}
