// The printer's downloaded colour modes: the page that lists them, the list read from it, and
// how it renames or removes the PPD's placeholder colour-correction choices "CC_1" ... "CC_10".
#include "imaging/ColorModes.h"

#include <algorithm>
#include <memory>

#include "platform/CConv.h"

namespace norvi::imaging
{

namespace
{

using printer::XMLNode;

// The value of a property element: <P NAME="n"><V>value</V></P>, or the
// element's own text when it holds nothing else (<P NAME="n">value</P>).
std::string
propertyValue(const XMLNode& element)
{
    std::string value = printer::XMLGetPropertyValue(&element);
    // Only a lone text child counts, so an element holding both text and other nodes yields an
    // empty value, and readColorModes then drops that property.
    if (value.empty() && element.children.size() == 1 &&
        element.children[0].kind == XMLNode::Kind::kText)
        value = element.children[0].string;
    return value;
}

} // namespace

std::optional<ColorModeList>
readColorModes(const XMLNode* tree)
{
    const XMLNode* response = printer::XMLTreeFind(tree, kMultiResponseElement, nullptr, nullptr);
    if (!response)
        return std::nullopt;
    const XMLNode* countElement =
        printer::XMLTreeFind(response, kPropertyElement, kNameAttribute, kColorModeCount);
    if (!countElement)
        return std::nullopt;
    // The count is read as a decimal number, so "4" gives 4 and "x" gives 0, which is refused
    // below.
    const long count = cStrtol(propertyValue(*countElement).c_str());
    if (count <= 0)
        return std::nullopt;

    ColorModeList modes;
    const auto wanted = static_cast<std::size_t>(count);
    // Child 0 is never read as a mode. With a count of 3 but only 3 children, k stops at 2, so two
    // modes come back.
    for (std::size_t k = 1; k <= wanted && k < response->children.size(); k++)
    {
        ColorMode mode;
        const XMLNode* instance =
            printer::XMLTreeFind(&response->children[k], kInstanceElement, nullptr, nullptr);
        // A child with no INSTANCE still adds an empty mode, so the list keeps one entry per child
        // read.
        for (const XMLNode& property : instance ? instance->children : std::vector<XMLNode>())
        {
            if (property.kind != XMLNode::Kind::kElement)
                continue;
            auto name = property.attributes.find(kNameAttribute);
            if (name == property.attributes.end())
                continue;
            std::string value = propertyValue(property);
            // Empty values are skipped, so an empty property looks the same as a missing one. When
            // a name repeats, its last non-empty value wins.
            if (!value.empty())
                mode[name->second] = std::move(value);
        }
        modes.push_back(std::move(mode));
    }
    return modes;
}

const ColorMode*
FindColorMode(const std::optional<ColorModeList>& modes, std::string_view slotIndex)
{
    if (!modes)
        return nullptr;
    for (const ColorMode& mode : *modes)
    {
        auto index = mode.find(kColorModeSlotIndex);
        // The comparison is exact, so a slot index of "03" does not match "3".
        if (index != mode.end() && index->second == slotIndex)
            return &mode;
    }
    return nullptr;
}

std::optional<std::string>
colorModeSlotText(std::string_view keyword)
{
    if (keyword.find(kColorModeChoiceMarker) == std::string_view::npos)
        return std::nullopt;
    // Repeated markers at either end are stripped: "CC_CC_3" gives "3". A keyword that only
    // contains the marker inside, such as "XCC_3", comes back whole.
    while (keyword.starts_with(kColorModeChoiceMarker))
        keyword.remove_prefix(kColorModeChoiceMarker.size());
    while (keyword.ends_with(kColorModeChoiceMarker))
        keyword.remove_suffix(kColorModeChoiceMarker.size());
    return std::string(keyword);
}

ColorModeType
colorModeType(const ColorMode& mode)
{
    auto type = mode.find(kVCDType);
    if (type == mode.end())
        return ColorModeType::kUnknown;
    // The check is case-sensitive, so "cmyk" counts as RGB.
    return type->second == "CMYK" ? ColorModeType::kCMYK : ColorModeType::kRGB;
}

std::string
colorModeHelpText(const ColorMode& mode)
{
    std::string text;
    if (auto description = mode.find(kColorModeDescription); description != mode.end())
        text = "Description=" + description->second;
    static constexpr std::pair<const char*, const char*> kParts[] = {
        {kVCDType, "; Type="},
        {kPrintQuality, "; PrintQuality="},
        {kPrintMedia, "; PrintMedia="},
        {kBlackEnhance, "; BlackEnhance="},
        {kPreservePaperColor, "; PreservePaperColor="},
    };
    for (const auto& [property, separator] : kParts)
    {
        auto value = mode.find(property);
        if (value == mode.end())
            continue;
        // With no description, the first value present has no label. VCDType "RGB" and
        // PrintQuality "High" give "RGB; PrintQuality=High".
        if (!text.empty())
            text += separator;
        text += value->second;
    }
    return text;
}

void
UpdateColorListForVCDs(pde::ChoiceList& choices, const std::optional<ColorModeList>& modes)
{
    // erase_if drops the entries for which the lambda returns true. Entries with no keyword or no
    // "CC_" always stay. With a null list, every "CC_" entry is removed, because FindColorMode
    // then finds nothing.
    std::erase_if(choices, [&](pde::ChoiceEntry& entry) {
        std::optional<std::string> slot =
            entry.choiceKeyword ? colorModeSlotText(*entry.choiceKeyword) : std::nullopt;
        if (!slot)
            return false;
        const ColorMode* mode = FindColorMode(modes, *slot);
        if (!mode)
            return true;
        if (auto name = mode->find(kColorModeName); name != mode->end())
            entry.text = name->second;
        return false;
    });
}

bool
hasColorModeChoice(const std::optional<pde::ChoiceList>& choices)
{
    // The comparison holds only when a keyword is present and is exactly "CC_1".
    return choices &&
           std::any_of(choices->begin(), choices->end(), [](const pde::ChoiceEntry& entry) {
               return entry.choiceKeyword == kFirstColorModeChoice;
           });
}

std::string
colorModesURL(std::string_view printerURL)
{
    std::string url(printerURL);
    if (url.empty() || url.back() != '/')
        url += '/';
    return url + kColorModesPath;
}

bool
QueryPrinterForVCDs(std::string_view printerURL, std::optional<ColorModeList>* modes)
{
    // Nothing is fetched for an empty URL or a null output pointer.
    if (printerURL.empty() || !modes)
        return false;
    std::unique_ptr<printer::XMLTree> tree =
        printer::MyXMLTreeCreateWithDataFromURL(colorModesURL(printerURL).c_str());
    if (!tree)
        return false;
    *modes = readColorModes(tree.get());
    // The result is true even when the page held no usable count and *modes was set to null.
    return true;
}

} // namespace norvi::imaging
