/*
 * Adapts an IDataStream to QIODevice: size, seeks, reads and writes go to the stream, and a null
 * stream gives size 0 and failing seeks, reads and writes.
 */
#include "host/qvxml/DataStreamDevice.h"

TDataStreamDevice::TDataStreamDevice(IDataStream* AStream) : FStream(AStream)
{
  // Rewinds the stream so that it starts at position 0, as the device does.
  if (FStream)
    FStream->SetPosition(0);
}

qint64 TDataStreamDevice::size() const
{
  return FStream ? FStream->GetSize() : 0;
}

bool TDataStreamDevice::seek(qint64 APosition)
{
  // QIODevice::seek runs only after the stream has moved, so the device's own position never runs
  // ahead of the stream.
  return FStream && FStream->SetPosition(APosition) && QIODevice::seek(APosition);
}

qint64 TDataStreamDevice::readData(char* AData, qint64 AMaxSize)
{
  return FStream ? FStream->Read(AData, AMaxSize) : -1;
}

qint64 TDataStreamDevice::writeData(const char* AData, qint64 ASize)
{
  return FStream ? FStream->Write(AData, ASize) : -1;
}
