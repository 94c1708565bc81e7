// Whether an incoming line may repeat or correct a stored one: the comparison the import and an assignment by
// hand share (CommissionChain.h).
#include "host/calc/CommissionChain.h"

#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/modules/CurrenciesPlugin.h"
#include "host/rtl/Variant.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace CommissionChain {

namespace {
qint64 Int(const QVariant& AValue) { return VarToInt64Def(AValue, 0); }
}  // namespace

// Selects AFields from every commission line that passes the filter AFilter adds, then sorts by
// the first field read as an integer. Callers put "id" first, so lines come back in id order.
// AFilter is always called, so it must not be empty. An AFilter that adds nothing selects the
// whole table.
QList<QVariantList> TFactsReader::Rows(const QStringList& AFields, const std::function<void(TDBSchemaFilters&)>& AFilter) {
  TClientSQL sql(FDb, QStringLiteral("nwmgc_commissions"), csaSelect);
  for (const QString& field : AFields)
    sql.AddField(field);
  AFilter(sql.Filters());
  sql.Execute();
  QList<QVariantList> rows = sql.Rows();
  std::sort(rows.begin(), rows.end(), [](const QVariantList& A, const QVariantList& B) { return Int(A.value(0)) < Int(B.value(0)); });
  return rows;
}

// Keeps only ASCII digits and letters, upper-casing a–z, so "ab-12 3" and "AB123" both give
// "AB123". Spaces, punctuation and non-ASCII letters are dropped. An empty result means "no
// number", and callers then match nothing by number.
QString NormalisedNumber(const QString& ANumber) {
  QString result;
  result.reserve(ANumber.size());
  for (QChar c : ANumber) {
    const char16_t u = c.unicode();
    if ((u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z'))
      result.append(c);
    else if (u >= u'a' && u <= u'z')
      result.append(QChar(u - u'a' + u'A'));
  }
  return result;
}

namespace {
// Select reads these by position (id at 0 through periodto at 14), so their order must match the
// indices there, and id must stay first for the sort in Rows.
const QStringList FactFields{QStringLiteral("id"),        QStringLiteral("recordflags"), QStringLiteral("calcpassid"),
                             QStringLiteral("contractid"), QStringLiteral("statementid"), QStringLiteral("guessedsocietyid"),
                             QStringLiteral("commissiontypeid"), QStringLiteral("currencyid"), QStringLiteral("pnumber"),
                             QStringLiteral("societyname"), QStringLiteral("descr"), QStringLiteral("amount"),
                             QStringLiteral("valdate"), QStringLiteral("periodfrom"), QStringLiteral("periodto")};

// Cuts a stored date to its day. A null or unreadable value, or one at or before MinDateTime,
// gives MinDateTime, which the comparisons treat as "no day".
TDateTime Day(const QVariant& AValue) {
  const TDateTime value = VarToDateTimeDef(AValue, MinDateTime);
  return value <= MinDateTime ? MinDateTime : DateOf(value);
}
}  // namespace

// With an empty AField no filter is added and every line is read. Otherwise the lines are those
// whose AField is one of AValues.
QList<TFacts> TFactsReader::Select(const QString& AField, const QVariantList& AValues) {
  QList<TFacts> facts;
  for (const QVariantList& row : Rows(FactFields, [&](TDBSchemaFilters& AFilters) {
         if (!AField.isEmpty())
           AFilters.AddFilter(AField, AValues, qftIn);
       })) {
    TFacts f;
    f.ID = Int(row.value(0));
    f.Flags = Int(row.value(1));
    // Negative foreign keys are clamped to 0, so every "is it set" test can use `> 0`.
    f.Pass = qMax<qint64>(0, Int(row.value(2)));
    f.Contract = qMax<qint64>(0, Int(row.value(3)));
    f.Statement = qMax<qint64>(0, Int(row.value(4)));
    f.Society = qMax<qint64>(0, Int(row.value(5)));
    f.Kind = Int(row.value(6));
    f.Currency = qMax<qint64>(0, Int(row.value(7)));
    f.Number = row.value(8).toString();
    f.SocietyName = row.value(9).toString();
    f.Text = row.value(10).toString();
    f.Amount = row.value(11).toDouble();
    f.ValueDate = Day(row.value(12));
    f.PeriodFrom = Day(row.value(13));
    f.PeriodTo = Day(row.value(14));
    facts << f;
  }
  return facts;
}

// An empty id list returns nothing without running a query.
QList<TFacts> TFactsReader::Read(const QList<qint64>& AIDs) {
  QVariantList ids;
  for (qint64 id : AIDs)
    ids << id;
  return ids.isEmpty() ? QList<TFacts>() : Select(QStringLiteral("id"), ids);
}

// Gathers the stored lines ALine may repeat or correct: every line of its contract, then lines
// whose normalised number equals its own and whose value date lies in a window around its own.
// ALine itself is left out, and each id appears once.
QList<TFacts> TFactsReader::Near(const TFacts& ALine, TDateTime APeriodFrom, TDateTime APeriodTo) {
  QList<TFacts> near;
  QSet<qint64> taken;
  const auto add = [&](const QList<TFacts>& ALines) {
    for (const TFacts& line : ALines)
      if (line.ID != ALine.ID && !taken.contains(line.ID)) {
        taken.insert(line.ID);
        near << line;
      }
  };
  if (ALine.Contract > 0)
    add(Select(QStringLiteral("contractid"), {ALine.Contract}));
  // Lines of its number: unassigned ones, and those assigned by hand, whatever contract they were given.
  const QString number = NormalisedNumber(ALine.Number);
  // Without a number or a value day, only the contract search runs.
  if (!number.isEmpty() && ALine.ValueDate > MinDateTime) {
    // The window reaches CorrectedDaysApart either side of the value date, widened to the run's
    // period where one is given. With no period and value day D, it runs from D −
    // CorrectedDaysApart to D + CorrectedDaysApart.
    const TDateTime from = APeriodFrom > MinDateTime ? std::min(APeriodFrom, ALine.ValueDate - CorrectedDaysApart)
                                                     : ALine.ValueDate - CorrectedDaysApart;
    const TDateTime to = APeriodTo > MinDateTime ? std::max(APeriodTo, ALine.ValueDate + CorrectedDaysApart)
                                                 : ALine.ValueDate + CorrectedDaysApart;
    QList<TFacts> dated;
    for (const QVariantList& row : Rows({QStringLiteral("id"), QStringLiteral("pnumber")}, [&](TDBSchemaFilters& AFilters) {
           AFilters.AddFilter(QStringLiteral("valdate"), from, qftGreaterEqual);
           // The upper bound is one past `to`, so values stored with a time of day on the last day
           // still fall inside.
           AFilters.AddFilter(QStringLiteral("valdate"), to + 1, qftLessEqual);
         }))
      if (NormalisedNumber(row.value(1).toString()) == number)
        dated << TFacts{Int(row.value(0))};
    // Ids already gathered through the contract are not read a second time.
    QList<qint64> ids;
    for (const TFacts& f : dated)
      if (!taken.contains(f.ID))
        ids << f.ID;
    add(Read(ids));
  }
  return near;
}

// Returns the line's own currency when set. Otherwise it uses its contract's currency, and failing
// that the base currency. Both lookups are cached on the reader, so one reader can answer many
// lines with one query per contract.
qint64 TFactsReader::CurrencyOf(const TFacts& ALine) {
  if (ALine.Currency > 0)
    return ALine.Currency;
  if (ALine.Contract > 0 && !FContractCurrencies.contains(ALine.Contract)) {
    TClientSQL sql(FDb, QStringLiteral("nwm_products"), csaSelect);
    sql.AddField(QStringLiteral("currencyid"));
    sql.Filters().AddFilter(QStringLiteral("id"), ALine.Contract);
    sql.Execute();
    // A contract without a row or currency is cached as 0, so it is not queried again and falls
    // through to the base currency.
    FContractCurrencies.insert(ALine.Contract, Int(sql.Rows().value(0).value(0)));
  }
  qint64 currency = ALine.Contract > 0 ? FContractCurrencies.value(ALine.Contract) : 0;
  if (currency <= 0) {
    if (FBaseCurrency == 0)
      FBaseCurrency = TCurrenciesPlugin(&FDb).GetBaseCurrencyDBID();
    currency = FBaseCurrency;
  }
  return currency;
}

// Decides whether ALine may repeat or correct AStored. On true, ACandidate holds AStored, the one
// fact that differs (if any), and whether the texts differ. It returns false on a mismatch in
// society, in contract or number, in sign, or in time. Checks that fail before the sign test leave
// ACandidate untouched.
bool MayRepeatOrCorrect(TFactsReader& AReader, const TFacts& ALine, const TFacts& AStored, TDateTime APeriodFrom, TDateTime APeriodTo,
                        TCandidate& ACandidate) {
  // The society is compared by id when both lines have one, and otherwise by trimmed name
  // regardless of case.
  if (ALine.Society > 0 && AStored.Society > 0 ? ALine.Society != AStored.Society
                                               : ALine.SocietyName.trimmed().compare(AStored.SocietyName.trimmed(), Qt::CaseInsensitive) != 0)
    return false;
  // The same contract; the same number where the stored line has no contract or was given one by hand (the
  // clerk's contract is no fact the insurer stated), or the incoming line has none yet.
  const QString number = NormalisedNumber(ALine.Number);
  const bool sameNumber = !number.isEmpty() && number == NormalisedNumber(AStored.Number);
  const bool byHand = (AStored.Flags & ByHandFlag) != 0 || (ALine.Flags & ByHandFlag) != 0;
  const bool sameContract = ALine.Contract > 0 && AStored.Contract == ALine.Contract;
  // For example, two lines with number "P1", no contracts and no hand flags pass. If the stored
  // line has contract 7 and neither line is by hand, they fail unless ALine also has contract 7.
  if (!sameContract && !(sameNumber && (byHand || (ALine.Contract <= 0 && AStored.Contract <= 0))))
    return false;
  // A line of the opposite sign is a storno or a reversal: a new line, never a correction.
  const qint64 cents = qRound64(ALine.Amount * 100), storedCents = qRound64(AStored.Amount * 100);
  if ((cents < 0 && storedCents > 0) || (cents > 0 && storedCents < 0))
    return false;
  ACandidate = TCandidate{AStored, {}, false};
  if (ALine.ValueDate <= MinDateTime && AStored.ValueDate <= MinDateTime) {
    // Neither line has a day: the period tells their time, and lines of different (or unknown) periods differ.
    TDateTime from = ALine.PeriodFrom, to = ALine.PeriodTo;
    // When the incoming line has no period, the run's period fills in. A run with a start but no
    // end leaves `to` at MinDateTime.
    if (from <= MinDateTime && to <= MinDateTime && APeriodFrom > 0) {
      from = DateOf(APeriodFrom);
      to = APeriodTo > 0 ? DateOf(APeriodTo) : MinDateTime;
    }
    if ((from <= MinDateTime && to <= MinDateTime) || from != AStored.PeriodFrom || to != AStored.PeriodTo)
      return false;
  }
  if (ALine.ValueDate != AStored.ValueDate) {
    if (ALine.ValueDate <= MinDateTime || AStored.ValueDate <= MinDateTime)
      return false;
    // When both value dates lie inside the run's period, any distance between them is allowed.
    // Otherwise they must be at most CorrectedDaysApart apart.
    const bool inPeriod = APeriodFrom > 0 && APeriodTo > 0 && ALine.ValueDate >= APeriodFrom && ALine.ValueDate <= APeriodTo &&
                          AStored.ValueDate >= APeriodFrom && AStored.ValueDate <= APeriodTo;
    if (!inPeriod && std::abs(ALine.ValueDate - AStored.ValueDate) > CorrectedDaysApart)
      return false;
    ACandidate.Differs << fcValDate;
  }
  if (ALine.Kind != AStored.Kind)
    ACandidate.Differs << fcKind;
  if (cents != storedCents)
    ACandidate.Differs << fcAmount;
  if (AReader.CurrencyOf(ALine) != AReader.CurrencyOf(AStored))
    ACandidate.Differs << fcCurrency;
  ACandidate.TextDiffers = ALine.Text.trimmed().compare(AStored.Text.trimmed(), Qt::CaseInsensitive) != 0;
  // Only one of value date, kind, amount and currency may differ. A line that differs in both
  // amount and kind gives two entries and returns false. The text never counts here.
  return ACandidate.Differs.size() <= 1;
}

// True for a line with no pass that carries the decision flag and is not superseded.
bool Waits(const TFacts& ALine) {
  return ALine.Pass < 1 && (ALine.Flags & DecisionFlag) && !(ALine.Flags & SupersededFlag);
}

// A dropped line never qualifies, and a waiting one always does. Otherwise the line qualifies if
// it is not superseded, or if Successor gives no id above 0 for it.
bool MayBeCandidate(TDatabase& ADb, const TFacts& AStored) {
  if (AStored.Flags & DroppedFlag)
    return false;
  if (Waits(AStored))
    return true;  // waits itself: a line that repeats or corrects it waits with it
  return !(AStored.Flags & SupersededFlag) || Successor(ADb, AStored.ID) <= 0;
}

}  // namespace CommissionChain
