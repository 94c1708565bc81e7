// The parts of proportional back-bookings that need no run: group bookings and grouped provisions.
#include "plugins/src/generalcalc/_ProportionallyBookings.h"

#include <gtest/gtest.h>

namespace {

// Group bookings of one person, account type, pay record type and flags add their amounts and keep the
// larger volume by value (for negative volumes the one nearer 0); the first text, percent and mode stay.
TEST(BookingGroupList, AddsMatchingBookingsAndKeepsTheLargerVolume) {
  TBookingGroupList list;
  list.AddBooking(1, 5, 11, sbmEV, true, false, false, -10, -300, QStringLiteral("first"), 50, pbmAmountOfBooking);
  list.AddBooking(1, 5, 11, sbmUV, true, false, false, -5, -100, QStringLiteral("second"), 20, pbmTotal);
  list.AddBooking(1, 5, 11, sbmEV, false, true, false, -1, 7, QStringLiteral("other flags"), 0, pbmTotal);
  ASSERT_EQ(list.Count(), 2);
  const TBookingGroupItem& item = list.Items(0);
  EXPECT_DOUBLE_EQ(item.FAmount, -15);
  EXPECT_DOUBLE_EQ(item.FVolume, -100);
  EXPECT_EQ(item.FStructBookingMode, sbmBoth);
  EXPECT_EQ(item.FPmtDescr, QStringLiteral("first"));
  EXPECT_DOUBLE_EQ(item.FPercentPersonOwn, 50);
  EXPECT_EQ(item.FPropBackBookMode, pbmAmountOfBooking);
  EXPECT_EQ(list.IndexOf(1, 5, 11, false, true, false), 1);
  EXPECT_EQ(list.IndexOf(1, 5, 11, false, false, false), -1);
}

// A grouped booking's factor and percent from the sums its grouped read gives.
TEST(GroupedProvision, WeighsByAmountCountingFactorZeroAsOne) {
  const struct {
    const char* Name;
    double Amount, AmountFactor, AmountPercent, FactorSum;
    qint64 FactorSet;
    double PercentSum;
    qint64 Rows;
    double Factor, Percent;
  } cases[] = {
      {"two factors of 1 scale by 1", 20, 20, 0, 2, 2, 0, 2, 1, 0},
      {"percents weighted by amount", 106, 106, 76 * 8 + 30 * 3, 2, 0, 11, 2, 0, (76 * 8 + 30 * 3) / 106.0},
      {"a factor of 0 counts as 1 beside others", 100, 50 * 1 + 50 * 2, 0, 3, 1, 0, 2, 1.5, 0},
      {"amounts summing to 0: plain means", 0, 0, 0, 3, 1, 12, 2, 1.5, 6},
      {"no row", 0, 0, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TGroupedProvision p =
        GroupedProvision(c.Amount, c.AmountFactor, c.AmountPercent, c.FactorSum, c.FactorSet, c.PercentSum, c.Rows);
    EXPECT_NEAR(p.Factor, c.Factor, 1e-12);
    EXPECT_NEAR(p.Percent, c.Percent, 1e-12);
  }
}

}  // namespace
