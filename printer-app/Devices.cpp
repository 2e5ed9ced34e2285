// The application's printer devices on PAPPL's device layer, and a job's use of them.
#include "printer-app/Devices.h"

#include <avahi-client/client.h>
#include <avahi-common/simple-watch.h>
#include <cups/cups.h>
#include <dlfcn.h>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "printer-app/IppDevice.h"
#include "printer-app/SocketDevice.h"

namespace norvi::printerapp
{
namespace
{

using Clock = std::chrono::steady_clock;

// While the printer is off: an attempt every 5 s, asking every quarter second to go on.
constexpr auto kRetryInterval = std::chrono::seconds(5);
constexpr auto kWaitSlice = std::chrono::milliseconds(250);

// The data of the application's devices, by kind: PAPPL's devices of other schemes have data
// of their own, which is never taken for ours.  Never destroyed: a job's thread may still use
// it while the process ends.
struct Registry
{
    std::mutex lock;
    std::map<const void*, DeviceKind> data;
};

Registry&
registry()
{
    static Registry* r = new Registry;
    return *r;
}

constexpr const char* kNoDNSSD =
    "DNS-SD is not available: this machine has no system D-Bus (avahi-daemon must run)";

// Whether PAPPL can use DNS-SD here: its Avahi client needs the system D-Bus, and without it
// PAPPL 1.3 aborts the process when it browses or resolves (an "Add Printer" page, a dnssd://
// printer's job).
bool
dnssdUsable()
{
    std::unique_ptr<AvahiSimplePoll, decltype(&avahi_simple_poll_free)> poll(
        avahi_simple_poll_new(), &avahi_simple_poll_free);
    if (!poll)
        return false;
    int error = 0;
    AvahiClient* client = avahi_client_new(
        avahi_simple_poll_get(poll.get()), AVAHI_CLIENT_NO_FAIL,
        [](AvahiClient*, AvahiClientState, void*) {}, nullptr, &error);
    if (!client)
        return false;
    avahi_client_free(client);
    return true;
}

// The "dnssd://" device of a machine without DNS-SD: finds nothing and opens nothing, saying why.
bool
listNoDNSSD(pappl_device_cb_t, void*, pappl_deverror_cb_t errorCallback, void* errorData)
{
    if (errorCallback)
        errorCallback(kNoDNSSD, errorData);
    return false;
}

bool
openNoDNSSD(pappl_device_t* device, const char*, const char*)
{
    papplDeviceError(device, "%s.", kNoDNSSD);
    return false;
}

void
closeNoDNSSD(pappl_device_t*)
{
}

ssize_t
readNoDNSSD(pappl_device_t*, void*, std::size_t)
{
    return -1;
}

ssize_t
writeNoDNSSD(pappl_device_t*, const void*, std::size_t)
{
    return -1;
}

} // namespace

Status
RegisterDevices()
{
    // PAPPL 1.3 registers its own devices all at once, and only while none is registered: once
    // the application's are, PAPPL's others (USB, DNS-SD, SNMP) are registered here, by the
    // functions it exports for that.  Without them PAPPL's devices stay.  PAPPL's file device
    // is left out: a printer added from the network with a file: URI would write its jobs, as
    // root, into any file.
    using AddSchemes = void (*)();
    const char* const builtIns[] = {"_papplDeviceAddNetworkSchemes", "_papplDeviceAddUSBScheme"};
    std::vector<AddSchemes> adders;
    for (const char* name : builtIns)
        if (void* symbol = dlsym(RTLD_DEFAULT, name))
            adders.push_back(reinterpret_cast<AddSchemes>(symbol));
    if (adders.size() != std::size(builtIns))
        return kStatusNotFound;
    AddSocketScheme();
    AddIppSchemes();
    if (!dnssdUsable())
        papplDeviceAddScheme2("dnssd", PAPPL_DEVTYPE_DNS_SD, listNoDNSSD, openNoDNSSD, closeNoDNSSD,
                              readNoDNSSD, writeNoDNSSD, nullptr, nullptr, nullptr);
    for (AddSchemes add : adders)
        add();
    return kStatusOk;
}

void
AdoptDeviceData(pappl_device_t* device, DeviceKind kind, void* data)
{
    Registry& r = registry();
    {
        std::lock_guard<std::mutex> hold(r.lock);
        r.data[data] = kind;
    }
    papplDeviceSetData(device, data);
}

void*
DeviceData(pappl_device_t* device, DeviceKind kind)
{
    if (!device)
        return nullptr;
    void* data = papplDeviceGetData(device);
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    auto it = r.data.find(data);
    return it != r.data.end() && it->second == kind ? data : nullptr;
}

void*
ReleaseDeviceData(pappl_device_t* device, DeviceKind kind)
{
    void* data = DeviceData(device, kind);
    if (!data)
        return nullptr;
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> hold(r.lock);
        r.data.erase(data);
    }
    papplDeviceSetData(device, nullptr);
    return data;
}

std::optional<DeviceAddress>
DeviceAddressOf(pappl_device_t* device, const char* uri, int defaultPort)
{
    char scheme[32], userpass[256], host[256], resource[1024];
    int port = 0;
    if (!uri ||
        httpSeparateURI(HTTP_URI_CODING_ALL, uri, scheme, sizeof(scheme), userpass,
                        sizeof(userpass), host, sizeof(host), &port, resource,
                        sizeof(resource)) < HTTP_URI_STATUS_OK ||
        !host[0])
    {
        papplDeviceError(device, "Bad device URI \"%s\".", uri ? uri : "");
        return std::nullopt;
    }
    return DeviceAddress{scheme, host, port > 0 ? port : defaultPort, resource[0] ? resource : "/"};
}

bool
WaitBeforeRetry(const DeviceWait& keepWaiting, int failedAttempts, const std::string& why)
{
    Clock::time_point next = Clock::now() + kRetryInterval;
    do
    {
        if (!keepWaiting || !keepWaiting(failedAttempts, why))
            return false;
        std::this_thread::sleep_for(kWaitSlice);
    } while (Clock::now() < next);
    return true;
}

Status
BeginDeviceJob(pappl_device_t* device, const DeviceJob& job, const DeviceWait& keepWaiting,
               std::string* reason)
{
    Status status = SocketDeviceBeginJob(device, keepWaiting, reason);
    if (status != kStatusOk)
        return status;
    return IppDeviceBeginJob(device, job, keepWaiting, reason);
}

Status
EndDeviceJob(pappl_device_t* device, bool complete, std::string* reason)
{
    SocketDeviceEndJob(device);
    return IppDeviceEndJob(device, complete, reason);
}

} // namespace norvi::printerapp
