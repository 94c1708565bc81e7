/*
 * Keeps a QList of 64-bit integers in ascending order. Add and IndexOf find positions by binary
 * search with lower_bound, and Add inserts at that position, shifting the later items. Indexes out
 * of range raise EListError through checkIndex.
 */
#include "host/rtl/TSortedIntegerList.h"

#include "host/rtl/Exceptions.h"

#include <algorithm>

TSortedIntegerList::TSortedIntegerList(bool allowDuplicates) : FAllowDuplicates(allowDuplicates) {}

int TSortedIntegerList::Add(qint64 value)
{
    // Finds the first position whose item is not less than value. In [2, 5, 5, 9], Add(5) gets 1:
    // it returns without inserting when duplicates are refused, and inserts before the other 5s
    // when they are allowed. Add(7) gets 3.
    const auto at = std::lower_bound(FItems.cbegin(), FItems.cend(), value);
    const int index = int(at - FItems.cbegin());
    if (!FAllowDuplicates && at != FItems.cend() && *at == value) return index;
    FItems.insert(index, value);
    return index;
}

int TSortedIntegerList::IndexOf(qint64 value) const
{
    const auto at = std::lower_bound(FItems.cbegin(), FItems.cend(), value);
    // With duplicates this answers the first equal item, so Remove takes out one occurrence, the
    // first.
    return at != FItems.cend() && *at == value ? int(at - FItems.cbegin()) : -1;
}

bool TSortedIntegerList::Contains(qint64 value) const { return IndexOf(value) >= 0; }

bool TSortedIntegerList::Remove(qint64 value)
{
    const int index = IndexOf(value);
    if (index >= 0) FItems.removeAt(index);
    return index >= 0;
}

qint64 TSortedIntegerList::operator[](int index) const
{
    checkIndex(index);
    return FItems[index];
}

void TSortedIntegerList::Delete(int index)
{
    checkIndex(index);
    FItems.removeAt(index);
}

void TSortedIntegerList::checkIndex(int index) const
{
    if (index < 0 || index >= FItems.size())
        throw EListError(
            QStringLiteral("TSortedIntegerList: index %1 out of bounds (count %2)").arg(index).arg(FItems.size()));
}
