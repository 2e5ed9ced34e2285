// What the fuzz targets share.
#pragma once

#include <string_view>

#include "platform/Diagnostics.h"

namespace norvi::fuzz
{

// Diagnostics go nowhere for the whole run: every malformed input would
// otherwise write its complaint, and the fuzzer's own report would drown.
inline void
silenceDiagnostics()
{
    static const bool silenced = (setLogSink([](LogLevel, std::string_view) {}), true);
    (void)silenced;
}

} // namespace norvi::fuzz
