// The status monitor as the Troubleshooting pane sees it: its three preferences, its launcher
// (started, asked to quit, removed from the login items), its window program and the support
// centre.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "platform/Status.h"

namespace norvi::troubleshooting
{

// Preference keys (integers 1 or 0, per user, in the plug-in's domain).
inline constexpr const char* kEnabledKey = "TW Enabled";
inline constexpr const char* kDetailedErrorsKey = "Always display detailed error window";
inline constexpr const char* kJobCompletionKey = "Job Completion Notification";

// The notification that asks a running support centre to show itself.
inline constexpr const char* kSupportCentreNotification = "AXWindowDeminiaturized";
inline constexpr const char* kSupportCentreObject = "com.Norvi.Helmvane";
inline constexpr const char* kQueueNameKey = "QueueName";

struct StatusMonitorSettings
{
    bool enabled = true;         // "TW Enabled"
    bool detailedErrors = false; // "Always display detailed error window"
    bool jobCompletion = true;   // "Job Completion Notification"
    bool operator==(const StatusMonitorSettings&) const = default;
};

//
// 'readStatusMonitorSettings()' - The stored settings; a key that is absent
// or not a number or boolean keeps its default.
//
StatusMonitorSettings readStatusMonitorSettings();

//
// 'writeStatusMonitorSettings()' - Store the three as integers 1 or 0 and
// write them.  Returns the write's status.
//
[[nodiscard]] Status writeStatusMonitorSettings(const StatusMonitorSettings& settings);

//
// 'programName()' - The process name of a program path: its last part.
//
std::string programName(std::string_view programPath);

//
// 'RemoveLauncherStartupEntry()' - Remove the launcher's autostart entry.
// Returns kStatusOk, also when there is none; kStatusIoError when it stays.
//
[[nodiscard]] Status RemoveLauncherStartupEntry();

//
// 'startLauncher()' - Start the launcher (paths registry) in the background,
// detached from the dialog.  Returns kStatusOk with its process id in *pid
// (when given), kStatusNotFound when the program is not there, else
// kStatusFailed.
//
[[nodiscard]] Status startLauncher(pid_t* pid = nullptr);

// How long Save waits for the launcher's --quit before giving up on it.
inline constexpr std::chrono::milliseconds kQuitLauncherTimeout{5000};

//
// 'quitLauncher()' - Ask this user's running status monitor to end: run the
// launcher (paths registry) with --quit and wait for it at most timeout (a
// launcher still running then is killed).  The launcher reaches the running
// instance through its socket in this user's runtime folder, so no other
// user's monitor, and no other program of the same name, is touched.
//
// Returns kStatusOk when the launcher ran to its end: exit status 0 (the
// monitor was told to end; *wasRunning true) or 1 (none runs; *wasRunning
// false).  kStatusNotFound when the launcher is not there, kStatusFailed
// when it could not be started, ran past the bound or failed otherwise.
//
[[nodiscard]] Status quitLauncher(bool* wasRunning = nullptr,
                                  std::chrono::milliseconds timeout = kQuitLauncherTimeout);

//
// 'openStatusMonitorWindow()' - Start the status monitor's window program
// (paths registry) in the background for the queue.  Returns kStatusOk,
// kStatusNotFound when the program is not there, kStatusBadInput for an empty
// queue name, else kStatusFailed.
//
[[nodiscard]] Status openStatusMonitorWindow(std::string_view queue);

//
// 'notifySupportCentre()' - Post the support centre's notification, with the
// queue name, once for each running support-centre process.  Returns how
// many were found (0: none runs, nothing posted).
//
int notifySupportCentre(std::string_view queue);

//
// 'missingProgramMessage()' - The text shown when a program is not there.
//
std::string missingProgramMessage(std::string_view what, std::string_view programPath);

} // namespace norvi::troubleshooting
