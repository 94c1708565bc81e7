#pragma once
#include "host/framework/FrameworkExport.h"

#include <QString>

class TDatabase;

// Settings kept in a database table, one text per (section, key): read afresh whenever the table's
// change stamp moved (any thread, over its own connection), each write one upsert. Numbers and
// Booleans are stored as their text, so an Int64 written reads back as decimal text and the reverse;
// a text that is not a number reads as the caller's default, as does a missing key.
class NWM_FRAMEWORK_EXPORT TSettingsStore {
public:
    QString ReadString(const QString& section, const QString& key, const QString& def = {}) const;
    qint64 ReadInt64(const QString& section, const QString& key, qint64 def = 0) const;
    bool ReadBoolean(const QString& section, const QString& key, bool def = false) const;
    bool ValueExists(const QString& section, const QString& key) const;

    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInt64(const QString& section, const QString& key, qint64 value);
    void WriteBoolean(const QString& section, const QString& key, bool value);
    void DeleteKey(const QString& section, const QString& key);

protected:
    // userId < 0: the global table, which has no user column.
    TSettingsStore(TDatabase& db, const QString& table, qint64 userId);

private:
    bool Read(const QString& section, const QString& key, QString& value) const;
    QString Where() const;

    TDatabase& FDb;
    QString FTableName;
    QString FTable;
    qint64 FUserId;
};
