#pragma once
// Base of a module's data modules. The host creates each from its module's class list and drives the
// overridable steps (see docs/framework.md for their order); declarations made through the data module
// are withdrawn when it is destroyed.
#include "host/framework/FrameworkExport.h"
#include "host/framework/HostDeclarations.h"

#include "host/rtl/Guid.h"
#include "host/rtl/Interfaces.h"

#include <QList>
#include <QString>

class IMainInterface;
class TCVBLang;
class TCatalogue;
class TSettingsStore;
class TClientPluginBase;
struct TPluginRight;
class THostRegistries;

class NWM_FRAMEWORK_EXPORT TPluginBaseDataModule {
public:
  explicit TPluginBaseDataModule(TClientPluginBase* AOwner);
  virtual ~TPluginBaseDataModule();
  TPluginBaseDataModule(const TPluginBaseDataModule&) = delete;
  TPluginBaseDataModule& operator=(const TPluginBaseDataModule&) = delete;

  virtual void Init() {}
  virtual void SetLanguage() {}
  virtual void AfterStartup() {}
  virtual void AfterStartupEx(int AStartUpLevel) {}
  virtual void BeforeUnInit() {}
  // The module's language table, which holds its rights' captions (by the rights' keys); nullptr: none.
  virtual const TCVBLang* Texts() const { return nullptr; }

  TClientPluginBase* Plugin() const { return FPlugin; }
  // The name of the class record the host created it from.
  const QString& ClassName() const { return FClassName; }
  IMainInterface* MainInterface() const;

  // The host's global settings store (every read goes to the database); raises without a database.
  TSettingsStore* GetGlobalSettings() const;
  // The schema catalogue of the host's database; raises without a database.
  const TCatalogue& GetDBFieldSchema() const;

  // Rights: whether the logged-in user holds right ARightID of module AModule (or of this module) with at
  // least access level AAccess.
  bool UserHasRight(const TGUID& AModule, int ARightID, int AAccess = 1) const;
  bool HasRight(int ARightID, int AAccess = 1) const;
  // Declares the module's rights with the plug-in object and the host (captions from Texts(), by the
  // rights' keys); call it once the module's title is set.
  void DeclareRights(const QList<TPluginRight>& ARights);

  // Extension functions: declares this data module the provider of AIID (found through the main
  // interface's registry by every module), and finds the provider of an interface.
  void SetSelfIsExtFunc(const TGUID& AIID, IInterface* ASelf);
  bool GetExtFuncInterface(const TGUID& AIID, void** AObj) const;

protected:
  // The registries where this data module declares; its declarations carry it as owner.
  THostRegistries& Registries() const;

private:
  friend class TClientPluginBase;
  TClientPluginBase* FPlugin;
  QString FClassName;
};
