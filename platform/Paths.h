// Paths registry: every file-system location the suite uses, each overridable by an environment
// variable.
#pragma once

#include <string>
#include <vector>

namespace norvi::paths
{

enum class PathId
{
    StatusMonitorDir,      // status-monitor accounting files and pipes ("TWK_<user>.txt")
    MachineSupportDir,     // machine-wide application support (cover image store)
    MachinePreferencesDir, // preferences for any user on this host
    UserPreferencesDir,    // per-user preferences (XDG config)
    UserDataDir,           // per-user data (XDG data): the address book
    AddressBookFile,       // the user's vCard store
    PluginDir,             // print-dialog plug-in bundles
    ModuleDir,             // modules the filter loads on demand (the cover renderer)
    CupsServerBin,         // CUPS's server binaries (its filters live under "filter")
    CupsFilterDir,         // CUPS filter folder
    TempDir,               // temporary files (the spooler's TMPDIR)
    AutostartDir,          // login items: XDG autostart desktop entries
    ProcDir,               // the process table (/proc)
    Shell,                 // the shell that runs shell commands
    UrlOpener,             // the desktop's URL and file opener (xdg-open)
    NorviFilter,           // the NorviPSFilter program the stand-in print system runs
    SampleJob,             // the sample job norvi-print prints when given no file
    StatusMonitorUI,       // the status monitor's window program (given a queue name)
    StatusMonitorLauncher, // the status monitor's launcher (background program, login item)
    CupsFilesConf,         // CUPS's cups-files.conf: the user filters run as
    SupportCentre,         // the support-centre program; its name is looked for among processes
    PPDDir,                // the printers' PPDs, for the Printer Application
};

struct PathEntry
{
    PathId id;               // which location
    const char* name;        // short name for listings
    const char* envVar;      // variable that overrides it
    const char* description; // what lives there
};

//
// 'path()' - The location for an id: the override variable when it is set and
// not empty, else the Linux default.
//
std::string path(PathId id);

//
// 'programFolder()' - The folder of the running program, from
// /proc/self/exe (links resolved); empty when unknown.
//
std::string programFolder();

//
// 'entries()' - Every entry of the registry, for listings and documentation.
//
const std::vector<PathEntry>& entries();

} // namespace norvi::paths
