#pragma once
// A byte stream handed across the pre-processor interface (its input and output).
// No operation throws; Read and Write answer the number of bytes moved, -1 on failure.
#include "host/qvxml/QVXMLExport.h"
#include "host/rtl/Interfaces.h"

#include <QtGlobal>

class NWM_QVXML_EXPORT IDataStream : public virtual IInterface {
public:
  NWM_IID("{CBFC64F1-B79B-422B-A6F9-85FCD6BC32D5}");
  virtual qint64 GetPosition() = 0;
  virtual bool SetPosition(qint64 APosition) = 0;
  virtual qint64 Read(char* ABuffer, qint64 ACount) = 0;
  virtual qint64 Write(const char* ABuffer, qint64 ACount) = 0;
  virtual qint64 GetSize() = 0;
  virtual bool SetSize(qint64 ASize) = 0;
};
