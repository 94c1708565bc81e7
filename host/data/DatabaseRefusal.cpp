#include "host/data/DatabaseRefusal.h"

#include <QRegularExpression>

EDatabaseRefusal::EDatabaseRefusal(const QString& message, TKind kind, const QString& table, const QString& field, qint64 rowID)
    : Exception(message), FKind(kind), FTable(table), FField(field), FRowID(rowID)
{
}

QString EDatabaseRefusal::Detail() const
{
    QString text = Message();
    // "Database URL: error\nin: statement" as TDbConnection raises it.
    if (const int in = text.indexOf(QLatin1String("\nin: ")); in >= 0)
        text.truncate(in);
    if (text.startsWith(QLatin1String("Database ")))
        if (const int colon = text.indexOf(QLatin1String(": ")); colon >= 0)
            text = text.mid(colon + 2);
    text = text.section(u'\n', 0, 0).trimmed();
    if (text.startsWith(QLatin1String("ERROR:")))
        text = text.mid(6).trimmed();
    return text;
}

bool EDatabaseRefusal::Parse(const QString& message, TKind& kind, QString& table, QString& field)
{
    // SQLite: "NOT NULL constraint failed: table.field", "UNIQUE constraint failed: table.field, table.other".
    static const QRegularExpression sqlite(QStringLiteral("(NOT NULL|UNIQUE) constraint failed: ([A-Za-z0-9_]+)\\.([A-Za-z0-9_]+)"));
    // PostgreSQL: null value in column "field" [of relation "table"] violates not-null constraint.
    static const QRegularExpression pgNull(
        QStringLiteral("null value in column \"([^\"]+)\"(?: of relation \"([^\"]+)\")? violates not-null constraint"));
    // PostgreSQL: duplicate key value violates unique constraint "name" ... Key (field[, other])=(...)
    static const QRegularExpression pgUnique(QStringLiteral("duplicate key value violates unique constraint"));
    static const QRegularExpression pgKey(QStringLiteral("Key \\(([^,)]+)"));
    static const QRegularExpression pgTable(QStringLiteral("(?:INSERT INTO|UPDATE) \"?([A-Za-z0-9_]+)\"?"));
    // SQLite: "database is locked" (SQLITE_BUSY), "database table is locked"; PostgreSQL: "canceling
    // statement due to lock timeout" (lock_timeout), "could not obtain lock on row".
    static const QRegularExpression busy(
        QStringLiteral("database is locked|database table is locked|database is busy|due to lock timeout|could not obtain lock"));
    if (busy.match(message.section(QStringLiteral("\nin: "), 0, 0)).hasMatch()) {
        kind = drBusy;
        table.clear();
        field.clear();
        return true;
    }
    if (const auto m = sqlite.match(message); m.hasMatch()) {
        kind = m.captured(1) == QLatin1String("UNIQUE") ? drUnique : drNotNull;
        table = m.captured(2);
        field = m.captured(3);
        return true;
    }
    const auto statementTable = [&message] {
        const int in = message.indexOf(QLatin1String("\nin: "));
        return in < 0 ? QString() : pgTable.match(message.mid(in)).captured(1);
    };
    if (const auto m = pgNull.match(message); m.hasMatch()) {
        kind = drNotNull;
        field = m.captured(1);
        table = m.captured(2).isEmpty() ? statementTable() : m.captured(2);
        return true;
    }
    if (pgUnique.match(message).hasMatch()) {
        kind = drUnique;
        field = pgKey.match(message).captured(1).trimmed();
        table = statementTable();
        return true;
    }
    return false;
}
