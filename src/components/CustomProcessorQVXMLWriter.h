#pragma once
// The writer base of exports into a pre-processor's own tables (function 2): the host's part handler
// exports a configured part into it, and a descendant stores what arrives into the table's dataset.
// This base reads the table's writer options; storing is the dataset export writer's, so an export
// through the base alone fails with a clear error.
#include "host/qvxml/CustomQVXMLWriter.h"

class TCustomImportPreProcessor;
class TDataTableSettings;

// Found by GUID on a writer: attaches a table's settings and exports its part into the writer. No
// exception leaves it: on false, the writer's Get_ErrorText says why.
class IProcessorQVXMLWriter : public virtual IInterface {
public:
  NWM_IID("{8E117095-6024-490D-ADF6-847CAEF99072}");
  virtual bool AttachAndExport(TDataTableSettings* ASettings) = 0;
};

class TCustomProcessorQVXMLWriter : public TCustomQVXMLWriter, public IProcessorQVXMLWriter {
public:
  TCustomProcessorQVXMLWriter(TCustomImportPreProcessor* AOwner, TCustomProcessorQVXMLWriter* AParentWriter,
                              bool AOnlyThisPlace, INamedVariantListData* AOptions);

  // The virtual constructor of this class, for TCustomProcessorQVXMLWriterClass.
  static TCustomProcessorQVXMLWriter* CreateInstance(TCustomImportPreProcessor* AOwner,
                                                     TCustomProcessorQVXMLWriter* AParentWriter,
                                                     bool AOnlyThisPlace, INamedVariantListData* AOptions);

  bool AttachAndExport(TDataTableSettings* ASettings) override;
  // Every line name=value of the table's [WriterOptions] becomes a writer option.
  virtual void AttachDataTableSettings(TDataTableSettings* ADataTableSettings);
  virtual TCustomProcessorQVXMLWriter* CreateChildWriter(TDataTableSettings* ASettings);

  TCustomImportPreProcessor* Owner() const { return FOwner; }
  TCustomProcessorQVXMLWriter* ParentWriter() const { return FParentWriter; }

protected:
  bool GetInterface(const TGUID& AIID, void** AObj) override;
  virtual void ExportPart();

  TCustomImportPreProcessor* FOwner;
  TCustomProcessorQVXMLWriter* FParentWriter;
  TDataTableSettings* FDataTableSettings = nullptr;
};
