// Names of the job options the filter reads.
#pragma once

#include <string_view>

#include "platform/PPDKeywords.h"
namespace norvi::filter
{

// The PPD keywords among them are declared with the panes' in platform/PPDKeywords.h.
// The parameters of the PPD's custom choices for the free-text options.
inline constexpr std::string_view kJobNameParam = "Text";
inline constexpr std::string_view kJobPasswordParam = "Password";
inline constexpr std::string_view kColorAccessParam = "PIN";
inline constexpr const char* kOrientationOption = "com.apple.print.PrintSettings.PMOrientation..n.";
inline constexpr const char* kMediaOption = "media";
inline constexpr const char* kSidesOption = "sides";

inline constexpr int kDefaultGutter = 24; // points
inline constexpr int kDefaultCreep = 0;   // tenths of a point per sheet

// "true" tests accept exactly these two spellings.
inline bool
isTrueOption(const char* value)
{
    return value && (std::string_view(value) == "true" || std::string_view(value) == "True");
}

} // namespace norvi::filter
