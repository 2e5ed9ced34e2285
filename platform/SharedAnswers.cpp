// Answers that several callers in one process need once: looked up by the first, shared by all.
#include "platform/SharedAnswers.h"

namespace norvi
{

SharedAnswers::Result
SharedAnswers::answer(std::string_view key, std::chrono::milliseconds waitLimit,
                      const Lookup& lookup)
{
    const auto deadline = std::chrono::steady_clock::now() + waitLimit;
    std::unique_lock lock(mutex_);
    auto found = entries_.find(key);
    if (found == entries_.end())
    {
        // This caller looks it up, without the lock, so that other keys and
        // the waiters are not held up.  Map entries do not move.
        Entry& entry = entries_.emplace(std::string(key), Entry{}).first->second;
        lock.unlock();
        Answer result;
        try
        {
            if (lookup)
                result = lookup();
        }
        catch (...)
        {
            result.reset();
        }
        lock.lock();
        entry.answer = result;
        entry.done = true;
        finished_.notify_all();
        return {std::move(result), true};
    }

    Entry& entry = found->second;
    if (!entry.done)
    {
        ++entry.waiters;
        bool done = finished_.wait_until(lock, deadline, [&entry] { return entry.done; });
        --entry.waiters;
        if (!done)
            return {std::nullopt, false};
    }
    return {entry.answer, true};
}

std::size_t
SharedAnswers::waiting(std::string_view key) const
{
    std::lock_guard lock(mutex_);
    auto found = entries_.find(key);
    return found == entries_.end() ? 0 : found->second.waiters;
}

} // namespace norvi
