// The library's one entry: the host's plug-in object of the percent-earnings module.
#include "modules/pecuma/_PluginModuleRegistration.h"

#include "host/framework/ClientPluginBaseGUI.h"

// No exception leaves the library's entry: a failure answers no object.
extern "C" Q_DECL_EXPORT IClientPlugin* InitProc() noexcept {
  try {
    auto* plugin = NewInterfaced<TClientPluginBaseGUI>(QLatin1String(PluginModuleGUID), NWM_HINSTANCE,
                                                       PluginDataModuleClasses(), PluginFormClasses(), true);
    IClientPlugin* result = plugin;
    result->_AddRef();
    return result;
  } catch (...) {
    return nullptr;
  }
}
