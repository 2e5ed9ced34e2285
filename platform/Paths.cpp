// Paths registry: every file-system location the suite uses, each overridable by an environment
// variable.
#include "platform/Paths.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <unistd.h>

#ifndef NORVI_CUPS_SERVERBIN_DEFAULT
// Each default can be replaced at build time by defining the macro before this point.
#define NORVI_CUPS_SERVERBIN_DEFAULT "/usr/lib/cups"
#endif
#ifndef NORVI_MODULE_DIR_DEFAULT
#define NORVI_MODULE_DIR_DEFAULT "/usr/local/lib/norvi"
#endif
#ifndef NORVI_PLUGIN_DIR_DEFAULT
#define NORVI_PLUGIN_DIR_DEFAULT "/usr/local/lib/norvi/plugins"
#endif
#ifndef NORVI_DATA_DIR_DEFAULT
#define NORVI_DATA_DIR_DEFAULT "/usr/local/share/norvi"
#endif
// The plug-in and data folders as seen from the folder of an installed program
// (<prefix>/bin), so that an installation moved to another prefix finds its own.
#ifndef NORVI_BIN_DIR_DEFAULT
#define NORVI_BIN_DIR_DEFAULT "/usr/local/bin"
#endif
#ifndef NORVI_PLUGIN_DIR_FROM_BIN
#define NORVI_PLUGIN_DIR_FROM_BIN "../lib/norvi/plugins"
#endif
#ifndef NORVI_DATA_DIR_FROM_BIN
#define NORVI_DATA_DIR_FROM_BIN "../share/norvi"
#endif

namespace norvi::paths
{

namespace
{

// An empty variable counts as unset, so setting an override to "" falls back to the default.
const char*
env(const char* name)
{
    const char* v = std::getenv(name);
    return v && *v ? v : nullptr;
}

// The order is HOME, then the password entry of the real user id, then /tmp.
std::string
homeDir()
{
    if (const char* h = env("HOME"))
        return h;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return "/tmp";
}

// XDG base folder: the variable when it holds an absolute path, else ~/<fallback>.
std::string
xdgDir(const char* var, const char* fallback)
{
    // A relative value is ignored, as the XDG base-directory rules require. For example, with
    // XDG_CONFIG_HOME unset and HOME=/home/a, the result is /home/a/.config.
    const char* v = env(var);
    if (v && v[0] == '/')
        return v;
    return homeDir() + "/" + fallback;
}

// A folder of the installation: `fromProgram` taken from the running program's folder when
// that folder exists there (the prefix given at install time), else `fixed` (the prefix
// given when building).  Programs run from the build tree find nothing beside themselves
// and keep the fixed folder.
std::string
installedFolder(const char* fromProgram, const char* fixed)
{
    // For example, a program at /opt/x/bin/norvi-print with "../lib/norvi/plugins" tests
    // /opt/x/bin/../lib/norvi/plugins. If that folder exists, the result is
    // /opt/x/lib/norvi/plugins, because ".." is removed textually without resolving links.
    if (std::string folder = programFolder(); !folder.empty())
    {
        std::string candidate = folder + "/" + fromProgram;
        struct stat st
        {
        };
        // stat follows symbolic links, so a link to a folder is accepted.
        if (::stat(candidate.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            return std::filesystem::path(candidate).lexically_normal().string();
    }
    return fixed;
}

// The status monitor, norvi-status: beside the running program when it is there (an
// installation under another prefix, or the build tree), else in the configured folder.
std::string
statusMonitorProgram()
{
    // The file must exist beside the program and be executable by this process; otherwise the
    // build-time bin folder is assumed without being checked.
    if (std::string folder = programFolder(); !folder.empty())
    {
        std::string candidate = folder + "/norvi-status";
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::string(NORVI_BIN_DIR_DEFAULT) + "/norvi-status";
}

std::string
defaultPath(PathId id)
{
    // Derived locations call path(), not defaultPath(), so an override of their base moves them
    // too. For example, NORVI_CUPS_SERVERBIN=/opt/cups gives /opt/cups/filter/NorviPSFilter,
    // unless NORVI_CUPS_FILTER_DIR or NORVI_FILTER is set.
    switch (id)
    {
    case PathId::StatusMonitorDir: return "/var/lib/norvi/tellwick";
    case PathId::MachineSupportDir: return "/var/lib/norvi";
    case PathId::MachinePreferencesDir: return "/var/lib/norvi/preferences";
    // This shares XDG_CONFIG_HOME with AutostartDir, but NORVI_USER_PREFERENCES_DIR moves only the
    // preferences folder.
    case PathId::UserPreferencesDir: return xdgDir("XDG_CONFIG_HOME", ".config") + "/norvi";
    case PathId::UserDataDir: return xdgDir("XDG_DATA_HOME", ".local/share") + "/norvi";
    case PathId::AddressBookFile: return path(PathId::UserDataDir) + "/contacts.vcf";
    case PathId::PluginDir:
        return installedFolder(NORVI_PLUGIN_DIR_FROM_BIN, NORVI_PLUGIN_DIR_DEFAULT);
    case PathId::ModuleDir: return NORVI_MODULE_DIR_DEFAULT;
    case PathId::CupsServerBin: return NORVI_CUPS_SERVERBIN_DEFAULT;
    case PathId::CupsFilterDir: return path(PathId::CupsServerBin) + "/filter";
    case PathId::TempDir: return "/tmp";
    case PathId::AutostartDir: return xdgDir("XDG_CONFIG_HOME", ".config") + "/autostart";
    case PathId::ProcDir: return "/proc";
    case PathId::Shell: return "/bin/sh";
    case PathId::UrlOpener: return "/usr/bin/xdg-open";
    case PathId::NorviFilter: return path(PathId::CupsFilterDir) + "/NorviPSFilter";
    case PathId::SampleJob:
        return installedFolder(NORVI_DATA_DIR_FROM_BIN, NORVI_DATA_DIR_DEFAULT) +
               "/samples/sample-job.ps";
    // Both the window program and the launcher resolve to the same norvi-status program.
    case PathId::StatusMonitorUI: return statusMonitorProgram();
    case PathId::StatusMonitorLauncher: return statusMonitorProgram();
    case PathId::CupsFilesConf: return "/etc/cups/cups-files.conf";
    case PathId::SupportCentre: return "/opt/norvi/helmvane/NHelmvane";
    // A PPD folder under the program's prefix, at ../share/ppd/norvi, wins over the build-time
    // folder.
    case PathId::PPDDir: return installedFolder("../share/ppd/norvi", NORVI_PPD_DIR_DEFAULT);
    }
    // This is reached only for a value outside the enumeration.
    return "/tmp";
}

} // namespace

const std::vector<PathEntry>&
entries()
{
    // The table is built once, on the first call. Each id has one row, giving its display name,
    // its override variable and its description.
    static const std::vector<PathEntry> table = {
        {PathId::StatusMonitorDir, "status-monitor", "NORVI_STATUS_MONITOR_DIR",
         "status-monitor accounting files (TWKPrint_<user>_<queue>.txt, TWK_<user>.txt)"},
        {PathId::MachineSupportDir, "machine-support", "NORVI_MACHINE_SUPPORT_DIR",
         "machine-wide application support: the cover image store, Norvi/"
         "com.norvi.printing.faximage.plist (group lpadmin writes, lp reads)"},
        {PathId::MachinePreferencesDir, "machine-preferences", "NORVI_MACHINE_PREFERENCES_DIR",
         "preferences for any user on this host"},
        {PathId::UserPreferencesDir, "user-preferences", "NORVI_USER_PREFERENCES_DIR",
         "per-user preferences, one file per application domain"},
        {PathId::UserDataDir, "user-data", "NORVI_USER_DATA_DIR", "per-user data"},
        {PathId::AddressBookFile, "address-book", "NORVI_ADDRESS_BOOK", "the user's vCard store"},
        {PathId::PluginDir, "plugins", "NORVI_PLUGIN_DIR", "print-dialog plug-in bundles"},
        {PathId::ModuleDir, "modules", "NORVI_MODULE_DIR", "modules the filter loads on demand"},
        {PathId::CupsServerBin, "cups-serverbin", "NORVI_CUPS_SERVERBIN", "CUPS server binaries"},
        {PathId::CupsFilterDir, "cups-filters", "NORVI_CUPS_FILTER_DIR",
         "CUPS filters (pdftops, pstops)"},
        {PathId::TempDir, "temp", "TMPDIR", "temporary files"},
        {PathId::AutostartDir, "autostart", "NORVI_AUTOSTART_DIR",
         "login items: desktop entries started with the user's session"},
        {PathId::ProcDir, "proc", "NORVI_PROC_DIR", "the process table"},
        {PathId::Shell, "shell", "NORVI_SHELL", "the shell that runs shell commands"},
        {PathId::UrlOpener, "url-opener", "NORVI_URL_OPENER",
         "opens URLs with the desktop's handler"},
        {PathId::NorviFilter, "norvi-filter", "NORVI_FILTER",
         "the NorviPSFilter program run for jobs printed to a file"},
        {PathId::SampleJob, "sample-job", "NORVI_SAMPLE_JOB",
         "the job norvi-print prints by default"},
        {PathId::StatusMonitorUI, "status-monitor-ui", "NORVI_STATUS_MONITOR_UI",
         "the status monitor's window program, started with a queue name"},
        {PathId::StatusMonitorLauncher, "status-monitor-launcher", "NORVI_STATUS_MONITOR_LAUNCHER",
         "the status monitor's launcher: started, stopped and removed from the login items"},
        {PathId::CupsFilesConf, "cups-files-conf", "NORVI_CUPS_FILES_CONF",
         "CUPS's cups-files.conf, whose User line names the user filters run as"},
        {PathId::SupportCentre, "support-centre", "NORVI_SUPPORT_CENTRE",
         "the support-centre program, told to show itself for a queue"},
        {PathId::PPDDir, "ppd", "NORVI_PPD_DIR",
         "the printers' PPDs, read by the Printer Application (norvi-c4500.ppd)"},
    };
    return table;
}

std::string
path(PathId id)
{
    // The override is returned exactly as set: it is not checked to be absolute and not
    // normalised. Without an override, the default is computed anew on each call.
    for (const PathEntry& e : entries())
        if (e.id == id)
            if (const char* v = env(e.envVar))
                return v;
    return defaultPath(id);
}

std::string
programFolder()
{
    // readlink does not add a terminator, and its result n is the length, so one byte is reserved
    // and the string is built from n.
    char exe[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    // Without /proc, the result is empty, and callers fall back to their build-time folders. This
    // reads /proc directly, not through ProcDir, so NORVI_PROC_DIR has no effect here.
    if (n <= 0)
        return {};
    std::string path(exe, static_cast<std::size_t>(n));
    std::string::size_type slash = path.find_last_of('/');
    // This strips the last component. For example, /usr/local/bin/norvi-print gives
    // /usr/local/bin.
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

} // namespace norvi::paths
