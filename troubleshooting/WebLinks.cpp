// The pane's web links: reading "Troubleshooting.xml", filling placeholders, opening a link.
#include "troubleshooting/WebLinks.h"

#include <algorithm>
#include <cctype>

#include "platform/SystemServices.h"
#include "troubleshooting/StatusMonitor.h"

namespace norvi::troubleshooting
{

namespace
{

// text with every occurrence of placeholder replaced by value.
void
replaceAll(std::string& text, std::string_view placeholder, std::string_view value)
{
    // The search resumes just past the inserted value, so a value that itself contains the
    // placeholder is not replaced again.
    for (std::size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size()))
        text.replace(at, placeholder.size(), value);
}

// A URL of the file, filled; empty when there is none or it is no URL.
std::string
filledURL(const plist::Value& link, std::string_view key, const LinkContext& context)
{
    const std::string* text = plist::findString(&link, key);
    if (!text)
        return {};
    // The filled text is what gets tested, so a placeholder value containing a blank makes the
    // whole URL come back empty.
    std::string url = fillPlaceholders(*text, context);
    return isURL(url) ? url : std::string();
}

} // namespace

std::string
fillPlaceholders(std::string_view text, const LinkContext& context)
{
    // Replacements run in sequence over the growing result, so a host text containing "<model>" or
    // "<lang>" is itself filled by the later passes.
    std::string out(text);
    replaceAll(out, "<host>", context.host);
    replaceAll(out, "<model>", context.model);
    replaceAll(out, "<lang>", context.language);
    return out;
}

bool
isURL(std::string_view text)
{
    // The conditions reject, for example, ":x" (empty scheme), "http:" (nothing after the colon)
    // and "1a:b" (scheme not starting with a letter), while "a:b" passes.
    std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon + 1 >= text.size() ||
        !std::isalpha(static_cast<unsigned char>(text[0])))
        return false;
    for (std::size_t i = 1; i < colon; ++i)
    {
        auto c = static_cast<unsigned char>(text[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.')
            return false;
    }
    // This scans the whole text, the scheme included. It rejects bytes up to 0x20 (space and
    // controls) and 0x7F; bytes of 0x80 and above pass.
    return std::none_of(text.begin(), text.end(),
                        [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F; });
}

std::string
shellQuoted(std::string_view text)
{
    // Each quote closes the quoted run, adds an escaped quote and reopens it, so it's becomes
    // 'it'\''s'.
    std::string out = "'";
    for (char c : text)
    {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

std::string
linkLanguage(const plist::Value& root, const std::vector<std::string>& localizations)
{
    // With no localisations the file is not consulted at all.
    if (localizations.empty())
        return kDefaultLinkLanguage;
    const plist::Value* languages = root.find("Web_Link_Languages");
    // Only the first localisation is looked up; later ones are never tried as fallbacks.
    const std::string* word =
        languages ? plist::findString(languages, localizations.front()) : nullptr;
    return word ? *word : std::string(kDefaultLinkLanguage);
}

WebLinkList
readWebLinks(const plist::Value& root, const LinkContext& context,
             const std::function<std::optional<std::string>(std::string_view)>& localize)
{
    WebLinkList out;
    const std::string* listKey = nullptr;
    // A model entry without "Web_Links" yields no links; it does not fall back to
    // "Web_Links_Default".
    if (const plist::Value* model = root.find(context.model))
        listKey = plist::findString(model, "Web_Links");
    else
        listKey = plist::findString(&root, "Web_Links_Default");
    const plist::Array* list = listKey ? plist::findArray(&root, *listKey) : nullptr;
    if (!list)
        return out;

    // j counts list positions, skipped entries included, so at most eight entries are examined. A
    // skipped entry still uses up its control ID: if entry 1 is dropped, entry 2 gets 4003 but
    // sits at links[1].
    for (std::size_t j = 0; j < std::min(list->size(), kMaxLinks); ++j)
    {
        const std::string* linkKey = (*list)[j].asString();
        if (!linkKey)
            continue;
        // This records the index the link would take, before the title check; if the entry is then
        // dropped, the check after the loop clears it.
        if (*linkKey == kOrderSuppliesLinkKey)
            out.orderSuppliesIndex = static_cast<int>(out.links.size());
        const plist::Value* link = root.find(*linkKey);
        const std::string* description = link ? plist::findString(link, "Description") : nullptr;
        std::optional<std::string> title = description ? localize(*description) : std::nullopt;
        if (!title)
            continue;

        WebLink w;
        w.controlID = kFirstLinkID + static_cast<std::int32_t>(j);
        w.key = *linkKey;
        w.title = *title;
        // Leaving printerURL empty makes openLink fall through to the internet URL.
        if (context.reachable)
            w.printerURL = filledURL(*link, "URL_Printer", context);
        w.internetURL = filledURL(*link, "URL_Internet", context);
        if (const std::string* command = plist::findString(link, "Unix_Command"))
        {
            w.command = *command;
            // Quoting keeps the queue name as one shell word, and replaceAll does not rescan the
            // inserted value for placeholders.
            replaceAll(w.command, "<queue>", shellQuoted(context.queue));
            replaceAll(w.command, "<support-centre>", shellQuoted(context.supportCentre));
        }
        if (const std::string* help = plist::findString(link, "Help"))
            w.help = *help;
        out.links.push_back(std::move(w));
    }
    // The order-supplies key may name an entry that was left out.
    if (out.orderSuppliesIndex >= static_cast<int>(out.links.size()) ||
        (out.orderSuppliesIndex >= 0 &&
         out.links[static_cast<std::size_t>(out.orderSuppliesIndex)].key != kOrderSuppliesLinkKey))
        out.orderSuppliesIndex = -1;
    return out;
}

Status
openLink(const WebLink& link, std::string_view queue, const Bundle* bundle)
{
    // A command takes precedence over any URL the link also has.
    if (!link.command.empty())
    {
        // A positive result from notifySupportCentre means the command is not run at all.
        if (notifySupportCentre(queue) > 0)
            return kStatusOk;
        int exitStatus = 0;
        if (Status st = runShellCommand(link.command, &exitStatus); st != kStatusOk)
            return st;
        // 127 is the exit status the shell gives when it cannot find the command.
        return exitStatus == 127 ? kStatusNotFound : kStatusOk;
    }
    // The printer page is preferred; it is empty whenever the printer was unreachable at read
    // time.
    const std::string& url = !link.printerURL.empty() ? link.printerURL : link.internetURL;
    if (url.empty())
        return kStatusBadInput;
    if (std::string_view(url).starts_with(kHelpScheme))
    {
        std::string_view page = std::string_view(url).substr(kHelpScheme.size());
        std::string_view anchor;
        // The split happens at the first '#': "help:setup#wifi" gives page "setup" and anchor
        // "wifi"; without a '#' the anchor stays empty.
        if (std::size_t hash = page.find('#'); hash != std::string_view::npos)
        {
            anchor = page.substr(hash + 1);
            page = page.substr(0, hash);
        }
        return openHelpPage(bundle, page, anchor);
    }
    return openURL(url);
}

} // namespace norvi::troubleshooting
