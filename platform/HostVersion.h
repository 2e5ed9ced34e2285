// The host system version that decides TBCP framing and the sense of right-to-left booklets.
#pragma once

#include <cstdint>

namespace norvi
{

// Linux has no system-version query of the kind the filter was designed
// around.  The suite reports one fixed modern version (0x1040): TBCP framing
// applies to usb:// queues, and NRVRightToLeft "true" means right-to-left.
inline constexpr std::uint16_t kHostVersion = 0x1040;

// Versions above this one count as a modern host.
inline constexpr std::uint16_t kModernHostThreshold = 0x102F;

//
// 'hostVersion()' - The host version as 0xMMmb.  NORVI_HOST_VERSION (hex)
// overrides it, so tests can exercise the older-host behaviour.
//
// Returns false when no version is known (an override that does not parse).
//
bool hostVersion(std::uint16_t& version);

//
// 'isModernHost()' - True when the version is known and above 0x102F.
//
bool isModernHost();

} // namespace norvi
