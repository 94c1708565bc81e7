#pragma once
// Numbers in the files the imports read: QVXML documents, insurers' files, brokers' and other CSV lists,
// partner-account files. Every importer reads them here, so a file means the same number whichever door
// it comes through. The files come from other programs and other countries, never in the user's formats:
// "." or "," is the decimal separator, the last of them; the other one groups thousands ("1.500,25" and
// "1,500.25" are 1500.25, "12,5" is 12.5). A lone comma before exactly three digits ("1,500", "-1,500")
// may be either and is refused as ambiguous. "NaN", "INF" and "-INF" read as XML writes them: the callers
// refuse what is no amount (host/rtl/AmountRange.h).
#include "host/rtl/RtlExport.h"

#include <QString>

enum class TImportNumberFault { None, NotANumber, Ambiguous, TooManyDecimals };

// AText read into AValue. ADecimals >= 0: the number may have no more decimals than that (an amount its
// field keeps to the cent has 2; trailing zeros do not count, "70.000" is 70); else any. A fault leaves
// AValue as it was.
NWM_RTL_EXPORT TImportNumberFault ReadImportNumber(const QString& AText, double& AValue, int ADecimals = -1);
// The refusal of a fault in the user's language, quoting AText: "'x' is not a valid XML float value",
// "\"1,500\" is ambiguous: ...", "'70.005' has more decimals than the 2 its field keeps".
NWM_RTL_EXPORT QString ImportNumberFaultText(TImportNumberFault AFault, const QString& AText, int ADecimals = -1);
// ReadImportNumber raising EConvertError with ImportNumberFaultText.
NWM_RTL_EXPORT double ImportNumber(const QString& AText, int ADecimals = -1);

// The decimals a column keeps, as its catalogue declares them ("decimals": 2 for an amount kept to the
// cent); -1 for a column that declares none. Catalogues are the same data for every database a process
// opens, so the declarations are kept per table and field name, whoever read them first.
NWM_RTL_EXPORT void DeclareColumnDecimals(const QString& ATable, const QString& AField, int ADecimals);
NWM_RTL_EXPORT int ColumnDecimals(const QString& ATable, const QString& AField);
