// Premium period dates with the host clock fixed: steps by ship period, payments per year, the default
// grid of a contract, period ends and the look-up of the period of a date. No database: nothing here
// needs the premium components.
#include "plugins/src/shared/_ContractPayModePeriodData.h"

#include "host/rtl/Clock.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Format.h"

#include <gtest/gtest.h>

namespace {

using TData = TContractPayModePeriodData;

TDateTime D(int y, int m, int d) { return EncodeDate(y, m, d); }

// Dates at or below MinDateTime print as "none", so a missing date can be compared as text in the
// tables.
QString Text(TDateTime ADate) {
  if (ADate <= MinDateTime)
    return QStringLiteral("none");
  return FormatDateTime(QStringLiteral("yyyy-mm-dd"), ADate, TFormatSettings::Invariant());
}

// "start..end" of every period.
QStringList Grid(const TContractPayModeContractItem& AContract) {
  QStringList grid;
  for (int i = 0; i < AContract.PeriodCount(); ++i)
    grid << Text(AContract.GetPeriod(i)->PeriodDate) + QStringLiteral("..") + Text(AContract.GetPeriod(i)->PeriodEndDate);
  return grid;
}

class ContractPayModeDatesTest : public ::testing::Test {
protected:
  // Today is fixed at noon on 1 June 2025, so every ten-year horizon below lands in 2035.
  void SetUp() override { HostClock::setFixed(D(2025, 6, 1) + 0.5); }
  void TearDown() override { HostClock::reset(); }

  // A contract of a model with ship period AShipPeriod, main settlement on, open-ended, no quit date.
  TContractPayModeContractItem& Contract(int AShipPeriod, TDateTime AStart) {
    TContractPayModeContractItem& c = *Data.AddContract();
    // Model and contract use the same ship period code.
    c.PayModeModelShipPeriodID = c.ShipPeriodID = AShipPeriod;
    c.StartDate = AStart;
    return c;
  }
  // Default periods are added, then sorted and given their end dates, before the grid is read.
  QStringList DefaultGrid(TContractPayModeContractItem& AContract) {
    Data.AddDefaultPeriods(AContract);
    AContract.SortAndSetupPeriods();
    return Grid(AContract);
  }

  // Shared by all contracts of one test; each Contract call adds another.
  TData Data;
};

TEST_F(ContractPayModeDatesTest, StepsByShipPeriodClampTheDayBothWays) {
  // Code 1 steps one month, 3 three months, 4 six months, 5 twelve months and 6 seven days. A day
  // past the target month's end is clamped: 31 August 2024 plus six months is 28 February 2025.
  // Code 0 gives MinDateTime in either direction.
  struct {
    TDateTime Date;
    int Code;
    bool Back;
    TDateTime Expected;
  } cases[] = {
      {D(2024, 1, 31), 1, false, D(2024, 2, 29)}, {D(2025, 1, 31), 1, false, D(2025, 2, 28)},
      {D(2025, 1, 31), 2, false, D(2025, 2, 28)}, {D(2024, 3, 31), 1, true, D(2024, 2, 29)},
      {D(2024, 11, 30), 3, false, D(2025, 2, 28)}, {D(2024, 5, 31), 3, true, D(2024, 2, 29)},
      {D(2024, 8, 31), 4, false, D(2025, 2, 28)},  {D(2024, 8, 31), 4, true, D(2024, 2, 29)},
      {D(2024, 2, 29), 5, false, D(2025, 2, 28)},  {D(2024, 2, 29), 5, true, D(2023, 2, 28)},
      {D(2025, 1, 1), 6, false, D(2025, 1, 8)},    {D(2025, 1, 1), 6, true, D(2024, 12, 25)},
      {D(2025, 1, 1), 0, false, MinDateTime},      {D(2025, 1, 1), 0, true, MinDateTime},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Text(TData::IncDateByPeriodValue(c.Date, c.Code, c.Back)), Text(c.Expected))
        << Text(c.Date).toStdString() << " code " << c.Code << (c.Back ? " back" : "");
}

TEST_F(ContractPayModeDatesTest, UnknownShipPeriodCodesStopWithTheAssertion) {
  for (int code : {7, -1}) {
    try {
      TData::IncDateByPeriodValue(D(2025, 1, 1), code);
      ADD_FAILURE() << "code " << code << " gave a date";
    } catch (const EAssertionFailed& e) {
      EXPECT_EQ(e.Message(), QStringLiteral("ShipPeriod-Code %1 not implemented!").arg(code));
    }
    // Payments per year and the next main settlement stop on these codes in the same way.
    EXPECT_THROW(TData::GetShipPeriodYPFactor(code, D(2025, 1, 1)), EAssertionFailed);
    EXPECT_THROW(Contract(1, D(2025, 1, 1)).GetNextMainSettlement(D(2025, 1, 1), code), EAssertionFailed);
    // A model with such a code has no payment dates, so its contract gets no default periods.
    QList<TDateTime> dates;
    TData::FillExpectedPaymentDates(Contract(code, D(2025, 1, 1)), code, D(2025, 1, 1), OpenEndStopDate, dates, true);
    EXPECT_TRUE(dates.isEmpty()) << code;
  }
}

TEST_F(ContractPayModeDatesTest, PaymentsPerYearAndPerModelPeriod) {
  // Weekly (code 6) gives the week count of the date's year: 53 in 2020 and 2026, 52 in 2021.
  EXPECT_EQ(TData::GetShipPeriodYPFactor(6, D(2020, 6, 1)), 53);
  EXPECT_EQ(TData::GetShipPeriodYPFactor(6, D(2021, 6, 1)), 52);
  EXPECT_EQ(TData::GetShipPeriodYPFactor(6, D(2026, 6, 1)), 53);
  // The factor is contract payments per year over model payments per year: 12/1, 12/4, 12/2, and
  // 52/12 for 2021. A factor below 1, such as 1/12 for a monthly model with a yearly contract, is
  // raised to 1 unless fractions are allowed. A 0 on either side gives 1.
  struct {
    int Model, Contract;
    bool Allow;
    double Expected;
  } cases[] = {
      {5, 1, false, 12}, {3, 1, false, 3}, {1, 5, false, 1}, {1, 5, true, 1.0 / 12}, {1, 6, false, 52.0 / 12},
      {4, 1, false, 6},  {0, 1, false, 1}, {5, 0, true, 1},  {6, 6, false, 1},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(TData::GetPaymentFactorForShipPeriodID(c.Model, c.Contract, D(2021, 3, 1), c.Allow), c.Expected)
        << c.Model << "/" << c.Contract;
}

TEST_F(ContractPayModeDatesTest, DefaultGridsFollowTheModelAndTheMainSettlement) {
  // Periods end the day before the next start, and the last ends on the stop date. A clamped day
  // carries into later steps: from 31 January 2025 the next starts are 28 February and then 28
  // March, not 31 March. Main settlement day 31 is clamped to 30 April for quarterly starts, and
  // day 0 takes the stop date's day, 20. A single payment with no stop date runs ten years from
  // its start.
  struct {
    const char* Name;
    int Ship;
    TDateTime Start, Stop;
    int Day, Month;
    bool UseMainSettlement;
    QStringList Expected;
  } cases[] = {
      {"yearly, main settlement 1 January", 5, D(2024, 3, 15), D(2026, 12, 31), 1, 1, true,
       {"2024-03-15..2024-12-31", "2025-01-01..2025-12-31", "2026-01-01..2026-12-31"}},
      {"monthly from 31 January 2025", 1, D(2025, 1, 31), D(2025, 4, 30), 0, 0, false,
       {"2025-01-31..2025-02-27", "2025-02-28..2025-03-27", "2025-03-28..2025-04-27", "2025-04-28..2025-04-30"}},
      {"monthly from 31 January 2024", 1, D(2024, 1, 31), D(2024, 4, 30), 0, 0, false,
       {"2024-01-31..2024-02-28", "2024-02-29..2024-03-28", "2024-03-29..2024-04-28", "2024-04-29..2024-04-30"}},
      {"yearly from 29 February 2024", 5, D(2024, 2, 29), D(2027, 3, 1), 0, 0, false,
       {"2024-02-29..2025-02-27", "2025-02-28..2026-02-27", "2026-02-28..2027-02-27", "2027-02-28..2027-03-01"}},
      {"quarterly on day 31", 3, D(2025, 4, 10), D(2025, 12, 31), 31, 0, true,
       {"2025-04-10..2025-04-29", "2025-04-30..2025-07-29", "2025-07-30..2025-10-29", "2025-10-30..2025-12-31"}},
      {"yearly on 29 February in a common year", 5, D(2025, 1, 10), D(2026, 3, 31), 29, 2, true,
       {"2025-01-10..2025-02-27", "2025-02-28..2026-02-27", "2026-02-28..2026-03-31"}},
      {"day 0 follows the stop date", 1, D(2025, 1, 5), D(2025, 3, 20), 0, 0, true,
       {"2025-01-05..2025-01-19", "2025-01-20..2025-02-19", "2025-02-20..2025-03-19", "2025-03-20..2025-03-20"}},
      {"stop before the start", 1, D(2025, 3, 1), D(2025, 2, 1), 0, 0, true, {}},
      {"single payment", 0, D(2025, 3, 1), MinDateTime, 0, 0, true, {"2025-03-01..2035-03-01"}},
  };
  for (const auto& c : cases) {
    TContractPayModeContractItem& contract = Contract(c.Ship, c.Start);
    contract.StopDate = c.Stop;
    // The grid ends at the stop date only when the model asks for it, as the end-rule cases below
    // show.
    contract.PayModeModelEndForeCaseOnStopDate = true;
    contract.PayModeModelUseMainSettlement = c.UseMainSettlement;
    contract.MainSettlement = {c.Day, c.Month};
    EXPECT_EQ(DefaultGrid(contract), c.Expected) << c.Name;
  }
}

TEST_F(ContractPayModeDatesTest, NoPeriodStartsAfterTheQuitDateAndTheLastEndsOnIt) {
  for (TDateTime quit : {D(2025, 3, 15), D(2025, 3, 1)}) {
    TContractPayModeContractItem& contract = Contract(1, D(2025, 1, 1));
    contract.QuitDate = quit;
    const QStringList grid = DefaultGrid(contract);
    // Monthly from 1 January, periods start on 1 January, 1 February and 1 March. With the quit
    // date on 1 March itself, that period lasts one day.
    ASSERT_EQ(grid.size(), 3) << Text(quit).toStdString();
    EXPECT_EQ(grid.last(), QStringLiteral("2025-03-01..") + Text(quit));
  }
}

TEST_F(ContractPayModeDatesTest, OpenEndedGridsReachTenYearsAheadOfToday) {
  // Ten years from the fixed today is 2035-06-01; the weekly code gives 2035-06-03 instead.
  EXPECT_EQ(Text(TData::GetInfinityDateByPeriod(Date(), 6)), QStringLiteral("2035-06-03"));
  EXPECT_EQ(Text(TData::GetInfinityDateByPeriod(Date(), 0)), QStringLiteral("2035-06-01"));
  // No stop date, and the open-end sentinel stored as the stop date: the same grid, no end in the year 100.
  for (TDateTime stop : {MinDateTime, OpenEndStopDate}) {
    TContractPayModeContractItem& contract = Contract(1, D(2020, 1, 15));
    contract.StopDate = stop;
    contract.PayModeModelEndForeCaseOnStopDate = true;
    const QStringList grid = DefaultGrid(contract);
    // Monthly periods run from January 2020 through May 2035: 15 years of 12 plus 5 is 185. The
    // last period starts before the horizon and runs a full month past it.
    ASSERT_EQ(grid.size(), 185);
    EXPECT_EQ(grid.first(), QStringLiteral("2020-01-15..2020-02-14"));
    EXPECT_EQ(grid.last(), QStringLiteral("2035-05-15..2035-06-14"));
    // The next main settlement asked for from 3 May 2024 is that same day.
    EXPECT_EQ(Text(contract.GetNextMainSettlement(D(2024, 5, 3), 1)), QStringLiteral("2024-05-03"));
  }
}

TEST_F(ContractPayModeDatesTest, TheLastPeriodEndsByTheContractsEndRules) {
  // With no rule applying, the last period runs a full month, to 28 February. A quit date applies
  // only with EndLastPeriodAtExactQuitDate, and a stop date only when the model ends on it. Here
  // the stop date of 15 February, before the quit date of 20 February, ends the period. The
  // open-end sentinel counts as no stop. A quit date before the last start leaves that period one
  // day long. A single payment runs ten years from its start, but a later stop date ends it even
  // when the model does not end on it.
  struct {
    const char* Name;
    int Ship;
    TDateTime Stop, Quit;
    bool EndAtStop, EndAtQuit;
    const char* Expected;
  } cases[] = {
      {"quit date", 1, MinDateTime, D(2025, 2, 10), false, true, "2025-02-10"},
      {"quit date not asked for", 1, MinDateTime, D(2025, 2, 10), false, false, "2025-02-28"},
      {"stop before the quit date", 1, D(2025, 2, 15), D(2025, 2, 20), true, true, "2025-02-15"},
      {"stop date of the model", 1, D(2025, 2, 15), MinDateTime, true, true, "2025-02-15"},
      {"stop date not of the model", 1, D(2025, 2, 15), MinDateTime, false, true, "2025-02-28"},
      {"open-end sentinel", 1, OpenEndStopDate, MinDateTime, true, true, "2025-02-28"},
      {"single payment", 0, MinDateTime, MinDateTime, false, true, "2035-02-01"},
      {"single payment, later stop", 0, D(2040, 1, 1), MinDateTime, false, true, "2040-01-01"},
      {"quit before the last start", 1, MinDateTime, D(2025, 1, 15), false, true, "2025-02-01"},
  };
  for (const auto& c : cases) {
    TContractPayModeContractItem& contract = Contract(c.Ship, D(2025, 1, 1));
    contract.StopDate = c.Stop;
    contract.QuitDate = c.Quit;
    contract.PayModeModelEndForeCaseOnStopDate = c.EndAtStop;
    Data.EndLastPeriodAtExactQuitDate = c.EndAtQuit;
    // Added out of order. SortAndSetupPeriods puts 1 January first and ends it on 31 January, the
    // day before the next start.
    contract.AddPeriod(D(2025, 2, 1));
    contract.AddPeriod(D(2025, 1, 1));
    contract.SortAndSetupPeriods();
    EXPECT_EQ(Grid(contract), QStringList({"2025-01-01..2025-01-31", QStringLiteral("2025-02-01..") + c.Expected}))
        << c.Name;
  }
}

TEST_F(ContractPayModeDatesTest, PeriodOfDateComparesCalendarDays) {
  TContractPayModeContractItem& contract = Contract(1, D(2025, 1, 1));
  // With no periods yet, no date has a period.
  EXPECT_EQ(contract.PeriodOfDate(D(2025, 1, 1), false), nullptr);
  contract.StopDate = D(2025, 3, 31);
  contract.PayModeModelEndForeCaseOnStopDate = true;
  contract.PayModeModelUseMainSettlement = false;
  ASSERT_EQ(DefaultGrid(contract).size(), 3);
  TContractPayModePeriodItem* first = contract.GetPeriod(0);
  TContractPayModePeriodItem* last = contract.GetPeriod(2);
  // Exact look-ups find a period only when the date's calendar day lies inside it, whatever the
  // time of day. Inexact ones map dates before the grid to the first period and dates after it to
  // the last.
  struct {
    TDateTime Date;
    TContractPayModePeriodItem* Exact;
    TContractPayModePeriodItem* NotExact;
  } cases[] = {
      {D(2024, 12, 31), nullptr, first},
      {MinDateTime, nullptr, first},
      {MaxDateTime, nullptr, last},
      {D(2025, 1, 31) + 14.0 / 24, first, first},
      {D(2025, 3, 31) + 14.0 / 24, last, last},
      {D(2025, 2, 1), contract.GetPeriod(1), contract.GetPeriod(1)},
      {D(2025, 4, 1), nullptr, last},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(contract.PeriodOfDate(c.Date, true), c.Exact) << Text(c.Date).toStdString();
    EXPECT_EQ(contract.PeriodOfDate(c.Date, false), c.NotExact) << Text(c.Date).toStdString();
  }
  // Without creating, PeriodByDate matches only a period's start day, at any time of day; 2
  // February is no start.
  EXPECT_EQ(contract.PeriodByDate(D(2025, 2, 1) + 0.25, false), contract.GetPeriod(1));
  EXPECT_EQ(contract.PeriodByDate(D(2025, 2, 2), false), nullptr);
  // Asked to create, it adds a period marked as an exception at that date, making four.
  EXPECT_TRUE(contract.PeriodByDate(D(2025, 2, 2), true)->IsException);
  EXPECT_EQ(contract.PeriodCount(), 4);
}

TEST_F(ContractPayModeDatesTest, ColumnNamesOfThePeriodTable) {
  // Amount columns number their parts from 2: index 0 is 2, 4 is 6 and 19 is 21. The kind picks
  // the prefix, and a kind with no prefix leaves only the number.
  EXPECT_EQ(TData::GetContractAmountPartFieldName(0, apvNetto), QStringLiteral("contractamount2"));
  EXPECT_EQ(TData::GetContractAmountPartFieldName(19, apvComPremium), QStringLiteral("contractamountcom21"));
  EXPECT_EQ(TData::GetContractAmountPartFieldName(4, apvGross), QStringLiteral("contractamountgross6"));
  EXPECT_EQ(TData::GetContractAmountPartFieldName(4, 3), QStringLiteral("6"));
  // Commission rates use the same numbering, but a kind without a prefix gives an empty name.
  EXPECT_EQ(TData::GetContractComRatePartPartFieldName(0, ccvRateAcquisition), QStringLiteral("commissionrate2"));
  EXPECT_EQ(TData::GetContractComRatePartPartFieldName(19, ccvRateRecurring), QStringLiteral("commissionraterecurring21"));
  EXPECT_EQ(TData::GetContractComRatePartPartFieldName(0, 2), QString());
  // Old amounts have a prefix only for the net kind.
  EXPECT_EQ(TData::GetContractOldAmountPartFieldName(1, apvNetto), QStringLiteral("oldcontractamount3"));
  EXPECT_EQ(TData::GetContractOldAmountPartFieldName(1, apvGross), QStringLiteral("3"));
}

TEST_F(ContractPayModeDatesTest, MasksOfRowsSavedBeforeMasksExistedAreRebuilt) {
  TContractPayModePeriodItem& period = *Contract(1, D(2025, 1, 1)).AddPeriod(D(2025, 1, 1));
  // A zero mask marks a row saved before masks existed; used fields are then read from the stored
  // values.
  period.UsedAmountFieldsMask = 0;
  period.RealContractAmountPart(0).Values[apvNetto] = 12.5;
  // Field 2 is part 0, whose net amount is set.
  EXPECT_TRUE(period.GetAmountFieldUsed(2));
  EXPECT_FALSE(period.GetAmountFieldUsed(1));
  EXPECT_TRUE(period.GetAmountFieldUsed(22));  // no field: counts as entered until the mask is kept
  period.InvalidateAmountFieldMask();
  // Rebuilt from the values: bit 3 for field 2, with bit 0 set alongside. Field n uses bit n + 1,
  // as field 21 below sets bit 22.
  EXPECT_EQ(period.UsedAmountFieldsMask, 0b1001);
  EXPECT_FALSE(period.GetAmountFieldUsed(22));
  // A field number outside 1 to 21 never shifts a mask.
  for (int field : {0, 22, 63, 64, -1}) {
    period.SetAmountFieldUsed(field, true);
    period.SetCommissionAmountFieldUsed(field, true);
  }
  EXPECT_EQ(period.UsedAmountFieldsMask, 0b1001);
  // The commission mask is still 1 after these out-of-range calls.
  EXPECT_EQ(period.UsedCommissionAmountFieldsMask, 1);
  period.SetAmountFieldUsed(21, true);
  EXPECT_EQ(period.UsedAmountFieldsMask, 0b1001 | (qint64(1) << 22));
}

}  // namespace
