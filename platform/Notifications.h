// Distributed notifications between the suite's processes, as signals on the D-Bus session bus.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/PropertyList.h"
#include "platform/Status.h"

namespace norvi
{

// Where the signal is sent: every process of the session that listens gets it.
inline constexpr const char* kNotificationPath = "/com/norvi/Notifications";
inline constexpr const char* kNotificationInterface = "com.norvi.Notifications";
inline constexpr const char* kNotificationMember = "Posted";

struct DistributedNotification // one posted notification
{
    std::string name;      // the notification's name
    std::string object;    // the object it is about (often a program's identifier)
    plist::Value userInfo; // a dictionary of details, or an empty dictionary
};

//
// 'postDistributedNotification()' - Emit the notification on the session bus
// as the signal Posted(name, object, userInfo as XML property-list text) and
// flush it, so it is delivered immediately.
//
// Returns kStatusOk, or kStatusFailed when the session bus cannot be reached.
//
[[nodiscard]] Status postDistributedNotification(const DistributedNotification& note);

//
// 'NotificationListener' - Receives the notifications posted on the session
// bus after it was made.
//
class NotificationListener
{
  public:
    NotificationListener();
    ~NotificationListener();
    NotificationListener(const NotificationListener&) = delete;
    NotificationListener& operator=(const NotificationListener&) = delete;

    bool connected() const; // false when the session bus cannot be reached

    //
    // 'wait()' - Wait at most timeoutMs for the next notification.  Returns
    // false when none came in time.
    //
    bool wait(int timeoutMs, DistributedNotification& out);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace norvi
