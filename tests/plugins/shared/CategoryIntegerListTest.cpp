/*
 * Checks that a category list exists only once it is asked for, that values come back sorted with
 * a repeated value kept once, and that iteration runs in ascending category order, including a
 * category of 2^40.
 */
#include "plugins/src/shared/_CategoryIntegerList.h"

#include <gtest/gtest.h>

TEST(CategoryIntegerList, GroupsSortedValuesByCategoryInCategoryOrder) {
  TIntegerCategoryIntegerList lists;
  EXPECT_EQ(lists.GetListByCategory(7, false), nullptr);
  EXPECT_EQ(lists.Count(), 0);
  // Needs 64 bits, and is used here both as a category and as a value.
  const qint64 big = qint64(1) << 40;
  lists.AddToCategory(big, 5);
  lists.AddToCategory(-3, big + 2);
  lists.AddToCategory(big, -8);
  lists.AddToCategory(big, 5);
  lists.AddToCategory(big, 3);
  ASSERT_EQ(lists.Count(), 2);
  EXPECT_EQ(lists.GetListByCategory(big, false)->Items(), QList<qint64>({-8, 3, 5}));
  QList<qint64> categories;
  for (const auto& [category, list] : lists)
    categories << category;
  EXPECT_EQ(categories, QList<qint64>({-3, big}));
  EXPECT_EQ(lists.GetListByCategory(9, true)->Count(), 0);
  EXPECT_EQ(lists.Count(), 3);
}
