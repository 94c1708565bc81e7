// csv.qip's entry: the processor class that XMLPreProc creates.
#include "importers/csv/_CSVImportPreProcessor.h"

TCustomImportPreProcessorClass RegisteredPreProcessorClass = &TCSVImportPreProcessor::Create;
