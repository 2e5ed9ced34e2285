// The filter program: arguments, environment, job options, output routing and exit status.
#pragma once

#include <functional>
#include <unistd.h>

namespace norvi::filter
{

// One job for the filter library: what the spooler hands the filter program
// as arguments and environment, and where the job comes from and goes to.
struct FilterRequest
{
    const char* queueName = nullptr; // printer (queue) name, for accounting
    const char* jobId = nullptr;     // job id, decimal
    const char* userName = nullptr;  // user who sent the job
    const char* title = nullptr;     // job title
    const char* options = "";        // job options, "name=value ..." as cupsParseOptions reads them
    const char* inputPath = nullptr; // the job's file, or null to read inputFd
    int inputFd = STDIN_FILENO;      // the job, when inputPath is null
    int outputFd = STDOUT_FILENO;    // where the rewritten job goes
    const char* ppdPath = nullptr;   // the printer's PPD, or null
    const char* deviceUri = nullptr; // the printer's device URI, or null
    bool cancelHandlers = true;      // catch SIGTERM/SIGINT/SIGPIPE (a process of its own only)
    // Called for every page (sheet side, for booklets) sent, with its copies; when
    // empty, "PAGE: " lines go to the spooler on standard error.
    std::function<void(unsigned page, unsigned copies)> onPage;
};

//
// 'RunNorviFilter()' - Rewrite one job as the filter program does.  Returns
// the filter's exit status: 0 on completion, 1 when the job cannot be printed
// (reported through the diagnostics sink as an error).  Safe to call from
// several threads at once when cancelHandlers is false.
//
int RunNorviFilter(const FilterRequest& request) noexcept;

//
// 'NorviPSFilterMain()' - Run the filter with the spooler's arguments
// (queue, job id, user, title, copies, options [, file]) and the environment
// variables PPD and DEVICE_URI.  Returns the exit status: 0 on completion,
// 1 on a start-up failure (reported on stderr as an "ERROR: " line).
//
int NorviPSFilterMain(int argc, char* argv[]) noexcept;

} // namespace norvi::filter
