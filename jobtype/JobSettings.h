// The job name and password rules of the Job Type pane, and the LAN fax paper check.
//
// Nothing here draws: the pane feeds these rules the ticket's values and the
// keys typed into its fields.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/PrintSystem.h"
#include "platform/PropertyList.h"
#include "platform/Status.h"

namespace norvi::jobtype
{

// Preferences of the pane: the password offered for the next job.
inline constexpr std::string_view kJobTypeDomain = "com.norvi.kvt.print.pde.jobtype";
inline constexpr std::string_view kDefaultPasswordKey = "defaultPassword";

// The job type that sends the document as a LAN fax.
inline constexpr std::string_view kFaxPrintJobType = "FaxPrint";

// The job name when no source gives one, and its length limit (characters).
inline constexpr std::string_view kUntitledJobName = "Untitled";
inline constexpr std::size_t kMaxJobNameLength = 20;

// A password is four digits; a field holding anything else is reset to this.
inline constexpr std::size_t kPasswordLength = 4;
inline constexpr std::u16string_view kResetPassword = u"7351";

//
// 'defaultJobName()' - The job name a new job starts with: the first
// non-empty of the ticket's job name and the document titles (in order),
// cut to its first 20 characters; "Untitled" when there is none or it cannot
// be written in the Mac OS Roman character set.
//
std::string defaultJobName(const std::optional<std::string>& ticketJobName,
                           std::span<const std::string> documentTitles);

//
// 'passwordFromRandom()' - The four-digit password for a 15-bit random value
// r (0 to 32767): r x 625 / 2048 rounded down, with leading zeros ("0042").
//
std::string passwordFromRandom(std::uint32_t r);

//
// 'randomPassword()' - A random four-digit password, the generator seeded
// with the current time in seconds.
//
std::string randomPassword();

//
// 'defaultPassword()' - The string preference "defaultPassword" of the
// pane's domain when there is one, else a random password.
//
std::string defaultPassword();

//
// 'storeDefaultPassword()' - Save password as "defaultPassword" when it
// differs from defaultValue, and write the domain at once.  Returns the
// status of the write (0 when nothing was to be saved).
//
[[nodiscard]] Status storeDefaultPassword(const std::optional<std::string>& password,
                                          const std::optional<std::string>& defaultValue);

//
// 'isLanFaxPaper()' - True when the rounded width and height of an
// unadjusted paper rectangle (points) are US Letter, US Legal or A4 portrait.
//
bool isLanFaxPaper(const host::PMRect& paper);

//
// 'faxSetupBeforePrinting()' - True when pressing Print must first open the
// LAN fax setup: the PPD offers job types, the job is a "FaxPrint" job, and
// its recipient list exists but is empty.
//
bool faxSetupBeforePrinting(bool jobTypesOffered, const std::optional<std::string>& jobType,
                            const plist::Array* recipients);

// --- Key filters ----------------------------------------------------------------------

//
// 'jobNameKeyPasses()' - The job name field's key filter: the arrows, backspace
// and delete always pass; other control characters never; a printable
// character is refused when there is only an insertion point (no selection)
// and the field already holds 20 characters (or holds no text at all).
//
bool jobNameKeyPasses(char16_t key, bool hasSelectionRange, std::optional<std::size_t> textLength);

//
// 'trimJobName()' - The job name field's check after any change (a paste):
// a text over 20 characters loses the excess just before the insertion point
// *caret, which moves back by as much; when fewer characters than the excess
// stand before it, the text keeps its first 20 and *caret becomes 20.
// Returns true when the text changed.
//
bool trimJobName(std::u16string& text, int* caret);

//
// 'PasswordKey' - What the password field does with one key.
//
struct PasswordKey
{
    bool handled = false; // the key was consumed (blocked or applied here)
    std::u16string text;  // the field's text afterwards
    int caret = 0;        // the insertion point afterwards
};

//
// 'passwordKey()' - The password field, a four-digit overwrite field: a
// digit at insertion point (or selection start) p < 4 replaces the digit at
// p and moves the insertion point to p + 1; at p = 4 it is refused.
// Backspace moves left (deleting nothing); the left and right arrows move;
// every other key is refused.  A text that is not four characters long is
// reset to "7351" first.
//
PasswordKey passwordKey(std::u16string text, int selectionStart, char16_t key);

} // namespace norvi::jobtype
