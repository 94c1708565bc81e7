#pragma once
// The host's registries of what modules register at load and declare while they run. The host creates
// one set before it loads any module and destroys it after it has unloaded every module.
#include "host/framework/BackgroundJobs.h"
#include "host/framework/FrameworkExport.h"
#include "host/framework/GlobalFunctionRegistry.h"
#include "host/framework/HostDeclarations.h"
#include "host/framework/InterfaceRegistry.h"
#include "host/framework/NamedRegistry.h"
#include "host/framework/RestDetailHandler.h"
#include "host/framework/ScriptModuleList.h"

#include <memory>

class NWM_FRAMEWORK_EXPORT THostRegistries {
public:
  THostRegistries();
  ~THostRegistries();
  THostRegistries(const THostRegistries&) = delete;
  THostRegistries& operator=(const THostRegistries&) = delete;

  // The set in use, or nullptr; only one set exists at a time.
  static THostRegistries* Current();

  // Load-time registrations.
  // The script modules of loaded libraries, or nullptr once dropped.
  TScriptModuleRegistry* ScriptModules() { return FScriptModules.get(); }
  // The host's scripting went away first: every module leaves the engine's list, and unloading removes nothing.
  void DropScriptModules();
  TRestDetailHandlerRegistry RestDetailHandlers{QStringLiteral("REST detail handler registry"), false};
  TNamedRegistry<TPrintLink> PrintLinks{QStringLiteral("print link list"), true};
  TNamedRegistry<bool> SkinPanelClasses{QStringLiteral("skin's flicker-free panel class list"), true};
  TNamedRegistry<TPaletteEntry> Palette{QStringLiteral("form designer palette"), false};

  TInterfaceRegistry Interfaces;

  // Declarations of running data modules (withdrawn by RemoveOwner when their owner goes).
  TNamedRegistry<TFormManagerEntry> FormManagerEntries{QStringLiteral("form manager"), false};
  TNamedRegistry<TRightDeclaration> Rights{QStringLiteral("right list"), false};
  TNamedRegistry<TGlobalMenuEntry> GlobalMenuEntries{QStringLiteral("global menu"), false};
  TNamedRegistry<TBackgroundJobDeclaration> BackgroundJobs{QStringLiteral("background job clients"), false};
  TNamedRegistry<TServerJobClassDeclaration> ServerJobClasses{QStringLiteral("server job classes"), false};
  TNamedRegistry<TAccessFilterDeclaration> AccessFilters{QStringLiteral("access filter list"), true};
  TNamedRegistry<TDocumentTargetDeclaration> DocumentTargets{QStringLiteral("document target list"), true};
  TNamedRegistry<TLookupHandlerDeclaration> LookupHandlers{QStringLiteral("look-up handler list"), false};
  TGlobalFunctionRegistry GlobalFunctions;
  TNamedRegistry<TMacroDeclaration> Macros{QStringLiteral("macro list"), true};
  TNamedRegistry<TProvisionTableDeclaration> ProvisionTables{QStringLiteral("commission table list"), true};
  TNamedRegistry<TFieldCategoryDeclaration> FieldCategories{QStringLiteral("field category list"), true};
  TNamedRegistry<TWorkflowClassDeclaration> WorkflowClasses{QStringLiteral("workflow class list"), true};
  TNamedRegistry<TNumberCircleDeclaration> NumberCircles{QStringLiteral("number circle list"), true};
  TNamedRegistry<TSoftwareUpdateDeclaration> SoftwareUpdates{QStringLiteral("software update list"), true};
  TNamedRegistry<TFieldSettingsDeclaration> FieldSettings{QStringLiteral("field settings list"), true};
  TNamedRegistry<TUserFieldTypeDeclaration> UserFieldTypes{QStringLiteral("user field type list"), true};

  // The process's background-job groups; the host waits for them before a module's library closes.
  TProcessJobGroups& JobGroups() { return *FJobGroups; }

  // Withdraws every declaration of AOwner.
  void RemoveOwner(TDeclarationOwner AOwner);

private:
  std::unique_ptr<TScriptModuleRegistry> FScriptModules;
  std::unique_ptr<TProcessJobGroups> FJobGroups;
};

// The current set; raises when the host has none (a registration outside a running host).
NWM_FRAMEWORK_EXPORT THostRegistries& HostRegistries();
