// The filter program: arguments, environment, job options, output routing and exit status.
#pragma once

namespace norvi::filter
{

//
// 'NorviPSFilterMain()' - Run the filter with the spooler's arguments
// (queue, job id, user, title, copies, options [, file]) and the environment
// variables PPD and DEVICE_URI.  Returns the exit status: 0 on completion,
// 1 on a start-up failure (reported on stderr as an "ERROR: " line).
//
int NorviPSFilterMain(int argc, char* argv[]) noexcept;

} // namespace norvi::filter
