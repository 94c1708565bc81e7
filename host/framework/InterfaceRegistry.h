#pragma once
// Interfaces that data modules provide to every other module, by GUID. The provider stays owned by its
// module; a caller holds the answered reference for the length of its call.
#include "host/framework/FrameworkExport.h"
#include "host/framework/HostDeclarations.h"

#include "host/rtl/Interfaces.h"

#include <QList>

class NWM_FRAMEWORK_EXPORT TInterfaceRegistry {
public:
  // Raises when another provider holds AIID already.
  void Register(const TGUID& AIID, IInterface* AProvider, TDeclarationOwner AOwner);
  void RemoveOwner(TDeclarationOwner AOwner);
  // Queries the provider of AIID for it; false when none is registered or it refuses.
  bool Find(const TGUID& AIID, void** AObj) const;
  bool Contains(const TGUID& AIID) const;

private:
  struct TEntry {
    TGUID IID;
    IInterface* Provider;
    TDeclarationOwner Owner;
  };
  QList<TEntry> FEntries;
};
