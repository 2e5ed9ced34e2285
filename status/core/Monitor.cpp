// Jobs, notices, printers and the state as JSON.
#include "status/core/Monitor.h"

#include <cups/ipp.h>

#include <cstdio>
#include <ctime>

#include "pde-common/printer/HTTPFetch.h"
#include "pde-common/printer/MulticastDNS.h"
#include "pde-common/printer/PrinterAddress.h"
#include "pde-common/printer/Reachability.h"
#include "pde-common/printer/XMLTree.h"
#include "troubleshooting/PrinterQueries.h"

namespace norvi::status
{

namespace
{

// CUPS's reasons as the person reads them: without "none" and the bookkeeping ones.
std::string
reasonText(const JobInfo& job)
{
    // Example: reasons "job-printing" and "media-empty" with the message "Load paper" give
    // "media-empty: Load paper". Reasons that are only bookkeeping, with no message, give an empty
    // string.
    std::string out;
    for (const std::string& r : job.reasons)
    {
        // Skipped reasons never reach the separator step, so the text never starts with a stray
        // comma.
        if (r == "none" || r == "job-printing" || r == "job-incoming" ||
            r == "processing-to-stop-point")
            continue;
        if (!out.empty())
            out += ", ";
        out += r;
    }
    // The message goes after the reasons with ": ", or stands alone when every reason was skipped.
    if (!job.message.empty())
    {
        if (!out.empty())
            out += ": ";
        out += job.message;
    }
    return out;
}

std::string
jobLabel(const JobInfo& job)
{
    // An untitled job 12 on queue "office" reads "Job 12" (job 12 on office). The title goes in as
    // it is, so quotes inside it pass through unchanged.
    std::string title = job.title.empty() ? "Job " + std::to_string(job.id) : job.title;
    return "\"" + title + "\" (job " + std::to_string(job.id) + " on " + job.queue + ")";
}

} // namespace

std::optional<Notice>
noticeFor(const JobInfo& job, bool jobCompletion)
{
    Notice n;
    n.jobId = job.id;
    std::string reason = reasonText(job);
    switch (job.state)
    {
    // Only a completed job skips the shared body at the end: it has no reason text, low urgency,
    // and is told only when jobCompletion is set.
    case IPP_JSTATE_COMPLETED:
        if (!jobCompletion)
            return std::nullopt;
        n.kind = "completed";
        n.summary = "Printed";
        n.body = jobLabel(job) + " has printed.";
        n.urgency = 0;
        return n;
    case IPP_JSTATE_STOPPED:
        n.kind = "stopped";
        n.summary = "Printing stopped";
        n.urgency = 2;
        break;
    case IPP_JSTATE_HELD:
        n.kind = "held";
        n.summary = "Job held";
        n.urgency = 1;
        break;
    case IPP_JSTATE_ABORTED:
        n.kind = "aborted";
        n.summary = "Job aborted";
        n.urgency = 2;
        break;
    // Pending, processing, canceled and any unrecognised state give no notice.
    default: return std::nullopt;
    }
    // Example: a stopped job 7 titled "Report" on "office" with reason "media-jam" gives "Report"
    // (job 7 on office) is stopped: media-jam.
    n.body = jobLabel(job) + " is " + jobStateName(job.state) +
             (reason.empty() ? "." : ": " + reason + ".");
    return n;
}

bool
JobTracker::isMine(const JobInfo& job) const
{
    // An empty suite-queue set applies no queue filter, but the user must always match exactly.
    return job.user == user_ && (queues_.empty() || queues_.count(job.queue) != 0);
}

bool
JobTracker::known(int jobId) const
{
    return jobs_.count(jobId) != 0;
}

bool
JobTracker::hasActiveJobs() const
{
    // The window also keeps finished jobs that update carried over, so only active states count
    // here.
    for (const auto& [id, job] : jobs_)
        if (isActiveJobState(job.state))
            return true;
    return false;
}

std::optional<Notice>
JobTracker::change(JobInfo& was, const JobInfo& now, bool jobCompletion)
{
    // This is read before `was` is overwritten. A notice comes only when the state moves, so a
    // repeated report of the same state tells nothing again.
    bool moved = was.state != now.state;
    int state = now.state;
    // An empty reason list or message in the new report keeps the old one, so a list or event that
    // lacks them does not erase what was known.
    std::vector<std::string> reasons = now.reasons.empty() ? was.reasons : now.reasons;
    std::string message = now.message.empty() ? was.message : now.message;
    was.state = state;
    was.reasons = reasons;
    was.message = message;
    if (!now.title.empty())
        was.title = now.title;
    // A completion time of 0 means "not given" and keeps the stored time.
    if (now.completed)
        was.completed = now.completed;
    if (!moved)
        return std::nullopt;
    return noticeFor(was, jobCompletion);
}

std::vector<Notice>
JobTracker::update(const std::vector<JobInfo>& jobs, bool jobCompletion)
{
    std::vector<Notice> out;
    // This becomes the new window. A tracked job that is missing from the fresh list is either
    // carried over below, if finished, or dropped.
    std::map<int, JobInfo> next;
    for (const JobInfo& j : jobs)
    {
        if (!isMine(j))
            continue;
        auto it = jobs_.find(j.id);
        if (it == jobs_.end())
        {
            // On the first call primed_ is false, so new jobs are only recorded. Later, a new job
            // that is already held, stopped, aborted or completed is told, and pending, processing
            // or canceled ones are not.
            next[j.id] = j;
            // A job first seen finished or stopped after the monitor started.
            if (primed_ && j.state != IPP_JSTATE_PENDING && j.state != IPP_JSTATE_PROCESSING &&
                j.state != IPP_JSTATE_CANCELED)
                if (std::optional<Notice> n = noticeFor(j, jobCompletion))
                    out.push_back(*n);
            continue;
        }
        // A copy is merged and then stored into next, so jobs_ stays untouched until the swap at
        // the end.
        JobInfo was = it->second;
        // The states are merged even before priming, so the window is current. The notice is
        // dropped until the first list has been taken in.
        if (std::optional<Notice> n = change(was, j, jobCompletion); n && primed_)
            out.push_back(*n);
        next[j.id] = was;
    }
    // Finished jobs that dropped out of the list stay a while in the window.
    for (auto& [id, job] : jobs_)
        if (!next.count(id) && !isActiveJobState(job.state) && next.size() < 200)
            next[id] = job;
    // Non-active jobs missing from the fresh list are carried over in id order until the window
    // holds 200 entries. Active jobs that vanished from the list are gone after this.
    jobs_ = std::move(next);
    primed_ = true;
    return out;
}

std::vector<Notice>
JobTracker::apply(const CupsEvent& event, bool jobCompletion)
{
    std::vector<Notice> out;
    // An event with no job id, or without a job state (left 0), changes nothing.
    if (event.jobId <= 0 || event.job.state == 0)
        return out;
    auto it = jobs_.find(event.jobId);
    if (it == jobs_.end())
    {
        // An unknown job is tracked only if its user and queue match, so the caller must already
        // have filled the user.
        if (!isMine(event.job))
            return out;
        JobInfo j = event.job;
        // The event's text fills in a missing message, so a later notice body can quote it.
        if (j.message.empty())
            j.message = event.text;
        jobs_[j.id] = j;
        // This held job is stored but not told yet. Its id waits in rechecks_ until takeRechecks
        // hands it out.
        if (event.event == "job-created" && j.state == IPP_JSTATE_HELD)
        {
            rechecks_.push_back(j.id);
            return out;
        }
        // Unlike update, this does not depend on priming: a first-seen job in a told state
        // produces a notice at once.
        if (std::optional<Notice> n = noticeFor(j, jobCompletion))
            out.push_back(*n);
        return out;
    }
    JobInfo now = event.job;
    now.user = it->second.user;
    // The event text stands in for the message only for stopped or aborted jobs. For other states
    // an empty message keeps the stored one through change.
    if (now.message.empty() && (now.state == IPP_JSTATE_STOPPED || now.state == IPP_JSTATE_ABORTED))
        now.message = event.text;
    // The tracked entry is changed in place through the iterator.
    if (std::optional<Notice> n = change(it->second, now, jobCompletion))
        out.push_back(*n);
    return out;
}

std::vector<int>
JobTracker::takeRechecks()
{
    std::vector<int> out;
    // The swap leaves rechecks_ empty, so each id is handed out only once.
    out.swap(rechecks_);
    return out;
}

std::vector<Notice>
JobTracker::recheck(const JobInfo& now, bool jobCompletion)
{
    std::vector<Notice> out;
    auto it = jobs_.find(now.id);
    // A job no longer in the window, for example dropped by update, is ignored.
    if (it == jobs_.end())
        return out;
    JobInfo& was = it->second;
    // The job is still held, so its state has not moved and change would tell nothing. Telling it
    // directly, with the fresh reasons, gives the held notice that apply put off. Only the reasons
    // are refreshed here.
    if (now.state == IPP_JSTATE_HELD && was.state == IPP_JSTATE_HELD)
    {
        was.reasons = now.reasons;
        if (std::optional<Notice> n = noticeFor(was, jobCompletion))
            out.push_back(*n);
        return out;
    }
    // Otherwise the normal merge applies. For example, held to pending tells nothing, and held to
    // completed tells of completion when jobCompletion is set.
    if (std::optional<Notice> n = change(was, now, jobCompletion))
        out.push_back(*n);
    return out;
}

std::string
queueAddress(const QueueInfo& queue)
{
    // Without an address, pollPrinter skips SNMP and HTTP and reports only CUPS's conditions.
    if (queue.deviceURI.empty())
        return {};
    std::optional<std::string> url = printer::printerURLFor(queue.deviceURI.c_str());
    if (!url)
        return {};
    std::string host(printer::urlHost(*url));
    if (host.empty())
        return {};
    return printer::ResolveToIP(host);
}

PrinterStatus
pollPrinter(const QueueInfo& queue, const PrinterPollOptions& options)
{
    PrinterStatus p;
    p.queue = queue;
    p.polled = std::time(nullptr);
    // CUPS's conditions come from printer-state-reasons alone, whether or not the printer answers.
    std::vector<Condition> cups = conditionsFromReasons(queue.reasons);
    p.address = queueAddress(queue);
    std::vector<Condition> alerts;
    if (!p.address.empty())
    {
        SNMPWalkLimits limits;
        limits.port = options.snmpPort;
        // snmpAnswered records only whether the walk returned kStatusOk. The community name is
        // chosen per address.
        p.snmpAnswered = readPrinterAlerts(p.address, troubleshooting::communityName(p.address),
                                           alerts, limits) == kStatusOk;
        std::string url = "http://" + p.address + troubleshooting::kDeviceStatusPath;
        // No credentials are passed. The wait is bounded by httpIdle and httpTotal, and an empty
        // page leaves the toner unknown.
        std::string page = printer::GetURLWithAuthentication(url.c_str(), nullptr, nullptr,
                                                             options.httpIdle, options.httpTotal);
        if (!page.empty())
            if (std::unique_ptr<printer::XMLTree> tree = printer::xmlTreeCreateWithData(page, url))
            {
                troubleshooting::TonerLevels levels;
                troubleshooting::readTonerLevels(tree.get(), levels);
                // When the page is empty or does not parse, toner keeps its defaults, with black
                // at -1. summaryText uses that to leave toner out.
                p.toner = {levels.cyan, levels.magenta, levels.yellow, levels.black};
            }
    }
    // The printer's alerts go first and CUPS's conditions second.
    p.conditions = mergeConditions(std::move(alerts), cups);
    return p;
}

std::string
jsonString(std::string_view text)
{
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        // Taken as unsigned so that bytes of 0x80 and above compare as high values, not negative
        // ones.
        auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\')
        {
            out += '\\';
            out += static_cast<char>(c);
        }
        else if (c < 0x20 || c == 0x7F)
        {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        }
        else if (c < 0x80)
            out += static_cast<char>(c);
        else
        {
            // Keep well-formed UTF-8 sequences; replace anything else.
            std::size_t len = c >= 0xF0 && c < 0xF5   ? 4
                              : c >= 0xE0             ? 3
                              : c >= 0xC2 && c < 0xE0 ? 2
                                                      : 0;
            // A lead byte C2–DF expects 2 bytes, E0–EF expects 3 and F0–F4 expects 4. A stray
            // continuation byte (80–BF), or C0/C1, gets 0, as does a sequence cut off by the end
            // of the text.
            bool ok = len > 0 && i + len <= text.size();
            // Each following byte must have the form 10xxxxxx.
            for (std::size_t k = 1; ok && k < len; ++k)
                ok = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
            if (ok)
            {
                out.append(text.substr(i, len));
                // This steps to the sequence's last byte, and the loop's ++i moves past it.
                i += len - 1;
            }
            else
                out += "\\ufffd";
        }
    }
    out += '"';
    return out;
}

namespace
{

std::string
jsonList(const std::vector<std::string>& items)
{
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i)
        out += (i ? "," : "") + jsonString(items[i]);
    return out + "]";
}

std::string
num(double v)
{
    char buf[32];
    // %g keeps up to 6 significant digits: 42.5 gives "42.5" and -1 gives "-1".
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// Text from records, the spooler or a printer, safe to print on a terminal: control
// characters (escape sequences among them) become '?'.
std::string
plain(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    return out;
}

const char*
onOff(bool on)
{
    return on ? "on" : "off";
}

std::string
localTime(std::time_t t)
{
    struct tm tm
    {
    };
    char buf[32] = "";
    // A time of 0 or less gives an empty string, and the callers then leave the time out.
    if (t > 0 && ::localtime_r(&t, &tm))
        std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

// How many of the newest history entries the summary shows.
constexpr std::size_t kSummaryHistory = 5;

} // namespace

std::string
summaryText(const MonitorState& s)
{
    std::string o;

    // Who, whether it runs, the three settings.
    o += "Status monitor for " + plain(s.user) + ": " + (s.running ? "running" : "not running") +
         "\n";
    o += std::string("Settings: watch jobs and the printer ") + onOff(s.enabled) +
         ", detailed errors " + onOff(s.detailedErrors) + ", tell when a job has printed " +
         onOff(s.jobCompletion) + "\n";

    // Job accounting: the pipe, then any name squatted by someone else.
    for (std::size_t i = 0; i < s.files.size(); ++i)
    {
        const AccountingFile& f = s.files[i];
        // Only the first file, the pipe, decides whether accounting is on. Later entries print
        // only their message.
        if (i == 0 && f.state == FileState::Ready)
            o += "Job accounting: on (" + plain(f.path) + ", " + std::to_string(s.recordsRead) +
                 " records read)\n";
        else if (i == 0)
            o += "Job accounting is off: " +
                 plain(f.message.empty() ? fileStateName(f.state) : f.message) + "\n";
        else
            o += plain(f.message) + "\n";
    }
    if (s.recordsRejected)
        o += std::to_string(s.recordsRejected) + " records naming another user were dropped\n";

    // The spooler and the person's jobs.
    o += s.cupsConnected ? std::string("Print system: connected\n")
                         : "Print system not reachable: " +
                               plain(s.cupsError.empty() ? "not asked" : s.cupsError) + "\n";
    // Jobs are listed as id, queue, quoted title, state name, and the filtered reasons in
    // parentheses.
    o += "Jobs: " + (s.jobs.empty() ? std::string("none") : std::to_string(s.jobs.size())) + "\n";
    for (const JobInfo& j : s.jobs)
    {
        std::string why = reasonText(j);
        o += "  " + std::to_string(j.id) + " " + plain(j.queue) + " \"" + plain(j.title) + "\" " +
             jobStateName(j.state) + (why.empty() ? "" : " (" + plain(why) + ")") + "\n";
    }

    // The newest records of the history.
    o += "History: " + std::to_string(s.history.size()) + " records\n";
    // This is the first index shown. Example: 12 entries give 7, and the loop prints indexes 11
    // down to 7, newest first. With 5 entries or fewer it starts at 0.
    std::size_t first = s.history.size() > kSummaryHistory ? s.history.size() - kSummaryHistory : 0;
    // Testing i-- > first counts down without the unsigned index wrapping below 0.
    for (std::size_t i = s.history.size(); i-- > first;)
    {
        const AccountingEntry& e = s.history[i];
        std::string when = localTime(e.received);
        o += "  " + std::to_string(e.jobId) + " " + plain(e.queue) + " \"" + plain(e.title) + "\"" +
             (when.empty() ? "" : " " + when) + "\n";
    }

    // Each queue's printer: its conditions, or ready, and toner when known.
    for (const PrinterStatus& p : s.printers)
    {
        std::string conditions;
        for (const Condition& c : p.conditions)
            conditions += (conditions.empty() ? "" : "; ") + plain(c.text);
        o += "Printer " + plain(p.queue.name) +
             (p.address.empty() ? std::string() : " (" + plain(p.address) + ")") + ": " +
             (conditions.empty() ? std::string("ready") : conditions);
        // Toner is shown only when black is known. The other colours default to 0.
        if (p.toner.black >= 0)
            o += ", toner C " + num(p.toner.cyan) + "% M " + num(p.toner.magenta) + "% Y " +
                 num(p.toner.yellow) + "% K " + num(p.toner.black) + "%";
        o += "\n";
    }
    return o;
}

std::string
toJson(const MonitorState& s)
{
    // Every string goes through jsonString, and numbers and booleans are written without quotes.
    std::string o = "{";
    o += "\"user\":" + jsonString(s.user);
    o += ",\"running\":" + std::string(s.running ? "true" : "false");
    o += ",\"settings\":{\"enabled\":" + std::string(s.enabled ? "true" : "false") +
         ",\"detailedErrors\":" + (s.detailedErrors ? "true" : "false") +
         ",\"jobCompletion\":" + (s.jobCompletion ? "true" : "false") + "}";
    o += ",\"folder\":" + jsonString(s.folder);
    o += ",\"files\":[";
    for (std::size_t i = 0; i < s.files.size(); ++i)
    {
        const AccountingFile& f = s.files[i];
        o += std::string(i ? "," : "") + "{\"path\":" + jsonString(f.path) +
             ",\"state\":" + jsonString(fileStateName(f.state)) +
             ",\"owner\":" + jsonString(f.owner) + ",\"message\":" + jsonString(f.message) + "}";
    }
    o += "],\"records\":{\"read\":" + std::to_string(s.recordsRead) +
         ",\"otherUser\":" + std::to_string(s.recordsRejected) +
         ",\"skippedBytes\":" + std::to_string(s.bytesSkipped) + "}";
    o += ",\"history\":[";
    for (std::size_t i = 0; i < s.history.size(); ++i)
    {
        const AccountingEntry& e = s.history[i];
        o += std::string(i ? "," : "") + "{\"jobId\":" + std::to_string(e.jobId) +
             ",\"queue\":" + jsonString(e.queue) + ",\"title\":" + jsonString(e.title) +
             ",\"user\":" + jsonString(e.user) + ",\"accounting\":" + jsonString(e.accounting) +
             ",\"clientJobId\":" + jsonString(e.clientJobId) +
             ",\"time\":" + std::to_string(static_cast<long long>(e.received)) + "}";
    }
    o += "],\"cups\":{\"connected\":" + std::string(s.cupsConnected ? "true" : "false") +
         ",\"error\":" + jsonString(s.cupsError) +
         ",\"subscription\":" + std::to_string(s.subscription) + "}";
    o += ",\"jobs\":[";
    for (std::size_t i = 0; i < s.jobs.size(); ++i)
    {
        const JobInfo& j = s.jobs[i];
        // A job's state is written by name, while a printer's state below stays numeric (3, 4 or
        // 5).
        o += std::string(i ? "," : "") + "{\"id\":" + std::to_string(j.id) +
             ",\"queue\":" + jsonString(j.queue) + ",\"title\":" + jsonString(j.title) +
             ",\"state\":" + jsonString(jobStateName(j.state)) +
             ",\"reasons\":" + jsonList(j.reasons) + ",\"message\":" + jsonString(j.message) +
             ",\"completed\":" + std::to_string(static_cast<long long>(j.completed)) + "}";
    }
    o += "],\"printers\":[";
    for (std::size_t i = 0; i < s.printers.size(); ++i)
    {
        const PrinterStatus& p = s.printers[i];
        // Unknown black toner comes out as -1 and the other colours as 0, since num prints the
        // stored values unchanged.
        o += std::string(i ? "," : "") + "{\"queue\":" + jsonString(p.queue.name) +
             ",\"address\":" + jsonString(p.address) +
             ",\"state\":" + std::to_string(p.queue.state) +
             ",\"reasons\":" + jsonList(p.queue.reasons) +
             ",\"snmp\":" + (p.snmpAnswered ? "true" : "false") +
             ",\"toner\":{\"cyan\":" + num(p.toner.cyan) + ",\"magenta\":" + num(p.toner.magenta) +
             ",\"yellow\":" + num(p.toner.yellow) + ",\"black\":" + num(p.toner.black) +
             "},\"conditions\":[";
        for (std::size_t k = 0; k < p.conditions.size(); ++k)
        {
            const Condition& c = p.conditions[k];
            o += std::string(k ? "," : "") + "{\"kind\":" + jsonString(conditionKindName(c.kind)) +
                 ",\"severity\":" + jsonString(severityName(c.severity)) +
                 ",\"source\":" + jsonString(c.source) + ",\"code\":" + jsonString(c.code) +
                 ",\"text\":" + jsonString(c.text) + "}";
        }
        o += "]}";
    }
    // This closes the printers array and the outer object.
    o += "]}";
    return o;
}

} // namespace norvi::status
