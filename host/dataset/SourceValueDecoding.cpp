/*
 * Turns a source value's text back into its bytes according to its encoding number: Base64, Base64
 * followed by size-checked zlib inflation, or hexadecimal. DecodeSourceValue picks the path, and
 * the helpers raise Exception on any text or stream that does not decode.
 */
#include "host/dataset/SourceValueDecoding.h"

#include "host/rtl/Exceptions.h"

#include <QtEndian>

#include <cctype>

#include <zlib.h>

namespace {

// Base64 and hexadecimal text may be wrapped; removing white space first lets the strict decoders
// below refuse only real errors.
QByteArray WithoutBlanks(const QByteArray& AData)
{
  QByteArray result;
  result.reserve(AData.size());
  for (char c : AData)
    if (!std::isspace(static_cast<unsigned char>(c)))
      result += c;
  return result;
}

QByteArray FromBase64(const QByteArray& AData)
{
  // Abort mode fails on any character outside the Base64 alphabet instead of skipping it.
  auto decoded = QByteArray::fromBase64Encoding(WithoutBlanks(AData), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded)
    throw Exception(QStringLiteral("The source value is no valid Base64 text"));
  return *decoded;
}

// A 4-byte big-endian size, then a zlib stream. Inflated into a buffer one byte larger than announced,
// so that a stream holding more than it announces is found without ever unpacking more than that.
QByteArray Uncompress(const QByteArray& APacked, qint64 AMaxBytes)
{
  if (APacked.size() < 4)
    throw Exception(QStringLiteral("The source value holds no compressed data"));
  const quint32 announced = qFromBigEndian<quint32>(APacked.constData());
  if (announced > AMaxBytes)
    throw Exception(QStringLiteral("The compressed source value announces %1 bytes, more than the %2 allowed")
                        .arg(announced)
                        .arg(AMaxBytes));
  if (announced == 0 && APacked.size() == 4)
    return QByteArray();  // how empty data is packed
  QByteArray result(qsizetype(announced) + 1, Qt::Uninitialized);
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK)
    throw Exception(QStringLiteral("The compressed source value cannot be unpacked: zlib is not available"));
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(APacked.constData() + 4));
  stream.avail_in = uInt(APacked.size() - 4);
  stream.next_out = reinterpret_cast<Bytef*>(result.data());
  stream.avail_out = uInt(result.size());
  const int status = inflate(&stream, Z_FINISH);
  const uLong unpacked = stream.total_out;
  inflateEnd(&stream);
  // Checked before the status: a stream longer than announced fills the extra byte and stops
  // without reaching its end, and would otherwise be reported as invalid. Example: 10 announced, a
  // buffer of 11, 11 bytes out, so this message is raised.
  if (unpacked > announced)
    throw Exception(QStringLiteral("The compressed source value unpacks to more than the %1 bytes it announces").arg(announced));
  if (status != Z_STREAM_END)
    throw Exception(QStringLiteral("The source value holds no valid compressed data"));
  result.truncate(qsizetype(unpacked));
  return result;
}

QByteArray FromHex(const QByteArray& AData)
{
  const QByteArray text = WithoutBlanks(AData);
  // An odd length, as in "abc", is refused before any character is looked at, since two digits
  // make one byte.
  bool valid = text.size() % 2 == 0;
  for (int i = 0; valid && i < text.size(); ++i)
    valid = std::isxdigit(static_cast<unsigned char>(text.at(i))) != 0;
  if (!valid)
    throw Exception(QStringLiteral("The source value is no valid hexadecimal text"));
  return QByteArray::fromHex(text);
}

}  // namespace

QByteArray DecodeSourceValue(const QByteArray& AData, int AEncoding, qint64 AMaxBytes)
{
  switch (AEncoding) {
  case 1:
    return FromBase64(AData);
  case 2:
    // The size limit applies only here; Base64 and hexadecimal output is bounded by the input.
    return Uncompress(FromBase64(AData), AMaxBytes);
  case 3:
    return FromHex(AData);
  default:
    return AData;
  }
}
