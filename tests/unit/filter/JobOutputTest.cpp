// The output byte layer: TBCP quoting of job bytes, unquoted inserted text, framing.
#include "filter/JobOutput.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>

#include "platform/FileUtil.h"
#include "tests/support/TestSupport.h"

namespace
{

using norvi::filter::JobOutput;

std::string
capture(bool tbcp, std::string_view jobBytes, std::string_view text)
{
    // Runs start, job bytes, inserted text, end and flush, in that order, on a fresh JobOutput
    // over a temp file. The inner block ends the output and the descriptor before the file's bytes
    // are read back.
    norvi::test::TempDir dir;
    std::string path = dir.file("out");
    {
        norvi::FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
        JobOutput out(fd.get());
        out.start(tbcp);
        out.putBytes(jobBytes.data(), jobBytes.size());
        out.writeText(text);
        out.end();
        out.flush();
    }
    return norvi::test::readFile(path);
}

TEST(JobOutput, TbcpQuotesExactlyTheNineControlBytes)
{
    std::string all;
    for (int b = 0; b < 256; b++)
        all += static_cast<char>(b);
    std::string got = capture(true, all, "");

    // With TBCP on, the output opens with these two bytes and closes with the nine-byte sequence
    // below. Each of the nine listed bytes becomes 0x01 followed by the byte XOR 0x40, so 0x04
    // becomes 0x01 0x44; the other 247 values pass unchanged.
    std::string expected = "\x01\x4D";
    for (int b = 0; b < 256; b++)
    {
        switch (b)
        {
        case 0x01:
        case 0x03:
        case 0x04:
        case 0x05:
        case 0x11:
        case 0x13:
        case 0x14:
        case 0x1B:
        case 0x1C:
            expected += '\x01';
            expected += static_cast<char>(b ^ 0x40);
            break;
        default: expected += static_cast<char>(b);
        }
    }
    expected += "\x1b%-12345X";
    EXPECT_EQ(got, expected) << norvi::test::printable(got);
}

TEST(JobOutput, InsertedTextIsNotQuotedAndPlainOutputIsUnframed)
{
    // The same 0x04 byte is quoted when it comes as job bytes but written raw as inserted text.
    // Without TBCP nothing frames the output, and NUL passes through.
    EXPECT_EQ(capture(true, "\x04", "\x04"), std::string("\x01\x4D\x01\x44\x04\x1b%-12345X"));
    EXPECT_EQ(capture(false, std::string("a\x04\0b", 4), "\x1b"), std::string("a\x04\0b\x1b", 5));
}

TEST(JobOutput, LargeWritesPassThrough)
{
    std::string big(300000, 'x');
    big[123456] = '\x1b';
    EXPECT_EQ(capture(false, big, big), big + big);
    std::string quoted = capture(true, big, "");
    // The count is 2 opening bytes, the 300000 job bytes, one added 0x01 for the single 0x1B at
    // index 123456, and 9 closing bytes.
    EXPECT_EQ(quoted.size(), 2 + big.size() + 1 + 9);
}

// A write that fails is kept: flush says so with the system's reason, and
// nothing after it is written.
TEST(JobOutput, WriteErrorIsKept)
{
    // Each write to /dev/full fails with ENOSPC, so the first flush reports it, and later flushes
    // keep failing with the same error.
    norvi::FileDescriptor full(::open("/dev/full", O_WRONLY));
    ASSERT_TRUE(full.valid());
    JobOutput out(full.get());
    EXPECT_FALSE(out.failed());
    out.writeText("%!PS\n");
    EXPECT_FALSE(out.flush());
    EXPECT_TRUE(out.failed());
    EXPECT_EQ(out.error(), ENOSPC);
    std::string big(200000, 'x');
    out.putBytes(big.data(), big.size());
    EXPECT_FALSE(out.flush());
    EXPECT_EQ(out.error(), ENOSPC);
}

} // namespace
