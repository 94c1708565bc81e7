#pragma once
// A data module's list of its forms for the host's menus: module title and one entry per form.
#include "host/framework/FrameworkExport.h"
#include "host/framework/HostDeclarations.h"

class TPluginBaseDataModule;

class NWM_FRAMEWORK_EXPORT TQVPluginFormManager {
public:
  TQVPluginFormManager(TPluginBaseDataModule* AOwner, const TGUID& AModule, const TLangText& AModuleTitle);
  // Declares the entry with the host (withdrawn with the owner).
  void Add(TFormManagerEntry AEntry);
  const TLangText& ModuleTitle() const { return FModuleTitle; }

private:
  TPluginBaseDataModule* FOwner;
  TGUID FModule;
  TLangText FModuleTitle;
};
