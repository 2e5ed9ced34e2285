// SharedAnswers: one look-up per key however many callers ask at once, failures kept, keys apart,
// and a caller's wait bounded by its own limit.
#include "platform/SharedAnswers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace norvi
{
namespace
{

using namespace std::chrono_literals;

// Long enough never to be reached on a loaded machine when nothing is wrong.
constexpr auto kPatience = 60s;

// A gate a look-up waits at until the test opens it.
struct Gate
{
    std::promise<void> open;
    std::shared_future<void> opened = open.get_future().share();
};

// Wait (bounded) until count callers are waiting for key.
bool
waitForWaiters(const SharedAnswers& answers, std::string_view key, std::size_t count)
{
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (answers.waiting(key) < count)
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(SharedAnswersTest, ConcurrentCallersShareOneLookup)
{
    SharedAnswers answers;
    Gate gate;
    std::atomic<int> lookups{0};
    auto lookup = [&]() -> SharedAnswers::Answer {
        ++lookups;
        gate.opened.wait();
        return std::string("192.0.2.7");
    };

    constexpr int kCallers = 8;
    std::vector<std::future<SharedAnswers::Result>> results;
    for (int i = 0; i < kCallers; i++)
        results.push_back(std::async(std::launch::async, [&] {
            return answers.answer("reachable\t192.0.2.7", kPatience, lookup);
        }));
    // One caller runs the look-up, every other one waits for it.
    ASSERT_TRUE(waitForWaiters(answers, "reachable\t192.0.2.7", kCallers - 1));
    gate.open.set_value();
    for (auto& r : results)
    {
        SharedAnswers::Result result = r.get();
        EXPECT_TRUE(result.settled);
        EXPECT_EQ(result.answer, std::optional<std::string>("192.0.2.7"));
    }
    EXPECT_EQ(lookups.load(), 1) << "got " << lookups.load() << " look-ups, expected 1";

    // Later callers get the kept answer without a look-up of their own.
    SharedAnswers::Result later = answers.answer("reachable\t192.0.2.7", 0ms, [&] {
        ++lookups;
        return SharedAnswers::Answer();
    });
    EXPECT_TRUE(later.settled);
    EXPECT_EQ(later.answer, std::optional<std::string>("192.0.2.7"));
    EXPECT_EQ(lookups.load(), 1);
}

TEST(SharedAnswersTest, FailuresAreKeptAndKeysStayApart)
{
    SharedAnswers answers;
    int lookups = 0;
    auto silent = [&]() -> SharedAnswers::Answer {
        ++lookups;
        return std::nullopt;
    };
    auto throwing = [&]() -> SharedAnswers::Answer {
        ++lookups;
        throw std::runtime_error("resolver gone");
    };
    auto answering = [&]() -> SharedAnswers::Answer {
        ++lookups;
        return std::string("answered");
    };

    struct Case
    {
        const char* name;
        const char* key;
        SharedAnswers::Lookup lookup;
        SharedAnswers::Answer expected;
        int lookupsAfter; // look-ups run so far, counting this one's
    };
    const Case cases[] = {
        {"a silent printer", "reachable\t192.0.2.55", silent, std::nullopt, 1},
        {"asked again: the failure is kept", "reachable\t192.0.2.55", answering, std::nullopt, 1},
        {"another printer is asked itself", "reachable\t192.0.2.56", answering, "answered", 2},
        {"the same host under another question", "host-address\t192.0.2.55", answering, "answered",
         3},
        {"a look-up that throws finds nothing", "printer-url\tsocket://broken", throwing,
         std::nullopt, 4},
        {"... and is kept as such", "printer-url\tsocket://broken", answering, std::nullopt, 4},
        {"no look-up at all", "printer-url\tsocket://none", nullptr, std::nullopt, 4},
    };
    for (const Case& c : cases)
    {
        SharedAnswers::Result result = answers.answer(c.key, 0ms, c.lookup);
        EXPECT_TRUE(result.settled) << c.name;
        EXPECT_EQ(result.answer, c.expected) << c.name;
        EXPECT_EQ(lookups, c.lookupsAfter)
            << c.name << ": got " << lookups << " look-ups, expected " << c.lookupsAfter;
    }
}

TEST(SharedAnswersTest, WaitEndsAtTheCallersLimit)
{
    SharedAnswers answers;
    Gate gate;
    std::promise<void> started;
    auto first = std::async(std::launch::async, [&] {
        return answers.answer("reachable\t192.0.2.55", kPatience, [&]() -> SharedAnswers::Answer {
            started.set_value();
            gate.opened.wait(); // a printer that takes its time
            return std::string("192.0.2.55");
        });
    });
    started.get_future().wait();

    // The look-up cannot finish before the gate opens, so this caller's short
    // limit passes first: it goes on without an answer and runs no look-up.
    bool ranOwn = false;
    SharedAnswers::Result impatient =
        answers.answer("reachable\t192.0.2.55", 5ms, [&]() -> SharedAnswers::Answer {
            ranOwn = true;
            return std::string("own");
        });
    EXPECT_FALSE(impatient.settled);
    EXPECT_EQ(impatient.answer, std::nullopt);
    EXPECT_FALSE(ranOwn);
    EXPECT_EQ(answers.waiting("reachable\t192.0.2.55"), 0u);

    // Another key is not held up by the running look-up.
    EXPECT_EQ(answers.answer("reachable\t192.0.2.56", 0ms, [] { return std::string("x"); }).answer,
              std::optional<std::string>("x"));

    gate.open.set_value();
    EXPECT_EQ(first.get().answer, std::optional<std::string>("192.0.2.55"));
    // The late answer is kept for those who ask after it came.
    SharedAnswers::Result after = answers.answer("reachable\t192.0.2.55", 0ms, nullptr);
    EXPECT_TRUE(after.settled);
    EXPECT_EQ(after.answer, std::optional<std::string>("192.0.2.55"));
}

} // namespace
} // namespace norvi
