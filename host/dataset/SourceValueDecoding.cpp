#include "host/dataset/SourceValueDecoding.h"

#include "host/rtl/Exceptions.h"

#include <QtEndian>

#include <cctype>

namespace {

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
  auto decoded = QByteArray::fromBase64Encoding(WithoutBlanks(AData), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded)
    throw Exception(QStringLiteral("The source value is no valid Base64 text"));
  return *decoded;
}

QByteArray Uncompress(const QByteArray& APacked, qint64 AMaxBytes)
{
  if (APacked.size() < 4)
    throw Exception(QStringLiteral("The source value holds no compressed data"));
  const quint32 announced = qFromBigEndian<quint32>(APacked.constData());
  if (announced > AMaxBytes)
    throw Exception(QStringLiteral("The compressed source value announces %1 bytes, more than the %2 allowed")
                        .arg(announced)
                        .arg(AMaxBytes));
  const QByteArray unpacked = qUncompress(APacked);
  if (unpacked.isEmpty() && announced != 0)
    throw Exception(QStringLiteral("The source value holds no valid compressed data"));
  return unpacked;
}

QByteArray FromHex(const QByteArray& AData)
{
  const QByteArray text = WithoutBlanks(AData);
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
    return Uncompress(FromBase64(AData), AMaxBytes);
  case 3:
    return FromHex(AData);
  default:
    return AData;
  }
}
