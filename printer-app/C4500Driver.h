// The driver of the C4500 printer family: its media, options and print callbacks.
#pragma once

#include <pappl/pappl.h>

namespace norvi::printerapp
{

// The driver's name and description in PAPPL's driver list.
inline constexpr const char* kC4500DriverName = "norvi_c4500";
inline constexpr const char* kC4500DriverDescription = "Norvi C4500 PS";
// The family's PPD in the PPD folder; its model name is what the IEEE 1284 device id carries.
inline constexpr const char* kC4500PPDName = "norvi-c4500.ppd";
inline constexpr const char* kC4500ModelName = "Norvi C4500";

//
// 'C4500DriverSetup()' - Fill the driver data and printer attributes of a
// C4500-family printer (PAPPL's driver callback).  Returns false when the
// family's PPD cannot be read.
//
bool C4500DriverSetup(pappl_system_t* system, const char* device_uri, pappl_pr_driver_data_t* data,
                      ipp_t** attrs);

//
// 'C4500PrintDocument()' - Print one document of a job (PAPPL's MIME filter
// callback, for every format the driver takes).  Returns true when the
// printer got the job.
//
bool C4500PrintDocument(pappl_job_t* job, pappl_device_t* device, void* data);

//
// 'C4500PrintFile()' - Print a job already in the driver's own format
// (PAPPL's print-file callback).
//
bool C4500PrintFile(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device);

//
// 'C4500PPDPath()' - Where the family's PPD is read from.
//
const char* C4500PPDPath();

//
// 'C4500PPDReadable()' - Whether that PPD could be read (no printer of the family can be
// added without it).
//
bool C4500PPDReadable();

} // namespace norvi::printerapp
