// Fuzz target: the PPD option catalogue over arbitrary PPD bytes, read through libcups from a
// temporary file.  Every string the catalogue keeps must be UTF-8, and lookups stay in bounds.
#include <cups/ppd.h>
#include <memory>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "pde-common/PPDCatalogue.h"
#include "platform/CupsHandles.h"
#include "platform/Diagnostics.h"
#include "platform/FileUtil.h"
#include "platform/Paths.h"

namespace
{

using namespace norvi::pde;

void
requireText(const std::optional<std::string>& s)
{
    if (s && !isValidUTF8(*s))
        __builtin_trap();
}

void
check(const MainKey& key, std::size_t expectedChoices)
{
    requireText(key.label);
    requireText(key.defaultValue);
    if (!key.choices)
        return;
    if (expectedChoices != static_cast<std::size_t>(-1) && key.choices->size() != expectedChoices)
        __builtin_trap();
    for (const ChoiceEntry& e : *key.choices)
    {
        requireText(e.optionKeyword);
        requireText(e.choiceKeyword);
        requireText(e.text);
        if (e.disabled != kChoiceDisabled && e.disabled != kChoiceEnabled)
            __builtin_trap();
    }
    auto n = static_cast<std::int32_t>(key.choices->size());
    for (std::int32_t i = -1; i <= n && i < 64; i++)
    {
        (void)OptionKeywordFromIndex(key, static_cast<std::int16_t>(i));
        (void)OptionAliasFromIndex(key, static_cast<std::int16_t>(i));
    }
    (void)HasOptionKey(key, key.defaultValue.value_or(""));
    (void)GetTranslationFromSetting(key, key.defaultValue);
    std::int32_t found =
        FindPPDKeyPairsMatch(*key.choices, key.keyword, key.defaultValue.value_or(""));
    if (found < -1 || found >= n)
        __builtin_trap();
}

} // namespace

//
// Leak checking: libcups keeps the first copy of a keyword that a PPD gives
// twice (a second "*NickName" line, for example) and never frees it.  The
// allocation happens inside libcups; the catalogue itself allocates nothing
// there and closes every PPD it opens.
//
extern "C" const char*
__lsan_default_suppressions()
{
    return "leak:_ppdOpen\n";
}

extern "C" int
LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static norvi::TempFile file;
    if (file.path().empty())
    {
        norvi::setLogSink([](norvi::LogLevel, std::string_view) {});
        if (!file.create(norvi::paths::path(norvi::paths::PathId::TempDir), "fuzz-ppd-", ".ppd"))
            __builtin_trap();
    }
    if (::ftruncate(file.fd(), 0) != 0 || !norvi::writeAll(file.fd(), data, size) ||
        ::lseek(file.fd(), 0, SEEK_SET) != 0)
        return 0;

    norvi::PPDFile ppd(ppdOpenFile(file.path().c_str()));
    if (!ppd)
        return 0;
    ppdMarkDefaults(ppd.get());
    (void)PPDEncodingCUPS(ppd.get());

    // Every option under every kind, some choices marked as not offered.  The
    // options are walked through the groups: libcups's option iterator shares
    // its position with ppdFindOption, which the catalogue calls.
    std::vector<ppd_option_t*> options;
    for (int g = 0; g < ppd->num_groups; g++)
    {
        const ppd_group_t& group = ppd->groups[g];
        for (int o = 0; o < group.num_options; o++)
            options.push_back(&group.options[o]);
        for (int s = 0; s < group.num_subgroups; s++)
            for (int o = 0; o < group.subgroups[s].num_options; o++)
                options.push_back(&group.subgroups[s].options[o]);
    }
    for (ppd_option_t* option : options)
    {
        if (option->num_choices > 0)
            option->choices[option->num_choices / 2].marked = '0';
        for (std::int32_t kind :
             {kMainKeyPopUp, kMainKeyCheckBox, kMainKeyEditText, kMainKeySlider, 3})
        {
            MainKey key;
            InitMainKey(&key, option->keyword, kind);
            (void)GetUIListFromPPDCUPS(ppd.get(), &key, option->keyword);
            // A keyword given to two options reads as the first of them; the job name and
            // password edit fields read their attribute form when the PPD also has one.
            std::string_view keyword = option->keyword;
            bool fromAttributes = kind == kMainKeyEditText &&
                                  (keyword == "NRVJobName" || keyword == "NRVJobPassword") &&
                                  ppdFindAttr(ppd.get(), option->keyword, nullptr);
            check(key, fromAttributes
                           ? static_cast<std::size_t>(-1)
                           : static_cast<std::size_t>(
                                 ppdFindOption(ppd.get(), option->keyword)->num_choices));
        }
    }
    for (const char* keyword : {"NRVJobName", "NRVJobPassword"})
    {
        MainKey key;
        InitMainKey(&key, keyword, kMainKeyEditText);
        (void)GetUIListFromPPDCUPS(ppd.get(), &key, keyword);
        check(key, ppdFindOption(ppd.get(), keyword) ? static_cast<std::size_t>(-1)
                                                     : (key.choices ? 1 : 0));
    }
    return 0;
}
