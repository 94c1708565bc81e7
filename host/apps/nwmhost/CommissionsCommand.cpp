// nwmhost commissions: the received commission lines of the general calculation module, and assigning an
// unmatched line to its contract or removing it before it is booked, the clerk's decision on a held line
// and a copy of a line the insurer paid twice. Changes go through the table's record
// set, so the module's record-set rules and the write rights apply as in its form.
#include "host/apps/nwmhost/HostCommand.h"
#include "host/apps/nwmhost/HostTexts.h"

#include "host/apps/nwmhost/HostReport.h"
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
  QHash<qint64, qint64> held;
  for (const Decision::TLine& line : Decision::HeldLines(ADb))
    held.insert(line.ID, Decision::InForce(ADb, line.CorrectsID));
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
    if (const qint64 id = lines.AsInteger(QStringLiteral("id")); held.contains(id))
      AOut << QString(widths[0] + 2, u' ') << HostText("CommissionsHeld").arg(held.value(id)) << '\n';
    else if (lines.AsInteger(QStringLiteral("recordflags")) & Decision::DroppedFlag)
      AOut << QString(widths[0] + 2, u' ') << HostText("CommissionsDroppedLine").arg(lines.AsInteger(QStringLiteral("correctsid"))) << '\n';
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

int Run(const QStringList& AArgs, QTextStream& AOut, QTextStream& AErr) {
  const QString action = AArgs.value(0);
  bool listing = action.isEmpty() || action.startsWith(QStringLiteral("--"));
  bool unassigned = false;
  TDateTime from = MinDateTime, to = MinDateTime;
  qint64 id = 0;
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
  } else {
    bool ok = false;
    id = AArgs.value(1).toLongLong(&ok);
    if (!ok || !((action == u"assign" && AArgs.size() == 3) ||
                 ((action == u"remove" || action == u"keep" || action == u"both" || action == u"replace" || action == u"drop" ||
                   action == u"copy" || action == u"again") && AArgs.size() == 2)))
      throw EUsage(QStringLiteral("commissions: ") + HostText("CommissionsUsage"));
  }
  THostSession session(UnattendedOptions());
  bool started = StartSession(session, AErr);
  TDatabase& db = session.Database();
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
    } else if (action == u"keep" || action == u"both" || action == u"replace" || action == u"drop") {
      // The clerk's decision on a held line, shown beside the stored line it may repeat or correct.
      Decision::TLine heldLine, stored;
      if (!Decision::ReadLine(db, id, heldLine)) throw Exception(HostText("CommissionsNoLine").arg(id));
      if (heldLine.Pass > 0) throw Exception(HostText("CommissionsBooked").arg(id).arg(heldLine.Pass));
      if (!Decision::IsHeld(db, heldLine)) throw Exception(HostText("CommissionsNothingToDecide").arg(id));
      // The version in force of the stored line's chain: a line replaced since is never what the clerk decides on.
      Decision::ReadLine(db, Decision::InForce(db, heldLine.CorrectsID), stored);
      AOut << HostText("CommissionsHeldLine").arg(LineText(heldLine)) << '\n'
           << HostText("CommissionsStoredLine").arg(LineText(stored)) << '\n';
      const QList<qint64> alsoHeld = Decision::HeldAgainst(db, stored.ID, id);
      if (!alsoHeld.isEmpty()) {
        QStringList others;
        for (qint64 other : alsoHeld) others << QString::number(other);
        AOut << HostText("CommissionsAlsoHeld").arg(others.join(QStringLiteral(", "))).arg(stored.ID) << '\n';
      }
      const Decision::TAction decision = action == u"replace" ? Decision::TAction::Replace
                                         : action == u"drop"  ? Decision::TAction::Drop
                                                              : Decision::TAction::BookBoth;
      QString question = decision == Decision::TAction::BookBoth ? HostText("CommissionsAskBoth") : HostText("CommissionsAskDrop");
      if (decision == Decision::TAction::Replace) {
        // The effect in one currency: what the next run takes back and what it books.
        const Decision::TEffect effect = Decision::ReplaceEffect(db, heldLine, stored);
        const auto money = [&](double AValue) { return UserAmount(AValue) + u' ' + effect.Currency; };
        question = effect.TakenBackFrom > 0 ? HostText("CommissionsAskCorrection")
                                                  .arg(QString::number(effect.TakenBackFrom), money(effect.TakenBack), money(effect.Booked),
                                                       money(effect.Booked - effect.TakenBack))
                                            : HostText("CommissionsAskReplace").arg(QString::number(stored.ID), money(effect.Booked));
        // Who loses and who gains belongs to the question: its trial booking is made only when a terminal asks.
        if (isatty(STDIN_FILENO))
          question = PartnersText(db, session, heldLine, stored) + question;
      }
      if (!Confirmed(question, AOut)) {
        AOut << HostText("CommissionsNotChanged") << '\n';
        return 1;
      }
      const QList<qint64> rehold = Decision::Decide(db, id, decision, CurrentLogin());
      if (decision == Decision::TAction::BookBoth)
        AOut << HostText("CommissionsKept").arg(id).arg(stored.ID) << '\n';
      else if (decision == Decision::TAction::Drop)
        AOut << HostText("CommissionsDropped").arg(id).arg(stored.ID) << '\n';
      else
        AOut << HostText(stored.Pass > 0 ? "CommissionsReplacedBooked" : "CommissionsReplaced").arg(id).arg(stored.ID) << '\n';
      for (qint64 other : rehold)
        AOut << HostText("CommissionsHeldAgain").arg(other).arg(id) << '\n';
    } else if (action == u"again") {
      // The clerk's decision taken back while it is not booked: the line waits for a decision again.
      Decision::TLine line;
      if (!Decision::ReadLine(db, id, line)) throw Exception(HostText("CommissionsNoLine").arg(id));
      AOut << LineText(line) << '\n';
      if (!Confirmed(HostText("CommissionsAskAgain"), AOut)) {
        AOut << HostText("CommissionsNotChanged") << '\n';
        return 1;
      }
      const qint64 version = Decision::Undecide(db, id, CurrentLogin());
      AOut << HostText("CommissionsUndecided").arg(id).arg(version) << '\n';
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
      TQVRecordSet line(db, Commissions);
      OpenUnbooked(line, id);
      line.Delete();
      AOut << HostText("CommissionsRemoved").arg(id) << '\n';
    }
  } catch (const Exception& e) {
    AErr << "nwmhost commissions: " << e.Message() << '\n';
    return 1;
  }
  return started ? 0 : 1;
}

const THostCommandRegistration registration{
    {"commissions", "the received commission lines; assign one to its contract, remove it before it is booked, decide on a held line or copy one paid twice", &Run}};

}  // namespace
