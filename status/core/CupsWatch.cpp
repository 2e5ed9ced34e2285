// IPP requests to the scheduler: queues, jobs, subscription and notifications.
#include "status/core/CupsWatch.h"

#include <cups/cups.h>

#include <algorithm>
#include <cstring>

#include "platform/AsciiCase.h"

namespace norvi::status
{

namespace
{

// Deleter for Ipp. unique_ptr calls it only for a non-null pointer, so a failed request leaves
// nothing to free.
struct IppDeleter
{
    void
    operator()(ipp_t* ipp) const noexcept
    {
        ippDelete(ipp);
    }
};
using Ipp = std::unique_ptr<ipp_t, IppDeleter>;

// Returns up to the first 64 values of a multi-valued attribute, skipping values with no string; a
// null attribute gives an empty list.
std::vector<std::string>
keywords(ipp_attribute_t* a)
{
    std::vector<std::string> out;
    int n = a ? std::min(ippGetCount(a), 64) : 0;
    for (int i = 0; i < n; ++i)
        if (const char* v = ippGetString(a, i, nullptr))
            out.emplace_back(v);
    return out;
}

// The queue name at the end of a printer or job-printer URI.
std::string
lastPart(const std::string& uri)
{
    std::size_t slash = uri.rfind('/');
    return slash == std::string::npos ? uri : uri.substr(slash + 1);
}

// Read the job attributes of one attribute group, [from, to).
void
readJob(ipp_attribute_t* a, JobInfo& j)
{
    // Takes one attribute and sets the matching field, leaving all other fields as they were;
    // callers feed it each attribute of a group in turn. Missing strings become empty text.
    const char* name = ippGetName(a);
    if (!name)
        return;
    // notify-job-id is accepted too, so notifications() can fill a job from event attributes. Both
    // printer-name and job-printer-uri set the queue, and whichever comes last wins.
    if (!std::strcmp(name, "job-id") || !std::strcmp(name, "notify-job-id"))
        j.id = ippGetInteger(a, 0);
    else if (!std::strcmp(name, "job-state"))
        j.state = ippGetInteger(a, 0);
    else if (!std::strcmp(name, "job-state-reasons"))
        j.reasons = keywords(a);
    else if (!std::strcmp(name, "job-name"))
        j.title = ippGetString(a, 0, nullptr) ? ippGetString(a, 0, nullptr) : "";
    else if (!std::strcmp(name, "job-originating-user-name"))
        j.user = ippGetString(a, 0, nullptr) ? ippGetString(a, 0, nullptr) : "";
    else if (!std::strcmp(name, "job-printer-uri"))
        j.queue = lastPart(ippGetString(a, 0, nullptr) ? ippGetString(a, 0, nullptr) : "");
    else if (!std::strcmp(name, "printer-name"))
        j.queue = ippGetString(a, 0, nullptr) ? ippGetString(a, 0, nullptr) : "";
    else if (!std::strcmp(name, "job-printer-state-message"))
        j.message = ippGetString(a, 0, nullptr) ? ippGetString(a, 0, nullptr) : "";
    else if (!std::strcmp(name, "time-at-completed") && ippGetValueTag(a) == IPP_TAG_INTEGER)
        j.completed = ippGetInteger(a, 0);
}

// Bounded waits: libcups calls this when a read or write times out; 0 gives up.
int
giveUp(http_t*, void*)
{
    return 0;
}

// Requested by both jobs() and job(), so the two fill the same JobInfo fields.
const char* const kJobAttributes[] = {"job-id",
                                      "job-state",
                                      "job-state-reasons",
                                      "job-name",
                                      "job-originating-user-name",
                                      "job-printer-uri",
                                      "job-printer-state-message",
                                      "time-at-completed"};

} // namespace

const char*
jobStateName(int state)
{
    switch (state)
    {
    case IPP_JSTATE_PENDING: return "pending";
    case IPP_JSTATE_HELD: return "held";
    case IPP_JSTATE_PROCESSING: return "processing";
    case IPP_JSTATE_STOPPED: return "stopped";
    case IPP_JSTATE_CANCELED: return "canceled";
    case IPP_JSTATE_ABORTED: return "aborted";
    case IPP_JSTATE_COMPLETED: return "completed";
    default: return "unknown";
    }
}

bool
isActiveJobState(int state)
{
    // Pending, held, processing and stopped count as active (IPP values 3 to 6); canceled, aborted
    // and completed do not.
    return state >= IPP_JSTATE_PENDING && state <= IPP_JSTATE_STOPPED;
}

bool
isSuiteQueue(const QueueInfo& queue)
{
    // A queue belongs to the suite when its make-and-model starts with the five letters compared
    // here, in any letter case; shorter strings never match.
    return queue.makeAndModel.size() >= 5 &&
           equalsIgnoringCase(std::string_view(queue.makeAndModel).substr(0, 5), "norvi");
}

CupsWatch::CupsWatch() = default;

// Closes the connection only. An active subscription is not cancelled here; that needs
// cancelSubscription() while still connected.
CupsWatch::~CupsWatch()
{
    disconnect();
}

void
CupsWatch::disconnect()
{
    if (http_)
        httpClose(http_);
    // Resetting to null makes a second call do nothing and makes connected() report false.
    http_ = nullptr;
}

bool
CupsWatch::connected() const
{
    return http_ != nullptr;
}

Status
CupsWatch::connect(std::chrono::milliseconds timeout)
{
    // Any previous connection is closed first, so on failure the object is left disconnected.
    disconnect();
    int cancel = 0;
    // cancel is never set, so only the timeout bounds the connect; the argument 1 asks for a
    // blocking connection.
    http_ = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                         static_cast<int>(timeout.count()), &cancel);
    if (!http_)
    {
        lastError_ = std::string("cannot reach the print system at ") + cupsServer();
        return kStatusFailed;
    }
    // The same timeout then bounds each later read and write, and with giveUp a timed-out request
    // fails at once instead of being retried.
    httpSetTimeout(http_, static_cast<double>(timeout.count()) / 1000.0, giveUp, nullptr);
    lastError_.clear();
    return kStatusOk;
}

Status
CupsWatch::finish(void* responsePtr, const char* what)
{
    auto* response = static_cast<ipp_t*>(responsePtr);
    // Status codes above the successful range count as errors, and so does a missing response.
    ipp_status_t st = cupsLastError();
    if (!response || st > IPP_STATUS_OK_EVENTS_COMPLETE)
    {
        lastError_ = std::string(what) + ": " + cupsLastErrorString();
        // A missing response, service-unavailable or any server error (0x0500 and up) drops the
        // connection, so the caller must connect() again; client errors keep it. Example:
        // not-found gives kStatusNotFound with the connection still open, and not-authorized gives
        // kStatusFailed, also still open.
        if (!response || st == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE || st >= 0x0500)
        {
            disconnect();
            return kStatusFailed;
        }
        return st == IPP_STATUS_ERROR_NOT_FOUND ? kStatusNotFound : kStatusFailed;
    }
    return kStatusOk;
}

Status
CupsWatch::queues(std::vector<QueueInfo>& out)
{
    out.clear();
    if (!http_)
        return kStatusFailed;
    static const char* const attrs[] = {"printer-name",           "device-uri",
                                        "printer-make-and-model", "printer-state",
                                        "printer-state-reasons",  "printer-state-message"};
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  static_cast<int>(std::size(attrs)), nullptr, attrs);
    Ipp response(cupsDoRequest(http_, request, "/"));
    // A not-found answer to CUPS-Get-Printers means no queues exist, so it is reported as success
    // with an empty list.
    if (Status st = finish(response.get(), "CUPS-Get-Printers"); st != kStatusOk)
        return st == kStatusNotFound ? kStatusOk : st; // no printers at all
    // The response holds one printer group after another, separated by attributes with no name. q
    // collects the current group, and any records whether that group had a printer attribute.
    QueueInfo q;
    bool any = false;
    for (ipp_attribute_t* a = ippFirstAttribute(response.get()); a;
         a = ippNextAttribute(response.get()))
    {
        const char* name = ippGetName(a);
        if (!name)
        {
            // A group is kept only if it had a name; a separator ends it and starts a fresh
            // QueueInfo.
            if (any && !q.name.empty())
                out.push_back(q);
            q = QueueInfo();
            any = false;
            continue;
        }
        if (ippGetGroupTag(a) != IPP_TAG_PRINTER)
            continue;
        any = true;
        const char* s = ippGetString(a, 0, nullptr);
        if (!std::strcmp(name, "printer-name") && s)
            q.name = s;
        else if (!std::strcmp(name, "device-uri") && s)
            q.deviceURI = s;
        else if (!std::strcmp(name, "printer-make-and-model") && s)
            q.makeAndModel = s;
        else if (!std::strcmp(name, "printer-state"))
            q.state = ippGetInteger(a, 0);
        else if (!std::strcmp(name, "printer-state-reasons"))
            q.reasons = keywords(a);
        else if (!std::strcmp(name, "printer-state-message") && s)
            q.message = s;
    }
    // The last group has no separator after it, so it is flushed here.
    if (any && !q.name.empty())
        out.push_back(q);
    return kStatusOk;
}

Status
CupsWatch::jobs(const std::string& user, std::vector<JobInfo>& out, std::size_t recent)
{
    out.clear();
    if (!http_)
        return kStatusFailed;
    // Two requests are made, active jobs first and then completed ones, and their results are
    // appended in that order. A not-found answer for either is skipped.
    for (const char* which : {"not-completed", "completed"})
    {
        ipp_t* request = ippNewRequest(IPP_OP_GET_JOBS);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                     "ipp://localhost/");
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                     user.c_str());
        // my-jobs with requesting-user-name limits the answer to the given user's jobs.
        ippAddBoolean(request, IPP_TAG_OPERATION, "my-jobs", 1);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, which);
        ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                      static_cast<int>(std::size(kJobAttributes)), nullptr, kJobAttributes);
        Ipp response(cupsDoRequest(http_, request, "/"));
        Status st = finish(response.get(), "Get-Jobs");
        if (st == kStatusNotFound)
            continue;
        if (st != kStatusOk)
            return st;
        std::vector<JobInfo> found;
        JobInfo j;
        for (ipp_attribute_t* a = ippFirstAttribute(response.get()); a;
             a = ippNextAttribute(response.get()))
        {
            // Separators split the jobs, and a group is kept only if it has a positive id.
            if (!ippGetName(a))
            {
                if (j.id > 0)
                    found.push_back(j);
                j = JobInfo();
                continue;
            }
            if (ippGetGroupTag(a) == IPP_TAG_JOB)
                readJob(a, j);
        }
        if (j.id > 0)
            found.push_back(j);
        // Only the completed list is cut, keeping the recent jobs with the highest ids. Example:
        // 12 completed jobs with recent 5 are sorted by id and the first 7 erased, leaving the
        // five highest ids; recent 0 keeps none.
        if (!std::strcmp(which, "completed") && found.size() > recent)
        {
            std::sort(found.begin(), found.end(),
                      [](const JobInfo& x, const JobInfo& y) { return x.id < y.id; });
            found.erase(found.begin(), found.end() - static_cast<std::ptrdiff_t>(recent));
        }
        out.insert(out.end(), found.begin(), found.end());
    }
    return kStatusOk;
}

Status
CupsWatch::job(int id, JobInfo& out)
{
    if (!http_)
        return kStatusFailed;
    // job-uri is built from the id on localhost, and the request runs as the current CUPS user.
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    std::string uri = "ipp://localhost/jobs/" + std::to_string(id);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  static_cast<int>(std::size(kJobAttributes)), nullptr, kJobAttributes);
    Ipp response(cupsDoRequest(http_, request, "/"));
    if (Status st = finish(response.get(), "Get-Job-Attributes"); st != kStatusOk)
        return st;
    // out is reset only after a successful answer, so on failure it keeps what it held.
    out = JobInfo();
    for (ipp_attribute_t* a = ippFirstAttribute(response.get()); a;
         a = ippNextAttribute(response.get()))
        if (ippGetGroupTag(a) == IPP_TAG_JOB)
            readJob(a, out);
    return out.id > 0 ? kStatusOk : kStatusNotFound;
}

Status
CupsWatch::subscribe(int leaseSeconds)
{
    if (!http_)
        return kStatusFailed;
    // Any earlier subscription is cancelled first, so this object holds at most one.
    cancelSubscription();
    static const char* const events[] = {"job-created", "job-completed", "job-state-changed",
                                         "job-stopped", "printer-state-changed"};
    ipp_t* request = ippNewRequest(IPP_OP_CREATE_PRINTER_SUBSCRIPTIONS);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                 "ipp://localhost/");
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    // Events are fetched by pull (ippget) through notifications(), not pushed. The lease, in
    // seconds, sets how long the subscription is asked to last.
    ippAddString(request, IPP_TAG_SUBSCRIPTION, IPP_TAG_KEYWORD, "notify-pull-method", nullptr,
                 "ippget");
    ippAddStrings(request, IPP_TAG_SUBSCRIPTION, IPP_TAG_KEYWORD, "notify-events",
                  static_cast<int>(std::size(events)), nullptr, events);
    ippAddString(request, IPP_TAG_SUBSCRIPTION, IPP_TAG_CHARSET, "notify-charset", nullptr,
                 "utf-8");
    ippAddInteger(request, IPP_TAG_SUBSCRIPTION, IPP_TAG_INTEGER, "notify-lease-duration",
                  leaseSeconds);
    Ipp response(cupsDoRequest(http_, request, "/"));
    if (Status st = finish(response.get(), "Create-Printer-Subscriptions"); st != kStatusOk)
        return st;
    ipp_attribute_t* id =
        ippFindAttribute(response.get(), "notify-subscription-id", IPP_TAG_INTEGER);
    if (!id)
    {
        lastError_ = "the print system gave no subscription";
        return kStatusFailed;
    }
    // A new subscription starts at sequence 0, so the first notifications() call asks from
    // sequence 1.
    subscription_ = ippGetInteger(id, 0);
    sequence_ = 0;
    return kStatusOk;
}

Status
CupsWatch::notifications(std::vector<CupsEvent>& out, bool wait, int* interval,
                         std::chrono::milliseconds timeout)
{
    out.clear();
    if (!http_)
        return kStatusFailed;
    // kStatusNotFound here means there is no subscription, and subscribe() must run first or
    // again.
    if (subscription_ <= 0)
        return kStatusNotFound;
    ipp_t* request = ippNewRequest(IPP_OP_GET_NOTIFICATIONS);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                 "ipp://localhost/");
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "notify-subscription-ids",
                  subscription_);
    // Asks only for events after the highest sequence already delivered, so each event is returned
    // once across calls.
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "notify-sequence-numbers",
                  sequence_ + 1);
    if (wait)
        ippAddBoolean(request, IPP_TAG_OPERATION, "notify-wait", 1);
    // This timeout replaces the one set by connect() and stays on the connection for later
    // requests.
    httpSetTimeout(http_, static_cast<double>(timeout.count()) / 1000.0, giveUp, nullptr);
    Ipp response(cupsDoRequest(http_, request, "/"));
    Status st = finish(response.get(), "Get-Notifications");
    if (st != kStatusOk)
    {
        // Not-found means the subscription is gone. Clearing it makes later calls return
        // kStatusNotFound until subscribe() runs again.
        if (st == kStatusNotFound)
            subscription_ = 0;
        return st;
    }
    // interval gets notify-get-interval from the answer, or 0 when the answer has none.
    if (interval)
    {
        ipp_attribute_t* a =
            ippFindAttribute(response.get(), "notify-get-interval", IPP_TAG_INTEGER);
        *interval = a ? ippGetInteger(a, 0) : 0;
    }
    CupsEvent e;
    bool inEvent = false;
    // Closes the event being read. It is kept only with a positive sequence number, and sequence_
    // rises to the highest kept, so the next request starts after it.
    auto flush = [&] {
        if (inEvent && e.sequence > 0)
        {
            sequence_ = std::max(sequence_, e.sequence);
            out.push_back(std::move(e));
        }
        e = CupsEvent();
        inEvent = false;
    };
    // At most 1000 events are taken. Because sequence_ counts only kept events, the rest are asked
    // for again on the next call.
    for (ipp_attribute_t* a = ippFirstAttribute(response.get()); a && out.size() < 1000;
         a = ippNextAttribute(response.get()))
    {
        const char* name = ippGetName(a);
        if (!name)
        {
            flush();
            continue;
        }
        if (ippGetGroupTag(a) != IPP_TAG_EVENT_NOTIFICATION)
            continue;
        inEvent = true;
        const char* s = ippGetString(a, 0, nullptr);
        // Event fields go to the CupsEvent. notify-job-id and printer-name also fill the embedded
        // job, and any other attribute goes to readJob, so job-state and similar attributes land
        // in e.job.
        if (!std::strcmp(name, "notify-sequence-number"))
            e.sequence = ippGetInteger(a, 0);
        else if (!std::strcmp(name, "notify-subscribed-event") && s)
            e.event = s;
        else if (!std::strcmp(name, "notify-text") && s)
            e.text = s;
        else if (!std::strcmp(name, "notify-job-id"))
            e.jobId = e.job.id = ippGetInteger(a, 0);
        else if (!std::strcmp(name, "printer-name") && s)
            e.printer = e.job.queue = s;
        else if (!std::strcmp(name, "printer-state-reasons"))
            e.printerReasons = keywords(a);
        else
            readJob(a, e.job);
    }
    // The last event has no separator after it, so it is flushed here.
    flush();
    return kStatusOk;
}

void
CupsWatch::cancelSubscription()
{
    if (!http_ || subscription_ <= 0)
        return;
    ipp_t* request = ippNewRequest(IPP_OP_CANCEL_SUBSCRIPTION);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                 "ipp://localhost/");
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "notify-subscription-id",
                  subscription_);
    Ipp response(cupsDoRequest(http_, request, "/"));
    // The id is dropped whatever the answer. The response is not checked, so lastError_ is left as
    // it was.
    subscription_ = 0;
}

} // namespace norvi::status
