#pragma once
// Numbers a user types into a form, read in the user's formats: the same main interface's FormatSettings
// that every text for people is written in, so "1.000,50" in German and "1,000.50" in English are both
// 1000.5. Every editor and grid that takes a typed number reads it here; text it cannot read is refused
// with a message naming the field, never stored as 0 or read in another locale.
#include "host/framework/FrameworkExport.h"

#include "host/rtl/Format.h"
#include "host/rtl/TypedNumberText.h"

#include <QVariant>

struct TCatalogueField;

// The main interface's formats; without a host, those of the active language.
NWM_FRAMEWORK_EXPORT TFormatSettings UserFormatSettings();

// The refusal of AText typed into the field captioned AField, with a number written in AFormat.
NWM_FRAMEWORK_EXPORT QString NotANumberText(const QString& AField, const QString& AText, const TFormatSettings& AFormat);

// AValue as typed into the field captioned AField: false for Null or an empty text; a number as it is; a
// text read by TryReadTypedNumber in the user's formats. Unreadable text raises EQVUserMessageException
// naming the field and showing how a number is written.
NWM_FRAMEWORK_EXPORT bool ReadTypedNumber(const QVariant& AValue, const QString& AField, double& ANumber);

// Whether the number AText reads as keeps every digit typed: at most 15 significant digits (what a double
// holds exactly; "0,12345678901234567" would be stored as another number).
NWM_FRAMEWORK_EXPORT bool TypedNumberKeepsDigits(const QString& AText);
// Whether a typed number goes into a float field as typed: an amount in range (host/rtl/AmountRange.h)
// that keeps its digits. The editors of numbers hand on the text of any other, which TypedFieldValue
// refuses quoting it.
NWM_FRAMEWORK_EXPORT bool TypedNumberFits(const QString& AText, double AValue);

// A date (and time of day) typed in the user's formats: the day, month and year in the order and with the
// separator of AFormat's short date ("10.04.2024" in German, "10/04/2024" in English; "-", "." and "/"
// are taken alike, a year of two digits is 1950-2049), or an ISO date "2024-04-10", followed by a time
// "hh:nn" or "hh:nn:ss" where AWithTime allows. False for anything else (a month name, a second year, a
// day that does not exist).
NWM_FRAMEWORK_EXPORT bool TryReadTypedDate(const QString& AText, TDateTime& AValue, const TFormatSettings& AFormat, bool AWithTime = true);
// The text of a date in the editor of a field, as a grid shows it: the short date, and the long time where
// the field holds a time of day.
NWM_FRAMEWORK_EXPORT QString TypedDateText(TDateTime AValue, const TFormatSettings& AFormat, bool AWithTime);
// The refusal of AText typed into the date field captioned AField.
NWM_FRAMEWORK_EXPORT QString NotADateText(const QString& AField, const QString& AText, const TFormatSettings& AFormat);

// AText on one line: each run of tabs and line breaks (with the blanks around it) a single blank, none at
// either end. Text pasted into a one-line editor (a name, a number, a description) is stored so.
NWM_FRAMEWORK_EXPORT QString OneLineText(const QString& AText);

// The value a record set's field takes for AValue typed by a user: a text for a text field on one line
// (OneLineText: the forms edit text fields in one-line editors; a script or a template has an editor of
// its own and keeps its lines); a text for a number field (float, or
// whole number without look-up) is read as ReadTypedNumber reads it (Null when empty; a whole number
// must be whole); a text for a date-time field as TryReadTypedDate reads it (Null when empty, refused
// naming the field when unreadable); every other value is handed on as it is. A float field takes an
// amount in range only (at most 999,999,999,999.99 either side of zero, as every float the imports read),
// typed with no more digits than it keeps: anything else is refused quoting what was typed. AField's
// caption names it in the refusal.
NWM_FRAMEWORK_EXPORT QVariant TypedFieldValue(const TCatalogueField& AField, const QVariant& AValue, const QString& ACaption);
