#pragma once
// Decodes a source value as the QVXML value encodings write it (docs/qvxml.md): 1 Base64, 2 Base64 of
// qCompress data (a 4-byte big-endian length, then a zlib stream), 3 hexadecimal; any other encoding
// gives the bytes unchanged. Blanks and line breaks in Base64 and hexadecimal text are ignored.
#include "host/dataset/DataSetExport.h"

#include <QByteArray>

// Raises Exception for data that does not decode, for compressed data announcing more than AMaxBytes
// (checked before anything is unpacked) and for compressed data unpacking to more than it announces
// (unpacking stops there).
NWM_DATASET_EXPORT QByteArray DecodeSourceValue(const QByteArray& AData, int AEncoding,
                                                qint64 AMaxBytes = qint64(256) << 20);
