// Pearson hash over job lines, used to pre-screen lines against the rewriter's targets.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace norvi::filter
{

using LineHashTable = std::array<std::uint8_t, 256>;

//
// 'buildLineHashTable()' - A permutation of 0..255 shuffled in one forward
// pass with the C library's random() (never seeded).  Any permutation gives
// the same output; the table only makes matching cheap.
//
LineHashTable buildLineHashTable();

//
// 'pearsonHash()' - 8-bit Pearson hash: h = table[h ^ c] over the bytes.
//
inline std::uint8_t
pearsonHash(const LineHashTable& table, const std::uint8_t* p, std::size_t n)
{
    std::uint8_t h = 0;
    for (std::size_t i = 0; i < n; i++)
        h = table[h ^ p[i]];
    return h;
}

inline std::uint8_t
pearsonHash(const LineHashTable& table, std::string_view s)
{
    return pearsonHash(table, reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

} // namespace norvi::filter
