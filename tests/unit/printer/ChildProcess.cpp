// A helper process for the printer tests (fake printer, SNMP agent): started, read from, stopped by
// its PID.
#include "tests/unit/printer/ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace norvi::test
{

// The pipe is close-on-exec, and its write end becomes the child's standard output through the
// ChildSpec; the parent keeps only the read end in out_. Returns false on empty argv, pipe failure
// or failed start.
bool
ChildProcess::start(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv)
{
    int fds[2];
    if (argv.empty() || ::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    FileDescriptor readEnd(fds[0]), writeEnd(fds[1]);
    norvi::ChildSpec spec{
        argv[0], argv, norvi::environmentWith(extraEnv), {{STDOUT_FILENO, writeEnd.get()}}};
    if (child_.start(spec) != norvi::kStatusOk)
        return false;
    out_ = std::move(readEnd);
    return true;
}

std::string
ChildProcess::readLine(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;)
    {
        // Buffered lines are returned before any new read, so one read holding several lines
        // serves several calls.
        if (auto nl = pending_.find('\n'); nl != std::string::npos)
        {
            std::string line = pending_.substr(0, nl);
            pending_.erase(0, nl + 1);
            return line;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (!out_.valid() || left.count() <= 0)
            return {};
        pollfd pfd{out_.get(), POLLIN, 0};
        // A poll that times out or is interrupted loops back, and the deadline check above then
        // ends the wait.
        if (::poll(&pfd, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char buf[512];
        ssize_t n = ::read(out_.get(), buf, sizeof buf);
        // End of output or a read error returns empty, like a time-out.
        if (n <= 0)
            return {};
        pending_.append(buf, static_cast<std::size_t>(n));
    }
}

void
ChildProcess::stop()
{
    // Asked to end, then killed after two seconds.
    if (child_.pid() > 0)
    {
        child_.signal(SIGTERM);
        (void)child_.waitFor(std::chrono::seconds(2), nullptr);
    }
    // The read end is closed after the child was signalled and waited for.
    out_.reset();
}

double
elapsedSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace norvi::test
