#pragma once
// The host's system scripts: PascalScript texts stored in the database ("main_systemscripts"), grouped in
// namespaces. A namespace holds the functions that one part of the system offers its users to choose from,
// for instance the scripts of an SQL table (TableNameSpace). A stored text is compiled once, when it is first
// used, and its compiled engines are kept for later calls while the text stays the same; namespaces may be
// used from several threads at once (each thread runs its own engine; the database through its own
// connection).

#include "host/script/TSystemScriptNameSpace.h"

#include <QString>
#include <memory>
#include <vector>

class TDatabase;

namespace fs {
class CompiledScript;
}

class TSystemScriptRepository {
public:
    explicit TSystemScriptRepository(TDatabase& ADb);
    ~TSystemScriptRepository();
    TSystemScriptRepository(const TSystemScriptRepository&) = delete;
    TSystemScriptRepository& operator=(const TSystemScriptRepository&) = delete;

    // The namespace of an SQL table's scripts: "SQLTable." and the table's name.
    static QString TableNameSpace(const QString& ATable);

    // A handle on the namespace, whether or not scripts are stored under it; valid while the repository is.
    TSystemScriptNameSpace NameSpace(const QString& AName) { return TSystemScriptNameSpace(*this, AName); }

private:
    friend class TSystemScriptNameSpace;
    // The stored scripts of a namespace, in storage order; each text is compiled once, when first used.
    std::vector<std::shared_ptr<fs::CompiledScript>> Scripts(const QString& ANameSpace);

    struct TCache;
    TDatabase& FDb;
    std::unique_ptr<TCache> FCache;
};
