#pragma once
// Engine-side access to the process-wide registries: the module list and the framework's global functions.

#include "host/script/TfsRTTIModule.h"
#include "host/script/Types.h"

namespace fs {

class Engine;

struct ModuleEntry {
    quint64 id;
    QString name;
    TfsRTTIModuleFactory factory;
    LifePtr life;
};

class ModuleList {
public:
    static std::vector<ModuleEntry> Snapshot();
    // A framework global function as a method of this engine, made when a script names it; nullptr if none.
    static MethodInfo* GlobalFunction(Engine& e, const QString& key);
};

} // namespace fs
