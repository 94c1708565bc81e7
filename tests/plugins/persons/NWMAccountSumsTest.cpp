// Contract infos of a product type, the sums of contracts and of a sales partner's accounts, and the
// contract and person look-ups the bookings share.
#include "EngineTest.h"

#include "plugins/src/persons/_NWMAccountSums.h"
#include "plugins/src/persons/_NWMCalcLookups.h"
#include "host/data/ScopedTransaction.h"
#include "host/rtl/Exceptions.h"

namespace {

class NWMAccountSumsTest : public EngineTest {
protected:
  // Inserts one contract account row; entries in AMore, such as iswinpart or shares, are added to
  // or replace the four base columns.
  qint64 Account(qint64 AContract, qint64 AType, double AAmount, TDateTime AValDate, const QVariantMap& AMore = {}) {
    QVariantMap values{{"productid", AContract}, {"payrecordtypeid", AType}, {"amount", AAmount}, {"valdate", AValDate}};
    for (auto it = AMore.begin(); it != AMore.end(); ++it)
      values.insert(it.key(), it.value());
    return Insert(QStringLiteral("nwm_productaccountrecords"), values);
  }
  // Wraps Do_CalculateSum with no currency and no rate stamp by default, and expects the call to
  // succeed; on failure the returned infos may be empty.
  IntfPtr<IContractInfos> Sum(qint64 AProductType, TDateTime AStart, TDateTime AFrom, TDateTime ATo,
                              TWinPartMode AMode = wpmNone, bool AOnlyActive = false, qint64 ACurrency = -1,
                              qint64 AStamp = -1) {
    IntfPtr<IContractInfos> infos;
    EXPECT_TRUE(ExtFunc().Do_CalculateSum(AProductType, ACurrency, AStamp, AStart, AFrom, ATo, AMode, -1, infos,
                                          AOnlyActive));
    return infos;
  }
  // Maps contract name to its original amount; a null list gives an empty map.
  static QMap<QString, double> Amounts(IContractInfos* AInfos) {
    QMap<QString, double> amounts;
    for (int i = 0; AInfos && i < AInfos->Get_Count(); ++i)
      amounts.insert(AInfos->Get_Item(i)->Get_ContractName(), AInfos->Get_Item(i)->Get_OrigAmount());
    return amounts;
  }
};

TEST_F(NWMAccountSumsTest, ContractInfoListsEveryContractOrOnlyThoseRunningAtADate) {
  // Leverage 0 is stored here so the listing can be checked to report it as 1.
  Contract(QStringLiteral("A"), {{"proposalnumber", "P-A"}, {"societyid", 31}, {"leverage", 0.0}});
  Contract(QStringLiteral("B"), {{"stopdate", Day1 - 10}});
  Contract(QStringLiteral("C"), {{"startdate", Day1 + 10}, {"prtypeid", 99}});
  // A null start date makes D a contract that is listed without a date but not as running at Day1.
  Contract(QStringLiteral("D"), {{"startdate", QVariant()}});
  IntfPtr<IContractInfos> all;
  // MinDateTime as date lists every contract whatever its dates, and -1 for product type takes
  // every type.
  ASSERT_TRUE(ExtFunc().Get_ContractInfo(-1, -1, -1, MinDateTime, all));
  ASSERT_EQ(all->Get_Count(), 4);
  IntfPtr<IContracInfoItem> a = all->Get_ItemByName(QStringLiteral("A"));
  EXPECT_EQ(a->Get_ProposalNumber(), QStringLiteral("P-A"));
  EXPECT_EQ(a->Get_SocietyID(), 31);
  EXPECT_EQ(a->Get_Leverage(), 1.0) << "leverage 0 is listed as 1";
  EXPECT_EQ(a->Get_StartDate(), Day1 - 100);
  // A contract without a stop date reports MinDateTime as its stop date.
  EXPECT_EQ(a->Get_StopDate(), MinDateTime);
  EXPECT_EQ(all->Get_ItemByName(QStringLiteral("B"))->Get_StopDate(), Day1 - 10);

  IntfPtr<IContractInfos> running;
  // At Day1 only A runs: B stopped ten days earlier, C starts ten days later and D has no start
  // date.
  ASSERT_TRUE(ExtFunc().Get_ContractInfo(-1, -1, -1, Day1, running));
  EXPECT_EQ(Amounts(running.get()).keys(), QStringList{QStringLiteral("A")}) << "no stop date runs on";
  IntfPtr<IContractInfos> ofType;
  ASSERT_TRUE(ExtFunc().Get_ContractInfo(99, -1, -1, MinDateTime, ofType));
  EXPECT_EQ(Amounts(ofType.get()).keys(), QStringList{QStringLiteral("C")});
}

// The list is read in pages of 4,096 rows: a list longer than two pages, filtered, comes whole and in id order.
TEST_F(NWMAccountSumsTest, AListLongerThanAPageComesWholeInIdOrder) {
  QList<qint64> running;
  {
    // All 9000 inserts are committed in one transaction before the listing reads them.
    TScopedTransaction scope(db());
    for (int i = 0; i < 9000; ++i) {
      // Every third contract, starting with the first, stops before Day1, leaving 6000 that run at
      // Day1.
      const bool stopped = i % 3 == 0;
      const qint64 id = Contract(QString::number(i), stopped ? QVariantMap{{"stopdate", Day1 - 10}} : QVariantMap{});
      if (!stopped)
        running.append(id);
    }
    scope.Commit();
  }
  IntfPtr<IContractInfos> infos;
  ASSERT_TRUE(ExtFunc().Get_ContractInfo(-1, -1, -1, Day1, infos));
  QList<qint64> listed;
  for (int i = 0; i < infos->Get_Count(); ++i)
    listed.append(infos->Get_Item(i)->Get_DBID());
  // The running list must hold exactly the ids of the contracts that did not stop, in the order
  // they were inserted.
  EXPECT_EQ(listed, running);
  IntfPtr<IContractInfos> all;
  ASSERT_TRUE(ExtFunc().Get_ContractInfo(-1, -1, -1, MinDateTime, all));
  EXPECT_EQ(all->Get_Count(), 9000);
}

TEST_F(NWMAccountSumsTest, SumsFollowWinPartsActiveBookingsAndDates) {
  // A is stored with leverage -2, yet the sum later reports its leverage as 1.
  const qint64 a = Contract(QStringLiteral("A"), {{"leverage", -2.0}});
  const qint64 b = Contract(QStringLiteral("B"), {{"stopdate", Day1 - 50}, {"leverage", 2.0}});
  const qint64 shares = PayRecordType(QStringLiteral("Shares"), {{"calcshares", true}});
  const qint64 plain = PayRecordType(QStringLiteral("Plain"));
  // A has 100 as a win part before Day1, 40 of a shares type without shares, and 7 after Day1; B,
  // stopped long before, has 20 with 2 shares.
  Account(a, plain, 100, Day1 - 5, {{"iswinpart", 1}});
  Account(a, shares, 40, Day1 - 3);                       // no shares yet: not active
  Account(a, plain, 7, Day1 + 5);                         // after ToValDate
  Account(b, shares, 20, Day1 - 60, {{"shares", 2.0}});
  const struct {
    const char* Name;
    TDateTime Start, From, To;
    TWinPartMode Mode;
    bool OnlyActive;
    QMap<QString, double> Expected;
  } cases[] = {
      {"all up to the date", MinDateTime, MinDateTime, Day1, wpmNone, false, {{"A", 140}, {"B", 20}}},
      {"win parts", MinDateTime, MinDateTime, Day1, wpmOnlyWinPart, false, {{"A", 100}}},
      {"no win parts", MinDateTime, MinDateTime, Day1, wpmOnlyNoWinPart, false, {{"A", 40}, {"B", 20}}},
      {"only active", MinDateTime, MinDateTime, Day1, wpmNone, true, {{"A", 100}, {"B", 20}}},
      {"from a date", MinDateTime, Day1 - 4, MinDateTime, wpmNone, false, {{"A", 47}}},
      {"running contracts", Day1, MinDateTime, MinDateTime, wpmNone, false, {{"A", 147}}},
  };
  for (const auto& c : cases) {
    QMap<QString, double> expected;
    IntfPtr<IContractInfos> infos = Sum(FProductType, c.Start, c.From, c.To, c.Mode, c.OnlyActive);
    EXPECT_EQ(Amounts(infos.get()), c.Expected) << c.Name;
  }
  // One hint line per contract; no totals without a currency.
  TakeLog();
  IntfPtr<IContractInfos> infos = Sum(FProductType, MinDateTime, MinDateTime, Day1);
  // Each line carries the contract's currency id as a number after the total; only B, whose
  // leverage is 2, gets a leverage suffix, while A, stored with -2, gets none.
  EXPECT_EQ(TakeLog().join(u'|').toStdString(), QStringList({QStringLiteral("Add contract A with total 140.00 %1 and 0.00 shares to sum ").arg(FCurrency),
                                    QStringLiteral("Add contract B with total 20.00 %1 and 2.00 shares to sum  (Leverage: 2.0)")
                                        .arg(FCurrency)}).join(u'|').toStdString());
  EXPECT_EQ(infos->Get_ItemByName(QStringLiteral("B"))->Get_Shares(), 2.0);
  // A was made without a society id, so the sum reports -1.
  EXPECT_EQ(infos->Get_ItemByName(QStringLiteral("A"))->Get_SocietyID(), -1);
  EXPECT_EQ(infos->Get_ItemByName(QStringLiteral("A"))->Get_Leverage(), 1.0);
}

TEST_F(NWMAccountSumsTest, OnlyActiveBookingsWithoutSharesTypesCountsEveryBooking) {
  const qint64 a = Contract(QStringLiteral("A"));
  Account(a, PayRecordType(QStringLiteral("Plain")), 30, Day1 - 5);
  // With no shares-type pay record type, only active leaves every booking counted, here A's 30.
  EXPECT_EQ(Amounts(Sum(FProductType, MinDateTime, MinDateTime, Day1, wpmNone, true).get()),
            (QMap<QString, double>{{"A", 30}}));
}

TEST_F(NWMAccountSumsTest, TotalsConvertPerCurrencyAndAMissingRateFailsWithTheModulesText) {
  const qint64 usd = Currency(QStringLiteral("USD"));
  const qint64 chf = Currency(QStringLiteral("CHF"));
  // The stamp holds a rate only for USD: 2.0 per base unit. CHF has none.
  const qint64 stamp = RateStamp(Day1 - 200, {{usd, 2.0}});
  const qint64 euroContract = Contract(QStringLiteral("E"));
  const qint64 dollarContract = Contract(QStringLiteral("U"), {{"currencyid", usd}});
  const qint64 type = PayRecordType(QStringLiteral("Plain"));
  Account(dollarContract, type, 50, Day1 - 5, {{"shares", 3.0}});
  Account(euroContract, type, 10, Day1 - 5, {{"shares", 1.0}});
  const struct {
    TFormatSettings Format;
    const char* Overall;
  } formats[] = {{TFormatSettings::English(), "Overall amount is 35.0 EUR (incl. Leverage: 35.0 EUR) at 4.0 Shares"},
                 {TFormatSettings::German(), "Overall amount is 35,0 EUR (incl. Leverage: 35,0 EUR) at 4,0 Shares"}};
  for (const auto& f : formats) {
    SetFormat(f.Format);
    TakeLog();
    IntfPtr<IContractInfos> infos = Sum(FProductType, MinDateTime, MinDateTime, Day1, wpmNone, false, FCurrency, stamp);
    ASSERT_TRUE(infos);
    ASSERT_EQ(infos->Get_TotalCount(), 2);
    // Totals per currency follow contract id order, so the first total is the currency of
    // whichever contract was inserted first.
    EXPECT_EQ(infos->Get_Total(0)->Get_CurrencyDBID(), euroContract < dollarContract ? FCurrency : usd);
    EXPECT_EQ(infos->Get_TotalByCurr(usd)->Get_ExchangedAmount(), 25.0);
    EXPECT_EQ(infos->Get_TotalSum(false), 35.0);
    EXPECT_EQ(infos->Get_TotalShares(), 4.0);
    EXPECT_EQ(TakeLog().last(), QLatin1String(f.Overall));
  }
  Contract(QStringLiteral("F"), {{"currencyid", chf}});
  // G has a booking in CHF, for which the stamp has no rate, so the next sum must fail.
  Account(Contract(QStringLiteral("G"), {{"currencyid", chf}}), type, 5, Day1 - 5);
  IntfPtr<IContractInfos> failed;
  TakeLog();
  EXPECT_FALSE(ExtFunc().Do_CalculateSum(FProductType, FCurrency, stamp, MinDateTime, MinDateTime, Day1, wpmNone, -1,
                                         failed));
  // A failed sum hands back no list at all, and exactly one error names the currency lacking a
  // rate.
  EXPECT_FALSE(failed);
  const QStringList errors = TakeErrors();
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors[0].contains(QStringLiteral("CHF"))) << errors[0].toStdString();

  // A product type of -1 is refused before any reading, with its own error text.
  EXPECT_FALSE(ExtFunc().Do_CalculateSum(-1, -1, -1, MinDateTime, MinDateTime, Day1, wpmNone, -1, failed));
  EXPECT_EQ(TakeErrors(), QStringList{QStringLiteral("ProductTypeDBID can not be -1!")});
}

// A running pass sums contract accounts from the rows it keeps and updates with its own bookings; they
// must answer what the database answers after the pass: bookings appended and dated before later rows
// (whose win percentages are recomputed), a row another writer adds, and a nested scope rolled back.
TEST_F(NWMAccountSumsTest, APassSumsWhatTheDatabaseSumsWhileItBooks) {
  const qint64 a = Contract(QStringLiteral("A"));
  const qint64 b = Contract(QStringLiteral("B"));
  // Bookings of this type are expected among the win parts, as the win-part sum later shows.
  const qint64 win = PayRecordType(QStringLiteral("Win"), {{"iswinbook", 2}});
  const qint64 plain = PayRecordType(QStringLiteral("Plain"));
  Account(a, plain, 100, Day1 - 10);
  Account(b, plain, 40, Day1 - 3, {{"shares", 2.0}});
  using TFigures = QMap<QString, QList<double>>;
  // Per contract name: original amount, shares and win percent, as a sum up to ATo in the given
  // mode reports them.
  const auto figures = [&](TDateTime ATo, TWinPartMode AMode) {
    TFigures sums;
    IntfPtr<IContractInfos> infos = Sum(FProductType, MinDateTime, MinDateTime, ATo, AMode);
    for (int i = 0; infos && i < infos->Get_Count(); ++i) {
      IntfPtr<IContracInfoItem> item = infos->Get_Item(i);
      sums.insert(item->Get_ContractName(), {item->Get_OrigAmount(), item->Get_Shares(), item->Get_WinPercent()});
    }
    return sums;
  };
  const TDateTime dates[] = {Day1 - 6, Day1, Day1 + 30};
  const TWinPartMode modes[] = {wpmNone, wpmOnlyWinPart, wpmOnlyNoWinPart};
  // For each of the three dates, three sums (all, win parts, no win parts) and then the latest row
  // per contract by id, giving twelve entries: indices 0 to 3 for Day1 - 6, 4 to 7 for Day1, 8 to
  // 11 for Day1 + 30.
  const auto all = [&] {
    QList<TFigures> sums;
    for (TDateTime to : dates) {
      for (TWinPartMode mode : modes)
        sums.append(figures(to, mode));
      TFigures maxFull;  // the latest row's at the date, and its date
      for (qint64 contract : {a, b}) {
        TDateTime at = 0;
        const double value = Bookings().GetMaxFull(contract, to, at, wpmNone, false, false);
        maxFull.insert(QString::number(contract), {value, at});
      }
      sums.append(maxFull);
    }
    return sums;
  };
  QList<TFigures> inPass;
  ASSERT_TRUE(Run([&](INWMCalcExtFunc& AExt) {
    IntfPtr<IContractInfos> infos = Sum(FProductType, MinDateTime, MinDateTime, Day1 + 30);
    ASSERT_TRUE(infos);
    EXPECT_TRUE(AExt.Do_AddProductAccountRecord(infos.get(), -1, a, win, -1, Day1, "on", 50, 50));
    // Dated Day1 - 5, this booking comes before A's Day1 row already booked, so that later row's
    // win percent must be recomputed.
    EXPECT_TRUE(AExt.Do_AddProductAccountRecord(infos.get(), -1, a, win, -1, Day1 - 5, "before", 25, 25));
    // This row reaches the database directly, and the pass must still count it.
    Account(b, plain, 10, Day1, {{"shares", 1.0}});  // not through the bookings
    EXPECT_TRUE(AExt.Do_AddProductAccountRecord(infos.get(), -1, b, win, -1, Day1, "after it", 5, 5));
    {
      TScopedTransaction undone(db());
      EXPECT_TRUE(AExt.Do_AddProductAccountRecord(infos.get(), -1, a, plain, -1, Day1, "undone", 1000, 1000));
      // Inside the nested scope, A already counts 100 + 50 + 25 + 1000 = 1175; the rollback must
      // take the 1000 out of the pass's own figures as well.
      EXPECT_EQ(figures(Day1 + 30, wpmNone).value(QStringLiteral("A")).value(0), 1175.0);
      undone.Rollback();
    }
    inPass = all();
  }));
  // Every figure taken inside the pass must equal the same figures read again after it ends.
  EXPECT_EQ(inPass, all());
  // At Day1 + 30 over all rows, A has 100 + 50 + 25 = 175 with no shares, and B has 40 + 10 + 5 =
  // 55 with 2 + 1 = 3 shares.
  EXPECT_EQ(inPass[8].value(QStringLiteral("A")).mid(0, 2), (QList<double>{175.0, 0.0}));
  EXPECT_EQ(inPass[8].value(QStringLiteral("B")).mid(0, 2), (QList<double>{55.0, 3.0}));
  // The win parts of A are its two win-type bookings, 50 + 25 = 75.
  EXPECT_EQ(inPass[9].value(QStringLiteral("A")).value(0), 75.0) << "the win parts";
  EXPECT_EQ(inPass[0].value(QStringLiteral("A")).value(0), 100.0);
  // Up to Day1 - 6, A has only its first 100, and B, whose first row is dated Day1 - 3, is left
  // out entirely.
  EXPECT_EQ(inPass[0].keys(), QStringList{QStringLiteral("A")}) << "B has no row up to that date";
}

TEST_F(NWMAccountSumsTest, AProductSumCountsOnlyBookingsUpToTheDate) {
  const qint64 a = Contract(QStringLiteral("A"));
  const qint64 type = PayRecordType(QStringLiteral("Plain"));
  // Win percent and max full are read from the row; the one at Day1 + 1 lies past the date and
  // gives neither its 15 nor its 75.
  Account(a, type, 60, Day1 - 1, {{"winpercent", 5.0}, {"maxfull", 60.0}});
  Account(a, type, 15, Day1 + 1, {{"maxfull", 75.0}});
  qint64 currency = -1;
  // exRate starts at 9 so that the reset to 0 can be seen.
  double exRate = 9, amount = 0, winPercent = 0, maxFull = 0;
  ASSERT_TRUE(ExtFunc().Do_CalculateProductSum(a, -1, MinDateTime, MinDateTime, Day1, wpmNone, currency, exRate, amount,
                                               winPercent, maxFull));
  EXPECT_EQ(amount, 60.0);
  EXPECT_EQ(currency, FCurrency);
  // Without a target currency or stamp, the exchange rate is answered as 0.
  EXPECT_EQ(exRate, 0.0);
  EXPECT_EQ(winPercent, 5.0);
  EXPECT_EQ(maxFull, 60.0);
  qint64 noCurrency = -1;
  double none = 3;
  // The same variable receives both win percent and max full; since B has no rows, neither is
  // written and it stays 3.
  ASSERT_TRUE(ExtFunc().Do_CalculateProductSum(Contract(QStringLiteral("B")), -1, MinDateTime, MinDateTime, Day1,
                                               wpmNone, noCurrency, exRate, amount, none, none));
  EXPECT_EQ(amount, 0.0);
  EXPECT_EQ(noCurrency, -1) << "without rows the values stay";
  EXPECT_EQ(none, 3.0);
}

TEST_F(NWMAccountSumsTest, ASellingPartnersAccountSumsCountBookingsAndContracts) {
  const qint64 profit = Insert(QStringLiteral("nwm_accounttypes"), {{"descr", "Profit"}, {"accountfunction", 0}});
  const qint64 storno = Insert(QStringLiteral("nwm_accounttypes"), {{"descr", "Storno"}, {"accountfunction", 1}});
  const auto book = [&](qint64 AType, double AAmount, qint64 AContract, bool APayout = false) {
    Insert(QStringLiteral("nwm_accountrecords"),
           {{"adressid", 600}, {"accounttypeid", AType}, {"amount", AAmount}, {"dvol", AAmount * 10},
            {"valdate", Day1 - 1}, {"productid", AContract}, {"isevbooking", true}, {"isuvbooking", true},
            {"ispayout", APayout}});
  };
  // Partner 600 has profits of 10 and 5 on contract 1 and 2 on contract 2, a storno of 100 on
  // contract 3, and a payout of -50 on contract 4.
  book(profit, 10, 1);
  book(profit, 5, 1);
  book(profit, 2, 2);
  book(storno, 100, 3);
  book(profit, -50, 4, true);
  const struct {
    qint64 AccountType;
    double Amount, Count;
    int Contracts;
  } cases[] = {{0, 117, 4, 3}, {-1, 17, 3, 2}, {-2, 100, 1, 1}, {profit, 17, 3, 2}, {-4, 117, 4, 3}};
  for (const auto& c : cases) {
    double total = 0, ev = 0, uv = 0, amount = 0, shares = 0, count = 0;
    int contracts = 0;
    ASSERT_TRUE(ExtFunc().Do_CalculateSellingPartnerAccountSum(-1, -1, MinDateTime, Day1, wpmNone, 600, total, ev, uv,
                                                               amount, shares, count, contracts, c.AccountType));
    EXPECT_EQ(amount, c.Amount) << c.AccountType;
    // Total sums dvol, inserted as ten times the amount, so it must follow the amount.
    EXPECT_EQ(total, c.Amount * 10) << c.AccountType;
    EXPECT_EQ(count, c.Count) << c.AccountType;
    EXPECT_EQ(contracts, c.Contracts) << c.AccountType;
  }
  double total = 0, ev = 0, uv = 0, amount = 1, shares = 0, count = 0;
  int contracts = 7;
  // Here the sums are reset while contracts keeps the 7 it was given.
  ASSERT_TRUE(ExtFunc().Do_CalculateSellingPartnerAccountSum(-1, -1, MinDateTime, Day1, wpmOnlyWinPart, 600, total, ev,
                                                             uv, amount, shares, count, contracts));
  EXPECT_EQ(amount, 0.0) << "no win-book types: every sum 0";
  EXPECT_EQ(contracts, 7);
}

TEST_F(NWMAccountSumsTest, LookUpsAskTheContractInfoItemFirstAndResolveCurrencies) {
  const qint64 a = Contract(QStringLiteral("A"), {{"ownerid", 601}});
  TNWMCalcLookups& lookups = Calc().Lookups();
  IntfPtr<IContractInfos> infos;
  ASSERT_TRUE(ExtFunc().Get_ContractInfo(-1, -1, -1, MinDateTime, infos));
  // The info item's selling partner is changed by hand, so the look-up result shows which source
  // was read.
  static_cast<TContractInfos*>(infos.get())->ItemByDBID(a)->FSellingpartnerDBID = 999;
  EXPECT_EQ(lookups.GetContractOwnerDBID(infos.get(), a), 999);
  // Without a list, the owner comes from the contract row itself, 601.
  EXPECT_EQ(lookups.GetContractOwnerDBID(nullptr, a), 601);
  EXPECT_EQ(lookups.GetContractCurrencyDBID(nullptr, a), FCurrency);
  QString number;
  lookups.GetContractNumber(nullptr, a, number);
  EXPECT_EQ(number, QStringLiteral("A"));
  try {
    // An unknown contract id raises an Exception instead of answering -1.
    lookups.GetContractCurrencyDBID(nullptr, 4242);
    FAIL() << "a missing contract raises";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Can't query informations for contract id 4242"));
  }
  // Ids 0 and -3 and an unknown person all answer -1 rather than raising.
  EXPECT_EQ(lookups.GetPersonCurrencyDBID(0), -1);
  EXPECT_EQ(lookups.GetPersonCalcModeGroupID(-3), -1);
  EXPECT_EQ(ExtFunc().Get_PersonCalcModeGroupDBID(4711), -1) << "a person found nowhere";
  const qint64 person = Insert(QStringLiteral("adresses"), {{"name", "P"}});
  Insert(QStringLiteral("nwm_addressfields"), {{"addressid", person}, {"personcalcmodegroupid", 12}, {"currencyid", 3}});
  EXPECT_EQ(ExtFunc().Get_PersonCalcModeGroupDBID(person), 12);
  EXPECT_EQ(lookups.GetPersonCurrencyDBID(person), 3);
  for (qint64 currency : {qint64(0), qint64(-1)}) {
    // A currency of 0 or -1 is replaced by the base currency that SetUp inserted; a set id such as
    // 5 is left alone.
    lookups.ResolveCurrencyDBID(currency);
    EXPECT_EQ(currency, FCurrency);
  }
  qint64 set = 5;
  lookups.ResolveCurrencyDBID(set);
  EXPECT_EQ(set, 5);

  EXPECT_EQ(ExtFunc().Get_PaymentReasonIDByName(QStringLiteral("none")), -1);
  EXPECT_EQ(ExtFunc().Get_ContractStateIDByName(QStringLiteral("none")), -1);
  EXPECT_EQ(ExtFunc().Get_ContractTypedProductDBIDByName(QStringLiteral("none")), -1);
  // A payment reason that does not exist yields cctNone; with cancellationtype 2 it yields
  // cctFull.
  EXPECT_EQ(ExtFunc().Get_CancellationTypeByPamentReasonID(77), cctNone);
  const qint64 reason = Insert(QStringLiteral("nwm_paymentreasons"), {{"descr", "Storno"}, {"cancellationtype", 2}});
  EXPECT_EQ(ExtFunc().Get_PaymentReasonIDByName(QStringLiteral("Storno")), reason);
  EXPECT_EQ(ExtFunc().Get_CancellationTypeByPamentReasonID(reason), cctFull);
  EXPECT_EQ(ExtFunc().Get_PayRecTypeIDByCaption(QStringLiteral("PLAIN")), -1);
  const qint64 plain = PayRecordType(QStringLiteral("Plain"));
  // "PLAIN" finds the type described as "Plain", so the caption match ignores case.
  EXPECT_EQ(ExtFunc().Get_PayRecTypeIDByCaption(QStringLiteral("PLAIN")), plain);
  EXPECT_EQ(ExtFunc().Get_PayRecordTypeCaption(plain), QStringLiteral("Plain"));
  // "Funds" is the product type that SetUp inserts.
  EXPECT_EQ(ExtFunc().Get_ProductTypeIDByCaption(QStringLiteral("Funds")), FProductType);
  EXPECT_EQ(ExtFunc().Get_ProductTypeIDByCaption(QStringLiteral("none")), -1);
}

}  // namespace
