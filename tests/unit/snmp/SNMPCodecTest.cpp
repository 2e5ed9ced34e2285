// SNMP v1 codec: byte-exact requests, strict Get-Response readers, packet and buffer printers.
#include "pde-common/snmp/SNMPCodec.h"

#include <array>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

using namespace norvi::snmp;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* kJobAccountingOID = "1.3.6.1.4.1.253.8.83.1.1.2.1.7.1";
constexpr std::int32_t kRequestId = 3521;

// The job-accounting Get-Request with community "plinth": 48 bytes.
const Bytes kJobAccountingRequest = {
    0x30, 0x2E, 0x02, 0x01, 0x00, 0x04, 0x06, 'p',  'l',  'i',  'n',  't',  'h',  0xA0, 0x21, 0x02,
    0x02, 0x0D, 0xC1, 0x02, 0x01, 0x00, 0x02, 0x01, 0x00, 0x30, 0x15, 0x30, 0x13, 0x06, 0x0F, 0x2B,
    0x06, 0x01, 0x04, 0x01, 0x81, 0x7D, 0x08, 0x53, 0x01, 0x01, 0x02, 0x01, 0x07, 0x01, 0x05, 0x00};

// Each byte is rendered as "XX ", so a failed EXPECT_EQ prints both packets readably.
std::string
hex(const std::uint8_t* p, std::size_t n)
{
    std::string s;
    // Two hex digits, a space and snprintf's NUL need all four bytes.
    char b[4];
    for (std::size_t i = 0; i < n; ++i)
    {
        std::snprintf(b, sizeof b, "%02X ", p[i]);
        s += b;
    }
    return s;
}

std::string
hex(const Bytes& bytes)
{
    return hex(bytes.data(), bytes.size());
}

// Runs one of the single-OID builders into a full-size buffer, then shrinks the buffer to the
// returned length; a negative result gives an empty vector.
Bytes
build(int (*builder)(std::span<std::uint8_t>, const char*, const char*, std::int32_t),
      const char* community, const char* oid, std::int32_t id)
{
    Bytes buffer(kSNMPPacketSize);
    int n = builder(buffer, community, oid, id);
    buffer.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    return buffer;
}

// A Set-Request and a Get-Response differ only in the PDU tag: responses for
// the reader tests are Set-Requests with the tag changed.  Offsets assume a
// community of 6 bytes and short lengths.
constexpr std::size_t kVersionOffset = 4;
// 13 = 2 (outer tag and length) + 3 (version INTEGER) + 8 (OCTET STRING tag, length and six
// community bytes). kVersionOffset 4 is the version's content byte.
constexpr std::size_t kPDUOffset = 13;

// Builds a Set-Request with one binding per OID, from parallel vectors of types, values and
// lengths, then retags the PDU as a Get-Response. The EXPECT on the old tag catches a layout that
// breaks the offset assumption.
Bytes
responseWith(const std::vector<const char*>& oids, const std::vector<int>& types,
             const std::vector<const void*>& values, const std::vector<int>& lengths,
             std::int32_t id = kRequestId)
{
    std::vector<const char*> list = oids;
    list.push_back(nullptr);
    Bytes buffer(kSNMPPacketSize);
    int n = SNMPBuildSetRequestMulti(buffer, "plinth", list.data(), types.data(), values.data(),
                                     lengths.data(), id);
    EXPECT_GT(n, 0);
    buffer.resize(static_cast<std::size_t>(n));
    EXPECT_EQ(buffer[kPDUOffset], kSNMPTagSetRequest);
    buffer[kPDUOffset] = kSNMPTagGetResponse;
    return buffer;
}

Bytes
integerResponse(std::int32_t value)
{
    // Length 0 is passed for the INTEGER; the value comes from the pointed-to int32.
    return responseWith({kJobAccountingOID}, {kSNMPTagInteger}, {&value}, {0});
}

TEST(SNMPBuild, JobAccountingGetRequestIsByteExact)
{
    Bytes request = build(SNMPBuildGetRequest, "plinth", kJobAccountingOID, kRequestId);
    // Comparing hex strings makes a mismatch show the differing byte in the failure message.
    EXPECT_EQ(hex(request), hex(kJobAccountingRequest));

    Bytes next = build(SNMPBuildGetNextRequest, "plinth", kJobAccountingOID, kRequestId);
    Bytes expectedNext = kJobAccountingRequest;
    // A Get-Next-Request differs from the Get-Request only in the PDU tag.
    expectedNext[kPDUOffset] = kSNMPTagGetNextRequest;
    EXPECT_EQ(hex(next), hex(expectedNext));
}

// The cases follow minimal two's-complement encoding. 128 needs a leading 0x00 so it does not read
// as negative, and -129 becomes FF 7F.
TEST(SNMPBuild, IntegerEncodings)
{
    struct Case
    {
        std::int32_t value;
        Bytes encoded;
    } cases[] = {
        {0, {0x02, 0x01, 0x00}},
        {127, {0x02, 0x01, 0x7F}},
        {128, {0x02, 0x02, 0x00, 0x80}},
        {255, {0x02, 0x02, 0x00, 0xFF}},
        {256, {0x02, 0x02, 0x01, 0x00}},
        {-1, {0x02, 0x01, 0xFF}},
        {-128, {0x02, 0x01, 0x80}},
        {-129, {0x02, 0x02, 0xFF, 0x7F}},
        {3521, {0x02, 0x02, 0x0D, 0xC1}},
        {INT32_MAX, {0x02, 0x04, 0x7F, 0xFF, 0xFF, 0xFF}},
        {INT32_MIN, {0x02, 0x04, 0x80, 0x00, 0x00, 0x00}},
    };
    for (const Case& c : cases)
    {
        // The value is the last element of a one-binding Set-Request.
        Bytes buffer(kSNMPPacketSize);
        // The value is the last element, so the encoded INTEGER is the last encoded.size() bytes
        // of the message.
        int n = SNMPBuildSetRequest(buffer, "plinth", "1.3.6", kSNMPTagInteger, &c.value, 0, 1);
        ASSERT_GT(n, static_cast<int>(c.encoded.size()));
        Bytes tail(buffer.begin() + n - static_cast<std::ptrdiff_t>(c.encoded.size()),
                   buffer.begin() + n);
        EXPECT_EQ(hex(tail), hex(c.encoded)) << "value " << c.value;

        // The same rule encodes the request id.
        Bytes request = build(SNMPBuildGetRequest, "plinth", "1.3.6", c.value);
        // The request id's INTEGER tag sits at 15: PDU tag at 13, the PDU's one-byte length at 14,
        // then the id as the PDU's first element.
        Bytes id(request.begin() + 15,
                 request.begin() + 15 + static_cast<std::ptrdiff_t>(c.encoded.size()));
        EXPECT_EQ(hex(id), hex(c.encoded)) << "request id " << c.value;
    }
}

// Lengths up to 127 take one byte. Larger ones take 0x80 plus a byte count, followed by the bytes
// big-endian; for example 1000 = 0x03E8 gives 82 03 E8.
TEST(SNMPBuild, LengthEncodings)
{
    struct Case
    {
        std::size_t contentLength;
        Bytes lengthBytes;
    } cases[] = {
        {0, {0x00}},
        {127, {0x7F}},
        {128, {0x81, 0x80}},
        {255, {0x81, 0xFF}},
        {256, {0x82, 0x01, 0x00}},
        {1000, {0x82, 0x03, 0xE8}},
    };
    for (const Case& c : cases)
    {
        std::string value(c.contentLength, 'v');
        Bytes buffer(kSNMPPacketSize);
        int n = SNMPBuildSetRequest(buffer, "plinth", "1.3.6", kSNMPTagOctetString, value.data(),
                                    static_cast<int>(value.size()), 1);
        ASSERT_GT(n, 0);
        std::size_t header = 1 + c.lengthBytes.size();
        // The OCTET STRING is the last element, so its tag sits at n minus content minus header.
        // For 1000 bytes the header is 4, so at = n - 1004.
        std::size_t at = static_cast<std::size_t>(n) - c.contentLength - header;
        EXPECT_EQ(buffer[at], kSNMPTagOctetString) << c.contentLength;
        EXPECT_EQ(hex(&buffer[at + 1], c.lengthBytes.size()), hex(c.lengthBytes))
            << "content length " << c.contentLength;

        // The outer SEQUENCE's length must describe the rest of the message.
        const std::size_t total = static_cast<std::size_t>(n);
        // In the short form the byte itself is the length. In the long form its low 7 bits count
        // the bytes that follow, read big-endian; for example 81 xx gives an outerHeader of 3.
        std::size_t outer = buffer[1] < 0x80 ? buffer[1] : 0;
        std::size_t outerHeader = 2;
        if (buffer[1] > 0x80)
        {
            outerHeader = 2 + (buffer[1] & 0x7Fu);
            for (std::size_t i = 0; i < (buffer[1] & 0x7Fu); ++i)
                outer = (outer << 8) | buffer[2 + i];
        }
        // The outer length plus its own header must account for every byte written.
        EXPECT_EQ(outer + outerHeader, total) << c.contentLength;
    }
}

TEST(SNMPBuild, SetRequestValues)
{
    Bytes buffer(kSNMPPacketSize);
    // Length -1 stops at the embedded NUL, so only 61 62 63 ("abc") is encoded.
    int n = SNMPBuildSetRequest(buffer, "plinth", "1.3.6", kSNMPTagOctetString, "abc\0def", -1, 1);
    ASSERT_GT(n, 5);
    EXPECT_EQ(hex(&buffer[static_cast<std::size_t>(n) - 5], 5), "04 03 61 62 63 ")
        << "length -1 takes the text up to its NUL";

    // For an OCTET STRING, length 0 gives an empty value, not the text's length.
    n = SNMPBuildSetRequest(buffer, "plinth", "1.3.6", kSNMPTagOctetString, "abc", 0, 1);
    EXPECT_EQ(hex(&buffer[static_cast<std::size_t>(n) - 2], 2), "04 00 ");

    n = SNMPBuildSetRequest(buffer, "plinth", "1.3.6", kSNMPTagNull, nullptr, 0, 1);
    EXPECT_EQ(hex(&buffer[static_cast<std::size_t>(n) - 2], 2), "05 00 ");

    // The first two arcs, 1 and 3, pack into one byte, 1*40+3 = 0x2B; each remaining arc here fits
    // in one byte, giving 8 content bytes.
    n = SNMPBuildSetRequest(buffer, "plinth", "1.3.6", kSNMPTagObjectID, "1.3.6.1.2.1.1.2.0", 0, 1);
    EXPECT_EQ(hex(&buffer[static_cast<std::size_t>(n) - 10], 10), "06 08 2B 06 01 02 01 01 02 00 ");

    struct Bad
    {
        const char* name;
        int type;
        const void* value;
    } bad[] = {
        {"Counter is read only", kSNMPTagCounter, "x"},
        {"unknown type", 7, "x"},
        {"INTEGER without a value", kSNMPTagInteger, nullptr},
        {"OCTET STRING without a value", kSNMPTagOctetString, nullptr},
    };
    // Each bad case fails the whole build with -1.
    for (const Bad& b : bad)
        EXPECT_EQ(SNMPBuildSetRequest(buffer, "plinth", "1.3.6", b.type, b.value, -1, 1), -1)
            << b.name;
}

TEST(SNMPBuild, EightObjectsKeepTheirOrder)
{
    const char* oids[] = {
        "1.3.6.1.2.1.43.11.1.1.8.1.1", "1.3.6.1.2.1.43.11.1.1.9.1.1", "1.3.6.1.2.1.43.11.1.1.8.1.2",
        "1.3.6.1.2.1.43.11.1.1.9.1.2", "1.3.6.1.2.1.43.11.1.1.8.1.3", "1.3.6.1.2.1.43.11.1.1.9.1.3",
        "1.3.6.1.2.1.43.11.1.1.8.1.4", "1.3.6.1.2.1.43.11.1.1.9.1.4", nullptr};
    Bytes buffer(kSNMPPacketSize);
    int n = SNMPBuildGetRequestMulti(buffer, "plinth", oids, kRequestId);
    ASSERT_GT(n, 0);
    buffer.resize(static_cast<std::size_t>(n));
    // Read it back with the response reader; the outer length takes two bytes here.
    ASSERT_EQ(buffer[1], 0x81);
    ASSERT_EQ(buffer[kPDUOffset + 1], kSNMPTagGetRequest);
    buffer[kPDUOffset + 1] = kSNMPTagGetResponse;

    // Get-Request values are NULL, so each binding reads back as kSNMPTagNull with its own OID, in
    // request order.
    for (int i = 0; i < 8; ++i)
    {
        char oid[kSNMPOIDTextSize];
        std::int32_t id = 0;
        EXPECT_EQ(SNMPResponseType(buffer.data(), buffer.size(), i, &id, oid, sizeof oid),
                  kSNMPTagNull);
        EXPECT_STREQ(oid, oids[i]) << "binding " << i;
        EXPECT_EQ(id, kRequestId);
    }
    EXPECT_EQ(SNMPResponseType(buffer.data(), buffer.size(), 8, nullptr, nullptr, 0), 0);
}

TEST(SNMPBuild, NeverWritesPastTheBuffer)
{
    // Every byte is filled with 0xEE, but the builder is shown only the first 47.
    std::array<std::uint8_t, 64> guarded;
    guarded.fill(0xEE);
    std::span<std::uint8_t> buffer(guarded.data(), 47); // one byte short of the request
    // A failed build must leave bytes 47..63 untouched, which the loop checks one by one.
    EXPECT_EQ(SNMPBuildGetRequest(buffer, "plinth", kJobAccountingOID, kRequestId), -1);
    for (std::size_t i = 47; i < guarded.size(); ++i)
        EXPECT_EQ(guarded[i], 0xEE) << "byte " << i;

    std::span<std::uint8_t> exact(guarded.data(), 48);
    // Exactly 48 bytes is enough. A null OID or a null OID list fails regardless of room.
    EXPECT_EQ(SNMPBuildGetRequest(exact, "plinth", kJobAccountingOID, kRequestId), 48);
    EXPECT_EQ(SNMPBuildGetRequest(exact, "plinth", nullptr, kRequestId), -1);
    EXPECT_EQ(SNMPBuildGetRequestMulti(exact, "plinth", nullptr, kRequestId), -1);
}

TEST(SNMPRead, IntegerValuesAndTypes)
{
    struct Case
    {
        std::int32_t value;
    } cases[] = {{0}, {1}, {4}, {5}, {3521}, {-129}, {INT32_MAX}, {INT32_MIN}};
    for (const Case& c : cases)
    {
        Bytes reply = integerResponse(c.value);
        std::int32_t id = 0, out = 0;
        char oid[kSNMPOIDTextSize];
        EXPECT_EQ(SNMPResponseType(reply.data(), reply.size(), 0, &id, oid, sizeof oid),
                  kSNMPTagInteger);
        EXPECT_EQ(id, kRequestId);
        EXPECT_STREQ(oid, kJobAccountingOID);
        // The value is both returned and stored in out, so the return equals the value for every
        // case.
        EXPECT_EQ(SNMPResponseData(reply.data(), reply.size(), 0, &out, sizeof out), c.value);
        EXPECT_EQ(out, c.value);
    }
}

TEST(SNMPRead, OtherValueTypes)
{
    const char* text = "Norvi C4500";
    const char* objectId = "1.3.6.1.4.1.253";
    // Length -1 takes the text up to its NUL; the other values pass 0.
    Bytes reply = responseWith({"1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.1.2.0", "1.3.6.1.2.1.1.3.0"},
                               {kSNMPTagOctetString, kSNMPTagObjectID, kSNMPTagNull},
                               {text, objectId, nullptr}, {-1, 0, 0});

    char out[64];
    // Strings return their length, 11 here; the OBJECT IDENTIFIER value returns its dotted text,
    // 15 characters.
    EXPECT_EQ(SNMPResponseData(reply.data(), reply.size(), 0, out, sizeof out), 11);
    EXPECT_STREQ(out, text);
    EXPECT_EQ(SNMPResponseData(reply.data(), reply.size(), 1, out, sizeof out), 15);
    EXPECT_STREQ(out, objectId);

    const char* reason = nullptr;
    EXPECT_EQ(SNMPResponseType(reply.data(), reply.size(), 2, nullptr, nullptr, 0), kSNMPTagNull);
    // A NULL binding reads fine as a type, but SNMPResponseData refuses it.
    EXPECT_EQ(SNMPResponseData(reply.data(), reply.size(), 2, out, sizeof out, &reason), -1);
    EXPECT_STREQ(reason, "unsupported value type");

    // Index 3, one past the last binding, gives 0; index 4 gives -1.
    EXPECT_EQ(SNMPResponseData(reply.data(), reply.size(), 3, out, sizeof out), 0)
        << "the list ends exactly after three bindings";
    EXPECT_EQ(SNMPResponseData(reply.data(), reply.size(), 4, out, sizeof out, &reason), -1);

    // Eleven characters leave no room for the NUL in an 11-byte buffer.
    char small[11];
    EXPECT_EQ(SNMPResponseData(reply.data(), reply.size(), 0, small, sizeof small, &reason), -1);
    EXPECT_STREQ(reason, "string does not fit the output buffer");
    // "1.3.6.1.2.1.1.1.0" does not fit in 8 bytes, so SNMPResponseType fails as well.
    char oid[8];
    EXPECT_EQ(SNMPResponseType(reply.data(), reply.size(), 0, nullptr, oid, sizeof oid, &reason),
              -1);
}

TEST(SNMPRead, CountersGaugesAndTimeTicksReadAsIntegers)
{
    struct Case
    {
        const char* name;
        Bytes value; // tag, length, content
        int type;
        std::int32_t expected;
    } cases[] = {
        {"Counter", {0x41, 0x01, 0x2A}, 0x41, 42},
        {"Gauge of 2^32-1 in five bytes", {0x42, 0x05, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}, 0x42, -1},
        {"TimeTicks", {0x43, 0x02, 0x01, 0x00}, 0x43, 256},
        {"negative INTEGER", {0x02, 0x02, 0xFF, 0x7F}, 0x02, -129},
    };
    for (const Case& c : cases)
    {
        // Replace the NULL value of a read-back Get-Request by this value.
        Bytes reply = build(SNMPBuildGetRequest, "plinth", "1.3.6", kRequestId);
        reply[kPDUOffset] = kSNMPTagGetResponse;
        reply.resize(reply.size() - 2);
        reply.insert(reply.end(), c.value.begin(), c.value.end());
        // grow is how much longer the value is than the NULL; for example, the 7-byte Gauge gives
        // grow = 5.
        const auto grow = static_cast<std::uint8_t>(c.value.size() - 2);
        // These are the length bytes of the message, the PDU, the binding list and the binding,
        // each of which encloses the value. All are short-form here, so adding grow keeps them
        // valid.
        for (std::size_t at : {std::size_t{1}, kPDUOffset + 1, std::size_t{26}, std::size_t{28}})
            reply[at] = static_cast<std::uint8_t>(reply[at] + grow);

        std::int32_t out = 0;
        EXPECT_EQ(SNMPResponseType(reply.data(), reply.size(), 0, nullptr, nullptr, 0), c.type)
            << c.name;
        EXPECT_EQ(SNMPResponseData(reply.data(), reply.size(), 0, &out, sizeof out), c.expected)
            << c.name;
    }
}

TEST(SNMPRead, MalformedResponsesFail)
{
    Bytes good = integerResponse(4);
    // Each case changes one byte of a valid reply. 21 and 24 are the contents of error status and
    // error index, whose INTEGERs start at 19 and 22. 15 is the request id tag, 25 the binding
    // list tag, 27 the binding tag and 29 the OID tag. 0x7F at 1 claims more bytes than exist.
    struct Case
    {
        const char* name;
        std::size_t offset; // byte to change
        std::uint8_t value;
        const char* reason;
    } cases[] = {
        {"PDU is a Get-Request", kPDUOffset, 0xA0, "PDU is not a Get-Response"},
        {"version 1", kVersionOffset, 0x01, "version is not 0 (SNMPv1)"},
        {"error status 2", 21, 0x02, "error status is not 0"},
        {"error index 1", 24, 0x01, "error index is not 0"},
        {"outer element not a SEQUENCE", 0, 0x31, "message is not a SEQUENCE"},
        {"indefinite length", 1, 0x80, "indefinite length not supported"},
        {"binding list not a SEQUENCE", 25, 0x31, "binding list is not a SEQUENCE"},
        {"binding not a SEQUENCE", 27, 0x31, "binding is not a SEQUENCE"},
        {"binding without an object", 29, 0x04, "binding does not start with an OBJECT IDENTIFIER"},
        {"request id not an INTEGER", 15, 0x04, "request id is not an INTEGER"},
        {"outer length past the end", 1, 0x7F, "element runs past end of data"},
    };
    // These checks pin the layout that the case offsets depend on.
    ASSERT_EQ(good[19], 0x02) << "fixture layout: error status INTEGER at 19";
    ASSERT_EQ(good[22], 0x02) << "fixture layout: error index INTEGER at 22";
    ASSERT_EQ(good[27], 0x30) << "fixture layout: binding at 27";
    for (const Case& c : cases)
    {
        Bytes reply = good;
        reply[c.offset] = c.value;
        std::int32_t out = 0;
        const char* reason = nullptr;
        EXPECT_EQ(SNMPResponseType(reply.data(), reply.size(), 0, nullptr, nullptr, 0, &reason), -1)
            << c.name;
        EXPECT_STREQ(reason, c.reason) << c.name;
        EXPECT_EQ(SNMPResponseData(reply.data(), reply.size(), 0, &out, sizeof out), -1) << c.name;
    }

    // Every cut of a valid reply fails, in a buffer of exactly that length.
    for (std::size_t n = 0; n < good.size(); ++n)
    {
        // Each prefix, including the empty one, is copied into its own vector, so the reader sees
        // exactly n bytes.
        std::vector<std::uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
        std::int32_t out = 0;
        EXPECT_EQ(SNMPResponseType(cut.data(), cut.size(), 0, nullptr, nullptr, 0), -1) << n;
        EXPECT_EQ(SNMPResponseData(cut.data(), cut.size(), 0, &out, sizeof out), -1) << n;
    }

    std::int32_t out = 0;
    // Null data, a negative index, a null output and a 2-byte output for an integer each fail.
    EXPECT_EQ(SNMPResponseType(nullptr, 10, 0, nullptr, nullptr, 0), -1);
    EXPECT_EQ(SNMPResponseType(good.data(), good.size(), -1, nullptr, nullptr, 0), -1);
    EXPECT_EQ(SNMPResponseData(good.data(), good.size(), 0, nullptr, 4), -1);
    EXPECT_EQ(SNMPResponseData(good.data(), good.size(), 0, &out, 2), -1);

    // An empty INTEGER value.
    Bytes empty = good;
    // Dropping the value byte and zeroing the length leaves an INTEGER of length 0. The four
    // enclosing lengths at 1, 14, 26 and 28 each shrink by one to match.
    empty.resize(empty.size() - 1); // drop the value byte 04
    empty.back() = 0x00;            // INTEGER of length 0
    for (std::size_t at : {std::size_t{1}, kPDUOffset + 1, std::size_t{26}, std::size_t{28}})
        empty[at] = static_cast<std::uint8_t>(empty[at] - 1);
    const char* reason = nullptr;
    // The tag still reads as INTEGER; only reading the value fails.
    EXPECT_EQ(SNMPResponseType(empty.data(), empty.size(), 0, nullptr, nullptr, 0),
              kSNMPTagInteger);
    EXPECT_EQ(SNMPResponseData(empty.data(), empty.size(), 0, &out, sizeof out, &reason), -1);
    EXPECT_STREQ(reason, "empty integer");
}

// snmp_response_helper turns OID content bytes into dotted text and returns its length, or -1. In
// "2.100.5", 81 34 is one arc, 1*128+52 = 180 = 2*40+100. The long case has eleven 7-bit groups,
// 77 bits.
TEST(SNMPRead, ObjectIdentifierText)
{
    struct Case
    {
        const char* name;
        Bytes content;
        int expectedLength;
        const char* text;
    } cases[] = {
        {"first byte 0x2B", {0x2B}, 3, "1.3"},
        {"multi-byte arc", {0x2B, 0x06, 0x01, 0x04, 0x01, 0x81, 0x7D}, 15, "1.3.6.1.4.1.253"},
        {"first arc 2 with a large second arc", {0x81, 0x34, 0x05}, 7, "2.100.5"},
        {"empty", {}, 0, ""},
        {"ends inside an arc", {0x2B, 0x81}, -1, nullptr},
        {"arc beyond 64 bits",
         {0x2B, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x01},
         -1,
         nullptr},
    };
    for (const Case& c : cases)
    {
        char out[64];
        EXPECT_EQ(snmp_response_helper(c.content.data(), c.content.size(), out, sizeof out),
                  c.expectedLength)
            << c.name;
        if (c.text)
        {
            EXPECT_STREQ(out, c.text) << c.name;
        }
    }
    const Bytes content = {0x2B, 0x06, 0x01};
    char small[5]; // "1.3.6" needs 6
    // A buffer that is too small gives -1 rather than truncated text.
    EXPECT_EQ(snmp_response_helper(content.data(), content.size(), small, sizeof small), -1);
}

TEST(SNMPPrint, BufferDump)
{
    Bytes data;
    for (int i = 0; i < 20; ++i)
        data.push_back(static_cast<std::uint8_t>(i == 3 ? 'A' : 0x30 + i * 7));
    char out[512];
    // Each line shows 16 bytes in two-byte groups, with a wider gap after the eighth byte, then
    // the text with the same gap; the 4-byte last line is padded to those columns.
    std::size_t n = SNMPPrintBuffer(out, sizeof out, data.data(), data.size());
    // A full line, then a short one padded with blanks to the same columns.
    std::string line1 = "3037 3E41 4C53 5A61  686F 767D 848B 9299  07>ALSZa hov}....\n";
    std::string line2 = "A0A7 AEB5" + std::string(31, ' ') + "  ...." + std::string(13, ' ') + "\n";
    EXPECT_EQ(std::string(out, n), line1 + line2);
    // The return value excludes the NUL the printer writes.
    EXPECT_EQ(n, std::strlen(out));

    char tiny[10];
    // A 10-byte buffer holds 9 characters and the NUL.
    EXPECT_EQ(SNMPPrintBuffer(tiny, sizeof tiny, data.data(), data.size()), 9u)
        << "output is cut at the buffer";
    EXPECT_EQ(std::strlen(tiny), 9u);
}

TEST(SNMPPrint, PacketWalk)
{
    char out[2048];
    // Each nesting level indents two spaces. An INTEGER shows its length, then the value in hex
    // and decimal, so 3521 appears as 0xdc1.
    std::size_t n = SNMPPrintPacket(out, sizeof out, kJobAccountingRequest.data(),
                                    kJobAccountingRequest.size());
    EXPECT_EQ(std::string(out, n), "Sequence {\n"
                                   "  Integer (1) = 0x00 = 0\n"
                                   "  String = \"plinth\"\n"
                                   "  Get-Request {\n"
                                   "    Integer (2) = 0xdc1 = 3521\n"
                                   "    Integer (1) = 0x00 = 0\n"
                                   "    Integer (1) = 0x00 = 0\n"
                                   "    Sequence {\n"
                                   "      Sequence {\n"
                                   "        ObjectID (15) = 1.3.6.1.4.1.253.8.83.1.1.2.1.7.1\n"
                                   "        null\n"
                                   "      }\n"
                                   "    }\n"
                                   "  }\n"
                                   "}\n");

    // Unknown tags are dumped as bytes one level deeper; a cut element is
    // dumped as it stands.
    const Bytes odd = {0x30, 0x05, 0x40, 0x03, 'a', 'b', 'c', 0x04, 0x09, 'x'};
    // The SEQUENCE of 5 holds unknown tag 0x40 with "abc". After it, 04 09 claims 9 bytes where
    // only 'x' remains, so those three bytes are dumped raw at the top level.
    n = SNMPPrintPacket(out, sizeof out, odd.data(), odd.size());
    const std::string pad(33, ' '), textPad(14, ' ');
    EXPECT_EQ(std::string(out, n), "Sequence {\n"
                                   "  0x40 (3)\n"
                                   "    6162 63" +
                                       pad + "  abc" + textPad +
                                       "\n"
                                       "}\n"
                                       "0409 78" +
                                       pad + "  ..x" + textPad + "\n");
}

} // namespace
