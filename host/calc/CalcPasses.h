#pragma once
// Reading the calculation passes as the run form and nwmhost delete them.
#include "host/calc/CalcExport.h"
#include "host/rtl/DateTime.h"

#include <QList>
#include <QStringList>

class TDatabase;

// The passes not deleted whose calc-to date is ACalcToDate (the passes of one run), newest first.
NWM_CALC_EXPORT QList<qint64> PassesOfTheSameRun(TDatabase& ADb, TDateTime ACalcToDate);
// The modules of the passes not deleted of the latest run (the latest calc-to date of any pass), each
// once, and that date in ACalcToDate (MinDateTime when there is none).
NWM_CALC_EXPORT QStringList ModulesOfTheLatestRun(TDatabase& ADb, TDateTime* ACalcToDate = nullptr);
