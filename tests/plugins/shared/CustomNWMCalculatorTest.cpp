// The calculator base: normalised contract numbers and the contract searches over contract infos.
#include "plugins/src/shared/_CustomNWMCalculator.h"

#include "plugins/src/persons/_ContractInfos.h"

#include <gtest/gtest.h>

namespace {

class TNoServices : public IContractInfoServices {
public:
  bool ConvertCurrency(qint64, qint64, double&, double&, qint64) override { return false; }
  QString LastConversionError() override { return {}; }
  QString CurrencyText(qint64) override { return {}; }
  double MaxFull(qint64, TDateTime) override { return 0; }
  void WriteError(const QString&) override {}
};

TEST(CustomNWMCalculatorTest, ContractNumbersKeepOnlyAsciiLettersAndDigitsInUpperCase) {
  const struct {
    const char* In;
    const char* Out;
  } cases[] = {{"ab-12/3 x", "AB123X"}, {"12-345/A", "12345A"}, {" - / ", ""}, {"", ""}, {"\xc3\xa4\xc3\x9f" "9z", "9Z"}};
  for (const auto& c : cases)
    EXPECT_EQ(TCustomNWMCalculator::GetNativeContractNo(QString::fromUtf8(c.In)), QLatin1String(c.Out)) << c.In;
  EXPECT_EQ(TCustomNWMCalculator::ReFormatPayrecordType({}, QStringLiteral("none")), QStringLiteral("none"));
  EXPECT_EQ(TCustomNWMCalculator::ReFormatPayrecordType(QStringLiteral("x"), QStringLiteral("none")), QStringLiteral("x"));
}

class ContractSearchTest : public ::testing::Test {
protected:
  TContractInfo* Add(qint64 AID, const QString& ANumber, const QString& AProposal, qint64 ACustomer, qint64 ASociety,
                     TDateTime AStart = 0, qint64 AProductType = 1) {
    TContractInfo* item = FList->Add(AID, 0, 0, 1, ANumber, 1);
    item->FProposalNumber = AProposal;
    item->FCustomerDBID = ACustomer;
    item->FSocietyID = ASociety;
    item->FStartDate = AStart;
    item->FProductTypeDBID = AProductType;
    return item;
  }
  qint64 Search(const QString& ANumber, qint64 ACustomer, qint64 ASociety, bool AIgnoreSociety = false,
                bool AIgnoreCustomer = false, const TSortedIntegerList* ACustomers = nullptr) {
    IntfPtr<IContracInfoItem> item = TCustomNWMCalculator::SearchContractItem(ANumber, ACustomers, ACustomer, ASociety,
                                                                            FList.get(), AIgnoreSociety, AIgnoreCustomer);
    return item ? item->Get_DBID() : -1;
  }
  IntfPtr<TContractInfos> FList{NewInterfaced<TContractInfos>(std::make_shared<TNoServices>(), 1, -1, 0, 0)};
};

TEST_F(ContractSearchTest, FindsByNormalisedNumberOrProposalNumber) {
  Add(1, QStringLiteral("other"), QStringLiteral("P1"), 5, 9);
  Add(2, QStringLiteral("12345a"), QStringLiteral("P2"), 5, 9);
  Add(3, QStringLiteral("zzz"), QStringLiteral("12 345 A"), 6, 9);
  Add(4, QStringLiteral("--"), QString(), 7, 9);
  Add(5, QStringLiteral("X1"), QStringLiteral("P5"), 8, 4);
  TSortedIntegerList customers;
  customers.Add(6);
  const struct {
    const char* Number;
    qint64 Customer, Society;
    bool IgnoreSociety, IgnoreCustomer;
    const TSortedIntegerList* Customers;
    qint64 Expected;
  } cases[] = {
      {"12-345/A", 5, 9, false, false, nullptr, 2},
      {"12-345/A", 6, 9, false, false, nullptr, 3},
      {"12-345/A", -1, 9, false, false, &customers, 3},
      {"12-345/A", 5, 8, false, false, nullptr, -1},
      {"12-345/A", 5, 8, true, false, nullptr, 2},
      {"12-345/A", 99, 9, false, true, nullptr, 2},
      {"", 7, 9, false, false, nullptr, 4},
      {"/ -", 7, 9, false, false, nullptr, 4},
      {"", 5, 9, false, false, nullptr, -1},
      {"x1", 8, 4, false, false, nullptr, 5},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Search(QLatin1String(c.Number), c.Customer, c.Society, c.IgnoreSociety, c.IgnoreCustomer, c.Customers),
              c.Expected)
        << c.Number << " " << c.Customer;
  EXPECT_FALSE(TCustomNWMCalculator::SearchContractItem(QStringLiteral("1"), nullptr, 1, 1, nullptr, true, true));
}

TEST_F(ContractSearchTest, WithoutANumberTheCustomersLatestContractWins) {
  Add(1, QStringLiteral("a"), QString(), 5, 9, 100, 1);
  Add(2, QStringLiteral("b"), QString(), 5, 9, 300, 2);
  Add(3, QStringLiteral("c"), QString(), 5, 8, 200, 1);
  Add(4, QStringLiteral("d"), QString(), 6, 9, 900, 1);
  Add(5, QStringLiteral("e"), QString(), 5, 9, 300.5, 2);  // less than a day after 2: not later
  const auto search = [&](qint64 AProductType, qint64 ASociety) {
    IntfPtr<IContracInfoItem> item =
        TCustomNWMCalculator::SearchContractItemWithoutNumber(nullptr, 5, ASociety, AProductType, FList.get());
    return item ? item->Get_DBID() : -1;
  };
  EXPECT_EQ(search(0, 0), 2);
  EXPECT_EQ(search(1, 0), 3);
  EXPECT_EQ(search(1, 9), 1);
  EXPECT_EQ(search(3, 0), -1);
}

}  // namespace
