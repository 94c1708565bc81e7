#pragma once
// A writer that keeps the steps written into it in a temporary file and hands them to another writer
// later, in the same order. A part whose records are written as they are read must still begin with
// their count: its items go to the spool first, then the part starts and the spool is replayed into it.
// The file is unlinked as soon as it is open, so nothing of it stays behind, whatever ends the run.
#include "host/qvxml/IQVXMLWriter.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QFile>

class TQVXMLItemSpool : public TInterfacedObject, public IQVXMLWriter {
public:
  // AFolder: where the temporary file lives (the system's temporary folder when empty). ATarget answers
  // what the spool does not record (parameters, the export questions).
  TQVXMLItemSpool(IQVXMLWriter* ATarget, const QString& AFolder = {});
  ~TQVXMLItemSpool() override;

  bool StartDocument(const QString& AApplication) override;
  bool EndDocument() override;
  bool StartElement(const QString& AName, const TXMLDataStore* AAttributes, TQVXMLDataEncoding AEncoding,
                    TQVXMLDataEncoding ASourceEncoding, TQVXMLBinaryHandlingMode ABinaryHandlingMode,
                    quint16 ACodePage) override;
  bool EndElement(const QString& AName) override;
  bool StartCData() override;
  bool EndCData() override;
  bool Characters(const QVariant& AData) override;
  TQVXMLWriterParams* Get_Params() override { return FTarget->Get_Params(); }
  TQVXMLWriterParams* Get_Params(const QString& APartName) override { return FTarget->Get_Params(APartName); }
  qint64 Get_CurrentRequestSize() override { return FTarget->Get_CurrentRequestSize(); }
  QString Get_ErrorText() override { return FErrorText; }
  bool GetDataRequired() override { return FTarget->GetDataRequired(); }
  bool ExportChildPartRequired(const QString& APartName) override { return FTarget->ExportChildPartRequired(APartName); }
  TLookupFieldValueMode GetLookupFieldExportMode(const QString& AFieldName, QString& ACustomLookupField) override
  {
    return FTarget->GetLookupFieldExportMode(AFieldName, ACustomLookupField);
  }
  IQVXMLRecordFilter* GetRecordExpressionFilter() override { return FTarget->GetRecordExpressionFilter(); }

  // Hands every recorded step to the target writer and empties the spool; false (Get_ErrorText) at the
  // first step that fails, the spool's own or the target's.
  bool Replay();

protected:
  bool GetInterface(const TGUID& AIID, void** AObj) override;

private:
  bool Fail(const QString& AText);
  bool Flush();
  bool Record();  // ends a step: flushes when the buffer is full
  void PutByte(quint8 AValue) { FBuffer.append(char(AValue)); }
  void PutInt(quint32 AValue) { FBuffer.append(reinterpret_cast<const char*>(&AValue), sizeof AValue); }
  void PutBytes(const QByteArray& AValue);
  void PutText(const QString& AValue);
  bool ReplayStep(class TSpoolReader& AReader, quint8 AStep);
  void PutName(const QString& AName);
  QString ReadName(TSpoolReader& AReader);
  static constexpr quint32 NewName = 0x80000000u;
  static constexpr quint32 InlineName = 0xFFFFFFFFu;

  IQVXMLWriter* FTarget;
  QFile FFile;
  QByteArray FBuffer;
  QString FErrorText;
  QList<QString> FNames;
  QHash<QString, int> FNamesByText;
  QHash<const QChar*, int> FNamesByAddress;
  QList<QString> FReplayNames;
};
