// The application's "socket://" device: one connection to the printer per job.
//
// PAPPL keeps a printer's device open from one job to the next while any job waits (a held
// one included), so its own socket device can send a job on a connection the printer closed
// as idle long ago: the printer never gets the job and it is reported as printed.  Printers on
// a raw socket also take the end of the connection for the end of the job.  So this device
// connects when PAPPL opens it (the application learns there that the printer is off, and
// PAPPL waits for it), the driver closes the connection as each job ends, and the next job
// connects anew, waiting for the printer while it is off.
#pragma once

#include <pappl/pappl.h>

#include <cstdint>
#include <string>

#include "platform/Status.h"
#include "printer-app/Devices.h"

namespace norvi::printerapp
{

//
// 'AddSocketScheme()' - Register this device for "socket://" (see RegisterDevices).
//
void AddSocketScheme();

//
// 'SocketDeviceBeginJob()' - Connect device for a job, if the job before closed its
// connection: tries every 5 seconds while keepWaiting says so.  Devices of other schemes are
// left as they are.
//
// Returns kStatusOk when the device can take the job, kStatusFailed (with reason) when the
// wait was given up.
//
Status SocketDeviceBeginJob(pappl_device_t* device, const DeviceWait& keepWaiting,
                            std::string* reason);

//
// 'SocketDeviceEndJob()' - Close the connection of device once the printer has read the job:
// the sending side is shut, and what the printer sends back is read until it closes its side
// (at most kSocketCloseWaitSeconds).  Devices of other schemes are left as they are.
//
void SocketDeviceEndJob(pappl_device_t* device);

inline constexpr int kSocketCloseWaitSeconds = 10;

//
// 'SocketDeviceSetSNMPPort()' - The UDP port the printer's device id is asked on (161; tests
// run an agent on a port of their own).
//
void SocketDeviceSetSNMPPort(std::uint16_t port);

} // namespace norvi::printerapp
