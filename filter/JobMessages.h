// Page accounting lines for the spooler.
#pragma once

namespace norvi::filter
{

//
// 'reportPage()' - Tell the spooler that a page (a sheet, for booklets) went
// to the printer, which makes copies of it: "PAGE: <page> <copies>" on
// standard error, for the page log and the job's impression count.
//
void reportPage(unsigned page, unsigned copies);

} // namespace norvi::filter
