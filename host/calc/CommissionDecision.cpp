/*
 * Supports a clerk's decision on a held commission line against a stored one. ReadLine and LineOf
 * turn a stored row into a TLine with readable currency code and statement file name, which
 * LineText formats for display. ReplaceEffect follows the stored line back through the lines it
 * replaced to the version that actually booked. It totals what a replacing run would take back and
 * what the held line books, in one currency. ReplacePartners uses that same version to list
 * partner amounts taken back beside those a trial booking of the held line yields. StoredFlags,
 * MarkAsClerks and Copy write decisions and duplicates against the flags as stored now.
 */
#include "host/calc/CommissionDecision.h"
#include "host/calc/ICommissionTrial.h"
#include "host/modules/AdrivoPlugin.h"

#include "host/calc/CommissionChain.h"

#include "host/data/ClientSQL.h"
#include "host/data/Catalogue.h"
#include "host/data/Database.h"
#include "host/data/HostFields.h"
#include "host/modules/CurrenciesPlugin.h"
#include "host/data/QVRecordSet.h"
#include "host/rtl/Clock.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Variant.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace CommissionDecision {

namespace {

const QString Commissions = QStringLiteral("nwmgc_commissions");

// Empty when AID is below 1, when the table does not exist, or when no row has that id.
QString LookupText(TDatabase& ADb, const QString& ASchema, const QString& AField, qint64 AID) {
  if (AID < 1 || !ADb.Catalogue().SchemaExists(ASchema))
    return {};
  TClientSQL sql(ADb, ASchema, csaSelect);
  sql.AddField(AField);
  sql.Filters().AddFilter(QStringLiteral("id"), AID);
  return sql.Execute() > 0 ? sql.Rows().first().value(0).toString() : QString();
}

// Builds a TLine from the current row. It needs two extra queries, for the currency code and the
// statement's file name. Negative pass and corrects ids become 0, and an empty value date becomes
// MinDateTime.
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

// Throws the "NoLine" message with AID when no row has that id, so callers may assume a current
// row afterwards.
void OpenLine(TQVRecordSet& ARows, qint64 AID) {
  ARows.Filters().AddFilter(QStringLiteral("id"), AID);
  ARows.Open();
  if (ARows.RecordCount() == 0)
    throw Exception(CommissionChain::Text("NoLine", {QString::number(AID)}));
}

}  // namespace

// For other tables, for rows without a positive id, or when the row is no longer found, the record
// set's own value is returned.
qint64 StoredFlags(const TQVCustomRecordSet& ARows) {
  // A stored row's flags as they stand now: the chains' owner may have moved them since the rows were read.
  const qint64 id = ARows.AsInteger(QStringLiteral("id"));
  if (id > 0 && ARows.SchemaName().compare(Commissions, Qt::CaseInsensitive) == 0) {
    TClientSQL sql(ARows.Database(), Commissions, csaSelect);
    sql.AddField(QStringLiteral("recordflags"));
    sql.Filters().AddFilter(QStringLiteral("id"), id);
    if (sql.Execute() > 0)
      return sql.Rows().first().value(0).toLongLong();
  }
  return ARows.AsInteger(QStringLiteral("recordflags"));
}

// Returns false for ids below 1 or absent lines, and then leaves ALine as it was; ReplaceEffect
// relies on that to end its walk.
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

// Joins the non-empty parts with ", " after "id: ". AFileFormat and ABookedFormat each need a %1.
// For example, id 42, number " P-1 ", amount 1234.5, currency EUR and nothing else set gives "42:
// P-1, 1,234.50 EUR" where AFormats uses comma and point.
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
  // The flag is OR-ed onto the flags as stored now, so bits set by another writer since the read
  // are kept. Nothing is posted here; the caller posts.
  ARows.SetValue(QStringLiteral("recordflags"), StoredFlags(ARows) | ClerkFlag);
  ARows.SetValue(QStringLiteral("decidedon"), Now());
  ARows.SetValue(QStringLiteral("decidedby"), ALogin);
}

namespace {

// A line's contract and currency; its contract's currency (none: the base currency).
struct TMoneyOf {
  // ContractCurrency falls back to the base currency, and Currency to ContractCurrency, so after
  // MoneyOf both are set whenever the line exists.
  qint64 Contract = 0, Currency = 0, ContractCurrency = 0;
  TDateTime ValueDate = MinDateTime;
};

// An unknown AID returns zeros with ValueDate at MinDateTime. A missing value date falls back to
// the booking date.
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

// Expresses both sides of a replacement in one currency: the held line's contract currency when it
// has a contract, else its own. Booked is the held amount, and TakenBack the sum of the
// contract-account rows of the first version in the chain that booked. A failed conversion sets
// Known to false and keeps the unconverted amount.
TEffect ReplaceEffect(TDatabase& ADb, const TLine& AHeld, const TLine& AStored) {
  TEffect effect;
  TCurrenciesPlugin currencies(&ADb);
  const TMoneyOf held = MoneyOf(ADb, AHeld.ID, currencies);
  const qint64 currency = held.Contract > 0 ? held.ContractCurrency : held.Currency;
  effect.Currency = currencies.GetCurrencyText(currency);
  const auto convert = [&](double AAmount, qint64 AFrom, TDateTime ADay) {
    // Zero amounts, unknown currencies and equal currencies pass through unchanged without a rate
    // lookup.
    if (AFrom == currency || AFrom <= 0 || currency <= 0 || AAmount == 0)
      return AAmount;
    double amount = AAmount, rate = 0;
    // The rate is the one stamped for ADay.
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
  // Remembering visited ids stops the walk if correctsid links ever loop back.
  QSet<qint64> seen;
  while (version.ID > 0 && !seen.contains(version.ID)) {
    seen.insert(version.ID);
    QList<double> booked;
    if (version.Pass > 0 && BookedAmounts(ADb, version.ID, booked)) {
      double sum = 0;
      for (double amount : booked)
        sum += amount;
      // The version's rows are in its contract's currency and are converted at the held line's
      // value date, not the version's own.
      effect.TakenBack = convert(sum, MoneyOf(ADb, version.ID, currencies).ContractCurrency, held.ValueDate);
      effect.TakenBackFrom = version.ID;
      break;
    }
    // The walk goes back through correctsid only while the line carries ReplacesFlag. When no
    // version booked, TakenBack and TakenBackFrom keep their initial values.
    if ((version.Flags & ReplacesFlag) == 0 || !ReadLine(ADb, version.CorrectsID, version))
      break;
  }
  return effect;
}

// Lists, per partner and currency, what replacing AStored with AHeld would take back and what the
// held line would book. Totals that net to under half a cent are left out, and both lists are
// ordered by person, then currency code.
TPartners ReplacePartners(TDatabase& ADb, const TLine& AHeld, const TLine& AStored, ICommissionTrial* ATrial) {
  TPartners partners;
  TCurrenciesPlugin currencies(&ADb);
  // Amounts of the same person and currency code are added into one entry. The name falls back to
  // the person's id when the address has no caption.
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
  // BookedUnknown is "-" when there is no trial, or when the trial fails without giving a reason
  // of its own.
  if (!ATrial)
    partners.BookedUnknown = QStringLiteral("-");
  else if (!ATrial->BookingTrial(AHeld.ID, booked, partners.BookedUnknown) && partners.BookedUnknown.isEmpty())
    partners.BookedUnknown = QStringLiteral("-");
  for (const TCommissionTrialRow& row : booked)
    add(partners.Booked, row.PersonID, row.CurrencyID, row.Amount);
  // Partners whose rows net to nothing are named by neither list; the others by address.
  for (QList<TPartnerAmount>* list : {&partners.TakenBack, &partners.Booked}) {
    // For example, +10.00 and −10.00 for the same partner and currency add to 0 and drop out.
    list->erase(std::remove_if(list->begin(), list->end(), [](const TPartnerAmount& APartner) { return std::abs(APartner.Amount) < 0.005; }),
                list->end());
    std::sort(list->begin(), list->end(), [](const TPartnerAmount& A, const TPartnerAmount& B) {
      return A.Person != B.Person ? A.Person < B.Person : A.Currency < B.Currency;
    });
  }
  return partners;
}

// Each partner reads "name amount currency", with amounts formatted by AFormats; an empty list
// gives ANone.
QString PartnersText(const QList<TPartnerAmount>& APartners, const TFormatSettings& AFormats, const QString& ANone,
                     const QString& ASeparator) {
  QStringList texts;
  for (const TPartnerAmount& partner : APartners)
    texts << partner.Name + u' ' + FormatFloat(QStringLiteral("#,##0.00"), partner.Amount, AFormats) + u' ' + partner.Currency;
  return texts.isEmpty() ? ANone : texts.join(ASeparator);
}

// Copies line AID as a new, unbooked line and returns its id; it throws "NoLine" when AID does not
// exist. Host fields, pass, statement, corrects link and booking date are not copied. The
// decision, replaces, superseded and dropped bits are cleared, and the copy is stamped as the
// clerk's.
qint64 Copy(TDatabase& ADb, qint64 AID, const QString& ALogin) {
  TQVRecordSet line(ADb, Commissions);
  OpenLine(line, AID);
  TQVRecordSet copy(ADb, Commissions);
  // The id −1 filter opens the set empty, so Append adds the only record.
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
  // The id is read after Post, once the new row has one.
  return copy.AsInteger(QStringLiteral("id"));
}

}  // namespace CommissionDecision
