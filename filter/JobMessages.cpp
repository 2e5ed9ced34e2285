// Page accounting lines for the spooler.
#include "filter/JobMessages.h"

#include "platform/Diagnostics.h"

#include <cstdio>

namespace norvi::filter
{

void
reportPage(unsigned page, unsigned copies)
{
    char line[64];
    std::snprintf(line, sizeof line, "PAGE: %u %u", page, copies);
    writeSpoolerLine(line);
}

} // namespace norvi::filter
