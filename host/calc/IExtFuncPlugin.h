#pragma once
// The host's empty base of every module's extension-function interface.

#include "host/rtl/Interfaces.h"

class IExtFuncPlugin : public virtual IInterface {
public:
  NWM_IID("{7E9FBF14-049A-4EBB-9A79-09E8BC49A0F0}");

protected:
  ~IExtFuncPlugin() = default;
};
