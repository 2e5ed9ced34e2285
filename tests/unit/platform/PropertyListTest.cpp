// Property-list values: typed look-ups, XML round trips through libplist, atomic files.
#include "platform/PropertyList.h"

#include <cmath>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/TestSupport.h"

namespace
{

using norvi::plist::Array;
using norvi::plist::Data;
using norvi::plist::Date;
using norvi::plist::Dictionary;
using norvi::plist::Value;

// The tree holds every value type. It includes an int64 above the 32-bit range (3849000000 >
// 2147483647), a negative integer, data containing 0x00 and 0xFF, and a string with non-ASCII
// letters and XML metacharacters. These sit inside a nested dictionary and an array.
Value
sampleTree()
{
    Dictionary fax;
    fax.emplace("SendSpeed", Value::int32(3));
    fax.emplace("SendTime", Value::int64(3849000000LL));
    fax.emplace("Negative", Value::int64(-5));
    fax.emplace("ConfirmationSheet", Value(true));
    fax.emplace("Density", Value(0.25));
    fax.emplace("Created", Value(Date{86400.0}));
    fax.emplace("Picture", Value(Data{0x00, 0xFF, 0x10}));
    fax.emplace("Note", Value("Grüße (draft) & <more>"));
    Dictionary recipient;
    recipient.emplace("FaxNumber", Value("555-0100"));
    Dictionary root;
    root.emplace("com.norvi.print.FaxOptions", Value(std::move(fax)));
    root.emplace("FaxRecipientList", Value(Array{Value(std::move(recipient))}));
    return Value(std::move(root));
}

TEST(PropertyList, XmlRoundTripKeepsEveryType)
{
    Value tree = sampleTree();
    auto back = norvi::plist::fromXml(norvi::plist::toXml(tree));
    ASSERT_TRUE(back);
    // The parsed tree is compared by serialising it again, which checks every node at once.
    EXPECT_EQ(norvi::plist::toXml(*back), norvi::plist::toXml(tree));

    const Value* fax = back->find("com.norvi.print.FaxOptions");
    ASSERT_TRUE(fax);
    // The 64-bit value comes back whole rather than cut to 32 bits.
    EXPECT_EQ(norvi::plist::findInteger(fax, "SendTime"), 3849000000LL);
    EXPECT_EQ(norvi::plist::findInteger(fax, "Negative"), -5);
    EXPECT_EQ(norvi::plist::findBoolean(fax, "ConfirmationSheet"), true);
    EXPECT_EQ(*norvi::plist::findString(fax, "Note"), "Grüße (draft) & <more>");
    EXPECT_EQ(*fax->find("Picture")->asData(), (Data{0x00, 0xFF, 0x10}));
    // Dates are held as seconds since 2001, so 86400.0 is one day after that reference.
    EXPECT_EQ(fax->find("Created")->asDate()->secondsSince2001, 86400.0);
    EXPECT_EQ(fax->find("Density")->asReal(), 0.25);
}

TEST(PropertyList, DatesOutsideTheFileRangeAreWrittenAsTheReferenceDate)
{
    // Values too far out to write (1e20, -1e20) and NaN each come back as 0.0, the reference date
    // itself.
    for (double seconds : {1e20, -1e20, std::nan("")})
    {
        auto back = norvi::plist::fromXml(norvi::plist::toXml(Value(Date{seconds})));
        ASSERT_TRUE(back && back->asDate());
        EXPECT_EQ(back->asDate()->secondsSince2001, 0.0) << seconds;
    }
}

TEST(PropertyList, LookupsOfTheWrongTypeFindNothing)
{
    Value tree = sampleTree();
    // A lookup of the wrong type returns nullptr rather than converting the value.
    EXPECT_EQ(norvi::plist::findString(&tree, "FaxRecipientList"), nullptr);
    EXPECT_EQ(norvi::plist::findArray(&tree, "com.norvi.print.FaxOptions"), nullptr);
    // A null container yields nullopt, and find on a non-dictionary yields nullptr.
    EXPECT_EQ(norvi::plist::findInteger(nullptr, "x"), std::nullopt);
    EXPECT_EQ(Value("text").find("key"), nullptr);
}

TEST(PropertyList, CopiesAreDeep)
{
    Value a = sampleTree();
    Value b = a;
    // The erase goes through b's own dictionary; the next check shows that a still has the key.
    b.find("com.norvi.print.FaxOptions")->asDictionary()->erase("SendSpeed");
    EXPECT_TRUE(norvi::plist::findInteger(a.find("com.norvi.print.FaxOptions"), "SendSpeed"));
    EXPECT_NE(a, b);
}

TEST(PropertyList, CorruptOrMissingFilesFailCleanly)
{
    norvi::test::TempDir dir;
    // out is preset so any failed read that wrote into it would show at the end.
    Value out = Value("untouched");
    // A missing file gives kStatusNotFound, which differs from the failure a corrupt file gives.
    EXPECT_EQ(norvi::plist::readFile(dir.file("absent.plist"), out), norvi::kStatusNotFound);

    const char* corrupt[] = {"", "<plist><dict><key>a</key>", "\x00\x01garbage",
                             "<?xml version=\"1.0\"?><plist><array><array><array>"};
    for (const char* text : corrupt)
    {
        norvi::test::writeFile(dir.file("bad.plist"), text);
        EXPECT_NE(norvi::plist::readFile(dir.file("bad.plist"), out), norvi::kStatusOk) << text;
    }
    // No failed read replaced the value already in out.
    EXPECT_EQ(*out.asString(), "untouched");
}

TEST(PropertyList, NestingIsBoundedOnTheRawTextBeforeParsing)
{
    struct Case
    {
        const char* name;
        std::string xml;
        bool within; // at most 3 elements deep, and nothing hides a tag
    } cases[] = {
        {"three levels", "<a><b><c/></b></a><d><e><f>t</f></e></d>", true},
        {"four levels", "<a><b><c><d>t</d></c></b></a>", false},
        {"empty elements open no level", "<a><b><c/><c/><c/></b></a>", true},
        {"tags in comments, CDATA and instructions do not count",
         "<?xml version=\"1.0\"?><!-- <x><x><x><x> --><a><![CDATA[<x><x><x><x>]]></a>", true},
        {"plain document type", "<!DOCTYPE plist PUBLIC \"-//x//EN\" \"y.dtd\"><a><b/></a>", true},
        {"internal subset refused", "<!DOCTYPE p [<!ENTITY e \"<a><a>\">]><a/>", false},
        {"a tag inside a tag refused", "<a x=\"<b><c><d><e>\"/>", false},
        {"unterminated tag", "<a><b", false},
        {"unterminated comment", "<a><!-- <b>", false},
        {"stray end tags do not lend depth", "</a></a></a><a><b><c><d/></c></b></a>", true},
        {"quoted values without markup", "<a x='1' y=\"2\"><b z=\"/\"/><c/></a>", true},
        {"a quoted \"/>\" is no empty element", "<a><b><c><d x=\"/>\"></d></c></b></a>", false},
        {"a quoted \">\" in an instruction", "<?x y=\"?>\" <a><b><c><d>?><a/>", false},
        {"a quoted \">\" in a declaration hides no comment",
         "<!DOCTYPE p \">  <!--\" ><a><b><c><d> --><a/>", false},
        {"an unterminated quote", "<a x=\"1></a>", false},
    };
    // xmlNestingWithin scans the raw text. Self-closing elements open no level, and comments,
    // CDATA and instructions are skipped. An internal DTD subset, a '<' inside a tag, and any
    // unterminated tag, comment or quote are refused. Stray end tags do not lower the depth below
    // zero. Quotes are honoured while looking for the end of tags, instructions and declarations.
    for (const Case& c : cases)
        EXPECT_EQ(norvi::plist::xmlNestingWithin(c.xml, 3), c.within) << c.name;

    // As deep as values may go: read.  One level more, or a file nested
    // 200,000 levels (1.4 MB) that would overflow the parser's stack or its
    // free: refused quickly, before parsing.
    std::optional<Value> deepest =
        norvi::plist::fromXml(norvi::test::nestedPlist(norvi::plist::kMaxValueDepth));
    ASSERT_TRUE(deepest);
    // The walk follows the first element of each non-empty array, counting one level per step.
    const Value* v = &*deepest;
    std::size_t depth = 0;
    while (v->asArray() && !v->asArray()->empty())
        v = &v->asArray()->front(), depth++;
    EXPECT_EQ(depth, norvi::plist::kMaxValueDepth);
    // One level past the limit is refused, as are both forms of the 200,000-level file.
    EXPECT_FALSE(norvi::plist::fromXml(norvi::test::nestedPlist(norvi::plist::kMaxValueDepth + 1)));
    EXPECT_FALSE(norvi::plist::fromXml(norvi::test::nestedPlist(200'000)));
    EXPECT_FALSE(norvi::plist::fromXml(norvi::test::nestedPlist(200'000, false)));

    // Elements are counted as well: a flat list of as many values as may be
    // is read, one more is refused before parsing.
    auto flat = [](std::size_t count) {
        // The plist and array elements count too, so count values make count + 2 elements.
        std::string xml = "<plist><array>";
        for (std::size_t i = 0; i < count; i++)
            xml += "<true/>";
        return xml + "</array></plist>";
    };
    // kMaxValueCount - 2 values make exactly kMaxValueCount elements and are read; one more value
    // goes over and is refused.
    EXPECT_TRUE(norvi::plist::fromXml(flat(norvi::plist::kMaxValueCount - 2)));
    EXPECT_FALSE(norvi::plist::fromXml(flat(norvi::plist::kMaxValueCount - 1)));
}

TEST(PropertyList, AtomicWriteReplacesTheFileWhole)
{
    norvi::test::TempDir dir;
    // The "sub" folder does not exist yet, so the write must create it.
    std::string path = dir.file("sub/store.plist");
    ASSERT_EQ(norvi::plist::writeFileAtomically(path, Value("first")), norvi::kStatusOk);
    // The second write replaces the first file whole; the read below sees only the new tree.
    ASSERT_EQ(norvi::plist::writeFileAtomically(path, sampleTree()), norvi::kStatusOk);

    Value back;
    ASSERT_EQ(norvi::plist::readFile(path, back), norvi::kStatusOk);
    EXPECT_EQ(norvi::plist::toXml(back), norvi::plist::toXml(sampleTree()));

    // Zero-initialised so a failed stat leaves no stale mode.
    struct stat st
    {
    };
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // Files written atomically get mode 0644 here.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

} // namespace
