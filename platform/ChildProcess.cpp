// Child processes: started with a descriptor map and an environment, waited for within a
// bound, stopped by their process id.
#include "platform/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "platform/FileUtil.h"

// The process's own environment, used when a spec brings none.
extern char** environ;

namespace norvi
{

namespace
{

//
// 'SpawnActions' - posix_spawn file actions, destroyed once.
//
class SpawnActions
{
  public:
    // ok_ records whether init succeeded, so the destructor destroys only what was set up and
    // add() refuses to work on a failed object.
    SpawnActions() { ok_ = ::posix_spawn_file_actions_init(&actions_) == 0; }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    ~SpawnActions()
    {
        if (ok_)
            ::posix_spawn_file_actions_destroy(&actions_);
    }

    // Add the map's actions; false when one of them cannot be added.
    bool
    add(const std::vector<ChildDescriptor>& descriptors)
    {
        if (!ok_)
            return false;
        for (const ChildDescriptor& d : descriptors)
        {
            // One negative child descriptor refuses the whole map.
            if (d.childFd < 0)
                return false;
            // A parent descriptor is duplicated onto childFd; without one the path is opened there
            // with openFlags. The actions run in the child in map order.
            int rc = d.parentFd >= 0
                         ? ::posix_spawn_file_actions_adddup2(&actions_, d.parentFd, d.childFd)
                         : ::posix_spawn_file_actions_addopen(&actions_, d.childFd, d.path.c_str(),
                                                              d.openFlags, 0);
            if (rc != 0)
                return false;
        }
        return true;
    }

    posix_spawn_file_actions_t*
    get()
    {
        return &actions_;
    }

  private:
    posix_spawn_file_actions_t actions_{};
    bool ok_ = false;
};

// Pointers to the strings, ended by a null pointer, as exec wants them.
std::vector<char*>
pointerVector(const std::vector<std::string>& strings)
{
    std::vector<char*> out;
    out.reserve(strings.size() + 1);
    for (const std::string& s : strings)
        out.push_back(const_cast<char*>(s.c_str()));
    out.push_back(nullptr);
    return out;
}

ChildExit
exitFromStatus(int status)
{
    if (WIFEXITED(status))
        return {ChildExit::Kind::kExited, WEXITSTATUS(status)};
    if (WIFSIGNALED(status))
        return {ChildExit::Kind::kSignalled, WTERMSIG(status)};
    // Any other status, such as a stopped child, is reported as lost.
    return {ChildExit::Kind::kStatusLost, 0};
}

// Reap pid, blocking; false when waiting fails for another reason than ECHILD.
bool
reapBlocking(pid_t pid, int& status, bool& lost)
{
    lost = false;
    // EINTR retries; ECHILD means the child was already reaped elsewhere, which counts as success
    // with lost set; any other error returns false.
    while (::waitpid(pid, &status, 0) < 0)
    {
        if (errno == EINTR)
            continue;
        lost = errno == ECHILD;
        return lost;
    }
    return true;
}

} // namespace

ChildProcess::ChildProcess(ChildProcess&& other) noexcept : pid_(other.pid_)
{
    // The source gives up the pid, so its destructor kills nothing.
    other.pid_ = -1;
}

ChildProcess&
ChildProcess::operator=(ChildProcess&& other) noexcept
{
    if (this != &other)
    {
        // A child this object still holds is killed and reaped before the other's pid is taken.
        reset();
        pid_ = other.pid_;
        other.pid_ = -1;
    }
    return *this;
}

ChildProcess::~ChildProcess()
{
    reset();
}

void
ChildProcess::reset() noexcept
{
    // Without a child there is nothing to do; otherwise the child gets SIGKILL and is waited for
    // without bound, so no zombie is left.
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    bool lost = false;
    (void)reapBlocking(pid_, status, lost);
    pid_ = -1;
}

Status
ChildProcess::start(const ChildSpec& spec)
{
    // One child per object; arguments must hold at least argv[0].
    if (pid_ > 0 || spec.program.empty() || spec.arguments.empty())
        return kStatusBadInput;
    SpawnActions actions;
    if (!actions.add(spec.descriptors))
    {
        errno = EINVAL;
        return kStatusFailed;
    }
    std::vector<char*> argv = pointerVector(spec.arguments);
    std::vector<char*> envp;
    if (spec.environment)
        envp = pointerVector(*spec.environment);
    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, spec.program.c_str(), actions.get(), nullptr, argv.data(),
                           spec.environment ? envp.data() : environ);
    // posix_spawn returns its error instead of setting errno, so it is copied to errno here.
    if (rc != 0)
    {
        errno = rc;
        return kStatusFailed;
    }
    pid_ = pid;
    return kStatusOk;
}

Status
ChildProcess::adopt(pid_t pid)
{
    if (pid_ > 0 || pid <= 0)
        return kStatusBadInput;
    pid_ = pid;
    return kStatusOk;
}

Status
ChildProcess::waitUntil(std::chrono::steady_clock::time_point deadline, ChildExit* how)
{
    if (pid_ <= 0)
        return kStatusBadInput;

    // Poll without blocking, at growing intervals (from half a millisecond,
    // so a quick child costs little, to 50 ms, so a slow one costs no CPU).
    auto pause = std::chrono::microseconds(500);
    int status = 0;
    for (;;)
    {
        // WNOHANG returns 0 while the child still runs.
        pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_)
        {
            pid_ = -1;
            if (how)
                *how = exitFromStatus(status);
            return kStatusOk;
        }
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
        {
            // ECHILD, the child already reaped elsewhere, is success with kStatusLost; any other
            // error fails. Either way the pid is dropped.
            bool lost = errno == ECHILD;
            pid_ = -1;
            if (how)
                *how = {ChildExit::Kind::kStatusLost, 0};
            return lost ? kStatusOk : kStatusFailed;
        }
        auto now = std::chrono::steady_clock::now();
        // At the deadline the child is killed and reaped with a blocking wait, which SIGKILL keeps
        // short.
        if (now >= deadline)
        {
            ::kill(pid_, SIGKILL);
            bool lost = false;
            bool reaped = reapBlocking(pid_, status, lost);
            pid_ = -1;
            if (how)
                *how = {ChildExit::Kind::kTimedOut, 0};
            return reaped ? kStatusOk : kStatusFailed;
        }
        // The sleep never passes the deadline; pauses run 0.5, 1, 2, 4 up to 32 ms, then 50 ms
        // each.
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::microseconds(50000));
    }
}

Status
ChildProcess::waitFor(std::chrono::milliseconds timeout, ChildExit* how)
{
    return waitUntil(std::chrono::steady_clock::now() + timeout, how);
}

Status
ChildProcess::waitForExit(ChildExit* how)
{
    if (pid_ <= 0)
        return kStatusBadInput;
    int status = 0;
    bool lost = false;
    // Blocks without bound; the pid is dropped even when waiting fails.
    bool reaped = reapBlocking(pid_, status, lost);
    pid_ = -1;
    if (how)
        *how = lost ? ChildExit{ChildExit::Kind::kStatusLost, 0} : exitFromStatus(status);
    return reaped ? kStatusOk : kStatusFailed;
}

void
ChildProcess::signal(int signalNumber) const noexcept
{
    if (pid_ > 0)
        ::kill(pid_, signalNumber);
}

Status
startDetached(const ChildSpec& spec, pid_t* pid)
{
    if (spec.program.empty() || spec.arguments.empty())
        return kStatusBadInput;
    std::vector<char*> argv = pointerVector(spec.arguments);
    std::vector<char*> envp;
    if (spec.environment)
        envp = pointerVector(*spec.environment);
    char** env = spec.environment ? envp.data() : environ;
    const char* program = spec.program.c_str();
    // The grandchild's pid comes back through a pipe that the exec closes.
    int fds[2];
    // O_CLOEXEC closes the write end in the grandchild at exec, so the started program never holds
    // the pipe open.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return kStatusFailed;
    FileDescriptor readEnd(fds[0]);
    FileDescriptor writeEnd(fds[1]);

    // A child starts the program as a grandchild and exits at once, so the
    // grandchild is adopted by init.  Only async-signal-safe calls run
    // between fork and exec.
    pid_t child = ::fork();
    if (child < 0)
        return kStatusFailed;
    if (child == 0)
    {
        pid_t grandchild = ::fork();
        // The grandchild starts its own session, leaving the caller's terminal and process group,
        // and exits with 127 when execve fails.
        if (grandchild == 0)
        {
            ::setsid();
            ::execve(program, argv.data(), env);
            ::_exit(127);
        }
        // A failed write is not checked; the parent then sees a short read and reports pid -1.
        // Exit status 1 tells the parent the second fork failed.
        if (grandchild > 0)
            (void)!::write(fds[1], &grandchild, sizeof grandchild);
        ::_exit(grandchild < 0 ? 1 : 0);
    }
    // The parent closes its own write end first, or the read below would block forever when the
    // child exits without writing.
    writeEnd.reset();
    pid_t started = -1;
    ssize_t n;
    do
        n = ::read(readEnd.get(), &started, sizeof started);
    while (n < 0 && errno == EINTR);
    int status = 0;
    bool lost = false;
    // The intermediate child is reaped at once so it leaves no zombie; ECHILD counts as success.
    if (!reapBlocking(child, status, lost))
        return kStatusFailed;
    if (!lost && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
        return kStatusFailed;
    // A short read leaves pid -1 while the status is still kStatusOk.
    if (pid)
        *pid = n == static_cast<ssize_t>(sizeof started) ? started : -1;
    return kStatusOk;
}

std::vector<std::string>
environmentWith(const std::vector<std::string>& overrides)
{
    // An entry without '=' is named by its whole text.
    auto nameOf = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> out;
    for (char** e = environ; e && *e; e++)
    {
        std::string_view entry = *e;
        // An override replaces every inherited entry of the same name; overrides go last in their
        // own order, so "PATH=/bin" drops the inherited PATH.
        bool replaced = std::any_of(overrides.begin(), overrides.end(), [&](const std::string& o) {
            return nameOf(o) == nameOf(entry);
        });
        if (!replaced)
            out.emplace_back(entry);
    }
    out.insert(out.end(), overrides.begin(), overrides.end());
    return out;
}

} // namespace norvi
