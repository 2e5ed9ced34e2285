// The application's "socket://" device: one connection to the printer per job.
#include "printer-app/SocketDevice.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "pde-common/snmp/SNMPCodec.h"
#include "platform/FileUtil.h"

namespace norvi::printerapp
{
namespace
{

using Clock = std::chrono::steady_clock;

constexpr int kDefaultPort = 9100;
// One connection attempt, and one read from the printer, take at most this long.
constexpr int kConnectTimeoutMs = 10000;
constexpr int kReadTimeoutMs = 10000;

//
// 'Connection' - A device's printer address and its connection, if any.
//
struct Connection
{
    std::string host;        // the printer's name or address
    int port = kDefaultPort; // its raw port
    FileDescriptor socket;   // the connection, invalid between jobs
};

Connection*
connectionOf(pappl_device_t* device)
{
    return static_cast<Connection*>(DeviceData(device, DeviceKind::kSocket));
}

// One attempt to connect; the reason of a failure in *reason.
bool
connectOnce(Connection& c, std::string* reason)
{
    std::string port = std::to_string(c.port);
    std::unique_ptr<http_addrlist_t, decltype(&httpAddrFreeList)> list(
        httpAddrGetList(c.host.c_str(), AF_UNSPEC, port.c_str()), &httpAddrFreeList);
    if (!list)
    {
        *reason = "cannot look up " + c.host + ": " + cupsLastErrorString();
        return false;
    }
    int fd = -1;
    if (!httpAddrConnect2(list.get(), &fd, kConnectTimeoutMs, nullptr) || fd < 0)
    {
        *reason = "cannot connect to " + c.host + ":" + port + ": " + cupsLastErrorString();
        return false;
    }
    // The job's converters are child processes: none may hold the printer's connection open.
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    c.socket.reset(fd);
    return true;
}

bool
openDevice(pappl_device_t* device, const char* uri, const char*)
{
    std::optional<DeviceAddress> address = DeviceAddressOf(device, uri, kDefaultPort);
    if (!address)
        return false;
    auto c = std::make_unique<Connection>();
    c->host = address->host;
    c->port = address->port;
    std::string reason;
    if (!connectOnce(*c, &reason))
    {
        papplDeviceError(device, "%s", reason.c_str());
        return false;
    }
    AdoptDeviceData(device, DeviceKind::kSocket, c.release());
    return true;
}

// Shut the sending side and read what the printer sends until it closes its side (bounded):
// the printer has then read the whole job.
void
closeGracefully(Connection& c)
{
    if (!c.socket.valid())
        return;
    shutdown(c.socket.get(), SHUT_WR);
    Clock::time_point end = Clock::now() + std::chrono::seconds(kSocketCloseWaitSeconds);
    char buffer[4096];
    for (;;)
    {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        if (left.count() <= 0)
            break;
        pollfd p{c.socket.get(), POLLIN, 0};
        int n = poll(&p, 1, static_cast<int>(left.count()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        ssize_t got = recv(c.socket.get(), buffer, sizeof(buffer), 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
    }
    c.socket.reset();
}

void
closeDevice(pappl_device_t* device)
{
    std::unique_ptr<Connection> owned(
        static_cast<Connection*>(ReleaseDeviceData(device, DeviceKind::kSocket)));
    if (owned)
        closeGracefully(*owned);
}

ssize_t
readDevice(pappl_device_t* device, void* buffer, std::size_t bytes)
{
    Connection* c = connectionOf(device);
    if (!c || !c->socket.valid())
        return -1;
    for (;;)
    {
        pollfd p{c->socket.get(), POLLIN, 0};
        int n = poll(&p, 1, kReadTimeoutMs);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return -1; // nothing within the time, as PAPPL's devices answer
        ssize_t got = recv(c->socket.get(), buffer, bytes, 0);
        if (got < 0 && errno == EINTR)
            continue;
        return got;
    }
}

ssize_t
writeDevice(pappl_device_t* device, const void* buffer, std::size_t bytes)
{
    Connection* c = connectionOf(device);
    if (!c || !c->socket.valid())
    {
        papplDeviceError(device, "Not connected to the printer.");
        return -1;
    }
    const char* p = static_cast<const char*>(buffer);
    std::size_t left = bytes;
    while (left > 0)
    {
        ssize_t sent = send(c->socket.get(), p, left, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
        {
            papplDeviceError(device, "Unable to write to printer: %s", std::strerror(errno));
            return -1;
        }
        p += sent;
        left -= static_cast<std::size_t>(sent);
    }
    return static_cast<ssize_t>(bytes);
}

// The printer's IEEE 1284 device id: the Printer Port Monitor MIB's object, asked over SNMP
// (version 1, community "public") at the address the device is connected to.  PAPPL picks a
// driver by it when a printer is added with the driver "auto".
constexpr const char* kDeviceIdOID = "1.3.6.1.4.1.2699.1.2.1.2.1.1.3.1";
constexpr const char* kSNMPCommunity = "public";
constexpr int kSNMPWaitMs = 3000; // for the answer
constexpr std::int32_t kDeviceIdRequest = 1284;
std::atomic<std::uint16_t> snmpPort{161};

char*
deviceId(pappl_device_t* device, char* buffer, std::size_t size)
{
    Connection* c = connectionOf(device);
    if (!c || !buffer || size < 2 || !c->socket.valid())
        return nullptr;
    *buffer = '\0';
    sockaddr_storage to{};
    socklen_t toLength = sizeof(to);
    if (getpeername(c->socket.get(), reinterpret_cast<sockaddr*>(&to), &toLength) != 0)
        return nullptr;
    if (to.ss_family == AF_INET)
        reinterpret_cast<sockaddr_in*>(&to)->sin_port = htons(snmpPort);
    else if (to.ss_family == AF_INET6)
        reinterpret_cast<sockaddr_in6*>(&to)->sin6_port = htons(snmpPort);
    else
        return nullptr;
    FileDescriptor udp(socket(to.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!udp.valid() || connect(udp.get(), reinterpret_cast<sockaddr*>(&to), toLength) != 0)
        return nullptr;
    std::uint8_t packet[snmp::kSNMPPacketSize];
    int length = snmp::SNMPBuildGetRequest(packet, kSNMPCommunity, kDeviceIdOID, kDeviceIdRequest);
    if (length <= 0 || send(udp.get(), packet, static_cast<std::size_t>(length), 0) != length)
        return nullptr;

    // The answer to this request, within the wait; anything else is dropped.
    Clock::time_point end = Clock::now() + std::chrono::milliseconds(kSNMPWaitMs);
    std::vector<char> value(snmp::kSNMPPacketSize);
    for (;;)
    {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        pollfd p{udp.get(), POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0)
            return nullptr;
        ssize_t n = recv(udp.get(), packet, sizeof(packet), 0);
        if (n < 0 && errno == ECONNREFUSED)
            return nullptr; // no agent at that address
        if (n <= 0)
            continue;
        std::int32_t id = 0;
        auto got = static_cast<std::size_t>(n);
        if (snmp::SNMPResponseType(packet, got, 0, &id, nullptr, 0) != snmp::kSNMPTagOctetString ||
            id != kDeviceIdRequest ||
            snmp::SNMPResponseData(packet, got, 0, value.data(), value.size()) <= 0)
            continue;
        break;
    }
    // Some printers end the id's fields with newlines instead of semicolons.  A longer id is
    // cut to the buffer.
    std::size_t i = 0;
    for (; i + 1 < size && value[i]; i++)
        buffer[i] = value[i] == '\n' ? ';' : value[i];
    buffer[i] = '\0';
    return *buffer ? buffer : nullptr;
}

} // namespace

void
SocketDeviceSetSNMPPort(std::uint16_t port)
{
    snmpPort = port;
}

void
AddSocketScheme()
{
    papplDeviceAddScheme2("socket", PAPPL_DEVTYPE_SOCKET, nullptr, openDevice, closeDevice,
                          readDevice, writeDevice, nullptr, nullptr, deviceId);
}

Status
SocketDeviceBeginJob(pappl_device_t* device, const DeviceWait& keepWaiting, std::string* reason)
{
    Connection* c = connectionOf(device);
    if (!c || c->socket.valid())
        return kStatusOk;
    std::string why;
    for (int failed = 1; !connectOnce(*c, &why); failed++)
        if (!WaitBeforeRetry(keepWaiting, failed, why))
        {
            if (reason)
                *reason = "the printer does not answer (" + why + ")";
            return kStatusFailed;
        }
    return kStatusOk;
}

void
SocketDeviceEndJob(pappl_device_t* device)
{
    if (Connection* c = connectionOf(device))
        closeGracefully(*c);
}

} // namespace norvi::printerapp
