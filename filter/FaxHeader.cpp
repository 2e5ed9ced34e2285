// The fax header written after the PostScript header line of a fax job.
#include "filter/FaxHeader.h"

#include <cinttypes>
#include <cstdio>

#include "faxdata/FaxOptionKeys.h"
#include "faxdata/FaxOptions.h"
#include "faxdata/FaxRecipient.h"
#include "platform/Clock1904.h"

namespace norvi::filter
{

namespace
{

using clock1904::kSecondsPerDay;

// Maps the resolution option to the header's value: the first resolution gives 0, the third gives
// 2, and any other value, or none at all, gives 1.
const char*
resolutionLine(std::optional<std::int32_t> r)
{
    if (r == faxdata::kResolutionFirst)
        return "%%OID_ATT_FAX_RESOLUTION 0;\n";
    if (r == faxdata::kResolutionThird)
        return "%%OID_ATT_FAX_RESOLUTION 2;\n";
    return "%%OID_ATT_FAX_RESOLUTION 1;\n";
}

const char*
speedLine(std::optional<std::int32_t> s)
{
    // A missing speed goes through the switch as -1 and, matching no speed constant, gets the
    // automatic line.
    switch (s.value_or(-1))
    {
    case faxdata::kSendSpeedForced4800:
        return "%%OID_ATT_FAX_TYPE OID_VAL_FAX_TYPE_G3_FORCED_4800;\n";
    case faxdata::kSendSpeed9600: return "%%OID_ATT_FAX_TYPE OID_VAL_FAX_TYPE_G3_9600;\n";
    case faxdata::kSendSpeed14400: return "%%OID_ATT_FAX_TYPE OID_VAL_FAX_TYPE_G3_14400;\n";
    case faxdata::kSendSpeed19200: return "%%OID_ATT_FAX_TYPE OID_VAL_FAX_TYPE_G3_19200;\n";
    case faxdata::kSendSpeed28800: return "%%OID_ATT_FAX_TYPE OID_VAL_FAX_TYPE_G3_28800;\n";
    default: return "%%OID_ATT_FAX_TYPE OID_VAL_FAX_TYPE_G3_AUTO;\n";
    }
}

//
// 'sendTimeNotBefore()' - A send time moved forward by whole days until it is
// not earlier than now.  Computed in one step, so a time far in the past does
// not loop, and without overflow for any pair of 64-bit values.
//
std::int64_t
sendTimeNotBefore(std::int64_t sendTime, std::int64_t now)
{
    // A send time that is already now or later is used unchanged.
    if (sendTime >= now)
        return sendTime;
    // Unsigned subtraction gives the exact distance even where the signed difference would
    // overflow, e.g. now = INT64_MAX and sendTime = INT64_MIN give 2^64 - 1.
    std::uint64_t behind = static_cast<std::uint64_t>(now) - static_cast<std::uint64_t>(sendTime);
    // part is how far past a whole number of days the distance runs; e.g. a distance of one day
    // plus 3600 s gives part 3600, so later = now + day - 3600, which is sendTime moved forward
    // two days.
    std::uint64_t part = behind % static_cast<std::uint64_t>(kSecondsPerDay);
    std::int64_t later = 0;
    // Within a day of the largest time there may be no such time: the send time is now.
    if (part == 0 ||
        __builtin_add_overflow(now, kSecondsPerDay - static_cast<std::int64_t>(part), &later))
        return now;
    return later;
}

// How each destination line of the header starts.
constexpr std::string_view kDestinationLineStart = "%%OID_ATT_FAX_DESTINATION_PHONE ";

// The prefix as a warning names it: in quotes, with quotes, backslashes and
// control bytes escaped (so it stays one line), cut after kShownPrefixBytes
// bytes at a character boundary.
constexpr std::size_t kShownPrefixBytes = 64;

std::string
shownPrefix(std::string_view prefix)
{
    bool cut = prefix.size() > kShownPrefixBytes;
    if (cut)
    {
        std::size_t end = kShownPrefixBytes;
        // Steps back over UTF-8 continuation bytes (10xxxxxx), so the cut falls before a lead byte
        // and no character is split; prefix[64] exists because the size is above 64.
        while (end > 0 && (static_cast<unsigned char>(prefix[end]) & 0xC0) == 0x80)
            end--;
        prefix = prefix.substr(0, end);
    }
    std::string out = "\"";
    for (char c : prefix)
    {
        auto b = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\')
        {
            out += '\\';
            out += c;
        }
        else if (b < 0x20 || b == 0x7F)
        {
            // Each control byte becomes a backslash and three octal digits, e.g. a tab becomes
            // \011; five bytes with the terminator fit in the buffer.
            char octal[8];
            std::snprintf(octal, sizeof(octal), "\\%03o", b);
            out += octal;
        }
        else
            out += c;
    }
    return out + (cut ? "...\"" : "\"");
}

} // namespace

std::string
usableDialingPrefix(std::string_view given)
{
    // Only characters of the dialling alphabet are kept, in order, and then at most
    // kMaxDialingPrefixLength of them.
    std::string prefix = faxdata::CopyDialingStringFromFaxNumber(given);
    if (prefix.size() > faxdata::kMaxDialingPrefixLength)
        prefix.resize(faxdata::kMaxDialingPrefixLength);
    return prefix;
}

std::string
dialingPrefixWarning(const plist::Value* options)
{
    const plist::Value* fax = faxdata::findFaxOptions(options);
    // The key is looked up on its own first, so a "DialingPrefix" of another type is told apart
    // from one that is absent.
    const plist::Value* entry = fax ? fax->find(faxdata::kDialingPrefixKey) : nullptr;
    if (!entry)
        return {};
    const std::string* given = plist::findString(fax, faxdata::kDialingPrefixKey);
    if (!given)
        return "the fax dialling prefix is not a text; dialling without a prefix";
    std::string dialled = faxdata::CopyDialingStringFromFaxNumber(*given);
    std::string used = usableDialingPrefix(*given);
    // An empty text, or one that is all dialling characters within the length limit, is used as
    // given and gives no warning.
    if (used == *given)
        return {};

    std::string text = "the fax dialling prefix " + shownPrefix(*given);
    if (dialled.empty())
        return text + " holds no dialling characters (" + std::string(faxdata::kDialingAlphabet) +
               "); dialling without a prefix";
    if (dialled != *given)
        text += " holds characters that are not dialled (only " +
                std::string(faxdata::kDialingAlphabet) + " are)";
    // The length is checked on the dialling characters left, not on the text as given, so a long
    // prefix made short by the filter is not called too long.
    if (dialled.size() > faxdata::kMaxDialingPrefixLength)
        text += std::string(dialled != *given ? " and" : "") + " has more than " +
                std::to_string(faxdata::kMaxDialingPrefixLength) + " dialling characters";
    return text + "; using \"" + used + "\" instead";
}

std::string
faxHeaderText(const plist::Value* options, std::int64_t now1904)
{
    const plist::Value* fax = faxdata::findFaxOptions(options);
    const plist::Value* recipients = faxdata::findFaxRecipients(options);
    if (!fax || !recipients)
        return {};

    // The leading line break puts the begin line on a line of its own after the PostScript header
    // line.
    std::string text = "\n%%NRVbegin\n";
    text += resolutionLine(faxdata::findInt32(fax, faxdata::kResolutionKey));
    text += speedLine(faxdata::findInt32(fax, faxdata::kSendSpeedKey));
    text += plist::findBoolean(fax, faxdata::kConfirmationSheetKey) == true
                ? "%%OID_ATT_FAX_CONFIRMATION_SHEET TRUE;\n"
                : "%%OID_ATT_FAX_CONFIRMATION_SHEET FALSE;\n";

    if (std::optional<std::int64_t> t = plist::findInteger(fax, faxdata::kSendTimeKey))
    {
        clock1904::CalendarDateTime d =
            clock1904::LongSecondsToDate(sendTimeNotBefore(*t, now1904));
        // Past the year 9999 the year would need more than four digits, so the send-time line is
        // left out.
        if (d.year <= 9999)
        {
            char line[96];
            // "%%%%" prints as "%%"; the time ends in seconds written as "00".
            std::snprintf(line, sizeof(line),
                          "%%%%OID_ATT_JOB_FAX_AFTER \"%04" PRId64 "%02d%02d%02d%02d00\";\n",
                          d.year, d.month, d.day, d.hour, d.minute);
            text += line;
        }
    }

    const std::string* given = plist::findString(fax, faxdata::kDialingPrefixKey);
    // A prefix that is not a text is dialled as no prefix.
    std::string prefix = given ? usableDialingPrefix(*given) : std::string();
    faxdata::FaxRecipientList list(recipients);
    for (const faxdata::FaxRecipientRef& r : list)
    {
        // Recipients without a fax number, or whose number holds no dialling characters, get no
        // destination line.
        if (!r->faxNumber())
            continue;
        std::string digits = faxdata::CopyDialingStringFromFaxNumber(*r->faxNumber());
        if (digits.empty())
            continue;
        text += kDestinationLineStart;
        text += '"';
        if (!prefix.empty())
            text += prefix + ",";
        text += digits;
        text += "\";\n";
    }
    text += "%%NRVend";
    return text;
}

std::size_t
faxDestinationCount(const plist::Value* options)
{
    // The time passed is 0, since the send time changes only the send-time line, and that line is
    // not counted.
    std::string text = faxHeaderText(options, 0);
    std::size_t count = 0;
    for (std::size_t at = text.find(kDestinationLineStart); at != std::string::npos;
         at = text.find(kDestinationLineStart, at + kDestinationLineStart.size()))
        count++;
    return count;
}

void
WriteFaxHeader(JobOutput& out, const plist::Value* options)
{
    // The send time is compared with the local wall clock now, counted in seconds since 1904.
    std::string text = faxHeaderText(options, clock1904::GetDateTime());
    if (!text.empty())
        out.writeText(text);
}

} // namespace norvi::filter
