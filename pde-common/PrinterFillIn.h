// A pane's questions to its printer, asked on worker threads while the pane is built from the PPD;
// each answer fills the pane in on the event thread when it comes.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

#include "host/PrintSystem.h"
#include "platform/toolkit/Toolkit.h"

namespace norvi::pde
{

//
// 'answersBeforeBuild()' - True when NORVI_PANE_ANSWERS is "first": every
// question is then asked on the spot and its answer filled in at once, before
// the pane goes on building (the order a dialog without workers has).  Tests
// compare the two orders; the final state is the same.
//
bool answersBeforeBuild();

//
// 'PrinterFillIns' - The printer questions of one pane.  start() asks on a
// worker thread and hands the answer to fill on the event thread, when the
// event loop next runs after the answer is in; fill is the one path both
// orders take.  The session is told of every question outstanding, so that a
// scripted dialog can wait for the last answer.
//
// ask must not touch the pane: it gets copies of what it needs (addresses,
// choices) and a stop token, which is set when the pane goes (it should then
// stop at its next step).  Dropping the object stops and joins the workers and
// drops the answers not yet filled in.  Use it on the event thread.
//
class PrinterFillIns
{
  public:
    PrinterFillIns() = default;
    PrinterFillIns(const PrinterFillIns&) = delete;
    PrinterFillIns& operator=(const PrinterFillIns&) = delete;
    ~PrinterFillIns();

    template <class Answer>
    void
    start(host::PMPrintSession session, std::function<Answer(std::stop_token)> ask,
          std::function<void(Answer&)> fill)
    {
        if (answersBeforeBuild())
        {
            Answer answer = ask(std::stop_token());
            fill(answer);
            return;
        }
        auto answer = std::make_shared<std::optional<Answer>>();
        startErased(
            session, [ask = std::move(ask), answer](std::stop_token stop) { *answer = ask(stop); },
            [fill = std::move(fill), answer]() {
                if (*answer)
                    fill(**answer);
            });
    }

    // Questions asked and not yet filled in.
    int
    pending() const
    {
        return static_cast<int>(jobs_.size());
    }

    //
    // 'stop()' - Stop every worker, wait for it and drop its answer (the
    // session is told).  Blocks at most as long as a worker takes to notice.
    //
    void stop();

  private:
    struct Job
    {
        std::jthread worker;
    };

    void startErased(host::PMPrintSession session, std::function<void(std::stop_token)> work,
                     std::function<void()> deliver);
    void finished(Job* job, const std::function<void()>& deliver);

    host::PMPrintSession session_ = nullptr;
    toolkit::CallQueueRef queue_ = nullptr;
    std::vector<std::unique_ptr<Job>> jobs_;
};

} // namespace norvi::pde
