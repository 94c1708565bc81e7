#pragma once
// What XML 1.0 can carry: names and characters.
#include "host/qvxml/QVXMLExport.h"
#include <QString>

// A name our documents use for elements and attributes: a letter or "_" first, then letters, digits,
// ".", "-" and "_".
NWM_QVXML_EXPORT bool IsValidXMLName(const QString& AName);
// False when AText holds a character XML 1.0 cannot carry (C0 controls but tab, LF and CR; U+FFFE,
// U+FFFF; unpaired surrogates).
NWM_QVXML_EXPORT bool IsXMLCharacterText(const QString& AText);
// AText with each such character replaced by U+FFFD.
NWM_QVXML_EXPORT QString ToXMLCharacterText(const QString& AText);
