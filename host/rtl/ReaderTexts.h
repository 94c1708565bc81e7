#pragma once
// The words of the value readers' refusals ("'25O.00' is not a valid XML float value"). The readers sit
// below the language tables: they name a text by its key, with its English wording, and the framework,
// once loaded, answers from its language table in the user's language. Without it (a program of the
// run-time library alone) the texts are English.
#include "host/rtl/RtlExport.h"

#include <QString>

// The text of AKey in the active language; nullptr answers AEnglish.
using TReaderTextSource = QString (*)(const char* AKey);

NWM_RTL_EXPORT void SetReaderTextSource(TReaderTextSource ASource);
// The wording of AKey in the user's language, else AEnglish (also for a key the source does not know).
NWM_RTL_EXPORT QString ReaderText(const char* AKey, const char* AEnglish);
