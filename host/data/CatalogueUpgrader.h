#pragma once
#include "host/data/DataExport.h"
#include <QHash>
#include <QStringList>

class TCatalogue;
class TDbConnection;
class TDbDialect;
struct TCatalogueSchema;
struct TCatalogueField;

// Creates and upgrades a database from the catalogue in one transaction: adds missing tables,
// columns and indexes, never drops data, recreates the views, and refuses (changing nothing) a
// column whose type the catalogue changed. It stores a fingerprint of each table and view it made (a
// hash of the statements that create it afresh) and one of the functions the triggers call, so that a
// start can tell without any change whether the database already stands as the catalogue says.
class NWM_DATA_EXPORT TCatalogueUpgrader {
public:
    TCatalogueUpgrader(TDbConnection& connection, const TCatalogue& catalogue);
    // Answers one line per change made.
    QStringList Run();

    // Whether the fingerprints stored in the database are those of every table and view of the catalogue
    // (a database upgraded with more modules is current for fewer). Reads, never writes.
    static bool IsCurrent(TDbConnection& connection, const TCatalogue& catalogue);
    // Lower-case schema name ("*": the trigger functions and the upgrader) to fingerprint, for the tables and the views
    // whose sources are loaded.
    static QHash<QString, QString> Fingerprints(const TCatalogue& catalogue, const TDbDialect& dialect);

private:
    static QString ColumnSql(const TDbDialect& dialect, const TCatalogueField& field, bool adding);
    static QString CreateTableSql(const TDbDialect& dialect, const TCatalogueSchema& table);
    static QStringList IndexSql(const TDbDialect& dialect, const TCatalogueSchema& table);
    static QStringList TriggerSql(const TDbDialect& dialect, const TCatalogueSchema& table);
    static bool ViewSourcesLoaded(const TCatalogue& catalogue, const TCatalogueSchema& view);
    void StoreFingerprints();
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
    QStringList FExistingViews;
    QStringList FReport;
};
