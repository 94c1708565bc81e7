/*
 * Looks the plugin up by its IID through the host's main interface; without that interface, or
 * when the lookup fails, it returns an empty pointer.
 */
#include "host/calc/CalvanePlugin.h"

#include "host/framework/MainInterface.h"

IntfPtr<IExtFuncPluginCalvane> TCalvanePlugin::GetPlugin() const {
  IMainInterface* main = HostMainInterface();
  void* plugin = nullptr;
  if (!main || !main->GetPluginInterface(IExtFuncPluginCalvane::IID, &plugin))
    return {};
  return IntfPtr<IExtFuncPluginCalvane>::adopt(static_cast<IExtFuncPluginCalvane*>(plugin));
}
