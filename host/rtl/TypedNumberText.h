#pragma once
// Numbers as people type them into forms, in their number formats (not the run-time's StrToFloat, which
// takes no grouping and an exponent).
#include "host/rtl/Format.h"

// An optional sign, digits grouped by the settings' thousands separator (each group after the first of
// three digits; ungrouped digits too) and the settings' decimal separator, with blanks around. No
// exponent: "1.5" in German formats is refused, not read as 15 or 1.5. A thousands separator that is a
// blank (French, Swiss) is also taken as any other blank, an apostrophe as either apostrophe.
NWM_RTL_EXPORT bool TryReadTypedNumber(const QString& text, double& value, const TFormatSettings& settings);
// The text a person edits for a number: its decimals (up to 15 significant digits), no grouping, the
// settings' decimal separator. TryReadTypedNumber reads it back.
NWM_RTL_EXPORT QString TypedNumberText(double value, const TFormatSettings& settings);
