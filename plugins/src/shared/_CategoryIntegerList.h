#pragma once
// Integers grouped by a category: for each category a sorted list of integers, owned by the container.
// The persons module groups the ids of selected contracts by the value of a delivery field with it.
#include "host/rtl/TSortedIntegerList.h"

#include <map>
#include <memory>

template <class T>
class TCategoryIntegerList {
public:
  using TLists = std::map<T, std::unique_ptr<TSortedIntegerList>>;

  // Adds Value to ACategory's list, creating the list on first use; duplicates follow the list's rules.
  void AddToCategory(const T& ACategory, qint64 Value) { GetListByCategory(ACategory, true)->Add(Value); }

  // The category's list; none: a new empty one added under ACategory when AllowCreate is set, else nil.
  TSortedIntegerList* GetListByCategory(const T& ACategory, bool AllowCreate) {
    auto found = FLists.find(ACategory);
    if (found != FLists.end())
      return found->second.get();
    if (!AllowCreate)
      return nullptr;
    return FLists.emplace(ACategory, std::make_unique<TSortedIntegerList>()).first->second.get();
  }

  int Count() const { return int(FLists.size()); }
  // (category, list) pairs in ascending category order.
  typename TLists::const_iterator begin() const { return FLists.begin(); }
  typename TLists::const_iterator end() const { return FLists.end(); }

private:
  TLists FLists;
};

using TIntegerCategoryIntegerList = TCategoryIntegerList<qint64>;
