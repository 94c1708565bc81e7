#pragma once
#include "host/data/DataExport.h"
#include "host/data/CatalogueSchema.h"

#include <QByteArray>

// Reads one catalogue file (JSON, see docs/data-layer.md) into schemas. Raises Exception naming
// the file, the schema and the fault when the file is malformed.
class NWM_DATA_EXPORT TCatalogueReader {
public:
    static QList<TCatalogueSchema> ReadFile(const QString& fileName);
    static QList<TCatalogueSchema> Read(const QByteArray& json, const QString& source);
    // The file's field views ("fieldviews": [{"name", "schema", "fields": ["f", {"name", "caption"}]}]).
    static QList<TCatalogueFieldView> ReadFieldViews(const QByteArray& json, const QString& source);
};
