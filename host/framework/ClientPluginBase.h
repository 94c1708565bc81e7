#pragma once
// The host's plug-in object of a module without forms (server builds): module identity, instance, the
// data-module class list, rights and title; it owns the data modules the host creates from the list.
#include "host/framework/FrameworkExport.h"
#include "host/framework/ClientPlugin.h"
#include "host/framework/PluginClasses.h"

#include "host/rtl/Guid.h"

#include <QList>
#include <QString>

#include <memory>
#include <vector>

// A right the module declares: (module GUID, ID), its caption's language key and two host fields.
struct TPluginRight {
  int ID = 0;
  QString Key;
  int Group = 0;
  int Flags = 0;
};

class NWM_FRAMEWORK_EXPORT TClientPluginBase : public TInterfacedObject, public IClientPlugin {
public:
  // AOwnsDataModules: the object frees the data modules it holds (true for every module of ours).
  TClientPluginBase(const QString& AModuleGUID, HMODULE AInstance, const TDataModuleClassList* ADataModuleClasses,
                    bool AOwnsDataModules);
  ~TClientPluginBase() override;

  static void RegisterPluginDataModule(const TDataModuleClass& AClass, TDataModuleClassList* AList);

  const TGUID& ModuleGUID() const { return FModuleGUID; }
  QString ModuleGUIDText() const { return FModuleGUID.toString(); }
  HMODULE Instance() const { return FInstance; }
  const TDataModuleClassList& DataModuleClasses() const;
  // Forms of the module; nullptr for a module without forms.
  virtual const TPluginFormClassList* FormClasses() const { return nullptr; }

  void AddRights(const QList<TPluginRight>& ARights);
  const QList<TPluginRight>& Rights() const { return FRights; }
  // A right's caption in ALanguage (empty: the active language) from the data modules' language tables;
  // the right's key when none holds it.
  QString RightCaption(const TPluginRight& ARight, const QString& ALanguage = {}) const;

  const QString& ModuleTitle() const { return FModuleTitle; }
  void SetModuleTitle(const QString& ATitle) { FModuleTitle = ATitle; }

  // Whether the host opens the module's start forms by itself after start-up.
  bool AutoOpenForms() const { return FAutoOpenForms; }
  void SetAutoOpenForms(bool AValue) { FAutoOpenForms = AValue; }

  // Data modules, in creation order; the loader adds them.
  void AdoptDataModule(TPluginBaseDataModule* ADataModule, const TDataModuleClass& AClass);
  const std::vector<TPluginBaseDataModule*>& DataModules() const { return FDataModules; }
  // Destroys the data modules, newest first.
  void DestroyDataModules();

  // IClientPlugin
  TClientPluginBase* PluginObject() override { return this; }

protected:
  bool GetInterface(const TGUID& AIID, void** AObj) override;

private:
  TGUID FModuleGUID;
  HMODULE FInstance;
  const TDataModuleClassList* FDataModuleClasses;
  bool FOwnsDataModules;
  QList<TPluginRight> FRights;
  QString FModuleTitle;
  bool FAutoOpenForms = true;
  std::vector<TPluginBaseDataModule*> FDataModules;
};
