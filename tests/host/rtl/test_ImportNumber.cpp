// Numbers of imported files: the decimal separator is the last of "." and ",", a lone comma before three
// digits is ambiguous, and a column that keeps the cent takes no third decimal.
#include "host/rtl/ImportNumber.h"

#include "host/rtl/Exceptions.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(ImportNumber, ReadsEitherSeparatorAndRefusesWhatIsAmbiguous)
{
  using F = TImportNumberFault;
  const struct {
    const char* Text;
    int Decimals;
    F Fault;
    double Value;
  } cases[] = {
    {"1500", -1, F::None, 1500},        {" 12,5 ", -1, F::None, 12.5},       {"1.500,25", -1, F::None, 1500.25},
    {"1,500.25", -1, F::None, 1500.25}, {"1.500", -1, F::None, 1.5},         {"1,5000", -1, F::None, 1.5},
    {"-0,75", -1, F::None, -0.75},      {"1e3", -1, F::None, 1000},          {"1,500", -1, F::Ambiguous, 0},
    {"-1,500", -1, F::Ambiguous, 0},    {"+1,105", -1, F::Ambiguous, 0},     {"1,500,000", -1, F::NotANumber, 0},
    {"25O", -1, F::NotANumber, 0},      {"", -1, F::NotANumber, 0},          {"1 500", -1, F::NotANumber, 0},
    // The decimals a column keeps: trailing zeros do not count, an exponent moves the point.
    {"70.005", 2, F::TooManyDecimals, 0}, {"1.070,005", 2, F::TooManyDecimals, 0}, {"70.000", 2, F::None, 70},
    {"70.01", 2, F::None, 70.01},       {"7.00005e2", 2, F::TooManyDecimals, 0}, {"7.005e2", 2, F::None, 700.5},
    {"1.5e-3", 2, F::TooManyDecimals, 0}, {"70.005", -1, F::None, 70.005},   {"70.5", 0, F::TooManyDecimals, 0},
  };
  for (const auto& c : cases) {
    double value = 0;
    EXPECT_EQ(ReadImportNumber(QString::fromLatin1(c.Text), value, c.Decimals), c.Fault) << c.Text;
    EXPECT_DOUBLE_EQ(value, c.Value) << c.Text;
  }
  double value = 0;
  EXPECT_EQ(ReadImportNumber(QStringLiteral("NaN"), value), F::None);
  EXPECT_TRUE(std::isnan(value)) << "a value no amount is left to the amount's check";
  try {
    ImportNumber(QStringLiteral("1,500"));
    ADD_FAILURE() << "read";
  } catch (const EConvertError& e) {
    EXPECT_TRUE(e.Message().startsWith(QStringLiteral("\"1,500\" is ambiguous"))) << e.Message().toStdString();
  }
  EXPECT_EQ(ImportNumberFaultText(F::TooManyDecimals, QStringLiteral(" 70.005 "), 2), QStringLiteral("'70.005' has more decimals than the 2 its field keeps"));
}
