/*
 * Registers the factory that builds this module's script functions for a script.
 */
#include "plugins/src/persons/_fs_NWMCalcDefRTTI.h"

const TfsRTTIModuleClass TNWMCalcDefRTTIFunctions::ClassRef{"TNWMCalcDefRTTIFunctions", [](TfsScript* AScript) -> TfsRTTIModule* { return new TNWMCalcDefRTTIFunctions(AScript); }};
