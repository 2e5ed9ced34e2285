// Fuzz target: the cover document picked out of converter output fed in pieces.
#include <cstdlib>
#include <string_view>

#include "filter/CoverSheet.h"

extern "C" int
LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    // The first byte sets the piece size, so line ends fall across reads.
    std::size_t piece = data[0] % 17 + 1;
    data++;
    size--;
    norvi::filter::CoverDocumentReader whole, split;
    whole.feed(data, size);
    whole.finish();
    for (std::size_t i = 0; i < size; i += piece)
        split.feed(data + i, std::min(piece, size - i));
    split.finish();

    if (whole.complete() != split.complete() ||
        (whole.complete() && whole.document() != split.document()))
        std::abort();
    if (whole.complete())
    {
        std::string_view doc = whole.document();
        if (!doc.starts_with(norvi::filter::kCoverDocumentStart) ||
            doc.find(norvi::filter::kCoverDocumentEnd) == std::string_view::npos)
            std::abort();
    }
    return 0;
}
