// The status monitor's background side: one thread that keeps a subscription with the
// scheduler, follows the person's jobs, and polls the suite's printers when there is a reason
// to.  It hands snapshots and notices to the program through a callback; it never draws.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "status/core/Monitor.h"

namespace norvi::status
{

struct WatcherSnapshot
{
    bool cupsConnected = false;
    std::string cupsError;
    int subscription = 0;
    std::vector<JobInfo> jobs;
    std::vector<PrinterStatus> printers;
    std::vector<Notice> notices; // new since the last snapshot
};

struct WatcherOptions
{
    std::string user;
    std::chrono::milliseconds requestTimeout{5000};
    std::chrono::milliseconds idlePoll{2000};  // Get-Notifications with no job in progress
    std::chrono::milliseconds activePoll{700}; // while a job of the person is in progress
    std::chrono::seconds printerPoll{30};      // at most this often per printer
    PrinterPollOptions printer;
};

class Watcher
{
  public:
    using Callback = std::function<void(WatcherSnapshot)>;

    Watcher(WatcherOptions options, Callback callback);
    ~Watcher();
    Watcher(const Watcher&) = delete;
    Watcher& operator=(const Watcher&) = delete;

    void start();

    //
    // 'stop()' - Ask the thread to end (it cancels the subscription) and
    // wait at most `wait` for it.
    //
    void stop(std::chrono::milliseconds wait = std::chrono::milliseconds(3000));

    // Settings the thread reads on its next round.
    void setJobCompletion(bool on);
    void setWindowOpen(bool open); // printers are polled while the window is open
    void wakeUp();                 // look again now (a record arrived, the window opened)

    //
    // 'once()' - One round without a thread: queues, jobs and (when
    // pollPrinters) every printer.  For --once.
    //
    static WatcherSnapshot once(const WatcherOptions& options, bool pollPrinters);

  private:
    void run();
    void waitFor(std::chrono::milliseconds d);

    WatcherOptions options_;
    Callback callback_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool stopping_ = false;
    bool woken_ = false;
    std::atomic<bool> done_{false};
    std::atomic<bool> jobCompletion_{true};
    std::atomic<bool> windowOpen_{false};
};

} // namespace norvi::status
