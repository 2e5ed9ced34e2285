// Building a pane's controls: moving them from the interface window into the dialog's pane,
// two-part pop-ups, spacing, lookup by ID, tabs, the pane height, pictures and help tags.
//
// Controls are named by the plug-in's signature (kPlugInConstants.creator)
// and a number.
#pragma once

#include <cstdint>
#include <string_view>

#include "pde-common/PPDCatalogue.h"
#include "platform/Bundle.h"
#include "platform/toolkit/Toolkit.h"

namespace norvi::pde
{

// Row spacing when the controls to measure it are missing (pixels).
inline constexpr std::int16_t kDefaultRowSpacing = 32;

//
// 'MyEmbedControl()' - Move control number id of the source window into the
// parent pane.  The window's layout is centred in the pane (never left of or
// above the pane's origin) and the control keeps its place in it, raised by
// shift pixels; it is made visible.
//
// Returns 0 with the control in *out, or the toolkit's error (*out null).
//
[[nodiscard]] Status MyEmbedControl(toolkit::WindowRef source, toolkit::ControlRef parentPane,
                                    std::int32_t id, toolkit::ControlRef* out, std::int16_t shift);

//
// 'MyEmbedTwoPartPopUp()' - Embed a key's title (titleID) and pop-up
// (titleID + 1), raised by spacing x *skipped, and fill the pop-up.  A key
// without choices embeds nothing and adds 1 to *skipped, so the rows below
// move up.  The first failing embed stops the rest.  Returns true.
//
bool MyEmbedTwoPartPopUp(toolkit::WindowRef source, toolkit::ControlRef parentPane, MainKey* key,
                         std::int32_t titleID, std::int16_t spacing, std::int16_t* skipped);

//
// 'MyCalculateVerticalSpacing()' - Top of control second minus top of
// control first in the source window; 32 when either is missing.
//
std::int16_t MyCalculateVerticalSpacing(toolkit::WindowRef source, std::int32_t first,
                                        std::int32_t second);

//
// 'GetControlByIdentifier()' - The control numbered id, also stored in *out
// (which may be null).
//
// Without searchSubControls it is looked up in the window (of the container)
// by the plug-in's signature.  With it, the container's sub-controls are
// visited in order, each container searched before its own number is
// compared; only numbers are compared then.
//
toolkit::ControlRef GetControlByIdentifier(toolkit::WindowRef window, std::int32_t id,
                                           toolkit::ControlRef* out, bool searchSubControls);
toolkit::ControlRef GetControlByIdentifier(toolkit::ControlRef container, std::int32_t id,
                                           toolkit::ControlRef* out, bool searchSubControls);

//
// 'SelectTab()' - Show and enable the tab pane numbered id (making it the
// current tab); hide and disable the tab control's other panes.
//
void SelectTab(toolkit::ControlRef tabControl, std::int32_t id);

//
// 'AdjustPaneHeight()' - Ask the dialog, through its window, to give the
// parent pane a new height.  Returns the toolkit's status.
//
Status AdjustPaneHeight(toolkit::ControlRef parentPane, std::uint32_t height);

//
// 'DrawPNGInControl()' - Show the named picture resource of the bundle
// scaled to fill the control; an empty name or a missing resource leaves the
// control cleared.  The control redraws itself with it from then on.
//
void DrawPNGInControl(const Bundle* bundle, std::string_view resourceName,
                      toolkit::ControlRef control);

//
// 'MyAttachHelpTagToMenuItem()' - Attach a help text to a pop-up's item (from 1).
//
void MyAttachHelpTagToMenuItem(toolkit::ControlRef menu, int item, std::string_view text);

//
// 'LocalizeByIdentifier()' - Replace a control's text by its translation in
// the own bundle's "Localizable" table: a static text always, any other
// control when its title contains "_PDE".  Nothing when there is no such control.
//
void LocalizeByIdentifier(toolkit::WindowRef window, std::int32_t id, bool searchSubControls);
void LocalizeByIdentifier(toolkit::ControlRef container, std::int32_t id, bool searchSubControls);

} // namespace norvi::pde
