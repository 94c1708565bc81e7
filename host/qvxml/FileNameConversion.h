#pragma once
// Makes a text usable as one file name (no folder part) on every platform we run on: characters that a
// file name cannot hold ("\ / : * ? " < > |" and control characters) become "_", trailing blanks and dots
// go, a name of only dots becomes "_", and the result is cut to AMaxLength characters.
#include "host/qvxml/QVXMLExport.h"
#include <QString>

NWM_QVXML_EXPORT QString MakeValidFileName(const QString& AText, int AMaxLength = 260);
