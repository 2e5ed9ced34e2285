// A cancelled job leaves nothing behind: temporary files removed and child processes stopped
// when SIGTERM, SIGINT or SIGPIPE ends the filter.
#pragma once

#include <sys/types.h>

#include <string>

namespace norvi::filter
{

// Exit status after each signal.  SIGTERM (the spooler cancels or holds the
// job) and SIGINT end a job that was not wanted any more, which is no failure
// of the filter; SIGPIPE means whoever read the output went away before the
// job was written, which is one ("ERROR: " on standard error, exit 1).
inline constexpr int kCancelledExitStatus = 0;
inline constexpr int kOutputClosedExitStatus = 1;

// At most this many temporary files and children are registered at once.
inline constexpr int kMaxCancelFiles = 4;
inline constexpr int kMaxCancelChildren = 4;

// How long stopped children have between SIGTERM (so a converter can stop its
// own children) and SIGKILL, milliseconds.
inline constexpr int kCancelGraceMs = 500;

//
// 'installCancelHandlers()' - Catch SIGTERM, SIGINT and SIGPIPE.  The handler
// stops every registered child (SIGTERM, then SIGKILL after kCancelGraceMs,
// each reaped), then removes every registered temporary file and folder, and
// ends the process with the status above; everything it does is
// async-signal-safe.
//
void installCancelHandlers();

//
// 'restoreDefaultSignals()' - Put the three signals back to their default
// actions, for a forked child that must not run the parent's clean-up.
//
void restoreDefaultSignals();

// What the handler removes for a registered path.
enum class CancelRemoval
{
    kFile,   // the file
    kFolder, // the folder and the files in it (a converter's own temporary files)
};

//
// 'RemoveOnCancel' - Registers a temporary file or folder for the handler
// while it lives.  Registration fails quietly when every slot is taken or the
// path is too long; the file is then only removed by its owner.  Nothing is
// registered before installCancelHandlers has run (nor by StopOnCancel): a
// process that runs the filter in several threads never installs them.
//
class RemoveOnCancel
{
  public:
    explicit RemoveOnCancel(const std::string& path, CancelRemoval what = CancelRemoval::kFile);
    RemoveOnCancel(const RemoveOnCancel&) = delete;
    RemoveOnCancel& operator=(const RemoveOnCancel&) = delete;
    ~RemoveOnCancel();

  private:
    int slot_ = -1;
};

//
// 'StopOnCancel' - Registers a child process for the handler while it lives;
// end its life once the child is reaped, so a reused process id is never hit.
//
class StopOnCancel
{
  public:
    explicit StopOnCancel(pid_t pid);
    StopOnCancel(const StopOnCancel&) = delete;
    StopOnCancel& operator=(const StopOnCancel&) = delete;
    ~StopOnCancel();

  private:
    int slot_ = -1;
};

} // namespace norvi::filter
