#pragma once
// The host's accessor of the general calculation module: its interface, when the module is loaded.
#include "host/calc/CalcExport.h"
#include "host/calc/IExtFuncPluginCalvane.h"

class NWM_CALC_EXPORT TCalvanePlugin {
public:
  // Empty when the general calculation module is not loaded; then nothing is to be called.
  IntfPtr<IExtFuncPluginCalvane> GetPlugin() const;
};
