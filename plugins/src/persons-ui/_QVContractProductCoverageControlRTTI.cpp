/*
 * Registers the product coverage control with the script engine. ClassRef lets the module list
 * build a TFunctions for each script. The constructor declares the control's script class under
 * TPluginBasePanelComponent, with a read-only HasVisibleItems property and an assignable
 * OnItemVisibilityChanged event.
 */
#include "plugins/src/persons-ui/_QVContractProductCoverageControlRTTI.h"

#include "plugins/src/persons-ui/_QVContractProductCoverageControl.h"

#include "host/script/TfsScript.h"

const TfsRTTIModuleClass TFunctions::ClassRef{"TFunctions", [](TfsScript* AScript) -> TfsRTTIModule* { return new TFunctions(AScript); }};

TFunctions::TFunctions(TfsScript* AScript) : TfsRTTIModule(AScript) {
  // The instance is the control as its panel-component base (its first base), as the parent class takes it.
  const auto control = [](void* AInstance) {
    // Casting to the base type first is needed because a void* must be cast back to the exact type
    // it was made from before it can be downcast.
    return static_cast<TQVContractProductCoverageControl*>(static_cast<TPluginBasePanelComponent*>(AInstance));
  };
  TfsClassVariable* c = AScript->AddClass(QStringLiteral("TQVContractProductCoverageControl"), QStringLiteral("TPluginBasePanelComponent"));
  c->AddProperty(QStringLiteral("HasVisibleItems"), QStringLiteral("Boolean"),
                 [control](void* AInstance, const QString&, const QString&) { return QVariant(control(AInstance)->HasVisibleItems()); });
  c->AddEvent(QStringLiteral("OnItemVisibilityChanged"), QStringLiteral("(Sender: TObject)"),
              [control](void* AInstance, const QString&, TfsEventHandler AHandler) {
                // A nil handler from the script clears the control's callback instead of wrapping
                // an empty handler.
                if (!AHandler) {
                  control(AInstance)->OnItemVisibilityChanged() = nullptr;
                  return;
                }
                // The sender is passed to the script as one variant object, matching the declared
                // (Sender: TObject) signature.
                control(AInstance)->OnItemVisibilityChanged() = [AHandler](QObject* ASender) { AHandler({ObjectToVar(ASender)}); };
              });
}
