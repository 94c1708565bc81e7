// The script class "TPluginBasePanelComponent": what a form's script does with a panel component.
#include "host/framework/PluginBasePanelComponent.h"

#include "host/script/TfsRTTIModule.h"
#include "host/script/TfsScript.h"

namespace {

// The script engine hands the instance as void*, and this cast takes it as a panel component
// without any check.
TPluginBasePanelComponent& Component(void* AInstance) { return *static_cast<TPluginBasePanelComponent*>(AInstance); }

class TPanelComponentScriptClass : public TfsRTTIModule {
public:
  explicit TPanelComponentScriptClass(TfsScript* AScript) : TfsRTTIModule(AScript) {
    // The script class derives from the script's TObject. Each method and property below reaches
    // the instance through Component.
    TfsClassVariable* c = AScript->AddClass(QStringLiteral("TPluginBasePanelComponent"), QStringLiteral("TObject"));
    c->AddMethod(QStringLiteral("procedure SaveData;"), [](void* AInstance, const QString&, const QString&, TfsMethodHelper&) {
      Component(AInstance).SaveData();
      // The script declares a procedure, so an empty QVariant stands for "no result".
      return QVariant();
    });
    c->AddMethod(QStringLiteral("procedure CancelChanges(AReload: Boolean);"),
                 [](void* AInstance, const QString&, const QString&, TfsMethodHelper& AArgs) {
                   // Param(0) is AReload, converted with QVariant::toBool.
                   Component(AInstance).CancelChanges(AArgs.Param(0).toBool());
                   return QVariant();
                 });
    c->AddProperty(
        QStringLiteral("Visible"), QStringLiteral("Boolean"),
        [](void* AInstance, const QString&, const QString&) { return QVariant(Component(AInstance).Visible()); },
        [](void* AInstance, const QString&, const QString&, const QVariant& AValue) { Component(AInstance).SetVisible(AValue.toBool()); });
    // Only a getter is given, so scripts can read Options but not set it.
    c->AddProperty(QStringLiteral("Options"), QStringLiteral("Integer"),
                   [](void* AInstance, const QString&, const QString&) { return QVariant(Component(AInstance).Options()); });
  }
};

// Registered for the life of the process, as the framework library is.
[[maybe_unused]] const TfsRTTIModuleId gRegistration =
    fsRTTIModules().Add<TPanelComponentScriptClass>(QStringLiteral("TPanelComponentScriptClass"));

}  // namespace
