#include "host/calc/CommissionDecision.h"
#include "host/calc/ICommissionTrial.h"
#include "host/modules/AdrivoPlugin.h"

#include "host/data/ClientSQL.h"
#include "host/data/Catalogue.h"
#include "host/data/Database.h"
#include "host/data/HostFields.h"
#include "host/modules/CurrenciesPlugin.h"
#include "host/data/QVRecordSet.h"
#include "host/data/DbConnection.h"
#include "host/data/ScopedTransaction.h"
#include "host/rtl/Clock.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Variant.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace CommissionDecision {

namespace {

const QString Commissions = QStringLiteral("nwmgc_commissions");

QString LookupText(TDatabase& ADb, const QString& ASchema, const QString& AField, qint64 AID) {
  if (AID < 1 || !ADb.Catalogue().SchemaExists(ASchema))
    return {};
  TClientSQL sql(ADb, ASchema, csaSelect);
  sql.AddField(AField);
  sql.Filters().AddFilter(QStringLiteral("id"), AID);
  return sql.Execute() > 0 ? sql.Rows().first().value(0).toString() : QString();
}

TLine LineOf(TDatabase& ADb, const TQVCustomRecordSet& ARows) {
  TLine line;
  line.ID = ARows.AsInteger(QStringLiteral("id"));
  line.PolicyNumber = ARows.AsString(QStringLiteral("pnumber"));
  line.Customer = ARows.AsString(QStringLiteral("customername"));
  line.Text = ARows.AsString(QStringLiteral("descr"));
  line.Amount = ARows.AsFloat(QStringLiteral("amount"));
  line.ValueDate = VarToDateTimeDef(ARows.Value(QStringLiteral("valdate")), MinDateTime);
  line.Pass = qMax<qint64>(0, ARows.AsInteger(QStringLiteral("calcpassid")));
  line.CorrectsID = qMax<qint64>(0, ARows.AsInteger(QStringLiteral("correctsid")));
  line.Flags = ARows.AsInteger(QStringLiteral("recordflags"));
  line.Currency = LookupText(ADb, QStringLiteral("currencies"), QStringLiteral("code"), ARows.AsInteger(QStringLiteral("currencyid")));
  line.Statement = LookupText(ADb, QStringLiteral("nwmgc_commission_statements"), QStringLiteral("filename"),
                              ARows.AsInteger(QStringLiteral("statementid")));
  return line;
}

bool Exists(TDatabase& ADb, qint64 AID) {
  if (AID < 1)
    return false;
  TClientSQL sql(ADb, Commissions, csaSelect);
  sql.AddField(QStringLiteral("id"));
  sql.Filters().AddFilter(QStringLiteral("id"), AID);
  return sql.Execute() > 0;
}

void OpenLine(TQVRecordSet& ARows, qint64 AID) {
  ARows.Filters().AddFilter(QStringLiteral("id"), AID);
  ARows.Open();
  if (ARows.RecordCount() == 0)
    throw Exception(QStringLiteral("There is no commission line %1").arg(AID));
}

}  // namespace

bool ReadLine(TDatabase& ADb, qint64 AID, TLine& ALine) {
  if (AID < 1)
    return false;
  TQVRecordSet rows(ADb, Commissions);
  rows.Filters().AddFilter(QStringLiteral("id"), AID);
  rows.Open();
  if (rows.RecordCount() == 0)
    return false;
  ALine = LineOf(ADb, rows);
  return true;
}

bool IsHeld(TDatabase& ADb, const TLine& ALine) {
  return ALine.ID > 0 && ALine.Pass < 1 && (ALine.Flags & DecisionFlag) != 0 && Exists(ADb, ALine.CorrectsID);
}

QList<TLine> HeldLines(TDatabase& ADb, TDateTime ATo) {
  QList<TLine> held;
  if (!ADb.Catalogue().SchemaExists(Commissions))
    return held;
  TQVRecordSet rows(ADb, Commissions);
  rows.Filters().AddFilter(QStringLiteral("calcpassid"), 0, qftLessEqual);
  rows.AddOrder(QStringLiteral("id"));
  rows.Open();
  for (rows.First(); !rows.Eof(); rows.Next()) {
    if ((rows.AsInteger(QStringLiteral("recordflags")) & DecisionFlag) == 0)
      continue;
    const TDateTime valdate = VarToDateTimeDef(rows.Value(QStringLiteral("valdate")), MinDateTime);
    if (ATo > MinDateTime && valdate > ATo)
      continue;
    const TLine line = LineOf(ADb, rows);
    if (IsHeld(ADb, line))
      held.append(line);
  }
  return held;
}

QString LineText(const TLine& ALine, const TFormatSettings& AFormats, const QString& AFileFormat, const QString& ABookedFormat) {
  QStringList parts;
  for (const QString& text : {ALine.PolicyNumber, ALine.Customer})
    if (!text.trimmed().isEmpty())
      parts << text.trimmed();
  QString amount = FormatFloat(QStringLiteral("#,##0.00"), ALine.Amount, AFormats);
  if (!ALine.Currency.isEmpty())
    amount += u' ' + ALine.Currency;
  parts << amount;
  if (ALine.ValueDate > MinDateTime)
    parts << DateToStr(ALine.ValueDate, AFormats);
  if (!ALine.Text.trimmed().isEmpty())
    parts << ALine.Text.trimmed();
  if (!ALine.Statement.isEmpty())
    parts << AFileFormat.arg(ALine.Statement);
  if (ALine.Pass > 0)
    parts << ABookedFormat.arg(ALine.Pass);
  return QString::number(ALine.ID) + QStringLiteral(": ") + parts.join(QStringLiteral(", "));
}

void MarkAsClerks(TQVCustomRecordSet& ARows, const QString& ALogin) {
  ARows.SetValue(QStringLiteral("recordflags"), ARows.AsInteger(QStringLiteral("recordflags")) | ClerkFlag);
  ARows.SetValue(QStringLiteral("decidedon"), Now());
  ARows.SetValue(QStringLiteral("decidedby"), ALogin);
}

qint64 InForce(TDatabase& ADb, qint64 AID) {
  QSet<qint64> seen;
  qint64 id = AID;
  while (id > 0 && !seen.contains(id)) {
    seen.insert(id);
    TClientSQL line(ADb, Commissions, csaSelect);
    line.AddField(QStringLiteral("recordflags"));
    line.Filters().AddFilter(QStringLiteral("id"), id);
    if (line.Execute() == 0)
      return 0;
    if ((VarToInt64Def(line.Rows().first().value(0), 0) & SupersededFlag) == 0)
      return id;
    // Superseded: its successor names it with ReplacesFlag.
    TClientSQL next(ADb, Commissions, csaSelect);
    next.AddField(QStringLiteral("id"));
    next.AddField(QStringLiteral("recordflags"));
    next.Filters().AddFilter(QStringLiteral("correctsid"), id);
    next.Execute();
    qint64 successor = 0;
    for (const QVariantList& row : next.Rows())
      if ((VarToInt64Def(row.value(1), 0) & ReplacesFlag) != 0)
        successor = VarToInt64Def(row.value(0), 0);
    if (successor <= 0)
      return id;
    id = successor;
  }
  return id;
}

namespace {

// A line's contract and currency; its contract's currency (none: the base currency).
struct TMoneyOf {
  qint64 Contract = 0, Currency = 0, ContractCurrency = 0;
  TDateTime ValueDate = MinDateTime;
};

TMoneyOf MoneyOf(TDatabase& ADb, qint64 AID, TCurrenciesPlugin& ACurrencies) {
  TMoneyOf money;
  TClientSQL line(ADb, Commissions, csaSelect);
  for (const char* field : {"contractid", "currencyid", "valdate", "bookdate"})
    line.AddField(QLatin1String(field));
  line.Filters().AddFilter(QStringLiteral("id"), AID);
  if (line.Execute() == 0)
    return money;
  const QVariantList& row = line.Rows().first();
  money.Contract = VarToInt64Def(row.value(0), 0);
  money.Currency = VarToInt64Def(row.value(1), 0);
  money.ValueDate = VarToDateTimeDef(row.value(2), MinDateTime);
  if (money.ValueDate <= MinDateTime)
    money.ValueDate = VarToDateTimeDef(row.value(3), MinDateTime);
  if (money.Contract > 0) {
    TClientSQL contract(ADb, QStringLiteral("nwm_products"), csaSelect);
    contract.AddField(QStringLiteral("currencyid"));
    contract.Filters().AddFilter(QStringLiteral("id"), money.Contract);
    if (contract.Execute() > 0)
      money.ContractCurrency = VarToInt64Def(contract.Rows().first().value(0), 0);
  }
  if (money.ContractCurrency <= 0)
    money.ContractCurrency = ACurrencies.GetBaseCurrencyDBID();
  if (money.Currency <= 0)
    money.Currency = money.ContractCurrency;
  return money;
}

// The amounts of the contract-account rows line AID booked; false when it booked none.
bool BookedAmounts(TDatabase& ADb, qint64 AID, QList<double>& AAmounts) {
  if (!ADb.Catalogue().SchemaExists(QStringLiteral("nwm_productaccountrecords")))
    return false;
  TClientSQL rows(ADb, QStringLiteral("nwm_productaccountrecords"), csaSelect);
  rows.AddField(QStringLiteral("amount"));
  rows.Filters().AddFilter(QStringLiteral("sourcecommissionid"), AID);
  rows.Execute();
  for (const QVariantList& row : rows.Rows())
    AAmounts << row.value(0).toDouble();
  return !AAmounts.isEmpty();
}

}  // namespace

TEffect ReplaceEffect(TDatabase& ADb, const TLine& AHeld, const TLine& AStored) {
  TEffect effect;
  TCurrenciesPlugin currencies(&ADb);
  const TMoneyOf held = MoneyOf(ADb, AHeld.ID, currencies);
  const qint64 currency = held.Contract > 0 ? held.ContractCurrency : held.Currency;
  effect.Currency = currencies.GetCurrencyText(currency);
  const auto convert = [&](double AAmount, qint64 AFrom, TDateTime ADay) {
    if (AFrom == currency || AFrom <= 0 || currency <= 0 || AAmount == 0)
      return AAmount;
    double amount = AAmount, rate = 0;
    if (!currencies.ConvertCurrency(AFrom, currency, amount, rate, currencies.GetExRateStampDBID(ADay), true)) {
      effect.Known = false;
      return AAmount;
    }
    return amount;
  };
  effect.Booked = convert(AHeld.Amount, held.Currency, held.ValueDate);
  // What the run takes back: the rows of the version that booked (as the run finds it: AStored, or, where
  // that was replaced before it was booked, the line it replaced, and so on).
  TLine version = AStored;
  QSet<qint64> seen;
  while (version.ID > 0 && !seen.contains(version.ID)) {
    seen.insert(version.ID);
    QList<double> booked;
    if (version.Pass > 0 && BookedAmounts(ADb, version.ID, booked)) {
      double sum = 0;
      for (double amount : booked)
        sum += amount;
      effect.TakenBack = convert(sum, MoneyOf(ADb, version.ID, currencies).ContractCurrency, held.ValueDate);
      effect.TakenBackFrom = version.ID;
      break;
    }
    if ((version.Flags & ReplacesFlag) == 0 || !ReadLine(ADb, version.CorrectsID, version))
      break;
  }
  return effect;
}

TPartners ReplacePartners(TDatabase& ADb, const TLine& AHeld, const TLine& AStored, ICommissionTrial* ATrial) {
  TPartners partners;
  TCurrenciesPlugin currencies(&ADb);
  const auto add = [&](QList<TPartnerAmount>& AList, qint64 APerson, qint64 ACurrency, double AAmount) {
    const QString currency = currencies.GetCurrencyText(ACurrency > 0 ? ACurrency : currencies.GetBaseCurrencyDBID());
    for (TPartnerAmount& partner : AList)
      if (partner.Person == APerson && partner.Currency == currency) {
        partner.Amount += AAmount;
        return;
      }
    const QString name = TAdrivoPlugin::GetAddressCaption(APerson);
    AList.append({APerson, name.isEmpty() ? QString::number(APerson) : name, AAmount, currency});
  };
  // Taken back: every partner row of the version that booked, as ReplaceEffect finds that version.
  const qint64 version = ReplaceEffect(ADb, AHeld, AStored).TakenBackFrom;
  if (version > 0 && ADb.Catalogue().SchemaExists(QStringLiteral("nwm_accountrecords"))) {
    TClientSQL rows(ADb, QStringLiteral("nwm_accountrecords"), csaSelect);
    for (const char* field : {"adressid", "currencyid", "amount"})
      rows.AddField(QLatin1String(field));
    rows.Filters().AddFilter(QStringLiteral("sourcecommissionid"), version);
    rows.Execute();
    for (const QVariantList& row : rows.Rows())
      add(partners.TakenBack, VarToInt64Def(row.value(0), 0), VarToInt64Def(row.value(1), 0), -row.value(2).toDouble());
  }
  // Booked: the held line booked now, and rolled back.
  QList<TCommissionTrialRow> booked;
  if (!ATrial)
    partners.BookedUnknown = QStringLiteral("-");
  else if (!ATrial->BookingTrial(AHeld.ID, booked, partners.BookedUnknown) && partners.BookedUnknown.isEmpty())
    partners.BookedUnknown = QStringLiteral("-");
  for (const TCommissionTrialRow& row : booked)
    add(partners.Booked, row.PersonID, row.CurrencyID, row.Amount);
  // Partners whose rows net to nothing are named by neither list; the others by address.
  for (QList<TPartnerAmount>* list : {&partners.TakenBack, &partners.Booked}) {
    list->erase(std::remove_if(list->begin(), list->end(), [](const TPartnerAmount& APartner) { return std::abs(APartner.Amount) < 0.005; }),
                list->end());
    std::sort(list->begin(), list->end(), [](const TPartnerAmount& A, const TPartnerAmount& B) {
      return A.Person != B.Person ? A.Person < B.Person : A.Currency < B.Currency;
    });
  }
  return partners;
}

QString PartnersText(const QList<TPartnerAmount>& APartners, const TFormatSettings& AFormats, const QString& ANone,
                     const QString& ASeparator) {
  QStringList texts;
  for (const TPartnerAmount& partner : APartners)
    texts << partner.Name + u' ' + FormatFloat(QStringLiteral("#,##0.00"), partner.Amount, AFormats) + u' ' + partner.Currency;
  return texts.isEmpty() ? ANone : texts.join(ASeparator);
}

QList<qint64> HeldAgainst(TDatabase& ADb, qint64 AID, qint64 AExcept) {
  QList<qint64> held;
  if (AID < 1)
    return held;
  TClientSQL sql(ADb, Commissions, csaSelect);
  sql.AddField(QStringLiteral("id"));
  sql.AddField(QStringLiteral("recordflags"));
  sql.Filters().AddFilter(QStringLiteral("correctsid"), AID);
  sql.Filters().AddFilter(QStringLiteral("calcpassid"), 0, qftLessEqual);
  sql.Execute();
  for (const QVariantList& row : sql.Rows()) {
    const qint64 id = VarToInt64Def(row.value(0), 0);
    if (id != AExcept && (VarToInt64Def(row.value(1), 0) & DecisionFlag) != 0)
      held << id;
  }
  std::sort(held.begin(), held.end());
  return held;
}

namespace {

// Writes AFlags to line AID only when it still holds AWas and names ACorrects (-1: any): the statement locks
// the row until the transaction ends, so two decisions on one chain follow one another, and the second
// finds the first's change. False when the line changed.
bool Claim(TDatabase& ADb, qint64 AID, qint64 AWas, qint64 AFlags, qint64 ACorrects = -1) {
  ADb.CheckMayChange(Commissions);
  QString sql = QStringLiteral("UPDATE nwmgc_commissions SET recordflags = ? WHERE id = ? AND recordflags = ?");
  QVariantList binds{AFlags, AID, AWas};
  if (ACorrects >= 0) {
    sql += ACorrects > 0 ? QStringLiteral(" AND correctsid = ?") : QStringLiteral(" AND (correctsid IS NULL OR correctsid <= 0)");
    if (ACorrects > 0)
      binds << ACorrects;
  }
  return ADb.Connection().Exec(sql, binds).RowsAffected == 1;
}

[[noreturn]] void Changed(qint64 AID) {
  throw EChainChanged(
      QStringLiteral("The commission line %1 was changed meanwhile (another decision?): nothing was decided; look at it again").arg(AID));
}

void Point(TDatabase& ADb, const QList<qint64>& AIDs, qint64 ATo) {
  if (AIDs.isEmpty())
    return;
  QVariantList ids;
  for (qint64 id : AIDs)
    ids << id;
  TClientSQL sql(ADb, Commissions, csaUpdate);
  sql.AddField(QStringLiteral("correctsid"), ATo);
  sql.Filters().AddFilter(QStringLiteral("id"), ids, qftIn);
  sql.Execute();
}

}  // namespace

QList<qint64> Decide(TDatabase& ADb, qint64 AID, TAction AAction, const QString& ALogin) {
  TLine held;
  if (!ReadLine(ADb, AID, held) || !IsHeld(ADb, held))
    throw Exception(QStringLiteral("The commission line %1 waits for no decision").arg(AID));
  // The version in force of the chain: a line held against one that was replaced since stands against its
  // successor.
  TLine stored;
  const qint64 version = InForce(ADb, held.CorrectsID);
  if (!ReadLine(ADb, version, stored))
    throw Exception(QStringLiteral("The commission line %1 waits for no decision").arg(AID));
  QList<qint64> rehold;
  TScopedTransaction transaction(ADb);
  // The stored version first, then the held line: every decision on the chain takes the same first lock.
  const bool replace = AAction == TAction::Replace;
  if (!Claim(ADb, stored.ID, stored.Flags, replace ? stored.Flags | SupersededFlag : stored.Flags))
    Changed(stored.ID);
  if (!Claim(ADb, AID, held.Flags, held.Flags, held.CorrectsID))
    Changed(AID);
  TQVRecordSet line(ADb, Commissions);
  OpenLine(line, AID);
  qint64 flags = held.Flags & ~DecisionFlag;
  if (AAction == TAction::Drop)
    flags |= DroppedFlag;
  if (replace) {
    flags |= ReplacesFlag;
    // Every other line held against the version now ends is held against its successor.
    rehold = HeldAgainst(ADb, stored.ID, AID);
    Point(ADb, rehold, AID);
  }
  line.Edit();
  line.SetValue(QStringLiteral("recordflags"), flags);
  line.SetValue(QStringLiteral("correctsid"), stored.ID);
  MarkAsClerks(line, ALogin);
  line.Post();
  transaction.Commit();
  return rehold;
}

qint64 Undecide(TDatabase& ADb, qint64 AID, const QString& ALogin) {
  TLine line;
  if (!ReadLine(ADb, AID, line))
    throw Exception(QStringLiteral("There is no commission line %1").arg(AID));
  const auto none = [&] {
    throw Exception(QStringLiteral("The commission line %1 has no decision to take back").arg(AID));
  };
  if (line.Pass > 0)
    throw Exception(QStringLiteral("The commission line %1 is booked by pass %2: its decision stands; undo that pass first, or "
                                   "correct it by a new line")
                        .arg(AID)
                        .arg(line.Pass));
  if ((line.Flags & DecisionFlag) != 0 || (line.Flags & ClerkFlag) == 0 || line.CorrectsID < 1)
    none();
  if ((line.Flags & SupersededFlag) != 0)
    throw Exception(QStringLiteral("The commission line %1 was replaced in turn by line %2: take that decision back first")
                        .arg(AID)
                        .arg(InForce(ADb, AID)));
  // A dropped line stood against a version that may have been replaced since: it waits for the one in force.
  const bool dropped = (line.Flags & DroppedFlag) != 0;
  TLine stored;
  if (!ReadLine(ADb, dropped ? InForce(ADb, line.CorrectsID) : line.CorrectsID, stored))
    none();
  TScopedTransaction transaction(ADb);
  const bool replaced = (line.Flags & ReplacesFlag) != 0;
  if (replaced && (stored.Flags & SupersededFlag) == 0)
    none();
  // A run settled the replaced line as replaced (booked without a row): it cannot stand again unbooked.
  QList<double> booked;
  if (replaced && stored.Pass > 0 && !BookedAmounts(ADb, stored.ID, booked))
    throw Exception(QStringLiteral("The commission line %1 was settled as replaced by pass %2: undo that pass first")
                        .arg(stored.ID)
                        .arg(stored.Pass));
  if (!Claim(ADb, stored.ID, stored.Flags, replaced ? stored.Flags & ~SupersededFlag : stored.Flags))
    Changed(stored.ID);
  if (!Claim(ADb, AID, line.Flags, (line.Flags & ~(ReplacesFlag | DroppedFlag)) | DecisionFlag, line.CorrectsID))
    Changed(AID);
  if (replaced)
    Point(ADb, HeldAgainst(ADb, AID), stored.ID);
  TQVRecordSet rows(ADb, Commissions);
  OpenLine(rows, AID);
  rows.Edit();
  rows.SetValue(QStringLiteral("correctsid"), stored.ID);
  MarkAsClerks(rows, ALogin);
  rows.Post();
  transaction.Commit();
  return stored.ID;
}

qint64 Copy(TDatabase& ADb, qint64 AID, const QString& ALogin) {
  TQVRecordSet line(ADb, Commissions);
  OpenLine(line, AID);
  TQVRecordSet copy(ADb, Commissions);
  copy.Filters().AddFilter(QStringLiteral("id"), -1);
  copy.Open();
  copy.Append();
  const TCatalogueSchema& schema = ADb.Catalogue().Schema(Commissions);
  for (int i = 0; i < line.FieldCount(); ++i) {
    const QString field = line.FieldName(i);
    if (!IsHostField(schema, field) && field != u"calcpassid" && field != u"statementid" && field != u"correctsid" &&
        field != u"bookdate")
      copy.SetValue(field, line.Value(0, field));
  }
  copy.SetValue(QStringLiteral("calcpassid"), 0);
  copy.SetValue(QStringLiteral("recordflags"),
                line.AsInteger(QStringLiteral("recordflags")) & ~(DecisionFlag | ReplacesFlag | SupersededFlag | DroppedFlag));
  MarkAsClerks(copy, ALogin);
  copy.Post();
  return copy.AsInteger(QStringLiteral("id"));
}

}  // namespace CommissionDecision
