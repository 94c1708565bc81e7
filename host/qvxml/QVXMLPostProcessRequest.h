#pragma once
// A request inside a QVXML document for the host to carry out after the import, e.g. to remember the
// last-changed date of a pre-processor's store file.
#include "host/qvxml/QVXMLExport.h"
#include <QString>
#include <QStringList>

struct NWM_QVXML_EXPORT TQVXMLPostProcessRequest {
  QString Command;
  QString RunType;  // "success": only after a successful import
  QStringList Lines;
  qint64 LineNumber = 0;
};
