#pragma once

#include "host/rtl/RtlExport.h"

#include <QHashFunctions>
#include <QString>
#include <QUuid>

#include <array>
#include <compare>
#include <cstdint>

namespace nwm_guid_detail {
// Reached only for a malformed literal: a call to a non-constexpr function stops constant evaluation.
NWM_RTL_EXPORT void invalidGuidLiteral();

constexpr std::uint8_t hexDigit(char c)
{
    if (c >= '0' && c <= '9') return std::uint8_t(c - '0');
    if (c >= 'A' && c <= 'F') return std::uint8_t(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return std::uint8_t(c - 'a' + 10);
    invalidGuidLiteral();
    return 0;
}
} // namespace nwm_guid_detail

// 16 bytes in the order of the text "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
struct NWM_RTL_EXPORT TGUID
{
    std::array<std::uint8_t, 16> Bytes{};

    constexpr TGUID() = default;
    // A literal that is not in the braced form fails to compile.
    constexpr TGUID(const char (&text)[39])
    {
        if (text[0] != '{' || text[37] != '}' || text[9] != '-' || text[14] != '-' || text[19] != '-'
            || text[24] != '-')
            nwm_guid_detail::invalidGuidLiteral();
        int pos = 1;
        for (auto& byte : Bytes) {
            if (text[pos] == '-') ++pos;
            byte = std::uint8_t(nwm_guid_detail::hexDigit(text[pos]) << 4 | nwm_guid_detail::hexDigit(text[pos + 1]));
            pos += 2;
        }
    }

    constexpr bool isNull() const
    {
        for (auto b : Bytes)
            if (b != 0) return false;
        return true;
    }
    constexpr bool operator==(const TGUID&) const = default;
    constexpr auto operator<=>(const TGUID&) const = default;

    // Braced, upper case.
    QString toString() const;
    // Takes the braced form with either case (braces optional); answers a null GUID and *ok false else.
    static TGUID fromString(const QString& text, bool* ok = nullptr);
    QUuid toUuid() const;
    static TGUID fromUuid(const QUuid& uuid);
};

NWM_RTL_EXPORT size_t qHash(const TGUID& guid, size_t seed = 0) noexcept;
NWM_RTL_EXPORT TGUID CreateGUID();
