// The child-process runner: descriptor map, environment, exit kinds, the bounded wait and
// the owner's clean-up, with /bin/sh as the child.
#include "platform/ChildProcess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "platform/FileUtil.h"
#include "tests/support/ScopedEnv.h"

namespace
{

using norvi::ChildExit;
using norvi::ChildProcess;
using norvi::ChildSpec;
using norvi::kStatusOk;

ChildSpec
shell(const std::string& script)
{
    return {"/bin/sh", {"sh", "-c", script}, std::nullopt, {}};
}

// Everything a child writes on its standard output (the pipe's write end is the child's only).
std::string
outputOf(ChildSpec spec, ChildExit* how = nullptr)
{
    int fds[2];
    // O_CLOEXEC keeps both ends from leaking into the child through exec, so the write end reaches
    // the child only through the descriptor map.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return "(no pipe)";
    norvi::FileDescriptor readEnd(fds[0]), writeEnd(fds[1]);
    // The stdout mapping goes first, so later actions in the spec already see the pipe. In the
    // descriptor test, {STDERR_FILENO, STDOUT_FILENO} then copies the pipe onto standard error
    // rather than the test's own output.
    spec.descriptors.insert(spec.descriptors.begin(), {STDOUT_FILENO, writeEnd.get()});
    ChildProcess child;
    if (child.start(spec) != kStatusOk)
        return "(not started)";
    // The parent's copy of the write end must be closed after start. Otherwise the read loop below
    // never sees end of file, because a writer would still be open.
    writeEnd.reset();
    std::string out;
    char buf[256];
    ssize_t n;
    // Reads until end of file, which comes once every copy of the write end has closed. That
    // normally means the child has exited; the bounded wait comes after.
    while ((n = ::read(readEnd.get(), buf, sizeof buf)) > 0)
        out.append(buf, static_cast<std::size_t>(n));
    ChildExit ended;
    EXPECT_EQ(child.waitFor(std::chrono::seconds(10), &ended), kStatusOk);
    if (how)
        *how = ended;
    return out;
}

TEST(ChildProcessTest, ExitKinds)
{
    struct Case
    {
        const char* name;
        const char* script;
        std::chrono::milliseconds limit;
        ChildExit::Kind kind;
        int code;
    } cases[] = {
        {"success", "exit 0", std::chrono::seconds(10), ChildExit::Kind::kExited, 0},
        {"failure", "exit 3", std::chrono::seconds(10), ChildExit::Kind::kExited, 3},
        {"signal", "kill -TERM $$", std::chrono::seconds(10), ChildExit::Kind::kSignalled, SIGTERM},
        {"still running at the deadline", "exec sleep 30", std::chrono::milliseconds(100),
         ChildExit::Kind::kTimedOut, 0},
    };
    for (const Case& c : cases)
    {
        ChildProcess child;
        ASSERT_EQ(child.start(shell(c.script)), kStatusOk) << c.name;
        // The pid is kept before waiting because pid() returns -1 once the child is reaped.
        pid_t pid = child.pid();
        ChildExit how;
        // waitFor returns kStatusOk even when the deadline passes; the outcome is in how.kind. For
        // the timed-out case the checks below still expect no process left, so the child must be
        // ended and reaped.
        ASSERT_EQ(child.waitFor(c.limit, &how), kStatusOk) << c.name;
        EXPECT_EQ(how.kind, c.kind) << c.name;
        EXPECT_EQ(how.code, c.code) << c.name;
        EXPECT_EQ(child.pid(), -1) << c.name << ": reaped, so no longer owned";
        // Signal 0 only tests whether the pid exists; it fails once the child has been reaped.
        EXPECT_NE(::kill(pid, 0), 0) << c.name << ": no zombie left";
    }
}

TEST(ChildProcessTest, DescriptorMapAndEnvironment)
{
    // Standard input from /dev/null, standard error into standard output.
    ChildSpec spec = shell("cat; echo err >&2; echo \"[$NORVI_CHILD_TEST]\"");
    // An entry with source -1 opens the given path with the given flags; a two-field entry copies
    // one descriptor onto another. cat reads the empty /dev/null, so only the two echo lines reach
    // the pipe.
    spec.descriptors = {{STDIN_FILENO, -1, "/dev/null", O_RDONLY}, {STDERR_FILENO, STDOUT_FILENO}};
    norvi::test::ScopedEnv inherited("NORVI_CHILD_TEST", "inherited");
    ChildExit how;
    EXPECT_EQ(outputOf(spec, &how), "err\n[inherited]\n");
    EXPECT_TRUE(how.succeeded());

    // With the environment replaced, the child sees the new value and not the one set above.
    spec.environment = norvi::environmentWith({"NORVI_CHILD_TEST=replaced"});
    EXPECT_EQ(outputOf(spec), "err\n[replaced]\n");
    // An empty vector (as opposed to nullopt) starts the child with no variables at all, so the
    // expansion is empty and prints "[]".
    spec.environment = std::vector<std::string>{};
    EXPECT_EQ(outputOf(spec), "err\n[]\n");
}

TEST(ChildProcessTest, StartFailuresAreReported)
{
    ChildProcess child;
    // errno is cleared first so the ENOENT check proves that start set it.
    errno = 0;
    EXPECT_EQ(child.start({"/nonexistent/program", {"program"}, std::nullopt, {}}),
              norvi::kStatusFailed);
    EXPECT_EQ(errno, ENOENT);

    ChildSpec badAction = shell("exit 0");
    // A target of -1 is a failed descriptor action (kStatusFailed); an empty argument list below
    // is bad input instead.
    badAction.descriptors = {{-1, STDOUT_FILENO}};
    EXPECT_EQ(child.start(badAction), norvi::kStatusFailed);
    EXPECT_EQ(child.start({"/bin/sh", {}, std::nullopt, {}}), norvi::kStatusBadInput);
    EXPECT_EQ(child.pid(), -1);
    // With no child owned, waitFor refuses with kStatusBadInput.
    EXPECT_EQ(child.waitFor(std::chrono::milliseconds(1), nullptr), norvi::kStatusBadInput);
}

TEST(ChildProcessTest, OwnerKillsAndReapsARunningChild)
{
    pid_t pid = -1;
    {
        ChildProcess child;
        ASSERT_EQ(child.start(shell("exec sleep 30")), kStatusOk);
        pid = child.pid();
        // Moving hands the pid over, so only `moved` kills and reaps the child at the end of the
        // block.
        ChildProcess moved = std::move(child);
        EXPECT_EQ(child.pid(), -1);
        EXPECT_EQ(moved.pid(), pid);
    }
    // Both objects are gone here; the owner's destructor has killed the sleeping child and reaped
    // it.
    EXPECT_NE(::kill(pid, 0), 0);
}

} // namespace
