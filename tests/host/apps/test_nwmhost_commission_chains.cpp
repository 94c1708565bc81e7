// A received line and its corrections through nwmhost: whatever the order of statements, re-issues, runs,
// decisions and their undoing, what the partners and the contracts get equals what a new database books
// from the insurer's last word alone. The clerk follows that word: "replace" for a correction, "both" for a
// true second payment. The example organisation: Sam sells every contract, Mia above him, Tom at the top;
// Sam earns 8 % of a received commission, Mia 12 %.
#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/data/DbConnection.h"
#include "host/data/ScopedTransaction.h"
#include "host/rtl/DateTime.h"
#include "host/rtl/Variant.h"

#include "support/NwmhostTest.h"

#include "CommissionChainSetups.h"

#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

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
    {"may1100", Statement({PaulaAt("1100.00")}, "2024-05-01", "2024-05-31")},
    {"cancel900", Statement({{"ab-1001", "2024-06-10", "-900.00", "6"}}, "2024-06-01", "2024-06-30")},
    {"late50", Statement({{"C-2002", "2024-04-25", "50.00", "2"}}, "2024-05-01", "2024-05-31")},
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
    for (const QByteArray& setup : FSetups)
      Host({QStringLiteral("import"), Write(QStringLiteral("setup.qvxml"), setup)});
  }
  QString Write(const QString& AName, const QByteArray& AContent) {
    const QString path = FDir.filePath(AName);
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(AContent);
    return path;
  }
  THostProgramRun Import(const QString& AName, const QByteArray& AContent) {
    QStringList convert = ConvertArgs();
    if (!FConfig.isEmpty())
      convert.last() = FConfig;
    const THostProgramRun run = Run(QStringList{QStringLiteral("import")} + convert + QStringList{Write(AName, AContent)});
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
  // The sum of AField of the rows of ATable (the partners' by default) that pass the filters AFilters sets.
  double Sum(const std::function<void(TDBSchemaFilters&)>& AFilters, const char* AField = "amount",
             const char* ATable = "nwm_accountrecords") const {
    std::unique_ptr<TDatabase> db = Db();
    TClientSQL sql(*db, QLatin1String(ATable), csaSelect);
    sql.AddField(QLatin1String(AField));
    AFilters(sql.Filters());
    sql.Execute();
    double sum = 0;
    for (const QVariantList& row : sql.Rows())
      sum += row.value(0).toDouble();
    return sum;
  }
  qint64 LastPass() const { return Rows("nwm_calcpasses", {"id"}).last().toLongLong(); }
  QTemporaryDir FDir;
  // Documents imported after the example on every new database (chain_setups), and the IGB2B configuration
  // the statements are converted with (empty: the example's).
  QList<QByteArray> FSetups;
  QString FConfig;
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

// After a correction, what reads the bookings later reads the corrected line at its net: each case runs under
// one of the set-ups of CommissionChainSetups.h and ends where the insurer's last word alone ends.

// A clawback on cancellation takes back what the version in force booked, once: the replaced version's rows
// and their take-back rows are handled by the pass that took them back. April 1,000.00, May's 900.00 replaces
// it, June cancels 900.00: Sam and Mia end at 0.00 on AB1001, the June run charges them 72.00 and 108.00.
TEST_F(nwmhostCommissionChains, ACancellationAfterACorrectionTakesBackTheVersionInForceOnce) {
  FConfig = Write(QStringLiteral("commissions.ini"), chain_setups::CommissionsIni(Example(QStringLiteral("igb2b/commissions.ini"))));
  FSetups = {chain_setups::Clawback};
  SetUp();
  const auto onAB1001 = [this](qint64 APerson, qint64 APass = 0) {
    return Sum([&](TDBSchemaFilters& AFilters) {
      AFilters.AddFilter(QStringLiteral("adressid"), APerson);
      AFilters.AddFilter(QStringLiteral("productid"), 1);
      if (APass > 0)
        AFilters.AddFilter(QStringLiteral("calcpassid"), APass);
    });
  };
  Check({{"a cancellation after a correction",
          {"import april", "run 2024-04-30", "import may900", "replace 4", "run 2024-05-31", "import cancel900", "run 2024-06-30"},
          {April(PaulaAt("900.00")), Files().value(QStringLiteral("cancel900"))}, 24, 16}});
  // Again, looking at the runs: May's marks what it took back, its undo takes the marks back, and June's
  // charges 72.00 and 108.00.
  SetUp();
  const QMap<QString, QByteArray> files = Files();
  for (const char* step : {"import april", "run 2024-04-30", "import may900", "replace 4", "run 2024-05-31"})
    ASSERT_NO_FATAL_FAILURE(Step(QLatin1String(step), files));
  // Every row of line 1 (the 1,000.00 and its take-back) is handled by May's pass, the others are not.
  const QString may = QString::number(LastPass());
  for (const QString& row : Rows("nwmgc_accountrecords_backbock", {"sourcecommissionid", "cancellationcalcpassid"}))
    EXPECT_EQ(row.section(u' ', 1), row.startsWith(QStringLiteral("1 ")) ? may : QStringLiteral("0")) << row.toStdString();
  ASSERT_NO_FATAL_FAILURE(Step(QStringLiteral("undo"), files));
  for (const QString& row : Rows("nwmgc_accountrecords_backbock", {"sourcecommissionid", "cancellationcalcpassid"}))
    EXPECT_EQ(row.section(u' ', 1), QStringLiteral("0")) << row.toStdString();
  for (const char* step : {"run 2024-05-31", "import cancel900", "run 2024-06-30"})
    ASSERT_NO_FATAL_FAILURE(Step(QLatin1String(step), files));
  EXPECT_NEAR(onAB1001(4), 0, 0.005);
  EXPECT_NEAR(onAB1001(3), 0, 0.005);
  EXPECT_NEAR(onAB1001(4, LastPass()), -72, 0.005);
  EXPECT_NEAR(onAB1001(3, LastPass()), -108, 0.005);
}

// A deferred instalment is taken back on its own due date: Sam keeps 10 % in reserve and gets the rest half now,
// half in three months; ab-1001 is raised from 1,000.00 to 1,100.00 in May. The May run takes back April's
// first half on 1 May and the half due on 15 July on 15 July, so May pays him the 3.60 his share rose by and
// his account is never below 0; in all he gets 93.60, as from the last word alone, and his own volume is the
// contract's, counted once beside the reserve.
TEST_F(nwmhostCommissionChains, ATakeBackOfADeferredInstalmentIsDatedOnItsDueDate) {
  FSetups = {chain_setups::SplitterWithReserve};
  const auto month = [this](const char* ATo) {
    const THostProgramRun run = Run({QStringLiteral("calc"), QStringLiteral("--to"), QLatin1String(ATo)});
    ASSERT_EQ(run.ExitCode, 0) << ATo << ": " << run.Err.toStdString() << run.Out.toStdString();
  };
  const auto commissions = [this](TDateTime ABefore, bool APayouts) {  // Sam's commission account before ABefore
    return Sum([&](TDBSchemaFilters& AFilters) {
      AFilters.AddFilter(QStringLiteral("adressid"), 4);
      AFilters.AddFilter(QStringLiteral("accounttypeid"), 1);
      AFilters.AddFilter(QStringLiteral("valdate"), ABefore, qftLess);
      if (!APayouts)
        AFilters.AddFilter(QStringLiteral("ispayout"), false);
    });
  };
  const TDateTime june = EncodeDate(2024, 6, 1), end = EncodeDate(2025, 1, 1);
  for (const bool lastWord : {false, true}) {
    SCOPED_TRACE(lastWord ? "the last word alone" : "the correction");
    SetUp();
    if (lastWord) {
      Import(QStringLiteral("april1100.xml"), April(PaulaAt("1100.00")));
      ASSERT_NO_FATAL_FAILURE(month("2024-04-30"));
    } else {
      const QMap<QString, QByteArray> files = Files();
      ASSERT_NO_FATAL_FAILURE(Step(QStringLiteral("import april"), files));
      ASSERT_NO_FATAL_FAILURE(month("2024-04-30"));
      for (const char* step : {"import may1100", "replace 4"})
        ASSERT_NO_FATAL_FAILURE(Step(QLatin1String(step), files));
    }
    ASSERT_NO_FATAL_FAILURE(month("2024-05-31"));
    const double paidInMay = -Sum([](TDBSchemaFilters& AFilters) {
      AFilters.AddFilter(QStringLiteral("adressid"), 4);
      AFilters.AddFilter(QStringLiteral("ispayout"), true);
      AFilters.AddFilter(QStringLiteral("valdate"), EncodeDate(2024, 5, 1), qftGreaterEqual);
    });
    EXPECT_NEAR(paidInMay, lastWord ? 0 : 3.60, 0.005);
    EXPECT_NEAR(commissions(june, true), 0, 0.005);  // paid out to the cent, never charged
    EXPECT_NEAR(commissions(end, false), 93.60, 0.005);
    // His own volume on AB1001 is the contract's, once: the reserve rows carry none of it.
    const auto ab1001 = [](TDBSchemaFilters& AFilters) { AFilters.AddFilter(QStringLiteral("productid"), 1); };
    const double volume = Sum(ab1001, "dvol", "nwm_productaccountrecords");
    EXPECT_GT(volume, 0);
    EXPECT_NEAR(Sum([&](TDBSchemaFilters& AFilters) {
                  ab1001(AFilters);
                  AFilters.AddFilter(QStringLiteral("adressid"), 4);
                }, "evdvol"), volume, 0.005);
    if (!lastWord) {
      // Taken back: April's half on the correction's day, the half due in July on its own day.
      std::unique_ptr<TDatabase> db = Db();
      TClientSQL takenBack(*db, QStringLiteral("nwm_accountrecords"), csaSelect);
      takenBack.AddField(QStringLiteral("valdate"));
      takenBack.Filters().AddFilter(QStringLiteral("adressid"), 4);
      takenBack.Filters().AddFilter(QStringLiteral("amount"), -36, qftEqual);
      takenBack.Execute();
      QStringList days;
      for (const QVariantList& row : takenBack.Rows())
        days << DateTimeToQDate(VarToDateTimeDef(row.value(0), MinDateTime)).toString(Qt::ISODate);
      EXPECT_EQ(days, (QStringList{"2024-05-01", "2024-07-15"}));
    }
  }
}

// The new version's partner rows in another currency are converted at the rate the replaced version was booked
// at: Sam, paid in francs (0.80 in April, 1.00 from May), gets 57.60 CHF for the 900.00, as from the last word
// alone. A line booked late that corrects nothing keeps the rate of its booking day.
TEST_F(nwmhostCommissionChains, ACorrectionInAnotherCurrencyKeepsTheReplacedVersionsRate) {
  FSetups = {chain_setups::SamInFrancs};
  SetUp();
  const auto onAB1001 = [this] {
    return Sum([](TDBSchemaFilters& AFilters) {
      AFilters.AddFilter(QStringLiteral("adressid"), 4);
      AFilters.AddFilter(QStringLiteral("productid"), 1);
    });
  };
  Check({{"a correction of a line paid in francs", {"import april", "run 2024-04-30", "import may900", "replace 4", "run 2024-05-31"},
          {April(PaulaAt("900.00"))}, 132, 70.40}});
  EXPECT_NEAR(onAB1001(), 57.60, 0.005);
  SetUp();
  const QMap<QString, QByteArray> files = Files();
  for (const char* step : {"import april", "run 2024-04-30", "import may900", "replace 4", "import late50", "run 2024-05-31"})
    ASSERT_NO_FATAL_FAILURE(Step(QLatin1String(step), files));
  EXPECT_NEAR(onAB1001(), 57.60, 0.005);
  const QStringList late = Rows("nwm_accountrecords", {"adressid", "sourcecommissionid", "amount", "descr"}).filter(QStringLiteral("4 5 "));
  ASSERT_EQ(late.size(), 1);
  EXPECT_TRUE(late.first().startsWith(QStringLiteral("4 5 4 ")) && late.first().contains(QStringLiteral("(1 EUR = 1.0000 CHF)")))
      << late.first().toStdString();
}

// Before "replace" the clerk on a terminal learns whose rows are taken back and for whom the new line is booked:
// Sam moved under Tom (of Mia's level) after April, so the 900.00 gives Tom the override Mia had of the
// 1,000.00. The trial booking behind the question leaves no row behind, and the run books what it named.
TEST_F(nwmhostCommissionChains, TheReplaceNamesWhoseRowsAreTakenBackAndForWhomTheNewLineIsBooked) {
  if (QStandardPaths::findExecutable(QStringLiteral("script")).isEmpty())
    GTEST_SKIP() << "no script(1) to give nwmhost a terminal";
  const QMap<QString, QByteArray> files = Files();
  for (const char* step : {"import april", "run 2024-04-30"})
    ASSERT_NO_FATAL_FAILURE(Step(QLatin1String(step), files));
  Host({QStringLiteral("import"), Write(QStringLiteral("moved.qvxml"), R"(<?xml version="1.0" encoding="UTF-8"?>
<qvxmldata application="example">
 <nwm_persons importsource="ORG"><nwm_persons_item nwm_persons_ident="sam" adressid="sam" bossid="tom" ptypeid="sellers"/></nwm_persons>
 <nwm_addressfields importsource="ORG"><nwm_addressfields_item nwm_addressfields_ident="tom" addressid="tom" level="2"/></nwm_addressfields>
</qvxmldata>
)")});
  ASSERT_NO_FATAL_FAILURE(Step(QStringLiteral("import may900"), files));
  const QStringList before = Rows("nwm_accountrecords", {"id"}) + Rows("nwm_calcpasses", {"id"}) + Rows("nwm_calclog", {"id"});
  QStringList command{BuildPath(QStringLiteral("bin/nwmhost")), QStringLiteral("--db"), FTestDb->Url(), QStringLiteral("--today"), FToday,
                      QStringLiteral("--language"), QStringLiteral("en"), QStringLiteral("commissions"), QStringLiteral("replace"),
                      QStringLiteral("4")};
  for (QString& arg : command)
    arg = u'\'' + arg + u'\'';
  QProcess terminal;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  terminal.setProcessEnvironment(environment);
  terminal.start(QStringLiteral("script"), {QStringLiteral("-qec"), command.join(u' '), QStringLiteral("/dev/null")});
  terminal.write("n\n");
  ASSERT_TRUE(terminal.waitForFinished(60000));
  const QString asked = QString::fromUtf8(terminal.readAllStandardOutput()).remove(u'\r');
  EXPECT_TRUE(asked.contains(QStringLiteral("taken back from NWM Vertrieb AG -800.00 EUR, Middle Mia -120.00 EUR, Seller Sam -80.00 EUR\n"
                                            "booked for      NWM Vertrieb AG 720.00 EUR, Top Tom 108.00 EUR, Seller Sam 72.00 EUR\n")))
      << asked.toStdString();
  EXPECT_EQ(Rows("nwm_accountrecords", {"id"}) + Rows("nwm_calcpasses", {"id"}) + Rows("nwm_calclog", {"id"}), before);
  // Without a terminal nothing is asked: the decision is taken as the command says.
  const THostProgramRun replace = Host({QStringLiteral("commissions"), QStringLiteral("replace"), QStringLiteral("4")});
  EXPECT_FALSE(replace.Out.contains(QStringLiteral("taken back from"))) << replace.Out.toStdString();
  Calc(QStringLiteral("2024-05-31"));
  EXPECT_NEAR(Partner(2), 108, 0.005);
  EXPECT_NEAR(Partner(3), 24, 0.005);
  EXPECT_NEAR(Partner(4), 88, 0.005);
}
