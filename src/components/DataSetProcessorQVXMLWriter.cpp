#include "src/components/DataSetProcessorQVXMLWriter.h"

TCustomProcessorQVXMLWriter* TDataSetProcessorQVXMLWriter::CreateInstance(TCustomImportPreProcessor* AOwner,
                                                                          TCustomProcessorQVXMLWriter* AParentWriter,
                                                                          bool AOnlyThisPlace,
                                                                          INamedVariantListData* AOptions)
{
  return NewInterfaced<TDataSetProcessorQVXMLWriter>(AOwner, AParentWriter, AOnlyThisPlace, AOptions);
}
