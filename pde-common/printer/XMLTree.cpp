// The printer's XML pages as a tree of nodes, the look-ups the panes use, and bundle property
// lists.
#include "pde-common/printer/XMLTree.h"

#include <cstring>
#include <pugixml.hpp>

#include "pde-common/printer/HTTPFetch.h"
#include "platform/Diagnostics.h"

namespace norvi::printer
{

namespace
{

// Counts nodes against kMaxXMLNodes; false once there are too many.
bool
addNodes(std::size_t& nodes, std::size_t count)
{
    // The limit is checked after adding, so the node that takes the count past the limit is the
    // one refused; e.g. with 65536 counted, the next node makes 65537 and fails.
    nodes += count;
    return nodes <= kMaxXMLNodes;
}

// Copies the parsed document below src into dst; false when it nests deeper
// than kMaxXMLDepth or the tree would pass kMaxXMLNodes (nodes counts those
// copied so far).
bool
copyChildren(const pugi::xml_node& src, XMLNode& dst, std::size_t depth, std::size_t& nodes)
{
    // The document root is copied at depth 1, so its top element's children are copied at depth 2;
    // reaching depth 257 anywhere refuses the whole tree.
    if (depth > kMaxXMLDepth)
        return false;
    for (pugi::xml_node child = src.first_child(); child; child = child.next_sibling())
    {
        switch (child.type())
        {
        case pugi::node_element: {
            if (!addNodes(nodes, 1))
                return false;
            XMLNode& node = dst.children.emplace_back();
            node.kind = XMLNode::Kind::kElement;
            node.string = child.name();
            for (pugi::xml_attribute a = child.first_attribute(); a; a = a.next_attribute())
            {
                if (!addNodes(nodes, 1))
                    return false;
                // If an attribute name repeats, emplace keeps the first value and the later one is
                // dropped, though it still counts as a node.
                node.attributes.emplace(a.name(), a.value());
            }
            if (!copyChildren(child, node, depth + 1, nodes))
                return false;
            break;
        }
        case pugi::node_pcdata:
        // CDATA becomes an ordinary text node, so callers cannot tell it from character data.
        case pugi::node_cdata: {
            if (!addNodes(nodes, 1))
                return false;
            XMLNode& node = dst.children.emplace_back();
            node.kind = XMLNode::Kind::kText;
            node.string = child.value();
            break;
        }
        // Skipped nodes are not counted against kMaxXMLNodes.
        default: break; // declarations, comments, processing instructions
        }
    }
    return true;
}

const XMLNode*
findFrom(const XMLNode& node, const char* elementName, const char* attributeName,
         const char* attributeValue)
{
    // Only elements match: a text node that happens to read like the name
    // ("<name>type</name>") is not a "type" element.
    if (node.kind == XMLNode::Kind::kElement && node.string == elementName)
    {
        // With no attribute name, the first element with the name matches.
        if (!attributeName)
            return &node;
        if (auto it = node.attributes.find(attributeName); it != node.attributes.end())
        {
            logText(LogLevel::Debug, it->second);
            // A null attributeValue never matches, so giving attributeName without attributeValue
            // finds nothing.
            if (attributeValue && it->second == attributeValue)
                return &node;
        }
    }
    // Depth-first pre-order: a node is tested before its children, and children in document order;
    // recursion stays within kMaxXMLDepth because deeper trees were refused.
    for (const XMLNode& child : node.children)
        if (const XMLNode* found = findFrom(child, elementName, attributeName, attributeValue))
            return found;
    return nullptr;
}

} // namespace

std::unique_ptr<XMLTree>
xmlTreeCreateWithData(std::string_view data, std::string_view sourceURL)
{
    // The size limit is checked before parsing, so oversized data costs no parse.
    if (data.empty() || data.size() > kMaxXMLBytes)
        return nullptr;
    try
    {
        pugi::xml_document doc;
        // encoding_auto lets pugixml pick the encoding from a byte-order mark or the XML
        // declaration.
        pugi::xml_parse_result parsed =
            doc.load_buffer(data.data(), data.size(), pugi::parse_default, pugi::encoding_auto);
        if (!parsed)
            return nullptr;
        auto tree = std::make_unique<XMLTree>();
        tree->kind = XMLNode::Kind::kDocument;
        tree->string = sourceURL;
        std::size_t nodes = 0;
        // A document that breaks a limit part-way yields no tree at all, not a truncated one.
        if (!copyChildren(doc, *tree, 1, nodes))
            return nullptr;
        return tree;
    }
    catch (...)
    {
        // Any exception during parsing or copying, such as a failed allocation, yields null
        // instead of leaving the call.
        return nullptr;
    }
}

std::unique_ptr<XMLTree>
MyXMLTreeCreateWithDataFromURL(const char* url)
{
    if (!url)
        return nullptr;
    // A failed fetch gives empty data, which xmlTreeCreateWithData turns into null.
    std::string data = GetURLWithAuthentication(url, nullptr, nullptr);
    return xmlTreeCreateWithData(data, url);
}

const XMLNode*
XMLTreeFind(const XMLNode* tree, const char* elementName, const char* attributeName,
            const char* attributeValue)
{
    if (!tree || !elementName)
        return nullptr;
    return findFrom(*tree, elementName, attributeName, attributeValue);
}

std::string
XMLGetPropertyValue(const XMLNode* node)
{
    if (!node || node->children.empty())
        return {};
    // For <P><N>name</N><V>text</V></P> the holder is V and the result is "text"; for
    // <P><V>text</V></P> there is one child, so the first child V is used.
    const XMLNode& holder = node->children.size() < 2 ? node->children[0] : node->children[1];
    if (holder.children.empty())
        return {};
    // The first grandchild is returned whatever its kind: if it is an element, its name comes
    // back, not its text.
    return holder.children[0].string;
}

const std::string*
GetNRGValue(const XMLNode* tree, const char* elementName)
{
    const XMLNode* element = XMLTreeFind(tree, elementName, nullptr, nullptr);
    if (!element || element->children.empty())
        return nullptr;
    // If the first child is an element, the pointer is to that element's name.
    return &element->children[0].string;
}

std::optional<plist::Value>
MyGetPropertyList(const std::string& resourceFolder, std::string_view name)
{
    // Names that are empty, "." or "..", or that contain '/' or NUL, could leave the folder or cut
    // the path short, so they are refused before any file is read.
    if (resourceFolder.empty() || name.empty() || name == "." || name == ".." ||
        name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos)
        return std::nullopt;
    plist::Value value;
    // Any status other than kStatusOk, a missing file included, gives nothing.
    if (plist::readFile(resourceFolder + "/" + std::string(name), value) != kStatusOk)
        return std::nullopt;
    return value;
}

} // namespace norvi::printer
