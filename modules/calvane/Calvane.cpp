// The library's one entry: the host's plug-in object of the general calculation module.
#include "modules/calvane/_PluginModuleRegistration.h"

#ifdef NWM_SERVER_BUILD
#include "host/framework/ClientPluginBase.h"
#else
#include "host/framework/ClientPluginBaseGUI.h"
#endif

// No exception leaves the library's entry: a failure answers no object.
extern "C" Q_DECL_EXPORT IClientPlugin* InitProc() noexcept {
  try {
#ifdef NWM_SERVER_BUILD
    auto* plugin = NewInterfaced<TClientPluginBase>(QLatin1String(PluginModuleGUID), NWM_HINSTANCE,
                                                    PluginDataModuleClasses(), true);
#else
    auto* plugin = NewInterfaced<TClientPluginBaseGUI>(QLatin1String(PluginModuleGUID), NWM_HINSTANCE,
                                                       PluginDataModuleClasses(), PluginFormClasses(), true);
#endif
    IClientPlugin* result = plugin;
    result->_AddRef();
    return result;
  } catch (...) {
    return nullptr;
  }
}
