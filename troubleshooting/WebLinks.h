// The pane's web links: read from the plug-in's "Troubleshooting.xml", their placeholders filled
// for the printer, and what a click on one does.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Bundle.h"
#include "platform/PropertyList.h"
#include "platform/Status.h"

namespace norvi::troubleshooting
{

inline constexpr const char* kLinksResource = "Troubleshooting.xml";
inline constexpr std::int32_t kFirstLinkID = 4001;
inline constexpr std::size_t kMaxLinks = 8;
inline constexpr const char* kOrderSuppliesLinkKey = "Order_Supplies_Web_Link";
inline constexpr const char* kDefaultLinkLanguage = "english";

// An internet URL with this scheme names a page of the plug-in's own help
// book: "help:<page>" or "help:<page>#<anchor>".
inline constexpr std::string_view kHelpScheme = "help:";

//
// 'LinkContext' - What fills a link's placeholders.
//
struct LinkContext
{
    bool reachable = false;    // printer URLs are kept only for a reachable printer
    std::string host;          // "<host>": the printer address text
    std::string model;         // "<model>": the model number
    std::string language;      // "<lang>": the link language
    std::string queue;         // "<queue>" in commands (quoted for the shell)
    std::string supportCentre; // "<support-centre>" in commands (quoted for the shell)
};

//
// 'WebLink' - One link of the pane.
//
struct WebLink
{
    std::int32_t controlID = 0; // 4001 + the link's position in its list
    std::string key;            // its key in the file
    std::string title;          // the localised description
    std::string printerURL;     // a page on the printer; empty when none or unreachable
    std::string internetURL;    // a page elsewhere (or "help:..." in the help book)
    std::string command;        // a shell command
    std::string help;           // the help tag's text
    bool
    hasTarget() const
    {
        return !printerURL.empty() || !internetURL.empty() || !command.empty();
    }
};

struct WebLinkList
{
    std::vector<WebLink> links;  // in display order
    int orderSuppliesIndex = -1; // index in links of the order-supplies link, or -1
};

//
// 'fillPlaceholders()' - text with every "<host>", "<model>" and "<lang>"
// replaced.
//
std::string fillPlaceholders(std::string_view text, const LinkContext& context);

//
// 'isURL()' - True for a URL: a scheme (a letter, then letters, digits, "+",
// "-" or "."), a colon and at least one more character, with no blank or
// control character anywhere.
//
bool isURL(std::string_view text);

//
// 'shellQuoted()' - text as one word for the shell: in single quotes, each
// single quote written as '\''.
//
std::string shellQuoted(std::string_view text);

//
// 'linkLanguage()' - "Web_Link_Languages"[the first of the localisations]
// when the file has it as text, else "english".
//
std::string linkLanguage(const plist::Value& root, const std::vector<std::string>& localizations);

//
// 'readWebLinks()' - The links of the file's root for the model: the list
// named by the model's "Web_Links" when the root has the model, else by
// "Web_Links_Default"; its first eight entries.  An entry whose link has no
// "Description" or whose description has no title (localize gives nothing)
// is left out, its control number unused.  URLs are filled and kept only when
// they are URLs; printer URLs only for a reachable printer; "<queue>" and
// "<support-centre>" in commands become quoted words.
//
WebLinkList
readWebLinks(const plist::Value& root, const LinkContext& context,
             const std::function<std::optional<std::string>(std::string_view)>& localize);

//
// 'openLink()' - What a click on a link does, besides the status-monitor
// link: a command link notifies a running support centre (when one runs) or
// else runs its command through the shell; any other link opens its printer
// URL, else its internet URL ("help:" pages in the bundle's help book).
//
// Returns kStatusOk; kStatusNotFound when the command's program is not there
// (the shell's 127) or a help page is missing; kStatusBadInput for a link
// without a target; else the opener's or the shell's status.
//
[[nodiscard]] Status openLink(const WebLink& link, std::string_view queue, const Bundle* bundle);

} // namespace norvi::troubleshooting
