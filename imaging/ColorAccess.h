// Colour access: the printer's permissions page, the colour-access PIN stored per printer in
// the preferences, and the rules of the PIN field's key filter.
//
// Nothing here draws, so the tests and the fuzz target run without a display.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "host/PrintSystem.h"
#include "pde-common/printer/XMLTree.h"

namespace norvi::imaging
{

// The permissions page, after "http://" and the printer's IP address, and its values.
inline constexpr const char* kPermissionsPath = "/permissions.xml";
inline constexpr const char* kColorAccessPinSet = "colorAccessPinSet";
inline constexpr const char* kUserColorPermissions = "userColorPermissions";

// Where the PIN is kept: the plug-in's preference domain, one key per printer.
inline constexpr const char* kImagingPreferencesDomain = "com.norvi.kvt.print.pde.imaging";
inline constexpr const char* kColorAccessPreferencePrefix = "defaultColorAccess_";
inline constexpr const char* kColorAccessPreferenceShared = "defaultColorAccess";

// The PIN when none is stored, and its length.
inline constexpr const char* kDefaultColorAccessPIN = "7351";
inline constexpr std::size_t kColorAccessPINLength = 4;

//
// 'ColorPermissions' - What the printer said about colour printing.
//
struct ColorPermissions
{
    bool pinRequired = true;  // the printer guards colour with a PIN: the PIN field is shown
    bool colorDenied = false; // this user, with this PIN, may not print in colour
};

//
// 'applyColorPermissions()' - Set the flags from a parsed permissions page:
// PIN required and colour allowed; then no PIN required when
// "colorAccessPinSet" is "No" (nothing else is read), else colour denied
// when "userColorPermissions" is present and not "Yes".  A null tree
// changes nothing.
//
void applyColorPermissions(const printer::XMLNode* tree, ColorPermissions* flags);

//
// 'permissionsURL()' - "http://" + the IP address of the printer URL's host
// (a port, when the URL has one, kept) + "/permissions.xml".  Empty when the
// URL has no host.
//
std::string permissionsURL(std::string_view printerURL);

//
// 'fetchColorPermissions()' - Fetch the permissions page with user and pin
// as the basic-authentication credentials and apply it to the flags.
// Returns true when a page came back and parsed; false leaves the flags as
// they were.  refused (when not null) tells whether the printer refused the
// credentials (HTTP status 401).
//
inline constexpr long kHTTPUnauthorized = 401;
bool fetchColorPermissions(std::string_view printerURL, const std::string& user,
                           const std::string& pin, ColorPermissions* flags,
                           bool* refused = nullptr);

//
// 'loginUserShortName()' - The login name of the user running the dialog.
//
std::string loginUserShortName();

//
// 'colorAccessPreferenceKey()' - "defaultColorAccess_" + the name of the
// session's current printer in its printer list; "defaultColorAccess" when
// the list cannot be read or does not hold the current printer.
//
std::string colorAccessPreferenceKey(host::PMPrintSession session);

//
// 'loadColorAccessPIN()' - The PIN stored under key in the plug-in's
// domain; "7351" when nothing (or no text) is stored.
//
std::string loadColorAccessPIN(std::string_view key);

//
// 'storeColorAccessPIN()' - Store the PIN under key and write the domain.
// Returns the status of the write.
//
[[nodiscard]] Status storeColorAccessPIN(std::string_view key, std::string_view pin);

//
// 'PINKeyDecision' - What the PIN field's key filter does with one key.
//
struct PINKeyDecision
{
    bool pass = false;        // the (possibly changed) key reaches the field
    char16_t key = 0;         // the key that reaches it
    bool rewrite = false;     // text and selection are written back before it does
    std::string text;         // the field's text then
    int selection = 0;        // the collapsed selection then (characters)
    bool wrongLength = false; // the text was not four characters and became "7351"
};

//
// 'colorAccessKeyDecision()' - The key filter's rule: the field always holds
// four characters and a digit overwrites the one after the cursor.
//
// Other keys: backspace becomes left arrow and passes, left and right arrow
// pass, everything else is blocked.  A digit: the selection start (limited
// to 4) becomes the cursor; a text that is not four ASCII characters becomes
// "7351"; below 4 the character at the cursor is removed and the digit
// passes to take its place; at 4 it is blocked.
//
PINKeyDecision colorAccessKeyDecision(char16_t key, std::string_view text, int selectionStart);

} // namespace norvi::imaging
