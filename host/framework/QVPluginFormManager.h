#pragma once
// A data module's list of its forms for the host's menus: module title and one entry per form.
#include "host/framework/FrameworkExport.h"
#include "host/framework/HostDeclarations.h"

#include <QStringList>

class TPluginBaseDataModule;

class NWM_FRAMEWORK_EXPORT TQVPluginFormManager {
public:
  TQVPluginFormManager(TPluginBaseDataModule* AOwner, const TGUID& AModule, const TLangText& AModuleTitle);
  // Declares the entry with the host (withdrawn with the owner).
  void Add(TFormManagerEntry AEntry);
  const TLangText& ModuleTitle() const { return FModuleTitle; }
  // Sets the menu title of the AIndex-th added form (from 0) to a text in the chosen language; raises
  // Exception on an index that names no form.
  void SetTitle(int AIndex, const QString& ATitle);
  // The same in each language; the form's right (when it names one) is captioned by the new menu path.
  void SetTitle(int AIndex, const TLangText& ATitle);

private:
  void DeclareRight(const TFormManagerEntry& AEntry) const;

  TPluginBaseDataModule* FOwner;
  TGUID FModule;
  TLangText FModuleTitle;
  QStringList FForms;
};
