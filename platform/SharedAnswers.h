// Answers that several callers in one process need once: looked up by the first, shared by all.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace norvi
{

//
// 'SharedAnswers' - Answers to slow look-ups (a printer's address, whether it
// answers) kept by key for the life of the object, failed look-ups included,
// so that every caller after the first gets the answer at once.
//
// The first caller for a key runs its look-up on its own thread.  A caller
// that comes while that look-up runs does not start it again: it waits for
// its result, no longer than the limit it gives, and when the limit passes
// first it goes on without an answer (the look-up's result is still kept for
// later callers).  Safe to call from any thread.
//
class SharedAnswers
{
  public:
    using Answer = std::optional<std::string>; // nothing: the look-up found nothing
    using Lookup = std::function<Answer()>;

    struct Result
    {
        Answer answer;        // the key's answer; nothing when it failed or was not waited for
        bool settled = false; // false: another caller's look-up was still running at the limit
    };

    SharedAnswers() = default;
    SharedAnswers(const SharedAnswers&) = delete;
    SharedAnswers& operator=(const SharedAnswers&) = delete;

    //
    // 'answer()' - The answer kept under key; when there is none, the result
    // of lookup (run here, once for the key) or of the look-up another caller
    // is running, waited for at most waitLimit.
    //
    // A look-up that throws counts as one that found nothing.  A null lookup
    // finds nothing.
    //
    Result answer(std::string_view key, std::chrono::milliseconds waitLimit, const Lookup& lookup);

    //
    // 'waiting()' - How many callers are now waiting for key's look-up.
    //
    std::size_t waiting(std::string_view key) const;

  private:
    struct Entry
    {
        bool done = false;       // the look-up has finished
        Answer answer;           // its result, once done
        std::size_t waiters = 0; // callers waiting for it
    };

    mutable std::mutex mutex_;
    std::condition_variable finished_; // notified when any look-up finishes
    std::map<std::string, Entry, std::less<>> entries_;
};

} // namespace norvi
