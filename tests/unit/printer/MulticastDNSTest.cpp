// DNS answer decoders on hand-made messages: names, compression, questions, SRV and TXT records.
#include "pde-common/printer/MulticastDNS.h"

#include <arpa/inet.h>
#include <cstring>
#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/Diagnostics.h"

namespace
{

using namespace norvi::printer;
using Bytes = std::vector<std::uint8_t>;

// Collects the text logged at Debug level during a test. SetUp clears it, and each case loop
// clears it again, so every expectation compares only what one decoder call logged.
std::string gStdout;

void
captureLog(norvi::LogLevel level, std::string_view text)
{
    // Other levels are dropped. The decoder diagnostics these tests expect arrive at Debug level,
    // so the comparisons are exact.
    if (level == norvi::LogLevel::Debug)
        gStdout.append(text);
}

// Builds DNS messages byte by byte.
struct Message
{
    Bytes bytes;

    // Each int is cast down to one byte, so values 0 to 255 are stored as written. Chars such as
    // 'a' are stored as their byte values.
    Message&
    raw(std::initializer_list<int> list)
    {
        for (int b : list)
            bytes.push_back(static_cast<std::uint8_t>(b));
        return *this;
    }
    // Writes the high byte first (network order), so 0x8400 becomes 0x84, 0x00.
    Message&
    u16(unsigned v)
    {
        return raw({static_cast<int>(v >> 8), static_cast<int>(v & 0xFF)});
    }
    Message&
    header(unsigned questions, unsigned answers)
    {
        // Writes six 16-bit fields: ID, flags, question and answer counts, then zero authority and
        // additional counts. That makes twelve bytes, and the tests place the first name right
        // after them.
        return u16(0x1234).u16(0x8400).u16(questions).u16(answers).u16(0).u16(0);
    }
    // Labels of a dotted name, then the terminating zero unless a pointer follows.
    Message&
    name(const std::string& dotted, bool terminate = true)
    {
        // Writes one length byte and then the label bytes for each dot-separated part. For
        // example, "printer9.local" becomes 8 "printer9" 5 "local" 0, which is 16 bytes. An empty
        // string writes only the zero. The label length is not checked here, which lets the
        // 64-byte label case be built.
        std::size_t start = 0;
        while (start < dotted.size())
        {
            std::size_t dot = dotted.find('.', start);
            if (dot == std::string::npos)
                dot = dotted.size();
            bytes.push_back(static_cast<std::uint8_t>(dot - start));
            bytes.insert(bytes.end(), dotted.begin() + static_cast<std::ptrdiff_t>(start),
                         dotted.begin() + static_cast<std::ptrdiff_t>(dot));
            start = dot + 1;
        }
        if (terminate)
            bytes.push_back(0);
        return *this;
    }
    Message&
    pointer(unsigned offset)
    {
        // Sets the top two bits of the first byte to mark a compression pointer and puts the
        // offset's high bits below them. Offset 12 becomes 0xC0 0x0C.
        return raw({static_cast<int>(0xC0 | (offset >> 8)), static_cast<int>(offset & 0xFF)});
    }
    // Record header after the owner name.
    Message&
    record(unsigned type, unsigned dataLength)
    {
        // Writes type, class 1, a 32-bit TTL of 120 as the two halves 0 and 120, then the data
        // length. That is ten bytes in all, and the caller appends the record data.
        return u16(type).u16(1).u16(0).u16(120).u16(dataLength);
    }
    std::size_t
    size() const
    {
        return bytes.size();
    }
    const std::uint8_t*
    at(std::size_t offset) const
    {
        // Points into the vector's storage, so appending to `bytes` afterwards may move it. The
        // tests take cursors only after a message is complete.
        return bytes.data() + offset;
    }
};

class DNSDecoderTest : public ::testing::Test
{
  protected:
    void
    SetUp() override
    {
        gStdout.clear();
        // setLogSink returns the sink it replaces. TearDown puts that sink back so later tests log
        // as before.
        previous_ = norvi::setLogSink(captureLog);
    }
    void
    TearDown() override
    {
        norvi::setLogSink(previous_);
    }

    norvi::LogSink previous_ = nullptr;
};

TEST_F(DNSDecoderTest, NamesAndCompressionPointers)
{
    // `expected` is 0 on success or the negative code that decodeName returns. `decoded` and
    // `cursorEnd` are checked only on success. `diagnostic` is the exact logged text, which for
    // name errors starts with a newline.
    struct Case
    {
        const char* name;
        Message message; // the name to decode starts at offset `start`
        std::size_t start;
        int expected;          // result
        const char* decoded;   // decoded name on success
        std::size_t cursorEnd; // cursor after success
        const char* diagnostic;
    };
    std::vector<Case> cases;
    cases.push_back(
        {"plain labels", Message().name("printer9.local"), 0, 0, "printer9.local.", 16, ""});
    // A lone zero byte is the root. It decodes to an empty string, with the cursor just past it at
    // offset 1.
    cases.push_back({"root name", Message().raw({0}), 0, 0, "", 1, ""});
    // "local" fills offsets 0 to 6 (5, five letters, 0), so decoding starts at 7. Nine bytes of
    // "printer9" and a two-byte pointer take the cursor to 18. The cursor stops after the pointer,
    // not after the name it points to.
    cases.push_back({"pointer back to an earlier name",
                     Message().name("local").name("printer9", false).pointer(0), 7, 0,
                     "printer9.local.", 18, ""});
    // The pointer at offset 0 targets offset 4, which lies after it. The decoder rejects this as
    // an invalid offset rather than as a loop.
    cases.push_back({"pointer forward", Message().pointer(4).raw({0, 0}).name("x"), 0, -2, "", 0,
                     "\ndecode error, compression offset invalid!"});
    // The pointer at offset 2 targets offset 2.
    cases.push_back({"pointer to itself", Message().raw({1, 'a'}).pointer(2), 2, -2, "", 0,
                     "\ndecode error, compression offset yields loop!"});
    // Decoding from 4 reads "b", jumps to 2, jumps to 0, reads "a", then meets the pointer at 2
    // again. Every jump goes backwards, yet a loop is still reported.
    cases.push_back({"two pointers to the same target",
                     Message().raw({1, 'a'}).pointer(0).raw({1, 'b'}).pointer(2), 4, -2, "", 0,
                     "\ndecode error, compression offset yields loop!"});
    // From 8 the jumps go 8 → 4 → 2 → 0 → 4, reaching offset 4 a second time.
    cases.push_back({"loop through three pointers",
                     Message().pointer(4).pointer(0).pointer(2).raw({1, 'z'}).pointer(4), 8, -2, "",
                     0, "\ndecode error, compression offset yields loop!"});
    // The label claims 5 bytes, but only 2 follow.
    cases.push_back({"label runs past the end", Message().raw({5, 'a', 'b'}), 0, -3, "", 0,
                     "\ndecode error, name extends past end of packet"});
    cases.push_back({"no terminating zero", Message().raw({1, 'a'}), 0, -3, "", 0,
                     "\ndecode error, name extends past end of packet"});
    // 0xC0 is the last byte, so the pointer's second byte is missing.
    cases.push_back({"pointer cut in half", Message().raw({1, 'a', 0xC0}), 0, -3, "", 0,
                     "\ndecode error, name extends past end of packet"});
    // A 64-byte label is one over the 63 allowed.
    cases.push_back({"label longer than 63 bytes", Message().name(std::string(64, 'x')), 0, -2, "",
                     0, "\ndecode error, label too long"});
    for (Case& c : cases)
    {
        gStdout.clear();
        const std::uint8_t* cursor = c.message.at(c.start);
        char name[kDNSNameBufferSize];
        // The optional reason out-parameter. The next test's calls leave it off.
        const char* why = nullptr;
        int result =
            decodeName(&cursor, c.message.at(0), c.message.size(), name, sizeof name, &why);
        EXPECT_EQ(result, c.expected) << c.name;
        EXPECT_EQ(gStdout, c.diagnostic) << c.name;
        // The caller gets the reason the log line gives.
        EXPECT_EQ(why ? "\n" + std::string(why) : std::string(), c.diagnostic) << c.name;
        if (c.expected == 0)
        {
            EXPECT_STREQ(name, c.decoded) << c.name;
            EXPECT_EQ(cursor - c.message.at(0), static_cast<std::ptrdiff_t>(c.cursorEnd)) << c.name;
        }
    }
}

TEST_F(DNSDecoderTest, NamesLongerThanTheBufferFail)
{
    // 16 labels of 63 bytes decode to 1024 characters: one more than fits.
    Message m;
    for (int i = 0; i < 16; ++i)
        m.name(std::string(63, static_cast<char>('a' + i)), false);
    m.raw({0});
    const std::uint8_t* cursor = m.at(0);
    char name[kDNSNameBufferSize];
    // Filling with 'Z' means the memchr check below only passes if decodeName wrote a terminating
    // NUL somewhere.
    std::memset(name, 'Z', sizeof name);
    EXPECT_EQ(decodeName(&cursor, m.at(0), m.size(), name, sizeof name), -2);
    EXPECT_EQ(gStdout, "\ndecode error, name too long");
    EXPECT_NE(std::memchr(name, '\0', sizeof name), nullptr) << "the buffer stays a string";

    // The same bound applies without an output buffer, and to small buffers.
    cursor = m.at(0);
    // A null buffer of size 0 still fails with -2, so the total length limit is enforced even when
    // nothing is written.
    EXPECT_EQ(decodeName(&cursor, m.at(0), m.size(), nullptr, 0), -2);
    Message small;
    small.name("printer9.local");
    cursor = small.at(0);
    // "printer9.local." needs 15 characters plus the NUL, which is more than 8.
    char tiny[8];
    EXPECT_EQ(decodeName(&cursor, small.at(0), small.size(), tiny, sizeof tiny), -2);
    cursor = small.at(0);
    char exact[16]; // "printer9.local." and its NUL
    EXPECT_EQ(decodeName(&cursor, small.at(0), small.size(), exact, sizeof exact), 0);
    EXPECT_STREQ(exact, "printer9.local.");
}

TEST_F(DNSDecoderTest, SkipQuestion)
{
    Message m;
    // The question is the name, then type 33 (SRV), then class 1.
    m.header(1, 0).name("Office._ipp._tcp.local").u16(33).u16(1);
    const std::uint8_t* cursor = m.at(kDNSHeaderSize);
    EXPECT_EQ(skip_question(&cursor, m.at(0), m.size()), 0);
    EXPECT_EQ(cursor, m.at(0) + m.size());

    // Past the end now: off the buffer.
    EXPECT_EQ(skip_question(&cursor, m.at(0), m.size()), -1);
    // Unlike name errors, this diagnostic has no leading newline.
    EXPECT_EQ(gStdout, "decode error, ran off the buffer");

    gStdout.clear();
    Message shortQuestion;
    // The class field is missing, leaving only two of the four bytes that must follow the name.
    shortQuestion.header(1, 0).name("a.local").u16(33);
    cursor = shortQuestion.at(kDNSHeaderSize);
    EXPECT_EQ(skip_question(&cursor, shortQuestion.at(0), shortQuestion.size()), -4);
    EXPECT_EQ(gStdout, "decode error, packet too short for type and class");

    Message badName;
    // The pointer targets offset 40, past the 18-byte message. The -2 comes from name decoding.
    badName.header(1, 0).pointer(40).u16(33).u16(1);
    cursor = badName.at(kDNSHeaderSize);
    EXPECT_EQ(skip_question(&cursor, badName.at(0), badName.size()), -2);
    // A null cursor pointer is rejected with -1.
    EXPECT_EQ(skip_question(nullptr, badName.at(0), badName.size()), -1);
}

TEST_F(DNSDecoderTest, ServiceRecord)
{
    // Question, then an SRV answer whose owner points at the question's name.
    Message m;
    m.header(1, 1).name("Office._ipp._tcp.local").u16(33).u16(1);
    // The owner name is a pointer back to the question's name. The data length is 6 for priority,
    // weight and port, plus 16 for "printer9.local".
    m.pointer(kDNSHeaderSize).record(33, 6 + 16).u16(0).u16(0).u16(631).name("printer9.local");
    const std::uint8_t* cursor = m.at(kDNSHeaderSize);
    ASSERT_EQ(skip_question(&cursor, m.at(0), m.size()), 0);

    char target[kDNSNameBufferSize];
    std::uint16_t port = 0, type = 0;
    EXPECT_EQ(decode_srv(&cursor, m.at(0), m.size(), target, sizeof target, &port, &type), 0);
    EXPECT_STREQ(target, "printer9.local.");
    // The port bytes are copied as they are, so on a little-endian host the value differs from 631
    // unless it is compared with htons.
    EXPECT_EQ(port, htons(631)) << "the port stays in network byte order";
    EXPECT_EQ(type, 33);
    EXPECT_EQ(cursor, m.at(0) + m.size());
    EXPECT_EQ(gStdout, "");
}

TEST_F(DNSDecoderTest, ServiceRecordFailuresAndOtherTypes)
{
    char target[kDNSNameBufferSize];
    std::uint16_t port = 0, type = 0;

    // An address record: skipped over, nothing yielded.
    Message a;
    // An address record: type 1 with four bytes of data.
    a.name("printer9.local").record(1, 4).raw({10, 0, 0, 9});
    const std::uint8_t* cursor = a.at(0);
    // Pre-filling shows that a record that is not SRV clears the target to an empty string instead
    // of leaving old text.
    std::strcpy(target, "stale");
    EXPECT_EQ(decode_srv(&cursor, a.at(0), a.size(), target, sizeof target, &port, &type), 0);
    EXPECT_STREQ(target, "");
    EXPECT_EQ(type, 1);
    EXPECT_EQ(cursor, a.at(0) + a.size());

    // The cases show that decode_srv's codes differ from decodeName's only in truncation (-3).
    // Name errors pass through as -2 with decodeName's diagnostic.
    struct Case
    {
        const char* name;
        Message message;
        std::size_t start; // offset of the record's owner name
        int expected;
        const char* diagnostic;
    } cases[] = {
        {"header cut short", Message().name("x.local").raw({0, 33, 0, 1, 0, 0}), 0, -3,
         "decode error, packet too short for type, class, ttl, and length"},
        {"data longer than the message", Message().name("x.local").record(33, 40).u16(0), 0, -3,
         "decode error, packet too short for reported rr length"},
        {"SRV data too short for a target", Message().name("x.local").record(33, 4).u16(0).u16(0),
         0, -3, "decode error, packet too short for reported rr length"},
        {"bad owner name", Message().pointer(30).record(33, 7), 0, -2,
         "\ndecode error, compression offset invalid!"},
        // Owner "a." by pointer; the target is a pointer to itself.
        {"target pointing to itself",
         Message().raw({1, 'a', 0}).pointer(0).record(33, 8).u16(0).u16(0).u16(80).pointer(21), 3,
         -2, "\ndecode error, compression offset yields loop!"},
    };
    // Every failing case must set the reason. The find check allows for the leading newline in the
    // name diagnostics.
    for (Case& c : cases)
    {
        gStdout.clear();
        cursor = c.message.at(c.start);
        const char* why = nullptr;
        EXPECT_EQ(decode_srv(&cursor, c.message.at(0), c.message.size(), target, sizeof target,
                             &port, &type, &why),
                  c.expected)
            << c.name;
        EXPECT_EQ(gStdout, c.diagnostic) << c.name;
        ASSERT_NE(why, nullptr) << c.name;
        EXPECT_NE(std::string(c.diagnostic).find(why), std::string::npos) << c.name << ": " << why;
    }

    // A cursor already at the end of the message gives -1.
    cursor = a.at(0) + a.size();
    EXPECT_EQ(decode_srv(&cursor, a.at(0), a.size(), target, sizeof target, &port, nullptr), -1);
}

TEST_F(DNSDecoderTest, TextRecord)
{
    // Two length-prefixed strings: 9 bytes of "adminurl=" and 4 bytes of "x=12", 15 bytes in all.
    // The expectation below shows that the length bytes are copied along with the text.
    const Bytes data = {9, 'a', 'd', 'm', 'i', 'n', 'u', 'r', 'l', '=', 4, 'x', '=', '1', '2'};
    Message m;
    m.name("Office._ipp._tcp.local").record(16, static_cast<unsigned>(data.size()));
    const std::size_t dataOffset = m.size();
    m.bytes.insert(m.bytes.end(), data.begin(), data.end());

    std::uint8_t out[64];
    // On input this is the buffer's capacity. On success it becomes the number of bytes copied,
    // here 15.
    std::size_t outLength = sizeof out;
    std::uint16_t type = 0;
    const std::uint8_t* cursor = m.at(0);
    EXPECT_EQ(decode_txt(&cursor, m.at(0), m.size(), out, &outLength, &type), 0);
    EXPECT_EQ(type, 16);
    ASSERT_EQ(outLength, data.size());
    EXPECT_EQ(Bytes(out, out + outLength), data);
    EXPECT_EQ(cursor, m.at(0) + m.size());

    // Data longer than the buffer: -6, the cursor left on the record data.
    cursor = m.at(0);
    // A capacity of 8 is less than the 15 bytes of data. The call gives -6 and leaves both the
    // cursor (at the data) and the length (still 8) unchanged.
    std::size_t smallLength = 8;
    EXPECT_EQ(decode_txt(&cursor, m.at(0), m.size(), out, &smallLength, nullptr), -6);
    EXPECT_EQ(cursor, m.at(dataOffset));
    EXPECT_EQ(smallLength, 8u);

    cursor = m.at(0);
    // A null output buffer gives -1, a null length gives -2, and a cursor at the end gives -3.
    EXPECT_EQ(decode_txt(&cursor, m.at(0), m.size(), nullptr, &outLength, nullptr), -1);
    EXPECT_EQ(decode_txt(&cursor, m.at(0), m.size(), out, nullptr, nullptr), -2);
    cursor = m.at(0) + m.size();
    EXPECT_EQ(decode_txt(&cursor, m.at(0), m.size(), out, &outLength, nullptr), -3);

    // decode_txt uses its own codes: -4 when the owner name cannot be decoded, and -5 when the
    // record header or data runs past the message.
    struct Case
    {
        const char* name;
        Message message;
        int expected;
    } cases[] = {
        {"bad owner name", Message().raw({3, 'a'}), -4},
        {"header cut short", Message().name("x.local").raw({0, 16, 0}), -5},
        {"data longer than the message", Message().name("x.local").record(16, 30).raw({1, 'a'}),
         -5},
    };
    for (Case& c : cases)
    {
        cursor = c.message.at(0);
        outLength = sizeof out;
        EXPECT_EQ(decode_txt(&cursor, c.message.at(0), c.message.size(), out, &outLength, nullptr),
                  c.expected)
            << c.name;
    }
}

// The cases expect a name to go out by multicast only when its last label is "local" in any letter
// case, with an optional trailing dot and at least one label before it. Bare "local", names merely
// containing "local", "" and "." are all excluded.
TEST(MulticastDNS, WhichNamesGoOutByMulticast)
{
    struct Case
    {
        const char* name;
        bool multicast;
    } cases[] = {
        {"printer.local", true},
        {"printer.local.", true},
        {"Office._ipp._tcp.LOCAL.", true},
        {"Office._ipp._tcp.Local", true},
        {"local", false},
        {"local.", false},
        {"printer.localhost", false},
        {"printer.local.example.com", false},
        {"printer.example.com", false},
        {"", false},
        {".", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isMulticastDNSName(c.name), c.multicast) << "\"" << c.name << "\"";
}

TEST(MulticastDNS, BadArgumentsFailWithoutSending)
{
    std::uint8_t answer[kDNSAnswerSize];
    errno = 0;
    // Only the null-name case is checked for errno EINVAL. The null-buffer and zero-length cases
    // are checked only for the -1 result.
    EXPECT_EQ(mDNS_res_query(nullptr, kDNSClassIN, kDNSTypeSRV, answer, sizeof answer), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(mDNS_res_query("a.local", kDNSClassIN, kDNSTypeSRV, nullptr, 10), -1);
    EXPECT_EQ(mDNS_res_query("a.local", kDNSClassIN, kDNSTypeSRV, answer, 0), -1);
}

TEST(MulticastDNS, ResolveToIPOnLocalNames)
{
    // Only names the hosts file answers, so no query leaves the machine.
    EXPECT_EQ(ResolveToIP("127.0.0.1"), "127.0.0.1");
    EXPECT_EQ(ResolveToIP("localhost"), "127.0.0.1");
    EXPECT_EQ(ResolveToIP(""), "");
    std::string tooLong(300, 'a');
    // At 300 bytes the name is over the 255-byte limit, and the function returns it unchanged
    // instead of failing.
    EXPECT_EQ(ResolveToIP(tooLong), tooLong) << "longer than 255 bytes: returned as is";
}

} // namespace
