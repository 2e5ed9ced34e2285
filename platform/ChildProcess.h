// Child processes: started with a descriptor map and an environment, waited for within a
// bound, stopped by their process id.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <fcntl.h>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Status.h"

namespace norvi
{

// One descriptor of the child: a descriptor of this process given to it, or a
// file the child opens (for example "/dev/null").
struct ChildDescriptor
{
    int childFd = -1;               // number of the descriptor in the child (0, 1, 2, ...)
    int parentFd = -1;              // this process's descriptor to duplicate, or -1
    std::string path = "/dev/null"; // opened in the child when parentFd is -1
    int openFlags = O_RDONLY;       // flags for opening path
};

// What to start.
struct ChildSpec
{
    std::string program;                                 // path of the executable
    std::vector<std::string> arguments;                  // the argument vector, its [0] included
    std::optional<std::vector<std::string>> environment; // "NAME=value" entries; none: ours
    std::vector<ChildDescriptor> descriptors;            // applied in order
};

// How a child ended.
struct ChildExit
{
    enum class Kind
    {
        kExited,     // ran to its end; code is its exit status
        kSignalled,  // ended by a signal; code is the signal number
        kTimedOut,   // still running at the deadline, so killed and reaped; code is 0
        kStatusLost, // reaped by someone else (SIGCHLD ignored); code is 0
    };
    Kind kind = Kind::kStatusLost;
    int code = 0;

    bool
    succeeded() const
    {
        return kind == Kind::kExited && code == 0;
    }
};

//
// 'ChildProcess' - One started program, owned until it is reaped.  A child
// still running when its owner goes is killed (SIGKILL) and reaped, so no
// zombie is left behind.  Move-only.
//
class ChildProcess
{
  public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ~ChildProcess();

    //
    // 'start()' - Start spec.program with posix_spawn.  Every file action is
    // checked.  Descriptors of this process not named in the map reach the
    // child unless they are close-on-exec.
    //
    // Returns 0, kStatusBadInput for an empty program or argument vector or
    // when a child is already owned, else kStatusFailed with errno saying why.
    //
    [[nodiscard]] Status start(const ChildSpec& spec);

    //
    // 'adopt()' - Own a child this process forked itself (code run in the
    // child, no program started), so that it is waited for, bounded and
    // killed like a started one.
    //
    // Returns 0, or kStatusBadInput for a pid below 1 or when a child is
    // already owned.
    //
    [[nodiscard]] Status adopt(pid_t pid);

    // The child's process id while it is owned and not reaped, else -1.  A
    // signal handler may send it a signal (kill is async-signal-safe).
    pid_t
    pid() const
    {
        return pid_;
    }

    //
    // 'waitUntil()' - Wait for the child to end, at most until deadline; a
    // child still running then is killed (SIGKILL) and reaped.  The child is
    // no longer owned afterwards.
    //
    // Returns 0 with *how filled in, kStatusBadInput when no child is owned,
    // kStatusFailed when waiting fails.
    //
    [[nodiscard]] Status waitUntil(std::chrono::steady_clock::time_point deadline, ChildExit* how);
    [[nodiscard]] Status waitFor(std::chrono::milliseconds timeout, ChildExit* how);

    //
    // 'waitForExit()' - Wait for the child to end, however long it takes.
    //
    [[nodiscard]] Status waitForExit(ChildExit* how);

    //
    // 'signal()' - Send signalNumber to the child while it is owned.
    //
    void signal(int signalNumber) const noexcept;

  private:
    void reset() noexcept;

    pid_t pid_ = -1; // the owned child, or -1
};

//
// 'startDetached()' - Start spec.program in a session of its own, detached
// from this process: nothing is left to reap and it outlives this process.
// The descriptor map is not applied (the child inherits ours, close-on-exec
// ones excepted).
//
// Returns 0 once the program was started (not that it succeeded), with its
// process id in *pid when asked, else kStatusBadInput or kStatusFailed.
//
[[nodiscard]] Status startDetached(const ChildSpec& spec, pid_t* pid = nullptr);

//
// 'environmentWith()' - This process's environment, with each "NAME=value"
// of overrides in place of any entry of that name.
//
std::vector<std::string> environmentWith(const std::vector<std::string>& overrides);

} // namespace norvi
