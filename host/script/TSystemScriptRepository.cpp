/*
 * Reads a namespace's scripts from the database on every request and pairs each stored text with a
 * compiled script from a cache shared by all callers. A script is compiled anew only when its
 * stored text differs from the cached one.
 */
#include "host/script/TSystemScriptRepository.h"

#include "host/data/ClientSQL.h"
#include "host/script/CompiledScript.h"

#include <QHash>
#include <mutex>

namespace {
const QString Table = QStringLiteral("main_systemscripts");
}

// Compiled scripts by namespace and name; an entry is replaced when its stored text changes.
struct TSystemScriptRepository::TCache {
    std::mutex lock;
    QHash<QPair<QString, QString>, std::shared_ptr<fs::CompiledScript>> scripts;
};

TSystemScriptRepository::TSystemScriptRepository(TDatabase& ADb) : FDb(ADb), FCache(std::make_unique<TCache>()) {}

TSystemScriptRepository::~TSystemScriptRepository() = default;

QString TSystemScriptRepository::TableNameSpace(const QString& ATable)
{
    return QStringLiteral("SQLTable.") + ATable;
}

std::vector<std::shared_ptr<fs::CompiledScript>> TSystemScriptRepository::Scripts(const QString& ANameSpace)
{
    TClientSQL sql(FDb, Table, csaSelect);
    sql.AddField(QStringLiteral("name"));
    sql.AddField(QStringLiteral("scripttext"));
    sql.Filters().AddFilter(QStringLiteral("namespace"), ANameSpace);
    sql.Execute();
    std::vector<std::shared_ptr<fs::CompiledScript>> scripts;
    // The database query runs before the lock is taken; only the cache update is serialized.
    std::lock_guard lock(FCache->lock);
    for (const QVariantList& row : sql.Rows()) {
        const QString name = row[0].toString();
        const QString text = row[1].toString();
        std::shared_ptr<fs::CompiledScript>& cached = FCache->scripts[{ANameSpace, name}];
        // A changed text replaces the cache entry; callers still holding the old shared pointer
        // keep using the old compiled script.
        if (!cached || cached->Text() != text)
            cached = std::make_shared<fs::CompiledScript>(name, text);
        scripts.push_back(cached);
    }
    return scripts;
}
