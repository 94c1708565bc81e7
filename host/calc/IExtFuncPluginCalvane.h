#pragma once
// The general calculation module's interface for other modules. Only what the persons module calls so
// far is declared; the general calculation module adds its further operations after these.
#include "host/calc/IExtFuncPlugin.h"

class IExtFuncPluginCalvane : public IExtFuncPlugin {
public:
  NWM_IID("{6A55B077-BB5A-43EE-945D-6F746DF3A66D}");

  // ORDER: the first operation of the host interface.
  // Opens the commission form on that commission; nothing when the form is not registered.
  virtual void Do_ShowCommission(qint64 ACommissionID) = 0;

protected:
  ~IExtFuncPluginCalvane() = default;
};
