// The job name and password rules of the Job Type pane, and the LAN fax paper check.
#include "jobtype/JobSettings.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <random>
#include <utility>

#include "pde-common/TextEncoding.h"
#include "platform/Preferences.h"

namespace norvi::jobtype
{

namespace
{

// The first count characters (code points) of UTF-8 text; invalid bytes count one each.
std::string
firstCharacters(std::string_view text, std::size_t count)
{
    // i is the byte offset just past the count-th code point, so the cut never splits a multi-byte
    // sequence; length starts at 1, the step taken when the decoder does not set it.
    std::size_t i = 0;
    for (std::size_t n = 0; i < text.size() && n < count; n++)
    {
        std::size_t length = 1;
        (void)pde::nextUTF8CodePoint(text, i, &length);
        i += length;
    }
    return std::string(text.substr(0, i));
}

} // namespace

std::string
defaultJobName(const std::optional<std::string>& ticketJobName,
               std::span<const std::string> documentTitles)
{
    std::string name;
    if (ticketJobName && !ticketJobName->empty())
        name = *ticketJobName;
    else
        for (const std::string& title : documentTitles)
            if (!title.empty())
            {
                name = title;
                break;
            }
    // The cut comes before the Mac OS Roman check, so a character that cannot be encoded after the
    // 20th character does not force "Untitled".
    name = firstCharacters(name, kMaxJobNameLength);
    if (name.empty() || !pde::encodeText(name, pde::textEncodingName(pde::TextEncoding::kMacRoman)))
        return std::string(kUntitledJobName);
    return name;
}

std::string
passwordFromRandom(std::uint32_t r)
{
    // The mask keeps r at 32767 or less, so the product fits in 32 bits and the result lies
    // between 0 and 9999. For example, r = 32767 gives 20479375 / 2048 = 9999, and r = 100 gives
    // 62500 / 2048 = 30, which prints as "0030".
    unsigned value = static_cast<unsigned>((r & 0x7FFFu) * 625u / 2048u);
    std::array<char, 8> text{};
    // Eight bytes are enough because the value never has more than four digits.
    std::snprintf(text.data(), text.size(), "%04u", value);
    return text.data();
}

std::string
randomPassword()
{
    // Calls made in the same second use the same seed, so they return the same password.
    std::minstd_rand generator(static_cast<std::minstd_rand::result_type>(std::time(nullptr)));
    return passwordFromRandom(static_cast<std::uint32_t>(generator()) & 0x7FFFu);
}

std::string
defaultPassword()
{
    // A stored value that is not a string is treated like a missing one and leads to a random
    // password.
    if (std::optional<plist::Value> stored = prefs::copyValue(kDefaultPasswordKey, kJobTypeDomain))
        if (const std::string* text = stored->asString())
            return *text;
    return randomPassword();
}

Status
storeDefaultPassword(const std::optional<std::string>& password,
                     const std::optional<std::string>& defaultValue)
{
    // When defaultValue is empty but a password is given, the two differ, so the password is
    // saved.
    if (!password || password == defaultValue)
        return kStatusOk;
    prefs::setValue(kDefaultPasswordKey, plist::Value(*password), kJobTypeDomain);
    return prefs::synchronize(kJobTypeDomain);
}

bool
isLanFaxPaper(const host::PMRect& paper)
{
    // Rounding lets fractional sizes match. Only portrait matches: a landscape Letter sheet (792 x
    // 612) fails the check.
    double width = std::round(paper.right - paper.left);
    double height = std::round(paper.bottom - paper.top);
    constexpr std::array<std::pair<double, double>, 3> kFaxPapers = {
        {{612, 792}, {612, 1008}, {595, 842}}};
    for (const auto& [w, h] : kFaxPapers)
        if (width == w && height == h)
            return true;
    return false;
}

bool
faxSetupBeforePrinting(bool jobTypesOffered, const std::optional<std::string>& jobType,
                       const plist::Array* recipients)
{
    // A missing recipient list gives false, so only a list that exists but is empty triggers the
    // setup.
    return jobTypesOffered && jobType == kFaxPrintJobType && recipients && recipients->empty();
}

bool
jobNameKeyPasses(char16_t key, bool hasSelectionRange, std::optional<std::size_t> textLength)
{
    if (key == u'\x1C' || key == u'\x1D' || key == u'\b' || key == u'\x7F')
        return true;
    if (key < 32)
        return false;
    // With a selection, the typed character replaces at least one character, so the length cannot
    // grow and no limit check is needed.
    if (!hasSelectionRange && (!textLength || *textLength >= kMaxJobNameLength))
        return false;
    return true;
}

bool
trimJobName(std::u16string& text, int* caret)
{
    if (text.size() <= kMaxJobNameLength)
        return false;
    // Example: 25 characters with the caret at 22 gives an excess of 5, so positions 17 to 21 are
    // erased and the caret moves to 17. With the caret at 3 (less than 5), the first 20 characters
    // are kept and the caret moves to 20.
    std::size_t excess = text.size() - kMaxJobNameLength;
    // A negative caret counts as 0, and a caret past the end counts as the text's length.
    std::size_t at = *caret < 0 ? 0 : std::min(static_cast<std::size_t>(*caret), text.size());
    if (at >= excess)
    {
        text.erase(at - excess, excess);
        *caret = static_cast<int>(at - excess);
    }
    else
    {
        text.resize(kMaxJobNameLength);
        *caret = static_cast<int>(kMaxJobNameLength);
    }
    return true;
}

PasswordKey
passwordKey(std::u16string text, int selectionStart, char16_t key)
{
    if (text.size() != kPasswordLength)
        text = kResetPassword;
    PasswordKey out;
    out.text = std::move(text);
    // The insertion point is clamped to 0 ... 4, so it always indexes a valid digit or the end of
    // the text.
    int p = std::clamp(selectionStart, 0, static_cast<int>(kPasswordLength));
    out.caret = p;
    if (key == u'\x1C' || key == u'\x1D')
        return out; // the arrows move the insertion point as usual
    // From here on every key is consumed. A refused key, such as a digit at position 4 or a
    // letter, leaves the text and caret unchanged.
    out.handled = true;
    if (key == u'\b')
        out.caret = p > 0 ? p - 1 : 0; // backspace moves left and deletes nothing
    else if (key >= u'0' && key <= u'9' && p < static_cast<int>(kPasswordLength))
    {
        out.text[static_cast<std::size_t>(p)] = key;
        out.caret = p + 1;
    }
    return out;
}

} // namespace norvi::jobtype
