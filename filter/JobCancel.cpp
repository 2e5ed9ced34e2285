// A cancelled job leaves nothing behind: temporary files removed and child processes stopped
// when SIGTERM, SIGINT or SIGPIPE ends the filter.
#include "filter/JobCancel.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace norvi::filter
{

namespace
{

//
// The registry the handler reads.  A slot's data is written before its flag
// is set and the flag cleared before the data goes, with a signal fence
// between, so the handler never sees half a path or a stale process id.
//
char gFiles[kMaxCancelFiles][PATH_MAX];
volatile sig_atomic_t gFileUsed[kMaxCancelFiles];
volatile sig_atomic_t gFileIsFolder[kMaxCancelFiles];
volatile sig_atomic_t gChildren[kMaxCancelChildren]; // process ids, 0 for a free slot

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGPIPE};

// Set once the handlers are installed.  Until then nothing is registered: a process that
// runs the filter in several threads at once (the Printer Application) never installs them,
// so its threads never share a slot, and nothing would read the registry anyway.
std::atomic<bool> gHandlersInstalled{false};

void
writeText(const char* text)
{
    ssize_t ignored = ::write(STDERR_FILENO, text, std::strlen(text));
    (void)ignored;
}

// Remove a folder with the files in it, using only system calls.  Entries
// are read again from the start after each pass of removals, as removing
// while reading may skip some; a bounded number of passes.
void
removeFolder(const char* path)
{
    int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0)
    {
        alignas(dirent64) char entries[4096];
        for (int pass = 0; pass < 64; pass++)
        {
            ::lseek(fd, 0, SEEK_SET);
            bool removed = false;
            ssize_t n;
            while ((n = ::getdents64(fd, entries, sizeof entries)) > 0)
                for (ssize_t at = 0; at < n;)
                {
                    const auto* e = reinterpret_cast<const dirent64*>(entries + at);
                    at += e->d_reclen;
                    const char* name = e->d_name;
                    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
                        continue;
                    if (::unlinkat(fd, name, 0) == 0 || ::unlinkat(fd, name, AT_REMOVEDIR) == 0)
                        removed = true;
                }
            if (!removed)
                break;
        }
        ::close(fd);
    }
    ::rmdir(path);
}

// Whether every registered child has been reaped (or was not ours to reap).
bool
reapChildren()
{
    bool all = true;
    for (int i = 0; i < kMaxCancelChildren; i++)
    {
        pid_t pid = gChildren[i];
        if (pid <= 0)
            continue;
        pid_t r = ::waitpid(pid, nullptr, WNOHANG);
        if (r == pid || (r < 0 && errno != EINTR))
            gChildren[i] = 0;
        else
            all = false;
    }
    return all;
}

extern "C" void
onCancelSignal(int signalNumber)
{
    int savedErrno = errno;

    // Children first get the chance to stop their own children; their
    // temporary files go once they are gone, so none is made afterwards.
    for (int i = 0; i < kMaxCancelChildren; i++)
        if (gChildren[i] > 0)
            ::kill(gChildren[i], SIGTERM);
    timespec step{0, 10'000'000};
    for (int waited = 0; !reapChildren() && waited < kCancelGraceMs; waited += 10)
        ::nanosleep(&step, nullptr);
    for (int i = 0; i < kMaxCancelChildren; i++)
        if (gChildren[i] > 0)
        {
            ::kill(gChildren[i], SIGKILL);
            ::waitpid(gChildren[i], nullptr, 0);
        }

    for (int i = 0; i < kMaxCancelFiles; i++)
        if (gFileUsed[i] && gFileIsFolder[i])
            removeFolder(gFiles[i]);
        else if (gFileUsed[i])
            ::unlink(gFiles[i]);

    if (signalNumber == SIGPIPE)
        writeText("ERROR: the output was closed before the job was written\n");
    errno = savedErrno;
    ::_exit(signalNumber == SIGPIPE ? kOutputClosedExitStatus : kCancelledExitStatus);
}

} // namespace

void
installCancelHandlers()
{
    struct sigaction action
    {
    };
    action.sa_handler = onCancelSignal;
    sigemptyset(&action.sa_mask);
    for (int s : kSignals)
        sigaddset(&action.sa_mask, s); // one clean-up at a time
    gHandlersInstalled.store(true);
    for (int s : kSignals)
        ::sigaction(s, &action, nullptr);
}

void
restoreDefaultSignals()
{
    for (int s : kSignals)
        ::signal(s, SIG_DFL);
}

RemoveOnCancel::RemoveOnCancel(const std::string& path, CancelRemoval what)
{
    if (!gHandlersInstalled.load() || path.empty() || path.size() >= PATH_MAX)
        return;
    for (int i = 0; i < kMaxCancelFiles; i++)
        if (!gFileUsed[i])
        {
            std::memcpy(gFiles[i], path.c_str(), path.size() + 1);
            gFileIsFolder[i] = what == CancelRemoval::kFolder;
            std::atomic_signal_fence(std::memory_order_seq_cst);
            gFileUsed[i] = 1;
            slot_ = i;
            return;
        }
}

RemoveOnCancel::~RemoveOnCancel()
{
    if (slot_ >= 0)
        gFileUsed[slot_] = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

StopOnCancel::StopOnCancel(pid_t pid)
{
    if (!gHandlersInstalled.load() || pid <= 0)
        return;
    for (int i = 0; i < kMaxCancelChildren; i++)
        if (gChildren[i] == 0)
        {
            gChildren[i] = pid;
            slot_ = i;
            return;
        }
}

StopOnCancel::~StopOnCancel()
{
    if (slot_ >= 0)
        gChildren[slot_] = 0;
}

} // namespace norvi::filter
