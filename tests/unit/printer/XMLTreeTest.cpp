// The XML node model and the look-ups on the printer's pages; bundle property lists.
#include "pde-common/printer/XMLTree.h"

#include <gtest/gtest.h>
#include <string>

#include "platform/Diagnostics.h"
#include "tests/support/TestSupport.h"

namespace
{

using namespace norvi::printer;

// Colour-modes page as a printer sends it: indented, one PROPERTY holding the
// count, then one RSP per mode.  Whitespace must not shift child positions.
constexpr const char* kColourModes = R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- colour modes downloaded to the printer -->
<MULTIRSP>
  <PROPERTY NAME="ColorModeCount">
    <VALUE>2</VALUE>
  </PROPERTY>
  <RSP>
    <INSTANCE>
      <PROPERTY NAME="ColorModeSlotIndex"><VALUE>3</VALUE></PROPERTY>
      <PROPERTY NAME="ColorModeName"><VALUE>Vivid &amp; Bright</VALUE></PROPERTY>
    </INSTANCE>
  </RSP>
  <RSP>
    <INSTANCE>
      <PROPERTY NAME="ColorModeSlotIndex"><VALUE>5</VALUE></PROPERTY>
      <PROPERTY NAME="ColorModeName"><VALUE><![CDATA[Photo <Soft>]]></VALUE></PROPERTY>
    </INSTANCE>
  </RSP>
</MULTIRSP>
)";

// Permissions page: named values read with GetNRGValue.
constexpr const char* kPermissions = R"(<permissions>
  <colorAccessPinSet>No</colorAccessPinSet>
  <userColorPermissions>Yes</userColorPermissions>
  <emptyValue></emptyValue>
</permissions>)";

std::string gStderr;

void
captureLog(norvi::LogLevel level, std::string_view text)
{
    if (level == norvi::LogLevel::Debug)
        gStderr.append(text).append("\n");
}

class XMLTreeTest : public ::testing::Test
{
  protected:
    void
    SetUp() override
    {
        gStderr.clear();
        previous_ = norvi::setLogSink(captureLog);
    }
    void
    TearDown() override
    {
        norvi::setLogSink(previous_);
    }

    norvi::LogSink previous_ = nullptr;
};

TEST_F(XMLTreeTest, ColourModesPageHasModesAtTheirChildPositions)
{
    auto tree = xmlTreeCreateWithData(kColourModes, "http://printer/downloadedvcds.html");
    ASSERT_NE(tree, nullptr);
    const XMLNode* root = XMLTreeFind(tree.get(), "MULTIRSP", nullptr, nullptr);
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->children.size(), 3u) << "whitespace between elements forms no node";

    const XMLNode* count = XMLTreeFind(root, "PROPERTY", "NAME", "ColorModeCount");
    EXPECT_EQ(XMLGetPropertyValue(count), "2");

    struct Mode
    {
        const char* slot;
        const char* name;
    } modes[] = {{"3", "Vivid & Bright"}, {"5", "Photo <Soft>"}};
    for (std::size_t k = 1; k <= 2; ++k)
    {
        const XMLNode* instance = XMLTreeFind(&root->children[k], "INSTANCE", nullptr, nullptr);
        ASSERT_NE(instance, nullptr) << "mode " << k;
        ASSERT_EQ(instance->children.size(), 2u);
        EXPECT_EQ(instance->children[0].attributes.at("NAME"), "ColorModeSlotIndex");
        EXPECT_EQ(XMLGetPropertyValue(&instance->children[0]), modes[k - 1].slot);
        EXPECT_EQ(XMLGetPropertyValue(&instance->children[1]), modes[k - 1].name);
    }
}

TEST_F(XMLTreeTest, FindMatchesAttributeOnlyWithExactValue)
{
    auto tree = xmlTreeCreateWithData(
        R"(<r><e/><e NAME="colormodecount"/><e NAME="ColorModeCount" id="x"/></r>)", "");
    ASSERT_NE(tree, nullptr);
    const XMLNode* found = XMLTreeFind(tree.get(), "e", "NAME", "ColorModeCount");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->attributes.at("id"), "x");
    EXPECT_EQ(gStderr, "colormodecount\nColorModeCount\n")
        << "each attribute value found is printed before the comparison";

    EXPECT_EQ(XMLTreeFind(tree.get(), "e", "NAME", "Other"), nullptr);
    EXPECT_EQ(XMLTreeFind(tree.get(), "e", "MISSING", "x"), nullptr);
    EXPECT_EQ(XMLTreeFind(tree.get(), "E", nullptr, nullptr), nullptr)
        << "names are case-sensitive";
    EXPECT_EQ(XMLTreeFind(tree.get(), "e", nullptr, nullptr), &tree->children[0].children[0])
        << "pre-order: the first e in document order";
    EXPECT_EQ(XMLTreeFind(nullptr, "e", nullptr, nullptr), nullptr);
    EXPECT_EQ(XMLTreeFind(tree.get(), nullptr, nullptr, nullptr), nullptr);

    auto named = xmlTreeCreateWithData("<r><name>type</name><type>3</type></r>", "");
    ASSERT_NE(named, nullptr);
    const XMLNode* type = XMLTreeFind(named.get(), "type", nullptr, nullptr);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->kind, XMLNode::Kind::kElement) << "text that reads like the name is no match";
}

TEST_F(XMLTreeTest, NamedValues)
{
    auto tree = xmlTreeCreateWithData(kPermissions, "");
    ASSERT_NE(tree, nullptr);
    const std::string* pin = GetNRGValue(tree.get(), "colorAccessPinSet");
    ASSERT_NE(pin, nullptr);
    EXPECT_EQ(*pin, "No");
    ASSERT_NE(GetNRGValue(tree.get(), "userColorPermissions"), nullptr);
    EXPECT_EQ(*GetNRGValue(tree.get(), "userColorPermissions"), "Yes");
    EXPECT_EQ(GetNRGValue(tree.get(), "emptyValue"), nullptr) << "no child, no value";
    EXPECT_EQ(GetNRGValue(tree.get(), "missing"), nullptr);
    EXPECT_EQ(GetNRGValue(nullptr, "colorAccessPinSet"), nullptr);
}

TEST_F(XMLTreeTest, PropertyValuePositions)
{
    struct Case
    {
        const char* name;
        const char* xml;
        const char* expected;
    } cases[] = {
        {"one child element", "<P><V>text</V></P>", "text"},
        {"one child element among blanks", "<P>\n  <V>text</V>\n</P>", "text"},
        {"two child elements: the second", "<P><N>name</N><V>value</V></P>", "value"},
        {"text directly inside has no grandchild", "<P>text</P>", ""},
        {"no children", "<P/>", ""},
        {"child element without text", "<P><V/></P>", ""},
    };
    for (const Case& c : cases)
    {
        auto tree = xmlTreeCreateWithData(c.xml, "");
        ASSERT_NE(tree, nullptr) << c.name;
        EXPECT_EQ(XMLGetPropertyValue(XMLTreeFind(tree.get(), "P", nullptr, nullptr)), c.expected)
            << c.name;
    }
    EXPECT_EQ(XMLGetPropertyValue(nullptr), "");
}

TEST_F(XMLTreeTest, StoredJobsPageShape)
{
    auto tree = xmlTreeCreateWithData(R"(<nrg>
  <personalJobs>
    <job><name>Report</name><id>12</id></job>
    <job><id>7</id></job>
  </personalJobs>
  <sharedJobs/>
</nrg>)",
                                      "");
    ASSERT_NE(tree, nullptr);
    const XMLNode* personal = XMLTreeFind(tree.get(), "personalJobs", nullptr, nullptr);
    ASSERT_NE(personal, nullptr);
    ASSERT_EQ(personal->children.size(), 2u);
    EXPECT_EQ(*GetNRGValue(&personal->children[0], "name"), "Report");
    EXPECT_EQ(*GetNRGValue(&personal->children[0], "id"), "12");
    EXPECT_EQ(GetNRGValue(&personal->children[1], "name"), nullptr);
    EXPECT_TRUE(XMLTreeFind(tree.get(), "sharedJobs", nullptr, nullptr)->children.empty());
}

TEST_F(XMLTreeTest, DocumentsWithoutTree)
{
    EXPECT_EQ(xmlTreeCreateWithData("", ""), nullptr);
    EXPECT_EQ(xmlTreeCreateWithData("<a><b></a>", ""), nullptr);
    EXPECT_EQ(xmlTreeCreateWithData("<html><body>Not Found", ""), nullptr);

    auto nested = [](std::size_t depth) {
        std::string xml;
        for (std::size_t i = 0; i < depth; ++i)
            xml += "<d>";
        for (std::size_t i = 0; i < depth; ++i)
            xml += "</d>";
        return xml;
    };
    EXPECT_NE(xmlTreeCreateWithData(nested(200), ""), nullptr);
    EXPECT_EQ(xmlTreeCreateWithData(nested(kMaxXMLDepth + 10), ""), nullptr);
    EXPECT_EQ(xmlTreeCreateWithData(nested(100000), ""), nullptr);
}

// A page of tiny elements costs the tree many times its text: pages past the size or node limit
// are refused, each limit itself is accepted.  Elements, text nodes and attributes all count.
TEST_F(XMLTreeTest, LargeDocumentsAreRefused)
{
    auto repeat = [](const char* open, const char* item, std::size_t count, const char* close) {
        std::string xml = open;
        for (std::size_t i = 0; i < count; ++i)
            xml += item;
        return xml + close;
    };
    auto attributes = [](std::size_t count) {
        std::string xml = "<r";
        for (std::size_t i = 0; i < count; ++i)
            xml += " a" + std::to_string(i) + "=''";
        return xml + "/>";
    };
    auto padded = [](std::size_t size) {
        std::string xml = "<r/><!--";
        xml.append(size - xml.size() - 3, 'x');
        return xml + "-->";
    };
    struct Case
    {
        const char* name;
        std::string xml;
        bool tree;
    } cases[] = {
        {"elements at the limit", repeat("<r>", "<a/>", kMaxXMLNodes - 1, "</r>"), true},
        {"one element more", repeat("<r>", "<a/>", kMaxXMLNodes, "</r>"), false},
        {"elements and texts at the limit", repeat("<r>", "<t>x</t>", kMaxXMLNodes / 2 - 1, "</r>"),
         true},
        {"elements and texts past it", repeat("<r>", "<t>x</t>", kMaxXMLNodes / 2, "</r>"), false},
        {"attributes at the limit", attributes(kMaxXMLNodes - 1), true},
        {"one attribute more", attributes(kMaxXMLNodes), false},
        {"a document of the largest size", padded(kMaxXMLBytes), true},
        {"one byte more", padded(kMaxXMLBytes + 1), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(xmlTreeCreateWithData(c.xml, "") != nullptr, c.tree) << c.name;
}

TEST_F(XMLTreeTest, BundlePropertyList)
{
    norvi::test::TempDir dir;
    norvi::test::writeFile(dir.file("Mimics.xml"), R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>4500</key><string>4820</string></dict></plist>
)");
    norvi::test::writeFile(dir.file("Broken.xml"), "<plist><dict><key>x</key>");

    auto mimics = MyGetPropertyList(dir.path(), "Mimics.xml");
    ASSERT_TRUE(mimics.has_value());
    const std::string* alias = norvi::plist::findString(&*mimics, "4500");
    ASSERT_NE(alias, nullptr);
    EXPECT_EQ(*alias, "4820");

    EXPECT_FALSE(MyGetPropertyList(dir.path(), "Missing.xml").has_value());
    EXPECT_FALSE(MyGetPropertyList(dir.path(), "Broken.xml").has_value());
    EXPECT_FALSE(MyGetPropertyList(dir.path(), "").has_value());
    EXPECT_FALSE(MyGetPropertyList(dir.path(), "../Mimics.xml").has_value())
        << "resources are named without folders";
    EXPECT_FALSE(MyGetPropertyList("", "Mimics.xml").has_value());
}

} // namespace
