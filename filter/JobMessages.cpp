// Page accounting lines for the spooler.
#include "filter/JobMessages.h"

#include <cstdio>

namespace norvi::filter
{

void
reportPage(unsigned page, unsigned copies)
{
    std::fprintf(stderr, "PAGE: %u %u\n", page, copies);
}

} // namespace norvi::filter
