// UUIDs as 16 bytes, with the upper-case text form used in bundle information.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace norvi
{

//
// 'Uuid' - A 128-bit identifier in byte order (the text form read left to right).
//
struct Uuid
{
    std::array<std::uint8_t, 16> bytes{}; // most significant byte first

    //
    // 'fromString()' - Parse "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" (either case).
    //
    // Returns nothing when the text is not exactly that shape.
    //
    static std::optional<Uuid> fromString(std::string_view text);

    //
    // 'random()' - A fresh random UUID (version 4, variant of RFC 4122) from
    // the kernel's random source.
    //
    static Uuid random();

    //
    // 'fromBytes()', 'copyTo()' - The 16 bytes as a plain array, the form an
    // identifier has where it crosses the plug-in boundary.
    //
    static Uuid fromBytes(const std::uint8_t (&raw)[16]);
    void copyTo(std::uint8_t (&raw)[16]) const;

    //
    // 'toString()' - The upper-case text form with hyphens.
    //
    std::string toString() const;

    bool operator==(const Uuid&) const = default;
};

} // namespace norvi
