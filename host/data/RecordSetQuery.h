#pragma once
#include <memory>
#include "host/data/DataExport.h"
#include "host/data/AccessScope.h"
#include "host/data/SchemaFilters.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QVariantList>

struct TCatalogueField;

// What a record set reads: a plain copy, so that a background job can load it on its own thread.
struct NWM_DATA_EXPORT TRecordSetQuery {
    struct TOrder {
        QString Field;
        bool Descending = false;
    };
    QString Schema;
    QStringList Fields;          // empty: every field
    TDBSchemaFilters Filters;    // the record set's own, plus those its subclass adds
    QList<TOrder> Order;
    QSet<QString> LookupsOff;    // lower-case field names whose look-up values are not loaded
    int AccessMode = 0;
    QString ParentField;         // set: the rows below the root filters, level by level
    TDBSchemaFilters RootFilters; // trees: conditions of the root level alone, after Filters
    int Limit = 0;               // above 0: at most that many rows (a page), in the order given
    qint64 Offset = 0;           // with a limit: the rows of the order given that come first are left out
    QStringList GroupFields;     // set: one row per group; the other fields summed (numbers) or their greatest
    bool Distinct = false;       // one row per distinct combination of the selected fields
    bool LockRows = false;       // PostgreSQL: the rows read are locked (FOR UPDATE) to the transaction's end
    TAccessScope Scope;          // whose rows: the scope of the thread that asked for the read
    bool NoRows = false;         // the fields and change stamps alone: no row is read

    bool IsGrouped() const { return Distinct || !GroupFields.isEmpty(); }
};

struct TRecordSetRow;

// The rows of a read whose values are converted when a row is first used (TRecordSetRow::Raw).
class NWM_DATA_EXPORT TRecordSetRawRows {
public:
    virtual ~TRecordSetRawRows() = default;
    // Fills the row's values, display values and group keys from row ARow of the read.
    virtual void Fill(int ARow, TRecordSetRow& ATarget) const = 0;
};

// One loaded row: a value per field and, when the record set loads look-up values, a display value
// per look-up field, in field order (none for fields without look-up).
struct NWM_DATA_EXPORT TRecordSetRow {
    // Set: the values are still in the read's result (its row RawRow); Converted() fills them. Rows of a
    // record set are converted when first used, so a grid over many rows converts those it shows.
    std::shared_ptr<const TRecordSetRawRows> Raw;
    int RawRow = 0;
    QVariantList Values;
    QStringList Display;
    QList<qint64> GroupIDs;      // a grouped row of a schema with a key: the keys of the rows it stands for
    int Flags = 0;               // the record set's row flags, kept in memory alone
    // Record sets that track changes: what is pending on the row (nullptr: nothing).
    std::shared_ptr<struct TRecordSetRowChange> Change;
    // Memory tables: the detail record sets the row holds, by schema name (nullptr: none). Shared by the
    // copies of the row an edit makes; freed with the row.
    std::shared_ptr<struct TRecordSetRowDetails> Details;

    // The row with its values converted.
    TRecordSetRow& Converted()
    {
        if (Raw) {
            Raw->Fill(RawRow, *this);
            Raw.reset();
        }
        return *this;
    }
};
// Rows move by their bytes when the row list grows: the lists and shared pointers they hold allow it.
Q_DECLARE_TYPEINFO(TRecordSetRow, Q_RELOCATABLE_TYPE);

// A row's change that waits for SaveData (record sets with the option "track changes").
struct NWM_DATA_EXPORT TRecordSetRowChange {
    bool Appended = false;        // the row is not stored yet
    QList<int> Fields;            // the fields changed (an appended row: the fields set)
    QVariantList Original;        // the values as read, given back by a cancel (edited rows)
    QStringList OriginalDisplay;
    bool Written = false;         // written inside a transaction that has not ended yet
    qint64 WrittenID = 0;
};

// What loading answers: the fields (catalogue spelling), the rows and the change stamps read before
// the rows.
struct NWM_DATA_EXPORT TRecordSetData {
    QList<const TCatalogueField*> Fields;
    QList<bool> Lookups;
    bool GroupIDs = false;       // each row carries the keys of the rows it stands for
    QList<TRecordSetRow> Rows;
    QHash<QString, qint64> Stamps;
    TAccessScope Scope;          // the scope the rows were read in
};
