/*
 * Tests the currencies plugin's conversions, its error texts, the stamp valid at a date, currency
 * texts, rounding, and how it follows changes to its tables. SetUp inserts five currencies whose
 * ids match the EUR to GBP constants, four exchange-rate stamps with ids 1 to 4 and their rates,
 * then builds the plugin with English texts. Insert, Rate and Update write rows through
 * TClientSQL. TearDown destroys the plugin before clearing the host main interface, which one test
 * sets.
 */
#include "TestDatabase.h"
#include "host/data/ClientSQL.h"
#include "host/framework/HostMainInterface.h"
#include "host/modules/CurrenciesPlugin.h"
#include "host/rtl/DateTime.h"

#include <QVariantMap>

namespace {
// EUR is the base; USD, CHF and JPY have rates, GBP a rate of 0. Stamps: 1 from 1 January 2024, 2 and 3
// both from 1 February (3 entered later, with only USD), 4 from 1 March at noon.
class CurrenciesPluginTest : public DbTest {
protected:
  QStringList Catalogues() const override { return {QStringLiteral(":/nwm/catalogue/currencies.json")}; }

  void SetUp() override {
    DbTest::SetUp();
    Insert("currencies", {{"code", "EUR"}, {"name", "Euro"}, {"isbase", true}});
    Insert("currencies", {{"code", "USD"}, {"name", "US Dollar"}});
    Insert("currencies", {{"code", "CHF"}});
    Insert("currencies", {{"code", "JPY"}, {"name", "Yen"}, {"decimals", 0}});
    Insert("currencies", {{"code", "GBP"}});
    Insert("exratestamps", {{"validfrom", EncodeDate(2024, 1, 1)}, {"descr", "January"}});
    Insert("exratestamps", {{"validfrom", EncodeDate(2024, 2, 1)}});
    Insert("exratestamps", {{"validfrom", EncodeDate(2024, 2, 1)}});
    Insert("exratestamps", {{"validfrom", EncodeDateTime(2024, 3, 1, 12, 0, 0, 0)}});
    Rate(1, USD, 1.25);
    Rate(1, CHF, 0.5);
    Rate(1, JPY, 160);
    Rate(1, GBP, 0);
    Rate(1, EUR, 7);  // ignored: the base currency's rate is 1
    Rate(2, USD, 1);
    Rate(2, CHF, 2);
    Rate(3, USD, 2);
    Rate(4, USD, 1.5);
    Currencies = std::make_unique<TCurrenciesPlugin>(&db());
    // English is set so that the expected error texts of the conversion table match.
    Currencies->SetLanguage(QStringLiteral("en"));
  }

  void TearDown() override {
    Currencies.reset();
    // Cleared because ErrorTextsFollowTheLanguageAndTheUserFormats installs a main interface whose
    // IntfPtr ends with that test.
    SetHostMainInterface(nullptr);
    DbTest::TearDown();
  }

  qint64 Insert(const QString& table, const QVariantMap& values) {
    TClientSQL sql(db(), table, csaInsert);
    for (auto it = values.begin(); it != values.end(); ++it) sql.AddField(it.key(), it.value());
    return sql.Execute();
  }
  // Stores one rate of a currency at a stamp, in units per unit of the base: USD at 1.25 turns 100
  // EUR into 125 USD.
  void Rate(qint64 stamp, qint64 currency, double rate) {
    Insert("exrates", {{"exratestampid", stamp}, {"currencyid", currency}, {"rate", rate}});
  }
  // Sets one field of the row with the given id.
  void Update(const QString& table, qint64 id, const QString& field, const QVariant& value) {
    TClientSQL sql(db(), table, csaUpdate);
    sql.AddField(field, value);
    sql.Filters().AddFilter(QStringLiteral("id"), id);
    sql.Execute();
  }

  // The ids that the inserts in SetUp are taken to produce, in insertion order, EUR first.
  static constexpr qint64 EUR = 1, USD = 2, CHF = 3, JPY = 4, GBP = 5;
  std::unique_ptr<TCurrenciesPlugin> Currencies;
};

// One conversion case: Amount goes in, Ok is the expected return value, Expected and Rate are the
// amount and rate after the call, and Error is the expected last error. In failing cases the
// amount stays unchanged and the rate keeps the -5 that was passed in.
struct TConversion {
  const char* Name;
  qint64 From, To, Stamp;
  double Amount;
  bool Round;
  bool Ok;
  double Expected, Rate;
  const char* Error;
};

TEST_F(CurrenciesPluginTest, ConvertsThroughTheBaseCurrencyOrSaysWhyNot) {
  // Conversions go through the base: 125 USD / 1.25 = 100 EUR, and 100 EUR * 0.5 = 50 CHF, so the
  // rate is 0.5 / 1.25 = 0.4. EUR to JPY gives 10.01 * 160 = 1601.6, which rounds to 1602 at JPY's
  // 0 decimals.
  const QList<TConversion> cases = {
      {"base into a currency", EUR, USD, 1, 100, true, true, 125, 1.25, ""},
      {"a currency into the base", USD, EUR, 1, 125, true, true, 100, 0.8, ""},
      {"neither side the base", USD, CHF, 1, 125, true, true, 50, 0.4, ""},
      {"a stored rate of the base is ignored", CHF, EUR, 1, 50, true, true, 100, 2, ""},
      {"rounded to the target's decimals", EUR, JPY, 1, 10.01, true, true, 1602, 160, ""},
      {"rounding ties go to even", JPY, EUR, 1, 100, true, true, 0.62, 0.00625, ""},
      {"unrounded", JPY, EUR, 1, 100, false, true, 0.625, 0.00625, ""},
      {"the later of two stamps of the same moment", EUR, USD, 3, 10, true, true, 20, 2, ""},
      {"the same currency needs no stamp", USD, USD, -1, 12.345, true, true, 12.345, 1, ""},
      {"no stamp", EUR, USD, 0, 10, true, false, 10, -5, "No exchange-rate stamp is given for the exchange from EUR to USD"},
      {"unknown target currency", EUR, 99, 1, 10, true, false, 10, -5, "Unknown currency (id 99)"},
      {"no source currency", -1, EUR, 1, 10, true, false, 10, -5, "Unknown currency (id -1)"},
      {"unknown stamp", EUR, USD, 77, 10, true, false, 10, -5, "Unknown exchange-rate stamp (id 77)"},
      {"no rate at the stamp", CHF, USD, 3, 10, true, false, 10, -5, "No exchange rate for CHF at the stamp of 2024-02-01 (id 3)"},
      {"a rate of 0", GBP, EUR, 1, 10, true, false, 10, -5, "The exchange rate for GBP at the stamp of 2024-01-01 (id 1) is not above 0"},
      {"a stamp with a time of day", EUR, JPY, 4, 10, true, false, 10, -5, "No exchange rate for JPY at the stamp of 2024-03-01 12:00:00 (id 4)"},
  };
  // JPY to EUR gives 100 / 160 = 0.625; rounded to two decimals that tie goes to even, 0.62, and
  // unrounded it stays 0.625.
  for (const auto& c : cases) {
    // The rate starts at -5 so that failing cases show it is left untouched.
    double amount = c.Amount, rate = -5;
    EXPECT_EQ(Currencies->ConvertCurrency(c.From, c.To, amount, rate, c.Stamp, c.Round), c.Ok) << c.Name;
    EXPECT_DOUBLE_EQ(amount, c.Expected) << c.Name;
    EXPECT_DOUBLE_EQ(rate, c.Rate) << c.Name;
    EXPECT_EQ(Currencies->GetLastError(), QString::fromUtf8(c.Error)) << c.Name;
  }
}

TEST_F(CurrenciesPluginTest, ErrorTextsFollowTheLanguageAndTheUserFormats) {
  IntfPtr<THostMainInterface> main(NewInterfaced<THostMainInterface>());
  // German format settings together with the German language change both the wording and the date
  // format of the error, 01.02.2024.
  main->SetFormatSettings(TFormatSettings::German());
  SetHostMainInterface(main.get());
  Currencies->SetLanguage(QStringLiteral("de"));
  double amount = 10, rate = 0;
  EXPECT_FALSE(Currencies->ConvertCurrency(CHF, USD, amount, rate, 3));
  EXPECT_EQ(Currencies->GetLastError(), QStringLiteral("Kein Wechselkurs für CHF zum Stichtag 01.02.2024 (Id 3)"));
  // A success clears the last error. At stamp 2, CHF 2 and USD 1 give 0.5 USD per CHF, shown with
  // four decimals and a decimal comma.
  EXPECT_TRUE(Currencies->ConvertCurrency(CHF, USD, amount, rate, 2));
  EXPECT_EQ(Currencies->GetLastError(), QString());
  EXPECT_EQ(Currencies->GetExRateText(CHF, USD, rate), QStringLiteral("1 CHF = 0,5000 USD"));
}

// The valid stamp is the latest validfrom not after the date. Stamps 2 and 3 share a day and 3
// wins. Before any stamp the result is -1, with MinDateTime.
TEST_F(CurrenciesPluginTest, StampValidAtADateIsTheLatestNotAfterIt) {
  struct TCase {
    TDateTime Date;
    qint64 Stamp;
    TDateTime ValidFrom;
  };
  const QList<TCase> cases = {
      {EncodeDate(2023, 12, 31), -1, MinDateTime},
      {MinDateTime, -1, MinDateTime},
      {EncodeDate(2024, 1, 1), 1, EncodeDate(2024, 1, 1)},
      {EncodeDate(2024, 1, 31), 1, EncodeDate(2024, 1, 1)},
      {EncodeDate(2024, 2, 1), 3, EncodeDate(2024, 2, 1)},
      {EncodeDate(2024, 3, 1), 3, EncodeDate(2024, 2, 1)},
      {EncodeDateTime(2024, 3, 1, 12, 0, 0, 0), 4, EncodeDateTime(2024, 3, 1, 12, 0, 0, 0)},
      {EncodeDate(2030, 1, 1), 4, EncodeDateTime(2024, 3, 1, 12, 0, 0, 0)},
  };
  for (const auto& c : cases) {
    // 42 must be overwritten on every call, even when no stamp is found.
    TDateTime validFrom = 42;
    EXPECT_EQ(Currencies->GetExRateStampDBID(c.Date, validFrom), c.Stamp) << c.Date;
    EXPECT_DOUBLE_EQ(validFrom, c.ValidFrom) << c.Date;
  }
}

TEST_F(CurrenciesPluginTest, CurrencyTextsIdsRateTextsAndRounding) {
  EXPECT_EQ(Currencies->GetBaseCurrencyDBID(), EUR);
  // With false the name is given instead of the code, and the code is used when there is no name,
  // as for CHF.
  EXPECT_EQ(Currencies->GetCurrencyText(USD), QStringLiteral("USD"));
  EXPECT_EQ(Currencies->GetCurrencyText(USD, false), QStringLiteral("US Dollar"));
  EXPECT_EQ(Currencies->GetCurrencyText(CHF, false), QStringLiteral("CHF"));
  EXPECT_EQ(Currencies->GetCurrencyText(99), QString());
  // Codes are matched after trimming and without regard to case; with false the name is matched
  // instead, so "YEN" finds JPY by name while "Yen" as a code gives -1.
  EXPECT_EQ(Currencies->GetCurrencyDBID(QStringLiteral(" usd ")), USD);
  EXPECT_EQ(Currencies->GetCurrencyDBID(QStringLiteral("YEN"), false), JPY);
  EXPECT_EQ(Currencies->GetCurrencyDBID(QStringLiteral("Yen")), -1);
  EXPECT_EQ(Currencies->GetCurrencyDBID(QString()), -1);

  // In these cases rates show at least four and up to six decimals, with the thousands and decimal
  // separators of the given format settings.
  EXPECT_EQ(Currencies->GetExRateText(EUR, USD, 1.25, TFormatSettings::English()), QStringLiteral("1 EUR = 1.2500 USD"));
  EXPECT_EQ(Currencies->GetExRateText(EUR, JPY, 1234.5678912, TFormatSettings::English()),
            QStringLiteral("1 EUR = 1,234.567891 JPY"));
  EXPECT_EQ(Currencies->GetExRateText(EUR, JPY, 1234.5678912, TFormatSettings::German()),
            QStringLiteral("1 EUR = 1.234,567891 JPY"));

  // Rounding uses two decimals without a currency or with an unknown one, and JPY's 0 decimals for
  // JPY. Ties go to even: 0.125 becomes 0.12 and 2.5 becomes 2, while 0.375 becomes 0.38.
  EXPECT_DOUBLE_EQ(Currencies->RoundAmount(0.125), 0.12);
  EXPECT_DOUBLE_EQ(Currencies->RoundAmount(2.5, JPY), 2);
  EXPECT_DOUBLE_EQ(Currencies->RoundAmount(0.375, 99), 0.38);
}

TEST_F(CurrenciesPluginTest, SeesChangesToItsTables) {
  double amount = 10, rate = 0;
  // The stamp, the base currency and the rates are all read again after their tables change, while
  // the plugin stays the same object.
  EXPECT_EQ(Currencies->GetExRateStampDBID(EncodeDate(2030, 1, 1)), 4);
  const qint64 stamp = Insert("exratestamps", {{"validfrom", EncodeDate(2025, 1, 1)}});
  EXPECT_EQ(Currencies->GetExRateStampDBID(EncodeDate(2030, 1, 1)), stamp);

  // USD as the base: a EUR rate of 0.5 at the new stamp means 1 USD buys 0.5 EUR.
  Update("currencies", EUR, "isbase", false);
  Update("currencies", USD, "isbase", true);
  Rate(stamp, EUR, 0.5);
  EXPECT_EQ(Currencies->GetBaseCurrencyDBID(), USD);
  // With USD as the base, 10 EUR / 0.5 = 20 USD.
  EXPECT_TRUE(Currencies->ConvertCurrency(EUR, USD, amount, rate, stamp));
  EXPECT_DOUBLE_EQ(amount, 20);
  // The rates just used are kept, and read again once the rates table changes.
  TClientSQL change(db(), QStringLiteral("exrates"), csaUpdate);
  change.AddField(QStringLiteral("rate"), 0.25);
  change.Filters().AddFilter(QStringLiteral("exratestampid"), stamp);
  change.Execute();
  // With the rate now 0.25, 10 EUR gives 40 USD, so the rate kept from the first conversion was
  // not reused.
  amount = 10;
  EXPECT_TRUE(Currencies->ConvertCurrency(EUR, USD, amount, rate, stamp));
  EXPECT_DOUBLE_EQ(amount, 40);

  Update("currencies", USD, "isbase", false);
  // With no base currency the id is -1, and rounding still uses two decimals.
  EXPECT_EQ(Currencies->GetBaseCurrencyDBID(), -1);
  EXPECT_DOUBLE_EQ(Currencies->RoundAmount(0.125), 0.12);
}
}  // namespace
