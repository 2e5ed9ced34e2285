// Distributed notifications over a private D-Bus session bus started by the test.
#include "platform/Notifications.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

#include "tests/support/ScopedEnv.h"
#include "tests/support/TestSupport.h"

// Declared here so posix_spawnp can pass the test's own environment to dbus-daemon.
extern char** environ;

namespace
{

using norvi::plist::Dictionary;
using norvi::plist::Value;

//
// 'PrivateBus' - A dbus-daemon on a socket in a temporary folder, stopped by its pid.
//
class PrivateBus
{
  public:
    // Spawns the daemon on a socket inside the temporary folder. It then polls up to 200 times at
    // 25 ms, about 5 seconds, for the socket file to appear; pid_ stays 0 if spawning fails.
    PrivateBus()
    {
        std::string socket = dir_.file("bus");
        address_ = "unix:path=" + socket;
        std::string addressArg = "--address=" + address_;
        const char* argv[] = {"dbus-daemon", "--session",        "--nofork",
                              "--nopidfile", addressArg.c_str(), nullptr};
        if (::posix_spawnp(&pid_, "dbus-daemon", nullptr, nullptr, const_cast<char**>(argv),
                           environ) != 0)
            pid_ = 0;
        for (int i = 0; pid_ && i < 200 && !std::filesystem::exists(socket); i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ~PrivateBus()
    {
        // The daemon is killed only if it was spawned; waitpid reaps it so no zombie outlives the
        // test.
        if (pid_)
        {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool
    running() const
    {
        // Running means the spawn worked and the daemon created its socket within the polling
        // time.
        return pid_ != 0 && std::filesystem::exists(dir_.file("bus"));
    }
    const std::string&
    address() const
    {
        return address_;
    }

  private:
    norvi::test::TempDir dir_;
    std::string address_;
    pid_t pid_ = 0;
};

TEST(Notifications, PostedNotificationReachesAListener)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.running()) << "dbus-daemon did not start";
    // Points the notification code at the private bus instead of the user's session bus.
    norvi::test::ScopedEnv env("DBUS_SESSION_BUS_ADDRESS", bus.address());

    // The listener is created before the post, so it is already connected when the notification is
    // sent.
    norvi::NotificationListener listener;
    ASSERT_TRUE(listener.connected());
    norvi::DistributedNotification note{"AXWindowDeminiaturized", "com.Norvi.Helmvane",
                                        Value(Dictionary{{"QueueName", Value("Office")}})};
    ASSERT_EQ(norvi::postDistributedNotification(note), norvi::kStatusOk);

    norvi::DistributedNotification got;
    ASSERT_TRUE(listener.wait(5000, got));
    EXPECT_EQ(got.name, note.name);
    EXPECT_EQ(got.object, note.object);
    // userInfo is compared whole, so the dictionary must survive the bus intact.
    EXPECT_EQ(got.userInfo, note.userInfo);
}

TEST(Notifications, NoBusIsAFailureNotACrash)
{
    norvi::test::TempDir dir;
    // The socket path names a file that never exists, so connecting fails.
    norvi::test::ScopedEnv env("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir.file("none"));
    // Posting must report kStatusFailed rather than crash, and the listener reports that it is not
    // connected.
    EXPECT_EQ(norvi::postDistributedNotification({"n", "o", Value::dictionary()}),
              norvi::kStatusFailed);
    norvi::NotificationListener listener;
    EXPECT_FALSE(listener.connected());
}

} // namespace
