// The application's "ipp://" and "ipps://" devices: each job goes to the printer (or to a
// print server's queue) as a Print-Job request, its document streamed as the job is written.
#pragma once

#include <pappl/pappl.h>

#include <string>

#include "platform/Status.h"
#include "printer-app/Devices.h"

namespace norvi::printerapp
{

//
// 'AddIppSchemes()' - Register this device for "ipp://" and "ipps://" (see RegisterDevices).
//
void AddIppSchemes();

//
// 'IppDeviceBeginJob()' - Send the Print-Job request for job to device's printer, its
// document to follow; while the printer does not answer, tries every 5 seconds while
// keepWaiting says so.  Devices of other schemes are left as they are.
//
// Returns kStatusOk, or kStatusFailed with reason.
//
Status IppDeviceBeginJob(pappl_device_t* device, const DeviceJob& job,
                         const DeviceWait& keepWaiting, std::string* reason);

//
// 'IppDeviceEndJob()' - End the document of the job and read the printer's answer, or, when
// the job is not complete, drop the request (the connection is closed, and the printer has
// no job).  Devices of other schemes are left as they are.
//
// Returns kStatusOk, or kStatusFailed with reason when the printer refused the job.
//
Status IppDeviceEndJob(pappl_device_t* device, bool complete, std::string* reason);

} // namespace norvi::printerapp
