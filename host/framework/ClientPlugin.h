#pragma once
// The interface that a module's entry function InitProc hands the host.
#include "host/rtl/Interfaces.h"

class TClientPluginBase;

class IClientPlugin : public virtual IInterface {
public:
  NWM_IID("{0C7B1E2A-5F3D-4E61-A8B9-3D2F6C14E7A0}");
  // The host's plug-in object behind the interface (host class, shared by host and module).
  virtual TClientPluginBase* PluginObject() = 0;

protected:
  ~IClientPlugin() = default;
};

// The signature of InitProc: answers the plug-in interface with one reference for the caller
// (nullptr when no object was made).
using TInitProc = IClientPlugin* (*)();
