#pragma once
// The export writer of the dataset layer (function 2): stores the host's part into the table's dataset.
// Until the export into datasets is built, it is the writer base's behaviour: an export fails with a
// clear error naming the table.
#include "src/components/CustomProcessorQVXMLWriter.h"

class TDataSetProcessorQVXMLWriter : public TCustomProcessorQVXMLWriter {
public:
  using TCustomProcessorQVXMLWriter::TCustomProcessorQVXMLWriter;

  static TCustomProcessorQVXMLWriter* CreateInstance(TCustomImportPreProcessor* AOwner,
                                                     TCustomProcessorQVXMLWriter* AParentWriter, bool AOnlyThisPlace,
                                                     INamedVariantListData* AOptions);
};
