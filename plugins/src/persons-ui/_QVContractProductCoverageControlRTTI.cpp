#include "plugins/src/persons-ui/_QVContractProductCoverageControlRTTI.h"

const TfsRTTIModuleClass TFunctions::ClassRef{"TFunctions", [](TfsScript* AScript) -> TfsRTTIModule* { return new TFunctions(AScript); }};
