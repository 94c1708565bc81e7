#pragma once
// Reading the calculation passes as the run form and nwmhost delete them.
#include "host/calc/CalcExport.h"
#include "host/rtl/DateTime.h"

#include <QList>

class TDatabase;

// The passes not deleted whose calc-to date is ACalcToDate (the passes of one run), newest first.
NWM_CALC_EXPORT QList<qint64> PassesOfTheSameRun(TDatabase& ADb, TDateTime ACalcToDate);
