// The printer's XML pages as a tree of nodes, the look-ups the panes use, and bundle property
// lists.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/PropertyList.h"

namespace norvi::printer
{

//
// 'XMLNode' - One node of a parsed document.  Whitespace-only text between
// elements forms no node, so an element's children are its child elements
// and its non-blank text runs, in document order.  Comments, processing
// instructions and the document type are left out; CDATA sections are text.
//
struct XMLNode
{
    enum class Kind
    {
        kDocument, // the root of a tree; its string is the source URL (or empty)
        kElement,  // string: the element name
        kText,     // string: the character data, entities decoded, blanks kept
    };

    Kind kind = Kind::kDocument;
    std::string string;                            // name or character data
    std::map<std::string, std::string> attributes; // element attributes, name to value
    std::vector<XMLNode> children;                 // in document order
};

using XMLTree = XMLNode;

// Documents nested deeper than this are refused (no tree), which keeps every
// walk over a tree shallow.
inline constexpr std::size_t kMaxXMLDepth = 256;

// Documents larger than this, or with more nodes (elements, text nodes and
// attributes together) than this, are refused (no tree): the pages the panes
// read are a few kilobytes, and a tree costs many times its text.
inline constexpr std::size_t kMaxXMLBytes = 1u << 20;
inline constexpr std::size_t kMaxXMLNodes = 65536;

//
// 'xmlTreeCreateWithData()' - Parse data into a tree.  Returns null when the
// data is empty, not well-formed XML, nested too deeply, or past the size or
// node limits above.  The caller owns the tree.
//
std::unique_ptr<XMLTree> xmlTreeCreateWithData(std::string_view data, std::string_view sourceURL);

//
// 'MyXMLTreeCreateWithDataFromURL()' - Fetch url without credentials and
// parse it.  Returns null when nothing came back or it did not parse.
//
std::unique_ptr<XMLTree> MyXMLTreeCreateWithDataFromURL(const char* url);

//
// 'XMLTreeFind()' - The first node, in depth-first pre-order, whose string is
// elementName (case-sensitive) and, when attributeName is given, that has the
// attribute with exactly attributeValue.  Each attribute value found is
// printed on stderr (through the log) before it is compared.  Null when none
// matches or an argument is null.  The node belongs to the tree.
//
const XMLNode* XMLTreeFind(const XMLNode* tree, const char* elementName, const char* attributeName,
                           const char* attributeValue);

//
// 'XMLGetPropertyValue()' - The string of the first child of the node's
// second child (of its first child when it has fewer than two): the text of
// <P><V>text</V></P>.  Empty when a node on the way is missing.
//
std::string XMLGetPropertyValue(const XMLNode* node);

//
// 'GetNRGValue()' - The string of the first child of the first element named
// elementName (found as XMLTreeFind finds it).  Null when there is none.  The
// string belongs to the tree.
//
const std::string* GetNRGValue(const XMLNode* tree, const char* elementName);

//
// 'MyGetPropertyList()' - The property list in the resource file `name`
// (no extension, no subfolder) of a plug-in bundle's resource folder.
// Nothing when the name is empty or names a path, or the file is missing or
// does not hold a property list.
//
std::optional<plist::Value> MyGetPropertyList(const std::string& resourceFolder,
                                              std::string_view name);

} // namespace norvi::printer
