// The Printer Application's system: listeners, state file, driver table, document formats
// and the check of every job's attributes when it is submitted.
#pragma once

#include <pappl/pappl.h>

namespace norvi::printerapp
{

// The application's name, as clients and the web interface show it.
inline constexpr const char* kAppName = "Norvi Printer Application";

//
// 'DriverTable()' - The driver of every printer family, for papplMainloop.
// Returns the table with its size in *count.
//
pappl_pr_driver_t* DriverTable(int* count);

//
// 'AutoAddDriver()' - The driver for a device found by PAPPL (auto-add):
// the family whose model the IEEE 1284 device id names, else null.
//
const char* AutoAddDriver(const char* device_info, const char* device_uri, const char* device_id,
                          void* data);

//
// 'DriverCallback()' - PAPPL's driver callback: fills a printer of the named family.
//
bool DriverCallback(pappl_system_t* system, const char* driver_name, const char* device_uri,
                    const char* device_id, pappl_pr_driver_data_t* driver_data,
                    ipp_t** driver_attrs, void* data);

//
// 'SystemCallback()' - PAPPL's system callback for the "server" sub-command:
// creates the system from the command line's options (server-port,
// spool-directory, state-file, log-file, log-level, listen-hostname,
// admin-group (default lpadmin), auth-service, max-clients), loads its saved state and installs the
// application's callbacks.
//
pappl_system_t* SystemCallback(int num_options, cups_option_t* options, void* data);

//
// 'ValidateJobRequest()' - PAPPL's IPP operation callback (PAPPL 1.3 calls it for the
// operations it does not handle itself): answers a request the request policy refused as it
// was read, and a Print-Job, Create-Job or Validate-Job whose vendor attributes or job
// password the filter would not take with an IPP error and a message; lets PAPPL handle
// every other request.
//
bool ValidateJobRequest(pappl_client_t* client, void* data);

} // namespace norvi::printerapp
