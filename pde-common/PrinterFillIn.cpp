// A pane's questions to its printer, asked on worker threads while the pane is built from the PPD.
#include "pde-common/PrinterFillIn.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace norvi::pde
{

bool
answersBeforeBuild()
{
    const char* how = std::getenv("NORVI_PANE_ANSWERS");
    return how && std::string_view(how) == "first";
}

PrinterFillIns::~PrinterFillIns()
{
    stop();
}

void
PrinterFillIns::startErased(host::PMPrintSession session, std::function<void(std::stop_token)> work,
                            std::function<void()> deliver)
{
    if (!queue_)
        queue_ = toolkit::makeCallQueue();
    session_ = session;
    if (session_)
        session_->notePrinterAnswers(1);
    auto job = std::make_unique<Job>();
    Job* raw = job.get();
    jobs_.push_back(std::move(job));
    toolkit::CallQueueRef queue = queue_;
    // The worker posts its answer before it ends; the queue outlives every worker (stop()
    // joins them before it drops the queue).
    raw->worker = std::jthread([this, raw, queue, work = std::move(work),
                                deliver = std::move(deliver)](std::stop_token stop) mutable {
        work(stop);
        if (!stop.stop_requested())
            toolkit::postCall(
                queue, [this, raw, deliver = std::move(deliver)]() { finished(raw, deliver); });
    });
}

void
PrinterFillIns::finished(Job* job, const std::function<void()>& deliver)
{
    auto it = std::find_if(jobs_.begin(), jobs_.end(),
                           [job](const std::unique_ptr<Job>& j) { return j.get() == job; });
    if (it == jobs_.end())
        return;
    (*it)->worker.join(); // it has posted this call and is ending
    jobs_.erase(it);
    // Told before the fill, which may ask again (and count itself anew).
    if (session_)
        session_->notePrinterAnswers(-1);
    deliver();
}

void
PrinterFillIns::stop()
{
    for (std::unique_ptr<Job>& j : jobs_)
        j->worker.request_stop();
    for (std::unique_ptr<Job>& j : jobs_)
        if (j->worker.joinable())
            j->worker.join();
    if (session_)
        session_->notePrinterAnswers(-static_cast<int>(jobs_.size()));
    jobs_.clear();
    if (queue_)
        toolkit::disposeCallQueue(queue_);
    queue_ = nullptr;
}

} // namespace norvi::pde
