#pragma once
#include "host/data/DataExport.h"
#include <QStringList>

class TCatalogue;
class TDbConnection;
struct TCatalogueSchema;
struct TCatalogueField;

// Creates and upgrades a database from the catalogue in one transaction: adds missing tables,
// columns and indexes, never drops data, recreates the views, and refuses (changing nothing) a
// column whose type the catalogue changed.
class NWM_DATA_EXPORT TCatalogueUpgrader {
public:
    TCatalogueUpgrader(TDbConnection& connection, const TCatalogue& catalogue);
    // Answers one line per change made.
    QStringList Run();

private:
    void DropViews();
    void UpgradeTable(const TCatalogueSchema& table);
    void CreateTable(const TCatalogueSchema& table);
    void AddMissingColumns(const TCatalogueSchema& table);
    void CreateIndexes(const TCatalogueSchema& table);
    void CreateStamps(const TCatalogueSchema& table);
    void CreateViews();
    QString ColumnDefinition(const TCatalogueField& field, bool adding) const;

    TDbConnection& FConn;
    const TCatalogue& FCatalogue;
    QStringList FExistingTables;
    QStringList FReport;
};
