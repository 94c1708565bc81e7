/*
 * Answers currency questions from two small tables, currencies and exchange-rate stamps, held in
 * record sets, and from rates read per stamp and currency pair through the database's value cache.
 * Currencies() and Stamps() build their record set on the first call and check it for changes on
 * every call; all the public methods reach data through them. ConvertCurrency resolves both
 * currencies, ReadRates fetches their rates at the stamp, and the amount is scaled by the ratio of
 * the two rates. Failures go through Fail or FailRate, which put a text from the language file
 * into FLastError and answer false.
 */
#include "host/modules/CurrenciesPlugin.h"

#include "host/framework/HostDatabase.h"
#include "host/framework/MainInterface.h"

#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/data/QVRecordSet.h"

#include "host/rtl/Math.h"

namespace {
const QString LangFile = QStringLiteral(":/nwm/modules/lang/currencies.json");

// Without a main interface the invariant formats are used.
TFormatSettings UserFormats() {
  IMainInterface* main = HostMainInterface();
  return main ? main->FormatSettings() : TFormatSettings::Invariant();
}

// A value with no time part shows as a date alone, otherwise as date and time, both in the user's
// formats.
QString DateText(TDateTime AValue) {
  return TimeOf(AValue) == 0 ? DateToStr(AValue, UserFormats()) : DateTimeToStr(AValue, UserFormats());
}
}  // namespace

// Id stays -1 when the currency is not found; callers test Id < 0.
struct TCurrenciesPlugin::TCurrency {
  qint64 Id = -1;  // -1: unknown
  QString Code;
  QString Name;
  bool IsBase = false;
  int Decimals = 2;
};

TCurrenciesPlugin::TCurrenciesPlugin(TDatabase* ADatabase) : FDatabase(ADatabase), FLang(LangFile) {}

TCurrenciesPlugin::~TCurrenciesPlugin() = default;

// A null FDatabase falls back to the host's database on every call, not only the first.
TDatabase& TCurrenciesPlugin::Database() const { return FDatabase ? *FDatabase : HostDatabaseRef(); }

// The members are mutable so that const methods can create the record set on first use.
TQVRecordSet& TCurrenciesPlugin::Currencies() const {
  if (!FCurrencies) {
    FCurrencies = std::make_unique<TQVRecordSet>(Database(), QStringLiteral("currencies"));
    FCurrencies->SetSelectFields({QStringLiteral("code"), QStringLiteral("name"), QStringLiteral("isbase"),
                                  QStringLiteral("decimals")});
  }
  FCurrencies->CheckForRefresh();
  return *FCurrencies;
}

// Ordered by valid-from so GetExRateStampDBID can stop at the first later stamp and
// ChooseExRateStamp can walk backwards for newest first.
TQVRecordSet& TCurrenciesPlugin::Stamps() const {
  if (!FStamps) {
    FStamps = std::make_unique<TQVRecordSet>(Database(), QStringLiteral("exratestamps"));
    FStamps->SetSelectFields({QStringLiteral("validfrom"), QStringLiteral("descr")});
    FStamps->AddOrder(QStringLiteral("validfrom"));
  }
  FStamps->CheckForRefresh();
  return *FStamps;
}

qint64 TCurrenciesPlugin::GetBaseCurrencyDBID() const { return BaseOf(Currencies()); }

// Moves the record set's cursor and answers the first row marked as base in record-set order; the
// cursor is left on that row or at the end.
qint64 TCurrenciesPlugin::BaseOf(TQVRecordSet& ACurrencies) {
  for (ACurrencies.First(); !ACurrencies.Eof(); ACurrencies.Next())
    if (ACurrencies.AsBoolean(QStringLiteral("isbase"))) return ACurrencies.AsInteger(QStringLiteral("id"));
  return -1;
}

// An id below 1 answers the unknown currency at once, without reading the table.
TCurrenciesPlugin::TCurrency TCurrenciesPlugin::CurrencyOf(TQVRecordSet& ACurrencies, qint64 ACurrencyDBID) {
  TCurrency c;
  if (ACurrencyDBID < 1) return c;
  // BaseOf moves the cursor, so it must run before Locate; the other way round the code and name
  // would be read from the base row.
  const qint64 base = BaseOf(ACurrencies);
  if (!ACurrencies.Locate(QStringLiteral("id"), ACurrencyDBID)) return c;
  c.Id = ACurrencyDBID;
  c.Code = ACurrencies.AsString(QStringLiteral("code"));
  c.Name = ACurrencies.AsString(QStringLiteral("name"));
  c.IsBase = ACurrencyDBID == base;
  c.Decimals = int(ACurrencies.AsInteger(QStringLiteral("decimals")));
  return c;
}

qint64 TCurrenciesPlugin::GetExRateStampDBID(TDateTime ADate) const {
  TDateTime validFrom;
  return GetExRateStampDBID(ADate, validFrom);
}

// Example: stamps from 1 Jan and 1 Jul, ADate 15 Mar: the loop takes 1 Jan, stops at 1 Jul and
// answers the 1 Jan stamp; an ADate before 1 Jan answers -1 with MinDateTime.
qint64 TCurrenciesPlugin::GetExRateStampDBID(TDateTime ADate, TDateTime& AValidFrom) const {
  // Ordered by valid-from date, then id: the last row not after ADate is the one valid then.
  qint64 stamp = -1;
  AValidFrom = MinDateTime;
  TQVRecordSet& rs = Stamps();
  for (rs.First(); !rs.Eof() && rs.AsDateTime(QStringLiteral("validfrom")) <= ADate; rs.Next()) {
    stamp = rs.AsInteger(QStringLiteral("id"));
    AValidFrom = rs.AsDateTime(QStringLiteral("validfrom"));
  }
  return stamp;
}

// Answers false when there is no main interface or no messages to ask the user through.
bool TCurrenciesPlugin::ChooseExRateStamp(TDateTime ADate, qint64 APreselectDBID, qint64& AStampDBID) {
  IMainInterface* main = HostMainInterface();
  if (!main || !main->Messages()) return false;
  if (ADate == 0) ADate = main->Now();
  const qint64 preselect = APreselectDBID > 0 ? APreselectDBID : GetExRateStampDBID(ADate);
  TQVRecordSet& rs = Stamps();
  QStringList texts;
  QList<qint64> ids;
  int index = -1;
  // The record set runs oldest first: walked backwards, newest first.
  for (int i = rs.RecordCount() - 1; i >= 0; --i) {
    const qint64 id = rs.Value(i, QStringLiteral("id")).toLongLong();
    const QString descr = rs.Value(i, QStringLiteral("descr")).toString().trimmed();
    const QString date = DateText(rs.Value(i, QStringLiteral("validfrom")).toDouble());
    // The position is taken before the append, so it counts newest first: of three stamps, a
    // preselected oldest one gets index 2. A preselect not in the list leaves index at -1.
    if (id == preselect) index = int(ids.size());
    ids.append(id);
    texts.append(descr.isEmpty() ? date : date + QStringLiteral("  ") + descr);
  }
  if (ids.isEmpty()) return false;
  // The chosen index is checked against the list as well, so an index the choice hands back
  // outside it counts as no choice.
  if (!main->Messages()->ChooseItem(FLang.Text(QStringLiteral("IDS_CURSTAMPCAPTION")), FLang.Text(QStringLiteral("IDS_CURSTAMPCHOOSE")),
                                    texts, index) ||
      index < 0 || index >= ids.size())
    return false;
  AStampDBID = ids[index];
  return true;
}

// FLastError is cleared first so a success leaves it empty.
bool TCurrenciesPlugin::ConvertCurrency(qint64 AFromCurrencyDBID, qint64 AToCurrencyDBID, double& AAmount,
                                        double& AExRate, qint64 AExRateStampDBID, bool ARound) {
  FLastError.clear();
  // Returns before any lookup: even unknown ids convert at 1, with the amount unchanged.
  if (AFromCurrencyDBID == AToCurrencyDBID) {
    AExRate = 1;
    return true;
  }
  TQVRecordSet& currencies = Currencies();
  const TCurrency from = CurrencyOf(currencies, AFromCurrencyDBID);
  const TCurrency to = CurrencyOf(currencies, AToCurrencyDBID);
  // The source currency is checked first, so with both unknown the error names the source.
  if (from.Id < 0) return Fail(QStringLiteral("IDS_CURUNKNOWN"), {QString::number(AFromCurrencyDBID)});
  if (to.Id < 0) return Fail(QStringLiteral("IDS_CURUNKNOWN"), {QString::number(AToCurrencyDBID)});
  if (AExRateStampDBID < 1) return Fail(QStringLiteral("IDS_CURNOSTAMP"), {from.Code, to.Code});
  double fromRate = 1, toRate = 1;
  if (!ReadRates(AExRateStampDBID, from, to, fromRate, toRate)) return false;
  // Example with base EUR and rates USD 1.10, CHF 0.95: USD into CHF gives factor 0.95 / 1.10 =
  // 0.8636…, and 100 USD become 86.3636…, rounded to 86.36 with 2 decimals.
  const double factor = toRate / fromRate;
  const double converted = AAmount * factor;
  // RoundTo takes the decimals as a negative power of ten: 2 decimals pass -2.
  AAmount = ARound ? RoundTo(converted, -to.Decimals) : converted;
  AExRate = factor;
  return true;
}

bool TCurrenciesPlugin::ReadRates(qint64 AStampDBID, const TCurrency& AFrom, const TCurrency& ATo,
                                  double& AFromRate, double& AToRate) {
  if (!Stamps().Locate(QStringLiteral("id"), AStampDBID))
    return Fail(QStringLiteral("IDS_CURSTAMPUNKNOWN"), {QString::number(AStampDBID)});
  // The rates of a stamp are kept while the table's change stamp stands: a run converts many bookings
  // at one stamp, and a changed rate is read afresh.
  const QString table = QStringLiteral("exrates");
  // The ids are kept in order, so A into B and B into A are cached apart; stamp 7, from 3, to 5
  // gives "7\n3\n5".
  const QString key = QStringLiteral("%1\n%2\n%3").arg(AStampDBID).arg(AFrom.Id).arg(ATo.Id);
  const qint64 changeStamp = Database().ChangeStamp(table);
  QVariant cached;
  if (!Database().CachedValue(table, key, changeStamp, cached)) {
    TClientSQL sql(Database(), table, csaSelect);
    sql.AddField(QStringLiteral("currencyid"));
    sql.AddField(QStringLiteral("rate"));
    sql.Filters().AddFilter(QStringLiteral("exratestampid"), AStampDBID);
    // Only the two currencies' rows at this stamp are read; a row for a base currency may come
    // back but is skipped below.
    sql.Filters().AddFilter(QStringLiteral("currencyid"), QVariantList{AFrom.Id, ATo.Id}, qftIn);
    sql.Execute();
    QVariantList rows;
    // The rows become one list of lists so that the whole result fits into a single cached
    // QVariant, read back with toList.
    for (const QVariantList& row : sql.Rows())
      rows.append(QVariant(row));
    cached = rows;
    Database().KeepValue(table, key, changeStamp, cached);
  }
  // A base currency starts as found with rate 1, and the IsBase tests below skip its stored row.
  bool fromFound = AFrom.IsBase, toFound = ATo.IsBase;
  AFromRate = AToRate = 1;
  for (const QVariant& rowValue : cached.toList()) {
    const QVariantList row = rowValue.toList();
    const qint64 currency = row.value(0).toLongLong();
    // Two separate tests, not else: one row may serve both sides. A currency listed twice takes
    // the last row's rate.
    if (currency == AFrom.Id && !AFrom.IsBase) {
      AFromRate = row.value(1).toDouble();
      fromFound = true;
    }
    if (currency == ATo.Id && !ATo.IsBase) {
      AToRate = row.value(1).toDouble();
      toFound = true;
    }
  }
  if (!fromFound) return FailRate(QStringLiteral("IDS_CURNORATE"), AFrom, AStampDBID);
  if (!toFound) return FailRate(QStringLiteral("IDS_CURNORATE"), ATo, AStampDBID);
  // The rate divides: one not above 0 would give an infinity or turn the amount's sign.
  if (!(AFromRate > 0)) return FailRate(QStringLiteral("IDS_CURBADRATE"), AFrom, AStampDBID);
  if (!(AToRate > 0)) return FailRate(QStringLiteral("IDS_CURBADRATE"), ATo, AStampDBID);
  return true;
}

bool TCurrenciesPlugin::Fail(const QString& AKey, const QVariantList& AArgs) {
  FLastError = FLang.Format(AKey, AArgs);
  return false;
}

// Looks the stamp up again to name its valid-from date in the message.
bool TCurrenciesPlugin::FailRate(const QString& AKey, const TCurrency& ACurrency, qint64 AStampDBID) {
  TQVRecordSet& stamps = Stamps();
  stamps.Locate(QStringLiteral("id"), AStampDBID);
  return Fail(AKey, {ACurrency.Code, DateText(stamps.AsDateTime(QStringLiteral("validfrom"))),
                     QString::number(AStampDBID)});
}

QString TCurrenciesPlugin::GetCurrencyText(qint64 ACurrencyDBID, bool AShort) const {
  const TCurrency c = CurrencyOf(Currencies(), ACurrencyDBID);
  // An unknown id has neither code nor name, so it answers empty.
  return AShort || c.Name.isEmpty() ? c.Code : c.Name;
}

// Linear scan; the first currency that matches wins.
qint64 TCurrenciesPlugin::GetCurrencyDBID(const QString& AText, bool AShort) const {
  const QString text = AText.trimmed();
  if (text.isEmpty()) return -1;
  TQVRecordSet& rs = Currencies();
  const QString field = AShort ? QStringLiteral("code") : QStringLiteral("name");
  for (rs.First(); !rs.Eof(); rs.Next())
    if (rs.AsString(field).trimmed().compare(text, Qt::CaseInsensitive) == 0) return rs.AsInteger(QStringLiteral("id"));
  return -1;
}

QString TCurrenciesPlugin::GetExRateText(qint64 AFromCurrencyDBID, qint64 AToCurrencyDBID, double AExRate) const {
  return GetExRateText(AFromCurrencyDBID, AToCurrencyDBID, AExRate, UserFormats());
}

QString TCurrenciesPlugin::GetExRateText(qint64 AFromCurrencyDBID, qint64 AToCurrencyDBID, double AExRate,
                                         const TFormatSettings& ASettings) const {
  // "#,##0.0000##" groups thousands and shows 4 to 6 decimals: a factor 0.863636… shows as
  // "0.863636". Both currencies show by code.
  return QStringLiteral("1 %1 = %2 %3")
      .arg(GetCurrencyText(AFromCurrencyDBID), FormatFloat(QStringLiteral("#,##0.0000##"), AExRate, ASettings),
           GetCurrencyText(AToCurrencyDBID));
}

double TCurrenciesPlugin::RoundAmount(double AValue, qint64 ACurrencyDBID) const {
  TQVRecordSet& currencies = Currencies();
  TCurrency c = CurrencyOf(currencies, ACurrencyDBID);
  // An unknown id rounds as the base currency; with no base either, CurrencyOf answers its default
  // of 2 decimals.
  if (c.Id < 0) c = CurrencyOf(currencies, BaseOf(currencies));
  return RoundTo(AValue, -c.Decimals);
}
