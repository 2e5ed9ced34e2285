// The status monitor without its windows: the person's jobs and what to tell them about, the
// suite's queues with their printers' conditions and toner, the accounting pipe and history,
// and the whole state as JSON (for `norvi-status --once --json` and the running instance) or as
// a short summary for the person (`norvi-status --once`).
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "status/core/AccountingFile.h"
#include "status/core/Conditions.h"
#include "status/core/CupsWatch.h"
#include "status/core/Records.h"

namespace norvi::status
{

//
// 'Notice' - What the person is told about one job: a desktop notification,
// replaced for the same job rather than stacked.
//
struct Notice
{
    int jobId = 0;
    std::string kind;    // "completed", "stopped", "held", "aborted"
    std::string summary; // one line
    std::string body;    // the job, the queue and CUPS's reason
    int urgency = 1;     // 0 low, 1 normal, 2 critical (freedesktop urgency hint)
};

//
// 'JobTracker' - The person's jobs on the suite's queues and their last known
// states; says when a job completed, stopped, was held or aborted (once per
// job and state).
//
class JobTracker
{
  public:
    explicit JobTracker(std::string user) : user_(std::move(user)) {}

    void
    setSuiteQueues(std::set<std::string> queues)
    {
        queues_ = std::move(queues);
    }

    //
    // 'update()' - A fresh list from the spooler.  The first list only sets
    // the states (nothing that happened before the monitor started is told).
    //
    std::vector<Notice> update(const std::vector<JobInfo>& jobs, bool jobCompletion);

    //
    // 'apply()' - A job event.  Events about jobs not yet known must be
    // given with the job's user filled (the caller asks the spooler).
    //
    std::vector<Notice> apply(const CupsEvent& event, bool jobCompletion);

    //
    // 'takeRechecks()' - Jobs that were held when created (CUPS holds every job
    // until its document is in): look at them again before telling.
    //
    std::vector<int> takeRechecks();

    //
    // 'recheck()' - The job as it is now: still held, it is told.
    //
    std::vector<Notice> recheck(const JobInfo& now, bool jobCompletion);

    bool known(int jobId) const;
    bool hasActiveJobs() const;
    const std::map<int, JobInfo>&
    jobs() const
    {
        return jobs_;
    }

  private:
    std::optional<Notice> change(JobInfo& was, const JobInfo& now, bool jobCompletion);
    bool isMine(const JobInfo& job) const;

    std::string user_;
    std::set<std::string> queues_;
    std::map<int, JobInfo> jobs_;
    std::vector<int> rechecks_;
    bool primed_ = false;
};

//
// 'noticeFor()' - The notice for a job that reached a state, or nothing
// (pending, processing; completed when jobCompletion is off).
//
std::optional<Notice> noticeFor(const JobInfo& job, bool jobCompletion);

struct Toner
{
    float cyan = 0, magenta = 0, yellow = 0, black = -1; // black -1: unknown
};

struct PrinterStatus
{
    QueueInfo queue;
    std::string address;               // dotted IPv4, empty when the queue has none
    std::vector<Condition> conditions; // CUPS's and the printer's
    bool snmpAnswered = false;
    Toner toner;
    std::time_t polled = 0;
};

struct MonitorState
{
    std::string user;
    bool running = false; // made by the running monitor (false: by --once on its own)
    std::string folder;
    std::vector<AccountingFile> files;
    std::vector<AccountingEntry> history;
    std::size_t recordsRead = 0;
    std::size_t recordsRejected = 0; // naming another user
    std::size_t bytesSkipped = 0;
    bool cupsConnected = false;
    std::string cupsError;
    int subscription = 0;
    std::vector<JobInfo> jobs;
    std::vector<PrinterStatus> printers;
    bool enabled = true, detailedErrors = false, jobCompletion = true;
};

//
// 'toJson()' - The state as one JSON object (UTF-8; control characters and
// bytes that are not UTF-8 escaped or replaced).
//
std::string toJson(const MonitorState& state);

//
// 'summaryText()' - The state as a few lines for the person: whether the
// monitor runs, its settings, job accounting, the print system, the jobs,
// the last records of the history and the printers' conditions.  Text from
// records, the spooler and printers has its control characters replaced.
// Ends with a line break.
//
std::string summaryText(const MonitorState& state);

//
// 'jsonString()' - A JSON string literal of the text.
//
std::string jsonString(std::string_view text);

//
// 'PrinterPoller' - Asks one queue's printer for its conditions and toner,
// with bounded waits: SNMP on port `snmpPort`, the device status page over
// HTTP.
//
struct PrinterPollOptions
{
    std::uint16_t snmpPort = 161;
    std::chrono::milliseconds httpIdle{1500};
    std::chrono::milliseconds httpTotal{3000};
};

PrinterStatus pollPrinter(const QueueInfo& queue, const PrinterPollOptions& options = {});

//
// 'queueAddress()' - The printer's IPv4 address from the queue's device URI,
// or empty (a USB or file queue, or a name that does not resolve).
//
std::string queueAddress(const QueueInfo& queue);

} // namespace norvi::status
