/*
 * Names a row for messages: the field the catalogue's look-ups into its table most often display
 * is read for the row's key, with caption and id as fallback.
 */
#include "host/data/RecordText.h"
#include "host/data/Catalogue.h"
#include "host/data/ClientSQL.h"
#include "host/data/Database.h"

#include <QHash>

namespace {
// The look-up display field most fields referring to the table name.
QString DisplayField(const TCatalogue& catalogue, const TCatalogueSchema& table)
{
    // Votes are keyed by the table's own spelling of the display field, so references differing
    // only in case count together.
    QHash<QString, int> votes;
    for (const TCatalogueSchema* schema : catalogue.Schemas())
        for (const TCatalogueField& f : schema->Fields)
            if (f.IsLookup() && f.LookupTable.compare(table.Name, Qt::CaseInsensitive) == 0 &&
                table.FindField(f.LookupDisplayField))
                ++votes[table.Field(f.LookupDisplayField).Name];
    QString best;
    // Highest count wins and ties go to the lesser name, so pnumber 3 and name 3 give name on
    // every run, whatever the hash order.
    for (auto it = votes.begin(); it != votes.end(); ++it)
        if (best.isEmpty() || it.value() > votes.value(best) || (it.value() == votes.value(best) && it.key() < best))
            best = it.key();
    return best;
}
}

QString GetRecordIdentText(TDatabase& db, const QString& table, qint64 id)
{
    const TCatalogueSchema& schema = db.Catalogue().Schema(table);
    if (!schema.HasKey())
        return {};
    const QString display = DisplayField(db.Catalogue(), schema);
    TClientSQL sql(db, schema.Name, csaSelect);
    sql.AddField(schema.KeyField);
    if (!display.isEmpty())
        sql.AddField(display);
    sql.Filters().AddFilter(schema.KeyField, id);
    // No row read under that key: the row does not exist.
    if (sql.Execute() == 0)
        return {};
    const QString text = sql.Rows().first().value(1).toString().trimmed();
    if (!text.isEmpty())
        return text;
    return QStringLiteral("%1 #%2").arg(schema.Caption.isEmpty() ? schema.Name : schema.Caption).arg(id);
}
