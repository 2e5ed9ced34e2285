// The application's printer devices on PAPPL's device layer, and a job's use of them.
//
// PAPPL 1.3 brings devices for files, USB, SNMP, DNS-SD and raw sockets.  The application
// has devices of its own for "socket://" (a connection per job; see SocketDevice.h) and
// "ipp://" / "ipps://" (each job a Print-Job request to the printer; see IppDevice.h), and
// when this machine has no system D-Bus, a "dnssd://" device that says so (PAPPL's own would
// end the process there).  PAPPL's file device is not registered at all.  A job begins and ends on
// its device through this interface; PAPPL's devices take no part in it.
#pragma once

#include <pappl/pappl.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/Status.h"

namespace norvi::printerapp
{

//
// 'RegisterDevices()' - Register the application's devices, then PAPPL's others but files.  Must
// run before PAPPL registers its own (before the system is made): PAPPL keeps the first device
// registered for a scheme, and registers its own only while none is registered.
//
// Returns kStatusOk, or kStatusNotFound when PAPPL's own devices stay (this PAPPL cannot have
// its devices registered after the application's).
//
Status RegisterDevices();

//
// The application's devices keep their data with PAPPL's device; these tell it from the data
// of PAPPL's own devices (and one kind of ours from the other).
//
enum class DeviceKind
{
    kSocket, // SocketDevice's connection
    kIpp     // IppDevice's printer
};

//
// 'AdoptDeviceData()' - Give device its data (owned by the device's scheme).
//
void AdoptDeviceData(pappl_device_t* device, DeviceKind kind, void* data);

//
// 'DeviceData()' - The data of device when it is of that kind, else null.
//
void* DeviceData(pappl_device_t* device, DeviceKind kind);

//
// 'ReleaseDeviceData()' - Take the data of device back (when of that kind) as it closes;
// returns it, for its scheme to free, or null.
//
void* ReleaseDeviceData(pappl_device_t* device, DeviceKind kind);

//
// Called while a job waits for the printer, every quarter of a second, with the number of
// attempts that failed so far and why the last one failed; returns false to stop waiting.
//
using DeviceWait = std::function<bool(int failedAttempts, const std::string& why)>;

//
// 'DeviceAddress' - What a network device's URI names.
//
struct DeviceAddress
{
    std::string scheme;   // "socket", "ipp", ...
    std::string host;     // the printer's name or address
    int port = 0;         // its port (the scheme's default when the URI names none)
    std::string resource; // its path ("/" when the URI names none)
};

//
// 'DeviceAddressOf()' - The address uri names, with defaultPort when it names no port.  A URI
// without a host is reported on device as a bad device URI (nullopt).
//
std::optional<DeviceAddress> DeviceAddressOf(pappl_device_t* device, const char* uri,
                                             int defaultPort);

//
// 'WaitBeforeRetry()' - Between two connection attempts of a device: waits 5 seconds, asking
// keepWaiting every quarter of a second.  Returns false as soon as it says to stop (or when
// there is none).
//
bool WaitBeforeRetry(const DeviceWait& keepWaiting, int failedAttempts, const std::string& why);

//
// 'DeviceJob' - What a device is told of the job it carries.
//
struct DeviceJob
{
    std::string user;   // who sent it
    std::string title;  // its name
    std::string format; // its document format as sent to the printer
};

//
// 'BeginDeviceJob()' - Make device ready for a job: connect a socket printer whose connection
// the job before closed, or start the Print-Job request of an IPP printer; while the printer
// does not answer (or an IPP printer takes no job now), tries every 5 seconds while
// keepWaiting says so.  Other devices are left as they are.
//
// Returns kStatusOk when the device can take the job, kStatusFailed (with reason) when the
// wait was given up or an IPP printer refused the job.
//
Status BeginDeviceJob(pappl_device_t* device, const DeviceJob& job, const DeviceWait& keepWaiting,
                      std::string* reason);

//
// 'EndDeviceJob()' - End the job on device.  complete says whether the whole job was sent: a
// socket connection is closed once the printer has read it either way, an IPP request that
// is not complete is dropped (the printer prints nothing of it) and one that is gets the
// printer's answer.
//
// Returns kStatusOk, or kStatusFailed with reason when the printer refused the job.
//
Status EndDeviceJob(pappl_device_t* device, bool complete, std::string* reason);

} // namespace norvi::printerapp
