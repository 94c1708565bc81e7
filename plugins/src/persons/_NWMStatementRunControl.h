#pragma once
// The statement runs of the calculation-run form's statement tab, over the database: the due contracts or
// the persons of a group, each statement written by the report run or as the person's ship type asks,
// offered by GUID as INWMStatementRunControl.
#include "host/calc/INWMStatementRunControl.h"
#include "host/rtl/Interfaces.h"

#include <memory>

class TdmPluginNWMCalculations;

std::unique_ptr<TUncountedInterfacedObject> NewStatementRunControl(TdmPluginNWMCalculations& AEngine);
INWMStatementRunControl* AsStatementRunControl(TUncountedInterfacedObject* AControl);
