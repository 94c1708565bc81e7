#pragma once

#include "host/rtl/RtlExport.h"

#include <QList>

// A sorted list of 64-bit integers, unique (adding a present value changes nothing) or with duplicates.
class NWM_RTL_EXPORT TSortedIntegerList
{
public:
    explicit TSortedIntegerList(bool allowDuplicates = false);

    // Answers the index of the value.
    int Add(qint64 value);
    // -1 when absent.
    int IndexOf(qint64 value) const;
    bool Contains(qint64 value) const;
    // Answers whether the value was there.
    bool Remove(qint64 value);
    int Count() const { return int(FItems.size()); }
    // Index out of range raises EListError.
    qint64 operator[](int index) const;
    void Delete(int index);
    void Clear() { FItems.clear(); }
    bool AllowDuplicates() const { return FAllowDuplicates; }

    QList<qint64>::const_iterator begin() const { return FItems.cbegin(); }
    QList<qint64>::const_iterator end() const { return FItems.cend(); }
    const QList<qint64>& Items() const { return FItems; }

private:
    void checkIndex(int index) const;

    QList<qint64> FItems;
    bool FAllowDuplicates;
};
