#pragma once
// The writer interface through which QVXML documents are written: by a pre-processor into its output
// stream, or by the host's part handlers when they export a part into a pre-processor's writer.
// No step throws across it: a step answers false after a failure, keeps the first failure's text in
// Get_ErrorText, and every later step does nothing and answers false.
#include "host/qvxml/QVXMLExport.h"
#include "host/qvxml/QVXMLTypes.h"
#include "host/rtl/Interfaces.h"

#include <QString>
#include <QVariant>

class TQVXMLWriterParams;
class TXMLDataStore;

// Decides whether the exporting side writes a record; fields given as name and text.
class NWM_QVXML_EXPORT IQVXMLRecordFilter : public virtual IInterface {
public:
  NWM_IID("{A308BB4E-F8B3-4D12-94A8-5C996E650626}");
  virtual bool AcceptRecord(const TXMLDataStore& AFields) = 0;
};

class NWM_QVXML_EXPORT IQVXMLWriter : public virtual IInterface {
public:
  NWM_IID("{4813D13E-AC51-4692-8A8C-5CEFE07269AC}");

  virtual bool StartDocument(const QString& AApplication) = 0;
  virtual bool EndDocument() = 0;
  // AAttributes may be null. An element with an encoding, source encoding, binary handling or code page
  // other than 0 is a value element: its Characters are its data (docs/qvxml.md).
  virtual bool StartElement(const QString& AName, const TXMLDataStore* AAttributes, TQVXMLDataEncoding AEncoding,
                            TQVXMLDataEncoding ASourceEncoding, TQVXMLBinaryHandlingMode ABinaryHandlingMode,
                            quint16 ACodePage) = 0;
  virtual bool EndElement(const QString& AName) = 0;
  virtual bool StartCData() = 0;
  virtual bool EndCData() = 0;
  // AData holds bytes (QByteArray) or text (QString).
  virtual bool Characters(const QVariant& AData) = 0;
  virtual TQVXMLWriterParams* Get_Params() = 0;
  virtual TQVXMLWriterParams* Get_Params(const QString& APartName) = 0;
  virtual qint64 Get_CurrentRequestSize() = 0;
  virtual QString Get_ErrorText() = 0;

  // Questions the exporting side asks while it writes a part into this writer.
  virtual bool GetDataRequired() = 0;
  virtual bool ExportChildPartRequired(const QString& APartName) = 0;
  virtual TLookupFieldValueMode GetLookupFieldExportMode(const QString& AFieldName, QString& ACustomLookupField) = 0;
  virtual IQVXMLRecordFilter* GetRecordExpressionFilter() = 0;  // not counted; may be null
};
