#pragma once
// Where career plans read a commission table: one cell by the table's key kind and two keys, at a date.
#include "host/rtl/DateTime.h"

#include <QString>
#include <QVariant>

struct TCommissionTableCell {
  qint64 TableID = 0;
  qint64 Key1 = 0;
  qint64 Key2 = 0;
  TDateTime At = 0;
};

// The table's key kind; a null text when there is no such table.
QString CommissionTableKeyKind(qint64 ATableID);
// The cell's value; null when the cell is empty.
QVariant CommissionTableValue(const TCommissionTableCell& ACell);
