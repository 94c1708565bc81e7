#pragma once
// Class references of a module: what its class lists hold. Each is a constant record in the module's
// library (name and factory), so a list can be filled before anything of the module is constructed.
#include <QList>

class QWidget;
class TClientPluginBase;
class TClientPluginBaseGUI;
class TPluginBaseDataModule;
class TPluginForm;

// The handle of a loaded module: any address unique to its library (see NWM_HINSTANCE).
using HMODULE = const void*;

extern "C" void* __dso_handle;  // the compiler's per-library marker
#define NWM_HINSTANCE (static_cast<HMODULE>(&__dso_handle))

struct TDataModuleClass {
  const char* ClassName;
  TPluginBaseDataModule* (*Create)(TClientPluginBase* AOwner);
};

// Forms are created only by client builds (host/ui); the server never calls Create.
struct TPluginFormClass {
  const char* ClassName;
  TPluginForm* (*Create)(TClientPluginBaseGUI* APlugin, QWidget* AParent);
};

using TDataModuleClassList = QList<const TDataModuleClass*>;
using TPluginFormClassList = QList<const TPluginFormClass*>;
