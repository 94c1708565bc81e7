#pragma once
// The host's plug-in object of a module with forms (client builds): adds the form class list, whose
// order is the module's collection of plug-in forms.
#include "host/framework/FrameworkExport.h"
#include "host/framework/ClientPluginBase.h"

class NWM_FRAMEWORK_EXPORT TClientPluginBaseGUI : public TClientPluginBase {
public:
  TClientPluginBaseGUI(const QString& AModuleGUID, HMODULE AInstance, const TDataModuleClassList* ADataModuleClasses,
                       const TPluginFormClassList* AFormClasses, bool AOwnsDataModules);

  static void RegisterPluginFormClass(const TPluginFormClass& AClass, TPluginFormClassList* AList);

  const TPluginFormClassList* FormClasses() const override { return FFormClasses; }
  // Position of a form class in the module's form collection (by class name), -1 when absent.
  int FormIndexOf(const QString& AClassName) const;
  const TPluginFormClass* FindFormClass(const QString& AClassName) const;

  // The form the host opens first after start-up; -1 for none.
  int StartFormIndex = 0;

private:
  const TPluginFormClassList* FFormClasses;
};
