#pragma once
// The frame of the guarded operations of the call-back interface and of the booking record: an
// Exception other than EAbort is written to the calculation log as an error line (to the information
// query when one is given); both answer False. Anything not derived from Exception passes. A cancel of
// the running pass makes them answer False without running.

#include "_dmPluginNWMCalculations.h"
#include "host/rtl/Exceptions.h"

template <class TBody>
bool RunGuarded(TdmPluginNWMCalculations& ACalc, INWMCalcInfo* AInfo, TBody&& ABody) {
  try {
    ACalc.CheckAbort();
    return ABody();
  } catch (const EAbort&) {
    return false;
  } catch (const Exception& e) {
    ACalc.WriteLog(e.Message(), ltError, lvNone, AInfo);
    return false;
  }
}
