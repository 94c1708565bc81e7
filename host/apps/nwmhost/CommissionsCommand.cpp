// nwmhost commissions: the received commission lines of the general calculation module, and assigning an
// unmatched line to its contract or removing it before it is booked, the clerk's decision on a held line
// and a copy of a line the insurer paid twice. Changes go through the table's record
// set, so the module's record-set rules and the write rights apply as in its form.
#include "host/apps/nwmhost/HostCommand.h"
#include "host/apps/nwmhost/HostTexts.h"

#include "host/apps/nwmhost/HostReport.h"
#include "host/calc/CommissionChain.h"
#include "host/calc/CommissionDecision.h"
#include "host/calc/ICommissionTrial.h"
#include "host/data/Catalogue.h"
#include "host/data/HostFields.h"
#include "host/data/AccessScope.h"
#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/data/QVRecordSet.h"
#include "host/framework/UserRights.h"
#include "host/framework/UserAccess.h"
#include "host/framework/HostMainInterface.h"
#include "host/framework/MainInterface.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Format.h"

#include <QDate>
#include <QHash>

#include <unistd.h>

namespace {

const QString Commissions = QStringLiteral("nwmgc_commissions");
// The general calculation module's commission form and its right "Show commissions on policies": the lines
// are read and changed by those who may open the form.
const TGUID CommissionsModule{"{0D40BB37-C17D-446B-A3A1-D302A5B5356D}"};
constexpr int CommissionsRight = 101;

namespace Decision = CommissionDecision;
namespace Chain = CommissionChain;

QString LineText(const Decision::TLine& ALine) {
  IMainInterface* main = HostMainInterface();
  return Decision::LineText(ALine, main ? main->FormatSettings() : TFormatSettings::English(), HostText("CommissionsLineFile"),
                            HostText("CommissionsLineBooked"));
}

QString CurrentLogin() {
  const TUserAccess* user = TUserAccess::Current();
  return user ? user->Login() : QString();
}

// On a terminal the clerk confirms first (a script that names the action means it); false: nothing is written.
bool Confirmed(const QString& AQuestion, QTextStream& AOut) {
  if (!isatty(STDIN_FILENO))
    return true;
  AOut << AQuestion << ' ';
  AOut.flush();
  QTextStream in(stdin);
  const QString answer = in.readLine().trimmed().toLower();
  return !answer.isEmpty() && HostText("YesLetters").contains(answer.at(0));
}

QString DateText(TDateTime AValue) {
  return AValue <= MinDateTime ? QStringLiteral("-") : FormatDateTime(QStringLiteral("yyyy-mm-dd"), AValue, TFormatSettings::Invariant());
}

TDateTime ReadDate(const QString& AText) {
  const QDate date = QDate::fromString(AText, Qt::ISODate);
  if (!date.isValid()) throw EUsage(QStringLiteral("commissions: ") + HostText("NotADate").arg(AText));
  return EncodeDate(date.year(), date.month(), date.day());
}

// The contract's policy number, or "#ID" when it has none.
QString ContractText(TDatabase& ADb, qint64 AID) {
  if (AID < 1) return QStringLiteral("-");
  TClientSQL sql(ADb, QStringLiteral("nwm_products"), csaSelect);
  sql.AddField(QStringLiteral("pnumber"));
  sql.Filters().AddFilter(QStringLiteral("id"), AID);
  const QString number = sql.Execute() > 0 ? sql.Rows().first().value(0).toString() : QString();
  return number.isEmpty() ? QStringLiteral("#%1").arg(AID) : QStringLiteral("%1 (%2)").arg(number).arg(AID);
}

// A contract by id or by its policy number, among those the user may see.
qint64 FindContract(TDatabase& ADb, const QString& AText) {
  // Only the id of the contract the user names is read, under his row filters: assigning a line takes the
  // lines' rights, not the contracts form's.
  const TDoorReadScope door;
  TQVRecordSet contracts(ADb, QStringLiteral("nwm_products"));
  contracts.SetSelectFields({QStringLiteral("id")});
  bool numeric = false;
  const qint64 id = AText.toLongLong(&numeric);
  contracts.Filters().AddFilter(numeric ? QStringLiteral("id") : QStringLiteral("pnumber"), numeric ? QVariant(id) : QVariant(AText));
  contracts.Open();
  if (contracts.RecordCount() != 1)
    throw Exception(HostText(contracts.RecordCount() == 0 ? "CommissionsNoContract" : "CommissionsSeveralContracts").arg(AText));
  return contracts.AsInteger(QStringLiteral("id"));
}

void List(TDatabase& ADb, bool AUnassigned, TDateTime AFrom, TDateTime ATo, QTextStream& AOut) {
  TQVRecordSet lines(ADb, Commissions);
  if (AFrom > MinDateTime) lines.Filters().AddFilter(QStringLiteral("valdate"), AFrom, qftGreaterEqual);
  if (ATo > MinDateTime) lines.Filters().AddFilter(QStringLiteral("valdate"), IncDay(ATo, 1), qftLess);
  lines.AddOrder(QStringLiteral("valdate"));
  lines.AddOrder(QStringLiteral("id"));
  lines.Open();
  const QString headers[] = {HostText("ColId"),     HostText("ColPolicyNumber"), HostText("ColCustomer"), HostText("ColAmount"),
                             HostText("ColValueDate"), HostText("ColPass"),       HostText("ColContract")};
  const int widths[] = {HostColumnWidth(headers[0], 6),   HostColumnWidth(headers[1], -16), HostColumnWidth(headers[2], -24),
                        HostColumnWidth(headers[3], 12),  HostColumnWidth(headers[4], -10), HostColumnWidth(headers[5], 5)};
  AOut << QStringLiteral("%1  %2  %3  %4  %5  %6  %7\n")
              .arg(headers[0], widths[0])
              .arg(headers[1], widths[1])
              .arg(headers[2], widths[2])
              .arg(headers[3], widths[3])
              .arg(headers[4], widths[4])
              .arg(headers[5], widths[5])
              .arg(headers[6]);
  int shown = 0, unassigned = 0;
  for (lines.First(); !lines.Eof(); lines.Next()) {
    const qint64 contract = lines.AsInteger(QStringLiteral("contractid"));
    if (contract < 1) ++unassigned;
    if (AUnassigned && contract >= 1) continue;
    ++shown;
    const qint64 pass = lines.AsInteger(QStringLiteral("calcpassid"));
    AOut << QStringLiteral("%1  %2  %3  %4  %5  %6  %7\n")
                .arg(lines.AsInteger(QStringLiteral("id")), widths[0])
                .arg(lines.AsString(QStringLiteral("pnumber")), widths[1])
                .arg(lines.AsString(QStringLiteral("customername")).left(24), widths[2])
                .arg(UserAmount(lines.AsFloat(QStringLiteral("amount"))), widths[3])
                .arg(DateText(lines.AsDateTime(QStringLiteral("valdate"))), widths[4])
                .arg(pass > 0 ? QString::number(pass) : QStringLiteral("-"), widths[5])
                .arg(contract < 1 ? HostText("CommissionsUnassigned") : ContractText(ADb, contract));
    // Its place in its chain, in words: waiting, replaced, taken back, dropped.
    const QString chain = Chain::ChainText(ADb, lines.AsInteger(QStringLiteral("id")));
    if (!chain.isEmpty())
      AOut << QString(widths[0] + 2, u' ') << chain << '\n';
  }
  AOut << HostText("CommissionsCount").arg(shown).arg(unassigned) << '\n';
}

// Who a replacement affects, one line each way: the partners whose rows the next run takes back, and those it
// books the new line for (a trial booking, rolled back), with their amounts.
QString PartnersText(TDatabase& ADb, THostSession& ASession, const Decision::TLine& AHeld, const Decision::TLine& AStored) {
  void* obj = nullptr;
  IntfPtr<ICommissionTrial> trial;
  if (ASession.Main().GetPluginInterface(ICommissionTrial::IID, &obj))
    trial = IntfPtr<ICommissionTrial>::adopt(static_cast<ICommissionTrial*>(obj));
  const Decision::TPartners partners = Decision::ReplacePartners(ADb, AHeld, AStored, trial.get());
  IMainInterface* main = HostMainInterface();
  const TFormatSettings formats = main ? main->FormatSettings() : TFormatSettings::English();
  const QString nobody = HostText("CommissionsNobody");
  return HostText("CommissionsTakenBackFrom").arg(Decision::PartnersText(partners.TakenBack, formats, nobody)) + u'\n' +
         (partners.BookedUnknown.isEmpty() ? HostText("CommissionsBookedFor").arg(Decision::PartnersText(partners.Booked, formats, nobody))
                                           : HostText("CommissionsBookedUnknown").arg(partners.BookedUnknown)) +
         u'\n';
}

// The line by id, opened for a change; raises when it is missing or booked.
void OpenUnbooked(TQVRecordSet& ALine, qint64 AID) {
  ALine.Filters().AddFilter(QStringLiteral("id"), AID);
  ALine.Open();
  if (ALine.RecordCount() == 0) throw Exception(HostText("CommissionsNoLine").arg(AID));
  if (ALine.AsInteger(QStringLiteral("calcpassid")) > 0)
    throw Exception(HostText("CommissionsBooked").arg(AID).arg(ALine.AsInteger(QStringLiteral("calcpassid"))));
}

// The statement by its id or file name.
qint64 FindStatement(TDatabase& ADb, const QString& AText) {
  TClientSQL sql(ADb, QStringLiteral("nwmgc_commission_statements"), csaSelect);
  sql.AddField(QStringLiteral("id"));
  bool numeric = false;
  const qint64 id = AText.toLongLong(&numeric);
  sql.Filters().AddFilter(numeric ? QStringLiteral("id") : QStringLiteral("filename"), numeric ? QVariant(id) : QVariant(AText));
  if (sql.Execute() != 1)
    throw Exception(HostText(sql.Rows().isEmpty() ? "CommissionsNoStatement" : "CommissionsSeveralStatements").arg(AText));
  return sql.Rows().first().value(0).toLongLong();
}

Decision::TAction ActionOf(const QString& AVerb) {
  return AVerb == u"replace" ? Decision::TAction::Replace : AVerb == u"drop" ? Decision::TAction::Drop : Decision::TAction::BookBoth;
}

// What a decision did, one line; the lines it holds again against the new line after it.
void SayDecided(qint64 AID, qint64 AStored, bool AStoredBooked, Decision::TAction AAction, const QList<qint64>& ARehold, QTextStream& AOut) {
  if (AAction == Decision::TAction::BookBoth)
    AOut << (AStored > 0 ? HostText("CommissionsKept").arg(AID).arg(AStored) : HostText("CommissionsBookedAlone").arg(AID)) << '\n';
  else if (AAction == Decision::TAction::Drop)
    AOut << (AStored > 0 ? HostText("CommissionsDropped").arg(AID).arg(AStored) : HostText("CommissionsDroppedAlone").arg(AID)) << '\n';
  else
    AOut << HostText(AStoredBooked ? "CommissionsReplacedBooked" : "CommissionsReplaced").arg(AID).arg(AStored) << '\n';
  for (qint64 other : ARehold)
    AOut << HostText("CommissionsHeldAgain").arg(other).arg(AID) << '\n';
}

// The held line beside the version it waits on.
void ShowHeld(TDatabase& ADb, const Decision::TLine& AHeld, QTextStream& AOut) {
  Decision::TLine stored;
  AOut << HostText("CommissionsHeldLine").arg(LineText(AHeld)) << '\n';
  if (Decision::ReadLine(ADb, Chain::VersionInForce(ADb, AHeld.CorrectsID), stored))
    AOut << HostText("CommissionsStoredLine").arg(LineText(stored)) << '\n';
  else
    AOut << Chain::ChainText(ADb, AHeld.ID) << '\n';
}

// The clerk's decision on one held line, shown beside the version in force it may repeat or correct.
int DecideOne(TDatabase& ADb, THostSession& ASession, qint64 AID, Decision::TAction AAction, QTextStream& AOut) {
  Decision::TLine heldLine, stored;
  if (!Decision::ReadLine(ADb, AID, heldLine)) throw Exception(HostText("CommissionsNoLine").arg(AID));
  if (heldLine.Pass > 0) throw Exception(HostText("CommissionsBooked").arg(AID).arg(heldLine.Pass));
  if (!Chain::IsHeld(heldLine)) throw Exception(Chain::Text("NotHeld", {QString::number(AID)}));
  Decision::ReadLine(ADb, Chain::VersionInForce(ADb, heldLine.CorrectsID), stored);
  ShowHeld(ADb, heldLine, AOut);
  const QList<qint64> alsoHeld = Chain::HeldAgainst(ADb, stored.ID, AID);
  if (stored.ID > 0 && !alsoHeld.isEmpty()) {
    QStringList others;
    for (qint64 other : alsoHeld) others << QString::number(other);
    AOut << HostText("CommissionsAlsoHeld").arg(others.join(QStringLiteral(", "))).arg(stored.ID) << '\n';
  }
  QString question = AAction == Decision::TAction::BookBoth ? HostText("CommissionsAskBoth") : HostText("CommissionsAskDrop");
  if (AAction == Decision::TAction::Replace) {
    // The effect in one currency: what the next run takes back and what it books.
    const Decision::TEffect effect = Decision::ReplaceEffect(ADb, heldLine, stored);
    const auto money = [&](double AValue) { return UserAmount(AValue) + u' ' + effect.Currency; };
    question = effect.TakenBackFrom > 0 ? HostText("CommissionsAskCorrection")
                                              .arg(QString::number(effect.TakenBackFrom), money(effect.TakenBack), money(effect.Booked),
                                                   money(effect.Booked - effect.TakenBack))
                                        : HostText("CommissionsAskReplace").arg(QString::number(stored.ID), money(effect.Booked));
    // Who loses and who gains belongs to the question: its trial booking is made only when a terminal asks.
    if (isatty(STDIN_FILENO))
      question = PartnersText(ADb, ASession, heldLine, stored) + question;
  }
  if (!Confirmed(question, AOut)) {
    AOut << HostText("CommissionsNotChanged") << '\n';
    return 1;
  }
  const QList<qint64> rehold = Chain::Decide(ADb, AID, AAction, CurrentLogin());
  SayDecided(AID, stored.ID, stored.Pass > 0, AAction, rehold, AOut);
  return 0;
}

// One decision on several held lines (those named, or every held line of a statement), asked once with the
// totals the next run takes back and books; each line then decided in id order. A line another decision
// changed meanwhile is named and left; the others are decided.
int DecideSeveral(TDatabase& ADb, const QList<qint64>& AIDs, Decision::TAction AAction, QTextStream& AOut, QTextStream& AErr) {
  const Chain::TBatchEffect effect = Chain::BatchEffect(ADb, AIDs, AAction);
  for (qint64 id : effect.Skipped)
    AErr << "nwmhost commissions: " << Chain::Text("NotHeld", {QString::number(id)}) << '\n';
  if (effect.Lines.isEmpty())
    throw Exception(HostText("CommissionsNoneHeld"));
  QStringList ids;
  for (qint64 id : effect.Lines) {
    Decision::TLine held;
    Decision::ReadLine(ADb, id, held);
    ShowHeld(ADb, held, AOut);
    ids << QString::number(id);
  }
  QStringList totals;
  for (const Chain::TBatchTotal& total : effect.Totals) {
    const auto money = [&](double AValue) { return UserAmount(AValue) + u' ' + total.Currency; };
    totals << (AAction == Decision::TAction::Replace
                   ? HostText("CommissionsTotalReplace").arg(money(total.TakenBack), money(total.Booked), money(total.Booked - total.TakenBack))
               : AAction == Decision::TAction::Drop ? HostText("CommissionsTotalDrop").arg(money(total.Booked))
                                                    : HostText("CommissionsTotalBoth").arg(money(total.Booked)));
  }
  const char* verb = AAction == Decision::TAction::Replace ? "CommissionsVerbReplace"
                     : AAction == Decision::TAction::Drop  ? "CommissionsVerbDrop"
                                                           : "CommissionsVerbBoth";
  const QString question =
      HostText("CommissionsAskSeveral").arg(HostText(verb)).arg(effect.Lines.size()).arg(ids.join(QStringLiteral(", ")), totals.join(QStringLiteral("; ")));
  if (!Confirmed(question, AOut)) {
    AOut << HostText("CommissionsNotChanged") << '\n';
    return 1;
  }
  if (!isatty(STDIN_FILENO))
    AOut << question.section(u'?', 0, 0) << ".\n";
  int status = effect.Skipped.isEmpty() ? 0 : 1;
  for (qint64 id : effect.Lines) {
    try {
      // Each against the version it waits on now: an earlier replacement may have moved it.
      Decision::TLine held, stored;
      Decision::ReadLine(ADb, id, held);
      Decision::ReadLine(ADb, Chain::VersionInForce(ADb, held.CorrectsID), stored);
      const QList<qint64> rehold = Chain::Decide(ADb, id, AAction, CurrentLogin());
      SayDecided(id, stored.ID, stored.Pass > 0, AAction, rehold, AOut);
    } catch (const Exception& e) {
      AErr << "nwmhost commissions: " << e.Message() << '\n';
      status = 1;
    }
  }
  return status;
}

// The held lines before a change, by the line each waits on: after it, those that wait on another are said.
QHash<qint64, qint64> HeldNow(TDatabase& ADb) {
  QHash<qint64, qint64> held;
  for (const Decision::TLine& line : Chain::HeldLines(ADb))
    held.insert(line.ID, line.CorrectsID);
  return held;
}

void SayMoved(TDatabase& ADb, const QHash<qint64, qint64>& ABefore, QTextStream& AOut) {
  const QHash<qint64, qint64> after = HeldNow(ADb);
  QList<qint64> ids = after.keys();
  std::sort(ids.begin(), ids.end());
  for (qint64 id : ids)
    if (!ABefore.contains(id) || ABefore.value(id) != after.value(id))
      AOut << QStringLiteral("%1: ").arg(id) << Chain::ChainText(ADb, id) << '\n';
}

int Run(const QStringList& AArgs, QTextStream& AOut, QTextStream& AErr) {
  const QString action = AArgs.value(0);
  bool listing = action.isEmpty() || action.startsWith(QStringLiteral("--"));
  bool unassigned = false;
  TDateTime from = MinDateTime, to = MinDateTime;
  qint64 id = 0;
  QList<qint64> ids;
  QString statement;
  const bool decision = action == u"keep" || action == u"both" || action == u"replace" || action == u"drop";
  if (listing) {
    for (int i = 0; i < AArgs.size(); ++i) {
      if (AArgs[i] == u"--unassigned")
        unassigned = true;
      else if ((AArgs[i] == u"--from" || AArgs[i] == u"--to") && i + 1 < AArgs.size()) {
        // The option is read before its value: an assignment evaluates its right side first.
        TDateTime& date = AArgs[i] == u"--from" ? from : to;
        date = ReadDate(AArgs[++i]);
      }
      else
        throw EUsage(QStringLiteral("commissions: ") + HostText("CommissionsUsage"));
    }
  } else if (decision && AArgs.value(1) == u"--statement") {
    // Every held line of one statement.
    if (AArgs.size() != 3)
      throw EUsage(QStringLiteral("commissions: ") + HostText("CommissionsUsage"));
    statement = AArgs[2];
  } else if (decision) {
    // One held line or several.
    for (int i = 1; i < AArgs.size(); ++i) {
      bool ok = false;
      ids << AArgs[i].toLongLong(&ok);
      if (!ok)
        throw EUsage(QStringLiteral("commissions: ") + HostText("CommissionsUsage"));
    }
    if (ids.isEmpty())
      throw EUsage(QStringLiteral("commissions: ") + HostText("CommissionsUsage"));
    id = ids.first();
  } else {
    bool ok = false;
    id = AArgs.value(1).toLongLong(&ok);
    if (!ok || !((action == u"assign" && AArgs.size() == 3) ||
                 ((action == u"remove" || action == u"copy" || action == u"again") && AArgs.size() == 2)))
      throw EUsage(QStringLiteral("commissions: ") + HostText("CommissionsUsage"));
  }
  THostSession session(UnattendedOptions());
  bool started = StartSession(session, AErr);
  TDatabase& db = session.Database();
  int status = 0;
  try {
    if (!db.Catalogue().SchemaExists(Commissions))
      throw Exception(HostText("CommissionsNoModule"));
    TUserRights::Require(CommissionsModule, CommissionsRight);
    if (listing) {
      List(db, unassigned, from, to, AOut);
    } else if (action == u"assign") {
      const qint64 contract = FindContract(db, AArgs[2]);
      TQVRecordSet line(db, Commissions);
      OpenUnbooked(line, id);
      line.Edit();
      line.SetValue(QStringLiteral("contractid"), contract);
      line.Post();
      AOut << HostText("CommissionsAssigned").arg(QString::number(id), ContractText(db, contract)) << '\n';
      // An assigned line that may repeat or correct a stored one waits for a decision: said.
      Decision::TLine assigned;
      if (Decision::ReadLine(db, id, assigned) && Chain::IsHeld(assigned))
        AOut << QStringLiteral("%1: ").arg(id) << Chain::ChainText(db, id) << '\n';
    } else if (decision) {
      const Decision::TAction verb = ActionOf(action);
      if (!statement.isEmpty()) {
        const QList<qint64> held = Chain::HeldOfStatement(db, FindStatement(db, statement));
        if (held.isEmpty())
          throw Exception(HostText("CommissionsNoneHeldOf").arg(statement));
        status = DecideSeveral(db, held, verb, AOut, AErr);
      } else if (ids.size() > 1) {
        status = DecideSeveral(db, ids, verb, AOut, AErr);
      } else {
        status = DecideOne(db, session, id, verb, AOut);
      }
    } else if (action == u"again") {
      // The clerk's decision taken back while it is not booked: the line waits for a decision again.
      Decision::TLine line;
      if (!Decision::ReadLine(db, id, line)) throw Exception(HostText("CommissionsNoLine").arg(id));
      AOut << LineText(line) << '\n';
      if (!Confirmed(HostText("CommissionsAskAgain"), AOut)) {
        AOut << HostText("CommissionsNotChanged") << '\n';
        return 1;
      }
      const qint64 version = Chain::Undecide(db, id, CurrentLogin());
      AOut << (version > 0 ? HostText("CommissionsUndecided").arg(id).arg(version) : HostText("CommissionsUndecidedAlone").arg(id)) << '\n';
    } else if (action == u"copy") {
      // A line the insurer paid twice: its copy is open, of no statement, booked by the next run.
      Decision::TLine line;
      if (!Decision::ReadLine(db, id, line)) throw Exception(HostText("CommissionsNoLine").arg(id));
      AOut << LineText(line) << '\n';
      if (!Confirmed(HostText("CommissionsAskCopy"), AOut)) {
        AOut << HostText("CommissionsNotChanged") << '\n';
        return 1;
      }
      const qint64 copy = Decision::Copy(db, id, CurrentLogin());
      AOut << HostText("CommissionsCopied").arg(id).arg(copy) << '\n';
    } else {
      // Removed through the table: the chain's owner refuses what must stay and mends the chain around it.
      const QHash<qint64, qint64> before = HeldNow(db);
      TQVRecordSet line(db, Commissions);
      OpenUnbooked(line, id);
      line.Delete();
      AOut << HostText("CommissionsRemoved").arg(id) << '\n';
      SayMoved(db, before, AOut);
    }
  } catch (const Exception& e) {
    AErr << "nwmhost commissions: " << e.Message() << '\n';
    return 1;
  }
  return started ? status : 1;
}

const THostCommandRegistration registration{
    {"commissions", "the received commission lines; assign one to its contract, remove it before it is booked, decide on held lines or copy one paid twice", &Run}};

}  // namespace
