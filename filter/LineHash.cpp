// Pearson hash over job lines, used to pre-screen lines against the rewriter's targets.
#include "filter/LineHash.h"

#include <cstdlib>
#include <utility>

namespace norvi::filter
{

LineHashTable
buildLineHashTable()
{
    LineHashTable t{};
    for (unsigned i = 0; i < 256; i++)
        t[i] = static_cast<std::uint8_t>(i);
    for (unsigned i = 0; i < 256; i++)
    {
        unsigned r = static_cast<unsigned>(::random()) & 0xFF;
        unsigned j = i + (((255 - i) * r) >> 8);
        std::swap(t[i], t[j]);
    }
    return t;
}

} // namespace norvi::filter
