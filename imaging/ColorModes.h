// The printer's downloaded colour modes: the page that lists them, the list read from it, and
// how it renames or removes the PPD's placeholder colour-correction choices "CC_1" ... "CC_10".
//
// Nothing here draws, so the tests and the fuzz target run without a display.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pde-common/PPDCatalogue.h"
#include "pde-common/printer/XMLTree.h"

namespace norvi::imaging
{

// The page, appended to the printer URL as a path component.
inline constexpr const char* kColorModesPath = "downloadedvcds.html";

// Elements and attributes of the page.
inline constexpr const char* kMultiResponseElement = "MULTIRSP";
inline constexpr const char* kPropertyElement = "PROPERTY";
inline constexpr const char* kInstanceElement = "INSTANCE";
inline constexpr const char* kNameAttribute = "NAME";
inline constexpr const char* kColorModeCount = "ColorModeCount";

// Properties of one colour mode.
inline constexpr const char* kColorModeSlotIndex = "ColorModeSlotIndex";
inline constexpr const char* kColorModeName = "ColorModeName";
inline constexpr const char* kColorModeDescription = "ColorModeDescription";
inline constexpr const char* kVCDType = "VCDType";
inline constexpr const char* kPrintQuality = "PrintQuality";
inline constexpr const char* kPrintMedia = "PrintMedia";
inline constexpr const char* kBlackEnhance = "BlackEnhance";
inline constexpr const char* kPreservePaperColor = "PreservePaperColor";

// The placeholder marker in colour-correction choice keywords.
inline constexpr std::string_view kColorModeChoiceMarker = "CC_";
inline constexpr const char* kFirstColorModeChoice = "CC_1";

using ColorMode = std::map<std::string, std::string>; // property name to text value
using ColorModeList = std::vector<ColorMode>;

//
// 'readColorModes()' - The colour modes of a parsed page.
//
// The "MULTIRSP" element's "PROPERTY" element named "ColorModeCount" gives
// the count (its value read as a decimal number, as strtol does); children 1
// to count of "MULTIRSP" are the modes, each an "INSTANCE" element whose
// child elements with a "NAME" attribute and a non-empty value are its
// properties.  Counts beyond the children present stop at the last child.
// Nothing (a null list) when the tree, "MULTIRSP" or the count is missing or
// the count is not positive.
//
std::optional<ColorModeList> readColorModes(const printer::XMLNode* tree);

//
// 'FindColorMode()' - The mode whose "ColorModeSlotIndex" equals slotIndex
// exactly; null when there is none or no list.
//
const ColorMode* FindColorMode(const std::optional<ColorModeList>& modes,
                               std::string_view slotIndex);

//
// 'colorModeSlotText()' - The text after "CC_" is stripped from both ends of
// a choice keyword ("3" from "CC_3"); nothing when the keyword does not
// contain "CC_".
//
std::optional<std::string> colorModeSlotText(std::string_view keyword);

enum class ColorModeType
{
    kUnknown, // no "VCDType"
    kRGB,     // any other "VCDType"
    kCMYK,    // "VCDType" is "CMYK"
};

ColorModeType colorModeType(const ColorMode& mode);

//
// 'colorModeHelpText()' - The help text of a mode's menu item:
// "Description=<ColorModeDescription>", then "; Type=", "; PrintQuality=",
// "; PrintMedia=", "; BlackEnhance=", "; PreservePaperColor=" each with its
// value for the properties present; a separator only after some text.
//
std::string colorModeHelpText(const ColorMode& mode);

//
// 'UpdateColorListForVCDs()' - Rename or remove the placeholder choices of
// one colour key: a choice whose keyword contains "CC_" takes the name of
// its mode (keeping its text when the mode has no name) or, without a mode,
// leaves the list.
//
void UpdateColorListForVCDs(pde::ChoiceList& choices, const std::optional<ColorModeList>& modes);

//
// 'hasColorModeChoice()' - True when the choices offer "CC_1" (only then is
// the printer asked for its colour modes).
//
bool hasColorModeChoice(const std::optional<pde::ChoiceList>& choices);

//
// 'colorModesURL()' - The page's address for a printer URL ("http://host").
//
std::string colorModesURL(std::string_view printerURL);

//
// 'QueryPrinterForVCDs()' - Fetch and read the colour-mode page of the
// printer at printerURL.  Returns true when a page came back and parsed (the
// list, possibly null, is in *modes); false when nothing usable came back
// (*modes untouched).
//
bool QueryPrinterForVCDs(std::string_view printerURL, std::optional<ColorModeList>* modes);

} // namespace norvi::imaging
