// System services: the process list, shell commands, the URL opener and the help viewer.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "platform/Bundle.h"
#include "platform/Status.h"

namespace norvi
{

struct ProcessInfo // one running process
{
    pid_t pid = 0;    // process id
    std::string name; // program name: the last part of argv[0], else the kernel's short name
};

//
// 'listProcesses()' - Every process of the process table (paths registry:
// ProcDir), in ascending pid order.  Processes that end while the table is
// read are left out.
//
std::vector<ProcessInfo> listProcesses();

//
// 'runShellCommand()' - Run a command line through the shell (paths registry:
// Shell) and wait for it; a command ending in " &" returns at once.
//
// Returns kStatusOk with the shell's exit status in *exitStatus (when given;
// 128 + signal number for a signal), or kStatusFailed when the shell cannot
// be started.
//
[[nodiscard]] Status runShellCommand(std::string_view command, int* exitStatus = nullptr);

//
// 'openURL()' - Hand a URL to the desktop's default handler (paths registry:
// UrlOpener, xdg-open).  The opener runs detached; the call does not wait for
// the application it starts.
//
// Returns kStatusOk when the opener was started, kStatusBadInput for an empty
// URL or one holding control characters, else kStatusFailed.
//
[[nodiscard]] Status openURL(std::string_view url);

//
// 'openHelpPage()' - Open a page of the bundle's help book: the folder named
// by "CFBundleHelpBookName" among its resources.  With an anchor the book's
// "index.html" is opened at that anchor; else the page path in the book.
//
// Returns kStatusBadInput (-50) when the bundle has no help book name, or
// kStatusNotFound when the book or page is not there, else openURL's status.
//
[[nodiscard]] Status openHelpPage(const Bundle* bundle, std::string_view pagePath,
                                  std::string_view anchor = {});

} // namespace norvi
