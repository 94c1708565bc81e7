// nwmhost calc --to DATE [--module ID ...] [--future] [--summary] [--log-level hints|warnings|errors]: a
// calculation run, refused as the run form refuses it; a day after today only with --future; with
// --summary the output ends with what each new pass booked. nwmhost calc --release-claim: an
// administrator releases the claim of a run whose process cannot be asked whether it still runs. The log prints the lines of the level and
// above (hints: every line); on a terminal the information and hint lines give way to one progress line
// (pass, module, rows), as in the run form.
#include "host/apps/nwmhost/CalcCommand.h"

#include "host/apps/nwmhost/HostReport.h"
#include "host/apps/nwmhost/HostTexts.h"
#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/calc/CalcPasses.h"
#include "host/calc/CommissionChain.h"
#include "host/calc/CommissionDecision.h"
#include "host/data/DatabaseClaim.h"
#include "host/data/QVRecordSet.h"
#include "host/framework/CVBLang.h"
#include "host/framework/HostMainInterface.h"
#include "host/framework/HostSession.h"
#include "host/framework/UserAccess.h"
#include "host/rtl/Clock.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Format.h"

#include <QDate>
#include <QHash>
#include <QMap>

#include <optional>
#include <tuple>

#include <unistd.h>

bool TCalcCommandSession::Start(const QString& ACommand, QTextStream& AOut, QTextStream& AErr) {
  FCommand = ACommand;
  FErr = &AErr;
  THostOptions options = HostCommandOptions();
  options.Startup = {hrmUnattended, false, false};
  FSession = std::make_unique<THostSession>(options);
  bool ok = PrintErrors(FSession->LoadModules(), AErr);
  FSession->OpenDatabase(false);
  ok = PrintErrors(FSession->StartModules(), AErr) && ok;
  void* engine = nullptr;
  if (!FSession->Main().GetPluginInterface(INWMCalcRunControl::IID, &engine)) {
    Fail(HostText("CalcNoEngine"));
    return false;
  }
  FEngine = IntfPtr<INWMCalcRunControl>::adopt(static_cast<INWMCalcRunControl*>(engine)).get();
  FEngine->SetOnWriteLog([&AOut](const QString& AMsg, TLogType, TQVCalcErrorJumpType, qint64) {
    AOut << AMsg << '\n';
    AOut.flush();
  });
  return ok;
}

TCalcCommandSession::~TCalcCommandSession() {
  if (!FEngine)
    return;
  FEngine->SetOnWriteLog({});
  FEngine->SetOnCalcBegin({});
  FEngine->SetOnProgress({});
}

QString TCalcCommandSession::Text(const QString& AKey, const QString& AArg) {
  const QString text = FEngine->GetText(AKey);
  return AArg.isNull() ? text : Format(text, {AArg}, TFormatSettings::Invariant());
}

int TCalcCommandSession::Fail(const QString& AText) {
  *FErr << "nwmhost " << FCommand << ": " << AText << '\n';
  return 1;
}

namespace {

struct TCalcArgs {
  QDate To;
  QStringList Modules;
  bool Summary = false;
  bool Future = false;
  bool ReleaseClaim = false;
  TLogType LogLevel = ltHint;  // the least important type printed
};

const char* const Usage =
    "nwmhost calc: usage: nwmhost calc --to YYYY-MM-DD [--module ID]... [--future] [--summary] [--log-level hints|warnings|errors]\n"
    "                     nwmhost calc --release-claim\n";

// Answers false with the usage error printed.
bool ReadArgs(const QStringList& AArgs, TCalcArgs& AResult, QTextStream& AErr) {
  for (int i = 0; i < AArgs.size(); i += 2) {
    const QString& option = AArgs[i];
    if (option == u"--summary" || option == u"--future") {
      (option == u"--summary" ? AResult.Summary : AResult.Future) = true;
      --i;
      continue;
    }
    if (option == u"--release-claim" && AArgs.size() == 1) {
      AResult.ReleaseClaim = true;
      return true;
    }
    if ((option != u"--to" && option != u"--module" && option != u"--log-level") || i + 1 >= AArgs.size()) {
      AErr << Usage;
      return false;
    }
    if (option == u"--log-level") {
      static const QMap<QString, TLogType> levels{{QStringLiteral("hints"), ltHint}, {QStringLiteral("warnings"), ltWarning},
                                                  {QStringLiteral("errors"), ltError}};
      if (!levels.contains(AArgs[i + 1])) {
        AErr << "nwmhost calc: " << HostText("CalcLogLevel").arg(AArgs[i + 1]) << '\n';
        return false;
      }
      AResult.LogLevel = levels.value(AArgs[i + 1]);
      continue;
    }
    if (option == u"--module") {
      AResult.Modules.append(AArgs[i + 1]);
      continue;
    }
    AResult.To = QDate::fromString(AArgs[i + 1], Qt::ISODate);
    if (!AResult.To.isValid()) {
      AErr << "nwmhost calc: " << HostText("NotADate").arg(AArgs[i + 1]) << '\n';
      return false;
    }
  }
  if (AResult.To.isValid())
    return true;
  AErr << "nwmhost calc: " << HostText("CalcToRequired") << '\n';
  return false;
}

// Whether a pass of the module in the run up to ACalcToDate booked a row.
bool BookedInRun(TDatabase& ADb, const QString& AModule, TDateTime ACalcToDate) {
  for (qint64 pass : PassesOfTheSameRun(ADb, ACalcToDate)) {
    TClientSQL sql(ADb, QStringLiteral("nwm_calcpasses"), csaSelect);
    sql.AddField(QStringLiteral("calcmodule"));
    sql.Filters().AddFilter(QStringLiteral("id"), pass);
    if (sql.Execute() == 0 || sql.Rows().first().value(0).toString() != AModule)
      continue;
    for (const TPassTableRows& table : PassTableRows(ADb, pass))
      if (table.Count > 0)
        return true;
  }
  return false;
}

// An executor that is not loaded, by its title and the module file that brings it: the client's modules
// nwmhost does not load unless named; any other by its identifier.
QString ModuleName(const QString& AID) {
  static const struct {
    const char* ID;
    const char* Title;
    const char* File;
  } known[] = {{"{49289F7B-2126-442B-8A0C-B0464530897E}", "ModuleForexTitle", "Forexa.so"},
               {"{1BD1550F-C5F0-49EE-8312-CA10979D0AF6}", "ModulePercentTitle", "Pecuma.so"}};
  for (const auto& module : known)
    if (AID.compare(QLatin1String(module.ID), Qt::CaseInsensitive) == 0)
      return HostText("CalcModuleName").arg(HostText(module.Title), QLatin1String(module.File), AID);
  return QStringLiteral("\"%1\"").arg(AID);
}

// The executors to run: those named, in the given order (each must be ready), or every ready one.
QStringList ChooseModules(TCalcCommandSession& ASession, const QStringList& ANamed) {
  QStringList chosen;
  const QList<IntfPtr<INWMCalc>> executors = ASession.Engine().Get_CalcModules({motCalcExecutor});
  if (ANamed.isEmpty()) {
    // An executor that booked in the previous run and is missing here (its module not loaded) would have
    // this run close the period without it, for good: only a run that names its modules goes without it.
    // One whose passes booked nothing there (a trading module run in the client without trades) closes
    // nothing by its absence.
    TDatabase& db = ASession.Session().Database();
    TDateTime previous = MinDateTime;
    const QStringList latest = ModulesOfTheLatestRun(db, &previous);
    for (const QString& id : latest) {
      if (std::any_of(executors.begin(), executors.end(), [&](const IntfPtr<INWMCalc>& ACalc) { return ACalc->Get_ModuleID() == id; }))
        continue;
      if (!BookedInRun(db, id, previous))
        continue;
      throw Exception(HostText("CalcExecutorMissing")
                          .arg(ModuleName(id), FormatDateTime(QStringLiteral("yyyy-mm-dd"), previous, TFormatSettings::Invariant())));
    }
    for (const IntfPtr<INWMCalc>& calc : executors)
      if (calc->Get_State() == mosReady)
        chosen.append(calc->Get_ModuleID());
    return chosen;
  }
  for (const QString& id : ANamed) {
    const auto found = std::find_if(executors.begin(), executors.end(),
                                    [&](const IntfPtr<INWMCalc>& ACalc) { return ACalc->Get_ModuleID() == id; });
    if (found == executors.end())
      throw Exception(HostText("CalcNoExecutor").arg(id));
    if ((*found)->Get_State() != mosReady)
      throw Exception(ASession.Text(QStringLiteral("IDS_CMNR"), (*found)->Get_Title()));
    chosen.append(id);
  }
  return chosen;
}

QString Amount(double AValue) { return UserAmount(AValue); }

// "company first last" of an address, trimmed; "#id" when it is gone.
QString PersonName(TDatabase& ADb, qint64 AID) {
  TClientSQL sql(ADb, QStringLiteral("adresses"), csaSelect);
  for (const char* field : {"companyname", "firstname", "name"})
    sql.AddField(QLatin1String(field));
  sql.Filters().AddFilter(QStringLiteral("id"), AID);
  if (sql.Execute() == 0)
    return QStringLiteral("#%1").arg(AID);
  const QVariantList& row = sql.Rows().first();
  return (row.value(0).toString() + u' ' + row.value(1).toString() + u' ' + row.value(2).toString()).simplified();
}

qint64 LatestPassID(TDatabase& ADb) {
  TClientSQL sql(ADb, QStringLiteral("nwm_calcpasses"), csaSelect);
  sql.AddField(QStringLiteral("id"));
  sql.Execute();
  return sql.Rows().isEmpty() ? 0 : sql.Rows().last().value(0).toLongLong();
}

}  // namespace

namespace {

// The base currency (the lowest id marked, -1 when none is) and the currencies' codes.
struct TCurrencyCodes {
  qint64 Base = -1;
  QHash<qint64, QString> Codes;
  explicit TCurrencyCodes(TDatabase& ADb) {
    if (!ADb.Catalogue().SchemaExists(QStringLiteral("currencies")))
      return;
    TClientSQL sql(ADb, QStringLiteral("currencies"), csaSelect);
    for (const char* field : {"id", "code", "isbase"})
      sql.AddField(QLatin1String(field));
    sql.Execute();
    for (const QVariantList& row : sql.Rows()) {
      const qint64 id = row.value(0).toLongLong();
      Codes.insert(id, row.value(1).toString());
      if (row.value(2).toBool() && (Base < 1 || id < Base))
        Base = id;
    }
  }
  qint64 Resolve(const QVariant& ACurrency) const {
    const qint64 id = ACurrency.toLongLong();
    return id > 0 ? id : Base;
  }
  // One currency, the base one (or any, where none is marked): amounts are printed without a code.
  bool Plain(const QList<qint64>& AKeys) const {
    return AKeys.size() <= 1 && (AKeys.isEmpty() || AKeys.first() == Base || AKeys.first() < 1 || Base < 1);
  }
  QString Code(qint64 AID) const { return Codes.value(AID, QStringLiteral("#%1").arg(AID)); }
};

}  // namespace

QList<TPassTableRows> PassTableRows(TDatabase& ADb, qint64 APass, bool AAsUserReads) {
  static const struct {
    const char* Table;
    const char* Amount;
    const char* Currency;  // the rows' currency field; none: the contract's
  } tables[] = {{"nwm_productaccountrecords", "amount", nullptr},
                {"nwm_productbruttorecords", "amount_brutto", nullptr},
                {"nwm_accountrecords", "amount", "currencyid"},
                {"nwm_payoutrecords", "amount", "currencyid"}};
  const TCurrencyCodes currencies(ADb);
  std::optional<QHash<qint64, qint64>> contractCurrencies;  // read once, when a contract's rows need them
  QList<TPassTableRows> result;
  for (const auto& table : tables) {
    if (!ADb.Catalogue().SchemaExists(QLatin1String(table.Table)))
      continue;
    const QString amount = QLatin1String(table.Amount), currencyField = QLatin1String(table.Currency ? table.Currency : "productid");
    QList<QVariantList> read;  // amount, currency or contract
    if (AAsUserReads) {
      TQVRecordSet rows(ADb, QLatin1String(table.Table));
      rows.SetSelectFields({amount, currencyField});
      rows.SetLoadLookupValues(currencyField, false);
      rows.Filters().AddFilter(QStringLiteral("calcpassid"), APass);
      rows.Open();
      for (int row = 0; row < rows.RecordCount(); ++row)
        read.append({rows.Value(row, amount), rows.Value(row, currencyField)});
    } else {
      TClientSQL rows(ADb, QLatin1String(table.Table), csaSelect);
      rows.AddField(amount);
      rows.AddField(currencyField);
      rows.Filters().AddFilter(QStringLiteral("calcpassid"), APass);
      rows.Execute();
      read = rows.Rows();
    }
    TPassTableRows counted{QLatin1String(table.Table), int(read.size()), {}};
    if (!table.Currency && !read.isEmpty() && !contractCurrencies) {
      contractCurrencies.emplace();
      TClientSQL contracts(ADb, QStringLiteral("nwm_products"), csaSelect);
      contracts.AddField(QStringLiteral("id"));
      contracts.AddField(QStringLiteral("currencyid"));
      contracts.Execute();
      for (const QVariantList& row : contracts.Rows())
        contractCurrencies->insert(row.value(0).toLongLong(), row.value(1).toLongLong());
    }
    for (const QVariantList& row : read) {
      const qint64 currency = table.Currency ? currencies.Resolve(row.value(1))
                                             : currencies.Resolve(contractCurrencies->value(row.value(1).toLongLong(), -1));
      counted.Sums[currency] += row.value(0).toDouble();
    }
    result.append(counted);
  }
  return result;
}

QString CurrencySumsText(TDatabase& ADb, const QMap<qint64, double>& ASums, const QString& AFormat) {
  const QString format = AFormat.isEmpty() ? HostText("Sum") : AFormat;
  const TCurrencyCodes currencies(ADb);
  if (currencies.Plain(ASums.keys()))
    return format.arg(UserAmount(ASums.isEmpty() ? 0.0 : ASums.first()));
  QStringList parts;
  for (auto it = ASums.begin(); it != ASums.end(); ++it)
    parts << format.arg(UserAmount(it.value()) + u' ' + currencies.Code(it.key()));
  return parts.join(QStringLiteral(", "));
}

namespace {

// Per pass after AAfterPass: the rows each booking table holds for it (count, sum), then per person
// its person-account rows, payout and total.
void PrintSummary(TDatabase& ADb, qint64 AAfterPass, TDateTime ATo, QTextStream& AOut) {
  TClientSQL passes(ADb, QStringLiteral("nwm_calcpasses"), csaSelect);
  passes.AddField(QStringLiteral("id"));
  passes.Filters().AddFilter(QStringLiteral("id"), AAfterPass, qftGreater);
  passes.Execute();
  AOut << HostText("CalcSummary") << '\n';
  for (const QVariantList& pass : passes.Rows()) {
    const qint64 id = pass.value(0).toLongLong();
    AOut << HostText("CalcSummaryPass").arg(id) << '\n';
    for (const TPassTableRows& rows : PassTableRows(ADb, id))
      AOut << "  " << rows.Table << ": " << HostText("Rows").arg(rows.Count) << ", " << CurrencySumsText(ADb, rows.Sums) << '\n';
    if (!ADb.Catalogue().SchemaExists(QStringLiteral("nwm_accountrecords")))
      continue;
    const TCurrencyCodes currencies(ADb);
    TClientSQL persons(ADb, QStringLiteral("nwm_accountrecords"), csaSelect);
    for (const char* field : {"adressid", "amount", "currencyid"})
      persons.AddField(QLatin1String(field));
    persons.Filters().AddFilter(QStringLiteral("calcpassid"), id);
    persons.Execute();
    // Per person and currency: rows, payout, total.
    QMap<qint64, QMap<qint64, std::tuple<int, double, double>>> byPerson;
    for (const QVariantList& row : persons.Rows()) {
      auto& [count, payout, total] = byPerson[row.value(0).toLongLong()][currencies.Resolve(row.value(2))];
      ++count;
      total += row.value(1).toDouble();
    }
    // The payout as paid: the person's payout records (the account row that pays it is its debit).
    if (ADb.Catalogue().SchemaExists(QStringLiteral("nwm_payoutrecords"))) {
      TClientSQL payouts(ADb, QStringLiteral("nwm_payoutrecords"), csaSelect);
      for (const char* field : {"addressid", "amount", "currencyid"})
        payouts.AddField(QLatin1String(field));
      payouts.Filters().AddFilter(QStringLiteral("calcpassid"), id);
      payouts.Execute();
      for (const QVariantList& row : payouts.Rows())
        std::get<1>(byPerson[row.value(0).toLongLong()][currencies.Resolve(row.value(2))]) += row.value(1).toDouble();
    }
    // A person's amounts in one currency other than the base one, or in several, name it: a line each.
    for (auto it = byPerson.begin(); it != byPerson.end(); ++it) {
      const bool plain = currencies.Plain(it.value().keys());
      for (auto cur = it.value().begin(); cur != it.value().end(); ++cur) {
        const auto& [count, payout, total] = cur.value();
        const QString code = plain ? QString() : u' ' + currencies.Code(cur.key());
        AOut << "  " << PersonName(ADb, it.key()) << " (" << it.key() << "): "
             << HostText("CalcSummaryPerson").arg(QString::number(count), Amount(payout) + code, Amount(total) + code) << '\n';
      }
    }
  }
  // The received commission lines the run left open for the clerk's decision.
  const QList<CommissionDecision::TLine> held = CommissionChain::HeldLines(ADb, ATo);
  if (held.isEmpty())
    return;
  AOut << HostText("CalcSummaryHeld").arg(held.size()) << '\n';
  IMainInterface* main = HostMainInterface();
  const TFormatSettings formats = main ? main->FormatSettings() : TFormatSettings::English();
  for (const CommissionDecision::TLine& line : held)
    AOut << "  " << CommissionDecision::LineText(line, formats, HostText("CommissionsLineFile"), HostText("CommissionsLineBooked"))
         << ": " << CommissionChain::ChainText(ADb, line.ID) << '\n';
}

// The run's log as the level asks; on a terminal one progress line, rewritten in place, stands for the
// information and hint lines, and a printed line first clears it.
class TRunLog {
public:
  TRunLog(INWMCalcRunControl& AEngine, TLogType ALevel, const QStringList& AModules, bool ATerminal, QTextStream& AOut)
      : FEngine(AEngine), FOut(AOut), FLevel(ALevel), FPasses(AModules.size()), FTerminal(ATerminal) {
    for (const IntfPtr<INWMCalc>& calc : AEngine.Get_CalcModules({motCalcExecutor}))
      FTitles.insert(calc->Get_ModuleID(), calc->Get_Title());
    AEngine.SetOnWriteLog([this](const QString& AMsg, TLogType AType, TQVCalcErrorJumpType, qint64) { Write(AMsg, AType); });
    if (!FTerminal)
      return;
    AEngine.SetOnCalcBegin([this](const QString& AModuleID, const QString&) {
      ++FPass;
      FModule = FTitles.value(AModuleID, AModuleID);
      FRows.clear();
      Show();
    });
    AEngine.SetOnProgress([this](const QString& ACaption, int ACurrent, int AMax) {
      FRows = AMax > 0 ? QStringLiteral("%1/%2").arg(ACurrent).arg(AMax) : ACaption;
      Show();
    });
  }
  ~TRunLog() {
    FEngine.SetOnWriteLog({});
    FEngine.SetOnCalcBegin({});
    FEngine.SetOnProgress({});
  }
  // Ends the progress line.
  void Finish() {
    if (FShown)
      FOut << '\n';
    FShown = false;
    FOut.flush();
  }

private:
  void Write(const QString& AMsg, TLogType AType) {
    if (AType > FLevel)
      return;
    if (FTerminal && (AType == ltInfo || AType == ltHint)) {
      FRows = AMsg.simplified();
      Show();
      return;
    }
    if (FShown)
      FOut << "\r\x1b[K";
    FOut << AMsg << '\n';
    FShown = false;
    if (FTerminal)
      Show();
    FOut.flush();
  }
  void Show() {
    if (FPass < 1)
      return;
    QString line = QStringLiteral("[%1/%2] %3").arg(FPass).arg(FPasses).arg(FModule);
    if (!FRows.isEmpty())
      line += QStringLiteral(": ") + FRows;
    FOut << "\r\x1b[K" << line.left(120);
    FOut.flush();
    FShown = true;
  }

  INWMCalcRunControl& FEngine;
  QTextStream& FOut;
  QHash<QString, QString> FTitles;
  TLogType FLevel;
  int FPasses;
  bool FTerminal;
  int FPass = 0;
  QString FModule, FRows;
  bool FShown = false;
};

// Asks on a terminal only: a script that says --release-claim means it (the release is logged either way).
int ReleaseClaim(TCalcCommandSession& ACalc, QTextStream& AOut) {
  TClaimHolder holder;
  if (isatty(STDIN_FILENO) && ACalc.Engine().CalculationClaimedElsewhere(&holder)) {
    AOut << HostText("CalcReleaseQuestion").arg(TDatabaseClaim::WorkText(holder.Work), holder.User, holder.Started, QString::number(holder.Pid), holder.Host) << ' ';
    AOut.flush();
    QTextStream in(stdin);
    const QString answer = in.readLine().trimmed().toLower();
    if (answer.isEmpty() || !HostText("YesLetters").contains(answer.at(0)))
      return ACalc.Fail(HostText("CalcClaimKept"));
  }
  if (!ACalc.Engine().ReleaseCalculationClaim(&holder)) {
    AOut << HostText("CalcNoClaim") << '\n';
    return 0;
  }
  return 0;
}

int Run(const QStringList& AArgs, QTextStream& AOut, QTextStream& AErr) {
  TCalcArgs args;
  if (!ReadArgs(AArgs, args, AErr))
    return 2;
  TCalcCommandSession calc;
  if (!calc.Start(QStringLiteral("calc"), AOut, AErr))
    return 1;
  try {
    if (args.ReleaseClaim)
      return ReleaseClaim(calc, AOut);
    // A mistyped year would book a pass that blocks every run before it.
    const TDateTime day = EncodeDate(args.To.year(), args.To.month(), args.To.day());
    if (day > Date() && !args.Future)
      return calc.Fail(HostText("CalcFuture")
                           .arg(args.To.toString(Qt::ISODate),
                                FormatDateTime(QStringLiteral("yyyy-mm-dd"), Date(), TFormatSettings::Invariant())));
    // Claimed before the latest pass is read: a run of another process refuses this one by name, and a
    // run that a killed process left is removed first.
    const auto claim = calc.Engine().ClaimCalculation(QStringLiteral("a calculation run"));
    // The day of the latest pass is refused again: stored calc-to dates are the end of their day.
    const TDateTime latest = calc.Engine().GetLatestExecuteCalcPass();
    if (!(day > latest))
      return calc.Fail(calc.Text(QStringLiteral("IDS_CCIP"), DateTimeToStr(latest, TFormatSettings::Invariant())));
    const QStringList modules = ChooseModules(calc, args.Modules);
    if (modules.isEmpty())
      return calc.Fail(calc.Text(QStringLiteral("IDS_NMTCS")));
    const qint64 before = LatestPassID(calc.Session().Database());
    TRunLog log(calc.Engine(), args.LogLevel, modules, isatty(STDOUT_FILENO) != 0, AOut);
    bool ok = false;
    try {
      ok = calc.Engine().ExecuteCalcModules(modules, EndOfTheDay(day));
    } catch (...) {
      log.Finish();
      throw;
    }
    log.Finish();
    if (args.Summary)
      PrintSummary(calc.Session().Database(), before, EndOfTheDay(day), AOut);
    if (!ok)
      return calc.Fail(HostText("CalcFailed"));
    return 0;
  } catch (const EAbort&) {
    return calc.Fail(HostText("CalcRefused"));
  } catch (const Exception& e) {
    return calc.Fail(e.Message());
  }
}

const THostCommandRegistration registration{
    {"calc", "run the ready calculation executors (or those named) up to a date", &Run}};

}  // namespace
