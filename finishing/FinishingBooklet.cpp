// The Finishing pane's booklet settings and stapling pictures, without drawing.
#include "finishing/FinishingBooklet.h"

#include <charconv>
#include <cstring>

#include "pde-common/PPDCatalogue.h"

namespace norvi::finishing
{

namespace
{

// On only when the look-up succeeds and the value is exactly "True"; "true", "1" or an absent
// value all read as off, because an empty optional never equals a string.
bool
readFlag(host::PMTicketRef ticket, const char* key)
{
    std::optional<std::string> value;
    return pde::MyGetPPDValue(ticket, key, &value) == kStatusOk && value == "True";
}

// A whole number as atoi reads one: leading blanks, a sign, digits, anything after ignored.
std::int32_t
readNumber(host::PMTicketRef ticket, const char* key, std::int32_t fallback)
{
    std::optional<std::string> value;
    if (pde::MyGetPPDValue(ticket, key, &value) != kStatusOk || !value)
        return fallback;
    // from_chars accepts neither leading blanks nor a '+', so both are skipped here first. For
    // example, "  +12pt" gives 12, because the trailing "pt" is ignored. "abc", an empty value, or
    // one too large for 32 bits such as "99999999999" gives the fallback.
    const char* first = value->c_str();
    while (*first == ' ' || *first == '\t')
        first++;
    if (*first == '+')
        first++;
    std::int32_t number = 0;
    auto [ptr, ec] = std::from_chars(first, value->c_str() + value->size(), number);
    return ec == std::errc() ? number : fallback;
}

std::optional<std::string>
flag(bool on)
{
    return std::string(on ? "True" : "False");
}

std::optional<std::string>
number(std::int32_t n)
{
    return std::to_string(n);
}

// Element 1 of a paper-feed array of the ticket, when it is a string.
std::optional<std::string>
secondString(host::PMTicketRef ticket, std::string_view key)
{
    // Only a present array with at least two elements whose element 1 is a string yields a value;
    // every other shape gives nullopt.
    plist::Value feed;
    if (host::PMTicketGetCFArray(ticket, key, &feed) != kStatusOk)
        return std::nullopt;
    const plist::Array* items = feed.asArray();
    if (!items || items->size() < 2 || !(*items)[1].asString())
        return std::nullopt;
    return *(*items)[1].asString();
}

ppd_option_t*
pageSizeOption(ppd_file_t* ppd)
{
    // A null PPD gives no option, so the callers below may be handed a PPD that was never opened.
    return ppd ? ppdFindOption(ppd, "PageSize") : nullptr;
}

std::string
choiceText(ppd_file_t* ppd, const ppd_choice_t& choice)
{
    // Prefers the choice's text and falls back to its keyword when the text is missing or empty.
    // If both fail, the result is the empty string.
    std::optional<std::string> text = pde::ppdOptionText(ppd, choice.text, true);
    if (!text || text->empty())
        text = pde::ppdOptionText(ppd, choice.choice, true);
    return text.value_or(std::string());
}

} // namespace

BookletSettings
readBookletSettings(host::PMTicketRef printSettings)
{
    BookletSettings s;
    s.enabled = readFlag(printSettings, kNRVEnableBooklet);
    s.rightToLeft = readFlag(printSettings, kNRVRightToLeft);
    s.pageBorders = readFlag(printSettings, kNRVPrintPageBorders);
    // An absent gutter reads as kDefaultGutter (24). An absent creep or target reads as 0, and a
    // target of 0 means the booklet fits the job.
    s.gutter = readNumber(printSettings, kNRVGutter, kDefaultGutter);
    s.creep = readNumber(printSettings, kNRVCreep, 0);
    s.targetPaperSize = readNumber(printSettings, kNRVTargetPaperSize, 0);
    return s;
}

Status
writeBookletSettings(host::PMTicketRef printSettings, const BookletSettings& settings)
{
    // The enable flag is checked again against the ticket as it is now, so a checked box still
    // stores "False" under N-up or with a different first-page source.
    const bool enabled = settings.enabled && bookletAllowed(printSettings);
    const std::pair<const char*, std::optional<std::string>> values[] = {
        {kNRVEnableBooklet, flag(enabled)},
        {kNRVRightToLeft, flag(settings.rightToLeft)},
        {kNRVPrintPageBorders, flag(settings.pageBorders)},
        {kNRVGutter, number(settings.gutter)},
        {kNRVCreep, number(settings.creep)},
        {kNRVTargetPaperSize, number(settings.targetPaperSize)},
    };
    // Keys are written in table order and writing stops at the first failure. Keys written before
    // the failure keep their new values.
    for (const auto& [key, value] : values)
        if (Status st = pde::MySetPPDValue(printSettings, key, value); st != kStatusOk)
            return st;
    return kStatusOk;
}

bool
nUpInUse(host::PMTicketRef printSettings)
{
    bool nUp = false;
    // False when the key is absent or the call fails, not only when the flag is off.
    return host::PMTicketGetBoolean(printSettings, host::kPMLayoutNUpKey, &nUp) == kStatusOk && nUp;
}

bool
FirstPageDifferent(host::PMTicketRef printSettings)
{
    std::optional<std::string> first = secondString(printSettings, host::kPMPrimaryPaperFeedKey);
    std::optional<std::string> rest = secondString(printSettings, host::kPMSecondaryPaperFeedKey);
    // If either array or string is missing, both pages count as the same source, and the booklet
    // stays allowed.
    return first && rest && *first != *rest;
}

bool
bookletAllowed(host::PMTicketRef printSettings)
{
    return !nUpInUse(printSettings) && !FirstPageDifferent(printSettings);
}

bool
hasBookletSupport(ppd_file_t* ppd)
{
    if (!ppd)
        return false;
    // Only the attribute's name is compared, exactly. Null entries are skipped and the attribute's
    // value is never read.
    for (int i = 0; i < ppd->num_attrs; i++)
        if (ppd->attrs[i] && std::strcmp(ppd->attrs[i]->name, kNRVHasBooklet) == 0)
            return true;
    return false;
}

std::vector<TargetPaperSize>
targetPaperSizes(ppd_file_t* ppd)
{
    std::vector<TargetPaperSize> sizes;
    ppd_option_t* option = pageSizeOption(ppd);
    if (!option)
        return sizes;
    // The custom size is left out wherever the PPD declared it; every real size stays.
    for (int i = 0; i < option->num_choices; i++)
        if (!ppd->variable_sizes ||
            std::strcmp(option->choices[i].choice, kCustomPageSizeChoice) != 0)
            sizes.push_back({i, choiceText(ppd, option->choices[i])});
    return sizes;
}

std::string
pageSizeChoiceText(ppd_file_t* ppd, std::int32_t index)
{
    ppd_option_t* option = pageSizeOption(ppd);
    // A negative index is rejected here, such as -1 from a target value of 0, as is an index past
    // the last choice.
    if (!option || index < 0 || index >= option->num_choices)
        return {};
    return choiceText(ppd, option->choices[index]);
}

std::string
staplingPictureKey(const std::optional<std::string>& stapling,
                   const std::optional<std::string>& folding)
{
    // For example, stapling "TopLeft" with folding "Saddle" gives "Saddle". With no stapling value
    // and no folding value, the key is "None".
    std::string key = stapling.value_or("None");
    if (folding == "Saddle")
        key = "Saddle";
    else if (folding == "Fold")
        key = "None";
    return key;
}

std::string
staplingPictureName(const plist::Value* info, std::string_view modelNumber, std::string_view key)
{
    const char* tableName = modelNumber == "4820" ? "NRStaplingPICTsCorvel" : "NRStaplingPICTs";
    const plist::Dictionary* table = info ? plist::findDictionary(info, tableName) : nullptr;
    if (!table)
        return "Stapling_None.png";
    // The wanted key is tried first, then "None"; entries that are not strings are passed over.
    for (std::string_view wanted : {key, std::string_view("None")})
    {
        auto it = table->find(std::string(wanted));
        if (it != table->end() && it->second.asString())
            return *it->second.asString();
    }
    return {};
}

} // namespace norvi::finishing
