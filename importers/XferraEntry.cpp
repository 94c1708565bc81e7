// Xferra's entry: the processor class that XMLPreProc creates.
#include "importers/_IGB2BImportPreProcessor.h"

TCustomImportPreProcessorClass RegisteredPreProcessorClass = &TIGB2BImportPreProcessor::Create;
