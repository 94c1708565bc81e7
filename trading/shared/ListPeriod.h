#pragma once
// The period filter of the trading lists: two dates that may stay empty, stepped a month back or forward
// or set to the current year. Header-only: each trading module compiles its own copy.
#include "host/rtl/Clock.h"
#include "host/rtl/DateTime.h"

#include <QDate>

struct TListPeriod {
  QDate From;  // null: no lower bound
  QDate To;    // null: no upper bound

  // The first show: from the start of the current month, no end.
  void SetCurrentMonth() {
    From = DateTimeToQDate(StartOfTheMonth(Date()));
    To = QDate();
  }
  // AMonths before (negative) or after the month of From (today when From is empty): From is the start of
  // that month, To its end.
  void StepMonth(int AMonths) {
    const TDateTime base = From.isValid() ? QDateToDateTime(From) : Date();
    const TDateTime start = StartOfTheMonth(IncMonth(StartOfTheMonth(base), AMonths));
    From = DateTimeToQDate(start);
    To = DateTimeToQDate(EndOfTheMonth(start));
  }
  void SetCurrentYear() {
    From = DateTimeToQDate(StartOfTheYear(Date()));
    To = DateTimeToQDate(EndOfTheYear(Date()));
  }
  // The filter bounds: the start of From's day and the end of To's day.
  TDateTime FilterFrom() const { return StartOfTheDay(QDateToDateTime(From)); }
  TDateTime FilterTo() const { return EndOfTheDay(QDateToDateTime(To)); }
};
