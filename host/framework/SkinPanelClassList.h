#pragma once
// The skin's list of panel classes drawn without flicker, keyed by class name. It refuses a name it holds,
// and names stay when their library unloads (the skin keeps drawing such panels the same way).
#include "host/framework/FrameworkExport.h"
#include "host/framework/NamedRegistry.h"

class NWM_FRAMEWORK_EXPORT TdxFlickerFreeSkinPanelController {
public:
  static TNamedRegistry<bool>& ClassList();
};
