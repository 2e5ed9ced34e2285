// The one place the Job Type pane opens the LAN fax setup dialog through, replaceable by tests.
//
// The pane calls runFaxSetup from its fax setup button and before printing a
// fax job without recipients.  The LAN fax setup dialog is installed here
// (setFaxSetupFunction) by the code that builds it; a test installs its own
// function to see the calls and edit the containers as a user would.
#pragma once

#include <cstdint>

#include "platform/Bundle.h"
#include "platform/PropertyList.h"

namespace norvi::jobtype
{

// Results of a modal dialog.
inline constexpr int kFaxSetupOK = 1;
inline constexpr int kFaxSetupCancel = 2;

//
// 'FaxSetupFunction' - Runs the LAN fax setup dialog on the pane's fax options
// (a dictionary) and fax recipients (an array in ticket form), both edited in
// place, with the plug-in's bundle (may be null) and the setup mode.  Returns
// kFaxSetupOK or kFaxSetupCancel.  The containers are valid for the call only.
//
using FaxSetupFunction = int (*)(const Bundle* bundle, plist::Dictionary& options,
                                 plist::Array& recipients, std::uint8_t mode);

//
// 'setFaxSetupFunction()' - Make fn the dialog runFaxSetup calls (null: no
// dialog).  Returns the function installed before.
//
FaxSetupFunction setFaxSetupFunction(FaxSetupFunction fn);

//
// 'faxSetupFunction()' - The function installed now, or null.
//
FaxSetupFunction faxSetupFunction();

//
// 'runFaxSetup()' - Run the installed dialog; kFaxSetupCancel, with the
// containers untouched, when none is installed.
//
int runFaxSetup(const Bundle* bundle, plist::Dictionary& options, plist::Array& recipients,
                std::uint8_t mode);

} // namespace norvi::jobtype
