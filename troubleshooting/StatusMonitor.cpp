// The status monitor's preferences, launcher, window program and the support centre.
#include "troubleshooting/StatusMonitor.h"

#include <fcntl.h>
#include <optional>
#include <unistd.h>

#include "platform/ChildProcess.h"
#include "platform/LoginItems.h"
#include "platform/Notifications.h"
#include "platform/Paths.h"
#include "platform/Preferences.h"
#include "platform/SystemServices.h"
#include "troubleshooting/PrinterQueries.h"

namespace norvi::troubleshooting
{

namespace
{

bool
readFlag(const char* key, bool fallback)
{
    // The settings are read in the plug-in's domain with the default scope of the preferences
    // calls. The community names are read with the any-user, current-host scope instead.
    std::optional<plist::Value> v = prefs::copyValue(key, kPreferenceDomain);
    if (!v)
        return fallback;
    if (std::optional<bool> b = v->asBoolean())
        return *b;
    // A stored integer counts as a flag too: any non-zero value is true and 0 is false. Strings
    // and other types keep the fallback.
    if (std::optional<std::int64_t> n = v->asInteger())
        return *n != 0;
    return fallback;
}

void
writeFlag(const char* key, bool value)
{
    // This is only staged. Nothing reaches storage until writeStatusMonitorSettings calls
    // synchronize.
    prefs::setValue(key, plist::Value::int32(value ? 1 : 0), kPreferenceDomain);
}

bool
isProgram(const std::string& path)
{
    // The path must name a file this process may execute, so an existing file without execute
    // permission is treated as not installed.
    return !path.empty() && ::access(path.c_str(), X_OK) == 0;
}

} // namespace

StatusMonitorSettings
readStatusMonitorSettings()
{
    StatusMonitorSettings s;
    // Each field's default is passed in as the fallback, so the defaults in StatusMonitorSettings
    // apply to keys that are absent or unreadable.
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
    // For "/opt/x/Monitor" the name is "Monitor", and a path without a slash is returned whole. A
    // path ending in a slash gives an empty name.
    return std::string(slash == std::string_view::npos ? programPath
                                                       : programPath.substr(slash + 1));
}

Status
RemoveLauncherStartupEntry()
{
    Status st = removeLoginItem(paths::path(paths::PathId::StatusMonitorLauncher));
    // An entry that does not exist is already in the wanted state, so it is reported as success.
    return st == kStatusNotFound ? kStatusOk : st;
}

Status
startLauncher(pid_t* pid)
{
    std::string launcher = paths::path(paths::PathId::StatusMonitorLauncher);
    if (!isProgram(launcher))
        return kStatusNotFound;
    return startDetached({launcher, {launcher}, std::nullopt, {}}, pid);
}

Status
quitLauncher(bool* wasRunning, std::chrono::milliseconds timeout)
{
    // This is cleared first so that every failure return leaves it false.
    if (wasRunning)
        *wasRunning = false;
    std::string launcher = paths::path(paths::PathId::StatusMonitorLauncher);
    if (!isProgram(launcher))
        return kStatusNotFound;

    // The launcher's own interface ends only this user's instance; its messages are not
    // the dialog's, so its output goes nowhere.
    ChildProcess child;
    ChildSpec spec{launcher, {launcher, "--quit"}, std::nullopt, {}};
    spec.descriptors = {{0, -1, "/dev/null", O_RDONLY},
                        {1, -1, "/dev/null", O_WRONLY},
                        {2, -1, "/dev/null", O_WRONLY}};
    if (child.start(spec) != kStatusOk)
        return kStatusFailed;
    ChildExit how;
    // Exit codes other than 0 and 1, a signal, or running past the timeout are all treated as
    // failure.
    if (child.waitFor(timeout, &how) != kStatusOk || how.kind != ChildExit::Kind::kExited ||
        (how.code != 0 && how.code != 1))
        return kStatusFailed;
    if (wasRunning)
        *wasRunning = how.code == 0;
    return kStatusOk;
}

Status
openStatusMonitorWindow(std::string_view queue)
{
    if (queue.empty())
        return kStatusBadInput;
    std::string program = paths::path(paths::PathId::StatusMonitorUI);
    if (!isProgram(program))
        return kStatusNotFound;
    // The queue name is passed as the program's first argument after its own path.
    return startDetached({program, {program, std::string(queue)}, std::nullopt, {}});
}

int
notifySupportCentre(std::string_view queue)
{
    const std::string name = programName(paths::path(paths::PathId::SupportCentre));
    int found = 0;
    for (const ProcessInfo& p : listProcesses())
    {
        // An empty name matches nothing, so no notification is posted and the count stays 0.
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
    // For example, "Status monitor is not installed: /path was not found or cannot be run."
    return std::string(what) + " is not installed: " + std::string(programPath) +
           " was not found or cannot be run.";
}

} // namespace norvi::troubleshooting
