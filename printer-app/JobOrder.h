// Every printer's jobs printed one at a time and in the order they were accepted.
//
// PAPPL 1.3 starts a printer's newest waiting job first, and two threads that look for a job
// to start at the same moment (two clients submitting, or a submission and the end of the job
// before) can both start one: the same job twice, or two jobs on one device connection.  So
// every printer holds its new jobs, and they are released here one at a time, oldest first:
// the next while the current one prints (PAPPL then starts it as the current one ends, from
// that job's own thread and nowhere else), or by the releasing thread when the printer is idle
// and the thread of the job before has ended.  It also announces by DNS-SD a printer added
// while the application runs, which PAPPL 1.3 leaves unannounced until its next start.
#pragma once

#include <pappl/pappl.h>

namespace norvi::printerapp
{

//
// 'InstallJobOrder()' - Take the system's events (to learn of printers and jobs) and start
// the releasing thread.  Called once, before the state file is loaded (its printers are
// learnt of as PAPPL makes them, and its jobs, held, are released once the system runs).
//
void InstallJobOrder(pappl_system_t* system);

//
// 'JobOrderPrinting()' - Called by the driver as it starts printing job: releases the
// printer's next job.
//
void JobOrderPrinting(pappl_job_t* job);

//
// 'JobOrderPrinterDeleted()' - The driver's deletion callback: the printer leaves the
// ordering; returns once the releasing thread no longer uses it.
//
void JobOrderPrinterDeleted(pappl_printer_t* printer, pappl_pr_driver_data_t* data);

} // namespace norvi::printerapp
