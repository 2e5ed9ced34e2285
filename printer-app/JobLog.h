// The filter library's diagnostics, routed to the log of the job that is being printed.
#pragma once

#include <pappl/pappl.h>

namespace norvi::printerapp
{

//
// 'installJobLog()' - Route the suite's diagnostics to PAPPL's log: to the
// job's log on a thread inside a JobLogScope, else to the system's log.
//
void installJobLog(pappl_system_t* system);

//
// 'JobLogScope' - While it lives, diagnostics on this thread belong to job.
//
class JobLogScope
{
  public:
    explicit JobLogScope(pappl_job_t* job);
    JobLogScope(const JobLogScope&) = delete;
    JobLogScope& operator=(const JobLogScope&) = delete;
    ~JobLogScope();

  private:
    pappl_job_t* previous_;
};

} // namespace norvi::printerapp
