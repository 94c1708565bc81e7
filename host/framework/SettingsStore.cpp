/*
 * Reads and writes text settings in one table, either global (no user column) or one user's rows,
 * through the database's connection. Every read goes through Read, which asks the database's value
 * cache under the table's change stamp and queries only on a miss. The typed readers parse that
 * text and fall back to the caller's default. Writes are single upserts and deletes that use the
 * same filter as reads, so a store sees and changes only its own user's rows.
 */
#include "host/framework/SettingsStore.h"
#include "host/data/Database.h"
#include "host/data/DbConnection.h"

#include <QSqlQuery>

// FTableName is the bare name, used as the key for change stamps and the cache; FTable is the
// quoted form that goes into SQL.
TSettingsStore::TSettingsStore(TDatabase& db, const QString& table, qint64 userId)
    : FDb(db), FTableName(table), FTable(TDbDialect::Quote(table)), FUserId(userId)
{
}

QString TSettingsStore::Where() const
{
    // The user id is written into the text as a number, so both forms bind just section and key,
    // in that order.
    return FUserId < 0 ? QStringLiteral("section = ? AND name = ?")
                       : QStringLiteral("section = ? AND name = ? AND userid = %1").arg(FUserId);
}

// Kept while the table's change stamp stands, so a setting read for every log line costs no round trip
// until somebody changes the table.
bool TSettingsStore::Read(const QString& section, const QString& key, QString& value) const
{
    const QString cacheKey = QString::number(FUserId) + u'\n' + section + u'\n' + key;
    // The stamp is taken before the select, so a change landing during the query leaves the kept
    // value under the older stamp, and the next read queries again.
    const qint64 stamp = FDb.ChangeStamp(FTableName);
    QVariant cached;
    if (!FDb.CachedValue(FTableName, cacheKey, stamp, cached)) {
        cached = QVariant();
        // A missing row keeps a null value, so an absent key is cached as well; of several rows
        // only the first one found is taken.
        FDb.Connection().Select(QStringLiteral("SELECT value FROM %1 WHERE %2").arg(FTable, Where()), {section, key},
                                [&](const TDbRow& q) {
                                    if (cached.isNull())
                                        cached = q.value(0).toString();
                                });
        FDb.KeepValue(FTableName, cacheKey, stamp, cached);
    }
    if (cached.isNull())
        return false;
    value = cached.toString();
    return true;
}

QString TSettingsStore::ReadString(const QString& section, const QString& key, const QString& def) const
{
    QString v;
    return Read(section, key, v) ? v : def;
}

qint64 TSettingsStore::ReadInt64(const QString& section, const QString& key, qint64 def) const
{
    QString v;
    if (!Read(section, key, v))
        return def;
    bool ok = false;
    // Read in base 10 after trimming: " 42 " gives 42, while "4x" or an empty text gives the
    // default.
    const qint64 n = v.trimmed().toLongLong(&ok);
    return ok ? n : def;
}

bool TSettingsStore::ReadBoolean(const QString& section, const QString& key, bool def) const
{
    QString v;
    if (!Read(section, key, v))
        return def;
    const QString s = v.trimmed().toLower();
    // Case is ignored, so "TRUE" is true and "-1" counts as true as well; any other text such as
    // "yes" gives the default.
    if (s == QLatin1String("1") || s == QLatin1String("-1") || s == QLatin1String("true"))
        return true;
    if (s == QLatin1String("0") || s == QLatin1String("false"))
        return false;
    return def;
}

bool TSettingsStore::ValueExists(const QString& section, const QString& key) const
{
    QString v;
    return Read(section, key, v);
}

void TSettingsStore::WriteString(const QString& section, const QString& key, const QString& value)
{
    if (FUserId < 0)
        FDb.Connection().Exec(QStringLiteral("INSERT INTO %1 (section, name, value) VALUES (?, ?, ?) "
                                             "ON CONFLICT (section, name) DO UPDATE SET value = excluded.value")
                                  .arg(FTable),
                              {section, key, value});
    else
        FDb.Connection().Exec(QStringLiteral("INSERT INTO %1 (userid, section, name, value) VALUES (?, ?, ?, ?) "
                                             "ON CONFLICT (userid, section, name) DO UPDATE SET value = excluded.value")
                                  .arg(FTable),
                              {FUserId, section, key, value});
}

void TSettingsStore::WriteInt64(const QString& section, const QString& key, qint64 value)
{
    WriteString(section, key, QString::number(value));
}

void TSettingsStore::WriteBoolean(const QString& section, const QString& key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TSettingsStore::DeleteKey(const QString& section, const QString& key)
{
    FDb.Connection().Exec(QStringLiteral("DELETE FROM %1 WHERE %2").arg(FTable, Where()), {section, key});
}
