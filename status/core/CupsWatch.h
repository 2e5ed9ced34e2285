// What the status monitor asks CUPS: the suite's queues, the person's jobs, and job and printer
// events through an IPP subscription read with Get-Notifications (pull, "ippget").  Every
// request is bounded in time; a stopped or restarted cupsd gives a status, never a hang.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "platform/Status.h"

typedef struct _http_s http_t;

namespace norvi::status
{

struct QueueInfo
{
    std::string name;
    std::string deviceURI;
    std::string makeAndModel;
    int state = 0;                    // 3 idle, 4 processing, 5 stopped
    std::vector<std::string> reasons; // printer-state-reasons
    std::string message;              // printer-state-message
};

struct JobInfo
{
    int id = 0;
    std::string queue;
    std::string title;
    std::string user;
    int state = 0;                    // 3 pending .. 9 completed
    std::vector<std::string> reasons; // job-state-reasons
    std::string message;              // job-printer-state-message or the event's text
    std::time_t completed = 0;
};

//
// 'jobStateName()' - "pending", "held", "processing", "stopped", "canceled",
// "aborted", "completed", or "unknown".
//
const char* jobStateName(int state);

//
// 'isActiveJobState()' - Pending, held, processing or stopped.
//
bool isActiveJobState(int state);

struct CupsEvent
{
    int sequence = 0;
    std::string event;   // notify-subscribed-event, e.g. "job-completed"
    std::string text;    // notify-text
    int jobId = 0;       // 0 for printer events
    JobInfo job;         // job-state, job-state-reasons, job-name, printer-name
    std::string printer; // printer-name
    std::vector<std::string> printerReasons;
};

//
// 'isSuiteQueue()' - Whether a queue is one of the suite's: its make and
// model begins with "Norvi".
//
bool isSuiteQueue(const QueueInfo& queue);

//
// 'CupsWatch' - One connection to the scheduler (cupsServer(): CUPS_SERVER,
// client.conf, else the local socket) and the subscription on it.
//
class CupsWatch
{
  public:
    CupsWatch();
    ~CupsWatch();
    CupsWatch(const CupsWatch&) = delete;
    CupsWatch& operator=(const CupsWatch&) = delete;

    //
    // 'connect()' - Connect (again) within the timeout.  kStatusOk or
    // kStatusFailed.
    //
    [[nodiscard]] Status connect(std::chrono::milliseconds timeout);
    bool connected() const;
    void disconnect();
    const std::string&
    lastError() const
    {
        return lastError_;
    }

    //
    // 'queues()' - The scheduler's queues (all of them; isSuiteQueue picks).
    //
    [[nodiscard]] Status queues(std::vector<QueueInfo>& out);

    //
    // 'jobs()' - The user's jobs that are not finished, then up to `recent`
    // of the finished ones, newest last.
    //
    [[nodiscard]] Status jobs(const std::string& user, std::vector<JobInfo>& out,
                              std::size_t recent = 20);

    //
    // 'job()' - One job's attributes (for an event about a job not yet known).
    //
    [[nodiscard]] Status job(int id, JobInfo& out);

    //
    // 'subscribe()' - A server-wide pull subscription to job and printer
    // events; replaces the previous one.  Its id is kept.
    //
    [[nodiscard]] Status subscribe(int leaseSeconds = 3600);
    int
    subscription() const
    {
        return subscription_;
    }

    //
    // 'notifications()' - The events after the last one read.  With wait,
    // asks the scheduler to hold the reply until an event comes (it may
    // answer at once).  kStatusNotFound when the subscription is gone
    // (expired, or the scheduler restarted without it): subscribe again.
    // *interval gets the scheduler's notify-get-interval (seconds).
    //
    [[nodiscard]] Status notifications(std::vector<CupsEvent>& out, bool wait, int* interval,
                                       std::chrono::milliseconds timeout);

    //
    // 'cancelSubscription()' - End the subscription (at exit).
    //
    void cancelSubscription();

  private:
    http_t* http_ = nullptr;
    int subscription_ = 0;
    int sequence_ = 0;
    std::string lastError_;
    Status finish(void* response, const char* what);
};

} // namespace norvi::status
