// Names of the job options the filter reads.
#pragma once

#include <string_view>

#include "platform/PPDKeywords.h"
namespace norvi::filter
{

<<<<<<< HEAD
inline constexpr const char* kNRVJobType = "NRVJobType";
inline constexpr const char* kNRVHasTW = "NRVHasTW";
inline constexpr const char* kNRVJobName = "NRVJobName";
inline constexpr const char* kNRVJobPassword = "NRVJobPassword";
inline constexpr const char* kPrintWith = "PrintWith";
inline constexpr const char* kNRVColorAccess = "NRVColorAccess";
// The parameters of the PPD's custom choices for the free-text options.
inline constexpr std::string_view kJobNameParam = "Text";
inline constexpr std::string_view kJobPasswordParam = "Password";
inline constexpr std::string_view kColorAccessParam = "PIN";
inline constexpr const char* kNRVEnableBooklet = "NRVEnableBooklet";
inline constexpr const char* kNRVRightToLeft = "NRVRightToLeft";
inline constexpr const char* kNRVPrintPageBorders = "NRVPrintPageBorders";
inline constexpr const char* kNRVGutter = "NRVGutter";
inline constexpr const char* kNRVCreep = "NRVCreep";
inline constexpr const char* kNRVTargetPaperSize = "NRVTargetPaperSize";
=======
// The PPD keywords among them are declared with the panes' in platform/PPDKeywords.h.
>>>>>>> main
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
