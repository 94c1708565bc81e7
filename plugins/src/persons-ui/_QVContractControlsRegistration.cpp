/*
 * Collects the four contract control classes with their registered factories and registers them
 * with the host under one palette page.
 */
#include "plugins/src/persons-ui/_QVContractControlsRegistration.h"

#include "host/framework/PluginBasePanelComponent.h"
#include "host/rtl/Exceptions.h"
#include "plugins/src/persons-ui/_QVContractControlBase.h"

void RegisterContractControls(TDeclarationOwner AOwner) {
  QList<QPair<QString, TPluginComponentFactory>> classes;
  for (const QString name : {QStringLiteral("TQVContractPayModeDataControl"), QStringLiteral("TQVContractProductsControl"),
                             QStringLiteral("TQVContractProductCoverageControl"), QStringLiteral("TQVPremiumAmountControl")}) {
    // The lookup reads the registry that each control's TQVContractControlClass static filled when
    // its library loaded.
    TPluginComponentFactory factory = TQVContractControlBase::ControlClassFactory(name);
    // A class whose factory was never registered still appears on the palette, and creating it
    // throws an exception that names the class.
    if (!factory)
      factory = [name](QObject*) -> TPluginBasePanelComponent* {
        throw Exception(QStringLiteral("Component class \"%1\" is not part of this build").arg(name));
      };
    classes.append({name, factory});
  }
  TPluginComponentClasses::Register(AOwner, QStringLiteral("CVB Controls"), classes);
}
