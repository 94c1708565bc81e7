#pragma once
// The option list of an installed module: name=value lines kept per module GUID in the host's database
// ("main_pluginoptions"). A module without any row has no option list, which callers tell apart from an
// empty value.
#include "host/framework/FrameworkExport.h"
#include "host/rtl/Guid.h"

#include <QStringList>

#include <optional>

class TDatabase;

class NWM_FRAMEWORK_EXPORT TPluginOptions {
public:
  // The module's options as name=value lines in name order, or nullopt when it has none.
  static std::optional<QStringList> Read(TDatabase& ADatabase, const TGUID& AModule);
  // Sets one option (an upsert); the module has an option list from then on.
  static void Write(TDatabase& ADatabase, const TGUID& AModule, const QString& AName, const QString& AValue);
  // Removes every option of the module.
  static void Clear(TDatabase& ADatabase, const TGUID& AModule);
};
