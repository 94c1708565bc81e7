#pragma once
// Amounts in the calculation log's lines: "#,##0.00" in the user's number formats.
#include "_dmPluginNWMCalculations.h"
#include "host/framework/MainInterface.h"
#include "host/rtl/Format.h"

inline QString CalcAmountText(const TdmPluginNWMCalculations& ACalc, double AValue) {
  IMainInterface* main = ACalc.MainInterface();
  return FormatFloat(QStringLiteral("#,##0.00"), AValue, main ? main->FormatSettings() : TFormatSettings::Invariant());
}
