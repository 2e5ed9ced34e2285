// The background thread: subscription, jobs, printers.
#include "status/core/Watcher.h"

#include <map>
#include <set>

#include "platform/Diagnostics.h"

namespace norvi::status
{

namespace
{

using Clock = std::chrono::steady_clock;

// Collects the names of the queues that isSuiteQueue accepts, as a sorted set without duplicates;
// both once and run hand it to the tracker's setSuiteQueues.
std::set<std::string>
suiteNames(const std::vector<QueueInfo>& queues)
{
    std::set<std::string> names;
    for (const QueueInfo& q : queues)
        if (isSuiteQueue(q))
            names.insert(q.name);
    return names;
}

} // namespace

Watcher::Watcher(WatcherOptions options, Callback callback)
    : options_(std::move(options)), callback_(std::move(callback))
{
}

Watcher::~Watcher()
{
    // Stops with the default wait of 3000 ms, so destruction takes at most about that long before
    // the thread is joined or detached.
    stop();
}

void
Watcher::start()
{
    // A second call while the thread still runs does nothing, because the thread is still
    // joinable.
    if (!thread_.joinable())
        thread_ = std::thread([this] { run(); });
}

void
Watcher::stop(std::chrono::milliseconds wait)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex so that the predicate in waitFor sees it; the notify below then cuts
        // short any wait in progress.
        stopping_ = true;
    }
    cv_.notify_all();
    if (!thread_.joinable())
        return;
    // done_ is atomic and is set only as the last step of run, so this checks it every 10 ms until
    // it is set or the wait runs out.
    Clock::time_point until = Clock::now() + wait;
    while (!done_ && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (done_)
        thread_.join();
    else
        thread_.detach(); // stuck in a request past its bound: the process ends without it
}

void
Watcher::setJobCompletion(bool on)
{
    // Atomic, so the thread picks it up at its next tracker update or apply without taking the
    // mutex.
    jobCompletion_ = on;
}

void
Watcher::setWindowOpen(bool open)
{
    windowOpen_ = open;
    // Opening the window cuts short the current wait, so printers are polled now instead of after
    // as much as idlePoll.
    if (open)
        wakeUp();
}

void
Watcher::wakeUp()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Kept as a flag and not just a notify: a wakeUp that comes before waitFor begins still
        // makes that wait return at once.
        woken_ = true;
    }
    cv_.notify_all();
}

void
Watcher::waitFor(std::chrono::milliseconds d)
{
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait_for(lock, d, [this] { return stopping_ || woken_; });
    // Cleared even after a timeout, so each wakeUp ends at most one wait.
    woken_ = false;
}

WatcherSnapshot
Watcher::once(const WatcherOptions& options, bool pollPrinters)
{
    WatcherSnapshot snap;
    CupsWatch cups;
    // On any failed request the snapshot returns with cupsConnected false and the scheduler's
    // error text.
    if (cups.connect(options.requestTimeout) != kStatusOk)
    {
        snap.cupsError = cups.lastError();
        return snap;
    }
    std::vector<QueueInfo> queues;
    std::vector<JobInfo> jobs;
    if (cups.queues(queues) != kStatusOk || cups.jobs(options.user, jobs) != kStatusOk)
    {
        snap.cupsError = cups.lastError();
        return snap;
    }
    snap.cupsConnected = true;
    // A fresh tracker with completion notices off; only its job list is used, and the notices it
    // returns are dropped.
    JobTracker tracker(options.user);
    tracker.setSuiteQueues(suiteNames(queues));
    (void)tracker.update(jobs, false);
    for (const auto& [id, job] : tracker.jobs())
        snap.jobs.push_back(job);
    for (const QueueInfo& q : queues)
        if (isSuiteQueue(q))
        {
            if (pollPrinters)
                snap.printers.push_back(pollPrinter(q, options.printer));
            else
            {
                // Without polling, a printer's conditions come only from the scheduler's reasons
                // for its queue.
                PrinterStatus p;
                p.queue = q;
                p.conditions = conditionsFromReasons(q.reasons);
                snap.printers.push_back(std::move(p));
            }
        }
    return snap;
}

void
Watcher::run()
{
    // Kept for the thread's whole life, across reconnects, so job states and the last poll of each
    // printer are not lost.
    CupsWatch cups;
    JobTracker tracker(options_.user);
    std::vector<QueueInfo> queues;
    std::map<std::string, PrinterStatus> printers;
    std::map<std::string, Clock::time_point> polledAt;
    std::vector<std::pair<int, Clock::time_point>> rechecks;
    // Starts true so the first round subscribes and reads the lists.
    bool refresh = true;
    auto backoff = std::chrono::milliseconds(500);

    // Builds every snapshot from this round's local state and calls the callback on this thread.
    auto publish = [&](std::vector<Notice> notices) {
        WatcherSnapshot snap;
        snap.cupsConnected = cups.connected();
        snap.cupsError = cups.lastError();
        snap.subscription = cups.subscription();
        for (const auto& [id, job] : tracker.jobs())
            snap.jobs.push_back(job);
        for (const QueueInfo& q : queues)
            if (isSuiteQueue(q))
            {
                auto it = printers.find(q.name);
                PrinterStatus p = it != printers.end() ? it->second : PrinterStatus{};
                p.queue = q;
                // CUPS's reasons are always fresh; the printer's own as last polled.
                std::vector<Condition> own;
                // Only the conditions with source "snmp" are kept from the last poll; the queue
                // part is rebuilt from the newest queue list.
                for (const Condition& c : p.conditions)
                    if (c.source == "snmp")
                        own.push_back(c);
                p.conditions = mergeConditions(std::move(own), conditionsFromReasons(q.reasons));
                snap.printers.push_back(std::move(p));
            }
        snap.notices = std::move(notices);
        callback_(std::move(snap));
    };
    auto isStopping = [&] {
        std::lock_guard<std::mutex> lock(mutex_);
        return stopping_;
    };

    while (!isStopping())
    {
        if (!cups.connected())
        {
            if (cups.connect(options_.requestTimeout) != kStatusOk)
            {
                publish({});
                waitFor(backoff);
                // Doubles after each failure, with a cap: 500, 1000, 2000, 4000, 8000, then 10000
                // ms. A wakeUp or stop ends a wait early.
                backoff = std::min(backoff * 2, std::chrono::milliseconds(10000));
                continue;
            }
            backoff = std::chrono::milliseconds(500);
            // A new connection needs a new subscription and fresh lists.
            refresh = true;
        }
        std::vector<Notice> notices;
        if (refresh || cups.subscription() <= 0)
        {
            // A (re)start: subscribe first, so nothing between the list and the
            // subscription is missed, then take the lists.
            if (cups.subscribe() != kStatusOk && !cups.connected())
                continue;
            std::vector<JobInfo> jobs;
            if (cups.queues(queues) != kStatusOk || cups.jobs(options_.user, jobs) != kStatusOk)
            {
                if (!cups.connected())
                    continue;
            }
            tracker.setSuiteQueues(suiteNames(queues));
            notices = tracker.update(jobs, jobCompletion_);
            refresh = false;
            publish(std::move(notices));
            // A moved-from vector is valid but unspecified, so it is emptied before this round's
            // events add to it.
            notices.clear();
        }

        // Kept to measure, at the bottom of the loop, whether the scheduler held the reply.
        Clock::time_point asked = Clock::now();
        std::vector<CupsEvent> events;
        int interval = 0;
        Status st = cups.notifications(events, true, &interval, options_.requestTimeout);
        if (st == kStatusNotFound)
        {
            refresh = true; // the subscription is gone (the scheduler restarted)
            continue;
        }
        // Other failures publish only when the connection is lost; the next round then reconnects.
        if (st != kStatusOk)
        {
            if (!cups.connected())
                publish({});
            continue;
        }
        bool printerChanged = false;
        for (const CupsEvent& e : events)
        {
            if (e.jobId > 0)
            {
                CupsEvent known = e;
                // For a job the tracker does not know yet, the job is fetched to learn its user;
                // title and queue are filled in only when the event lacks them. If the fetch
                // fails, the event is skipped.
                if (!tracker.known(e.jobId))
                {
                    JobInfo j;
                    if (cups.job(e.jobId, j) != kStatusOk)
                        continue;
                    known.job.user = j.user;
                    if (known.job.title.empty())
                        known.job.title = j.title;
                    if (known.job.queue.empty())
                        known.job.queue = j.queue;
                }
                std::vector<Notice> n = tracker.apply(known, jobCompletion_);
                notices.insert(notices.end(), n.begin(), n.end());
            }
            // An event counts as a printer change when it names a printer and is either
            // printer-state-changed or carries no job id.
            if (!e.printer.empty() && (e.event == "printer-state-changed" || e.jobId == 0))
                printerChanged = true;
        }
        // A printer changed: its queue's reasons again (on failure the last list stays).
        if (printerChanged)
        {
            std::vector<QueueInfo> fresh;
            if (Status qs = cups.queues(fresh); qs == kStatusOk)
                queues = std::move(fresh);
            else
                logf(LogLevel::Warning, "norvi-status: the queues were not read again: %s (%s)",
                     cups.lastError().c_str(), statusName(qs));
        }
        // Jobs held when created: told only when they are still held a moment later.
        for (int id : tracker.takeRechecks())
            rechecks.push_back({id, Clock::now() + std::chrono::milliseconds(1000)});
        // Entries that are not yet due stay. A due entry is asked for once and then removed,
        // whether or not the request succeeds.
        for (auto it = rechecks.begin(); it != rechecks.end();)
        {
            if (Clock::now() < it->second)
            {
                ++it;
                continue;
            }
            JobInfo now;
            if (cups.job(it->first, now) == kStatusOk)
            {
                std::vector<Notice> n = tracker.recheck(now, jobCompletion_);
                notices.insert(notices.end(), n.begin(), n.end());
            }
            it = rechecks.erase(it);
        }

        // Printers: only while the person has a job in progress or the window is open.
        bool pollNow = windowOpen_ || tracker.hasActiveJobs();
        for (const QueueInfo& q : queues)
        {
            // Checked for each printer, so a stop waits for at most the poll already in progress.
            if (!pollNow || !isSuiteQueue(q) || isStopping())
                continue;
            auto at = polledAt.find(q.name);
            if (at != polledAt.end() && Clock::now() - at->second < options_.printerPoll)
                continue;
            // Stamped before the poll, so a slow or failed poll is not retried before printerPoll
            // (30 s by default) has passed.
            polledAt[q.name] = Clock::now();
            printers[q.name] = pollPrinter(q, options_.printer);
            printerChanged = true;
        }
        // Publishes only when something changed this round.
        if (!events.empty() || printerChanged || !notices.empty())
            publish(std::move(notices));

        // The scheduler held the reply until an event came: ask again at once.
        // Otherwise it answered at once, and the next question waits a little,
        // less while a job is in progress.
        auto took = Clock::now() - asked;
        // Example: a reply with no events after 50 ms leads to a wait of activePoll (700 ms) while
        // a job is in progress or a recheck is pending, and idlePoll (2000 ms) otherwise. A reply
        // with events, or one held for 300 ms or more, is followed by a new request at once.
        if (events.empty() && took < std::chrono::milliseconds(300))
            waitFor(tracker.hasActiveJobs() || !rechecks.empty() ? options_.activePoll
                                                                 : options_.idlePoll);
    }
    cups.cancelSubscription();
    // Set after the cancel, so a stop that sees done_ joins a thread that has already cancelled
    // its subscription.
    done_ = true;
}

} // namespace norvi::status
