// The calculator base: normalised contract numbers and the contract searches over contract infos.
#include "plugins/src/shared/_ContractNumberIndex.h"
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

// The expectations: each character but an ASCII letter or digit is dropped and the rest is
// upper-cased. Input made only of separators, or empty input, gives an empty number, and non-ASCII
// input is dropped, leaving "9Z".
TEST(CustomNWMCalculatorTest, ContractNumbersKeepOnlyAsciiLettersAndDigitsInUpperCase) {
  const struct {
    const char* In;
    const char* Out;
  } cases[] = {{"ab-12/3 x", "AB123X"}, {"12-345/A", "12345A"}, {" - / ", ""}, {"", ""}, {"\xc3\xa4\xc3\x9f" "9z", "9Z"}};
  for (const auto& c : cases)
    EXPECT_EQ(TCustomNWMCalculator::GetNativeContractNo(QString::fromUtf8(c.In)), QLatin1String(c.Out)) << c.In;
  // An empty record type yields the given default, and a non-empty one comes back unchanged, as
  // "x" shows.
  EXPECT_EQ(TCustomNWMCalculator::ReFormatPayrecordType({}, QStringLiteral("none")), QStringLiteral("none"));
  EXPECT_EQ(TCustomNWMCalculator::ReFormatPayrecordType(QStringLiteral("x"), QStringLiteral("none")), QStringLiteral("x"));
}

class ContractSearchTest : public ::testing::Test {
protected:
  // Sets the fields the searches read: proposal number, customer, society, start date and product
  // type. The start date defaults to 0 and the product type to 1.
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
  // Reorders the arguments for SearchContractItem and gives back the found contract's DBID, or -1
  // when nothing is found; no test contract uses -1.
  qint64 Search(const QString& ANumber, qint64 ACustomer, qint64 ASociety, bool AIgnoreSociety = false,
                bool AIgnoreCustomer = false, const TSortedIntegerList* ACustomers = nullptr) {
    IntfPtr<IContracInfoItem> item = TCustomNWMCalculator::SearchContractItem(ANumber, ACustomers, ACustomer, ASociety,
                                                                            FList.get(), AIgnoreSociety, AIgnoreCustomer);
    return item ? item->Get_DBID() : -1;
  }
  // Google Test builds a new fixture for each test, so every test starts with an empty list.
  IntfPtr<TContractInfos> FList{NewInterfaced<TContractInfos>(std::make_shared<TNoServices>(), 1, -1, 0, 0)};
};

// "12-345/A" normalises to 12345A, as do contract 2's number "12345a" and contract 3's proposal
// "12 345 A". Customer 5 then picks 2 and customer 6 picks 3, and society 8 fits neither unless
// the society is ignored. An empty number fits contract 4, whose "--" normalises to empty, but
// only for its customer 7.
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
  // Without a list there is no result, even when both customer and society are ignored.
  EXPECT_FALSE(TCustomNWMCalculator::SearchContractItem(QStringLiteral("1"), nullptr, 1, 1, nullptr, true, true));
}

// A commission line's number never picks one of two contracts that merely normalise alike: the number
// written as reported (contract or proposal number, letter case aside) wins, else the line is ambiguous. The tests of
// customer and society come first; the contracts the caller may not see take part in the choice unnamed (counted
// hidden), so a caller who sees fewer contracts never gets a match the others would not get.
TEST_F(ContractSearchTest, FindPrefersTheExactNumberAndNeverGuesses) {
  Add(1, QStringLiteral("X-1-11"), QString(), 5, 9);
  Add(2, QStringLiteral("X-11-1"), QString(), 6, 9);
  Add(3, QStringLiteral("Y-12"), QString(), 5, 9);
  Add(4, QStringLiteral("Y1-2"), QString(), 6, 9);
  Add(5, QStringLiteral("Z7"), QStringLiteral("P-7"), 5, 9);
  Add(6, QStringLiteral("P7"), QString(), 6, 9);
  Add(7, QStringLiteral("W-1"), QString(), 5, 9);
  Add(8, QStringLiteral("W1"), QString(), 6, 8);
  const struct {
    const char* Number;
    qint64 Customer, Society;
    bool IgnoreSociety, IgnoreCustomer;
    QList<qint64> Sees;  // the contracts the caller sees; empty: every one
    qint64 Expected;     // -1: none
    // The fitting contracts the caller sees, named because no single one could be chosen.
    QList<qint64> Ambiguous;
    // How many fitting contracts the filter hid; they block a choice without being named.
    int Hidden;
  } cases[] = {
      {"X-11-1", -1, 9, false, true, {}, 2, {}, 0},
      {" X-1-11 ", -1, 9, false, true, {}, 1, {}, 0},
      {"x111", -1, 9, false, true, {}, -1, {1, 2}, 0},
      {"X-111", -1, 9, false, true, {}, -1, {1, 2}, 0},
      {"x111", 6, 9, false, false, {}, 2, {}, 0},
      {"Y12", -1, 9, false, true, {}, -1, {3, 4}, 0},
      {"P-7", -1, 9, false, true, {}, 5, {}, 0},
      {"p7", -1, 9, false, true, {}, 6, {}, 0},
      {"p 7", -1, 9, false, true, {}, -1, {5, 6}, 0},
      {"W1", -1, 9, false, true, {}, 7, {}, 0},
      {"W1", -1, 9, true, true, {}, 8, {}, 0},
      {"w-1", -1, 9, true, true, {}, 7, {}, 0},
      {"w 1", -1, 9, true, true, {}, -1, {7, 8}, 0},
      {"x111", -1, 9, false, true, {1, 2, 3, 4}, -1, {1, 2}, 0},
      {"W-1", -1, 9, false, true, {1, 2, 3, 4}, -1, {}, 1},
      {"Q1", -1, 9, true, true, {}, -1, {}, 0},
      // The caller sees X-11-1 only: "x111" fits the hidden X-1-11 alike, the exact numbers decide.
      {"x111", -1, 9, false, true, {2}, -1, {2}, 1},
      {"X-11-1", -1, 9, false, true, {2}, 2, {}, 0},
      {"X-1-11", -1, 9, false, true, {2}, -1, {}, 1},
      {"x111", 6, 9, false, false, {2}, 2, {}, 0},
      {"x111", -1, 9, false, true, {3}, -1, {}, 2},
  };
  // A new index per case, so one case's filter never reaches the next.
  for (const auto& c : cases) {
    TContractNumberIndex visible(FList.get());
    // With no filter set, every contract is visible.
    if (!c.Sees.isEmpty())
      visible.SetContractFilter([&](qint64 AID) { return c.Sees.contains(AID); });
    const TContractMatch match = visible.Find(QLatin1String(c.Number), nullptr, c.Customer, c.Society, c.IgnoreSociety, c.IgnoreCustomer);
    EXPECT_EQ(match.Item ? match.Item->Get_DBID() : -1, c.Expected) << c.Number;
    QList<qint64> ambiguous;
    for (const IntfPtr<IContracInfoItem>& item : match.Ambiguous)
      ambiguous << item->Get_DBID();
    EXPECT_EQ(ambiguous, c.Ambiguous) << c.Number;
    EXPECT_EQ(match.Hidden, c.Hidden) << c.Number;
    // Fits() should hold exactly when something fitted: a chosen contract, named rivals or hidden
    // ones. Take "x111": X-1-11 and X-11-1 both normalise to X111 and neither is written that way,
    // so they are ambiguous {1, 2}. With customer 6 only contract 2 passes, and it is chosen.
    EXPECT_EQ(match.Fits(), c.Expected > 0 || !c.Ambiguous.isEmpty() || c.Hidden > 0) << c.Number;
  }
}

// A line without number goes to its customer's contract that starts on the latest day; two or more
// starting that day leave it open, naming them. A contract the caller may not see takes part unnamed: an
// older visible contract is never taken in place of a later hidden one.
TEST_F(ContractSearchTest, WithoutANumberTheLatestDayDecidesAndNeverGuesses) {
  // Start dates are days with a fraction: 300, 300.25 and 300.5 share a day, while 250.9 and 251.1
  // fall on different days.
  Add(1, QStringLiteral("a"), QString(), 5, 9, 100, 1);
  Add(2, QStringLiteral("b"), QString(), 5, 9, 300, 2);
  Add(3, QStringLiteral("c"), QString(), 5, 8, 200, 1);
  Add(4, QStringLiteral("d"), QString(), 6, 9, 900, 1);
  Add(5, QStringLiteral("e"), QString(), 5, 9, 300.5, 2);  // the same day as 2
  Add(6, QStringLiteral("f"), QString(), 5, 9, 300.25, 3);
  Add(7, QStringLiteral("g"), QString(), 5, 7, 250.9, 1);
  Add(8, QStringLiteral("h"), QString(), 5, 7, 251.1, 1);  // less than a day after 7, yet the next day
  const struct {
    qint64 ProductType, Society;
    QList<qint64> Sees;  // empty: every contract
    qint64 Expected;
    QList<qint64> Ambiguous;
    int Hidden;
  } cases[] = {
      {0, 0, {}, -1, {2, 5, 6}, 0},
      {2, 0, {}, -1, {2, 5}, 0},
      {1, 0, {}, 8, {}, 0},
      {1, 9, {}, 1, {}, 0},
      {1, 8, {}, 3, {}, 0},
      {4, 0, {}, -1, {}, 0},
      {0, 0, {1, 2, 3, 4}, -1, {2}, 2},
      {2, 0, {5}, -1, {5}, 1},
      {1, 0, {1, 3, 7}, -1, {}, 1},
      {1, 7, {7, 8}, 8, {}, 0},
  };
  for (const auto& c : cases) {
    TContractNumberIndex index(FList.get());
    if (!c.Sees.isEmpty())
      index.SetContractFilter([&](qint64 AID) { return c.Sees.contains(AID); });
    // Always customer 5. Going by this data, product type 0 and society 0 restrict nothing. For
    // type 1, contracts 1, 3, 7 and 8 start on days 100, 200, 250 and 251, so 8 wins. For type 0,
    // contracts 2, 5 and 6 share day 300 and are named.
    const TContractMatch match = index.FindLatest(nullptr, 5, c.Society, c.ProductType);
    // The trace names the case by product type, society and the number of visible contracts.
    const std::string trace = std::to_string(c.ProductType) + "/" + std::to_string(c.Society) + "/" + std::to_string(c.Sees.size());
    EXPECT_EQ(match.Item ? match.Item->Get_DBID() : -1, c.Expected) << trace;
    QList<qint64> ambiguous;
    for (const IntfPtr<IContracInfoItem>& item : match.Ambiguous)
      ambiguous << item->Get_DBID();
    EXPECT_EQ(ambiguous, c.Ambiguous) << trace;
    EXPECT_EQ(match.Hidden, c.Hidden) << trace;
  }
  TSortedIntegerList customers;
  customers.Add(6);
  // With customer -1 the customer list decides, and contract 4 is customer 6's only contract.
  EXPECT_EQ(TContractNumberIndex(FList.get()).FindLatest(&customers, -1, 0, 0).Item->Get_DBID(), 4) << "a list of customers";
}

// The same data without contract 6, searched through the calculator's own entry point, which
// returns a single contract or none.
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
  // Contracts 2 and 5 start on day 300, yet this search returns 2 rather than leaving the choice
  // open.
  EXPECT_EQ(search(0, 0), 2);
  // Among type-1 contracts, 3 starts latest at 200; a society of 9 narrows the choice to 1.
  EXPECT_EQ(search(1, 0), 3);
  EXPECT_EQ(search(1, 9), 1);
  // No contract added here has product type 3.
  EXPECT_EQ(search(3, 0), -1);
  // The filter hides 2 and 5, so the latest visible contract is 3, which starts at 200 and beats 1
  // at 100.
  const IntfPtr<IContracInfoItem> visible = TCustomNWMCalculator::SearchContractItemWithoutNumber(
      nullptr, 5, 0, 0, FList.get(), [](qint64 AID) { return AID != 2 && AID != 5; });
  EXPECT_EQ(visible ? visible->Get_DBID() : -1, 3) << "the latest the caller may see";
}

}  // namespace
