// The fax header: every line and default, the send-time rule, the dialling prefix, and what is
// skipped.
#include "filter/FaxHeader.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <limits>

#include "faxdata/OptionDecoding.h"
#include "platform/Clock1904.h"
#include "platform/FileUtil.h"
#include "tests/support/TestSupport.h"

namespace
{

using norvi::faxdata::OptionPair;
using norvi::filter::faxHeaderText;
using norvi::plist::Value;

// 2024-05-17 14:30:00 on the 1904 wall clock.
const std::int64_t kNow = norvi::clock1904::dateToLongSeconds({2024, 5, 17, 14, 30, 0, 0});

// Options as the spooler passes them, decoded as the filter does.
Value
options(std::vector<OptionPair> extra, bool withRecipient = true)
{
    // Every decoded option set has the job type and a boolean PromptRemove, so the fax dictionary
    // exists even with no extras. The name suffix picks the decoded type: ..s. text, ..n. number,
    // ..b. boolean, as the cases below show.
    std::vector<OptionPair> all = {{"NRVJobType", "FaxPrint"},
                                   {"com.norvi.print.FaxOptions..d.PromptRemove..b.", "true"}};
    if (withRecipient)
        all.push_back({"FaxRecipientList..a.0..d.FaxNumber..s.", "555-0100"});
    // Extras follow the defaults, so an extra recipient at index 1 comes after 555-0100.
    all.insert(all.end(), extra.begin(), extra.end());
    return norvi::faxdata::decodeOptionList(all);
}

// The lines between begin and end, one text with "|" between them.
std::string
body(const std::string& header)
{
    const std::string begin = "\n%%NRVbegin\n", end = "%%NRVend";
    EXPECT_TRUE(header.starts_with(begin) && header.ends_with(end)) << header;
    // A header too short to hold both markers returns "?" rather than taking a substring with a
    // negative length.
    if (header.size() < begin.size() + end.size())
        return "?";
    // For example, "\n%%NRVbegin\nA;\n%%NRVend" gives "A;|": each line keeps a "|" where its line
    // end was.
    std::string b = header.substr(begin.size(), header.size() - begin.size() - end.size());
    for (char& c : b)
        if (c == '\n')
            c = '|';
    return b;
}

TEST(FaxHeader, ExampleHeaderExactly)
{
    // Resolution 2 is written as 1, SendSpeed 6 as G3_AUTO, and prefix 9 is joined with a comma to
    // 555-0100 without its hyphen, giving "9,5550100".
    Value o = options({{"com.norvi.print.FaxOptions..d.SendSpeed..n.", "6"},
                       {"com.norvi.print.FaxOptions..d.Resolution..n.", "2"},
                       {"com.norvi.print.FaxOptions..d.ConfirmationSheet..b.", "true"},
                       {"com.norvi.print.FaxOptions..d.DialingPrefix..s.", "9"}});
    EXPECT_EQ(faxHeaderText(&o, kNow), "\n%%NRVbegin\n"
                                       "%%OID_ATT_FAX_RESOLUTION 1;\n"
                                       "%%OID_ATT_FAX_TYPE OID_VAL_FAX_TYPE_G3_AUTO;\n"
                                       "%%OID_ATT_FAX_CONFIRMATION_SHEET TRUE;\n"
                                       "%%OID_ATT_FAX_DESTINATION_PHONE \"9,5550100\";\n"
                                       "%%NRVend");
}

TEST(FaxHeader, SettingLines)
{
    const std::string res = "%%OID_ATT_FAX_RESOLUTION 1;|";
    const std::string speed = "%%OID_ATT_FAX_TYPE OID_VAL_FAX_TYPE_G3_AUTO;|";
    const std::string confirm = "%%OID_ATT_FAX_CONFIRMATION_SHEET FALSE;|";
    // Values for absent settings: resolution 1, G3_AUTO and FALSE.
    const std::string defaults = res + speed + confirm;
    const std::string dest = "%%OID_ATT_FAX_DESTINATION_PHONE \"5550100\";|";
    struct Case
    {
        const char* name;
        std::vector<OptionPair> extra;
        std::string expected; // body()
    } cases[] = {
        {"all absent", {}, defaults + dest},
        {"resolution 1",
         {{"com.norvi.print.FaxOptions..d.Resolution..n.", "1"}},
         "%%OID_ATT_FAX_RESOLUTION 0;|" + speed + confirm + dest},
        {"resolution 3",
         {{"com.norvi.print.FaxOptions..d.Resolution..n.", "3"}},
         "%%OID_ATT_FAX_RESOLUTION 2;|" + speed + confirm + dest},
        {"resolution 2", {{"com.norvi.print.FaxOptions..d.Resolution..n.", "2"}}, defaults + dest},
        {"resolution beyond 32 bits is not cut to 1",
         {{"com.norvi.print.FaxOptions..d.Resolution..n.", "4294967297"}},
         defaults + dest},
        {"resolution as text is ignored",
         {{"com.norvi.print.FaxOptions..d.Resolution..s.", "1"}},
         defaults + dest},
        {"confirmation true",
         {{"com.norvi.print.FaxOptions..d.ConfirmationSheet..b.", "true"}},
         res + speed + "%%OID_ATT_FAX_CONFIRMATION_SHEET TRUE;|" + dest},
        {"confirmation false",
         {{"com.norvi.print.FaxOptions..d.ConfirmationSheet..b.", "false"}},
         defaults + dest},
        {"confirmation as number 1 is not boolean true",
         {{"com.norvi.print.FaxOptions..d.ConfirmationSheet..n.", "1"}},
         defaults + dest},
    };
    // Resolution n from 1 to 3 is written as n - 1. 4294967297 is 2^32 + 1, which would become 1,
    // and so resolution 0, if cut to 32 bits; it gives the defaults instead. A text resolution and
    // a number-typed confirmation are ignored.
    for (const Case& c : cases)
    {
        Value o = options(c.extra);
        EXPECT_EQ(body(faxHeaderText(&o, kNow)), c.expected) << c.name;
    }

    struct SpeedCase
    {
        const char* value;
        const char* type;
    } speeds[] = {{"1", "G3_FORCED_4800"}, {"2", "G3_9600"}, {"3", "G3_14400"}, {"4", "G3_19200"},
                  {"5", "G3_28800"},       {"6", "G3_AUTO"}, {"0", "G3_AUTO"},  {"-1", "G3_AUTO"}};
    // Speeds 1 to 5 name fixed types; 6, 0 and -1 all give G3_AUTO.
    for (const SpeedCase& s : speeds)
    {
        Value o = options({{"com.norvi.print.FaxOptions..d.SendSpeed..n.", s.value}});
        // The type is matched between line ends, so a longer type name cannot match part of the
        // line.
        EXPECT_NE(faxHeaderText(&o, kNow).find(
                      std::string("\n%%OID_ATT_FAX_TYPE OID_VAL_FAX_TYPE_") + s.type + ";\n"),
                  std::string::npos)
            << "speed " << s.value;
    }
}

TEST(FaxHeader, SendTimeMovesForwardInWholeDays)
{
    using norvi::clock1904::dateToLongSeconds;
    const std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    const std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    struct Case
    {
        const char* name;
        std::int64_t sendTime;
        const char* expected; // the timestamp, or "" for no line
    } cases[] = {
        {"two days ago at 09:15 is tomorrow 09:15", dateToLongSeconds({2024, 5, 15, 9, 15, 0, 0}),
         "20240518091500"},
        {"two days ago at 16:00 is today 16:00", dateToLongSeconds({2024, 5, 15, 16, 0, 0, 0}),
         "20240517160000"},
        {"exactly now stays", kNow, "20240517143000"},
        {"one second ago is tomorrow", kNow - 1, "20240518142900"},
        {"seconds are written as 00", kNow + 59, "20240517143000"},
        {"the future stays", dateToLongSeconds({2031, 12, 31, 23, 59, 0, 0}), "20311231235900"},
        {"across a month end", dateToLongSeconds({2024, 1, 31, 23, 59, 0, 0}), "20240517235900"},
        {"before 1904 does not loop", kMin, "202405180829"},
        {"past the year 9999 is left out", kMax, ""},
    };
    // A send time before now moves forward by whole days until it is not before now, keeping its
    // time of day. With now at 2024-05-17 14:30: 2024-05-15 09:15 plus 2 days is 17 09:15, still
    // before 14:30, so 3 days give 18 09:15. Seconds are written as 00, so kNow - 1 gives 142900.
    for (const Case& c : cases)
    {
        Value o = options({});
        o.find("com.norvi.print.FaxOptions")
            ->asDictionary()
            ->insert_or_assign("SendTime", Value::int64(c.sendTime));
        std::string h = faxHeaderText(&o, kNow);
        std::size_t at = h.find("%%OID_ATT_JOB_FAX_AFTER \"");
        // An empty expectation means there is no FAX_AFTER line at all.
        if (*c.expected == '\0')
        {
            EXPECT_EQ(at, std::string::npos) << c.name;
            continue;
        }
        ASSERT_NE(at, std::string::npos) << c.name;
        // 25 is the length of %%OID_ATT_JOB_FAX_AFTER plus a blank and a quote; the stamp runs up
        // to the next quote.
        std::string stamp = h.substr(at + 25, h.find('"', at + 25) - at - 25);
        EXPECT_EQ(stamp.size(), 14u) << c.name << ": " << stamp;
        // Only a prefix is compared, so the kMin case checks its 12-digit date, hour and minute
        // and not its seconds.
        EXPECT_TRUE(stamp.starts_with(c.expected)) << c.name << ": got " << stamp;
        // The line must end in a quote and a semicolon.
        EXPECT_EQ(h.substr(h.find('\n', at) - 2, 2), "\";") << c.name;
        EXPECT_LT(h.find("CONFIRMATION_SHEET"), at) << "after the confirmation line";
        EXPECT_GT(h.find("DESTINATION_PHONE"), at) << "before the destinations";
    }
    // A clock within a day of the largest time (a broken clock) moves no send time past it.
    {
        Value o = options({});
        o.find("com.norvi.print.FaxOptions")
            ->asDictionary()
            ->insert_or_assign("SendTime", Value::int64(kNow));
        // A send time at kNow is before this clock, so it would need moving forward; no line is
        // written.
        EXPECT_EQ(faxHeaderText(&o, kMax - 100).find("FAX_AFTER"), std::string::npos);
    }

    // As the spooler passes it: a decimal option inside the fax dictionary.
    Value o = options({{"com.norvi.print.FaxOptions..d.SendTime..n.",
                        std::to_string(dateToLongSeconds({2024, 5, 10, 8, 5, 0, 0}))}});
    // 2024-05-10 08:05 plus 7 days is 17 08:05, still before 14:30, so 8 days give 18 08:05.
    EXPECT_NE(faxHeaderText(&o, kNow).find("\n%%OID_ATT_JOB_FAX_AFTER \"20240518080500\";\n"),
              std::string::npos);
}

TEST(FaxHeader, DestinationsAndDiallingPrefix)
{
    struct Case
    {
        const char* name;
        std::vector<OptionPair> extra;
        // The expected text starts with the first number's quoted value, so it covers every later
        // destination line too.
        std::string destinations; // the destination lines, "|" after each
    } cases[] = {
        {"formatted number",
         {{"FaxRecipientList..a.1..d.FaxNumber..s.", "1 (800) 555-0199"}},
         "\"5550100\";|%%OID_ATT_FAX_DESTINATION_PHONE \"18005550199\";|"},
        {"recipient without a number skipped",
         {{"FaxRecipientList..a.1..d.LastName..s.", "Lee"}},
         "\"5550100\";|"},
        {"number without dialling characters skipped",
         {{"FaxRecipientList..a.1..d.FaxNumber..s.", "call me"}},
         "\"5550100\";|"},
        {"number of another type skipped",
         {{"FaxRecipientList..a.1..d.FaxNumber..n.", "77"}},
         "\"5550100\";|"},
        {"prefix of four",
         {{"com.norvi.print.FaxOptions..d.DialingPrefix..s.", "0#*9"}},
         "\"0#*9,5550100\";|"},
        {"empty prefix",
         {{"com.norvi.print.FaxOptions..d.DialingPrefix..s.", ""}},
         "\"5550100\";|"},
        {"prefix of five: its first four",
         {{"com.norvi.print.FaxOptions..d.DialingPrefix..s.", "00000"}},
         "\"0000,5550100\";|"},
        {"prefix with a quote and a line break: its dialling characters",
         {{"com.norvi.print.FaxOptions..d.DialingPrefix..s.", "9\"\n%"}},
         "\"9,5550100\";|"},
        {"prefix with lower-case letters: its dialling characters",
         {{"com.norvi.print.FaxOptions..d.DialingPrefix..s.", "9s"}},
         "\"9,5550100\";|"},
        {"prefix with pauses and a blank",
         {{"com.norvi.print.FaxOptions..d.DialingPrefix..s.", "9, ,"}},
         "\"9,,,5550100\";|"},
        {"prefix without a dialling character: none",
         {{"com.norvi.print.FaxOptions..d.DialingPrefix..s.", "out"}},
         "\"5550100\";|"},
        {"prefix that is not a text: none",
         {{"com.norvi.print.FaxOptions..d.DialingPrefix..n.", "9"}},
         "\"5550100\";|"},
    };
    // Only digits are kept from "1 (800) 555-0199". Recipients without a number, with no digits,
    // or with a number that is not text are skipped. "9, ," keeps "9,," and adds the separating
    // comma, giving "9,,,5550100".
    for (const Case& c : cases)
    {
        Value o = options(c.extra);
        std::string b = body(faxHeaderText(&o, kNow));
        std::size_t at = b.find("%%OID_ATT_FAX_DESTINATION_PHONE ");
        ASSERT_NE(at, std::string::npos) << c.name;
        // 32 is the length of %%OID_ATT_FAX_DESTINATION_PHONE plus its blank, so the substring
        // starts at the first destination's quote.
        EXPECT_EQ(b.substr(at + 32), c.destinations) << c.name;
    }

    // Many recipients, in array order (ten and more: the option names sort as text).
    std::vector<OptionPair> many;
    std::vector<std::string> names, numbers;
    // Numbers 100 to 111 at indices 0 to 11. As text, indices 10 and 11 sort between 1 and 2, so a
    // header in name order would fail here.
    for (int i = 0; i < 12; i++)
    {
        names.push_back("FaxRecipientList..a." + std::to_string(i) + "..d.FaxNumber..s.");
        numbers.push_back(std::to_string(100 + i));
    }
    for (int i = 0; i < 12; i++)
        many.push_back({names[i], numbers[i]});
    // No default recipient, so these twelve are the only destinations.
    Value o = options(many, false);
    std::string h = faxHeaderText(&o, kNow);
    std::size_t last = 0;
    for (const std::string& n : numbers)
    {
        std::size_t at = h.find("PHONE \"" + n + "\";\n");
        ASSERT_NE(at, std::string::npos) << n;
        // Each number must appear after the one before it.
        EXPECT_GT(at, last) << n;
        last = at;
    }
}

// The prefix dialled for a prefix as given, and the warning that names a prefix that is not
// dialled as given: its dialling characters are kept (every other character dropped), the
// first four of them when more remain.
TEST(FaxHeader, DiallingPrefixKeptAsFarAsItCanBeDialled)
{
    // The characters kept by usableDialingPrefix, listed in the warnings exactly as written here.
    const std::string alphabet = "0123456789*#=:!,/S$<>ABCD";
    const std::string start = "the fax dialling prefix ";
    const std::string notDialled =
        " holds characters that are not dialled (only " + alphabet + " are)";
    struct Case
    {
        const char* name;
        std::string given;
        std::string used;    // usableDialingPrefix
        std::string warning; // dialingPrefixWarning, "" for none
    } cases[] = {
        {"one digit", "9", "9", ""},
        {"four dialling characters", "9,,*", "9,,*", ""},
        {"every character of the alphabet is dialled", "S$<>", "S$<>", ""},
        {"empty: no prefix, nothing to say", "", "", ""},
        {"a blank and a hyphen dropped", "9 -1", "91",
         start + "\"9 -1\"" + notDialled + "; using \"91\" instead"},
        {"more than four: the first four", "9,,,,", "9,,,",
         start + "\"9,,,,\" has more than 4 dialling characters; using \"9,,,\" instead"},
        {"both", "0-0-0-0-0", "0000",
         start + "\"0-0-0-0-0\"" + notDialled +
             " and has more than 4 dialling characters; using \"0000\" instead"},
        {"lower-case letters are not dialled", "9s", "9",
         start + "\"9s\"" + notDialled + "; using \"9\" instead"},
        {"no dialling character at all", "out", "",
         start + "\"out\" holds no dialling characters (" + alphabet +
             "); dialling without a prefix"},
        {"blanks only", "  ", "",
         start + "\"  \" holds no dialling characters (" + alphabet +
             "); dialling without a prefix"},
        {"quotes, backslashes and control bytes are escaped in the warning", "9\"\\\n\x1b", "9",
         start + "\"9\\\"\\\\\\012\\033\"" + notDialled + "; using \"9\" instead"},
        {"UTF-8 is named as it is and not dialled", "9\xef\xbc\x91", "9",
         start + "\"9\xef\xbc\x91\"" + notDialled + "; using \"9\" instead"},
        {"a long prefix is named by its first 64 bytes",
         std::string(30, '9') + std::string(40, 'x'), "9999",
         start + "\"" + std::string(30, '9') + std::string(34, 'x') + "...\"" + notDialled +
             " and has more than 4 dialling characters; using \"9999\" instead"},
        {"the name is not cut inside a character", std::string(63, '9') + "\xc3\xa9", "9999",
         start + "\"" + std::string(63, '9') + "...\"" + notDialled +
             " and has more than 4 dialling characters; using \"9999\" instead"},
    };
    for (const Case& c : cases)
    {
        // The same rule is checked directly and through the options, and the header must use the
        // same result.
        EXPECT_EQ(norvi::filter::usableDialingPrefix(c.given), c.used) << c.name;
        Value o = options({{"com.norvi.print.FaxOptions..d.DialingPrefix..s.", c.given}});
        EXPECT_EQ(norvi::filter::dialingPrefixWarning(&o), c.warning) << c.name;
        // The comma follows the prefix only when the prefix is not empty.
        std::string destination = "%%OID_ATT_FAX_DESTINATION_PHONE \"" +
                                  (c.used.empty() ? "" : c.used + ",") + "5550100\";\n";
        EXPECT_NE(faxHeaderText(&o, kNow).find(destination), std::string::npos)
            << c.name << ": " << faxHeaderText(&o, kNow);
    }

    Value none = options({});
    EXPECT_EQ(norvi::filter::dialingPrefixWarning(&none), "") << "no prefix";
    Value number = options({{"com.norvi.print.FaxOptions..d.DialingPrefix..n.", "9"}});
    // A prefix that is not text has its own warning and is not dialled.
    EXPECT_EQ(norvi::filter::dialingPrefixWarning(&number),
              "the fax dialling prefix is not a text; dialling without a prefix");
    EXPECT_EQ(norvi::filter::dialingPrefixWarning(nullptr), "");
}

TEST(FaxHeader, NothingWithoutBothEntries)
{
    Value noRecipients = options({}, false);
    // Recipients but no fax dictionary.
    Value noOptions = norvi::faxdata::decodeOptionList(
        std::vector<OptionPair>{{"FaxRecipientList..a.0..d.FaxNumber..s.", "1"}});
    // The fax entry is a text, and the recipient entry decodes as a dictionary instead of an
    // array.
    Value wrongTypes = norvi::faxdata::decodeOptionList(std::vector<OptionPair>{
        {"com.norvi.print.FaxOptions", "x"}, {"FaxRecipientList..d.FaxNumber..s.", "1"}});
    // Both entries present but empty still give the three setting lines, with no destination
    // lines.
    Value emptyList(norvi::plist::Dictionary{{"com.norvi.print.FaxOptions", Value::dictionary()},
                                             {"FaxRecipientList", Value::array()}});
    EXPECT_EQ(faxHeaderText(&noRecipients, kNow), "");
    EXPECT_EQ(faxHeaderText(&noOptions, kNow), "");
    EXPECT_EQ(faxHeaderText(&wrongTypes, kNow), "");
    EXPECT_EQ(faxHeaderText(nullptr, kNow), "");
    EXPECT_EQ(body(faxHeaderText(&emptyList, kNow)),
              "%%OID_ATT_FAX_RESOLUTION 1;|%%OID_ATT_FAX_TYPE OID_VAL_FAX_TYPE_G3_AUTO;|"
              "%%OID_ATT_FAX_CONFIRMATION_SHEET FALSE;|")
        << "a list without numbers: a header without destinations";
}

TEST(FaxHeader, WrittenAsTextEvenUnderTbcp)
{
    norvi::test::TempDir dir;
    std::string path = dir.file("out");
    Value o = options({});
    Value none = options({}, false);
    {
        norvi::FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
        norvi::filter::JobOutput out(fd.get());
        // After start(true), the output begins with the two bytes in the expectation, and the
        // header follows them byte for byte.
        out.start(true);
        // Options without recipients write nothing, so only one header appears.
        norvi::filter::WriteFaxHeader(out, &none);
        // WriteFaxHeader takes no clock, yet the expectation uses kNow; this holds because these
        // options have no SendTime.
        norvi::filter::WriteFaxHeader(out, &o);
        out.flush();
    }
    EXPECT_EQ(norvi::test::readFile(path), std::string("\x01\x4D") + faxHeaderText(&o, kNow));
}

} // namespace
