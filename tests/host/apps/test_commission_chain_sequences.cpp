// The chains of received commission lines proved by sequences: statements and their re-issues, re-sends,
// the clerk's decisions, runs and undos, in an order a random number generator chooses (seeded, so each
// sequence can be run again), and a few fixed sequences that once went wrong. After every step the
// invariants of the chains' owner hold (CommissionChain::Check); after every run each line nets to its amount
// while it stands booked and to nothing otherwise; a file sent again changes nothing; and where the clerk's
// decisions follow the insurer ("replace" for a correction, "both" for a true second payment), each contract's
// rows by kind and each partner's rows equal those of a new database fed only the insurer's last word. A
// failing sequence is cut to the shortest that still fails and printed with its random number seed.
//
// The example organisation: Sam sells both contracts (AB1001, C-2002), Mia above him; Sam earns 8 % of a
// received commission, Mia 12 %. The steps run in this process on a copy of one database built once with
// nwmhost, so that a sequence takes a fraction of a second.
//
// Environment: NWM_CHAIN_SEQUENCES (how many random sequences; default 8, 4 on PostgreSQL), NWM_CHAIN_SEED (the first random
// number seed; default 1), NWM_CHAIN_STEPS (steps per sequence; default 16), NWM_CHAIN_SETUP (the organisation
// of every sequence, an index into Setups; default one of them by the random number seed). The long run is the target
// commission-chain-sequences (docs/calculation-engine.md).
#include "host/calc/CommissionChain.h"
#include "host/calc/INWMCalcRunControl.h"
#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/data/DatabaseClaim.h"
#include "host/data/IQVSQLEditNotify.h"
#include "host/data/QVRecordSet.h"
#include "host/dataimport/ImportCommand.h"
#include "host/framework/HostMainInterface.h"
#include "host/framework/HostSession.h"
#include "host/framework/MainInterface.h"
#include "host/rtl/Clock.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Variant.h"

#include "support/NwmhostTest.h"

#include "CommissionChainSetups.h"

#include <QBuffer>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iostream>
#include <optional>

inline void PrintTo(const QString& AText, std::ostream* AOut) { *AOut << '"' << AText.toStdString() << '"'; }

namespace {

const QString CommissionsItem = QStringLiteral("{A9B4D51E-ACD0-4F14-AB42-6ECE0F335AFA}");
const QDate FirstMonth(2024, 4, 1);
const QDate LastDay(2024, 8, 31);

// ---- What the insurer sends

// One version of an insurer's line: its policy number as the insurer writes it, the day, the amount in cents
// and the kind (1 new business, 2 portfolio, 3 cancellation: the clawback's commission type).
struct TValues {
  QString Number;
  QDate Day;
  qint64 Cents = 0;
  int Kind = 1;
  bool operator==(const TValues&) const = default;
};
// A payment of the insurer and its re-issues. Contract: the contract it belongs to (by id); Unknown: its
// number matches no contract, the clerk assigns it.
struct TItem {
  int Contract = 1;
  bool Unknown = false;
  QList<TValues> Versions;
};
// A line of a statement: an item's version.
struct TSent {
  int Item = 0, Version = 0;
};
struct TStatement {
  QString Name;
  QDate From, To;
  QList<TSent> Lines;
};

// A step that can be replayed: lines are named by item and version, never by a database's ids.
struct TStep {
  QString Verb;  // import, resend, run, undo, both, replace, drop, again, remove, assign
  int Statement = -1, Spelling = 0;
  int Item = -1, Version = -1;
  QDate Day;
  bool Refused = false;  // a fixed case's step that must be refused
};

struct TSequence {
  QString Name;
  quint64 Seed = 0;
  QList<TItem> Items;
  QList<TStatement> Statements;
  QList<TStep> Steps;
  // Figures the case is known by ("C1/1 1900.00": contract 1, kind 1; "P3 120.00": Mia; "P4/C1 0.00": Sam on
  // contract 1), checked beside the last word's.
  QStringList Figures;
  int Setup = 0;  // the organisation it runs in (Setups)
};

// The organisations a sequence runs in: the example, and the example under the set-ups of CommissionChainSetups.h
// that a corrected line must still read as its net under. Sam (person 4) is paid in francs or splits with a
// reserve, never both: an instalment the splitter defers of a corrected line is converted at the replaced
// version's rate, where the last word alone converts it at its own day's (docs/decisions.md).
struct TSetup {
  const char* Name;
  QList<const char*> Documents;
  bool Clawback = false;  // cancellations (kind 3) are booked as the clawback
  bool Francs = false;
};
const QList<TSetup> Setups = {
    {"the example", {}},
    {"the clawback", {chain_setups::Clawback}, true},
    {"a splitter with reserve", {chain_setups::SplitterWithReserve}},
    {"Sam in francs", {chain_setups::SamInFrancs}, false, true},
    {"the clawback, a splitter with reserve", {chain_setups::Clawback, chain_setups::SplitterWithReserve}, true},
    {"the clawback, Sam in francs", {chain_setups::Clawback, chain_setups::SamInFrancs}, true, true},
};
const int CancellationKind = 3;

QString Money(qint64 ACents) { return QString::number(double(ACents) / 100, 'f', 2); }

// The insurer's words for a line: its number and amount in one of a few spellings (0: as sent first).
QString Spelled(const QString& ANumber, int ASpelling) {
  switch (ASpelling % 3) {
  case 1: return ANumber.toUpper();
  case 2: return QString(ANumber).replace(u'-', u' ');
  default: return ANumber;
  }
}
QString SpelledAmount(qint64 ACents, int ASpelling) {
  const QString text = Money(ACents);
  switch (ASpelling % 3) {
  case 1: return QString(text).replace(u'.', u',');
  case 2: return ACents % 100 == 0 ? QString::number(ACents / 100) : text;
  default: return text;
  }
}

QByteArray StatementXml(const TSequence& ASequence, const TStatement& AStatement, int ASpelling) {
  QString xml = QStringLiteral(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<qvxmldata application=\"chains\">\n"
      " <nwm_contractrecord identfields=\"insurercode,exchangefromdate,exchangetodate,pnumber,valdate,commissiontypeid,amount,currencyid\">\n");
  for (const TSent& sent : AStatement.Lines) {
    const TItem& item = ASequence.Items[sent.Item];
    const TValues& v = item.Versions[sent.Version];
    const bool paula = item.Contract == 1;
    xml += QStringLiteral("  <nwm_contractrecord_item societyname=\"Aurum Insurance\" insurercode=\"%1\" exchangefromdate=\"%2\" "
                          "exchangetodate=\"%3\" customerfirstname=\"%4\" customerlastname=\"%5\" customercompanyname=\"%6\" pnumber=\"%7\" "
                          "valdate=\"%8\" commissiontypeid=\"%9\" commissiontypeid--refid=\"%9\" amount=\"%10\" currencyid=\"\" "
                          "descr=\"%11\" nwm_contractrecord_source=\"IGB2B\" qvxml_identgroup=\"%12\"/>\n")
               .arg(ASpelling % 2 ? QStringLiteral("aur") : QStringLiteral("AUR"), AStatement.From.toString(Qt::ISODate),
                    AStatement.To.toString(Qt::ISODate), paula ? QStringLiteral("Paula") : QString(),
                    paula ? QStringLiteral("Private") : QString(), paula ? QString() : QStringLiteral("Business AG"),
                    Spelled(v.Number, ASpelling),
                    ASpelling % 2 ? v.Day.toString(Qt::ISODate) + QStringLiteral("T00:00:00") : v.Day.toString(Qt::ISODate),
                    QString::number(v.Kind))
               .arg(SpelledAmount(v.Cents, ASpelling),
                    v.Kind == 1   ? QStringLiteral("Leben Abschluss")
                    : v.Kind == 2 ? QStringLiteral("Leben Bestand")
                                  : QStringLiteral("Leben Storno"),
                    AStatement.Name);
  }
  return (xml + QStringLiteral(" </nwm_contractrecord>\n</qvxmldata>\n")).toUtf8();
}

// ---- One database and the steps on it, in this process

// What the runs booked: "C<contract>/<kind> <sum>" and "P<person> <sum>", no zero sums.
using TFigures = QStringList;

class TChainDatabase {
public:
  TChainDatabase(TestDatabase& AFixture, const QString& ALogin) : FDb(std::make_unique<TestDatabase>(QStringList{}, TestDatabaseOptions{false, &AFixture})) {
    THostOptions options;
    options.DatabaseUrl = FDb->Url();
    for (const char* module : {"plugins/PertrixServer.so", "plugins/CalvaneServer.so"})
      options.Modules << BuildPath(QLatin1String(module));
    options.Language = QStringLiteral("en");
    // The operating system's user, whom nwmhost init made the first administrator.
    Q_UNUSED(ALogin);
    options.Startup.RunMode = hrmUnattended;
    FSession = std::make_unique<THostSession>(options);
    const QStringList loaded = FSession->LoadModules();
    if (!loaded.isEmpty())
      throw Exception(loaded.join(u'\n'));
    FSession->OpenDatabase(false);
    const QStringList started = FSession->StartModules();
    if (!started.isEmpty())
      throw Exception(started.join(u'\n'));
    void* engine = nullptr;
    if (!FSession->Main().GetPluginInterface(INWMCalcRunControl::IID, &engine))
      throw Exception(QStringLiteral("no calculation engine"));
    FEngine = IntfPtr<INWMCalcRunControl>::adopt(static_cast<INWMCalcRunControl*>(engine));
  }
  ~TChainDatabase() {
    FEngine = {};
    FSession.reset();
    FDb.reset();
  }
  // The database as it stands, closed, to be copied (a fixture of its own).
  std::unique_ptr<TestDatabase> Keep() {
    FEngine = {};
    FSession.reset();
    return std::move(FDb);
  }
  TDatabase& Db() { return FSession->Database(); }

  // Imports a QVXML document; its warnings are what it said.
  bool Import(const QString& AName, const QByteArray& AContent, QString* ASaid = nullptr) {
    const QString path = FFiles.filePath(AName);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
      return false;
    file.write(AContent);
    file.close();
    QBuffer out, err;
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    const int status = RunImportCommand({path}, Db(), &FSession->Main(), out, err, false);
    if (ASaid)
      *ASaid = QString::fromUtf8(out.data() + err.data());
    return status == 0;
  }
  bool Run(QDate ADay) {
    const auto claim = FEngine->ClaimCalculation(QStringLiteral("a calculation run"));
    if (!(EncodeDate(ADay.year(), ADay.month(), ADay.day()) > FEngine->GetLatestExecuteCalcPass()))
      return false;
    return FEngine->ExecuteCalcModules({CommissionsItem}, EndOfTheDay(EncodeDate(ADay.year(), ADay.month(), ADay.day())));
  }
  // The last run's passes deleted.
  bool Undo() {
    const auto claim = FEngine->ClaimCalculation(QStringLiteral("the deletion of a calculation pass"));
    const QStringList passes = TableRows(Db(), QStringLiteral("nwm_calcpasses"), {"id", "calctodate", "calcpassstateid"});
    QString last;
    QList<qint64> run;
    for (auto row = passes.crbegin(); row != passes.crend(); ++row) {
      if (row->section(u' ', -1).toInt() != 1)
        continue;
      const QString day = row->section(u' ', 1, -2);
      if (last.isEmpty())
        last = day;
      if (day == last)
        run << row->section(u' ', 0, 0).toLongLong();
    }
    if (run.isEmpty())
      return false;
    bool deleted = true;
    for (qint64 id : run)
      deleted = FEngine->CanDeleteCalculation(id) && FEngine->DeleteCalculation(id) && deleted;
    return deleted;
  }
  // Removes a line through the table, as every door does.
  void Remove(qint64 AID) {
    TQVRecordSet line(Db(), QStringLiteral("nwmgc_commissions"));
    line.Filters().AddFilter(QStringLiteral("id"), AID);
    line.Open();
    if (line.RecordCount() == 0)
      throw Exception(QStringLiteral("no line %1").arg(AID));
    line.Delete();
  }
  void Assign(qint64 AID, qint64 AContract) {
    TQVRecordSet line(Db(), QStringLiteral("nwmgc_commissions"));
    line.Filters().AddFilter(QStringLiteral("id"), AID);
    line.Open();
    line.Edit();
    line.SetValue(QStringLiteral("contractid"), AContract);
    line.Post();
  }
  // Each partner's rows in his own currency, in all and on each contract ("P4 57.60", "P4/C1 57.60").
  TFigures Figures() {
    QMap<QString, double> sums;
    for (const QString& row : TableRows(Db(), QStringLiteral("nwm_accountrecords"), {"adressid", "productid", "sourcecommissionid", "amount"}))
      if (!row.section(u' ', 2, 2).isEmpty()) {
        sums[QStringLiteral("P") + row.section(u' ', 0, 0)] += row.section(u' ', 3).toDouble();
        sums[QStringLiteral("P%1/C%2").arg(row.section(u' ', 0, 0), row.section(u' ', 1, 1))] += row.section(u' ', 3).toDouble();
      }
    for (const QString& row : TableRows(Db(), QStringLiteral("nwm_productaccountrecords"), {"productid", "payrecordtypeid", "sourcecommissionid", "amount"}))
      if (!row.section(u' ', 2, 2).isEmpty())
        sums[QStringLiteral("C%1/%2").arg(row.section(u' ', 0, 0), row.section(u' ', 1, 1))] += row.section(u' ', 3).toDouble();
    TFigures figures;
    for (auto it = sums.cbegin(); it != sums.cend(); ++it)
      if (std::abs(it.value()) >= 0.005)
        figures << it.key() + u' ' + QString::number(it.value(), 'f', 2);
    return figures;
  }

private:
  std::unique_ptr<TestDatabase> FDb;
  std::unique_ptr<THostSession> FSession;
  IntfPtr<INWMCalcRunControl> FEngine;
  QTemporaryDir FFiles;
};

// ---- A line as stored

struct TStored {
  qint64 ID = 0, Flags = 0, Corrects = 0, Pass = 0, Contract = 0, Cents = 0;
  QString Number;
  QDate Day, BookDay;
  int Kind = 0;
};
QList<TStored> StoredLines(TDatabase& ADb) {
  TClientSQL sql(ADb, QStringLiteral("nwmgc_commissions"), csaSelect);
  for (const char* field : {"id", "recordflags", "correctsid", "calcpassid", "contractid", "amount", "commissiontypeid", "pnumber", "valdate", "bookdate"})
    sql.AddField(QLatin1String(field));
  sql.Execute();
  QList<TStored> lines;
  for (const QVariantList& v : sql.Rows()) {
    TStored line;
    line.ID = v.value(0).toLongLong();
    line.Flags = v.value(1).toLongLong();
    line.Corrects = v.value(2).toLongLong();
    line.Pass = v.value(3).toLongLong();
    line.Contract = v.value(4).toLongLong();
    line.Cents = qRound64(v.value(5).toDouble() * 100);
    line.Kind = v.value(6).toInt();
    line.Number = v.value(7).toString();
    const TDateTime day = VarToDateTimeDef(v.value(8), MinDateTime);
    line.Day = day > MinDateTime ? DateTimeToQDate(day) : QDate();
    const TDateTime booked = VarToDateTimeDef(v.value(9), MinDateTime);
    line.BookDay = booked > MinDateTime ? DateTimeToQDate(booked) : QDate();
    lines << line;
  }
  std::sort(lines.begin(), lines.end(), [](const TStored& A, const TStored& B) { return A.ID < B.ID; });
  return lines;
}

// ---- Running a sequence

// Why a sequence failed (empty: it did not), and whether the last word was compared.
struct TOutcome {
  QString Failure;
  bool Compared = false;
  // Compared with a cancellation booked, with one of a line corrected after it was booked, with the partner
  // paid in francs compared too.
  bool Cancellation = false, CorrectionCancelled = false, Francs = false;
  // Not compared: the import held an item's latest version against another chain's line while an earlier
  // version stood booked.
  bool Ambiguous = false;
};

class TRunner {
public:
  TRunner(TestDatabase& AFixture, const QString& ALogin) : FFixture(AFixture), FLogin(ALogin) {}

  // Runs the steps on a new copy of the fixture, then settles every held line as the insurer's word says,
  // runs to the end and compares with the last word. AGenerate (random sequences) adds each next step from
  // the state reached; it answers false when the sequence is long enough.
  TOutcome Run(TSequence& ASequence, const std::function<bool(TSequence&, TChainDatabase&, const QHash<QPair<int, int>, qint64>&)>& AGenerate = {});
  // The last word's figures, by its statement (a new database each, remembered).
  TFigures LastWord(const TSequence& ASequence);
  // The steps in words, one a line.
  static QString Describe(const TSequence& ASequence);
  // The decision the insurer's word asks for on held line AID.
  QString FollowOf(const TSequence& ASequence, TChainDatabase& ADb, qint64 AID) {
    const QList<TStored> lines = StoredLines(ADb.Db());
    const auto held = std::find_if(lines.begin(), lines.end(), [&](const TStored& A) { return A.ID == AID; });
    return held == lines.end() ? QString() : Follow(ASequence, lines, *held);
  }
  int Databases = 0;

private:
  QString Step(TSequence& ASequence, TChainDatabase& ADb, const TStep& AStep);
  void MapNewLines(TSequence& ASequence, TChainDatabase& ADb, const TStatement& AStatement, qint64 ABefore);
  QString CheckAfterRun(TChainDatabase& ADb);
  // The copy of the example under a set-up's documents (built once).
  TestDatabase& Fixture(int ASetup);
  // Whether each standing line's rows in another currency are converted at the rate the last word alone
  // converts them at: the rate of the day of the version that booked first in its chain (a correction keeps
  // the replaced version's rate), where the last word takes its line's own day's. A line booked late across a
  // change of rate is not: it books at its booking day's rate.
  bool RatesOfTheLastWord(TChainDatabase& ADb);
  QString Settle(TSequence& ASequence, TChainDatabase& ADb);
  QString Follow(const TSequence& ASequence, const QList<TStored>& ALines, const TStored& AHeld) const;
  QPair<int, int> TagOf(qint64 AID) const { return FTags.value(AID, {-1, -1}); }

  TestDatabase& FFixture;
  std::map<int, std::unique_ptr<TestDatabase>> FSetupFixtures;
  QString FLogin;
  QHash<QPair<int, int>, qint64> FIDs;  // item, version -> line id
  QHash<qint64, QPair<int, int>> FTags;
  QSet<qint64> FNotFollowing;  // lines whose decision is not the insurer's word
  QSet<qint64> FStale;  // earlier versions the settling looked at already
  // The latest version of an item waits on a line of another chain (equally close to the import) while an
  // earlier version stands booked: no decision follows the insurer.
  bool FAmbiguous = false;
  // A statement came while such a decision stood: it may have been compared with the wrong line, and the
  // last word is no measure.
  bool FDeviated = false;
  QDate FLastRun;
  QHash<QByteArray, TFigures> FLastWords;
};

QString TRunner::Describe(const TSequence& ASequence) {
  QStringList lines;
  const auto version = [&](int AItem, int AVersion) {
    const TValues& v = ASequence.Items[AItem].Versions[AVersion];
    return QStringLiteral("%1 %2 %3 kind %4 (item %5 version %6)")
        .arg(v.Number, v.Day.toString(Qt::ISODate), Money(v.Cents))
        .arg(v.Kind)
        .arg(AItem)
        .arg(AVersion);
  };
  if (ASequence.Setup > 0)
    lines << QStringLiteral("in the example under %1").arg(QLatin1String(Setups[ASequence.Setup].Name));
  for (const TStep& step : ASequence.Steps) {
    QString text = step.Verb;
    if (step.Verb == u"import" || step.Verb == u"resend") {
      const TStatement& statement = ASequence.Statements[step.Statement];
      text += u' ' + statement.Name + (step.Spelling ? QStringLiteral(" (spelling %1)").arg(step.Spelling) : QString()) + u':';
      for (const TSent& sent : statement.Lines)
        text += QStringLiteral(" [%1]").arg(version(sent.Item, sent.Version));
    } else if (step.Verb == u"run") {
      text += u' ' + step.Day.toString(Qt::ISODate);
    } else if (step.Item >= 0) {
      text += u' ' + version(step.Item, step.Version);
      if (step.Verb == u"assign")
        text += QStringLiteral(" to contract %1").arg(ASequence.Items[step.Item].Contract);
    }
    if (step.Refused)
      text += QStringLiteral(" (refused)");
    lines << text;
  }
  return lines.join(u'\n');
}

void TRunner::MapNewLines(TSequence& ASequence, TChainDatabase& ADb, const TStatement& AStatement, qint64 ABefore) {
  // The new lines of an import, matched to the statement's lines by what they say, in file order.
  QList<TSent> open = AStatement.Lines;
  for (const TStored& line : StoredLines(ADb.Db())) {
    if (line.ID <= ABefore)
      continue;
    for (int k = 0; k < open.size(); ++k) {
      const TValues& v = ASequence.Items[open[k].Item].Versions[open[k].Version];
      if (CommissionChain::NormalisedNumber(v.Number) == CommissionChain::NormalisedNumber(line.Number) && v.Cents == line.Cents &&
          v.Day == line.Day && v.Kind == line.Kind) {
        FIDs.insert({open[k].Item, open[k].Version}, line.ID);
        FTags.insert(line.ID, {open[k].Item, open[k].Version});
        open.removeAt(k);
        break;
      }
    }
    if (qEnvironmentVariableIsSet("NWM_CHAIN_DEBUG"))
      std::cout << "new line " << line.ID << " " << line.Number.toStdString() << " " << line.Cents << " " << line.Day.toString().toStdString()
                << " " << line.Kind << " tagged " << FTags.contains(line.ID) << "\n";
  }
}

QString TRunner::CheckAfterRun(TChainDatabase& ADb) {
  // Each line nets to its amount while it stands booked, to nothing otherwise.
  QHash<qint64, qint64> booked;
  for (const QString& row : TableRows(ADb.Db(), QStringLiteral("nwm_productaccountrecords"), {"sourcecommissionid", "amount"}))
    if (!row.startsWith(u' '))
      booked[row.section(u' ', 0, 0).toLongLong()] += qRound64(row.section(u' ', 1).toDouble() * 100);
  for (const TStored& line : StoredLines(ADb.Db())) {
    const bool stands = line.Pass > 0 && !(line.Flags & CommissionChain::SupersededFlag);
    const qint64 expected = stands ? line.Cents : 0;
    if (booked.value(line.ID) != expected)
      return QStringLiteral("line %1 nets %2 where %3 is right (flags %4, pass %5)")
          .arg(line.ID)
          .arg(Money(booked.value(line.ID)), Money(expected))
          .arg(line.Flags)
          .arg(line.Pass);
  }
  return {};
}

QString TRunner::Step(TSequence& ASequence, TChainDatabase& ADb, const TStep& AStep) {
  const qint64 id = AStep.Item >= 0 ? FIDs.value({AStep.Item, AStep.Version}, 0) : 0;
  if (AStep.Item >= 0 && id <= 0)
    return {};  // the line is not there (a shortened sequence): nothing to do
  const QString& verb = AStep.Verb;
  bool refused = false;
  try {
    if (verb == u"import" || verb == u"resend") {
      if (!FNotFollowing.isEmpty())
        FDeviated = true;
      const TStatement& statement = ASequence.Statements[AStep.Statement];
      const QList<TStored> before = StoredLines(ADb.Db());
      const qint64 last = before.isEmpty() ? 0 : before.last().ID;
      const QString rowsBefore = TableRows(ADb.Db(), QStringLiteral("nwm_productaccountrecords"), {"id"}).join(u',');
      QString said;
      if (!ADb.Import(statement.Name + QStringLiteral(".qvxml"), StatementXml(ASequence, statement, AStep.Spelling), &said))
        return QStringLiteral("the import of %1 failed: %2").arg(statement.Name, said);
      if (verb == u"resend") {
        // A file sent again changes nothing.
        const QList<TStored> after = StoredLines(ADb.Db());
        bool same = after.size() == before.size();
        for (int k = 0; same && k < after.size(); ++k)
          same = after[k].ID == before[k].ID && after[k].Flags == before[k].Flags && after[k].Corrects == before[k].Corrects &&
                 after[k].Contract == before[k].Contract;
        if (!same || rowsBefore != TableRows(ADb.Db(), QStringLiteral("nwm_productaccountrecords"), {"id"}).join(u','))
          return QStringLiteral("sending %1 again changed the lines: %2").arg(statement.Name, said);
      } else {
        MapNewLines(ASequence, ADb, statement, last);
      }
    } else if (verb == u"run") {
      refused = !ADb.Run(AStep.Day);
      if (!refused)
        FLastRun = AStep.Day;
    } else if (verb == u"undo") {
      refused = !ADb.Undo();
    } else if (verb == u"both" || verb == u"replace" || verb == u"drop") {
      const auto action = verb == u"both"      ? CommissionDecision::TAction::BookBoth
                          : verb == u"replace" ? CommissionDecision::TAction::Replace
                                               : CommissionDecision::TAction::Drop;
      const QList<TStored> lines = StoredLines(ADb.Db());
      const auto held = std::find_if(lines.begin(), lines.end(), [&](const TStored& A) { return A.ID == id; });
      const QString follows = held == lines.end() ? QString() : Follow(ASequence, lines, *held);
      CommissionChain::Decide(ADb.Db(), id, action, FLogin);
      if (follows == verb)
        FNotFollowing.remove(id);
      else
        FNotFollowing.insert(id);
    } else if (verb == u"again") {
      CommissionChain::Undecide(ADb.Db(), id, FLogin);
      FNotFollowing.remove(id);
    } else if (verb == u"remove") {
      ADb.Remove(id);
      FIDs.remove({AStep.Item, AStep.Version});
      FTags.remove(id);
    } else if (verb == u"assign") {
      ADb.Assign(id, ASequence.Items[AStep.Item].Contract);
    }
  } catch (const Exception& e) {
    refused = true;
    if (!AStep.Refused && verb != u"run" && verb != u"undo" && !dynamic_cast<const CommissionChain::ERefused*>(&e) &&
        !dynamic_cast<const ESQLEditRefused*>(&e))
      return QStringLiteral("%1 failed: %2").arg(verb, e.Message());
  }
  if (AStep.Refused && !refused)
    return QStringLiteral("%1 was not refused").arg(verb);
  if (qEnvironmentVariableIsSet("NWM_CHAIN_DEBUG")) {
    // Each step and the lines after it.
    std::cout << "step " << verb.toStdString() << " item " << AStep.Item << " version " << AStep.Version << " line " << id
              << (refused ? " (refused)" : "") << "\n";
    for (const TStored& line : StoredLines(ADb.Db()))
      std::cout << "  line " << line.ID << " " << Money(line.Cents).toStdString() << " kind " << line.Kind << " "
                << line.Day.toString(Qt::ISODate).toStdString() << " flags " << line.Flags << " corrects " << line.Corrects << " pass "
                << line.Pass << " item " << TagOf(line.ID).first << " version " << TagOf(line.ID).second << "\n";
  }
  const QStringList faults = CommissionChain::Check(ADb.Db());
  if (!faults.isEmpty())
    return QStringLiteral("after %1: %2").arg(verb, faults.join(QStringLiteral("; ")));
  if (verb == u"run" && !refused)
    return CheckAfterRun(ADb);
  return {};
}

// The decision the insurer's word asks for on a held line.
QString TRunner::Follow(const TSequence& ASequence, const QList<TStored>& ALines, const TStored& AHeld) const {
  const QPair<int, int> tag = TagOf(AHeld.ID);
  if (tag.first < 0)
    return QStringLiteral("both");
  // A later version of its item stands or waits: this one is stale.
  for (const TStored& other : ALines) {
    const QPair<int, int> otherTag = TagOf(other.ID);
    if (otherTag.first == tag.first && otherTag.second > tag.second && !(other.Flags & CommissionChain::DroppedFlag))
      return QStringLiteral("drop");
  }
  if (AHeld.Corrects <= 0)
    return QStringLiteral("both");  // it waits alone: the insurer's word is it
  const QPair<int, int> version = TagOf(AHeld.Corrects);
  if (version.first != tag.first)
    return QStringLiteral("both");
  Q_UNUSED(ASequence);
  return tag.second > version.second ? QStringLiteral("replace") : QStringLiteral("drop");
}

QString TRunner::Settle(TSequence& ASequence, TChainDatabase& ADb) {
  // Decisions that are not the insurer's word and not booked are taken back.
  for (qint64 id : QList<qint64>(FNotFollowing.begin(), FNotFollowing.end())) {
    const QList<TStored> lines = StoredLines(ADb.Db());
    const auto line = std::find_if(lines.begin(), lines.end(), [&](const TStored& A) { return A.ID == id; });
    if (line == lines.end() || line->Pass > 0)
      continue;
    const QPair<int, int> tag = TagOf(id);
    ASequence.Steps << TStep{QStringLiteral("again"), -1, 0, tag.first, tag.second};
    if (const QString failure = Step(ASequence, ADb, ASequence.Steps.last()); !failure.isEmpty())
      return failure;
  }
  // Lines dropped that are their item's latest: held again.
  for (const TStored& line : StoredLines(ADb.Db())) {
    if (!(line.Flags & CommissionChain::DroppedFlag) || line.Pass > 0)
      continue;
    const QPair<int, int> tag = TagOf(line.ID);
    bool latest = tag.first >= 0;
    for (const TStored& other : StoredLines(ADb.Db()))
      if (TagOf(other.ID).first == tag.first && TagOf(other.ID).second > tag.second)
        latest = false;
    if (!latest)
      continue;
    ASequence.Steps << TStep{QStringLiteral("again"), -1, 0, tag.first, tag.second};
    if (const QString failure = Step(ASequence, ADb, ASequence.Steps.last()); !failure.isEmpty())
      return failure;
  }
  // Unassigned lines get their contracts; then every held line, the earliest first, as the insurer's word says.
  for (const TStored& line : StoredLines(ADb.Db()))
    if (line.Contract <= 0 && TagOf(line.ID).first >= 0) {
      ASequence.Steps << TStep{QStringLiteral("assign"), -1, 0, TagOf(line.ID).first, TagOf(line.ID).second};
      if (const QString failure = Step(ASequence, ADb, ASequence.Steps.last()); !failure.isEmpty())
        return failure;
    }
  for (int round = 0; round < 100; ++round) {
    // An earlier version of an item that stands while the item's latest does not wait on it (the import held the
    // latest against an equally close line of another chain): a decision on it that no run booked is taken
    // back, and the line is then dropped as stale. Booked, or standing without a decision, nothing the clerk
    // can decide follows the insurer: the last word is no measure.
    bool tookBack = false;
    const QList<TStored> standing = StoredLines(ADb.Db());
    for (const TStored& line : standing) {
      const QPair<int, int> tag = TagOf(line.ID);
      if (tag.first < 0 || (line.Flags & (CommissionChain::DecisionFlag | CommissionChain::SupersededFlag | CommissionChain::DroppedFlag)) ||
          FStale.contains(line.ID))
        continue;
      const TStored* latest = nullptr;
      for (const TStored& other : standing)
        if (TagOf(other.ID).first == tag.first && TagOf(other.ID).second > tag.second && !(other.Flags & CommissionChain::DroppedFlag) &&
            (!latest || TagOf(other.ID).second > TagOf(latest->ID).second))
          latest = &other;
      if (!latest || latest->Corrects <= 0 || latest->Corrects == line.ID)
        continue;
      if (line.Pass > 0 || !(line.Flags & CommissionChain::ClerkFlag)) {
        FStale.insert(line.ID);
        FAmbiguous = true;
        continue;
      }
      ASequence.Steps << TStep{QStringLiteral("again"), -1, 0, tag.first, tag.second};
      if (const QString failure = Step(ASequence, ADb, ASequence.Steps.last()); !failure.isEmpty())
        return failure;
      FStale.insert(line.ID);
      tookBack = true;
      break;
    }
    if (tookBack)
      continue;
    const QList<TStored> lines = StoredLines(ADb.Db());
    const auto held = std::find_if(lines.begin(), lines.end(), [](const TStored& A) {
      return A.Pass <= 0 && (A.Flags & CommissionChain::DecisionFlag) && !(A.Flags & CommissionChain::SupersededFlag);
    });
    if (held == lines.end())
      return {};
    const QPair<int, int> tag = TagOf(held->ID);
    if (tag.first < 0)
      return QStringLiteral("line %1 waits and is no line of the insurer's").arg(held->ID);
    ASequence.Steps << TStep{Follow(ASequence, lines, *held), -1, 0, tag.first, tag.second};
    if (const QString failure = Step(ASequence, ADb, ASequence.Steps.last()); !failure.isEmpty())
      return failure;
  }
  return QStringLiteral("the held lines did not settle");
}

TestDatabase& TRunner::Fixture(int ASetup) {
  if (ASetup <= 0)
    return FFixture;
  std::unique_ptr<TestDatabase>& kept = FSetupFixtures[ASetup];
  if (!kept) {
    TChainDatabase db(FFixture, FLogin);
    ++Databases;
    for (const char* document : Setups[ASetup].Documents) {
      QString said;
      if (!db.Import(QStringLiteral("setup.qvxml"), document, &said))
        throw Exception(QStringLiteral("the set-up %1 failed: %2").arg(QLatin1String(Setups[ASetup].Name), said));
    }
    kept = db.Keep();
  }
  return *kept;
}

bool TRunner::RatesOfTheLastWord(TChainDatabase& ADb) {
  TClientSQL sql(ADb.Db(), QStringLiteral("exratestamps"), csaSelect);
  sql.AddField(QStringLiteral("validfrom"));
  sql.Execute();
  QList<QDate> stamps;
  for (const QVariantList& row : sql.Rows())
    stamps << DateTimeToQDate(VarToDateTimeDef(row.value(0), MinDateTime));
  const auto stampOf = [&](QDate ADay) {
    QDate valid;
    for (const QDate& from : stamps)
      if (from <= ADay && (!valid.isValid() || from > valid))
        valid = from;
    return valid;
  };
  const QList<TStored> lines = StoredLines(ADb.Db());
  QHash<qint64, TStored> byID;
  for (const TStored& line : lines)
    byID.insert(line.ID, line);
  for (const TStored& line : lines) {
    if (line.Pass <= 0 || (line.Flags & (CommissionChain::SupersededFlag | CommissionChain::DroppedFlag)))
      continue;
    TStored first = line;
    for (int depth = 0; depth < 100 && (first.Flags & CommissionChain::ReplacesFlag) && first.Corrects > 0; ++depth) {
      const qint64 booked = CommissionChain::BookedVersionFrom(ADb.Db(), first.Corrects);
      if (booked <= 0 || !byID.contains(booked))
        break;
      first = byID.value(booked);
    }
    if (stampOf(first.BookDay.isValid() ? first.BookDay : first.Day) != stampOf(line.Day))
      return false;
  }
  return true;
}

TFigures TRunner::LastWord(const TSequence& ASequence) {
  // Per item its latest version still stored, in one statement; lines of unknown numbers assigned.
  TSequence word;
  word.Items = ASequence.Items;
  TStatement statement{QStringLiteral("lastword"), FirstMonth, LastDay, {}};
  for (int item = 0; item < ASequence.Items.size(); ++item)
    for (int version = ASequence.Items[item].Versions.size() - 1; version >= 0; --version)
      if (FIDs.contains({item, version})) {
        statement.Lines << TSent{item, version};
        break;
      }
  word.Statements << statement;
  const QByteArray xml = StatementXml(word, statement, 0);
  QByteArray key = xml + QByteArray::number(ASequence.Setup);
  for (const TSent& sent : statement.Lines)
    key += QByteArray::number(ASequence.Items[sent.Item].Contract) + (ASequence.Items[sent.Item].Unknown ? "u" : "k");
  if (const auto known = FLastWords.constFind(key); known != FLastWords.constEnd())
    return *known;
  TChainDatabase db(Fixture(ASequence.Setup), FLogin);
  ++Databases;
  TFigures figures;
  if (!statement.Lines.isEmpty()) {
    if (!db.Import(QStringLiteral("lastword.qvxml"), xml))
      return {QStringLiteral("the last word's import failed")};
    for (const TStored& line : StoredLines(db.Db()))
      if (line.Contract <= 0)
        for (const TSent& sent : statement.Lines) {
          const TValues& v = ASequence.Items[sent.Item].Versions[sent.Version];
          if (CommissionChain::NormalisedNumber(v.Number) == CommissionChain::NormalisedNumber(line.Number))
            db.Assign(line.ID, ASequence.Items[sent.Item].Contract);
        }
    if (!db.Run(LastDay))
      return {QStringLiteral("the last word's run failed")};
    figures = db.Figures();
  }
  FLastWords.insert(key, figures);
  return figures;
}

TOutcome TRunner::Run(TSequence& ASequence, const std::function<bool(TSequence&, TChainDatabase&, const QHash<QPair<int, int>, qint64>&)>& AGenerate) {
  FIDs.clear();
  FTags.clear();
  FNotFollowing.clear();
  FStale.clear();
  FDeviated = FAmbiguous = false;
  FLastRun = QDate();
  TOutcome outcome;
  auto owned = std::make_unique<TChainDatabase>(Fixture(ASequence.Setup), FLogin);
  TChainDatabase& db = *owned;
  ++Databases;
  for (int k = 0;; ++k) {
    if (AGenerate && k >= ASequence.Steps.size() && !AGenerate(ASequence, db, FIDs))
      break;
    if (k >= ASequence.Steps.size())
      break;
    if (const QString failure = Step(ASequence, db, ASequence.Steps[k]); !failure.isEmpty()) {
      ASequence.Steps = ASequence.Steps.mid(0, k + 1);
      outcome.Failure = failure;
      return outcome;
    }
  }
  // The clerk follows the insurer for every line still open, and the year's run books the rest.
  const int settledFrom = ASequence.Steps.size();
  if (const QString failure = Settle(ASequence, db); !failure.isEmpty()) {
    outcome.Failure = QStringLiteral("settling: ") + failure;
    return outcome;
  }
  ASequence.Steps << TStep{QStringLiteral("run"), -1, 0, -1, -1, LastDay};
  if (const QString failure = Step(ASequence, db, ASequence.Steps.last()); !failure.isEmpty()) {
    outcome.Failure = failure;
    return outcome;
  }
  // The steps settling added are the runner's, not the sequence's: a replay settles anew.
  ASequence.Steps = ASequence.Steps.mid(0, settledFrom);
  if (!CommissionChain::HeldLines(db.Db()).isEmpty()) {
    outcome.Failure = QStringLiteral("a line still waits at the end");
    return outcome;
  }
  const TFigures figures = db.Figures();
  for (const QString& figure : ASequence.Figures)
    if (!figures.contains(figure)) {
      outcome.Failure = QStringLiteral("%1 is missing from %2").arg(figure, figures.join(QStringLiteral(", ")));
      return outcome;
    }
  // A decision against the insurer's word that a run booked stands: the last word is then no measure.
  for (const TStored& line : StoredLines(db.Db()))
    if (FDeviated || (line.Pass > 0 && FNotFollowing.contains(line.ID)))
      return outcome;
  if (FAmbiguous) {
    outcome.Ambiguous = true;
    return outcome;
  }
  outcome.Compared = true;
  // A partner paid in another currency is compared where the rates are the last word's.
  QStringList apart;
  if (Setups[ASequence.Setup].Francs && !RatesOfTheLastWord(db))
    for (const QString& row : TableRows(db.Db(), QStringLiteral("nwm_addressfields"), {"addressid", "currencyid"}))
      if (const QString currency = row.section(u' ', 1).trimmed(); !currency.isEmpty() && currency != u"0")
        apart << QStringLiteral("P") + row.section(u' ', 0, 0);
  outcome.Francs = Setups[ASequence.Setup].Francs && apart.isEmpty();
  {
    // A contract cancelled whose line was corrected after it was booked.
    QSet<qint64> cancelled, corrected;
    for (const TStored& line : StoredLines(db.Db())) {
      if (line.Pass > 0 && line.Kind == CancellationKind && !(line.Flags & CommissionChain::SupersededFlag))
        cancelled << line.Contract;
      if (line.Pass > 0 && (line.Flags & CommissionChain::ReplacesFlag) && !(line.Flags & CommissionChain::SupersededFlag) &&
          line.Corrects > 0 && CommissionChain::BookedVersionFrom(db.Db(), line.Corrects) > 0)
        corrected << line.Contract;
    }
    outcome.Cancellation = !cancelled.isEmpty();
    outcome.CorrectionCancelled = cancelled.intersects(corrected);
  }
  const auto compared = [&](TFigures AFigures) {
    AFigures.removeIf([&](const QString& AFigure) {
      return apart.contains(AFigure.section(u' ', 0, 0).section(u'/', 0, 0));
    });
    return AFigures;
  };
  owned.reset();  // one host session at a time
  const TFigures word = LastWord(ASequence);
  if (compared(word) != compared(figures))
    outcome.Failure = QStringLiteral("the books say %1, the insurer's last word %2")
                          .arg(figures.join(QStringLiteral(", ")), word.join(QStringLiteral(", ")));
  return outcome;
}

// ---- The random sequences

// The alphabet: each letter with its weight, whether the state allows it, and the step it makes. More letters
// are added as rows: the checks stay as they are.
class TGenerator {
public:
  TGenerator(quint64 ASeed, int ASteps, bool ACancellations = false) : FRandom(ASeed), FSteps(ASteps), FCancellations(ACancellations) {}
  bool Next(TSequence& ASequence, TChainDatabase& ADb, const QHash<QPair<int, int>, qint64>& AIDs);
  // The insurer's decision on a held line (by id): a decision letter takes it four times in five.
  std::function<QString(TSequence&, TChainDatabase&, qint64)> Follows;

private:
  struct TLetter {
    const char* Name;
    int Weight;
    std::function<bool(TSequence&, TChainDatabase&, const QHash<QPair<int, int>, qint64>&)> Make;  // false: not possible now
  };
  QList<TLetter> Letters();
  int Pick(int ACount) { return ACount <= 0 ? 0 : int(FRandom.bounded(quint32(ACount))); }
  QDate MonthEnd() const { return FMonth.addMonths(1).addDays(-1); }
  // A statement of this month with one line: a new item or a version of one, then its import.
  void Send(TSequence& ASequence, int AItem, int AVersion);
  // Whether new values stand apart from every other item's versions (two facts or more, or another
  // sign), so that the insurer's words are never ambiguous, and repeat no version stored.
  bool Distinct(const TSequence& ASequence, int AItem, const TValues& AValues, int AContract) const;
  // A stored line of the wanted kind, by its item and version.
  std::optional<QPair<int, int>> Line(TChainDatabase& ADb, const QHash<QPair<int, int>, qint64>& AIDs,
                                      const std::function<bool(const TStored&)>& AWanted);
  // Whether a cancellation of contract AContract is stored: the contract's last word, after which the insurer
  // sends nothing more of it (a cancellation takes back every earlier booking of its contract).
  static bool Cancelled(const TSequence& ASequence, const QHash<QPair<int, int>, qint64>& AIDs, qint64 AContract);
  QRandomGenerator64 FRandom;
  int FSteps;
  bool FCancellations;
  QDate FMonth = FirstMonth;
  QList<QDate> FRuns;
};

bool TGenerator::Cancelled(const TSequence& ASequence, const QHash<QPair<int, int>, qint64>& AIDs, qint64 AContract) {
  for (int item = 0; item < ASequence.Items.size(); ++item)
    if (ASequence.Items[item].Contract == AContract)
      for (int version = 0; version < ASequence.Items[item].Versions.size(); ++version)
        if (ASequence.Items[item].Versions[version].Kind == CancellationKind && AIDs.contains({item, version}))
          return true;
  return false;
}

bool TGenerator::Distinct(const TSequence& ASequence, int AItem, const TValues& AValues, int AContract) const {
  for (int item = 0; item < ASequence.Items.size(); ++item) {
    const TItem& other = ASequence.Items[item];
    for (const TValues& v : other.Versions) {
      if (v.Day == AValues.Day && v.Cents == AValues.Cents && v.Kind == AValues.Kind &&
          CommissionChain::NormalisedNumber(v.Number) == CommissionChain::NormalisedNumber(AValues.Number))
        return false;  // the same words: found, never new
      if (item == AItem || (other.Contract != AContract && CommissionChain::NormalisedNumber(v.Number) !=
                                                               CommissionChain::NormalisedNumber(AValues.Number)))
        continue;
      if ((v.Cents < 0) != (AValues.Cents < 0))
        continue;
      // Days of one statement's period count as a corrected date however far apart: two facts apart always.
      const int facts = int(v.Day != AValues.Day) + int(v.Kind != AValues.Kind) + int(v.Cents != AValues.Cents);
      if (facts < 2)
        return false;
    }
  }
  return true;
}

void TGenerator::Send(TSequence& ASequence, int AItem, int AVersion) {
  TStatement statement{QStringLiteral("s%1").arg(ASequence.Statements.size() + 1), FMonth, MonthEnd(), {TSent{AItem, AVersion}}};
  ASequence.Statements << statement;
  ASequence.Steps << TStep{QStringLiteral("import"), int(ASequence.Statements.size()) - 1};
}

std::optional<QPair<int, int>> TGenerator::Line(TChainDatabase& ADb, const QHash<QPair<int, int>, qint64>& AIDs,
                                                const std::function<bool(const TStored&)>& AWanted) {
  QList<QPair<int, int>> found;
  QHash<qint64, QPair<int, int>> tags;
  for (auto it = AIDs.cbegin(); it != AIDs.cend(); ++it)
    tags.insert(it.value(), it.key());
  for (const TStored& line : StoredLines(ADb.Db()))
    if (tags.contains(line.ID) && AWanted(line))
      found << tags.value(line.ID);
  if (found.isEmpty())
    return std::nullopt;
  return found[Pick(int(found.size()))];
}

QList<TGenerator::TLetter> TGenerator::Letters() {
  using namespace CommissionChain;
  const auto isHeld = [](const TStored& A) { return A.Pass <= 0 && (A.Flags & DecisionFlag) && !(A.Flags & SupersededFlag); };
  const auto decide = [this, isHeld](const char* AVerb) {
    return [this, isHeld, AVerb](TSequence& S, TChainDatabase& D, const QHash<QPair<int, int>, qint64>& I) {
      const bool follow = Follows && Pick(5) != 0;
      const auto line = Line(D, I, [&](const TStored& A) { return isHeld(A) && (!follow || Follows(S, D, A.ID) == QLatin1String(AVerb)); });
      if (!line)
        return false;
      S.Steps << TStep{QLatin1String(AVerb), -1, 0, line->first, line->second};
      return true;
    };
  };
  // A version of an item, one fact changed.
  const auto reissue = [this](int AFact) {
    return [this, AFact](TSequence& S, TChainDatabase&, const QHash<QPair<int, int>, qint64>& I) {
      QList<int> items;
      for (int k = 0; k < S.Items.size(); ++k)
        if ((I.contains({k, int(S.Items[k].Versions.size()) - 1}) || AFact == 3) && !Cancelled(S, I, S.Items[k].Contract))
          items << k;
      if (items.isEmpty())
        return false;
      for (int attempt = 0; attempt < 8; ++attempt) {
        const int item = items[Pick(int(items.size()))];
        TValues v = S.Items[item].Versions.last();
        if (AFact == 0)
          v.Cents = (v.Cents < 0 ? -1 : 1) * (5000 + 1000 * qint64(Pick(150)));
        else if (AFact == 1)
          v.Kind = 3 - v.Kind;
        else if (AFact == 2)
          v.Day = v.Day.addDays(Pick(2) ? 1 + Pick(5) : -1 - Pick(5));
        if (v.Day < FirstMonth)
          continue;  // the organisation's exchange rates start on the first month's first day
        if (AFact == 3) {
          // The same words again in a statement of its own: found, nothing new.
          Send(S, item, int(S.Items[item].Versions.size()) - 1);
          return true;
        }
        if (!Distinct(S, item, v, S.Items[item].Contract))
          continue;
        S.Items[item].Versions << v;
        Send(S, item, int(S.Items[item].Versions.size()) - 1);
        return true;
      }
      return false;
    };
  };
  // A new item: a payment, a storno of one, a true second payment of one (a day apart), a number that no
  // contract has.
  const auto fresh = [this](int AKind) {
    return [this, AKind](TSequence& S, TChainDatabase& D, const QHash<QPair<int, int>, qint64>& I) {
      for (int attempt = 0; attempt < 8; ++attempt) {
        int twin = -1;
        TItem item;
        item.Contract = 1 + Pick(2);
        TValues v{item.Contract == 1 ? QStringLiteral("ab-1001") : QStringLiteral("C-2002"), FMonth.addDays(Pick(25)),
                  5000 + 1000 * qint64(Pick(150)), 1 + Pick(2)};
        if (AKind == 1 || AKind == 2) {
          if (S.Items.isEmpty())
            return false;
          twin = Pick(int(S.Items.size()));
          const TItem& of = S.Items[twin];
          if (of.Unknown || of.Versions.last().Cents < 0)
            continue;
          // A second payment of a version that stands, never of one that waits: a line one fact from a waiting
          // re-issue and two from the version it corrects is the re-issue's twin in the insurer's words as much
          // as a new payment, and "both" lets the re-issue wait on it (the closer line).
          if (AKind == 2) {
            const qint64 id = I.value({twin, int(of.Versions.size()) - 1}, 0);
            const QList<TStored> lines = StoredLines(D.Db());
            const auto line = std::find_if(lines.begin(), lines.end(), [&](const TStored& A) { return A.ID == id; });
            if (line == lines.end() || (line->Flags & (CommissionChain::DecisionFlag | CommissionChain::SupersededFlag | CommissionChain::DroppedFlag)))
              continue;
          }
          item.Contract = of.Contract;
          v = of.Versions.last();
          if (AKind == 1)
            v.Cents = -qMax<qint64>(100, v.Cents / (2 + Pick(4)));  // a storno, dated like its line
          else
            v.Day = v.Day.addDays(1);  // paid twice
        } else if (AKind == 3) {
          item.Unknown = true;
          v.Number = item.Contract == 1 ? QStringLiteral("ABX-1001") : QStringLiteral("CX-2002");
        }
        if (Cancelled(S, I, item.Contract))
          continue;
        // A second payment is one fact from its twin and two from every other line.
        if (!Distinct(S, AKind == 2 ? twin : -1, v, item.Contract))
          continue;
        item.Versions << v;
        S.Items << item;
        Send(S, int(S.Items.size()) - 1, 0);
        return true;
      }
      return false;
    };
  };
  return {
      {"new", 4, fresh(0)},
      {"storno", 1, fresh(1)},
      {"second", 1, fresh(2)},
      {"unknown", 1, fresh(3)},
      {"amount", 4, reissue(0)},
      {"kind", 1, reissue(1)},
      {"date", 2, reissue(2)},
      {"same", 1, reissue(3)},
      {"resend", 1,
       [this](TSequence& S, TChainDatabase&, const QHash<QPair<int, int>, qint64>&) {
         QList<int> imported;
         for (const TStep& step : S.Steps)
           if (step.Verb == u"import")
             imported << step.Statement;
         if (imported.isEmpty())
           return false;
         S.Steps << TStep{QStringLiteral("resend"), imported[Pick(int(imported.size()))], 1 + Pick(2)};
         return true;
       }},
      {"both", 2, decide("both")},
      {"replace", 3, decide("replace")},
      {"drop", 1, decide("drop")},
      {"again", 2,
       [this](TSequence& S, TChainDatabase& D, const QHash<QPair<int, int>, qint64>& I) {
         const auto line = Line(D, I, [&](const TStored& A) {
           return A.Pass <= 0 && (A.Flags & ClerkFlag) && !(A.Flags & (DecisionFlag | SupersededFlag)) &&
                  (A.Corrects > 0 || (A.Flags & DroppedFlag)) && !Cancelled(S, I, A.Contract);
         });
         if (!line)
           return false;
         S.Steps << TStep{QStringLiteral("again"), -1, 0, line->first, line->second};
         return true;
       }},
      {"remove", 1,
       [this](TSequence& S, TChainDatabase& D, const QHash<QPair<int, int>, qint64>& I) {
         // A cancellation keeps the lines it cancels: a clawback of a contract without bookings stops the run.
         const auto line = Line(D, I, [&](const TStored& A) { return A.Pass <= 0 && !Cancelled(S, I, A.Contract); });
         if (!line)
           return false;
         S.Steps << TStep{QStringLiteral("remove"), -1, 0, line->first, line->second};
         return true;
       }},
      {"assign", 3,
       [this](TSequence& S, TChainDatabase& D, const QHash<QPair<int, int>, qint64>& I) {
         const auto line = Line(D, I, [](const TStored& A) { return A.Contract <= 0; });
         if (!line)
           return false;
         S.Steps << TStep{QStringLiteral("assign"), -1, 0, line->first, line->second};
         return true;
       }},
      {"cancel", FCancellations ? 12 : 0,
       [this](TSequence& S, TChainDatabase& D, const QHash<QPair<int, int>, qint64>& I) {
         // The insurer cancels a contract none of whose lines waits for a decision or a contract, dated on the
         // month's last day, after all of them: the amount of one of its lines (its latest version), negated. Its
         // lines not booked yet are booked by the run that books the cancellation, before it. A contract with a
         // corrected line (a replacement of a version that booked) is cancelled whenever it can be, another one
         // time in three.
         QHash<qint64, TStored> stored;
         for (const TStored& line : StoredLines(D.Db()))
           stored.insert(line.ID, line);
         QSet<int> corrected;
         const auto standingOf = [&](int AContract) {
           QList<TValues> standing;
           if (Cancelled(S, I, AContract))
             return standing;
           for (int item = 0; item < S.Items.size(); ++item) {
             if (S.Items[item].Contract != AContract)
               continue;
             for (int version = 0; version < S.Items[item].Versions.size(); ++version) {
               if (!I.contains({item, version}))
                 continue;
               const TStored line = stored.value(I.value({item, version}));
               if ((line.Pass <= 0 && (line.Contract <= 0 || ((line.Flags & DecisionFlag) && !(line.Flags & SupersededFlag)))) ||
                   line.Day > MonthEnd())
                 return QList<TValues>{};
               if (!(line.Flags & (SupersededFlag | DroppedFlag)) && line.Cents > 0)
                 standing << S.Items[item].Versions[version];
               if ((line.Flags & ReplacesFlag) && !(line.Flags & SupersededFlag) && line.Corrects > 0 &&
                   BookedVersionFrom(D.Db(), line.Corrects) > 0)
                 corrected << AContract;
             }
           }
           return standing;
         };
         const QList<TValues> standing1 = standingOf(1), standing2 = standingOf(2);
         int contract = 1 + Pick(2);
         if (corrected.size() == 1 && (corrected.contains(1) ? !standing1.isEmpty() : !standing2.isEmpty()))
           contract = *corrected.begin();
         else if (corrected.isEmpty() && Pick(3) != 0)
           return false;
         const QList<TValues>& standing = contract == 1 ? standing1 : standing2;
         if (standing.isEmpty())
           return false;
         TValues v = standing[Pick(int(standing.size()))];
         v = TValues{contract == 1 ? QStringLiteral("ab-1001") : QStringLiteral("C-2002"), MonthEnd(), -v.Cents, CancellationKind};
         if (!Distinct(S, -1, v, contract))
           return false;
         S.Items << TItem{contract, false, {v}};
         Send(S, int(S.Items.size()) - 1, 0);
         return true;
       }},
      {"run", 3,
       [this](TSequence& S, TChainDatabase&, const QHash<QPair<int, int>, qint64>&) {
         if (MonthEnd() >= LastDay)
           return false;
         S.Steps << TStep{QStringLiteral("run"), -1, 0, -1, -1, MonthEnd()};
         FRuns << FMonth;
         FMonth = FMonth.addMonths(1);
         return true;
       }},
      {"undo", 1,
       [this](TSequence& S, TChainDatabase&, const QHash<QPair<int, int>, qint64>&) {
         if (FRuns.isEmpty())
           return false;
         S.Steps << TStep{QStringLiteral("undo")};
         FMonth = FRuns.takeLast();
         return true;
       }},
  };
}

bool TGenerator::Next(TSequence& ASequence, TChainDatabase& ADb, const QHash<QPair<int, int>, qint64>& AIDs) {
  if (ASequence.Steps.size() >= FSteps)
    return false;
  QList<TLetter> letters = Letters();
  letters.removeIf([](const TLetter& ALetter) { return ALetter.Weight <= 0; });
  int total = 0;
  for (const TLetter& letter : letters)
    total += letter.Weight;
  for (int attempt = 0; attempt < 20; ++attempt) {
    int pick = Pick(total);
    for (const TLetter& letter : letters) {
      if (pick >= letter.Weight) {
        pick -= letter.Weight;
        continue;
      }
      if (letter.Make(ASequence, ADb, AIDs))
        return true;
      break;
    }
  }
  return false;
}

// ---- The fixture and the cases

bool Coherent(const TSequence& ASequence);
QString CheckOf(const QString& AFailure);

class CommissionChainSequences : public NwmhostTest {
protected:
  static void SetUpTestSuite() {
    NwmhostTest::SetUpTestSuite();
  }
  void SetUp() override {
    NwmhostTest::SetUp();
    FToday = QStringLiteral("2024-09-02");
    HostClock::setFixed(EncodeDate(2024, 9, 2));
    // The example organisation, built once with nwmhost and copied for every sequence.
    const THostProgramRun init = Run({QStringLiteral("init")});
    ASSERT_EQ(init.ExitCode, 0) << init.Err.toStdString();
    const THostProgramRun organisation = Run({QStringLiteral("import"), Example(QStringLiteral("organisation/organisation.qvxml"))});
    ASSERT_EQ(organisation.ExitCode, 0) << organisation.Err.toStdString();
    FRunner = std::make_unique<TRunner>(*FTestDb, Login);
  }
  void TearDown() override {
    FRunner.reset();
    HostClock::reset();
  }
  // Runs a sequence; on a failure cuts it to the shortest that still fails and prints that with its seed.
  void Check(TSequence ASequence, const std::function<bool(TSequence&, TChainDatabase&, const QHash<QPair<int, int>, qint64>&)>& AGenerate = {}) {
    TOutcome outcome;
    try {
      outcome = FRunner->Run(ASequence, AGenerate);
    } catch (const Exception& e) {
      outcome.Failure = e.Message();
    }
    FAmbiguous += int(outcome.Ambiguous);
    if (outcome.Compared) {
      ++FCompared;
      FCancellations += int(outcome.Cancellation);
      FCorrectionsCancelled += int(outcome.CorrectionCancelled);
      FFrancs += int(outcome.Francs);
    }
    if (outcome.Failure.isEmpty())
      return;
    const QString failure = outcome.Failure;
    TSequence shortest = ASequence;
    if (!ASequence.Seed || qEnvironmentVariableIsSet("NWM_CHAIN_NO_SHRINK")) {
      ADD_FAILURE() << ASequence.Name.toStdString() << ": " << failure.toStdString() << "\n" << TRunner::Describe(ASequence).toStdString();
      return;
    }
    // Shorter: runs of steps left out, halves first, then single steps, as long as the sequence still fails
    // by the same check (at most a few hundred replays).
    QString last = failure;
    int replays = 0;
    const auto fails = [&](const TSequence& ACandidate) {
      if (!Coherent(ACandidate))
        return false;
      ++replays;
      TSequence copy = ACandidate;
      TOutcome again;
      try {
        again = FRunner->Run(copy);
      } catch (const Exception& e) {
        again.Failure = e.Message();
      }
      if (again.Failure.isEmpty() || CheckOf(again.Failure) != CheckOf(failure))
        return false;
      last = again.Failure;
      return true;
    };
    for (int chunk = int(shortest.Steps.size()) / 2; chunk >= 1 && replays < 400; chunk = chunk > 1 ? chunk / 2 : 0) {
      for (int from = int(shortest.Steps.size()) - chunk; from >= 0 && replays < 400; --from) {
        TSequence candidate = shortest;
        candidate.Steps.remove(from, chunk);
        if (fails(candidate)) {
          shortest = candidate;
          from = qMin(from, int(shortest.Steps.size()) - chunk + 1);
        }
      }
    }
    ADD_FAILURE() << "random number seed " << ASequence.Seed << " (NWM_CHAIN_SEED=" << ASequence.Seed << " NWM_CHAIN_SEQUENCES=1): "
                  << failure.toStdString() << "\nshortest failing sequence (" << shortest.Steps.size() << " steps): " << last.toStdString()
                  << "\n" << TRunner::Describe(shortest).toStdString();
  }

  static inline const QString Login = QStringLiteral("clerk");
  std::unique_ptr<TRunner> FRunner;
  int FCompared = 0;
  // Of those compared: with a cancellation booked, of a line corrected after it was booked, with the partner in
  // francs compared too.
  int FCancellations = 0, FCorrectionsCancelled = 0, FFrancs = 0;
  // Not compared: an item's latest version held against another chain while an earlier one stood booked.
  int FAmbiguous = 0;
};

// Whether a shortened sequence still tells the insurer's story: each item's versions, in the order they are
// sent, one fact apart (a day at most a week), as the generator made them. Leaving out a statement between two
// re-issues would make the next one a new payment, which the last word cannot know.
bool Coherent(const TSequence& ASequence) {
  QHash<int, TValues> last;
  QHash<int, int> cancelled;  // contract -> its cancellation's item
  QSet<int> paid;              // contracts with a payment sent
  QSet<int> imported;
  for (const TStep& step : ASequence.Steps) {
    if (step.Verb == u"remove" && cancelled.value(ASequence.Items[step.Item].Contract, -1) == step.Item)
      cancelled.remove(ASequence.Items[step.Item].Contract);
    if (step.Verb != u"import" && step.Verb != u"resend")
      continue;
    // A file is sent again only after it was imported: without that it would be a first import.
    if (step.Verb == u"resend" && !imported.contains(step.Statement))
      return false;
    imported.insert(step.Statement);
    for (const TSent& sent : ASequence.Statements[step.Statement].Lines) {
      const TValues& v = ASequence.Items[sent.Item].Versions[sent.Version];
      // Nothing of a contract after its cancellation.
      const int contract = ASequence.Items[sent.Item].Contract;
      if (cancelled.contains(contract) && cancelled.value(contract) != sent.Item)
        return false;
      if (v.Kind == CancellationKind) {
        if (!paid.contains(contract))
          return false;  // a cancellation of nothing
        cancelled.insert(contract, sent.Item);
      } else if (v.Cents > 0) {
        paid << contract;
      }
      if (last.contains(sent.Item)) {
        const TValues& w = last.value(sent.Item);
        if (int(v.Day != w.Day) + int(v.Kind != w.Kind) + int(v.Cents != w.Cents) > 1 || std::abs(v.Day.daysTo(w.Day)) > 7)
          return false;
      }
      last.insert(sent.Item, v);
    }
  }
  return true;
}

// Which check a failure comes from: its words up to the first figure ("after run: line ", "the books say C",
// "sending s"); a shortened sequence must fail the same way.
QString CheckOf(const QString& AFailure) {
  const qsizetype digit = std::find_if(AFailure.begin(), AFailure.end(), [](QChar A) { return A.isDigit(); }) - AFailure.begin();
  return AFailure.left(digit);
}

// A fixed case's statement: each line an item's version.
int Statement(TSequence& S, const QString& AName, QDate AFrom, const QList<TSent>& ALines) {
  S.Statements << TStatement{AName, AFrom, AFrom.addMonths(1).addDays(-1), ALines};
  return int(S.Statements.size()) - 1;
}
TStep Import(int AStatement) { return TStep{QStringLiteral("import"), AStatement}; }
TStep Decide(const char* AVerb, int AItem, int AVersion, bool ARefused = false) {
  return TStep{QLatin1String(AVerb), -1, 0, AItem, AVersion, {}, ARefused};
}
TStep RunTo(int AMonth) { return TStep{QStringLiteral("run"), -1, 0, -1, -1, QDate(2024, AMonth, 1).addMonths(1).addDays(-1)}; }

// April's statement of the example: item 0 ab-1001 1,000.00 new business, items 1 and 2 C-2002 100.00
// portfolio each.
TSequence April(const QString& AName, QDate APaulaDay = QDate(2024, 4, 15), const QString& ANumber = QStringLiteral("ab-1001")) {
  TSequence s;
  s.Name = AName;
  s.Items = {TItem{1, ANumber != u"ab-1001", {TValues{ANumber, APaulaDay, 100000, 1}}},
             TItem{2, false, {TValues{QStringLiteral("C-2002"), QDate(2024, 4, 20), 10000, 2}}},
             TItem{2, false, {TValues{QStringLiteral("C-2002"), QDate(2024, 4, 20), 10000, 2}}}};
  s.Steps << Import(Statement(s, QStringLiteral("april"), QDate(2024, 4, 1), {{0, 0}, {1, 0}, {2, 0}}));
  return s;
}
// A version of item AItem with another amount or day.
int Version(TSequence& S, int AItem, qint64 ACents, QDate ADay = {}) {
  TValues v = S.Items[AItem].Versions.last();
  v.Cents = ACents;
  if (ADay.isValid())
    v.Day = ADay;
  S.Items[AItem].Versions << v;
  return int(S.Items[AItem].Versions.size()) - 1;
}

// The faults of the chains the sequences once found, each a fixed case with its figures.
TEST_F(CommissionChainSequences, FixedCases) {
  {
    // A re-issue of a line that waits: May brings ab-1001 1,000.00 of 16 April (paid twice, held against line
    // 1), then the insurer re-issues that May statement at 900.00: it waits with it and replaces it.
    TSequence s = April(QStringLiteral("the re-issue of a waiting line"));
    s.Steps << RunTo(4);
    s.Items << TItem{1, false, {TValues{QStringLiteral("ab-1001"), QDate(2024, 4, 16), 100000, 1}}};
    const int v1 = Version(s, 3, 90000);
    s.Steps << Import(Statement(s, QStringLiteral("may"), QDate(2024, 5, 1), {{3, 0}}))
            << Import(Statement(s, QStringLiteral("may-again"), QDate(2024, 5, 1), {{3, v1}})) << Decide("both", 3, 0);
    s.Figures = {QStringLiteral("C1/1 1900.00"), QStringLiteral("P3 252.00"), QStringLiteral("P4 168.00")};
    Check(s);
  }
  {
    // Two re-issues wait on line 1, which is removed: they stay held, the later on the earlier.
    TSequence s = April(QStringLiteral("the two re-issues with line 1 removed"));
    const int v1 = Version(s, 0, 90000), v2 = Version(s, 0, 80000);
    s.Steps << Import(Statement(s, QStringLiteral("may"), QDate(2024, 5, 1), {{0, v1}}))
            << Import(Statement(s, QStringLiteral("june"), QDate(2024, 6, 1), {{0, v2}})) << Decide("remove", 0, 0);
    s.Figures = {QStringLiteral("C1/1 800.00")};
    Check(s);
  }
  {
    // The same after the run, line 4 replacing line 1 and then removed: line 1 is in force again, line 5
    // waits on it.
    TSequence s = April(QStringLiteral("a removed correction puts its version back"));
    const int v1 = Version(s, 0, 90000), v2 = Version(s, 0, 80000);
    s.Steps << RunTo(4) << Import(Statement(s, QStringLiteral("may"), QDate(2024, 5, 1), {{0, v1}}))
            << Import(Statement(s, QStringLiteral("june"), QDate(2024, 6, 1), {{0, v2}})) << Decide("replace", 0, v1)
            << Decide("remove", 0, v1);
    s.Figures = {QStringLiteral("C1/1 800.00"), QStringLiteral("P3 120.00"), QStringLiteral("P4 80.00")};
    Check(s);
  }
  {
    // Revised decisions, taken back in the order they were taken.
    TSequence s = April(QStringLiteral("the revised decisions"));
    const int v1 = Version(s, 0, 90000), v2 = Version(s, 0, 80000);
    s.Steps << RunTo(4) << Import(Statement(s, QStringLiteral("may"), QDate(2024, 5, 1), {{0, v1}}))
            << Import(Statement(s, QStringLiteral("june"), QDate(2024, 6, 1), {{0, v2}})) << Decide("replace", 0, v1)
            << Decide("drop", 0, v2) << Decide("again", 0, v1) << Decide("again", 0, v2) << Decide("replace", 0, v2)
            << Decide("drop", 0, v1) << RunTo(6);
    s.Figures = {QStringLiteral("C1/1 800.00"), QStringLiteral("P3 120.00"), QStringLiteral("P4 80.00")};
    Check(s);
  }
  {
    // A line of 29 April re-issued dated 2 May, replaced before the April run (which settles line 1 without
    // rows): removing the replacement is refused, and the insurer's 1,000.00 is booked once.
    TSequence s = April(QStringLiteral("the removed replacement"), QDate(2024, 4, 29));
    const int v1 = Version(s, 0, 100000, QDate(2024, 5, 2));
    s.Steps << Import(Statement(s, QStringLiteral("may"), QDate(2024, 5, 1), {{0, v1}})) << Decide("replace", 0, v1) << RunTo(4)
            << Decide("remove", 0, v1, true) << Decide("again", 0, v1, true) << RunTo(5);
    s.Figures = {QStringLiteral("C1/1 1000.00"), QStringLiteral("P3 144.00"), QStringLiteral("P4 96.00")};
    Check(s);
  }
  {
    // An insurer's number no contract has, assigned by hand and booked; its re-issue at 900.00 arrives
    // unmatched and waits on it.
    TSequence s = April(QStringLiteral("the hand-assigned re-issue"), QDate(2024, 4, 15), QStringLiteral("ABX1001"));
    const int v1 = Version(s, 0, 90000);
    s.Steps << Decide("assign", 0, 0) << RunTo(4) << Import(Statement(s, QStringLiteral("may"), QDate(2024, 5, 1), {{0, v1}}));
    s.Figures = {QStringLiteral("C1/1 900.00"), QStringLiteral("P3 132.00"), QStringLiteral("P4 88.00")};
    Check(s);
  }
  {
    // Sam paid in francs (0.80 in April, 1.00 from May): ab-1001 corrected after each run, to 900.00 and to
    // 950.00. Each version books at the rate the first version was booked at: 60.80 CHF, as from the last word.
    TSequence s = April(QStringLiteral("two corrections in francs"));
    s.Setup = 3;
    const int v1 = Version(s, 0, 90000), v2 = Version(s, 0, 95000);
    s.Steps << RunTo(4) << Import(Statement(s, QStringLiteral("may"), QDate(2024, 5, 1), {{0, v1}})) << Decide("replace", 0, v1) << RunTo(5)
            << Import(Statement(s, QStringLiteral("june"), QDate(2024, 6, 1), {{0, v2}})) << Decide("replace", 0, v2) << RunTo(6);
    s.Figures = {QStringLiteral("P4/C1 60.80")};
    Check(s);
  }
  for (const bool dropFirst : {false, true}) {
    // C-2002 160.00 is corrected to 1,170.00, that to 22 April (held with the first correction); a second
    // payment of 1,170.00 dated 23 April is booked beside line 1. The correction of 22 April, one day from
    // the payment and no correction of line 1 itself, still waits on line 1: taken back after "both" (the
    // runner takes back a decision against the insurer), or when "both" on the payment comes after the
    // first correction was dropped. 160.00 was booked too much.
    TSequence s;
    s.Name = dropFirst ? QStringLiteral("a second payment beside a chain whose first correction was dropped")
                       : QStringLiteral("a correction taken back beside a second payment");
    s.Items = {TItem{2, false, {TValues{QStringLiteral("C-2002"), QDate(2024, 4, 25), 16000, 1}}},
               TItem{2, false, {TValues{QStringLiteral("C-2002"), QDate(2024, 4, 23), 117000, 1}}}};
    const int v1 = Version(s, 0, 117000), v2 = Version(s, 0, 117000, QDate(2024, 4, 22));
    s.Steps << Import(Statement(s, QStringLiteral("s1"), QDate(2024, 4, 1), {{0, 0}}))
            << Import(Statement(s, QStringLiteral("s2"), QDate(2024, 4, 1), {{0, v1}}))
            << Import(Statement(s, QStringLiteral("s3"), QDate(2024, 4, 1), {{0, v2}}));
    if (dropFirst)
      s.Steps << Decide("drop", 0, v1);
    s.Steps << Import(Statement(s, QStringLiteral("s4"), QDate(2024, 4, 1), {{1, 0}})) << Decide("both", 1, 0);
    if (!dropFirst)
      s.Steps << Decide("both", 0, v2);
    s.Figures = {QStringLiteral("C2/1 2340.00"), QStringLiteral("P1 1872.00"), QStringLiteral("P3 280.80"), QStringLiteral("P4 187.20")};
    Check(s);
  }
  {
    // ab-1001 110.00 of 3 May, re-issued dated 30 April and then at 460.00; the last replaces line 1 before
    // the April run, which books it and settles line 1 with it, though line 1 lies after the run's end.
    TSequence s;
    s.Name = QStringLiteral("a replacement booked in a run that ends before its replaced line");
    s.Items = {TItem{1, false, {TValues{QStringLiteral("ab-1001"), QDate(2024, 5, 3), 11000, 2}}}};
    const int v1 = Version(s, 0, 11000, QDate(2024, 4, 30)), v2 = Version(s, 0, 46000);
    s.Steps << Import(Statement(s, QStringLiteral("may"), QDate(2024, 5, 1), {{0, 0}}))
            << Import(Statement(s, QStringLiteral("may-again"), QDate(2024, 5, 1), {{0, v1}}))
            << Import(Statement(s, QStringLiteral("may-third"), QDate(2024, 5, 1), {{0, v2}})) << Decide("replace", 0, v2) << RunTo(4);
    s.Figures = {QStringLiteral("C1/6 460.00"), QStringLiteral("P1 368.00"), QStringLiteral("P3 55.20"), QStringLiteral("P4 36.80")};
    Check(s);
  }
  {
    // The clawback with Sam in francs (0.80 in April, 1.00 from May): ab-1001 1,110.00 new business of 15 April,
    // re-issued as portfolio before April's run, which books the first version (71.04 CHF); the contract is
    // cancelled on 31 May and the re-issue replaces the first version. The clawback takes back the 71.04 CHF as
    // booked, not 88.80 CHF at May's rate (as the last word alone, with no correction, did: -17.76 CHF for Sam).
    TSequence s;
    s.Name = QStringLiteral("the clawback in francs");
    s.Setup = 5;
    s.Items = {TItem{1, false, {TValues{QStringLiteral("ab-1001"), QDate(2024, 4, 15), 111000, 1}}},
               TItem{1, false, {TValues{QStringLiteral("ab-1001"), QDate(2024, 5, 31), -111000, CancellationKind}}}};
    TValues portfolio = s.Items[0].Versions.first();
    portfolio.Kind = 2;
    s.Items[0].Versions << portfolio;
    s.Steps << Import(Statement(s, QStringLiteral("april"), QDate(2024, 4, 1), {{0, 0}}))
            << Import(Statement(s, QStringLiteral("april-again"), QDate(2024, 4, 1), {{0, 1}})) << RunTo(4)
            << Import(Statement(s, QStringLiteral("may"), QDate(2024, 5, 1), {{1, 0}}));
    s.Figures = {QStringLiteral("C1/7 -1110.00"), QStringLiteral("P1/C1 888.00")};
    Check(s);
  }
  {
    // The clawback and Sam's splitter with reserve: C-2002 850.00 portfolio of 13 April re-issued dated 16 April,
    // a run to 31 July, the re-issue replacing it and the contract cancelled on 31 August. The new version's
    // second half falls due on 1 November, after the cancellation; the clawback takes it back on its own date
    // with the rest: Sam ends at 0.00 on C-2002, as from the last word.
    TSequence s;
    s.Name = QStringLiteral("the clawback of a corrected split line");
    s.Setup = 4;
    s.Items = {TItem{2, false, {TValues{QStringLiteral("C-2002"), QDate(2024, 4, 13), 85000, 2}}},
               TItem{2, false, {TValues{QStringLiteral("C-2002"), QDate(2024, 8, 31), -85000, CancellationKind}}}};
    const int v1 = Version(s, 0, 85000, QDate(2024, 4, 16));
    s.Steps << Import(Statement(s, QStringLiteral("april"), QDate(2024, 4, 1), {{0, 0}}))
            << Import(Statement(s, QStringLiteral("april-again"), QDate(2024, 4, 1), {{0, v1}})) << RunTo(7)
            << Import(Statement(s, QStringLiteral("august"), QDate(2024, 8, 1), {{1, 0}}));
    s.Figures = {QStringLiteral("C2/7 -850.00"), QStringLiteral("P1/C2 680.00")};
    Check(s);
  }
  {
    // ab-1001 1,270.00 of 15 April, then a second payment of 16 April (held: one day apart) re-issued as portfolio
    // (held with it) and booked beside line 1. Its re-issue at 480.00 waits on the portfolio line; the next, new
    // business again, is as close to the first version of 16 April and waits on line 1. The clerk takes back
    // "both" on the portfolio line, which is no longer the insurer's word, and drops it: 1,750.00, as from the
    // last word.
    TSequence s;
    s.Name = QStringLiteral("a re-issue held against another chain");
    s.Items = {TItem{1, false, {TValues{QStringLiteral("ab-1001"), QDate(2024, 4, 15), 127000, 1}}},
               TItem{1, false, {TValues{QStringLiteral("ab-1001"), QDate(2024, 4, 16), 127000, 1}}}};
    TValues v = s.Items[1].Versions.last();
    v.Kind = 2;
    s.Items[1].Versions << v;
    v.Cents = 48000;
    s.Items[1].Versions << v;
    v.Kind = 1;
    s.Items[1].Versions << v;
    s.Steps << Import(Statement(s, QStringLiteral("april"), QDate(2024, 4, 1), {{0, 0}}))
            << Import(Statement(s, QStringLiteral("april-2"), QDate(2024, 4, 1), {{1, 0}}))
            << Import(Statement(s, QStringLiteral("april-3"), QDate(2024, 4, 1), {{1, 1}})) << Decide("both", 1, 1)
            << Import(Statement(s, QStringLiteral("april-4"), QDate(2024, 4, 1), {{1, 2}}))
            << Import(Statement(s, QStringLiteral("april-5"), QDate(2024, 4, 1), {{1, 3}}));
    s.Figures = {QStringLiteral("C1/1 1750.00"), QStringLiteral("P3 210.00"), QStringLiteral("P4 140.00")};
    Check(s);
  }
  EXPECT_EQ(FCompared, 13) << "every fixed case follows the insurer and ends at the last word";
}

// Random sequences over the alphabet; NWM_CHAIN_SEQUENCES of them from NWM_CHAIN_SEED on.
TEST_F(CommissionChainSequences, RandomSequencesKeepTheChainsWhole) {
  // In the suite a few: a copy of the database takes a second on PostgreSQL, a few milliseconds on SQLite.
  const int sequences = qEnvironmentVariableIsSet("NWM_CHAIN_SEQUENCES") ? qEnvironmentVariableIntValue("NWM_CHAIN_SEQUENCES")
                        : qEnvironmentVariableIsSet("NWM_TEST_PG_URL")  ? 4
                                                                         : 8;
  const quint64 first = qEnvironmentVariableIsSet("NWM_CHAIN_SEED") ? quint64(qEnvironmentVariableIntValue("NWM_CHAIN_SEED")) : 1;
  const int steps = qEnvironmentVariableIsSet("NWM_CHAIN_STEPS") ? qEnvironmentVariableIntValue("NWM_CHAIN_STEPS") : 16;
  QElapsedTimer timer;
  timer.start();
  for (int k = 0; k < sequences; ++k) {
    const quint64 seed = first + quint64(k);
    TSequence sequence;
    sequence.Name = QStringLiteral("random number seed %1").arg(seed);
    sequence.Seed = seed;
    sequence.Setup = qEnvironmentVariableIsSet("NWM_CHAIN_SETUP") ? qBound(0, qEnvironmentVariableIntValue("NWM_CHAIN_SETUP"), int(Setups.size()) - 1)
                                                                  : int(seed % quint64(Setups.size()));
    TGenerator generator(seed, steps, Setups[sequence.Setup].Clawback);
    generator.Follows = [&](TSequence& S, TChainDatabase& D, qint64 AID) { return FRunner->FollowOf(S, D, AID); };
    Check(sequence, [&](TSequence& S, TChainDatabase& D, const QHash<QPair<int, int>, qint64>& I) { return generator.Next(S, D, I); });
    if (HasFailure() && !qEnvironmentVariableIsSet("NWM_CHAIN_KEEP_GOING"))
      break;
  }
  std::cout << sequences << " sequences from random number seed " << first << ", " << FCompared << " compared with the last word, "
            << "(" << FCancellations << " with a cancellation booked, " << FCorrectionsCancelled << " of a corrected line, " << FFrancs
            << " with the partner in francs), " << FAmbiguous << " not compared as an item's latest version waited on another chain, "
            << FRunner->Databases << " databases, " << timer.elapsed() << " ms\n";
}

}  // namespace
