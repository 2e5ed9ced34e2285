// Decoding of spooler job options back into the print-settings tree they were flattened from.
#include "faxdata/OptionDecoding.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/CConv.h"

namespace norvi::faxdata
{

namespace
{

//
// 'Node' - A tree under construction.  Arrays are sparse (by index) until the
// end, so elements can arrive in any order.
//
struct Node
{
    enum class Kind
    {
        Leaf,
        Array,
        Dictionary
    };
    Kind kind = Kind::Leaf;
    plist::Value leaf;                                                 // for Kind::Leaf
    std::map<long, std::unique_ptr<Node>> elements;                    // for Kind::Array, by index
    std::map<std::string, std::unique_ptr<Node>, std::less<>> entries; // for Kind::Dictionary
};

enum class Where // which container a leaf goes into: numbers parse differently
{
    TopLevel,
    Array,
    Dictionary
};

using Components = std::vector<std::string_view>;

// Split at every "..", left to right; nothing when a bound is exceeded.
bool
splitName(std::string_view name, Components& out)
{
    out.clear();
    for (;;)
    {
        std::size_t at = name.find(kComponentSeparator);
        std::string_view c = name.substr(0, at);
        if (c.size() > kMaxComponentBytes || out.size() == kMaxComponents)
            return false;
        out.push_back(c);
        if (at == std::string_view::npos)
            return true;
        name.remove_prefix(at + kComponentSeparator.size());
    }
}

// Type character of component k, a space when the name has no such component.
char
typeOf(const Components& c, std::size_t k)
{
    if (k >= c.size())
        return ' ';
    return c[k].empty() ? '\0' : c[k][0];
}

// Selector of component k: the text from its third character on.
std::string_view
selectorOf(const Components& c, std::size_t k)
{
    return c[k].size() > 2 ? c[k].substr(2) : std::string_view();
}

// The child node for a container type, reused when it already has that kind.
Node&
containerSlot(std::unique_ptr<Node>& slot, Node::Kind kind)
{
    if (!slot || slot->kind != kind)
    {
        slot = std::make_unique<Node>();
        slot->kind = kind;
    }
    return *slot;
}

// Set a leaf; false leaves the slot as it was (a number that does not parse).
void
setLeaf(std::unique_ptr<Node>& slot, char type, std::string_view value, Where where)
{
    plist::Value leaf;
    switch (type)
    {
    case 'b': leaf = plist::Value(value != "false"); break;
    case 'n': {
        std::string text(value);
        if (where == Where::TopLevel)
            leaf = plist::Value::int32(cAtoi(text.c_str()));
        else if (where == Where::Array)
            leaf = plist::Value::int64(cStrtol(text.c_str()));
        else
        {
            // Inside dictionaries the whole text must be an integer;
            // otherwise the key stays as it was.
            auto n = parseStrictInteger(value);
            if (!n)
                return;
            leaf = plist::Value::int64(*n);
        }
        break;
    }
    default: leaf = plist::Value(value); break;
    }
    slot = std::make_unique<Node>();
    slot->leaf = std::move(leaf);
}

void setInArray(const Components& c, std::size_t k, std::string_view value, Node& array);

void
setInDictionary(const Components& c, std::size_t k, std::string_view value, Node& dict)
{
    std::string_view key = selectorOf(c, k);
    char t = typeOf(c, k + 1);
    auto it = dict.entries.find(key);
    if (it == dict.entries.end())
        it = dict.entries.emplace(std::string(key), nullptr).first;
    std::unique_ptr<Node>& slot = it->second;

    if (t == 'a')
        setInArray(c, k + 1, value, containerSlot(slot, Node::Kind::Array));
    else if (t == 'd')
        setInDictionary(c, k + 1, value, containerSlot(slot, Node::Kind::Dictionary));
    else
        setLeaf(slot, t, value, Where::Dictionary);

    if (!slot) // a leaf that did not parse on a new key
        dict.entries.erase(it);
}

void
setInArray(const Components& c, std::size_t k, std::string_view value, Node& array)
{
    std::string selector(selectorOf(c, k));
    long index = cStrtol(selector.c_str());
    if (index < 0)
        return;
    char t = typeOf(c, k + 1);
    std::unique_ptr<Node>& slot = array.elements[index];

    if (t == 'a')
        setInArray(c, k + 1, value, containerSlot(slot, Node::Kind::Array));
    else if (t == 'd')
        setInDictionary(c, k + 1, value, containerSlot(slot, Node::Kind::Dictionary));
    else
        setLeaf(slot, t, value, Where::Array);

    if (!slot)
        array.elements.erase(index);
}

plist::Value
toValue(const Node& n)
{
    switch (n.kind)
    {
    case Node::Kind::Leaf: return n.leaf;
    case Node::Kind::Array: {
        plist::Array a;
        a.reserve(n.elements.size());
        for (const auto& [index, e] : n.elements)
            a.push_back(toValue(*e));
        return plist::Value(std::move(a));
    }
    case Node::Kind::Dictionary: {
        plist::Dictionary d;
        for (const auto& [key, e] : n.entries)
            d.emplace(key, toValue(*e));
        return plist::Value(std::move(d));
    }
    }
    return plist::Value();
}

} // namespace

plist::Value
decodeOptionList(std::span<const OptionPair> options)
{
    Node root;
    root.kind = Node::Kind::Dictionary;
    Components c;

    for (const OptionPair& o : options)
    {
        // Plain options keep their full names.
        if (o.name.find(kComponentSeparator) == std::string_view::npos)
        {
            setLeaf(root.entries[std::string(o.name)], 's', o.value, Where::TopLevel);
            continue;
        }
        if (!splitName(o.name, c))
            continue;

        std::unique_ptr<Node>& slot = root.entries[std::string(c[0])];
        char t = typeOf(c, 1);
        if (t == 'a')
            setInArray(c, 1, o.value, containerSlot(slot, Node::Kind::Array));
        else if (t == 'd')
            setInDictionary(c, 1, o.value, containerSlot(slot, Node::Kind::Dictionary));
        else
            setLeaf(slot, t, o.value, Where::TopLevel);
    }

    // Keys whose only option was dropped leave no empty slot behind.
    plist::Dictionary out;
    for (const auto& [key, n] : root.entries)
        if (n)
            out.emplace(key, toValue(*n));
    return plist::Value(std::move(out));
}

plist::Value
DecodeOptions(const cups_option_t* options, int count)
{
    std::vector<OptionPair> pairs;
    if (options && count > 0)
    {
        pairs.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; i++)
            pairs.push_back(
                {options[i].name ? options[i].name : "", options[i].value ? options[i].value : ""});
    }
    return decodeOptionList(pairs);
}

} // namespace norvi::faxdata
