#pragma once
// The host's IDataStream over a QIODevice (a QBuffer for documents in memory, a QFile for files).
#include "host/qvxml/QVXMLExport.h"
#include "host/qvxml/IDataStream.h"

#include <QIODevice>

class NWM_QVXML_EXPORT TIODeviceDataStream : public TInterfacedObject, public IDataStream {
public:
  // ADevice stays the caller's and must be open while the stream is used.
  explicit TIODeviceDataStream(QIODevice* ADevice);

  qint64 GetPosition() override;
  bool SetPosition(qint64 APosition) override;
  qint64 Read(char* ABuffer, qint64 ACount) override;
  qint64 Write(const char* ABuffer, qint64 ACount) override;
  qint64 GetSize() override;
  bool SetSize(qint64 ASize) override;

protected:
  bool GetInterface(const TGUID& AIID, void** AObj) override;

private:
  QIODevice* FDevice;
};
