#include "plugins/src/shared/_fs_CVBRecordFormulaProcessorDefRTTI.h"

const TfsRTTIModuleClass TCVBRecordFormulaProcessorDefRTTIFunctions::ClassRef{"TCVBRecordFormulaProcessorDefRTTIFunctions", [](TfsScript* AScript) -> TfsRTTIModule* { return new TCVBRecordFormulaProcessorDefRTTIFunctions(AScript); }};
