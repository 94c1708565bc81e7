// Held commission lines through nwmhost: a line that may repeat or correct a stored line is left open by the
// run, which books every other line and names it in its log and summary; the clerk decides with
// `commissions both|replace|drop`, and the next run books the insurer's last word once. A run's amounts are
// held to the range of an amount; a module that booked nothing in the previous run does not stop the next.
#include "host/data/ClientSQL.h"
#include "host/data/Database.h"

#include "support/NwmhostTest.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

inline void PrintTo(const QString& AText, std::ostream* AOut) { *AOut << '"' << AText.toStdString() << '"'; }

namespace {

const QString Commissions = QStringLiteral("{A9B4D51E-ACD0-4F14-AB42-6ECE0F335AFA}");

struct TDecisionCase {
  const char* Action;
  bool AfterTheMonth;
  QStringList Lines;  // id amount calcpassid flags corrects, after the decision's run
  double Booked, Mia, Sam;
  QString Says;
};
const TDecisionCase DecisionCases[] = {
    {"both", false, {"1 1000 1 2 ", "2 100 1 2 ", "3 100 1 2 ", "4 900 1 18 1"}, 2100, 252, 168,
     "commission line 4 is booked beside line 1"},
    {"replace", false, {"1 1000 1 66 ", "2 100 1 2 ", "3 100 1 2 ", "4 900 1 50 1"}, 1100, 132, 88,
     "commission line 4 replaces line 1, which is not booked"},
    {"drop", false, {"1 1000 1 2 ", "2 100 1 2 ", "3 100 1 2 ", "4 900 0 146 1"}, 1200, 144, 96, "commission line 4 dropped; line 1 stays"},
    {"both", true, {"1 1000 1 2 ", "2 100 1 2 ", "3 100 1 2 ", "4 900 2 18 1"}, 2100, 252, 168,
     "commission line 4 is booked beside line 1"},
    {"replace", true, {"1 1000 1 66 ", "2 100 1 2 ", "3 100 1 2 ", "4 900 2 50 1"}, 1100, 132, 88,
     "commission line 4 replaces the booked line 1: the next run takes back what line 1 booked and books line 4 in full"},
    {"drop", true, {"1 1000 1 2 ", "2 100 1 2 ", "3 100 1 2 ", "4 900 0 146 1"}, 1200, 144, 96, "commission line 4 dropped; line 1 stays"},
};

class nwmhostCommissionDecisions : public NwmhostTest {
protected:
  void SetUp() override {
    NwmhostTest::SetUp();
    FToday = QStringLiteral("2024-06-03");
    ASSERT_NO_FATAL_FAILURE(ImportExampleOrganisation(true));
  }
  // Line AFrom once more with another amount, held for the clerk: it may correct AFrom. Answers its id.
  qint64 Held(qint64 AFrom, double AAmount) {
    std::unique_ptr<TDatabase> db = Db();
    TClientSQL read(*db, QStringLiteral("nwmgc_commissions"), csaSelect);
    const QStringList fields{"contractid", "commissiontypeid", "valdate", "pnumber", "descr", "commission_baseamount", "currencyid",
                             "customername", "societyname", "guessedcustomerid", "guessedsocietyid", "periodfrom", "periodto"};
    for (const QString& field : fields)
      read.AddField(field);
    read.Filters().AddFilter(QStringLiteral("id"), AFrom);
    EXPECT_EQ(read.Execute(), 1);
    TClientSQL insert(*db, QStringLiteral("nwmgc_commissions"), csaInsert);
    for (int i = 0; i < fields.size(); ++i)
      insert.AddField(fields[i], read.Rows().first().value(i));
    insert.AddField(QStringLiteral("amount"), AAmount);
    insert.AddField(QStringLiteral("amountincome"), AAmount);
    insert.AddField(QStringLiteral("calcpassid"), 0);
    insert.AddField(QStringLiteral("recordflags"), 2 | 8);
    insert.AddField(QStringLiteral("correctsid"), AFrom);
    return insert.Execute();
  }
  THostProgramRun Calc(const QString& ATo) {
    return Run({QStringLiteral("calc"), QStringLiteral("--to"), ATo, QStringLiteral("--module"), Commissions, QStringLiteral("--summary")});
  }
  // What the runs booked from the commission lines in all, and to a partner's account.
  double Booked() const {
    double sum = 0;
    for (const QString& row : Rows("nwm_productaccountrecords", {"sourcecommissionid", "amount"}))
      if (!row.startsWith(u' '))
        sum += row.section(u' ', 1).toDouble();
    return sum;
  }
  double Partner(qint64 AID) const {
    double sum = 0;
    for (const QString& row : Rows("nwm_accountrecords", {"adressid", "amount"}))
      if (row.section(u' ', 0, 0).toLongLong() == AID)
        sum += row.section(u' ', 1).toDouble();
    return sum;
  }
  // Each decision of that half of the table on a new database, then the run.
  void CheckDecisions(bool AAfterTheMonth) {
    bool first = true;
    for (const TDecisionCase& c : DecisionCases) {
      if (c.AfterTheMonth != AAfterTheMonth)
        continue;
      SCOPED_TRACE(std::string(c.Action) + (c.AfterTheMonth ? " after the month" : " before the month"));
      if (!first)
        SetUp();  // a new database
      first = false;
      ASSERT_EQ(Held(1, 900), 4);
      const THostProgramRun listed = Host({QStringLiteral("commissions")});
      EXPECT_TRUE(listed.Out.contains(QStringLiteral("waits for a decision: may repeat or correct line 1"))) << listed.Out.toStdString();
      if (c.AfterTheMonth) {
        const THostProgramRun april = Calc(QStringLiteral("2024-04-30"));
        ASSERT_EQ(april.ExitCode, 0) << april.Err.toStdString() << april.Out.toStdString();
        EXPECT_TRUE(april.Out.contains(QStringLiteral("The commission line 4 ('Number: ab-1001; Leben Abschluss; Customer: Paula Private; "
                                                      "Value date 15/04/2024') stays open: it may repeat or correct the stored line 1: "
                                                      "ab-1001, Paula Private, 1,000.00")))
            << april.Out.toStdString();
        EXPECT_TRUE(april.Out.contains(QStringLiteral("Pass 1\n  nwm_productaccountrecords: 3 rows, sum 1,200.00\n"))) << april.Out.toStdString();
        EXPECT_TRUE(april.Out.contains(QStringLiteral("Left open until you decide (nwmhost commissions both|replace|drop ID): 1 commission line(s)\n"
                                                      "  4: ab-1001, Paula Private, 900.00")))
            << april.Out.toStdString();
        EXPECT_TRUE(april.Out.contains(QStringLiteral(": waits for a decision: may repeat or correct line 1\n"))) << april.Out.toStdString();
        EXPECT_EQ(Rows("nwmgc_commissions", {"id", "calcpassid"}), (QStringList{"1 1", "2 1", "3 1", "4 0"}));
      }
      const THostProgramRun decided = Run({QStringLiteral("commissions"), QLatin1String(c.Action), QStringLiteral("4")});
      ASSERT_EQ(decided.ExitCode, 0) << decided.Err.toStdString();
      EXPECT_TRUE(decided.Out.contains(QStringLiteral("new line     4: ab-1001, Paula Private, 900.00"))) << decided.Out.toStdString();
      EXPECT_TRUE(decided.Out.contains(QStringLiteral("stored line  1: ab-1001, Paula Private, 1,000.00"))) << decided.Out.toStdString();
      EXPECT_TRUE(decided.Out.contains(c.Says)) << decided.Out.toStdString();
      {
        // The clerk's decision: by whom, and once only.
        const QString decidedBy = Rows("nwmgc_commissions", {"id", "decidedby", "decidedon"}).last();
        EXPECT_TRUE(decidedBy.startsWith(QStringLiteral("4 ")) && decidedBy.split(u' ').size() >= 3 && !decidedBy.section(u' ', 1, 1).isEmpty())
            << decidedBy.toStdString();
        const THostProgramRun again = Run({QStringLiteral("commissions"), QStringLiteral("drop"), QStringLiteral("4")});
        EXPECT_EQ(again.ExitCode, 1);
        EXPECT_TRUE(again.Err.contains(QStringLiteral("commission line 4 waits for no decision"))) << again.Err.toStdString();
      }
      if (QLatin1String(c.Action) == QLatin1String("drop")) {
        // A dropped line is listed as such, not as waiting.
        const THostProgramRun listed = Host({QStringLiteral("commissions")});
        EXPECT_TRUE(listed.Out.contains(QStringLiteral("dropped in favour of line 1: never booked"))) << listed.Out.toStdString();
        EXPECT_FALSE(listed.Out.contains(QStringLiteral("waits for a decision"))) << listed.Out.toStdString();
      }
      const THostProgramRun run = Calc(c.AfterTheMonth ? QStringLiteral("2024-05-31") : QStringLiteral("2024-04-30"));
      ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString() << run.Out.toStdString();
      EXPECT_FALSE(run.Out.contains(QStringLiteral("stays open"))) << run.Out.toStdString();
      EXPECT_EQ(Rows("nwmgc_commissions", {"id", "amount", "calcpassid", "recordflags", "correctsid"}), c.Lines);
      EXPECT_DOUBLE_EQ(Booked(), c.Booked);
      EXPECT_NEAR(Partner(3), c.Mia, 0.005);
      EXPECT_NEAR(Partner(4), c.Sam, 0.005);
      if (c.AfterTheMonth && QLatin1String(c.Action) == QLatin1String("replace")) {
        // The statements show the correction: May takes back April's 1,000.00 and books the 900.00, each row
        // naming the line and month it corrects; Mia's and Sam's rows of May come to -12.00 and -8.00.
        const QStringList rows = Rows("nwm_productaccountrecords", {"calcpassid", "amount", "sourcecommissionid", "descr"});
        EXPECT_TRUE(rows.contains(QStringLiteral("2 -1000 1 Leben Abschluss (correction of line 1 of 04/2024: taken back)")))
            << rows.join(u'|').toStdString();
        EXPECT_TRUE(rows.contains(QStringLiteral("2 900 4 Leben Abschluss (correction of line 1 of 04/2024)"))) << rows.join(u'|').toStdString();
        EXPECT_TRUE(run.Out.contains(QStringLiteral("Mia Middle (3): 2 rows, payout 0.00, total -12.00\n"
                                                    "  Sam Seller (4): 2 rows, payout 0.00, total -8.00\n")))
            << run.Out.toStdString();
      }
    }
  }
};

// April's statement (1: ab-1001 1,000.00; 2 and 3: C-2002 100.00 each) and a held line 4 of 900.00 that may
// correct line 1. The run books lines 1 to 3 and names line 4; each decision, taken before the month is run
// or after it, ends with the insurer's last word booked once: both lines 1,900.00 more than April's 200.00,
// the correction 900.00 (after the month: the difference of -100.00 in May, Mia -12.00, Sam -8.00), the
// dropped line nothing. Mia (3) earns 12 % of a commission, Sam (4) 8 %.
TEST_F(nwmhostCommissionDecisions, TheRunBooksAroundAHeldLineAndTheClerksDecisionBooksTheLastWord) { CheckDecisions(false); }

TEST_F(nwmhostCommissionDecisions, AfterTheMonthTheDecisionBooksTheLastWordInTheNextRun) { CheckDecisions(true); }

// Removing the stored line leaves the held line waiting on its own (no line becomes ordinary because another was
// removed): the run leaves it open, the listing says why, "replace" has nothing to replace, "both" books it.
TEST_F(nwmhostCommissionDecisions, RemovingTheStoredLineLeavesTheHeldLineWaitingAlone) {
  ASSERT_EQ(Held(1, 900), 4);
  const THostProgramRun removed = Host({QStringLiteral("commissions"), QStringLiteral("remove"), QStringLiteral("1")});
  EXPECT_TRUE(removed.Out.contains(QStringLiteral("4: waits for a decision: its stored line was removed"))) << removed.Out.toStdString();
  const THostProgramRun run = Calc(QStringLiteral("2024-04-30"));
  ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString() << run.Out.toStdString();
  EXPECT_TRUE(run.Out.contains(QStringLiteral("stays open"))) << run.Out.toStdString();
  EXPECT_DOUBLE_EQ(Booked(), 200);
  const THostProgramRun replaced = Run({QStringLiteral("commissions"), QStringLiteral("replace"), QStringLiteral("4")});
  EXPECT_EQ(replaced.ExitCode, 1);
  EXPECT_TRUE(replaced.Err.contains(QStringLiteral("there is nothing to replace"))) << replaced.Err.toStdString();
  const THostProgramRun decided = Host({QStringLiteral("commissions"), QStringLiteral("both"), QStringLiteral("4")});
  EXPECT_TRUE(decided.Out.contains(QStringLiteral("commission line 4 is booked"))) << decided.Out.toStdString();
  ASSERT_EQ(Calc(QStringLiteral("2024-05-31")).ExitCode, 0);
  EXPECT_DOUBLE_EQ(Booked(), 1100);
}

// On a terminal a decision asks first: "n" leaves the line held, "y" drops it.
TEST_F(nwmhostCommissionDecisions, OnATerminalADecisionAsksFirst) {
  if (QStandardPaths::findExecutable(QStringLiteral("script")).isEmpty()) GTEST_SKIP() << "no script(1) to give nwmhost a terminal";
  ASSERT_EQ(Held(1, 900), 4);
  const auto answer = [&](const QByteArray& AAnswer) {
    QStringList command{BuildPath(QStringLiteral("bin/nwmhost")), QStringLiteral("--db"), FTestDb->Url(), QStringLiteral("--language"),
                        QStringLiteral("en"), QStringLiteral("commissions"), QStringLiteral("drop"), QStringLiteral("4")};
    for (QString& arg : command) arg = u'\'' + arg + u'\'';
    QProcess terminal;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    terminal.setProcessEnvironment(environment);
    terminal.start(QStringLiteral("script"), {QStringLiteral("-qec"), command.join(u' '), QStringLiteral("/dev/null")});
    terminal.write(AAnswer + "\n");
    EXPECT_TRUE(terminal.waitForFinished(60000));
    return QString::fromUtf8(terminal.readAllStandardOutput());
  };
  const QString no = answer("n");
  EXPECT_TRUE(no.contains(QStringLiteral("Drop the new line; the stored one stays as it is? [y/N]"))) << no.toStdString();
  EXPECT_TRUE(no.contains(QStringLiteral("nothing changed"))) << no.toStdString();
  EXPECT_EQ(Rows("nwmgc_commissions", {"id"}).size(), 4);
  const QString yes = answer("y");
  EXPECT_TRUE(yes.contains(QStringLiteral("commission line 4 dropped; line 1 stays"))) << yes.toStdString();
  EXPECT_EQ(Rows("nwmgc_commissions", {"id", "recordflags"}).last(), QStringLiteral("4 146"));
}

// A line the insurer paid twice, added with copy: open, of no statement, the clerk's; the next run books it.
TEST_F(nwmhostCommissionDecisions, ACopyIsTheClerksAndIsBooked) {
  const THostProgramRun copied = Host({QStringLiteral("commissions"), QStringLiteral("copy"), QStringLiteral("2")});
  EXPECT_TRUE(copied.Out.contains(QStringLiteral("commission line 2 added once more as line 4"))) << copied.Out.toStdString();
  const QString copy = Rows("nwmgc_commissions", {"id", "amount", "statementid", "recordflags", "calcpassid", "decidedby"}).last();
  EXPECT_TRUE(copy.startsWith(QStringLiteral("4 100  18 0 ")) && copy.size() > 12) << copy.toStdString();
  ASSERT_EQ(Calc(QStringLiteral("2024-04-30")).ExitCode, 0);
  EXPECT_DOUBLE_EQ(Booked(), 1300);
}

// A rate typed as 1e-15 francs per euro would make 1,000.00 francs 1e18 euro: the line stays open with the
// range's sentence, the other lines are booked.
TEST_F(nwmhostCommissionDecisions, ARateOutOfAllProportionFailsTheLine) {
  QTemporaryDir dir;
  const auto write = [&](const QString& AName, const QByteArray& ABody) {
    const QString path = dir.filePath(AName);
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(ABody);
    return path;
  };
  const THostProgramRun francs = Run({QStringLiteral("import"), write(QStringLiteral("francs.qvxml"), R"(<qvxmldata>
 <currencies importsource="T"><currencies_item currencies_ident="chf" code="CHF" name="Franken" decimals="2"/></currencies>
 <exratestamps importsource="T"><exratestamps_item exratestamps_ident="apr1" validfrom="2024-04-01T00:00:00" descr="1 April"/></exratestamps>
 <exrates importsource="T"><exrates_item exrates_ident="apr1" exratestampid="apr1" currencyid="chf" rate="1e-15"/></exrates>
</qvxmldata>)")});
  ASSERT_EQ(francs.ExitCode, 0) << francs.Err.toStdString();
  {
    std::unique_ptr<TDatabase> db = Db();
    TClientSQL chf(*db, QStringLiteral("nwmgc_commissions"), csaUpdate);
    chf.AddField(QStringLiteral("currencyid"), 2);
    chf.Filters().AddFilter(QStringLiteral("id"), 1);
    ASSERT_EQ(chf.Execute(), 1);
  }
  const THostProgramRun run = Calc(QStringLiteral("2024-04-30"));
  EXPECT_TRUE(run.Out.contains(QStringLiteral("The commission line 1 ('Number: ab-1001; Leben Abschluss; Customer: Paula Private; "
                                              "Value date 15/04/2024') stays open: '")))
      << run.Out.toStdString();
  EXPECT_TRUE(run.Out.contains(QStringLiteral("' is beyond the range of an amount (at most 999,999,999,999.99 either side of zero)")))
      << run.Out.toStdString();
  EXPECT_EQ(Rows("nwmgc_commissions", {"id", "calcpassid"}), (QStringList{"1 0", "2 1", "3 1"}));
  EXPECT_DOUBLE_EQ(Booked(), 200);
}

// A trading module run with the others books nothing without trades: a run from the command line, where
// it is not loaded, goes on without it; had it booked, the refusal names it by its title and file.
TEST_F(nwmhostCommissionDecisions, AModuleThatBookedNothingDoesNotStopTheNextRun) {
  const QString forexa = BuildPath(QStringLiteral("plugins/Forexa.so"));
  if (!QFile::exists(forexa))
    GTEST_SKIP() << "the trading modules are client builds; this build has none";
  const THostProgramRun april = Run({QStringLiteral("--module"), forexa, QStringLiteral("calc"), QStringLiteral("--to"), QStringLiteral("2024-04-30")});
  ASSERT_EQ(april.ExitCode, 0) << april.Err.toStdString() << april.Out.toStdString();
  const THostProgramRun passes = Host({QStringLiteral("passes")});
  EXPECT_TRUE(passes.Out.contains(QStringLiteral("{49289F7B-2126-442B-8A0C-B0464530897E}"))) << passes.Out.toStdString();
  // Had it booked a row, the run would close May without it: refused, naming it by title and file.
  qint64 forexPass = 0;
  for (const QString& row : Rows("nwm_calcpasses", {"id", "calcmodule"}))
    if (row.endsWith(QStringLiteral("{49289F7B-2126-442B-8A0C-B0464530897E}")))
      forexPass = row.section(u' ', 0, 0).toLongLong();
  ASSERT_GT(forexPass, 0);
  {
    std::unique_ptr<TDatabase> db = Db();
    TClientSQL row(*db, QStringLiteral("nwm_productaccountrecords"), csaInsert);
    row.AddField(QStringLiteral("calcpassid"), forexPass);
    row.AddField(QStringLiteral("productid"), 1);
    row.AddField(QStringLiteral("amount"), 10.0);
    const qint64 id = row.Execute();
    const THostProgramRun refused = Run({QStringLiteral("calc"), QStringLiteral("--to"), QStringLiteral("2024-05-31")});
    EXPECT_EQ(refused.ExitCode, 1);
    EXPECT_TRUE(refused.Err.contains(QStringLiteral("the calculation module \"Earnings in PIP\" (file Forexa.so, "
                                                    "{49289F7B-2126-442B-8A0C-B0464530897E}) booked in the previous run up to 2024-04-30")))
        << refused.Err.toStdString();
    TClientSQL remove(*db, QStringLiteral("nwm_productaccountrecords"), csaDelete);
    remove.Filters().AddFilter(QStringLiteral("id"), id);
    remove.Execute();
  }
  const THostProgramRun may = Run({QStringLiteral("calc"), QStringLiteral("--to"), QStringLiteral("2024-05-31")});
  EXPECT_EQ(may.ExitCode, 0) << may.Err.toStdString() << may.Out.toStdString();
}

}  // namespace
