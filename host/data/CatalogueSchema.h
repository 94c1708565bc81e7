#pragma once
#include "host/data/DataExport.h"
#include "host/data/DbType.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// One column of a table, view or import schema as its catalogue declares it.
struct NWM_DATA_EXPORT TCatalogueField {
    QString Name;               // may hold a dot: "nwm_struct_addressesdata_fields.id" is one name
    TDbType Type = TDbType::Text;
    TDateKind DateKind = TDateKind::DateTime;  // date-times only
    bool NotNull = false;
    QVariant Default;           // Null: none
    QString LookupTable;        // look-up: the id in this column names a row of LookupTable
    QString LookupDisplayField; // shown in place of the id when look-up values are loaded
    // A look-up whose default (0, -1) names no row but means "every row" ("unset": "all" in the look-up)
    // or "no row" (else): editors offer the default as a named entry and store it.
    bool UnsetMeansAll = false;
    QString Caption;
    QStringList ValueList;      // "code=text" lines or plain texts
    int Kind = 0;               // the field kind of import schemas: 14 read-only (never imported)
    // A right guarding the field in editors, "{module GUID}/right id": users without it are not offered
    // the field. Empty: no right needed.
    QString Right;
    // A column the database computes from the row's other columns ("generated": a portable SQL
    // expression over them): read like any other, never written, never exported or imported.
    QString Generated;
    // Columns of the same table a text names a row by when it matches none by this one ("matchalso"): an
    // import of a document written while look-ups showed one of them still finds its rows.
    QStringList MatchAlso;
    // A text no two rows hold ("unique": "filled"), compared without blanks around it and ignoring case;
    // empty text and Null may repeat. Every insert and update is refused that would give a row the text
    // another row holds (the data layer asks it; no index, so that rows stored before stay readable).
    bool UniqueWhenFilled = false;

    static constexpr int ReadOnlyKind = 14;

    bool IsLookup() const { return !LookupTable.isEmpty() && !LookupDisplayField.isEmpty(); }
    // A look-up with a default: the value that stands for "every row" or "no row" (UnsetMeansAll).
    bool HasUnsetValue() const { return IsLookup() && !Default.isNull(); }
    bool IsGenerated() const { return !Generated.isEmpty(); }
};

// A table, a view or an import schema (a field list without a table); an alias is a second name of a
// table (BaseTable) that the catalogue answers with that table's schema. A field schema selects and
// captions columns of its base table: its rows are the base table's, and writes land there.
struct NWM_DATA_EXPORT TCatalogueSchema {
    enum TKind { skTable, skView, skImport, skAlias, skFieldSchema };

    TKind Kind = skTable;
    QString Name;
    QString Module;        // the catalogue file that declared it
    QString KeyField;      // empty: no key (views may have none)
    QString Caption;
    QString Sql;           // views: the SELECT, portable between SQLite and PostgreSQL
    QString BaseTable;     // import schemas: the table its rows land in; aliases: the table they name
    QList<TCatalogueField> Fields;
    QList<QStringList> Indexes;
    QList<QStringList> UniqueIndexes;
    QStringList LikeIndexes;  // text fields searched by their start: an index on the lower-case text
    QStringList SourceTables; // tables whose changes make a record set over this schema stale
    // A schema showing the rows of another table: its access filters apply as
    // "AccessField IN (key of AccessTable where ...)".
    QString AccessTable;
    QString AccessField;
    // Rows whose access field is empty belong to no row of the access table and are shown to everyone
    // ("unlinked": true): premium invoices not yet matched to a contract.
    bool AccessShowsUnlinked = false;
    // A row that names a row of another table in one of these fields is seen only when that row is
    // ("accesslinks": [{"field", "table"}]): the journal's entries of contracts, claims and invoices. A
    // field naming nothing (empty, below 1) hides nothing; a table that is not loaded is passed over. A link
    // with "kind": {"field", "value"} holds for the rows of that kind only: a calculation log line names a
    // contract, a partner or a commission line in one field, its kind in another. A link with
    // "unlesslinked": true holds for the rows that name nothing through the table's other links (of loaded
    // tables): a journal entry follows its contract, claim or invoice, and one that names none its address.
    struct TAccessLink {
        QString Field;
        QString Table;
        QString KindField;  // empty: every row
        QVariant KindValue;
        bool UnlessLinked = false;
    };
    QList<TAccessLink> AccessLinks;
    // "accesslinksonly": true: to a user whose conditions on a linked table say anything, a row that names
    // no row through its links is hidden too (a log line that names nobody cannot be told to be his).
    bool AccessLinksOnly = false;
    // Field schemas: the group that lists them ("NWM_PRF": product fields), the report template number
    // (0: none), whether they carry field categories, and the table the form designer names.
    QString Group;
    int ReportNumber = 0;
    bool FieldCategories = false;
    QString FormDesignerTable;
    bool Configuration = false; // "configuration": rows set up by hand whose "calcpassid" marks the pass
                                // that used them (open while 0), not rows a run books
    // "writeright": {"module": GUID, "right": N}: users change its rows through record sets (forms and
    // commands alike) only with that right; the module's own writes through TClientSQL are not asked.
    QString WriteRightModule;
    int WriteRight = 0;         // 0: no right needed
    // "readright": who reads its rows through record sets (lists, forms, commands, REST, exports): one or a
    // list of {"module": GUID, "right": N} (any one held suffices), {"administrators": true} or {"users":
    // true} (every logged-in user: settings and value lists). A holder of the write right reads too; a
    // table that declares nothing is read by administrators only. Row filters narrow what is read further.
    struct TReadRight {
        QString Module;
        int Right = 0;  // above 0: the module's right; ReadByAdministrators, ReadByUsers
    };
    static constexpr int ReadByAdministrators = -1;
    static constexpr int ReadByUsers = -2;
    QList<TReadRight> ReadRights; // empty: nothing declared

    // The field of that name, matched ignoring case; nullptr when there is none.
    const TCatalogueField* FindField(const QString& name) const;
    // As FindField, raising Exception naming schema and field when there is none.
    const TCatalogueField& Field(const QString& name) const;
    // The value in the field's type (ConvertToDbType), raising EConvertError naming schema, field and
    // value when it does not convert.
    QVariant ConvertValue(const TCatalogueField& field, const QVariant& value) const;
    bool HasKey() const { return !KeyField.isEmpty(); }
    // The name that SQL reads and writes: a field schema's base table, else the schema's own.
    const QString& SqlName() const { return Kind == skFieldSchema ? BaseTable : Name; }
    // Tables with a key carry a row version that every update raises (a trigger): a record set's post
    // checks it, so an edit never overwrites another user's change unseen.
    static QString RowVersionField() { return QStringLiteral("rowversion"); }
    bool HasRowVersion() const {
        return (Kind == skTable || Kind == skFieldSchema) && HasKey() && FindField(RowVersionField());
    }
};

// A named choice of a schema's fields in order (catalogue section "fieldviews"): what a grid or a detail
// viewer shows when a form names the view. A caption given overrides the field's own.
struct NWM_DATA_EXPORT TCatalogueFieldView {
    QString Name;
    QString Module;
    QString Schema;
    QList<TCatalogueField> Fields;  // Name and, when given, Caption
};
