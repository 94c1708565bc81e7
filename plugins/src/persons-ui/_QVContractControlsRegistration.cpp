#include "plugins/src/persons-ui/_QVContractControlsRegistration.h"

#include "host/framework/FormDesignerPalette.h"

void RegisterContractControls() {
  RegisterComponents(QStringLiteral("CVB Controls"),
                     {QStringLiteral("TQVContractPayModeDataControl"), QStringLiteral("TQVContractProductsControl"),
                      QStringLiteral("TQVContractProductCoverageControl"), QStringLiteral("TQVPremiumAmountControl")});
}
