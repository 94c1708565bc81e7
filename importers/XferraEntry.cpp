// Xferra's entry: the processor class that XMLPreProc creates. Until the insurer-file pre-processor
// lands, the base processor stands registered; it converts nothing.
#include "src/components/_CustomImportPreProcessor.h"

TCustomImportPreProcessorClass RegisteredPreProcessorClass = &TCustomImportPreProcessor::Create;
