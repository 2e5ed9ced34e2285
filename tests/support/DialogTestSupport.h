// What the pane tests read back from a print dialog run in process: the job options it
// printed with, and the items of a pop-up menu.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/dialog/PrintDialog.h"
#include "platform/toolkit/Toolkit.h"

namespace norvi::test
{

// The value of the job option name of the dialog's last job, or nothing.
inline std::optional<std::string>
jobOption(const dialog::PrintDialog& dialog, const std::string& name)
{
    for (const host::JobOption& o : dialog.lastJob().flattened.options)
        if (o.name == name)
            return o.value;
    return std::nullopt;
}

// The texts of a pop-up menu's items, in order ("-" in front of a disabled
// one with markDisabled); none for a null control.
inline std::vector<std::string>
popUpItems(toolkit::ControlRef popUp, bool markDisabled = false)
{
    std::vector<std::string> items;
    for (int i = 1; popUp && i <= toolkit::popUpItemCount(popUp); i++)
        items.push_back((markDisabled && !toolkit::isPopUpItemEnabled(popUp, i) ? "-" : "") +
                        toolkit::popUpItemText(popUp, i));
    return items;
}

} // namespace norvi::test
