// The PPD option catalogue: main keys with their choice entries, PPD text encodings, lookups,
// and PPD values in the print-settings ticket.
#include "pde-common/PPDCatalogue.h"

#include <cstring>

#include "platform/AsciiCase.h"
#include "platform/Diagnostics.h"

namespace norvi::pde
{

namespace
{

// The LanguageEncoding value as written in the PPD.  libcups reports every
// PPD as UTF-8 in lang_encoding (it converts the option texts), so the value
// is read from the attribute, which keeps it.
const char*
declaredEncoding(const ppd_file_t* ppd)
{
    if (!ppd)
        return nullptr;
    ppd_attr_t* attr = ppdFindAttr(const_cast<ppd_file_t*>(ppd), kLanguageEncoding, nullptr);
    return attr ? attr->value : nullptr;
}

// A keyword string in the application encoding.
std::optional<std::string>
applicationText(const char* bytes)
{
    if (!bytes)
        return std::nullopt;
    return decodeText(bytes, kApplicationTextEncoding);
}

ChoiceEntry
optionChoiceEntry(const ppd_file_t* ppd, const char* keyword, const ppd_choice_t& choice)
{
    ChoiceEntry entry;
    entry.optionKeyword = ppdOptionText(ppd, keyword, false);
    entry.choiceKeyword = applicationText(choice.choice);
    entry.text = ppdOptionText(ppd, choice.text, false);
    // A localisation component marks choices it does not offer with the character "0".
    entry.disabled = choice.marked == '0' ? kChoiceDisabled : kChoiceEnabled;
    return entry;
}

void
readOption(const ppd_file_t* ppd, const ppd_option_t* option, MainKey* key, const char* keyword)
{
    key->choices.emplace();

    // The label; pop-ups and edit fields show it with a colon.
    std::string label = option->text;
    if (key->kind == kMainKeyPopUp || key->kind == kMainKeyEditText)
        label += ':';
    key->label = ppdOptionText(ppd, label.c_str(), true);

    for (int i = 0; i < option->num_choices; i++)
    {
        const ppd_choice_t& choice = option->choices[i];
        logText(LogLevel::Debug, "top ");
        logText(LogLevel::Debug, keyword);
        logText(LogLevel::Debug, "GetUIListFromPPDCUPS 1 ");
        logText(LogLevel::Debug, "GetUIListFromPPDCUPS 2 ");
        logf(LogLevel::Debug, "******************************** = %s ", choice.text);
        logText(LogLevel::Debug, "GetUIListFromPPDCUPS 3 ");
        ChoiceEntry entry = optionChoiceEntry(ppd, keyword, choice);
        logText(LogLevel::Debug, "GetUIListFromPPDCUPS 4 ");
        key->choices->push_back(std::move(entry));
        logText(LogLevel::Debug, "GetUIListFromPPDCUPS 5 ");
    }

    key->defaultValue = applicationText(option->defchoice);

    // An edit field is titled by its first choice.
    if (key->kind == kMainKeyEditText && !key->choices->empty())
        key->label = key->choices->front().text;
}

void
readAttributes(const ppd_file_t* ppd, MainKey* key, const char* keyword)
{
    for (int i = 0; i < ppd->num_attrs; i++)
    {
        const ppd_attr_t* attr = ppd->attrs[i];
        if (!attr || std::strcmp(attr->name, keyword) != 0)
            continue;
        logText(LogLevel::Debug, "GetUIListFromPPDCUPS 6 ");
        logText(LogLevel::Debug, attr->name);

        // A later attribute of the same name replaces an earlier one.
        key->choices.emplace();
        key->label = ppdAttributeText(ppd, attr->text, false);
        logText(LogLevel::Debug, "GetUIListFromPPDCUPS 7 ");

        ChoiceEntry entry;
        entry.optionKeyword = applicationText(attr->name);
        entry.choiceKeyword = std::string();
        entry.text = ppdAttributeText(ppd, attr->text, true);
        entry.disabled = kChoiceDisabled;
        logText(LogLevel::Debug, "GetUIListFromPPDCUPS 8 ");
        key->choices->push_back(std::move(entry));
        logText(LogLevel::Debug, "GetUIListFromPPDCUPS 9 ");

        if (key->kind == kMainKeyEditText)
            key->defaultValue = std::string();
        logText(LogLevel::Debug, "GetUIListFromPPDCUPS 10 ");
    }
}

const ChoiceEntry*
entryAt(const MainKey& key, std::int16_t index)
{
    if (!key.choices || index < 0 || static_cast<std::size_t>(index) >= key.choices->size())
        return nullptr;
    return &(*key.choices)[static_cast<std::size_t>(index)];
}

} // namespace

MainKey*
InitMainKey(MainKey* key, std::string_view keyword, std::int32_t kind)
{
    if (!key)
        return nullptr;
    *key = MainKey{};
    key->keyword = keyword;
    key->kind = kind;
    return key;
}

Status
GetUIListFromPPDCUPS(ppd_file_t* ppd, MainKey* key, const char* keyword)
{
    if (!ppd || !key || !keyword)
        return kStatusOk;
    // The two job keywords that PPDs define as attributes for this suite's
    // edit fields.  A PPD may also offer them as options with a custom text
    // choice for dialogs that read only the PPD; the edit field still takes
    // its title from the attribute, not from that option's "None" choice.
    bool jobText =
        std::string_view(keyword) == kNRVJobName || std::string_view(keyword) == kNRVJobPassword;
    const ppd_option_t* option = ppdFindOption(ppd, keyword);
    if (jobText &&
        (!option || (key->kind == kMainKeyEditText && ppdFindAttr(ppd, keyword, nullptr))))
        readAttributes(ppd, key, keyword);
    else if (option)
        readOption(ppd, option, key, keyword);
    return kStatusOk;
}

TextEncoding
PPDEncodingCUPS(const ppd_file_t* ppd)
{
    const char* value = declaredEncoding(ppd);
    if (!value)
        return TextEncoding::kMacRoman;
    struct Name
    {
        const char* value;
        TextEncoding encoding;
    };
    static constexpr Name kNames[] = {
        {"ISOLatin1", TextEncoding::kISOLatin1}, {"ISOLatin2", TextEncoding::kISOLatin2},
        {"ISOLatin5", TextEncoding::kISOLatin5}, {"JIS83-RKSJ", TextEncoding::kShiftJIS},
        {"UTF-8", TextEncoding::kUTF8},          {"UTF8", TextEncoding::kUTF8},
    };
    for (const Name& name : kNames)
        if (std::strcmp(value, name.value) == 0)
            return name.encoding;
    return TextEncoding::kMacRoman;
}

std::optional<std::string>
ppdOptionText(const ppd_file_t* ppd, const char* bytes, bool fallback)
{
    if (!bytes)
        return std::nullopt;

    // libcups read an "ISOLatin5" PPD as ISO 8859-5: get the file's bytes back
    // and read them as the Turkish Latin-5 the name stands for.  libcups
    // compares encoding names without regard to case.
    const char* declared = declaredEncoding(ppd);
    if (declared && equalsIgnoringCase(declared, "ISOLatin5"))
        if (auto original = encodeText(bytes, "ISO-8859-5"))
            if (auto text = decodeText(*original, TextEncoding::kISOLatin5))
                return text;

    if (isValidUTF8(bytes))
        return std::string(bytes);
    return ppdAttributeText(ppd, bytes, fallback);
}

std::optional<std::string>
ppdAttributeText(const ppd_file_t* ppd, const char* bytes, bool fallback)
{
    if (!bytes)
        return std::nullopt;
    if (auto text = decodeText(bytes, PPDEncodingCUPS(ppd)))
        return text;
    if (fallback)
        return decodeText(bytes, kApplicationTextEncoding);
    return std::nullopt;
}

std::optional<std::string>
OptionKeywordFromIndex(const MainKey& key, std::int16_t index)
{
    const ChoiceEntry* entry = entryAt(key, index);
    return entry ? entry->choiceKeyword : std::nullopt;
}

std::optional<std::string>
OptionAliasFromIndex(const MainKey& key, std::int16_t index)
{
    const ChoiceEntry* entry = entryAt(key, index);
    return entry ? entry->text : std::nullopt;
}

bool
HasOptionKey(const MainKey& key, std::string_view choiceKeyword)
{
    if (!key.choices)
        return false;
    for (const ChoiceEntry& entry : *key.choices)
        if (entry.choiceKeyword && *entry.choiceKeyword == choiceKeyword)
            return true;
    return false;
}

std::optional<std::string>
GetTranslationFromSetting(const MainKey& key, const std::optional<std::string>& choiceKeyword)
{
    if (!choiceKeyword || !key.choices)
        return std::nullopt;
    for (const ChoiceEntry& entry : *key.choices)
        if (entry.choiceKeyword && *entry.choiceKeyword == *choiceKeyword)
            return entry.text;
    return std::nullopt;
}

std::int32_t
FindPPDKeyPairsMatch(const ChoiceList& entries, std::string_view first, std::string_view second)
{
    for (std::size_t i = 0; i < entries.size(); i++)
    {
        const ChoiceEntry& entry = entries[i];
        if (entry.optionKeyword && *entry.optionKeyword == first && entry.choiceKeyword &&
            *entry.choiceKeyword == second)
            return static_cast<std::int32_t>(i);
    }
    return -1;
}

Status
MyGetPPDValue(host::PMTicketRef ticket, std::string_view key, std::optional<std::string>* value)
{
    if (!value)
        return kStatusBadInput;
    value->reset();
    plist::Dictionary* ppd = nullptr;
    if (Status st = host::PMTicketGetPPDDict(ticket, &ppd); st != kStatusOk)
        return st;
    if (auto it = ppd->find(std::string(key)); it != ppd->end())
        if (const std::string* text = it->second.asString())
            *value = *text;
    return kStatusOk;
}

Status
MySetPPDValue(host::PMTicketRef ticket, std::string_view key,
              const std::optional<std::string>& value)
{
    if (key.empty() || !value)
        return kStatusOk;
    plist::Dictionary* ppd = nullptr;
    if (Status st = host::PMTicketGetPPDDict(ticket, &ppd); st != kStatusOk)
        return st;
    (*ppd)[std::string(key)] = plist::Value(*value);
    return kStatusOk;
}

} // namespace norvi::pde
