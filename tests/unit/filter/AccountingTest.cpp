// Accounting string, PostScript block and the 388-byte status-monitor record.
#include "filter/Accounting.h"

#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/TestSupport.h"

namespace
{

using namespace norvi::filter;

// clientJobId renders the hour, minute and second as two digits each, then "00": 7:05:09 gives
// "07050900".
TEST(Accounting, ClientJobIdIsHourMinuteSecondThenZeros)
{
    // Value-initialised, so every field except the three set below is zero.
    std::tm t{};
    t.tm_hour = 7;
    t.tm_min = 5;
    t.tm_sec = 9;
    EXPECT_EQ(clientJobId(t), "07050900");
}

// The user field after the leading "8" is 39 characters wide, and the name is cut to 38 so at
// least one space separates it from the job id. "ann" gets 36 spaces, and 38 to 45 characters all
// end as 38 plus one space, giving 48 characters in every case.
TEST(Accounting, AccountingStringPadsAndCutsTheUserName)
{
    struct Case
    {
        const char* name;
        std::string user;
        std::string expected;
    } cases[] = {
        {"short name padded to 39", "ann", "8ann" + std::string(36, ' ') + "12345600"},
        {"38 characters kept", std::string(38, 'u'), "8" + std::string(38, 'u') + " 12345600"},
        {"39 characters cut to 38", std::string(39, 'u'), "8" + std::string(38, 'u') + " 12345600"},
        {"45 characters cut to 38", std::string(45, 'u'), "8" + std::string(38, 'u') + " 12345600"},
    };
    // The case name is streamed into the failure message so a failing row can be identified.
    for (const Case& c : cases)
        EXPECT_EQ(accountingString(c.user, "12345600"), c.expected) << c.name;
}

// The block places the accounting string inside a PostScript string literal, so a name such as
// "%s%n%d" appears verbatim; its 6 characters get 33 spaces to fill the 39-wide field.
TEST(Accounting, BlockCarriesTheStringAsText)
{
    // A user name with a format directive must come out literally.
    std::string s = accountingString("%s%n%d", "12345600");
    std::string block = accountingBlock(s);
    // The procedures run inside "mark { ... } stopped cleartomark", so a PostScript error there is
    // caught and the stack cleared; logclientjobid and logjobinfo are each called only if "where"
    // finds them defined.
    EXPECT_EQ(block,
              "mark {\n/RRCustomProcs /ProcSet findresource begin\n/logjobinfo where\n"
              "{pop\n/logclientjobid where {pop (8%s%n%d" +
                  std::string(33, ' ') +
                  "12345600) logclientjobid} if\nlogjobinfo\n}if\nend\n} stopped cleartomark\n");
}

// The 388-byte layout checked here has five fields. The accounting string takes bytes 0-63. A
// little-endian int32 job id takes 64-67. Queue, title and user take 68-195, 196-323 and 324-387,
// each NUL-terminated and cut to one less than its width.
TEST(Accounting, RecordLayoutByteByByte)
{
    std::string user(70, 'u');
    std::string queue(200, 'q');
    std::string title(300, 't');
    // The 70-character user is cut to 38 in the accounting string, which is 48 bytes long, and to
    // 63 in the record's user field.
    std::string acct = accountingString(user, "01020300");
    AccountingRecord r = accountingRecord(acct, -2, queue, title, user);

    // ASSERT rather than EXPECT, so the fixed offsets below never index past a short record.
    ASSERT_EQ(r.size(), 388u);
    // Reading as a C string relies on a NUL within the first 64 bytes; the loop below checks that
    // the rest of the field is zero-filled.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.data())), acct);
    for (std::size_t i = acct.size(); i < 64; i++)
        EXPECT_EQ(r[i], 0) << "accounting field byte " << i;
    std::int32_t id = 0;
    std::memcpy(&id, r.data() + 64, 4);
    EXPECT_EQ(id, -2);
    // -2 as int32 is 0xFFFFFFFE, so 0xFE in the first byte shows the least significant byte comes
    // first.
    EXPECT_EQ(r[64], 0xFE) << "little-endian";
    // 200 queue characters are cut to 127, and the NUL at byte 195 ends the field before the title
    // starts at 196.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.data() + 68)), std::string(127, 'q'));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.data() + 196)), std::string(127, 't'));
    EXPECT_EQ(r[323], 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.data() + 324)), std::string(63, 'u'));
    EXPECT_EQ(r[387], 0);
}

// The per-queue file TWKPrint_<user>_<queue>.txt and the per-user file TWK_<user>.txt are looked
// up in the given folder; neither is ever created.
TEST(Accounting, StatusMonitorFilePreferenceAndSafety)
{
    norvi::test::TempDir dir;
    std::string queueFile = dir.file("TWKPrint_ann_Office.txt");
    std::string userFile = dir.file("TWK_ann.txt");

    // Neither file exists yet: no descriptor, and the check below confirms the queue file was not
    // created as a side effect.
    EXPECT_FALSE(openStatusMonitorFile(dir.path(), "ann", "Office").valid())
        << "nothing is created";
    EXPECT_NE(::access(queueFile.c_str(), F_OK), 0);

    // An empty per-user file is enough to be opened.
    norvi::test::writeFile(userFile, "");
    EXPECT_TRUE(openStatusMonitorFile(dir.path(), "ann", "Office").valid())
        << "falls back to TWK_user";

    // With both files present the queue file is the one opened. Writing "X" over "existing" gives
    // "Xxisting", so the open neither truncates nor appends but writes from offset 0.
    norvi::test::writeFile(queueFile, "existing");
    {
        // Scoped so the descriptor is closed before the file is read back.
        auto fd = openStatusMonitorFile(dir.path(), "ann", "Office");
        ASSERT_TRUE(fd.valid());
        ASSERT_EQ(::write(fd.get(), "X", 1), 1);
    }
    EXPECT_EQ(norvi::test::readFile(queueFile), "Xxisting") << "no truncation, no append";

    // A FIFO without a reader does not block the filter.
    std::string fifo = dir.file("TWK_bob.txt");
    // bob has only a FIFO with nobody reading it; if the open blocked instead of failing, this
    // test would hang.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(openStatusMonitorFile(dir.path(), "bob", "Office").valid());

    // Names that could leave the folder open nothing.
    ::mkdir(dir.file("sub").c_str(), 0755);
    norvi::test::writeFile(dir.file("sub/TWK_x.txt"), "");
    for (const char* user : {"sub/x", "../x", "..", "a..b"})
        EXPECT_FALSE(openStatusMonitorFile(dir.path() + "/sub/..", user, "Office").valid()) << user;
    // A ".." in the queue name is expected to be refused too.
    EXPECT_FALSE(openStatusMonitorFile(dir.path(), "ann", "../Office").valid());
}

// Files planted in the status-monitor folder by another user: the filter,
// running as lp, must not write through them into a file lp can write.
TEST(Accounting, PlantedFilesAreNotWritten)
{
    struct Case
    {
        const char* name;
        // Changing the owner to uid 65534 needs root, so such rows are skipped for other users.
        bool needsRoot; // chown to another user
        bool opened;
        // The expected log text after the planted path, or nullptr when no warning should be
        // logged.
        const char* warning; // what the refusal says, after the file's path
    } cases[] = {
        {"a regular file of this user", false, true, nullptr},
        {"a symbolic link to a file of this user", false, false,
         " is neither a regular file nor a pipe;"},
        {"a hard link to a file of this user", false, false, " has 2 links;"},
        {"a regular file of another user", true, false, " belongs to nobody, not to ann;"},
    };
    for (const Case& c : cases)
    {
        if (c.needsRoot && ::geteuid() != 0)
            continue;
        norvi::test::TempDir dir;
        std::string victim = dir.file("victim");
        std::string planted = dir.file("TWK_ann.txt");
        norvi::test::writeFile(victim, "precious");
        // The planted file's kind is chosen from the case name's text.
        std::string_view name = c.name;
        if (name.find("symbolic") != std::string_view::npos)
        {
            ASSERT_EQ(::symlink(victim.c_str(), planted.c_str()), 0);
        }
        else if (name.find("hard link") != std::string_view::npos)
        {
            // A hard link gives the victim a link count of 2, which the expected warning reports.
            ASSERT_EQ(::link(victim.c_str(), planted.c_str()), 0);
        }
        else
        {
            norvi::test::writeFile(planted, "");
        }
        if (c.needsRoot)
        {
            // The expected warning names this owner "nobody", so it assumes uid 65534 has that
            // name on the test host.
            ASSERT_EQ(::chown(planted.c_str(), 65534, 65534), 0);
        }

        // The log text captured while opening is compared below with the exact warning, or with
        // nothing.
        norvi::test::CapturedLog log;
        norvi::FileDescriptor fd = openStatusMonitorFile(dir.path(), "ann", "Office");
        EXPECT_EQ(fd.valid(), c.opened) << c.name;
        // The victim must still read "precious" in every case, including the one that opens, since
        // nothing is written.
        EXPECT_EQ(norvi::test::readFile(victim), "precious") << c.name;
        // The full warning is "WARNING: the status-monitor file <path><reason> it is not written
        // (no job accounting)" plus a newline.
        std::string expected = c.warning
                                   ? "WARNING: the status-monitor file " + planted + c.warning +
                                         " it is not written (no job accounting)\n"
                                   : "";
        EXPECT_EQ(log.text(), expected) << c.name;
    }
}

// The status monitor's pipe: opened without blocking only while the monitor
// reads it, only when it belongs to the job's user, and the record goes in as
// one piece; a pipe of anyone else is refused with a warning.
TEST(Accounting, PipeOfTheJobsUserCarriesTheRecord)
{
    // The effective user's name is used so the FIFO belongs to the job's user.
    const passwd* me = ::getpwuid(::geteuid());
    ASSERT_NE(me, nullptr);
    std::string user = me->pw_name;
    norvi::test::TempDir dir;
    std::string fifo = dir.file("TWK_" + user + ".txt");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    // No reader is attached yet, so opening for writing without blocking fails.
    EXPECT_FALSE(openStatusMonitorFile(dir.path(), user, "Office").valid()) << "nobody reads";

    // O_NONBLOCK lets the read end open at once even though no writer exists yet.
    norvi::FileDescriptor reader(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK));
    ASSERT_TRUE(reader.valid());
    {
        norvi::FileDescriptor fd = openStatusMonitorFile(dir.path(), user, "Office");
        ASSERT_TRUE(fd.valid());
        // The returned descriptor is non-blocking, so a slow or stalled monitor cannot hold up the
        // job.
        EXPECT_NE(::fcntl(fd.get(), F_GETFL) & O_NONBLOCK, 0) << "a pipe never blocks the job";
        AccountingRecord r = accountingRecord("8x", 7, "Office", "T", user);
        // 388 bytes is below the POSIX minimum PIPE_BUF of 512, so the write to the pipe is atomic
        // and all of it is accepted.
        ASSERT_EQ(::write(fd.get(), r.data(), r.size()), static_cast<ssize_t>(r.size()));
    }
    AccountingRecord got{};
    // One read returns the whole record, equal to a freshly built identical record.
    ASSERT_EQ(::read(reader.get(), got.data(), got.size()), static_cast<ssize_t>(got.size()));
    EXPECT_EQ(got, accountingRecord("8x", 7, "Office", "T", user));

    // A full pipe loses the record instead of holding up the job.
    {
        norvi::FileDescriptor fd = openStatusMonitorFile(dir.path(), user, "Office");
        ASSERT_TRUE(fd.valid());
        AccountingRecord r{};
        int written = 0;
        // Zeroed records are written until one is refused; the 100000 cap keeps the loop bounded
        // if writes never fail.
        while (::write(fd.get(), r.data(), r.size()) == static_cast<ssize_t>(r.size()) &&
               written < 100000)
            ++written;
        // EAGAIN shows the last write was refused because the pipe was full, rather than blocking.
        EXPECT_EQ(errno, EAGAIN);
    }

    // Only root can hand the FIFO to uid 65534 to show that a pipe of another user is refused.
    if (::geteuid() == 0)
    {
        // The same pipe given to another user: refused, and said so.
        ASSERT_EQ(::chown(fifo.c_str(), 65534, 65534), 0);
        norvi::test::CapturedLog log;
        EXPECT_FALSE(openStatusMonitorFile(dir.path(), user, "Office").valid());
        EXPECT_NE(log.text().find(" belongs to nobody, not to " + user), std::string::npos)
            << log.text();
    }
}

} // namespace
