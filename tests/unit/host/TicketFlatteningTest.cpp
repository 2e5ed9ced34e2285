// Ticket flattening: the round trip through cupsParseOptions and the filter's own decoder.
#include "host/TicketFlattening.h"

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <string>

#include "faxdata/OptionDecoding.h"
#include "host/PrintSystem.h"
#include "platform/CupsHandles.h"

namespace
{

using norvi::host::flattenPrintSettings;
using norvi::host::formatOptionString;
using norvi::plist::Array;
using norvi::plist::Dictionary;
using norvi::plist::Value;

// Integers compare by value: the decoder makes 32-bit numbers at the top level
// and 64-bit ones inside containers.
Value
normalised(const Value& v)
{
    // Both tests are needed: only a value that really is an integer is rewritten as a 64-bit
    // number, and anything else asInteger might read passes through unchanged.
    if (auto n = v.asInteger(); n && v.isInteger())
        return Value::int64(*n);
    // Arrays and dictionaries are rebuilt element by element, so integers at any depth end up with
    // the same width on both sides of the comparison.
    if (const Array* a = v.asArray())
    {
        Array out;
        for (const Value& e : *a)
            out.push_back(normalised(e));
        return Value(out);
    }
    if (const Dictionary* d = v.asDictionary())
    {
        Dictionary out;
        for (const auto& [k, e] : *d)
            out.emplace(k, normalised(e));
        return Value(out);
    }
    return v;
}

// The options as the filter receives them: one text parsed by cupsParseOptions.
Value
throughFilterDecoder(const std::string& optionText)
{
    // CupsOptions parses the single option text into a name/value array, which DecodeOptions turns
    // back into a plist Value.
    norvi::CupsOptions options(optionText.c_str());
    return norvi::faxdata::DecodeOptions(options.options(), options.count());
}

// The sample covers text that needs quoting (quotes, backslash, braces, equals sign, newline,
// UTF-8), the smallest 32-bit integer, both booleans, an empty string, nested dictionaries, nested
// arrays, an array of twelve dictionaries and a PPD dictionary. SendTime, 3849000000, needs more
// than 32 bits and is allowed only because it sits inside a container.
Value
sampleTicket()
{
    Array recipients;
    for (int i = 0; i < 12; i++) // more than ten: "..a.10.." sorts before "..a.2.."
    {
        Dictionary recipient;
        // Gives the numbers 555-0110 up to 555-0121, one per recipient index 0 to 11.
        recipient["FaxNumber"] = Value("555-01" + std::to_string(10 + i));
        recipient["Index"] = Value::int64(i);
        recipients.emplace_back(std::move(recipient));
    }
    // The minimum is written as -2147483647 - 1 because the literal 2147483648 does not fit an
    // int.
    return Value(Dictionary{
        {"com.apple.print.JobInfo.PMJobName", Value("Quarterly report (draft) 'v2'")},
        {"com.apple.print.PrintSettings.PMOrientation", Value::int32(1)},
        {"Negative", Value::int32(-2147483647 - 1)},
        {"Flag", Value(true)},
        {"Off", Value(false)},
        {"EmptyText", Value("")},
        {"com.norvi.print.FaxOptions",
         Value(Dictionary{
             {"SendSpeed", Value::int64(3)},
             {"ConfirmationSheet", Value(true)},
             {"SendTime", Value::int64(3849000000LL)},
             {"Note", Value("line 1\nline 2 \"quoted\" back\\slash {brace} =equals \xC3\xBC")},
             {"Prefix", Value("9,")},
             {"Nested", Value(Dictionary{{"Deeper", Value(Dictionary{{"Leaf", Value("x")}})}})},
         })},
        {"FaxRecipientList", Value(recipients)},
        {"Matrix",
         Value(Array{Value(Array{Value::int64(1), Value::int64(-2)}),
                     Value(Array{Value("t"), Value(Array{Value(false), Value("deep")})})})},
        {std::string(norvi::host::kPPDDictKey),
         Value(Dictionary{{"NRVJobType", Value("SecurePrint")},
                          {"NRVJobName", Value("a\\050b\\051")}})},
    });
}

// Every entry of the sample is meant to be encodable, so any skipped path fails the test.
TEST(TicketFlattening, RoundTripThroughTheFilterDecoder)
{
    Value ticket = sampleTicket();
    norvi::host::FlattenedTicket flat = flattenPrintSettings(ticket);
    for (const auto& s : flat.skipped)
        ADD_FAILURE() << "skipped " << s.path << ": " << s.reason;

    // What the filter should see: the ticket, with the PPD choices as plain options.
    Value expected = ticket;
    Dictionary& top = *expected.asDictionary();
    // The PPD dictionary is copied before the erase, because the erase destroys the dictionary
    // that a reference would point to.
    Dictionary ppd = *top[std::string(norvi::host::kPPDDictKey)].asDictionary();
    top.erase(std::string(norvi::host::kPPDDictKey));
    for (auto& [k, v] : ppd)
        top[k] = v;

    // The text path: all options formatted into one string and parsed back, as the filter receives
    // them.
    Value decoded = throughFilterDecoder(formatOptionString(flat.options));
    EXPECT_EQ(normalised(decoded), normalised(expected))
        << "got " << norvi::plist::toXml(decoded) << "\nexpected " << norvi::plist::toXml(expected);

    // The same options handed over as an option array (the cupsd path).
    norvi::CupsOptions array = norvi::host::toCupsOptions(flat.options);
    EXPECT_EQ(normalised(norvi::faxdata::DecodeOptions(array.options(), array.count())),
              normalised(expected));
}

// Each name is the key path joined by "..", with a tag for each container and for the leaf type.
// "d" marks a dictionary key and "a" an array index. The leaf tag is "n" for a number, "s" for a
// string and "b" for a boolean. The real 4.0 has no fraction, so it is carried as the number "4".
// The expected options are listed in key order.
TEST(TicketFlattening, EncodesPathAndLeafTypeInTheName)
{
    Value ticket(Dictionary{
        {"X", Value::int32(7)},
        {"F", Value(Dictionary{{"SendSpeed", Value::int64(3)}})},
        {"L", Value(Array{Value(Dictionary{{"FaxNumber", Value("1")}})})},
        {"B", Value(false)},
        {"R", Value(4.0)},
    });
    std::vector<norvi::host::JobOption> expected = {
        {"B..b.", "false"},
        {"F..d.SendSpeed..n.", "3"},
        {"L..a.0..d.FaxNumber..s.", "1"},
        {"R..n.", "4"},
        {"X..n.", "7"},
    };
    EXPECT_EQ(flattenPrintSettings(ticket).options, expected);
}

// Each case is a single top-level entry that cannot be encoded. It must produce no option and
// exactly one skipped record, whose path joins the keys with "/".
TEST(TicketFlattening, LeavesOutWhatTheEncodingCannotCarry)
{
    struct Case
    {
        const char* name;
        std::string key;
        Value value;
        std::string skippedPath;
    } cases[] = {
        {"empty dictionary", "D", Value::dictionary(), "D"},
        {"empty array", "A", Value::array(), "A"},
        {"real with a fraction", "R", Value(1.5), "R"},
        {"date", "T", Value(norvi::plist::Date{3.0}), "T"},
        {"data", "B", Value(norvi::plist::Data{1, 2}), "B"},
        {"top-level number over 32 bits", "N", Value::int64(4294967298LL), "N"},
        {"text with a NUL byte", "S", Value(std::string("a\0b", 3)), "S"},
        {"key with a blank", "a b", Value("x"), "a b"},
        {"key with an equals sign", "a=b", Value("x"), "a=b"},
        {"key with the separator", "a..b", Value("x"), "a..b"},
        {"structured key ending in a dot", "K.", Value::int32(1), "K."},
        {"nested key starting with a dot", "K", Value(Dictionary{{".x", Value("v")}}), "K/.x"},
        {"nested key ending in a dot", "K", Value(Dictionary{{"x.", Value("v")}}), "K/x."},
        {"empty nested key", "K", Value(Dictionary{{"", Value("v")}}), "K/"},
        {"component over 1023 bytes", "K", Value(Dictionary{{std::string(1022, 'k'), Value("v")}}),
         "K/" + std::string(1022, 'k')},
    };
    for (const Case& c : cases)
    {
        auto flat = flattenPrintSettings(Value(Dictionary{{c.key, c.value}}));
        // gtest evaluates the streamed message only when the check fails, so flat.options[0] is
        // read only when the list is not empty.
        EXPECT_TRUE(flat.options.empty()) << c.name << ": got an option " << flat.options[0].name;
        ASSERT_EQ(flat.skipped.size(), 1u) << c.name;
        EXPECT_EQ(flat.skipped[0].path, c.skippedPath) << c.name;
        // Only an empty container loses nothing (the dialog does not warn about it).
        EXPECT_EQ(flat.skipped[0].heldData, c.key != "D" && c.key != "A") << c.name;
    }

    // A path deeper than 32 components.
    Value deep = Value("leaf");
    // Forty nested arrays go past the 32-component limit, and the whole chain is reported as a
    // single skip.
    for (int i = 0; i < 40; i++)
        deep = Value(Array{deep});
    EXPECT_EQ(flattenPrintSettings(Value(Dictionary{{"Deep", deep}})).skipped.size(), 1u);
}

// Three names that differ only in case leave one option, the PPD's "MEDIA", and both ticket
// entries are reported as skipped.
TEST(TicketFlattening, NamesThatDifferOnlyInCase)
{
    // The spooler's option list ignores case: a PPD choice replaces a ticket
    // entry of the same name, otherwise the first entry stays.
    Value ticket(Dictionary{
        {"Media", Value("ticket")},
        {"media", Value("second")},
        {std::string(norvi::host::kPPDDictKey), Value(Dictionary{{"MEDIA", Value("A4")}})},
    });
    auto flat = flattenPrintSettings(ticket);
    ASSERT_EQ(flat.options.size(), 1u);
    EXPECT_EQ(flat.options[0], (norvi::host::JobOption{"MEDIA", "A4"}));
    EXPECT_EQ(flat.skipped.size(), 2u);
}

} // namespace
