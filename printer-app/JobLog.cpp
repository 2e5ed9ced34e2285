// The filter library's diagnostics, routed to the log of the job that is being printed.
#include "printer-app/JobLog.h"

#include <atomic>
#include <string>

#include "platform/Diagnostics.h"

namespace norvi::printerapp
{

namespace
{

thread_local pappl_job_t* tCurrentJob = nullptr;
std::atomic<pappl_system_t*> gSystem{nullptr};

pappl_loglevel_t
papplLevel(LogLevel level)
{
    switch (level)
    {
    case LogLevel::Debug: return PAPPL_LOGLEVEL_DEBUG;
    case LogLevel::Info: return PAPPL_LOGLEVEL_INFO;
    case LogLevel::Warning: return PAPPL_LOGLEVEL_WARN;
    case LogLevel::Error: return PAPPL_LOGLEVEL_ERROR;
    }
    return PAPPL_LOGLEVEL_INFO;
}

void
sink(LogLevel level, std::string_view message)
{
    std::string text(message);
    if (tCurrentJob)
    {
        papplLogJob(tCurrentJob, papplLevel(level), "%s", text.c_str());
        // Warnings and errors tell the user why a job printed as it did.
        if (level == LogLevel::Warning || level == LogLevel::Error)
            papplJobSetMessage(tCurrentJob, "%s", text.c_str());
    }
    else if (pappl_system_t* system = gSystem.load())
        papplLog(system, papplLevel(level), "%s", text.c_str());
}

} // namespace

void
installJobLog(pappl_system_t* system)
{
    gSystem.store(system);
    setLogSink(sink);
}

JobLogScope::JobLogScope(pappl_job_t* job) : previous_(tCurrentJob)
{
    tCurrentJob = job;
}

JobLogScope::~JobLogScope()
{
    tCurrentJob = previous_;
}

} // namespace norvi::printerapp
