// The printer's colour modes: the list read from its page, the help texts, and the renaming
// and removal of the placeholder choices "CC_1" ... "CC_10".
#include "imaging/ColorModes.h"

#include <gtest/gtest.h>

namespace
{

using namespace norvi::imaging;
using norvi::pde::ChoiceEntry;
using norvi::pde::ChoiceList;

// A colour-mode page: the count, then one response per mode, each property as
// <PROPERTY NAME="n"><VALUE>v</VALUE></PROPERTY>.
std::string
page(const std::string& count, const std::vector<ColorMode>& modes)
{
    // The count property comes first, then one RSP per mode. The properties are written in the
    // map's order.
    std::string xml = "<?xml version=\"1.0\"?>\n<MULTIRSP>\n  <PROPERTY NAME=\"ColorModeCount\">"
                      "<VALUE>" +
                      count + "</VALUE></PROPERTY>\n";
    for (const ColorMode& mode : modes)
    {
        xml += "  <RSP><INSTANCE>";
        for (const auto& [name, value] : mode)
            xml += "<PROPERTY NAME=\"" + name + "\"><VALUE>" + value + "</VALUE></PROPERTY>";
        xml += "</INSTANCE></RSP>\n";
    }
    return xml + "</MULTIRSP>\n";
}

std::optional<ColorModeList>
modesFrom(const std::string& xml)
{
    std::unique_ptr<norvi::printer::XMLTree> tree = norvi::printer::xmlTreeCreateWithData(xml, "");
    // The parse check is an EXPECT, so readColorModes still runs and receives a null tree when the
    // page is broken.
    EXPECT_TRUE(tree) << "the case's page does not parse: " << xml;
    return readColorModes(tree.get());
}

// The slot indexes of a list, "null" for none.
std::string
describe(const std::optional<ColorModeList>& modes)
{
    // A missing list prints as "null" and a mode without a slot index as "?". This keeps an empty
    // list, which prints as "", apart from no list.
    if (!modes)
        return "null";
    std::string out;
    for (const ColorMode& mode : *modes)
    {
        auto index = mode.find(kColorModeSlotIndex);
        out += (out.empty() ? "" : " ") + (index == mode.end() ? "?" : index->second);
    }
    return out;
}

// The two modes use slots 1 and 3, leaving slot 2 free for the placeholder tests.
const ColorMode kVivid = {{kColorModeSlotIndex, "1"}, {kColorModeName, "Vivid"}};
const ColorMode kProof = {{kColorModeSlotIndex, "3"}, {kColorModeName, "Proof"}};

// By case: the count caps how many responses are read, and a larger count stops at the last
// response. A count of zero, a negative count, a count that is not a number, and a missing count
// or MULTIRSP all give no list. A count with trailing text is read by its leading digits. A value
// given directly as the property's text is accepted. An RSP without INSTANCE yields an empty mode.
// The P/V element names show that the slot index is read from any element that has the NAME
// attribute.
TEST(ColorModes, ListFromThePage)
{
    struct Case
    {
        const char* name;
        std::string xml;
        const char* expected;
    } cases[] = {
        {"two modes", page("2", {kVivid, kProof}), "1 3"},
        {"the count limits the modes read", page("1", {kVivid, kProof}), "1"},
        {"a count beyond the modes stops at the last", page("7", {kVivid, kProof}), "1 3"},
        {"count 0 is no list", page("0", {kVivid}), "null"},
        {"a negative count is no list", page("-2", {kVivid}), "null"},
        {"a count that is no number is no list", page("many", {kVivid}), "null"},
        {"a count with trailing text counts its digits", page("1 mode", {kVivid, kProof}), "1"},
        {"no count", "<MULTIRSP><RSP><INSTANCE/></RSP></MULTIRSP>", "null"},
        {"no MULTIRSP", "<RSP><PROPERTY NAME=\"ColorModeCount\"><VALUE>1</VALUE></PROPERTY></RSP>",
         "null"},
        {"the count as plain text",
         "<MULTIRSP><PROPERTY NAME=\"ColorModeCount\">1</PROPERTY><RSP><INSTANCE>"
         "<PROPERTY NAME=\"ColorModeSlotIndex\">4</PROPERTY></INSTANCE></RSP></MULTIRSP>",
         "4"},
        {"a response without INSTANCE is an empty mode",
         "<MULTIRSP><PROPERTY NAME=\"ColorModeCount\"><VALUE>2</VALUE></PROPERTY><RSP/>"
         "<RSP><INSTANCE><P NAME=\"ColorModeSlotIndex\"><V>2</V></P><P><V>x</V></P>"
         "<P NAME=\"Empty\"><V/></P></INSTANCE></RSP></MULTIRSP>",
         "? 2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(describe(modesFrom(c.xml)), c.expected) << c.name;
    EXPECT_EQ(describe(readColorModes(nullptr)), "null");

    // Of the three property elements, only the one with both a NAME and a non-empty value is kept.
    std::optional<ColorModeList> modes = modesFrom(
        "<MULTIRSP><PROPERTY NAME=\"ColorModeCount\"><VALUE>1</VALUE></PROPERTY><RSP><INSTANCE>"
        "<P NAME=\"ColorModeSlotIndex\"><V>2</V></P><P><V>x</V></P>"
        "<P NAME=\"Empty\"><V/></P></INSTANCE></RSP></MULTIRSP>");
    ASSERT_TRUE(modes && modes->size() == 1);
    EXPECT_EQ(modes->front().size(), 1u) << "properties need a NAME and a value";
}

// Slot text is matched exactly as a string, so "03" does not find slot 3.
TEST(ColorModes, FindByExactSlotText)
{
    std::optional<ColorModeList> modes = ColorModeList{kVivid, kProof};
    EXPECT_EQ(FindColorMode(modes, "3"), &(*modes)[1]);
    EXPECT_EQ(FindColorMode(modes, "03"), nullptr);
    EXPECT_EQ(FindColorMode(modes, "2"), nullptr);
    EXPECT_EQ(FindColorMode(std::nullopt, "1"), nullptr);

    // The cases show: a keyword with no "CC_" has no slot text. Otherwise the "CC_" runs at either
    // end are removed, so "XCC_4" comes back whole and "CC_" alone gives an empty text.
    const std::pair<const char*, std::optional<std::string>> slots[] = {{"CC_3", "3"},
                                                                        {"CC_10", "10"},
                                                                        {"CC_CC_7CC_", "7"},
                                                                        {"XCC_4", "XCC_4"},
                                                                        {"Automatic", std::nullopt},
                                                                        {"CC_", ""}};
    for (const auto& [keyword, expected] : slots)
        EXPECT_EQ(colorModeSlotText(keyword), expected) << keyword;
}

// The help text joins "Key=value" parts with "; " in the order Description, Type, PrintQuality,
// PrintMedia, BlackEnhance, PreservePaperColor. Without a description, the type appears bare. Only
// an exact "CMYK" is kCMYK, any other type is kRGB, and a missing type is kUnknown.
TEST(ColorModes, HelpTextAndType)
{
    struct Case
    {
        const char* name;
        ColorMode mode;
        const char* help;
        ColorModeType type;
    } cases[] = {
        {"everything",
         {{kColorModeDescription, "Warm"},
          {kVCDType, "CMYK"},
          {kPrintQuality, "High"},
          {kPrintMedia, "Gloss"},
          {kBlackEnhance, "On"},
          {kPreservePaperColor, "Off"}},
         "Description=Warm; Type=CMYK; PrintQuality=High; PrintMedia=Gloss; BlackEnhance=On; "
         "PreservePaperColor=Off",
         ColorModeType::kCMYK},
        {"no description: the type without its separator",
         {{kVCDType, "RGB"}, {kPrintMedia, "Plain"}},
         "RGB; PrintMedia=Plain",
         ColorModeType::kRGB},
        {"any other type is RGB", {{kVCDType, "cmyk"}}, "cmyk", ColorModeType::kRGB},
        {"no type", {{kColorModeName, "Plain"}}, "", ColorModeType::kUnknown},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(colorModeHelpText(c.mode), c.help) << c.name;
        EXPECT_EQ(colorModeType(c.mode), c.type) << c.name;
    }
}

// Makes a choice of option NRVColor1 with the given choice keyword and display text.
ChoiceEntry
entry(const char* keyword, const char* text)
{
    ChoiceEntry e;
    e.optionKeyword = "NRVColor1";
    e.choiceKeyword = keyword;
    e.text = text;
    return e;
}

std::string
texts(const ChoiceList& choices)
{
    // Joins the display texts with "|", writing "?" for a choice that has no text.
    std::string out;
    for (const ChoiceEntry& c : choices)
        out += (out.empty() ? "" : "|") + c.text.value_or("?");
    return out;
}

// A CC_n choice whose slot n holds a mode takes the mode's name. A mode without a name leaves the
// PPD text in place. Placeholders with no matching mode are removed, and so are all of them when
// there is no list. Other choices stay where they are.
TEST(ColorModes, PlaceholderChoicesRenamedOrRemoved)
{
    const ChoiceList ppd = {entry("Automatic", "Automatic"), entry("CC_1", "Custom 1"),
                            entry("CC_2", "Custom 2"),       entry("CC_3", "Custom 3"),
                            entry("CC_10", "Custom 10"),     entry("BW", "Black and White")};
    ColorMode nameless = {{kColorModeSlotIndex, "10"}};
    struct Case
    {
        const char* name;
        std::optional<ColorModeList> modes;
        const char* expected;
    } cases[] = {
        {"modes in slots 1 and 3", ColorModeList{kVivid, kProof},
         "Automatic|Vivid|Proof|Black and White"},
        {"a mode without a name keeps the text", ColorModeList{nameless},
         "Automatic|Custom 10|Black and White"},
        {"no list removes every placeholder", std::nullopt, "Automatic|Black and White"},
    };
    for (const Case& c : cases)
    {
        ChoiceList choices = ppd;
        UpdateColorListForVCDs(choices, c.modes);
        EXPECT_EQ(texts(choices), c.expected) << c.name;
    }
    // The full list counts as having a colour-mode choice. A list holding only CC_2 does not, and
    // neither does no list.
    EXPECT_TRUE(hasColorModeChoice(ppd));
    EXPECT_FALSE(hasColorModeChoice(ChoiceList{entry("CC_2", "2")}));
    EXPECT_FALSE(hasColorModeChoice(std::nullopt));
    EXPECT_EQ(colorModesURL("http://printer"), "http://printer/downloadedvcds.html");
    // The page name is appended without doubling a trailing slash.
    EXPECT_EQ(colorModesURL("http://printer/"), "http://printer/downloadedvcds.html");
}

} // namespace
