#pragma once
// The base of every QVXML writer. It keeps the parameters, counts the element depth and turns each
// step of IQVXMLWriter into a call of an Internal... step that a writer overrides. A step that throws is
// caught here: its text is kept as the writer's error and every later step answers false, so no
// exception leaves the writer, whichever library it lives in.
#include "host/qvxml/QVXMLExport.h"
#include "host/qvxml/IQVXMLWriter.h"
#include "host/qvxml/QVXMLWriterParams.h"

#include <exception>

class INamedVariantListData;

class NWM_QVXML_EXPORT TCustomQVXMLWriter : public TInterfacedObject, public IQVXMLWriter {
public:
  // AOptions (may be null) become the parameters' options, as text.
  TCustomQVXMLWriter(bool AOnlyThisPlace, INamedVariantListData* AOptions);

  bool StartDocument(const QString& AApplication) final;
  bool EndDocument() final;
  bool StartElement(const QString& AName, const TXMLDataStore* AAttributes, TQVXMLDataEncoding AEncoding,
                    TQVXMLDataEncoding ASourceEncoding, TQVXMLBinaryHandlingMode ABinaryHandlingMode,
                    quint16 ACodePage) final;
  bool EndElement(const QString& AName) final;
  bool StartCData() final;
  bool EndCData() final;
  bool Characters(const QVariant& AData) final;
  TQVXMLWriterParams* Get_Params() override { return &FParams; }
  TQVXMLWriterParams* Get_Params(const QString& APartName) final;
  qint64 Get_CurrentRequestSize() override { return 0; }
  QString Get_ErrorText() final { return FErrorText; }

  bool GetDataRequired() final;
  bool ExportChildPartRequired(const QString& APartName) final;
  TLookupFieldValueMode GetLookupFieldExportMode(const QString& AFieldName, QString& ACustomLookupField) final;
  IQVXMLRecordFilter* GetRecordExpressionFilter() final;

  int Level() const { return FLevel; }
  bool Failed() const { return !FErrorText.isEmpty(); }
  // Raises the first error a step recorded, as it was raised (its class and text); nothing when none.
  // For the writer's own library: no exception may cross into another.
  void RaiseRecordedError() const;

protected:
  bool GetInterface(const TGUID& AIID, void** AObj) override;

  virtual void InternalStartDocument(const QString& AApplication) {}
  virtual void InternalEndDocument() {}
  virtual void InternalStartElement(const QString& AName, const TXMLDataStore* AAttributes,
                                    TQVXMLDataEncoding AEncoding, TQVXMLDataEncoding ASourceEncoding,
                                    TQVXMLBinaryHandlingMode ABinaryHandlingMode, quint16 ACodePage) {}
  virtual void InternalEndElement(const QString& AName) {}
  virtual void InternalStartCData() {}
  virtual void InternalEndCData() {}
  virtual void InternalCharacters(const QVariant& AData) {}

  virtual bool DoOnGetDataRequired() { return false; }
  virtual bool DoOnExportChildPartRequired(const QString& APartName) { return false; }
  virtual TLookupFieldValueMode DoOnGetLookupFieldExportMode(const QString& AFieldName, QString& ACustomLookupField)
  {
    return lfvmDefault;
  }
  virtual IQVXMLRecordFilter* DoOnGetRecordExpressionFilter() { return nullptr; }
  // The parameters that apply to the part of that name; the writer's own by default.
  virtual TQVXMLWriterParams* ActiveParams(const QString& APartName) { return &FParams; }

  // Keeps AText as the writer's error unless an earlier one is kept; later steps answer false.
  void RecordError(const QString& AText, std::exception_ptr AError = nullptr);

  TQVXMLWriterParams FParams;

private:
  template <class TStep>
  bool RunStep(TStep&& AStep);

  QString FErrorText;
  std::exception_ptr FError;
  int FLevel = 0;
};
