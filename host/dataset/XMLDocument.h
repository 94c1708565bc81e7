#pragma once
// The XML documents of file-set datasets: a file read into Qt's DOM without DTDs, external entities or
// entity expansion. The input is an insurer's file, not trusted: a DOCTYPE or an entity reference other
// than the five predefined ones is refused, and nesting is limited.
#include "host/dataset/DataSetExport.h"
#include "host/rtl/Exceptions.h"

#include <QDomDocument>

class QIODevice;

// A file that cannot be read as XML: "file:line:column: what". Not a message for the user.
class NWM_DATASET_EXPORT EXMLDocumentError : public Exception {
public:
  using Exception::Exception;
  QString ClassName() const override;
};

// Elements nested deeper than this are refused.
constexpr int MaxXMLDocumentDepth = 256;

// Reads ADevice into a document; ASourceName names it in errors. Text that is only white space between
// elements is dropped, comments and processing instructions are left out.
NWM_DATASET_EXPORT QDomDocument LoadXMLDocument(QIODevice* ADevice, const QString& ASourceName);
NWM_DATASET_EXPORT QDomDocument LoadXMLDocumentFile(const QString& AFileName);
