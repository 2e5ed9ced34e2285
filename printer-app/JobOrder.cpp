// Every printer's jobs printed one at a time and in the order they were accepted.
#include "printer-app/JobOrder.h"

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace norvi::printerapp
{

namespace
{

using Clock = std::chrono::steady_clock;

// A printer under the ordering.
struct OrderedPrinter
{
    pappl_printer_t* printer = nullptr;
    bool busy = false;          // the releasing thread is using it
    bool deleted = false;       // PAPPL is deleting it
    bool announce = false;      // new: to be announced by DNS-SD once the system runs
    pid_t lastThread = 0;       // thread that ended its last job (0: none yet)
    Clock::time_point idleAt{}; // when it was first seen idle with that thread still running
};

// The ordering's state.  Made once and never destroyed: the releasing thread runs until the
// process ends, after the static objects are gone.
struct OrderState
{
    pappl_system_t* system = nullptr; // read only while a printer entry is busy: PAPPL
                                      // deletes its printers before the system
    std::mutex lock;
    std::condition_variable wake;  // something happened: a job or printer event
    std::condition_variable freed; // a printer is no longer busy
    std::vector<OrderedPrinter> printers;
    bool news = false; // an event came since the last look
};

OrderState&
orderState()
{
    static OrderState* state = new OrderState;
    return *state;
}

// At most this long the releasing thread waits for the thread of a printer's last job to end.
constexpr auto kThreadEndWait = std::chrono::seconds(2);
// How often it looks while something is about to change (a document coming in, a job thread
// ending); else it sleeps until an event, at most kIdleLook.
constexpr auto kBusyLook = std::chrono::milliseconds(2);
constexpr auto kIdleLook = std::chrono::milliseconds(250);
// Jobs a printer keeps at most (waiting and printing) when no administrator set a limit.
constexpr int kMaxActiveJobs = 500;

bool
threadRunning(pid_t tid)
{
    if (tid <= 0)
        return false;
    std::string path = "/proc/self/task/" + std::to_string(tid);
    return ::access(path.c_str(), F_OK) == 0;
}

// What the ordering needs to know of a printer's active jobs.
struct QueueView
{
    int oldestReady = 0;   // id of the oldest job held by the printer with its document in
    bool running = false;  // a job is pending or processing
    bool incoming = false; // a held job still waits for its document
};

QueueView
viewQueue(pappl_printer_t* printer, int skip)
{
    struct Scan
    {
        QueueView view;
        int skip;
    } scan{{}, skip};
    papplPrinterIterateActiveJobs(
        printer,
        [](pappl_job_t* job, void* data) {
            auto* s = static_cast<Scan*>(data);
            int id = papplJobGetID(job);
            ipp_jstate_t state = papplJobGetState(job);
            if (state == IPP_JSTATE_PENDING || state == IPP_JSTATE_PROCESSING ||
                state == IPP_JSTATE_STOPPED)
            {
                if (id != s->skip)
                    s->view.running = true;
                return;
            }
            // A job held by its submitter (job-hold-until) waits for them, not for us.
            if (state != IPP_JSTATE_HELD ||
                (papplJobGetReasons(job) & PAPPL_JREASON_JOB_HOLD_UNTIL_SPECIFIED))
                return;
            if (!papplJobGetFilename(job))
            {
                s->view.incoming = true;
                return;
            }
            if (s->view.oldestReady == 0 || id < s->view.oldestReady)
                s->view.oldestReady = id;
        },
        &scan, 1, 0);
    return scan.view;
}

void
release(pappl_printer_t* printer, int id, const char* why)
{
    if (pappl_job_t* job = papplPrinterFindJob(printer, id))
    {
        papplLogPrinter(printer, PAPPL_LOGLEVEL_DEBUG, "Releasing job %d (%s).", id, why);
        papplJobRelease(job, nullptr);
    }
}

OrderedPrinter*
findPrinter(OrderState& s, pappl_printer_t* printer)
{
    auto it = std::find_if(s.printers.begin(), s.printers.end(),
                           [printer](const OrderedPrinter& p) { return p.printer == printer; });
    return it == s.printers.end() ? nullptr : &*it;
}

// The printer's entry, made when it has none.
OrderedPrinter&
addPrinter(OrderState& s, pappl_printer_t* printer)
{
    if (OrderedPrinter* entry = findPrinter(s, printer))
        return *entry;
    OrderedPrinter entry;
    entry.printer = printer;
    s.printers.push_back(entry);
    return s.printers.back();
}

// One look at one printer, from the releasing thread.  Returns true when it should look
// again soon.
bool
lookAt(pappl_system_t* system, OrderedPrinter& entry)
{
    // A job started before the system runs (while the state file is read) or after it has
    // stopped is put back as pending and then filed as ended by PAPPL 1.3: nothing is
    // released then.
    if (!papplSystemIsRunning(system))
        return false;
    pappl_printer_t* printer = entry.printer;
    // PAPPL 1.3 announces its printers when the system starts and not one added later:
    // setting its service name again announces it.
    if (entry.announce)
    {
        char name[256];
        if (papplPrinterGetDNSSDName(printer, name, sizeof(name)))
            papplPrinterSetDNSSDName(printer, name);
        entry.announce = false;
    }
    if (!papplPrinterIsHoldingNewJobs(printer))
        papplPrinterHoldNewJobs(printer);
    // The spool is bounded: beyond kMaxActiveJobs waiting jobs a printer answers
    // server-error-busy, which IPP clients retry later.
    if (papplPrinterGetMaxActiveJobs(printer) == 0)
        papplPrinterSetMaxActiveJobs(printer, kMaxActiveJobs);

    QueueView view = viewQueue(printer, 0);
    if (view.running || view.oldestReady == 0)
        return view.incoming;

    // Idle with a job ready.  The thread of the job before starts the next waiting job as it
    // ends: the release waits until that thread is gone, so only one thread starts a job.
    if (threadRunning(entry.lastThread))
    {
        auto now = Clock::now();
        if (entry.idleAt == Clock::time_point{})
            entry.idleAt = now;
        if (now - entry.idleAt < kThreadEndWait)
            return true;
    }
    entry.idleAt = {};
    release(printer, view.oldestReady, "printer idle");
    return true;
}

[[noreturn]] void
releasingThread()
{
    OrderState& s = orderState();
    std::unique_lock<std::mutex> hold(s.lock);
    for (;;)
    {
        bool soon = false;
        for (std::size_t i = 0; i < s.printers.size(); i++)
        {
            if (s.printers[i].deleted)
                continue;
            s.printers[i].busy = true;
            OrderedPrinter entry = s.printers[i];
            hold.unlock();
            soon = lookAt(s.system, entry) || soon;
            hold.lock();
            // The list may have grown meanwhile; the entry stays where it was (entries are
            // only erased by the deletion callback, which waits for busy to clear).
            s.printers[i].idleAt = entry.idleAt;
            s.printers[i].announce = entry.announce;
            s.printers[i].busy = false;
            s.freed.notify_all();
        }
        if (!s.news)
            s.wake.wait_for(hold, soon ? kBusyLook : kIdleLook);
        s.news = false;
    }
}

void
onEvent(pappl_system_t*, pappl_printer_t* printer, pappl_job_t*, pappl_event_t event, void*)
{
    // Called with PAPPL's locks held: only note the event and the printer.  A job's end is
    // told from the thread that ends it, which then looks for the printer's next job.
    OrderState& s = orderState();
    std::lock_guard<std::mutex> hold(s.lock);
    if (printer && (event & PAPPL_EVENT_PRINTER_CREATED))
        addPrinter(s, printer).announce = true;
    if (printer && (event & PAPPL_EVENT_JOB_COMPLETED))
        addPrinter(s, printer).lastThread = ::gettid();
    s.news = true;
    s.wake.notify_one();
}

} // namespace

void
InstallJobOrder(pappl_system_t* system)
{
    {
        OrderState& s = orderState();
        std::lock_guard<std::mutex> hold(s.lock);
        s.system = system;
    }
    papplSystemSetEventCallback(system, onEvent, nullptr);
    static std::once_flag started;
    std::call_once(started, [] { std::thread(releasingThread).detach(); });
}

void
JobOrderPrinting(pappl_job_t* job)
{
    pappl_printer_t* printer = papplJobGetPrinter(job);
    // The next job is released while this one is processing: PAPPL starts it when this job
    // ends, from this thread.
    QueueView view = viewQueue(printer, papplJobGetID(job));
    if (!view.running && view.oldestReady != 0)
        release(printer, view.oldestReady, "next after the one printing");
}

void
JobOrderPrinterDeleted(pappl_printer_t* printer, pappl_pr_driver_data_t*)
{
    OrderState& s = orderState();
    std::unique_lock<std::mutex> hold(s.lock);
    OrderedPrinter* entry = findPrinter(s, printer);
    if (!entry)
        return;
    entry->deleted = true;
    // No entry may be in use while the list shrinks: the releasing thread keeps its place
    // in it by index.
    s.freed.wait(hold, [&s] {
        return std::none_of(s.printers.begin(), s.printers.end(),
                            [](const OrderedPrinter& p) { return p.busy; });
    });
    s.printers.erase(
        std::remove_if(s.printers.begin(), s.printers.end(),
                       [printer](const OrderedPrinter& p) { return p.printer == printer; }),
        s.printers.end());
}

} // namespace norvi::printerapp
