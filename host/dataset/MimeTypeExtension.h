#pragma once
// The file extension the host gives a MIME type ("application/pdf" → ".pdf"), from Qt's MIME database
// (the freedesktop.org shared MIME info). Aliases are resolved; a type it does not know gives "".
#include "host/dataset/DataSetExport.h"

#include <QString>

NWM_DATASET_EXPORT QString MimeTypeToFileExtension(const QString& AMimeType);
