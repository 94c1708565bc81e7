// The two exports of a pre-processor library; a linker version script keeps every other symbol local.
#include "src/components/_CustomImportPreProcessor.h"

extern "C" Q_DECL_EXPORT qint32 XMLPreProcVersion()
{
  return XMLPreProcInterfaceVersion;
}

// A new processor of the registered class; its one reference goes to the caller. Nothing is thrown
// into the host: a processor that cannot be made answers null.
extern "C" Q_DECL_EXPORT IXMLPreProcessor* XMLPreProc()
{
  try {
    IXMLPreProcessor* processor = RegisteredPreProcessorClass();
    processor->_AddRef();
    return processor;
  } catch (...) {
    return nullptr;
  }
}
