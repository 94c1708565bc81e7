/*
 * Implements IDataStream by passing each call to a QIODevice that the caller owns; only SetSize
 * depends on the device's concrete type.
 */
#include "host/qvxml/IODeviceDataStream.h"

#include <QBuffer>
#include <QFileDevice>

TIODeviceDataStream::TIODeviceDataStream(QIODevice* ADevice) : FDevice(ADevice) {}

bool TIODeviceDataStream::GetInterface(const TGUID& AIID, void** AObj)
{
  // Answers IDataStream itself, otherwise whatever TInterfacedObject answers for the identifier.
  return GetInterfaceOf<IDataStream>(this, AIID, AObj) || TInterfacedObject::GetInterface(AIID, AObj);
}

qint64 TIODeviceDataStream::GetPosition() { return FDevice->pos(); }

bool TIODeviceDataStream::SetPosition(qint64 APosition) { return FDevice->seek(APosition); }

qint64 TIODeviceDataStream::Read(char* ABuffer, qint64 ACount) { return FDevice->read(ABuffer, ACount); }

qint64 TIODeviceDataStream::Write(const char* ABuffer, qint64 ACount) { return FDevice->write(ABuffer, ACount); }

qint64 TIODeviceDataStream::GetSize() { return FDevice->size(); }

bool TIODeviceDataStream::SetSize(qint64 ASize)
{
  if (auto* buffer = qobject_cast<QBuffer*>(FDevice)) {
    buffer->buffer().resize(ASize);
    // A position past the new end moves back to it: position 8 of a 10-byte buffer resized to 5
    // seeks to 5.
    return buffer->seek(qMin(buffer->pos(), ASize));
  }
  if (auto* file = qobject_cast<QFileDevice*>(FDevice))
    return file->resize(ASize);
  // Any device that is neither a buffer nor a file answers false.
  return false;
}
