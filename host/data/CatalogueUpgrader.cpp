/*
 * Brings a database to the shape the catalogue describes within one connection scope, which is
 * committed when every step succeeds and rolled back, with the exception rethrown, when any step
 * fails. Run installs the dialect's stamp and row-version functions, drops the catalogue's
 * existing views, upgrades the change-stamp table and then every other table, recreates the views
 * in rounds and writes the fingerprints. The static builders ColumnSql, CreateTableSql, IndexSql
 * and TriggerSql serve both the upgrade and Fingerprints, so a fingerprint hashes the statements
 * the upgrade would run. IsCurrent only reads: it compares stored fingerprints with freshly
 * computed ones.
 */
#include "host/data/CatalogueUpgrader.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include "host/data/Catalogue.h"
#include "host/data/DbConnection.h"
#include "host/data/DbDialect.h"
#include "host/rtl/DateTime.h"
#include "host/rtl/Exceptions.h"

namespace {
// Holds one row per table (tablename, stamp). CreateStamps inserts a row with stamp 0 for every
// other table, so Run upgrades this table first.
const QString StampTable = QStringLiteral("nwm_changestamps");
// Rows of schemaname and fingerprint, read by IsCurrent and StoreFingerprints and written only by
// StoreFingerprints.
const QString FingerprintTable = QStringLiteral("nwm_catalogueversions");
// Raised whenever the upgrader makes what it makes differently, so that every database is upgraded anew.
const QString UpgraderVersion = QStringLiteral("nwm upgrader 1");

QString Q(const QString& name) { return TDbDialect::Quote(name); }

// Names reported by the database are matched ignoring case, so a catalogue "Orders" finds an
// existing "orders".
bool ContainsIgnoringCase(const QStringList& list, const QString& name)
{
    return list.contains(name, Qt::CaseInsensitive);
}

// DDL takes no bound parameters: defaults become literals.
QString Literal(const TDbDialect& dialect, TDbType type, const QVariant& v)
{
    // Id and Integer become whole numbers. Float uses 17 significant digits so the double reads
    // back unchanged. DateTime becomes quoted SQL text. Text, Blob and any other type fall through
    // to the dialect's text literal. Example: true gives TRUE, 2.5 gives 2.5.
    switch (type) {
    case TDbType::Boolean: return v.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case TDbType::Id:
    case TDbType::Integer: return QString::number(v.toLongLong());
    case TDbType::Float: return QString::number(v.toDouble(), 'g', 17);
    case TDbType::DateTime: return QLatin1Char('\'') + DateTimeToSqlText(v.toDouble()) + QLatin1Char('\'');
    case TDbType::Text:
    case TDbType::Blob: break;
    }
    return dialect.TextLiteral(v.toString());
}
}

TCatalogueUpgrader::TCatalogueUpgrader(TDbConnection& connection, const TCatalogue& catalogue)
    : FConn(connection), FCatalogue(catalogue)
{
}

// FReport is cleared so each call answers only its own changes. The functions come first because
// the triggers call them. Views are created only after every table stands, because they read
// tables.
QStringList TCatalogueUpgrader::Run()
{
    FReport.clear();
    FConn.BeginScope();
    try {
        // Snapshot taken once before anything is created. Each table is upgraded once per run, so
        // a table created in this run needs no entry.
        FExistingTables = FConn.Dialect().ExistingTables(FConn.Database());
        for (const auto& sql : FConn.Dialect().StampFunction() + FConn.Dialect().RowVersionFunction())
            FConn.Exec(sql);
        DropViews();
        // Must precede every other table, whose CreateStamps inserts into it. The loop below skips
        // this table so it is not upgraded twice.
        UpgradeTable(FCatalogue.Schema(StampTable));
        for (const auto* s : FCatalogue.Schemas())
            if (s->Kind == TCatalogueSchema::skTable && s->Name != StampTable)
                UpgradeTable(*s);
        CreateViews();
        StoreFingerprints();
        FConn.CommitScope();
    } catch (...) {
        FConn.RollbackScope();
        throw;
    }
    // Lines such as "created table x", "added column t.c" or "created view v"; the list is empty
    // when nothing changed.
    return FReport;
}

void TCatalogueUpgrader::DropViews()
{
    // Views are dropped and created anew: their SQL may have changed, and SQLite cannot alter them.
    // Only a view that did not stand before counts as a change in the report.
    FExistingViews = FConn.Dialect().ExistingViews(FConn.Database());
    // Only views that the catalogue names and that exist are dropped; other views in the database
    // are left alone.
    for (const auto* s : FCatalogue.Schemas())
        if (s->Kind == TCatalogueSchema::skView && ContainsIgnoringCase(FExistingViews, s->Name))
            FConn.Exec(FConn.Dialect().DropView(s->Name));
}

// Indexes use IF NOT EXISTS and the stamp row is inserted only when missing, so these steps also
// run for tables that already exist.
void TCatalogueUpgrader::UpgradeTable(const TCatalogueSchema& table)
{
    if (ContainsIgnoringCase(FExistingTables, table.Name))
        AddMissingColumns(table);
    else
        CreateTable(table);
    CreateIndexes(table);
    if (table.Name != StampTable)
        CreateStamps(table);
}

QString TCatalogueUpgrader::ColumnDefinition(const TCatalogueField& f, bool adding) const
{
    return ColumnSql(FConn.Dialect(), f, adding);
}

// A generated column returns early with neither a default nor NOT NULL. Example: an Integer field
// that is NotNull with default 0, when added, gives its quoted name, type, " DEFAULT 0 NOT NULL".
// Without the default, the added column omits NOT NULL, while the same field in CREATE TABLE keeps
// it.
QString TCatalogueUpgrader::ColumnSql(const TDbDialect& dialect, const TCatalogueField& f, bool adding)
{
    QString def = Q(f.Name) + QLatin1Char(' ') + dialect.ColumnType(f.Type);
    if (f.IsGenerated())
        return def + dialect.GeneratedColumn(f.Generated);
    const bool hasDefault = !f.Default.isNull();
    if (hasDefault)
        def += QStringLiteral(" DEFAULT ") + Literal(dialect, f.Type, f.Default);
    // A column added to filled rows can be NOT NULL only with a default for them.
    if (f.NotNull && (!adding || hasDefault))
        def += QStringLiteral(" NOT NULL");
    return def;
}

// The key field takes the dialect's KeyColumn in place of its type, default and NOT NULL. Columns
// follow the order of table.Fields.
QString TCatalogueUpgrader::CreateTableSql(const TDbDialect& dialect, const TCatalogueSchema& table)
{
    QStringList columns;
    for (const auto& f : table.Fields)
        columns << (f.Name == table.KeyField ? dialect.KeyColumn(f.Name) : ColumnSql(dialect, f, false));
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(Q(table.Name), columns.join(QStringLiteral(", ")));
}

void TCatalogueUpgrader::CreateTable(const TCatalogueSchema& table)
{
    FConn.Exec(CreateTableSql(FConn.Dialect(), table));
    FReport << QStringLiteral("created table %1").arg(table.Name);
}

// ExistingColumns is looked up by lower-case name and holds the database's type text. The key flag
// lets SameType judge the key column, which CreateTableSql made with KeyColumn rather than
// ColumnType. Database columns absent from the catalogue are left untouched. A throw here comes
// after earlier ADD COLUMNs, which Run's rollback undoes.
void TCatalogueUpgrader::AddMissingColumns(const TCatalogueSchema& table)
{
    const auto existing = FConn.Dialect().ExistingColumns(FConn.Database(), table.Name);
    for (const auto& f : table.Fields) {
        const auto it = existing.constFind(f.Name.toLower());
        if (it == existing.cend()) {
            FConn.Exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(Q(table.Name), ColumnDefinition(f, true)));
            FReport << QStringLiteral("added column %1.%2").arg(table.Name, f.Name);
        } else if (!FConn.Dialect().SameType(f.Type, *it, f.Name == table.KeyField)) {
            throw Exception(QStringLiteral("Upgrade refused: table \"%1\", column \"%2\" is %3 in the database "
                                           "but %4 in the catalogue (%5); a column's type is never changed")
                                .arg(table.Name, f.Name, *it, DbTypeName(f.Type), table.Module));
        }
    }
}

// Index names are "ix_", the table and the joined field names, lower-cased: table "Orders" with
// fields CustId and Date gives ix_orders_custid_date. Column names come from FindField, so they
// use the catalogue's spelling. A like index wraps the dialect's LikeKey expression in double
// parentheses, which makes it an expression index, and its name ends in "_like".
QStringList TCatalogueUpgrader::IndexSql(const TDbDialect& dialect, const TCatalogueSchema& table)
{
    QStringList statements;
    const auto make = [&](const QStringList& fields, bool unique) {
        QStringList cols;
        for (const auto& f : fields)
            cols << Q(table.FindField(f)->Name);
        const QString name = QStringLiteral("ix_%1_%2").arg(table.Name, fields.join(u'_')).toLower();
        statements << QStringLiteral("CREATE %1INDEX IF NOT EXISTS %2 ON %3 (%4)")
                          .arg(unique ? QStringLiteral("UNIQUE ") : QString(), Q(name), Q(table.Name),
                               cols.join(QStringLiteral(", ")));
    };
    for (const auto& idx : table.Indexes)
        make(idx, false);
    for (const auto& idx : table.UniqueIndexes)
        make(idx, true);
    for (const auto& field : table.LikeIndexes) {
        const QString name = QStringLiteral("ix_%1_%2_like").arg(table.Name, field).toLower();
        statements << QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 ((%3))")
                          .arg(Q(name), Q(table.Name), dialect.LikeKey(Q(table.FindField(field)->Name)));
    }
    return statements;
}

// Every table gets the stamp triggers. Row-version triggers are added only when the table has a
// row version.
QStringList TCatalogueUpgrader::TriggerSql(const TDbDialect& dialect, const TCatalogueSchema& table)
{
    QStringList statements = dialect.StampTriggers(table.Name);
    if (table.HasRowVersion())
        statements += dialect.RowVersionTriggers(table.Name);
    return statements;
}

void TCatalogueUpgrader::CreateIndexes(const TCatalogueSchema& table)
{
    for (const auto& sql : IndexSql(FConn.Dialect(), table))
        FConn.Exec(sql);
}

// The table name is bound twice, once for the inserted value and once for the NOT EXISTS test, so
// a second run adds no duplicate row.
void TCatalogueUpgrader::CreateStamps(const TCatalogueSchema& table)
{
    FConn.Exec(QStringLiteral("INSERT INTO %1 (tablename, stamp) SELECT ?, 0 WHERE NOT EXISTS "
                              "(SELECT 1 FROM %1 WHERE tablename = ?)")
                   .arg(StampTable),
               {table.Name, table.Name});
    for (const auto& sql : TriggerSql(FConn.Dialect(), table))
        FConn.Exec(sql);
}

// Each identifier after FROM or JOIN must name a catalogue schema. "SELECT * FROM a JOIN b" asks
// for a and b. Quoted names are not matched by the pattern. A view that returns false is neither
// created nor fingerprinted.
bool TCatalogueUpgrader::ViewSourcesLoaded(const TCatalogue& catalogue, const TCatalogueSchema& view)
{
    // A view that reads a table of a module that is not loaded waits for it.
    static const QRegularExpression source(QStringLiteral("\\b(?:FROM|JOIN)\\s+([A-Za-z_][A-Za-z0-9_]*)"),
                                           QRegularExpression::CaseInsensitiveOption);
    for (auto it = source.globalMatch(view.Sql); it.hasNext();)
        if (!catalogue.FindSchema(it.next().captured(1)))
            return false;
    return true;
}

// The statements are joined with a NUL character, so {"ab","c"} and {"a","bc"} hash differently.
// The result is a 64-character SHA-256 hex string. A table's print changes when its CREATE TABLE,
// its indexes or its triggers change.
QHash<QString, QString> TCatalogueUpgrader::Fingerprints(const TCatalogue& catalogue, const TDbDialect& dialect)
{
    const auto hash = [](const QStringList& statements) {
        return QString::fromLatin1(QCryptographicHash::hash(statements.join(QChar(0)).toUtf8(), QCryptographicHash::Sha256).toHex());
    };
    QHash<QString, QString> prints;
    // The functions every trigger calls; the upgrader's own way of working.
    prints.insert(QStringLiteral("*"), hash(QStringList{UpgraderVersion} + dialect.StampFunction() + dialect.RowVersionFunction()));
    for (const auto* s : catalogue.Schemas()) {
        if (s->Kind == TCatalogueSchema::skTable)
            prints.insert(s->Name.toLower(), hash(QStringList{CreateTableSql(dialect, *s)} + IndexSql(dialect, *s) + TriggerSql(dialect, *s)));
        else if (s->Kind == TCatalogueSchema::skView && ViewSourcesLoaded(catalogue, *s))
            prints.insert(s->Name.toLower(), hash({dialect.CreateView(s->Name, s->Sql)}));
    }
    return prints;
}

// Without the fingerprint table the database was never upgraded, so it is not current. A schema
// with no stored row reads as an empty string, which no hex hash equals. Stored rows that the
// catalogue does not compute are ignored.
bool TCatalogueUpgrader::IsCurrent(TDbConnection& connection, const TCatalogue& catalogue)
{
    if (!ContainsIgnoringCase(connection.Dialect().ExistingTables(connection.Database()), FingerprintTable))
        return false;
    QHash<QString, QString> stored;
    connection.Select(QStringLiteral("SELECT schemaname, fingerprint FROM %1").arg(FingerprintTable), {},
                      [&](const TDbRow& row) { stored.insert(row.value(0).toString(), row.value(1).toString()); });
    const QHash<QString, QString> prints = Fingerprints(catalogue, connection.Dialect());
    for (auto it = prints.cbegin(); it != prints.cend(); ++it)
        if (stored.value(it.key()) != it.value())
            return false;
    return true;
}

// Inserts fingerprints for new schemas and updates those that changed. Unchanged rows, and rows
// for schemas outside this catalogue, are left as they are. It reads the fingerprint table without
// checking that it exists.
void TCatalogueUpgrader::StoreFingerprints()
{
    QHash<QString, QString> stored;
    FConn.Select(QStringLiteral("SELECT schemaname, fingerprint FROM %1").arg(FingerprintTable), {},
                 [&](const TDbRow& row) { stored.insert(row.value(0).toString(), row.value(1).toString()); });
    const QHash<QString, QString> prints = Fingerprints(FCatalogue, FConn.Dialect());
    for (auto it = prints.cbegin(); it != prints.cend(); ++it) {
        const auto was = stored.constFind(it.key());
        if (was == stored.cend())
            FConn.Exec(QStringLiteral("INSERT INTO %1 (schemaname, fingerprint) VALUES (?, ?)").arg(FingerprintTable), {it.key(), it.value()});
        else if (*was != it.value())
            FConn.Exec(QStringLiteral("UPDATE %1 SET fingerprint = ? WHERE schemaname = ?").arg(FingerprintTable), {it.value(), it.key()});
    }
}

// Example: v2 reads v1 and is listed first. In round one v2 fails and v1 is created; in round two
// v2 is created. A view counts as created in the report only if it was missing from the snapshot
// taken by DropViews.
void TCatalogueUpgrader::CreateViews()
{
    // A view may read another view: create in rounds until every view stands or none more can.
    QList<const TCatalogueSchema*> pending;
    for (const auto* s : FCatalogue.Schemas())
        if (s->Kind == TCatalogueSchema::skView && ViewSourcesLoaded(FCatalogue, *s))
            pending << s;
    while (!pending.isEmpty()) {
        QList<const TCatalogueSchema*> failed;
        QString lastError;
        for (const auto* v : pending) {
            try {
                FConn.Exec(FConn.Dialect().CreateView(v->Name, v->Sql));
                if (!ContainsIgnoringCase(FExistingViews, v->Name))
                    FReport << QStringLiteral("created view %1").arg(v->Name);
            } catch (const Exception& e) {
                failed << v;
                lastError = QStringLiteral("view \"%1\" (%2): %3").arg(v->Name, v->Module, e.Message());
            }
        }
        // No view succeeded in this round, so later rounds would fail the same way. Throwing here
        // ends the loop, and Run rolls back. Otherwise pending shrinks each round.
        if (failed.size() == pending.size())
            throw Exception(QStringLiteral("Upgrade refused: cannot create %1").arg(lastError));
        pending = failed;
    }
}
