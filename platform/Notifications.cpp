// Distributed notifications between the suite's processes, as signals on the D-Bus session bus.
#include "platform/Notifications.h"

#include <chrono>

#include <dbus/dbus.h>

namespace norvi
{

namespace
{

// A private connection to the session bus, closed and released when done.
struct ConnectionDeleter
{
    // libdbus requires a private connection to be closed by its owner before the last reference is
    // released.
    void
    operator()(DBusConnection* c) const
    {
        dbus_connection_close(c);
        dbus_connection_unref(c);
    }
};
using Connection = std::unique_ptr<DBusConnection, ConnectionDeleter>;

struct MessageDeleter
{
    void
    operator()(DBusMessage* m) const
    {
        dbus_message_unref(m);
    }
};
using Message = std::unique_ptr<DBusMessage, MessageDeleter>;

Connection
connectSessionBus()
{
    DBusError err;
    dbus_error_init(&err);
    // A private connection keeps closing it from affecting any shared session connection in the
    // process. Error details are dropped, and null means the bus cannot be reached.
    DBusConnection* c = dbus_bus_get_private(DBUS_BUS_SESSION, &err);
    dbus_error_free(&err);
    // Without this, a disconnect from the bus would end the whole process.
    if (c)
        dbus_connection_set_exit_on_disconnect(c, FALSE);
    return Connection(c);
}

} // namespace

Status
postDistributedNotification(const DistributedNotification& note)
{
    Connection conn = connectSessionBus();
    if (!conn)
        return kStatusFailed;
    Message msg(
        dbus_message_new_signal(kNotificationPath, kNotificationInterface, kNotificationMember));
    if (!msg)
        return kStatusFailed;
    // A userInfo that is not a dictionary is sent as an empty dictionary, so listeners always
    // receive a dictionary.
    std::string info =
        plist::toXml(note.userInfo.isDictionary() ? note.userInfo : plist::Value::dictionary());
    const char* name = note.name.c_str();
    const char* object = note.object.c_str();
    const char* infoText = info.c_str();
    // D-Bus strings must be valid UTF-8; the library refuses others.
    if (!dbus_validate_utf8(name, nullptr) || !dbus_validate_utf8(object, nullptr))
        return kStatusBadInput;
    if (!dbus_message_append_args(msg.get(), DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &object,
                                  DBUS_TYPE_STRING, &infoText, DBUS_TYPE_INVALID))
        return kStatusFailed;
    // Sending only queues the message. The flush blocks until it is written, because the
    // connection is closed when this function returns.
    if (!dbus_connection_send(conn.get(), msg.get(), nullptr))
        return kStatusFailed;
    dbus_connection_flush(conn.get());
    return kStatusOk;
}

struct NotificationListener::Impl
{
    Connection conn;
};

NotificationListener::NotificationListener() : impl_(std::make_unique<Impl>())
{
    impl_->conn = connectSessionBus();
    if (!impl_->conn)
        return;
    // The rule filters on interface and member only, so a Posted signal from any sender or path is
    // received.
    std::string rule = std::string("type='signal',interface='") + kNotificationInterface +
                       "',member='" + kNotificationMember + "'";
    DBusError err;
    dbus_error_init(&err);
    dbus_bus_add_match(impl_->conn.get(), rule.c_str(), &err);
    // If the match cannot be added, the connection is dropped, connected() reports false, and
    // wait() returns false at once.
    if (dbus_error_is_set(&err))
        impl_->conn.reset();
    dbus_error_free(&err);
}

NotificationListener::~NotificationListener() = default;

bool
NotificationListener::connected() const
{
    return impl_->conn != nullptr;
}

bool
NotificationListener::wait(int timeoutMs, DistributedNotification& out)
{
    if (!impl_->conn)
        return false;
    // The deadline is fixed once, so unrelated traffic that wakes the loop does not extend the
    // total wait.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;)
    {
        // Queued messages are drained before blocking. Other messages, such as the bus's own
        // signals, and signals with malformed arguments are discarded.
        while (Message msg{dbus_connection_pop_message(impl_->conn.get())})
        {
            if (!dbus_message_is_signal(msg.get(), kNotificationInterface, kNotificationMember))
                continue;
            const char *name = nullptr, *object = nullptr, *info = nullptr;
            DBusError err;
            dbus_error_init(&err);
            bool ok =
                dbus_message_get_args(msg.get(), &err, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING,
                                      &object, DBUS_TYPE_STRING, &info, DBUS_TYPE_INVALID);
            dbus_error_free(&err);
            if (!ok)
                continue;
            out.name = name;
            out.object = object;
            auto v = plist::fromXml(info);
            // Info text that fails to parse, or that is not a dictionary, becomes an empty
            // dictionary.
            out.userInfo = v && v->isDictionary() ? std::move(*v) : plist::Value::dictionary();
            return true;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // With a timeout of zero or less, only already-queued messages are checked before false is
        // returned.
        if (left.count() <= 0)
            return false;
        // This blocks for at most the remaining time, and it returns false once the connection is
        // closed.
        if (!dbus_connection_read_write(impl_->conn.get(), static_cast<int>(left.count())))
            return false;
    }
}

} // namespace norvi
