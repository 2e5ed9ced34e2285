// The PPD option catalogue: main keys with their choice entries, PPD text encodings, lookups,
// and PPD values in the print-settings ticket.
//
// Nothing here draws: main keys name their controls only by handle, and the
// code that moves values into controls lives in MainKeys.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <cups/ppd.h>

#include "host/PrintSystem.h"
#include "pde-common/TextEncoding.h"
#include "platform/PPDKeywords.h"
#include "platform/Status.h"
#include "platform/toolkit/Toolkit.h"

namespace norvi::pde
{

// Kinds of control that show a main key.  Other values are kept but no
// operation handles them.
inline constexpr std::int32_t kMainKeyPopUp = 0;
inline constexpr std::int32_t kMainKeyCheckBox = 1;
inline constexpr std::int32_t kMainKeyEditText = 2;
inline constexpr std::int32_t kMainKeySlider = 4;

// The disabled flag of a choice entry.
inline constexpr std::string_view kChoiceDisabled = "TRUE";
inline constexpr std::string_view kChoiceEnabled = "FALSE";

//
// 'ChoiceEntry' - One choice of a main key.  A string that could not be
// converted is absent.
//
struct ChoiceEntry
{
    std::optional<std::string> optionKeyword; // the main keyword that was looked up
    std::optional<std::string> choiceKeyword; // for example "True"; empty for an attribute entry
    std::optional<std::string> text;          // the translated text shown to the user
    std::string disabled{kChoiceEnabled};     // "TRUE" when the choice is not offered, else "FALSE"

    bool
    isDisabled() const
    {
        return disabled == kChoiceDisabled;
    }
};

using ChoiceList = std::vector<ChoiceEntry>;

//
// 'MainKey' - One PPD option as a pane shows it: its controls, texts, values,
// saved state, kind and choices.  The key owns its strings and choices; its
// controls are owned by the pane and disposed of by ReleaseMainKey.
//
struct MainKey
{
    toolkit::ControlRef control = nullptr;       // pop-up, check box, edit field or slider
    toolkit::ControlRef secondControl = nullptr; // its title; for a slider its value text field
    toolkit::ControlRef thirdControl = nullptr;  // a slider's title
    toolkit::ControlRef fourthControl = nullptr; // the picture behind a slider
    std::optional<std::string> label;            // the option's translated name
    std::optional<std::string>
        currentValue; // choice keyword in the ticket; an edit field's plain text
    std::optional<std::string> defaultValue; // the PPD's default choice keyword
    bool saved = false;                      // the control's state is in savedIndex / savedText
    std::int16_t savedIndex = 0;             // index of the selected choice when saved
    std::optional<std::string> savedText;    // an edit field's text when saved
    std::int32_t kind = kMainKeyPopUp;       // kMainKeyPopUp, ...CheckBox, ...EditText, ...Slider
    std::optional<ChoiceList> choices;       // absent when the option is not in the PPD
    std::string keyword;                     // PPD main keyword, also the key in the ticket
};

//
// 'InitMainKey()' - Clear the record and store the keyword and the kind.
// Controls the record held are not disposed of.  Returns key.
//
MainKey* InitMainKey(MainKey* key, std::string_view keyword, std::int32_t kind);

//
// 'GetUIListFromPPDCUPS()' - Fill a key's label, default value and choices
// from the PPD option keyword (or, for "NRVJobName" and "NRVJobPassword",
// from the PPD attributes of that name).
//
// Writes its progress lines to the catalogue log (standard error).  A null
// PPD, key or keyword, or an option the PPD lacks, leaves the key without
// choices.  Always returns 0.
//
Status GetUIListFromPPDCUPS(ppd_file_t* ppd, MainKey* key, const char* keyword);

//
// 'PPDEncodingCUPS()' - The text encoding that the PPD's LanguageEncoding
// value names (compared exactly); Mac OS Roman for any other value, none, or
// a null PPD.
//
TextEncoding PPDEncodingCUPS(const ppd_file_t* ppd);

//
// 'ppdOptionText()' - An option or choice text of an open PPD as UTF-8.
//
// libcups hands these texts over already converted to UTF-8 from the PPD's
// encoding, except where it does not know the encoding (it then leaves the
// bytes alone) and for "ISOLatin5", which it reads as ISO 8859-5 (Cyrillic)
// although the name stands for ISO 8859-9: that conversion is undone.  Text
// that is not UTF-8 is converted with the PPD's encoding; with fallback set,
// then with the application encoding.  Nothing when no conversion succeeds.
//
std::optional<std::string> ppdOptionText(const ppd_file_t* ppd, const char* bytes, bool fallback);

//
// 'ppdAttributeText()' - An attribute text (left by libcups as it is in the
// file) converted with the PPD's encoding; with fallback set, then with the
// application encoding.  Nothing when no conversion succeeds.
//
std::optional<std::string> ppdAttributeText(const ppd_file_t* ppd, const char* bytes,
                                            bool fallback);

// --- Lookups on a key's choices (indexes are 16-bit signed) ---------------------------

//
// 'OptionKeywordFromIndex()' - The choice keyword of entry index; nothing
// when there is no such entry.
//
std::optional<std::string> OptionKeywordFromIndex(const MainKey& key, std::int16_t index);

//
// 'OptionAliasFromIndex()' - The choice text of entry index; nothing when
// there is no such entry.
//
std::optional<std::string> OptionAliasFromIndex(const MainKey& key, std::int16_t index);

//
// 'HasOptionKey()' - True when some entry has this choice keyword (false for
// a key without choices).
//
bool HasOptionKey(const MainKey& key, std::string_view choiceKeyword);

//
// 'GetTranslationFromSetting()' - The text of the first entry whose choice
// keyword is the given one; nothing for a null or unknown keyword.
//
std::optional<std::string>
GetTranslationFromSetting(const MainKey& key, const std::optional<std::string>& choiceKeyword);

//
// 'FindPPDKeyPairsMatch()' - Index of the first entry whose option keyword
// and choice keyword are first and second; -1 when there is none.
//
std::int32_t FindPPDKeyPairsMatch(const ChoiceList& entries, std::string_view first,
                                  std::string_view second);

// --- PPD values in the print-settings ticket -------------------------------------------

//
// 'MyGetPPDValue()' - The string stored under key in the ticket's PPD
// dictionary.  *value is cleared first and stays empty when the key is
// absent or its value is not a string.
//
// Returns the ticket's error, kStatusBadInput without *value, else 0.
//
[[nodiscard]] Status MyGetPPDValue(host::PMTicketRef ticket, std::string_view key,
                                   std::optional<std::string>* value);

//
// 'MySetPPDValue()' - Store value under key in the ticket's PPD dictionary;
// nothing is stored for an empty key or an absent value.
//
// Returns the ticket's error, else 0.
//
[[nodiscard]] Status MySetPPDValue(host::PMTicketRef ticket, std::string_view key,
                                   const std::optional<std::string>& value);

} // namespace norvi::pde
