/*
 * Converts TGUID to and from its braced hexadecimal text and QUuid, hashes it and makes new random
 * ones. The 16 bytes are held in text order, which is the byte order QUuid uses for RFC 4122, so
 * toUuid and fromUuid copy them without reordering. fromString accepts either case with optional
 * braces and reports failure through ok, while toString always writes braced upper case.
 */
#include "host/rtl/Guid.h"

#include "host/rtl/Exceptions.h"

namespace {
int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    return -1;
}
} // namespace

// Thrown when the constexpr TGUID constructor or hexDigit meets a bad literal outside constant
// evaluation.
void nwm_guid_detail::invalidGuidLiteral()
{
    throw EConvertError(QStringLiteral("GUID literal is not in the form {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"));
}

QString TGUID::toString() const { return toUuid().toString(QUuid::WithBraces).toUpper(); }

TGUID TGUID::fromString(const QString& text, bool* ok)
{
    QStringView digits = QStringView(text).trimmed();
    // Braces are removed only as a pair; a single brace leaves the length wrong and the text
    // invalid.
    if (digits.startsWith(u'{') && digits.endsWith(u'}')) digits = digits.mid(1, digits.size() - 2);
    TGUID result;
    bool valid = digits.size() == 36;
    // The hyphens must sit at positions 8, 13, 18 and 23; the other 32 positions fill the bytes
    // two hex digits at a time, high nibble first, and the loop stops at the first bad character.
    for (int pos = 0, nibbles = 0; valid && pos < 36; ++pos) {
        if (pos == 8 || pos == 13 || pos == 18 || pos == 23) {
            valid = digits[pos] == u'-';
            continue;
        }
        const int nibble = hexValue(digits[pos]);
        valid = nibble >= 0;
        auto& byte = result.Bytes[nibbles++ / 2];
        byte = std::uint8_t(byte << 4 | nibble);
    }
    if (ok) *ok = valid;
    // Any invalid text gives the null GUID, whatever bytes were filled before the fault.
    return valid ? result : TGUID();
}

QUuid TGUID::toUuid() const
{
    return QUuid::fromRfc4122(QByteArrayView(reinterpret_cast<const char*>(Bytes.data()), qsizetype(Bytes.size())));
}

TGUID TGUID::fromUuid(const QUuid& uuid)
{
    TGUID result;
    const QByteArray bytes = uuid.toRfc4122();
    std::copy(bytes.cbegin(), bytes.cend(), result.Bytes.begin());
    return result;
}

// Hashes the raw 16 bytes, so equal GUIDs hash alike under the same seed.
size_t qHash(const TGUID& guid, size_t seed) noexcept { return qHashBits(guid.Bytes.data(), guid.Bytes.size(), seed); }

TGUID CreateGUID() { return TGUID::fromUuid(QUuid::createUuid()); }
