#pragma once
// A data module's entries in the host's global menus.
#include "host/framework/FrameworkExport.h"
#include "host/framework/HostDeclarations.h"

class TPluginBaseDataModule;

class NWM_FRAMEWORK_EXPORT TQVGlobalMenuClient {
public:
  explicit TQVGlobalMenuClient(TPluginBaseDataModule* AOwner) : FOwner(AOwner) {}
  void Add(TGlobalMenuEntry AEntry);
  // The entry declared under AIdentifier, or nullptr.
  TGlobalMenuEntry* Entry(const QString& AIdentifier);
  void SetVisible(const QString& AIdentifier, bool AVisible);

private:
  TPluginBaseDataModule* FOwner;
};
