// Contract-info lists over fake engine services: late reads, totals per currency, and items and
// totals that outlive their list.
#include "plugins/src/persons/_ContractInfos.h"

#include "host/rtl/Exceptions.h"

#include <gtest/gtest.h>

namespace {

// Currency 1 is the target; currency 2 converts at 0.5; any other fails.
class TFakeServices : public IContractInfoServices {
public:
  bool ConvertCurrency(qint64 AFrom, qint64 ATo, double& AAmount, double& AExRate, qint64) override {
    // Counts every call, same-currency ones included, so a test can see whether an amount was sent
    // to conversion at all.
    ++Conversions;
    // Same currency: rate 1 and the amount unchanged.
    if (AFrom == ATo) {
      AExRate = 1;
      return true;
    }
    // Currency 2 into 1 halves the amount: 80 becomes 40.
    if (AFrom == 2 && ATo == 1) {
      AExRate = 0.5;
      AAmount *= AExRate;
      return true;
    }
    // Any other pair fails and leaves the amount and rate as they were, so an item in currency 3
    // keeps its 30.
    return false;
  }
  QString LastConversionError() override { return QStringLiteral("no rate"); }
  QString CurrencyText(qint64 ACurrencyDBID) override { return QStringLiteral("CUR%1").arg(ACurrencyDBID); }
  // Only contract 7 has a booked max-full of 70; every other contract answers 0.
  double MaxFull(qint64 AContractDBID, TDateTime) override { return AContractDBID == 7 ? 70 : 0; }
  // Keeps every message, so a test can count how often an item logged.
  void WriteError(const QString& AMsg) override { Errors.append(AMsg); }

  int Conversions = 0;
  QStringList Errors;
};

class ContractInfosTest : public ::testing::Test {
protected:
  IntfPtr<TContractInfos> NewList() { return IntfPtr<TContractInfos>(NewInterfaced<TContractInfos>(FServices, 1, -1, 0, 10)); }
  // Shared by every list a test makes, so items and totals that outlive their list still reach the
  // same fake services and counters.
  std::shared_ptr<TFakeServices> FServices = std::make_shared<TFakeServices>();
};

TEST_F(ContractInfosTest, AnEmptyListHasZeroTotals) {
  IntfPtr<TContractInfos> list = NewList();
  EXPECT_EQ(list->Get_TotalSum(false), 0.0);
  EXPECT_EQ(list->Get_TotalSum(true), 0.0);
  EXPECT_EQ(list->Get_TotalShares(), 0.0);
  EXPECT_EQ(list->Get_TotalCount(), 0);
  // A currency not in the list answers an empty total of 0 and, per the next line, adds that total
  // to the list.
  EXPECT_EQ(list->Get_TotalByCurr(5)->Get_Amount(), 0.0);
  EXPECT_EQ(list->Get_TotalCount(), 1) << "asking for a currency adds its empty total";
  EXPECT_THROW(list->Get_Item(0), EListError);
}

TEST_F(ContractInfosTest, TotalsComeInFirstOccurrenceOrderWithSharesUnconverted) {
  IntfPtr<TContractInfos> list = NewList();
  // The third argument is the shares (3 + 1 + 2 = 6 below). Currency 2 holds 100 + 20 = 120, which
  // converts at 0.5 to 60, plus currency 1's 40 gives 100; with true, A's 100 counts twice (last
  // argument 2.0): (200 + 20) × 0.5 + 40 = 150.
  list->Add(1, 100, 3, 2, QStringLiteral("A"), 2.0);
  list->Add(2, 40, 1, 1, QStringLiteral("B"), 1.0);
  list->Add(3, 20, 2, 2, QStringLiteral("A"), 1.0);
  EXPECT_EQ(list->Get_TotalSum(false), 60.0 + 40.0);
  EXPECT_EQ(list->Get_TotalSum(true), (200.0 + 20.0) * 0.5 + 40.0);
  EXPECT_EQ(list->Get_TotalShares(), 6.0);
  ASSERT_EQ(list->Get_TotalCount(), 2);
  // Currency 2 comes first because the first item added uses it.
  EXPECT_EQ(list->Get_Total(0)->Get_CurrencyDBID(), 2);
  EXPECT_EQ(list->Get_Total(0)->Get_Amount(), 120.0);
  EXPECT_EQ(list->Get_Total(0)->Get_ExchangedAmount(), 60.0);
  EXPECT_EQ(list->Get_ItemByName(QStringLiteral("A"))->Get_DBID(), 1) << "the first of two equal numbers";
  // Name lookup is exact and case-sensitive; an unknown name or DBID gives a null item.
  EXPECT_FALSE(list->Get_ItemByName(QStringLiteral("a")));
  EXPECT_FALSE(list->Get_ItemByDBID(9));
}

TEST_F(ContractInfosTest, LateReadsConvertOnceAndFallBackToTheOriginalAmount) {
  IntfPtr<TContractInfos> list = NewList();
  TContractInfo* zero = list->Add(1, 0, 0, 2, QStringLiteral("Z"), 1);
  TContractInfo* half = list->Add(2, 80, 0, 2, QStringLiteral("H"), 1);
  TContractInfo* maxFull = list->Add(7, 5, 0, 1, QStringLiteral("M"), 1);
  EXPECT_EQ(zero->Get_Amount(), 0.0);
  // The zero amount is returned as 0 without a conversion call.
  EXPECT_EQ(FServices->Conversions, 0) << "an amount of 0 is not converted";
  // The first read converts 80 in currency 2 at 0.5 to 40 and keeps the rate.
  EXPECT_EQ(half->Get_Amount(), 40.0);
  EXPECT_EQ(half->Get_ExRate(), 0.5);
  EXPECT_EQ(half->Get_MaxFull(), 80.0) << "no max-full booked: the original amount";
  EXPECT_EQ(half->Get_NewMaxFull(), 80.0);
  // Contract 7's booked 70 comes from the services, not from its amount of 5.
  EXPECT_EQ(maxFull->Get_MaxFull(), 70.0);
  half->Set_NewAmount(0);
  // A new amount of 0 falls back to the original 80, not to the converted 40.
  EXPECT_EQ(half->Get_NewAmount(), 80.0);
}

TEST_F(ContractInfosTest, AFailedConversionIsLoggedOncePerItemAndTotalsRaise) {
  IntfPtr<TContractInfos> list = NewList();
  // Currency 3 has no rate into currency 1, so every conversion of this item fails.
  TContractInfo* item = list->Add(1, 30, 0, 3, QStringLiteral("X-1"), 1);
  item->Get_Amount();
  item->Get_Amount();
  // Two reads, but only one logged error for the item.
  ASSERT_EQ(FServices->Errors.size(), 1);
  EXPECT_EQ(FServices->Errors[0],
            QStringLiteral("Contract X-1: the amount could not be converted from CUR3 to CUR1: no rate"));
  EXPECT_EQ(item->Get_Amount(), 30.0) << "left as the conversion left it";
  // The total does not log: it raises with the services' own error text.
  try {
    list->Get_TotalSum(false);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("no rate"));
  }
}

TEST_F(ContractInfosTest, ItemsKeepTheirNumbersAndTheValuesSetOnThemAfterTheListIsGone) {
  IntfPtr<IContracInfoItem> first;
  IntfPtr<IContracInfoItem> second;
  {
    IntfPtr<TContractInfos> list = NewList();
    list->Add(1, 10, 0, 1, QStringLiteral("K-\u00e4-1"), 1);
    list->Add(2, 20, 4, 1, QString(), 1);
    list->Add(3, 30, 0, 1, QStringLiteral("K-3"), 1);
    // Lookups after Squeeze still find the non-ASCII name and the empty name.
    list->Squeeze();
    first = list->Get_ItemByName(QStringLiteral("K-\u00e4-1"));
    second = list->Get_ItemByName(QString());
    EXPECT_EQ(list->Get_ItemByName(QStringLiteral("K-3"))->Get_DBID(), 3);
    // "K-" begins two names but matches neither: names must match in full.
    EXPECT_FALSE(list->Get_ItemByName(QStringLiteral("K-")));
  }
  // The IntfPtr handles keep both items alive after the list has gone out of scope.
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->Get_ContractName(), QStringLiteral("K-\u00e4-1"));
  EXPECT_EQ(second->Get_DBID(), 2);
  EXPECT_EQ(second->Get_ContractName(), QString());
  EXPECT_EQ(second->Get_Shares(), 4.0);
  // What a fresh item answers, and what it answers once set (a value set to its default included).
  EXPECT_EQ(first->Get_HandlerDBID(), -1);
  EXPECT_EQ(first->Get_WinPercent(), 0.0);
  EXPECT_EQ(first->Get_NewMaxFullDifference(), 0.0);
  // Setting the default -1 explicitly still reads back as -1.
  first->Set_HandlerDBID(-1);
  first->Set_NewMaxFullDifference(2.5);
  EXPECT_EQ(first->Get_HandlerDBID(), -1);
  first->Set_HandlerDBID(44);
  first->Set_NewAmount(12);
  first->Set_NewMaxFull(15);
  EXPECT_EQ(first->Get_HandlerDBID(), 44);
  EXPECT_EQ(first->Get_NewAmount(), 12.0);
  EXPECT_EQ(first->Get_NewMaxFull(), 15.0);
  EXPECT_EQ(first->Get_NewMaxFullDifference(), 2.5);
  first->Set_HandlerDBID(-1);
  EXPECT_EQ(first->Get_HandlerDBID(), -1);
  EXPECT_EQ(second->Get_HandlerDBID(), -1) << "values set on one item stay on it";
  // The second item's new amount is unset and falls back to its original 20.
  EXPECT_EQ(second->Get_NewAmount(), 20.0);
}

TEST_F(ContractInfosTest, ItemsAndTotalsHandedOutOutliveRecalculationAndTheList) {
  IntfPtr<IContracInfoItem> item;
  IntfPtr<IContractInfoTotal> total;
  {
    IntfPtr<TContractInfos> list = NewList();
    list->Add(1, 100, 0, 2, QStringLiteral("A"), 1);
    list->Get_TotalSum(false);
    total = list->Get_Total(0);
    item = list->Get_Item(0);
    // A second item and a second calculation after the total and the item have been handed out.
    list->Add(2, 10, 0, 2, QStringLiteral("B"), 1);
    list->Get_TotalSum(false);
    EXPECT_EQ(list->Get_Total(0)->Get_Amount(), 110.0);
  }
  // The handle taken before the recalculation is a separate total: the list's total now reads 110,
  // while the handle still reads 100.
  EXPECT_EQ(total->Get_Amount(), 100.0) << "the earlier total keeps its values";
  // 100 in currency 2 still converts to 50 through the shared services.
  EXPECT_EQ(item->Get_Amount(), 50.0) << "the item still converts after its list is gone";
  // No max-full is booked for contract 1, so it falls back to the unconverted 100.
  EXPECT_EQ(item->Get_MaxFull(), 100.0);
}

}  // namespace
