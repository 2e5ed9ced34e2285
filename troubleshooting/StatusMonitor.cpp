// The status monitor's preferences, launcher, window program and the support centre.
#include "troubleshooting/StatusMonitor.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/FileUtil.h"
#include "platform/LoginItems.h"
#include "platform/Notifications.h"
#include "platform/Paths.h"
#include "platform/Preferences.h"
#include "platform/SystemServices.h"
#include "troubleshooting/PrinterQueries.h"

extern char** environ;

namespace norvi::troubleshooting
{

namespace
{

bool
readFlag(const char* key, bool fallback)
{
    std::optional<plist::Value> v = prefs::copyValue(key, kPreferenceDomain);
    if (!v)
        return fallback;
    if (std::optional<bool> b = v->asBoolean())
        return *b;
    if (std::optional<std::int64_t> n = v->asInteger())
        return *n != 0;
    return fallback;
}

void
writeFlag(const char* key, bool value)
{
    prefs::setValue(key, plist::Value::int32(value ? 1 : 0), kPreferenceDomain);
}

bool
isProgram(const std::string& path)
{
    return !path.empty() && ::access(path.c_str(), X_OK) == 0;
}

//
// 'spawnDetached()' - Start argv in a session of its own, as a grandchild
// that init reaps, and report its process id through a pipe.
//
Status
spawnDetached(const std::vector<std::string>& args, pid_t* pid)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return kStatusFailed;
    FileDescriptor readEnd(fds[0]);
    FileDescriptor writeEnd(fds[1]);

    pid_t child = ::fork();
    if (child < 0)
        return kStatusFailed;
    if (child == 0)
    {
        // Only async-signal-safe calls from here on.
        pid_t grandchild = ::fork();
        if (grandchild == 0)
        {
            ::setsid();
            int devnull = ::open("/dev/null", O_RDWR);
            if (devnull >= 0)
            {
                ::dup2(devnull, 0);
                ::dup2(devnull, 1);
            }
            ::execve(argv[0], argv.data(), environ);
            ::_exit(127);
        }
        if (grandchild > 0)
            (void)!::write(fds[1], &grandchild, sizeof grandchild);
        ::_exit(grandchild < 0 ? 1 : 0);
    }
    writeEnd.reset();
    pid_t started = -1;
    ssize_t n;
    do
        n = ::read(readEnd.get(), &started, sizeof started);
    while (n < 0 && errno == EINTR);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR)
    {
    }
    if (n != static_cast<ssize_t>(sizeof started) || started <= 0)
        return kStatusFailed;
    if (pid)
        *pid = started;
    return kStatusOk;
}

} // namespace

StatusMonitorSettings
readStatusMonitorSettings()
{
    StatusMonitorSettings s;
    s.enabled = readFlag(kEnabledKey, s.enabled);
    s.detailedErrors = readFlag(kDetailedErrorsKey, s.detailedErrors);
    s.jobCompletion = readFlag(kJobCompletionKey, s.jobCompletion);
    return s;
}

Status
writeStatusMonitorSettings(const StatusMonitorSettings& settings)
{
    writeFlag(kEnabledKey, settings.enabled);
    writeFlag(kJobCompletionKey, settings.jobCompletion);
    writeFlag(kDetailedErrorsKey, settings.detailedErrors);
    return prefs::synchronize(kPreferenceDomain);
}

std::string
programName(std::string_view programPath)
{
    std::size_t slash = programPath.rfind('/');
    return std::string(slash == std::string_view::npos ? programPath
                                                       : programPath.substr(slash + 1));
}

Status
RemoveLauncherStartupEntry()
{
    Status st = removeLoginItem(paths::path(paths::PathId::StatusMonitorLauncher));
    return st == kStatusNotFound ? kStatusOk : st;
}

Status
startLauncher(pid_t* pid)
{
    std::string launcher = paths::path(paths::PathId::StatusMonitorLauncher);
    if (!isProgram(launcher))
        return kStatusNotFound;
    return spawnDetached({launcher}, pid);
}

std::vector<pid_t>
stopLaunchers()
{
    std::vector<pid_t> stopped;
    const std::string name = programName(paths::path(paths::PathId::StatusMonitorLauncher));
    if (name.empty())
        return stopped;
    for (const ProcessInfo& p : listProcesses())
        if (p.name == name && p.pid != ::getpid() && ::kill(p.pid, SIGTERM) == 0)
            stopped.push_back(p.pid);
    return stopped;
}

Status
openStatusMonitorWindow(std::string_view queue)
{
    if (queue.empty())
        return kStatusBadInput;
    std::string program = paths::path(paths::PathId::StatusMonitorUI);
    if (!isProgram(program))
        return kStatusNotFound;
    return spawnDetached({program, std::string(queue)}, nullptr);
}

int
notifySupportCentre(std::string_view queue)
{
    const std::string name = programName(paths::path(paths::PathId::SupportCentre));
    int found = 0;
    for (const ProcessInfo& p : listProcesses())
    {
        if (name.empty() || p.name != name)
            continue;
        ++found;
        plist::Dictionary info;
        info[kQueueNameKey] = plist::Value(queue);
        (void)postDistributedNotification(
            {kSupportCentreNotification, kSupportCentreObject, plist::Value(std::move(info))});
    }
    return found;
}

std::string
missingProgramMessage(std::string_view what, std::string_view programPath)
{
    return std::string(what) + " is not installed: " + std::string(programPath) +
           " was not found or cannot be run.";
}

} // namespace norvi::troubleshooting
