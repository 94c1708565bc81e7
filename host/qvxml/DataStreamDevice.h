#pragma once
// A QIODevice over an IDataStream, so that Qt's XML reader and writer can work on a stream handed
// across the pre-processor interface. It keeps a counted reference to the stream.
#include "host/qvxml/QVXMLExport.h"
#include "host/qvxml/IDataStream.h"

#include <QIODevice>

class NWM_QVXML_EXPORT TDataStreamDevice : public QIODevice {
public:
  explicit TDataStreamDevice(IDataStream* AStream);

  bool isSequential() const override { return false; }
  qint64 size() const override;
  bool seek(qint64 APosition) override;

protected:
  qint64 readData(char* AData, qint64 AMaxSize) override;
  qint64 writeData(const char* AData, qint64 ASize) override;

private:
  IntfPtr<IDataStream> FStream;
};
