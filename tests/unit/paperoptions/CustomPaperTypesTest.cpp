// The printer's custom paper types: slots read from its page, their effect on the paper-type
// choices, and the query against a fake printer on loopback.
#include "paperoptions/CustomPaperTypes.h"

#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"
#include "tests/unit/printer/ChildProcess.h"

namespace
{

using namespace norvi::paperoptions;
using norvi::pde::ChoiceEntry;
using norvi::pde::ChoiceList;
using norvi::test::ChildProcess;

// What the slots hold, one word per slot: "-" for an empty slot, "?" for a
// type without a usable name, else the printer's name.
std::string
describe(const CustomPaperTypeSlots& slots)
{
    std::string out;
    for (const auto& slot : slots)
    {
        if (!out.empty())
            out += ' ';
        if (!slot)
            out += '-';
        else
            out += customPaperTypeName(*slot).value_or("?");
    }
    return out;
}

CustomPaperTypeSlots
slotsFrom(const std::string& xml)
{
    CustomPaperTypeSlots slots;
    // The check is EXPECT rather than ASSERT: when a case's page fails to parse, a null tree still
    // reaches storeCustomPaperTypes, which clears the slots, so the case also fails on its
    // expected text.
    std::unique_ptr<norvi::printer::XMLTree> tree = norvi::printer::xmlTreeCreateWithData(xml, "");
    EXPECT_TRUE(tree) << "the case's page does not parse: " << xml;
    storeCustomPaperTypes(tree.get(), slots);
    return slots;
}

// A printer page: the given elements inside <device><customPaperTypes>.
std::string
page(const std::string& elements)
{
    // Both wrapper levels are always present, so a case's elements decide the slots on their own.
    return "<?xml version=\"1.0\"?>\n<device>\n  <customPaperTypes>\n" + elements +
           "\n  </customPaperTypes>\n</device>\n";
}

std::string
cpt(const std::string& inner)
{
    return "    <customPaperType>" + inner + "</customPaperType>\n";
}

TEST(CustomPaperTypes, SlotsFromThePrintersPage)
{
    struct Case
    {
        const char* name;
        std::string xml;
        const char* expected;
    } cases[] = {
        {"types 1 and 3",
         page(cpt("<type>1</type><name>Heavy</name>") + cpt("<type>3</type><name>Blue</name>")),
         "Heavy - Blue - -"},
        {"elements without a type follow the previous one, starting at type 1",
         page(cpt("<name>A</name>") + cpt("<type>3</type><name>C</name>") + cpt("<name>D</name>")),
         "A - C D -"},
        {"types 0 and 6 store nothing; the next element follows them",
         page(cpt("<type>0</type><name>Zero</name>") + cpt("<name>One</name>") +
              cpt("<type>6</type><name>Six</name>") + cpt("<name>Seven</name>")),
         "One - - - -"},
        {"negative and huge types store nothing",
         page(cpt("<type>-9223372036854775808</type><name>Min</name>") +
              cpt("<type>9223372036854775807</type><name>Max</name>") + cpt("<name>After</name>")),
         "- - - - -"},
        {"a type that is not a number stores nothing; the next element takes type 1",
         page(cpt("<type>two</type><name>Two</name>") + cpt("<name>One</name>")), "One - - - -"},
        {"a type with blanks around it", page(cpt("<type> 2 </type><name>Two</name>")),
         "- Two - - -"},
        {"a later element for the same type replaces an earlier one",
         page(cpt("<type>2</type><name>Old</name>") + cpt("<type>2</type><name>New</name>")),
         "- New - - -"},
        {"a missing or empty name keeps the slot without a name",
         page(cpt("<type>1</type>") + cpt("<type>2</type><name></name>") +
              cpt("<type>3</type><name>  </name>")),
         "? ? ? - -"},
        {"siblings of other names are passed over",
         page(cpt("<type>1</type><name>A</name>") + "<count>2</count>\n" + cpt("<name>B</name>")),
         "A B - - -"},
        {"a name reading \"type\" is no type element",
         page(cpt("<name>type</name>") + cpt("<name>B</name>")), "type B - - -"},
        {"the first element is found below other elements",
         "<device><status/><paper><list>" + cpt("<type>5</type><name>Five</name>") +
             "</list></paper></device>",
         "- - - - Five"},
        {"no custom paper type at all", page("<other/>"), "- - - - -"},
    };
    // Each case parses its own page into fresh slots, so no case sees another's results.
    for (const Case& c : cases)
        EXPECT_EQ(describe(slotsFrom(c.xml)), c.expected) << c.name;

    CustomPaperTypeSlots slots = slotsFrom(page(cpt("<type>1</type><name>A</name>")));
    // The slots are first filled with "A", so the all-empty result shows that a null tree clears
    // what was there before.
    storeCustomPaperTypes(nullptr, slots);
    EXPECT_EQ(describe(slots), "- - - - -") << "a null tree clears the slots";
}

TEST(CustomPaperTypes, TypeNumberOfAChoiceKeyword)
{
    struct Case
    {
        const char* keyword;
        std::optional<std::int64_t> expected;
    } cases[] = {
        {"CustomType1", 1},           {"CustomType5", 5},   {"CustomType0", 0},
        {"CustomType12", 12},         {"CustomType-1", -1}, {"3CustomType", 3},
        {"CustomType", {}},           {"CustomTypeX", {}},  {"CustomType 1", {}},
        {"MyCustomType3", {}},        {"customtype1", {}},  {"Plain", {}},
        {"CustomTypeCustomType2", 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(customTypeNumber(c.keyword), c.expected) << c.keyword;
}

// Builds one MediaType choice; a null keyword stands for a choice that has no keyword.
ChoiceEntry
entry(std::optional<std::string> keyword, const std::string& text)
{
    ChoiceEntry e;
    e.optionKeyword = "MediaType";
    e.choiceKeyword = std::move(keyword);
    e.text = text;
    return e;
}

// Lists the choices as "keyword=text", joined by ", ", with "(none)" for an absent keyword or
// text.
std::string
describe(const ChoiceList& choices)
{
    std::string out;
    for (const ChoiceEntry& e : choices)
        out += (out.empty() ? "" : ", ") + e.choiceKeyword.value_or("(none)") + "=" +
               e.text.value_or("(none)");
    return out;
}

TEST(CustomPaperTypes, PrintersTypesRenameOrRemoveTheGenericChoices)
{
    // Besides CustomType1 to 5, the list holds numbers outside that range, a keyword with no
    // number and a choice without a keyword, all of which must pass through untouched and in
    // order.
    const ChoiceList ppd = {
        entry("Plain", "Plain Paper"),         entry("CustomType1", "Custom Type 1"),
        entry("CustomType2", "Custom Type 2"), entry("CustomType3", "Custom Type 3"),
        entry("CustomType4", "Custom Type 4"), entry("CustomType5", "Custom Type 5"),
        entry("CustomType0", "Custom Type 0"), entry("CustomType7", "Custom Type 7"),
        entry("CustomTypeA", "Custom Type A"), entry(std::nullopt, "No Keyword"),
    };
    struct Case
    {
        const char* name;
        std::string xml;
        const char* expected;
    } cases[] = {
        {"types 1 and 3 named, 2, 4 and 5 removed; numbers outside 1 to 5 stay",
         page(cpt("<type>1</type><name>Heavy Card</name>") +
              cpt("<type>3</type><name>Recycled</name>")),
         "Plain=Plain Paper, CustomType1=Heavy Card, CustomType3=Recycled, CustomType0=Custom Type "
         "0, "
         "CustomType7=Custom Type 7, CustomTypeA=Custom Type A, (none)=No Keyword"},
        {"a type without a name keeps the PPD's text", page(cpt("<type>2</type>")),
         "Plain=Plain Paper, CustomType2=Custom Type 2, CustomType0=Custom Type 0, "
         "CustomType7=Custom Type 7, "
         "CustomTypeA=Custom Type A, (none)=No Keyword"},
        {"a page without types removes all five", page(""),
         "Plain=Plain Paper, CustomType0=Custom Type 0, CustomType7=Custom Type 7, "
         "CustomTypeA=Custom Type A, "
         "(none)=No Keyword"},
    };
    for (const Case& c : cases)
    {
        // applyCustomPaperTypes changes the list in place, so each case works on its own copy of
        // the full PPD list.
        ChoiceList choices = ppd;
        applyCustomPaperTypes(choices, slotsFrom(c.xml));
        EXPECT_EQ(describe(choices), c.expected) << c.name;
    }
}

TEST(CustomPaperTypes, OnlyCustomTypeOneMakesThePrinterBeAsked)
{
    // No list, an empty list, and a list with CustomType2 but no CustomType1 all leave the printer
    // unasked.
    EXPECT_FALSE(hasCustomPaperTypeChoice(std::nullopt));
    EXPECT_FALSE(hasCustomPaperTypeChoice(ChoiceList{}));
    EXPECT_FALSE(
        hasCustomPaperTypeChoice(ChoiceList{entry("Plain", "Plain"), entry("CustomType2", "2")}));
    EXPECT_TRUE(
        hasCustomPaperTypeChoice(ChoiceList{entry("Plain", "Plain"), entry("CustomType1", "1")}));
}

// The fake printer (tests/fakes/fake_printer.py) on a free loopback port.
class CustomPaperTypesPrinter : public ::testing::Test
{
  protected:
    // Starts the fake printer with the given arguments, waits up to ten seconds for its "READY
    // http=<port>" line, and returns the printer's base URL. If that line does not parse, the
    // failure is recorded and the URL carries port 0.
    std::string
    start(const std::vector<std::string>& arguments)
    {
        std::vector<std::string> argv = {NORVI_PYTHON3, NORVI_TEST_FAKES_DIR "/fake_printer.py"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        EXPECT_TRUE(server_.start(argv));
        std::string ready = server_.readLine(std::chrono::seconds(10));
        unsigned port = 0;
        EXPECT_EQ(std::sscanf(ready.c_str(), "READY http=%u", &port), 1)
            << "fake printer: \"" << ready << "\"";
        return "http://127.0.0.1:" + std::to_string(port);
    }

    ChildProcess server_;
    // Holds files that a test writes for the fake printer to serve.
    norvi::test::TempDir dir_;
};

TEST_F(CustomPaperTypesPrinter, PrinterDefiningTypesOneAndThree)
{
    // The "&" in the second name must come back as a plain "&" in slot 3.
    std::string printer =
        start({"--custom-paper-type", "1:Heavy Card", "--custom-paper-type", "3:Recycled & Blue"});
    CustomPaperTypeSlots slots;
    EXPECT_TRUE(fetchCustomPaperTypes(printer, slots));
    EXPECT_EQ(describe(slots), "Heavy Card - Recycled & Blue - -");
}

TEST_F(CustomPaperTypesPrinter, NothingParsableIsNotReceived)
{
    norvi::test::writeFile(dir_.file("page"), "this is not xml <");
    std::string printer = start({"--custom-paper-types-file", dir_.file("page")});
    // The slots start filled with a stale name, so the failed fetch shows that it clears them as
    // well as returning false.
    CustomPaperTypeSlots slots = slotsFrom(page(cpt("<type>1</type><name>Stale</name>")));
    EXPECT_FALSE(fetchCustomPaperTypes(printer, slots));
    EXPECT_EQ(describe(slots), "- - - - -");
}

TEST(CustomPaperTypes, NoPrinterNoTypes)
{
    CustomPaperTypeSlots slots;
    EXPECT_FALSE(fetchCustomPaperTypes("", slots)) << "no printer URL";
    // Loopback answers, but nothing listens on port 9 (discard) of this host.
    EXPECT_FALSE(fetchCustomPaperTypes("http://127.0.0.1:9", slots)) << "nothing to fetch";
    // Neither failed fetch leaves anything in the slots.
    EXPECT_EQ(describe(slots), "- - - - -");
}

} // namespace
