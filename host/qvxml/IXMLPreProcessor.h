#pragma once
// The pre-processor interfaces: a library with the suffix ".qip" exports XMLPreProcVersion (2) and
// XMLPreProc, which answers a new IXMLPreProcessor. The host calls it to turn its input into a QVXML
// document (function 0) or to export host data into the pre-processor's own tables (function 2).
// Texts, lists and named values cross the interface as Qt value types; nothing throws across it.
#include "host/qvxml/QVXMLExport.h"
#include "host/qvxml/QVXMLTypes.h"
#include "host/rtl/Interfaces.h"

#include <QList>
#include <QStringList>
#include <QVariant>

class IDataStream;
class IMainInterface;
class INamedVariantListData;
class IQVXMLPartHandlerContainer;
class IQVXMLWriter;

// What a pre-processor shows in the host's import preview. The host calls it; a failing call answers a
// neutral value (GetValue: false) and leaves its text in GetErrorText, and the host stops there.
class NWM_QVXML_EXPORT IXMLPreProcessorPreviewDataSource : public virtual IInterface {
public:
  NWM_IID("{2E2A260E-4575-4673-9CCF-9A97F19AD6A0}");
  virtual int GetFieldCount() = 0;
  virtual QString GetFieldName(int AIndex) = 0;
  virtual QString GetFieldCaption(int AIndex) = 0;
  virtual int GetRecordCount() = 0;
  virtual bool GetValue(int ARecordIndex, int AFieldIndex, QVariant& AValue) = 0;
  virtual QStringList GetFieldMapping() = 0;
  virtual QString GetPartIdent() = 0;
  virtual QString GetErrorText() = 0;
};

// The host's side of a run: the import preview and the progress with its cancel.
class NWM_QVXML_EXPORT IXMLPreProcessorHost : public virtual IInterface {
public:
  NWM_IID("{7CC645F9-A50A-4E5F-9071-2D46B93D044A}");
  // True: go on. ASelection, when not left empty, answers for each zero-based record index whether the
  // record is written; records beyond its end are not.
  virtual bool ShowImportPreview(IXMLPreProcessorPreviewDataSource* ADataSource, QList<bool>& ASelection) = 0;
  virtual void ProgressStart(int ACount, int& AHandle) = 0;
  virtual void ProgressStep(int AHandle, int APosition, int ACount, bool& ACancel) = 0;
  virtual void ProgressEnd(int AHandle) = 0;
};

class NWM_QVXML_EXPORT IXMLPreProcessor : public virtual IInterface {
public:
  NWM_IID("{0A05D856-DE2C-4CC4-B9DF-71D172539F2E}");
  // AConfig is an INI file name, or the INI text itself when AConfigIsText. On false, AErrorText says
  // why (empty for a cancel or a refused preview) and AIsUserMessage marks a text meant for the user.
  virtual bool Execute(IDataStream* AInStream, IDataStream* AOutStream, const QString& AConfig,
                       bool AIgnoreInStream, bool AConfigIsText, IMainInterface* AMainInterface,
                       IXMLPreProcessorHost* AHost, TXMLPreProcessorFunction AFunction,
                       IQVXMLPartHandlerContainer* APartHandlerContainer, bool AOnlyThisPlace,
                       INamedVariantListData* AOptions, QString& AErrorText, bool& AIsUserMessage) = 0;
  virtual QStringList GetValidFileExtensions() = 0;  // "caption|mask" entries
  virtual QString GetCaption() = 0;
  virtual bool GetCanUseByUser() = 0;
  virtual TXMLPreProcessorFunctionSet GetSupportedFunctions() = 0;
  virtual TQVXLPreProcessorOptionSet GetOptions() = 0;
  virtual bool GetFieldList(const QString& AConfig, bool AConfigIsText, IDataStream* AInStream,
                            bool AIgnoreInStream, bool AWithSplitFields, QStringList& AFieldList,
                            QString& AErrorText, const QString& ATablePrefix) = 0;
  virtual bool LoadWriterParameters(IQVXMLWriter* AWriter, const QString& AConfig, bool AConfigIsText,
                                    QString& AErrorText) = 0;
  virtual bool GetOptionalSupport() = 0;
};

class NWM_QVXML_EXPORT IQVXMLPreProcessorInstance : public virtual IInterface {
public:
  NWM_IID("{679CF6EB-CE81-4FD0-9001-4FE405C7CA1B}");
  virtual TXMLPreProcessorFunctionSet GetSupportedFunctions() = 0;
  // The object's own IXMLPreProcessor; not counted (valid while the caller holds this interface).
  virtual IXMLPreProcessor* GetPreProcessorInstance() = 0;
};

// Asked of a pre-processor after Execute: the store files of last-changed dates its run asks the host, by
// post-process request, to write. The host writes no other file for that document.
class NWM_QVXML_EXPORT IXMLPreProcessorStoreFiles : public virtual IInterface {
public:
  NWM_IID("{5F459F7F-D19F-4BB8-98D1-421AEFFF8F3D}");
  virtual QStringList GetRunStoreFiles() = 0;
};

// Table lists and extended configuration values for the host's import definition editor.
class NWM_QVXML_EXPORT IPreConverterDataBaseConfigSupport : public virtual IInterface {
public:
  NWM_IID("{F847036E-52A0-4935-9B3B-43F32B749E07}");
  virtual bool GetSupportsExtendedConfig() = 0;
  virtual bool GetSupportsTableList() = 0;
  virtual bool ExtendConfigValue(QString& AValue, const QString& AText, QString& AErrorText) = 0;
  virtual bool GetTableList(const QString& AConfig, bool AConfigIsText, IDataStream* AInStream,
                            bool AIgnoreInStream, TMXCAction AAction, QStringList& ATableList,
                            QString& AErrorText, const QString& APrefix) = 0;
};

// The two exports of a pre-processor library. XMLPreProc hands its one reference to the caller.
extern "C" {
using TXMLPreProcVersionFunc = qint32 (*)();
using TXMLPreProcFunc = IXMLPreProcessor* (*)();
}
constexpr qint32 XMLPreProcInterfaceVersion = 2;
