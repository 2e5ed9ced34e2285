// The Finishing pane's booklet values without a display: ticket round trip and defaults, the
// N-up and paper-feed rules, the target paper size texts and the stapling picture look-up.
#include "finishing/FinishingBooklet.h"

#include <gtest/gtest.h>

#include "host/PrintSystem.h"
#include "platform/CupsHandles.h"

namespace
{

using namespace norvi;
using namespace norvi::finishing;

// Wraps a PPD option dictionary under host::kPPDDictKey, the entry that readBookletSettings and
// writeBookletSettings use and that plist::findDictionary looks up below.
plist::Value
ticketWith(plist::Dictionary ppd)
{
    return plist::Value(plist::Dictionary{{std::string(host::kPPDDictKey), plist::Value(ppd)}});
}

using PPD = norvi::PPDFile;

PPD
openFixture(const char* name)
{
    // A bare file name is resolved against NORVI_TEST_FIXTURES; the PPD wrapper holds whatever
    // ppdOpenFile returns, so callers check it with ASSERT_TRUE before use.
    return PPD(ppdOpenFile((std::string(NORVI_TEST_FIXTURES) + "/" + name).c_str()));
}

TEST(FinishingBooklet, TicketValuesAndDefaults)
{
    // An empty PPD dictionary yields the defaults: booklet off, gutter 24, creep 0, target 0.
    plist::Value empty = ticketWith({});
    BookletSettings d = readBookletSettings(&empty);
    EXPECT_FALSE(d.enabled);
    EXPECT_EQ(d.gutter, 24) << "a ticket without NRVGutter shows a gutter of 24";
    EXPECT_EQ(d.creep, 0);
    EXPECT_EQ(d.targetPaperSize, 0);

    // Only an exact "True" is on; numbers read as whole numbers.
    plist::Value typed = ticketWith({{"NRVEnableBooklet", plist::Value("true")},
                                     {"NRVRightToLeft", plist::Value("True")},
                                     {"NRVGutter", plist::Value(" 30pt")},
                                     {"NRVCreep", plist::Value("abc")}});
    // "true" in lower case leaves the booklet off, while " 30pt" reads as 30, so leading blanks
    // and a trailing unit are tolerated.
    BookletSettings t = readBookletSettings(&typed);
    EXPECT_FALSE(t.enabled);
    EXPECT_TRUE(t.rightToLeft);
    EXPECT_EQ(t.gutter, 30);
    EXPECT_EQ(t.creep, 0) << "an unreadable number keeps its default";

    // Aggregate order, as the checks below confirm: enabled, rightToLeft, pageBorders, gutter 30,
    // creep 10, targetPaperSize 2.
    BookletSettings s{true, true, false, 30, 10, 2};
    plist::Value ticket = ticketWith({});
    ASSERT_EQ(writeBookletSettings(&ticket, s), kStatusOk);
    const plist::Dictionary* ppd = plist::findDictionary(&ticket, host::kPPDDictKey);
    ASSERT_TRUE(ppd);
    // Dereferences the string without checking, so each key asked for must have been written as a
    // string.
    auto value = [&](const char* key) { return *ppd->at(key).asString(); };
    EXPECT_EQ(value("NRVEnableBooklet"), "True");
    EXPECT_EQ(value("NRVRightToLeft"), "True");
    EXPECT_EQ(value("NRVPrintPageBorders"), "False");
    EXPECT_EQ(value("NRVGutter"), "30");
    EXPECT_EQ(value("NRVCreep"), "10");
    EXPECT_EQ(value("NRVTargetPaperSize"), "2");
    // The written strings must read back to the same flags.
    BookletSettings back = readBookletSettings(&ticket);
    EXPECT_TRUE(back.enabled && back.rightToLeft && !back.pageBorders);
}

TEST(FinishingBooklet, NUpAndADifferentFirstPageSourceWriteTheBookletOff)
{
    // A paper-feed array of "Auto" followed by the given source; the two arrays are compared by
    // their source entries.
    auto feed = [](const char* first) {
        return plist::Value(plist::Array{plist::Value("Auto"), plist::Value(first)});
    };
    // allowed is both the expected bookletAllowed answer and whether an enabled booklet survives
    // being written.
    struct Case
    {
        const char* name;
        plist::Dictionary settings;
        bool allowed;
    } cases[] = {
        {"nothing set", {}, true},
        {"N-up", {{std::string(host::kPMLayoutNUpKey), plist::Value(true)}}, false},
        {"N-up flag not a Boolean",
         {{std::string(host::kPMLayoutNUpKey), plist::Value("1")}},
         true},
        {"same sources",
         {{std::string(host::kPMPrimaryPaperFeedKey), feed("Tray1")},
          {std::string(host::kPMSecondaryPaperFeedKey), feed("Tray1")}},
         true},
        {"different first page",
         {{std::string(host::kPMPrimaryPaperFeedKey), feed("Tray1")},
          {std::string(host::kPMSecondaryPaperFeedKey), feed("Tray2")}},
         false},
        {"one array only", {{std::string(host::kPMPrimaryPaperFeedKey), feed("Tray1")}}, true},
    };
    for (Case& c : cases)
    {
        plist::Value ticket(c.settings);
        EXPECT_EQ(bookletAllowed(&ticket), c.allowed) << c.name;
        // Only enabled is set; the other fields keep their defaults.
        BookletSettings on;
        on.enabled = true;
        ASSERT_EQ(writeBookletSettings(&ticket, on), kStatusOk) << c.name;
        // Writing enabled=true onto a ticket that forbids the booklet stores it as off. For
        // example, under "different first page" it reads back false.
        EXPECT_EQ(readBookletSettings(&ticket).enabled, c.allowed) << c.name;
    }
}

// Every real size is a target, the last one too; the custom size the sample PPD declares
// (libcups's last choice "Custom") is not.
TEST(FinishingBooklet, TargetPaperSizes)
{
    // The sample PPD sits two levels above the fixtures directory.
    PPD sample = openFixture("../../ppd/norvi-c4500.ppd");
    ASSERT_TRUE(sample);
    // variable_sizes is libcups's flag for a custom page size. The exclusion checked below only
    // means something if it is set.
    ASSERT_TRUE(sample->variable_sizes) << "the sample PPD has a custom size";
    std::vector<std::string> texts;
    for (const TargetPaperSize& size : targetPaperSizes(sample.get()))
        texts.push_back(std::to_string(size.choice) + " " + size.text);
    // Choice numbers run from 0 over the real sizes. The custom size is dropped even though
    // libcups lists it last.
    EXPECT_EQ(texts, (std::vector<std::string>{"0 US Letter", "1 US Legal", "2 Tabloid", "3 A4",
                                               "4 A3", "5 A5"}));
    // Index 3 is A4; an index past the choices, such as 9, gives an empty string rather than
    // failing.
    EXPECT_EQ(pageSizeChoiceText(sample.get(), 3), "A4");
    EXPECT_EQ(pageSizeChoiceText(sample.get(), 9), "");

    // Shift-JIS texts of a JIS83-RKSJ PPD come out readable; without a custom size its last
    // choice is a size like the others.
    PPD jis = openFixture("finishing-jis.ppd");
    ASSERT_TRUE(jis);
    std::vector<TargetPaperSize> jisSizes = targetPaperSizes(jis.get());
    // Six sizes with the last one (index 5) kept, because this PPD has no custom size to drop.
    ASSERT_EQ(jisSizes.size(), 6u);
    EXPECT_EQ(jisSizes[0], (TargetPaperSize{0, "レター"}));
    EXPECT_EQ(jisSizes[5], (TargetPaperSize{5, "A5 用紙"}));
    EXPECT_TRUE(hasBookletSupport(jis.get()));
    // A null PPD yields an empty list.
    EXPECT_TRUE(targetPaperSizes(nullptr).empty());
}

TEST(FinishingBooklet, StaplingPictures)
{
    // key is the picture key expected for an optional stapling and folding pair.
    struct Case
    {
        std::optional<std::string> stapling, folding;
        const char* key;
    } keys[] = {
        {std::nullopt, std::nullopt, "None"}, {"UpperLeft", "None", "UpperLeft"},
        {"UpperLeft", "Saddle", "Saddle"},    {"DualTop", "Fold", "None"},
        {std::nullopt, "Saddle", "Saddle"},
    };
    // Saddle folding wins over any stapling. Another fold such as "Fold" gives "None" even with
    // DualTop set, and with no folding the stapling itself is the key.
    for (const Case& c : keys)
        EXPECT_EQ(staplingPictureKey(c.stapling, c.folding), c.key);

    // Two picture tables: NRStaplingPICTs, and NRStaplingPICTsCorvel, which model 4820 uses.
    plist::Value info(plist::Dictionary{
        {"NRStaplingPICTs",
         plist::Value(plist::Dictionary{{"None", plist::Value("S_None.png")},
                                        {"Saddle", plist::Value("S_Saddle.png")}})},
        {"NRStaplingPICTsCorvel",
         plist::Value(plist::Dictionary{{"DualLeft", plist::Value("C_Dual.png")}})},
    });
    EXPECT_EQ(staplingPictureName(&info, "4500", "Saddle"), "S_Saddle.png");
    EXPECT_EQ(staplingPictureName(&info, "4500", "UpperLeft"), "S_None.png")
        << "a missing entry falls back to the table's None entry";
    EXPECT_EQ(staplingPictureName(&info, "4820", "DualLeft"), "C_Dual.png")
        << "model 4820 uses its own table";
    // The 4820 table has no "None" entry to fall back to, so the result is empty.
    EXPECT_EQ(staplingPictureName(&info, "4820", "UpperLeft"), "")
        << "neither entry: nothing drawn";
    plist::Value bare = plist::Value::dictionary();
    // With no tables at all, or no info dictionary, the built-in "Stapling_None.png" is returned.
    EXPECT_EQ(staplingPictureName(&bare, "4500", "UpperLeft"), "Stapling_None.png");
    EXPECT_EQ(staplingPictureName(nullptr, "4500", "UpperLeft"), "Stapling_None.png");
}

} // namespace
