// Colour access: the printer's permissions page, the colour-access PIN stored per printer in
// the preferences, and the rules of the PIN field's key filter.
#include "imaging/ColorAccess.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "pde-common/printer/HTTPFetch.h"
#include "pde-common/printer/MulticastDNS.h"
#include "pde-common/printer/Reachability.h"
#include "platform/Preferences.h"
#include "platform/toolkit/Toolkit.h"

namespace norvi::imaging
{

namespace
{

// The ":port" that follows the host in a URL, or nothing.
std::string_view
urlPort(std::string_view url, std::string_view host)
{
    // Searches for the host anywhere in the URL; for a bracketed IPv6 host passed without
    // brackets, the closing bracket after it is skipped.
    std::size_t at = url.find(host);
    if (at == std::string_view::npos)
        return {};
    std::string_view rest = url.substr(at + host.size());
    if (rest.starts_with("]"))
        rest.remove_prefix(1);
    if (!rest.starts_with(":"))
        return {};
    std::size_t end = rest.find_first_not_of("0123456789", 1);
    return rest.substr(0, end == std::string_view::npos ? rest.size() : end);
}

} // namespace

void
applyColorPermissions(const printer::XMLNode* tree, ColorPermissions* flags)
{
    if (!tree || !flags)
        return;
    // Both flags are reset first, so values from an earlier page cannot carry over.
    flags->pinRequired = true;
    flags->colorDenied = false;
    const std::string* pinSet = printer::GetNRGValue(tree, kColorAccessPinSet);
    // Only an exact "No" turns the PIN off; a missing or different value keeps it required.
    if (pinSet && *pinSet == "No")
    {
        flags->pinRequired = false;
        return;
    }
    // Colour stays allowed when the page lacks this value; any value other than exact "Yes" denies
    // it.
    if (const std::string* allowed = printer::GetNRGValue(tree, kUserColorPermissions))
        flags->colorDenied = *allowed != "Yes";
}

std::string
permissionsURL(std::string_view printerURL)
{
    std::string_view host = printer::urlHost(printerURL);
    if (host.empty())
        return {};
    // The host is resolved to an IP address, and the scheme is plain http whatever scheme the
    // printer URL used.
    return "http://" + printer::ResolveToIP(std::string(host)) +
           std::string(urlPort(printerURL, host)) + kPermissionsPath;
}

bool
fetchColorPermissions(std::string_view printerURL, const std::string& user, const std::string& pin,
                      ColorPermissions* flags, bool* refused)
{
    // refused is cleared first, so every early return leaves it false.
    if (refused)
        *refused = false;
    std::string url = permissionsURL(printerURL);
    if (url.empty() || !flags)
        return false;
    long status = 0;
    std::string page =
        printer::GetURLWithAuthenticationStatus(url.c_str(), user.c_str(), pin.c_str(), &status);
    // Set before parsing, so a 401 is reported even when the returned page does not parse.
    if (refused)
        *refused = status == kHTTPUnauthorized;
    // A page that does not parse returns false and leaves the flags untouched.
    std::unique_ptr<printer::XMLTree> tree = printer::xmlTreeCreateWithData(page, url);
    if (!tree)
        return false;
    applyColorPermissions(tree.get(), flags);
    return true;
}

std::string
loginUserShortName()
{
    // The password database is asked first; USER from the environment is only a fallback, and an
    // empty string results when neither gives a name.
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name)
        return pw->pw_name;
    const char* user = std::getenv("USER");
    return user ? user : "";
}

std::string
colorAccessPreferenceKey(host::PMPrintSession session)
{
    std::vector<std::string> names;
    std::int32_t current = -1;
    // A failed list or an out-of-range index falls back to the shared key; with names {"A","B"}
    // and current 1, the key is the prefix followed by "B".
    if (host::PMSessionCreatePrinterList(session, &names, &current) != kStatusOk || current < 0 ||
        static_cast<std::size_t>(current) >= names.size())
        return kColorAccessPreferenceShared;
    return kColorAccessPreferencePrefix + names[static_cast<std::size_t>(current)];
}

std::string
loadColorAccessPIN(std::string_view key)
{
    std::optional<plist::Value> stored = prefs::copyValue(key, kImagingPreferencesDomain);
    // A stored value that is not a string is treated as absent, and the default PIN is returned.
    if (stored && stored->asString())
        return *stored->asString();
    return kDefaultColorAccessPIN;
}

Status
storeColorAccessPIN(std::string_view key, std::string_view pin)
{
    prefs::setValue(key, plist::Value(pin), kImagingPreferencesDomain);
    // The value is set first and then the domain is written; only the write's status is returned.
    return prefs::synchronize(kImagingPreferencesDomain);
}

PINKeyDecision
colorAccessKeyDecision(char16_t key, std::string_view text, int selectionStart)
{
    PINKeyDecision d;
    d.key = key;
    // Non-digit keys never rewrite the text.
    if (key < u'0' || key > u'9')
    {
        // Backspace cannot delete in a fixed-length field, so it becomes a move of the cursor to
        // the left.
        if (key == toolkit::kBackspaceChar)
            d.key = toolkit::kLeftArrowChar;
        d.pass = d.key == toolkit::kLeftArrowChar || d.key == toolkit::kRightArrowChar;
        return d;
    }

    // A digit overwrites the character after the cursor.  A text that is not
    // four plain characters (where a byte would not be a character) is reset.
    const int start = std::clamp(selectionStart, 0, static_cast<int>(kColorAccessPINLength));
    d.text = std::string(text);
    const bool ascii = std::all_of(d.text.begin(), d.text.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (d.text.size() != kColorAccessPINLength || !ascii)
    {
        d.wrongLength = true;
        d.text = kDefaultColorAccessPIN;
    }
    // Removing the character at the cursor keeps the length at four once the digit is inserted:
    // text "1234", cursor 1 and digit 9 leave "134" here, and the field ends as "1934".
    if (start < static_cast<int>(kColorAccessPINLength))
        d.text.erase(static_cast<std::size_t>(start), 1);
    d.rewrite = true;
    d.selection = start;
    // At cursor 4 nothing is removed and the digit is blocked, but the text is still rewritten,
    // which resets a text of the wrong length to the default.
    d.pass = start < static_cast<int>(kColorAccessPINLength);
    return d;
}

} // namespace norvi::imaging
