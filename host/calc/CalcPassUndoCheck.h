#pragma once
// The check a stored undo passes before its first step is applied (TCalcPassUndoStep::Apply), without
// applying any: a deletion of several passes asks it of each before it deletes the first.
#include "host/calc/CalcPassUndo.h"

// Raises naming a step that reaches past the rows a calculation module booked for pass APass.
NWM_CALC_EXPORT void CheckCalcPassUndo(TDatabase& ADb, const QList<TCalcPassUndoStep>& ASteps, qint64 APass);
