// The accounting pipe: made by the monitor, written by the filter's own opening code, refused
// and reported when another user holds the name.
#include "status/core/AccountingFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "filter/Accounting.h"
#include "status/core/Records.h"
#include "tests/support/TestSupport.h"

namespace
{

using namespace norvi::status;

// Serves as another user's uid; the squatted cases expect it to resolve to the name "nobody".
constexpr uid_t kNobody = 65534;

// A status-monitor folder as the package makes it: sticky, everyone may add.
std::string
monitorFolder(const norvi::test::TempDir& dir)
{
    std::string folder = dir.file("tellwick");
    EXPECT_EQ(::mkdir(folder.c_str(), 0755), 0);
    // chmod after mkdir, because the umask applies to mkdir's mode. 01733 is the sticky bit, full
    // rights for the owner, and write and search without listing for everyone else.
    EXPECT_EQ(::chmod(folder.c_str(), 01733), 0);
    return folder;
}

TEST(AccountingPipe, ThePipeCarriesTheFiltersRecordToTheMonitor)
{
    norvi::test::TempDir dir;
    std::string folder = monitorFolder(dir);
    // The pipe's name is derived from this user name.
    std::string me = norvi::userName(::geteuid());
    // As root the filter's user is another one and gets an access-list entry.
    uid_t filterUid = ::geteuid() == 0 ? kNobody : ::geteuid();

    AccountingPipe pipe;
    // Makes the pipe for me and lets filterUid write to it.
    AccountingFile f = pipe.open(folder, me, filterUid);
    ASSERT_EQ(f.state, FileState::Ready) << f.message;
    struct stat st
    {
    };
    // lstat inspects the entry itself, so a link at the path would not pass as a FIFO.
    ASSERT_EQ(::lstat(f.path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(st.st_uid, ::geteuid());
    if (filterUid != ::geteuid())
    {
        // Owner read and write; the filter's user write only (the group bits show the mask).
        EXPECT_EQ(st.st_mode & 0777, 0620u);
        // A positive attribute size shows that an access ACL exists, which gives the filter's user
        // its write bit.
        EXPECT_GT(::getxattr(f.path.c_str(), "system.posix_acl_access", nullptr, 0), 0);
    }
    else
        EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The filter's own opening code accepts it and the record arrives whole.
    {
        norvi::FileDescriptor fd = norvi::filter::openStatusMonitorFile(folder, me, "Office");
        ASSERT_TRUE(fd.valid());
        auto r = norvi::filter::accountingRecord(norvi::filter::accountingString(me, "12000000"),
                                                 77, "Office", "Plan", me);
        // The inner block closes the filter's descriptor before the monitor reads.
        ASSERT_TRUE(norvi::writeAll(fd.get(), r.data(), r.size()));
    }
    RecordStream stream(me);
    // readAvailable hands over the pending bytes, and feed parses them into whole records for me.
    RecordStream::Result r = stream.feed(pipe.readAvailable());
    ASSERT_EQ(r.entries.size(), 1u);
    EXPECT_EQ(r.entries[0].jobId, 77);
    EXPECT_EQ(r.entries[0].title, "Plan");

    // Opened again (a restart), the same pipe is taken over.
    AccountingPipe again;
    // A second AccountingPipe finds the existing pipe and still reports Ready.
    EXPECT_EQ(again.open(folder, me, filterUid).state, FileState::Ready);
}

TEST(AccountingPipe, WhatStandsAtTheNameDecides)
{
    std::string me = norvi::userName(::geteuid());
    struct Case
    {
        const char* name;
        bool needsRoot;
        FileState state;
    } cases[] = {
        {"an old regular file of mine is replaced", false, FileState::Ready},
        {"a symbolic link of mine is replaced", false, FileState::Ready},
        {"a hard link of mine is replaced", false, FileState::Ready},
        {"a file of another user is reported", true, FileState::Squatted},
        {"a pipe of another user is reported", true, FileState::Squatted},
    };
    for (const Case& c : cases)
    {
        // Giving the name to another user needs lchown, so these cases run only as root.
        if (c.needsRoot && ::geteuid() != 0)
            continue;
        norvi::test::TempDir dir;
        std::string folder = monitorFolder(dir);
        std::string path = folder + "/" + statusMonitorFileName(me);
        std::string victim = dir.file("victim");
        // The victim's contents must survive every case, which proves that no link was written
        // through.
        norvi::test::writeFile(victim, "precious");
        std::string_view name = c.name;
        int made = 0;
        if (name.find("symbolic") != std::string_view::npos)
            made = ::symlink(victim.c_str(), path.c_str());
        else if (name.find("hard link") != std::string_view::npos)
            made = ::link(victim.c_str(), path.c_str());
        else if (name.find("pipe") != std::string_view::npos)
            made = ::mkfifo(path.c_str(), 0666);
        else
            norvi::test::writeFile(path, "old");
        ASSERT_EQ(made, 0) << c.name;
        if (c.needsRoot)
        {
            // lchown changes the entry itself, even when it is a link.
            ASSERT_EQ(::lchown(path.c_str(), kNobody, kNobody), 0);
        }

        AccountingPipe pipe;
        AccountingFile f = pipe.open(folder, me, ::geteuid());
        EXPECT_EQ(f.state, c.state) << c.name << ": " << f.message;
        EXPECT_EQ(norvi::test::readFile(victim), "precious") << c.name;
        if (c.state == FileState::Squatted)
        {
            EXPECT_EQ(f.owner, "nobody") << c.name;
            EXPECT_NE(f.message.find("belongs to nobody"), std::string::npos) << f.message;
            struct stat st
            {
            };
            ASSERT_EQ(::lstat(path.c_str(), &st), 0);
            // The other user's entry stays in place with its owner.
            EXPECT_EQ(st.st_uid, kNobody) << "left alone: " << c.name;
        }
    }
}

TEST(AccountingPipe, MissingFolderAndUnsafeNames)
{
    norvi::test::TempDir dir;
    AccountingPipe pipe;
    EXPECT_EQ(pipe.open(dir.file("absent"), "ann", ::geteuid()).state, FileState::NoFolder);
    // A user name containing "../" fails instead of leaving the folder.
    EXPECT_EQ(pipe.open(dir.path(), "../ann", ::geteuid()).state, FileState::Failed);
    EXPECT_EQ(statusMonitorFileName("ann", "Office"), "TWKPrint_ann_Office.txt");
    EXPECT_EQ(statusMonitorFileName("ann"), "TWK_ann.txt");
    // A slash in the printer name yields an empty name.
    EXPECT_EQ(statusMonitorFileName("ann", "a/b"), "");
}

// --once without a running monitor only reports what stands at the name: it makes no pipe,
// opens none and changes no mode or access list.
TEST(AccountingPipe, InspectReportsAndMakesNothing)
{
    std::string me = norvi::userName(::geteuid());
    struct Case
    {
        const char* name;
        const char* made; // what stands at the name: "", "pipe", "file"; "no folder"
        bool needsRoot;   // the name belongs to another user
        FileState state;
        const char* says; // in the message
    } cases[] = {
        {"nothing there", "", false, FileState::Absent, "no status monitor runs"},
        {"a pipe left behind", "pipe", false, FileState::Idle, "no status monitor runs to read"},
        {"a regular file of mine", "file", false, FileState::Failed, "is not the status monitor"},
        {"another user's pipe", "pipe", true, FileState::Squatted, "belongs to nobody"},
        {"no folder", "no folder", false, FileState::NoFolder, "is missing"},
    };
    for (const Case& c : cases)
    {
        if (c.needsRoot && ::geteuid() != 0)
            continue;
        norvi::test::TempDir dir;
        std::string folder = monitorFolder(dir);
        std::string path = folder + "/" + statusMonitorFileName(me);
        std::string_view made = c.made;
        int madeStatus = 0;
        if (made == "pipe")
            madeStatus = ::mkfifo(path.c_str(), 0640);
        else if (made == "file")
            norvi::test::writeFile(path, "old");
        else if (made == "no folder")
            madeStatus = ::rmdir(folder.c_str());
        // lchown runs only once the entry exists.
        if (madeStatus == 0 && c.needsRoot)
            madeStatus = ::lchown(path.c_str(), kNobody, kNobody);
        ASSERT_EQ(madeStatus, 0) << c.name;
        struct stat before
        {
        };
        // Whether an entry existed is recorded first, so the check afterwards can prove nothing
        // was made or removed.
        bool existed = ::lstat(path.c_str(), &before) == 0;

        // inspect is static and needs no open pipe.
        AccountingFile f = AccountingPipe::inspect(folder, me);
        EXPECT_EQ(f.state, c.state) << c.name << ": " << f.message;
        EXPECT_NE(f.message.find(c.says), std::string::npos) << c.name << ": " << f.message;
        EXPECT_EQ(f.path, path) << c.name;

        // Nothing made or changed.
        struct stat after
        {
        };
        EXPECT_EQ(::lstat(path.c_str(), &after) == 0, existed) << c.name;
        if (existed)
        {
            EXPECT_EQ(after.st_mode, before.st_mode) << c.name;
            // ctime changes with any chmod, chown or ACL change, so an equal ctime shows none
            // happened.
            EXPECT_EQ(after.st_ctime, before.st_ctime) << c.name;
            // A failing getxattr shows that no access ACL was added.
            EXPECT_LT(::getxattr(path.c_str(), "system.posix_acl_access", nullptr, 0), 0)
                << c.name << ": no access list given";
        }
        if (made == "no folder")
        {
            EXPECT_NE(::access(folder.c_str(), F_OK), 0) << "the folder is not made";
        }
    }
    // An unsafe user name gives Failed even though the folder is missing.
    EXPECT_EQ(AccountingPipe::inspect("/nonexistent", "../ann").state, FileState::Failed);
}

TEST(AccountingPipe, FilterUserFromCupsFilesConf)
{
    norvi::test::TempDir dir;
    std::string conf = dir.file("cups-files.conf");
    norvi::test::writeFile(conf, "# comment\nUser nobody\nGroup lp\n");
    ::setenv("NORVI_CUPS_FILES_CONF", conf.c_str(), 1);
    uid_t uid = 0;
    std::string name;
    // filterUserId reads the User line from the file named by NORVI_CUPS_FILES_CONF, skipping the
    // comment line, and resolves it to a uid and name.
    EXPECT_TRUE(filterUserId(uid, &name));
    EXPECT_EQ(name, "nobody");
    EXPECT_EQ(uid, kNobody);
    norvi::test::writeFile(conf, "User no-such-user-here\n");
    // A user that does not exist makes filterUserId return false.
    EXPECT_FALSE(filterUserId(uid, &name));
    ::unsetenv("NORVI_CUPS_FILES_CONF");
}

} // namespace
