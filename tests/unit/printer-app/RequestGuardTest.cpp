// The bounds, tidying and secret handling every request gets before PAPPL sees it, and the
// store that keeps waiting jobs' secrets.
#include "printer-app/RequestGuard.h"

#include <gtest/gtest.h>

#include <cups/cups.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "printer-app/SecretStore.h"
#include "tests/support/TestSupport.h"

namespace norvi::printerapp
{
namespace
{

using IppPtr = std::unique_ptr<ipp_t, decltype(&ippDelete)>;
using Bytes = std::vector<unsigned char>;

// Builds a request whose only operation attribute is printer-uri, so each test adds just the
// attributes it checks. The unique_ptr frees it with ippDelete on every exit, including a failed
// ASSERT.
IppPtr
newRequest(ipp_op_t op = IPP_OP_GET_PRINTER_ATTRIBUTES)
{
    IppPtr ipp(ippNewRequest(op), &ippDelete);
    ippAddString(ipp.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                 "ipp://localhost/ipp/print/c4500");
    return ipp;
}

// The message as libcups encodes it.
Bytes
encode(ipp_t* ipp)
{
    Bytes out;
    // ippWriteIO carries on from the message's state, so the state is reset to idle to write the
    // whole message from its header.
    ippSetState(ipp, IPP_STATE_IDLE);
    // The callback appends each chunk to out and reports all of it written. The 1 asks for
    // blocking writes, and the nullptr parent marks a top-level message rather than a collection.
    ippWriteIO(
        &out,
        [](void* context, ipp_uchar_t* data, size_t n) -> ssize_t {
            auto* bytes = static_cast<Bytes*>(context);
            bytes->insert(bytes->end(), data, data + n);
            return static_cast<ssize_t>(n);
        },
        1, nullptr, ipp);
    return out;
}

// Reads bytes through ReadBoundedIpp, a few at a time as a network would hand them over.
ipp_state_t
readBack(const Bytes& bytes, ipp_t* into, std::string* reason,
         std::size_t maxBytes = kMaxRequestAttributeBytes)
{
    std::size_t at = 0;
    IppByteReader reader = [&](unsigned char* buffer, std::size_t n) -> long {
        // Hands over at most 7 bytes a call, fewer at the end, so the reader under test must join
        // attributes split across calls. Once every byte is consumed it returns 0, which is the
        // end of input; 20 bytes arrive as 7, 7, 6, then 0.
        std::size_t count = std::min({n, bytes.size() - at, std::size_t{7}});
        std::memcpy(buffer, bytes.data() + at, count);
        at += count;
        return static_cast<long>(count);
    };
    return ReadBoundedIpp(reader, into, reason, maxBytes);
}

// A request holding a collection nested depth deep (media-col / media-size / ...).
IppPtr
nestedRequest(int depth)
{
    // Depth 1 is a single media-col holding x-dimension. Each further level wraps the previous
    // collection as a media-size member, so depth 3 is media-col / media-size / media-size /
    // x-dimension.
    IppPtr request = newRequest();
    IppPtr inner(ippNew(), &ippDelete);
    ippAddInteger(inner.get(), IPP_TAG_ZERO, IPP_TAG_INTEGER, "x-dimension", 21000);
    for (int level = 1; level < depth; ++level)
    {
        IppPtr outer(ippNew(), &ippDelete);
        ippAddCollection(outer.get(), IPP_TAG_ZERO, "media-size", inner.get());
        inner = std::move(outer);
    }
    ippAddCollection(request.get(), IPP_TAG_JOB, "media-col", inner.get());
    return request;
}

TEST(RequestGuard, ReadsBoundedRequests)
{
    struct Case
    {
        const char* name;
        Bytes bytes;
        std::size_t maxBytes;
        const char* reason; // nullptr: read whole
    };
    // Both come from the same builder, so shallow sits exactly at kMaxCollectionDepth and deep one
    // past it. Shallow also serves as the input for the size and cut-off cases.
    const Bytes shallow = encode(nestedRequest(kMaxCollectionDepth).get());
    const Bytes deep = encode(nestedRequest(kMaxCollectionDepth + 1).get());
    // The size case passes shallow.size() - 1 as the limit, so a request one byte too large must
    // be refused. The cut-off case drops the last 3 bytes, so the input ends mid-message.
    const Case cases[] = {
        {"nested as deep as allowed", shallow, kMaxRequestAttributeBytes, nullptr},
        {"nested one deeper", deep, kMaxRequestAttributeBytes, "deeper than 16"},
        {"larger than its limit", shallow, shallow.size() - 1, "larger than"},
        {"cut off", Bytes(shallow.begin(), shallow.end() - 3), kMaxRequestAttributeBytes,
         "ended before"},
    };
    for (const Case& c : cases)
    {
        IppPtr read(ippNew(), &ippDelete);
        std::string reason;
        ipp_state_t state = readBack(c.bytes, read.get(), &reason, c.maxBytes);
        // With no reason expected, the whole request must parse: the state is IPP_STATE_DATA and
        // media-col is present. Otherwise the state must be IPP_STATE_ERROR, with the expected
        // words somewhere in reason.
        if (!c.reason)
        {
            EXPECT_EQ(state, IPP_STATE_DATA) << c.name << ": " << reason;
            EXPECT_NE(ippFindAttribute(read.get(), "media-col", IPP_TAG_BEGIN_COLLECTION), nullptr)
                << c.name;
        }
        else
        {
            EXPECT_EQ(state, IPP_STATE_ERROR) << c.name;
            EXPECT_NE(reason.find(c.reason), std::string::npos)
                << c.name << ": got \"" << reason << "\", expected \"" << c.reason << "\"";
        }
    }
}

TEST(RequestGuard, ScannerFollowsTheEndsOfCollections)
{
    // A collection closed by the end tag rather than endCollection (libcups ends the member
    // list there too), then 20 more collections side by side: never deeper than 1.
    IppWireScanner scanner(1 << 20, 2);
    // take() returns false and sets reason() once the bytes break a bound, so the first check
    // prints why if it refuses.
    Bytes bytes = {2, 0, 0, 0x0B, 0, 0, 0, 1, 0x01, 0x34, 0, 1, 'c', 0, 0, 0x03};
    for (int i = 0; i < 20; ++i)
        bytes.insert(bytes.end(), {0x34, 0, 1, 'd', 0, 0, 0x37, 0, 0, 0, 0});
    bytes.push_back(0x03);
    EXPECT_TRUE(scanner.take(bytes.data(), bytes.size())) << scanner.reason();
    EXPECT_TRUE(scanner.finished());
    EXPECT_EQ(scanner.depth(), 0);

    // An extended tag (0x7F, then four bytes) naming begCollection opens one all the same.
    IppWireScanner extended(1 << 20, 2);
    Bytes nested = {2, 0, 0, 0x0B, 0, 0, 0, 1, 0x01};
    for (int level = 0; level < 3; ++level)
        nested.insert(nested.end(), {0x7F, 0, 0, 0, 0x34, 0, 0, 0, 0, 0x4A, 0, 0, 0, 1, 'm'});
    // Three collections open inside one another, one more than the limit of 2, so the third
    // opening must be refused.
    EXPECT_FALSE(extended.take(nested.data(), nested.size()));
    EXPECT_EQ(extended.reason(), "the request nests collections deeper than 2");
}

TEST(RequestGuard, RequestedAttributesAreTidied)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> values;
        std::vector<std::string> expected; // empty: refused
    };
    // 3000 copies of all must collapse to one value rather than be refused. tooMany holds
    // kMaxRequestedAttributes + 1 distinct names, one past the limit.
    std::vector<std::string> thousandsOfAll(3000, "all");
    std::vector<std::string> tooMany;
    for (int i = 0; i <= kMaxRequestedAttributes; ++i)
        tooMany.push_back("x-" + std::to_string(i));
    const Case cases[] = {
        {"thousands of all", thousandsOfAll, {"all"}},
        {"repeats, order kept",
         {"job-id", "all", "job-id", "job-state", "all"},
         {"job-id", "all", "job-state"}},
        {"one value", {"printer-state"}, {"printer-state"}},
        {"too many distinct", tooMany, {}},
    };
    for (const Case& c : cases)
    {
        IppPtr request = newRequest();
        // The pointers point into c.values, which outlives the ippAddStrings call below.
        std::vector<const char*> values;
        for (const std::string& v : c.values)
            values.push_back(v.c_str());
        ippAddStrings(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                      static_cast<int>(values.size()), nullptr, values.data());
        // The attribute is changed in place; the expected lists keep each first occurrence in its
        // original order.
        Status status = TidyRequestedAttributes(request.get());
        if (c.expected.empty())
        {
            EXPECT_EQ(status, kStatusBadInput) << c.name;
            continue;
        }
        ASSERT_EQ(status, kStatusOk) << c.name;
        ipp_attribute_t* attr =
            ippFindAttribute(request.get(), "requested-attributes", IPP_TAG_KEYWORD);
        std::vector<std::string> got;
        for (int i = 0; i < ippGetCount(attr); ++i)
            got.emplace_back(ippGetString(attr, i, nullptr));
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST(RequestGuard, SecretsAreTakenOutOfEveryGroup)
{
    IppPtr request = newRequest(IPP_OP_PRINT_JOB);
    // The NUL in the middle means the value must be kept by its length, 4 bytes, not as a C
    // string.
    const char octets[] = {'5', '8', '\0', '4'};
    ippAddOctetString(request.get(), IPP_TAG_OPERATION, "job-password", octets, sizeof(octets));
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, kNorviSecretId, nullptr,
                 "someone-elses");
    ippAddString(request.get(), IPP_TAG_JOB, IPP_TAG_TEXT, "norvi-job-password", nullptr, "7913");
    const char* pins[] = {"3571", "1111"};
    ippAddStrings(request.get(), IPP_TAG_JOB, IPP_TAG_TEXT, "norvi-color-pin", 2, nullptr, pins);
    ippAddString(request.get(), IPP_TAG_JOB, IPP_TAG_NAME, "norvi-job-name", nullptr, "Q3");

    // Three secrets come back from four secret-like attributes, because kNorviSecretId is removed
    // but not returned. They come back in the order added: job-password as octets, then
    // norvi-job-password, then norvi-color-pin. norvi-job-name is no secret and stays in the
    // request.
    SecretSet secrets = TakeSecrets(request.get());
    ASSERT_EQ(secrets.size(), 3u);
    EXPECT_EQ(secrets[0].name, "job-password");
    EXPECT_EQ(secrets[0].tag, IPP_TAG_STRING);
    EXPECT_EQ(secrets[0].value, std::string(octets, sizeof(octets)));
    EXPECT_EQ(secrets[1].value, "7913");
    EXPECT_EQ(secrets[2].tag, IPP_TAG_UNKNOWN) << "a PIN sent as a list stays refusable";
    for (const char* name :
         {"job-password", "norvi-job-password", "norvi-color-pin", kNorviSecretId})
        EXPECT_EQ(ippFindAttribute(request.get(), name, IPP_TAG_ZERO), nullptr) << name;
    EXPECT_NE(ippFindAttribute(request.get(), "norvi-job-name", IPP_TAG_ZERO), nullptr);

    // Put back for the checks, each with its syntax; the request carries only the identifier.
    MarkSecrets(request.get(), "ID-1");
    EXPECT_STREQ(
        ippGetString(ippFindAttribute(request.get(), kNorviSecretId, IPP_TAG_KEYWORD), 0, nullptr),
        "ID-1");
    IppPtr back(ippNew(), &ippDelete);
    AddSecretAttributes(back.get(), secrets);
    int length = 0;
    ipp_attribute_t* password = ippFindAttribute(back.get(), "job-password", IPP_TAG_STRING);
    const void* data = ippGetOctetString(password, 0, &length);
    EXPECT_EQ(std::string(static_cast<const char*>(data), static_cast<std::size_t>(length)),
              std::string(octets, sizeof(octets)));
    EXPECT_EQ(ippGetValueTag(ippFindAttribute(back.get(), "norvi-color-pin", IPP_TAG_ZERO)),
              IPP_TAG_UNKNOWN);
}

TEST(SecretStore, KeepsWaitingJobsSecretsAcrossARestart)
{
    test::TempDir dir;
    const std::string path = dir.path() + "/app.state.secrets";
    // The octet value holds a NUL and a newline, so its 5 bytes must survive a file made of text
    // lines.
    SecretSet secrets = {{"norvi-job-password", IPP_TAG_TEXT, "7913"},
                         {"job-password", IPP_TAG_STRING, std::string("58\0\n4", 5)}};
    std::string kept, forgotten;
    {
        SecretStore store(path);
        ASSERT_EQ(store.load(), kStatusOk);
        // Each put returns its own identifier for the set. Erasing forgotten before the store ends
        // means the reloaded store must not find it.
        kept = store.put(secrets);
        forgotten = store.put({{"norvi-color-pin", IPP_TAG_TEXT, "3571"}});
        ASSERT_FALSE(kept.empty());
        EXPECT_NE(kept, forgotten);
        store.erase(forgotten);
    }
    // The first store is gone by here, so the checks see only what it left in the file.
    struct stat info
    {
    };
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // Owner read and write only, no access for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    SecretStore again(path);
    ASSERT_EQ(again.load(), kStatusOk);
    std::optional<SecretSet> found = again.find(kept);
    ASSERT_TRUE(found.has_value());
    ASSERT_EQ(found->size(), 2u);
    EXPECT_EQ((*found)[1].value, secrets[1].value);
    EXPECT_EQ((*found)[1].tag, IPP_TAG_STRING);
    EXPECT_FALSE(again.find(forgotten).has_value());

    // Entries of jobs that ended are forgotten, in memory and in the file.
    again.retain([](const std::string&) { return false; }, std::chrono::seconds(0));
    EXPECT_EQ(again.size(), 0u);
    std::ifstream file(path);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "");
}

// Each text is written by hand. load must refuse it with kStatusBadInput and keep nothing from it;
// the last text has only two fields.
TEST(SecretStore, RefusesAFileItDidNotWrite)
{
    test::TempDir dir;
    const std::string path = dir.path() + "/secrets";
    for (const char* text :
         {"id\tnorvi-job-name\t65\t3132\n", "id\tjob-password\t48\tzz\n", "only two\tfields\n"})
    {
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the store reads it.
        std::ofstream(path) << text;
        SecretStore store(path);
        EXPECT_EQ(store.load(), kStatusBadInput) << text;
        EXPECT_EQ(store.size(), 0u) << text;
    }
}

} // namespace
} // namespace norvi::printerapp
