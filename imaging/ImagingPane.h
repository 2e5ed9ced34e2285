// The Imaging pane's state, shared by the pane's hooks, the colour adjustments dialog and the
// preview drawing.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "imaging/ColorAccess.h"
#include "imaging/ColorModes.h"
#include "imaging/preview/ColorPreview.h"
#include "pde-common/PDEUtilities.h"
#include "pde-common/PrinterFillIn.h"
#include "platform/PPDKeywords.h"

namespace norvi::pde
{

// Colour slots: 0 is the main colour correction, 1 to 6 the advanced ones.
inline constexpr int kColorSlotCount = 7;

// The six adjustments of a slot, in the order they are read, synced and set up.
enum AdjustmentIndex : std::size_t
{
    kLightness,
    kSaturation,
    kContrast,
    kCyanRed,
    kMagentaGreen,
    kYellowBlue,
    kAdjustmentCount,
};

// PPD options (and slot-0 ticket keys) of the pane; those other parts read too are in
// platform/PPDKeywords.h.
inline constexpr const char* kNRVColor = "NRVColor";
inline constexpr const char* kNRVColor1 = "NRVColor1";
inline constexpr const char* kOutputMode = "OutputMode";
inline constexpr const char* kNRVCalibrationFrequency = "NRVCalibrationFrequency";
inline constexpr const char* kNRVGrayline = "NRVGrayline";
inline constexpr const char* kNRVBlackTrapping = "NRVBlackTrapping";
inline constexpr const char* kNRVUsePrinterHalftones = "NRVUsePrinterHalftones";
inline constexpr const char* kNRVManageSpotColors = "NRVManageSpotColors";
inline constexpr const char* kNRVPrintSettingsOnPage = "NRVPrintSettingsOnPage";
inline constexpr const char* kNRVDraft = "NRVDraft";
inline constexpr const char* kNRVApplyToCMYK = "NRVApplyToCMYK";
inline constexpr const char* kNRVUseAdvancedSetup = "NRVUseAdvancedSetup";
inline constexpr std::array<const char*, kAdjustmentCount> kAdjustmentKeywords = {
    "NRVLightness", "NRVSaturation",   "NRVContrast",
    "NRVCyanRed",   "NRVMagentaGreen", "NRVYellowBlue"};

// Neutral choices of the adjustments, and the neutral index of a slider value.
inline constexpr std::array<const char*, kAdjustmentCount> kNeutralAdjustments = {
    "Lightness_0", "Saturation_0", "Contrast_0", "CyanRed_0", "MagentaGreen_0", "YellowBlue_0"};
inline constexpr std::int16_t kNeutralAdjustmentIndex = 30;

// Colour choices the pane treats specially.
inline constexpr const char* kAutomaticColor = "Automatic";
inline constexpr const char* kBlackAndWhite = "BW";

//
// 'ColorSlot' - One colour slot: its colour pop-up's key and its six
// adjustment keys (ticket keys with the slot number appended for slots 1 to 6).
//
struct ColorSlot
{
    MainKey color;                                     // pop-up
    std::array<MainKey, kAdjustmentCount> adjustments; // sliders of the adjustments dialog
    ControlRef adjustButton = nullptr;                 // opens the adjustments dialog
};

struct PaneContext // ImagingPaneContext: the pane's state, zero-filled when created
{
    PPDFile ppd;                          // the queue's open PPD
    PMPrintSession session = nullptr;     // the dialog's print session
    ControlRef userPane = nullptr;        // the pane the controls go into
    std::shared_ptr<const Bundle> bundle; // the plug-in's own bundle
    bool initialized = false;             // the PPD applies and its options were read
    bool multiSlot = false;               // the PPD defines "NRVColor1": slots 1 to 6 exist

    std::array<ColorSlot, kColorSlotCount> colorSlots; // slot 0 and the advanced slots
    MainKey outputMode;                                // pop-up 4004
    MainKey calibrationFrequency;                      // pop-up 4010
    MainKey grayline;                                  // pop-up 4005
    MainKey blackTrapping;                             // pop-up 4013
    MainKey imageSmoothing;                            // check box 4006
    MainKey usePrinterHalftones;                       // check box 4011
    MainKey manageSpotColors;                          // check box 6159 on the spot colour tab
    MainKey printSettingsOnPage;                       // check box 4012
    MainKey draft;                                     // check box 4014
    MainKey applyToCMYK;                               // check box 3001 of the adjustments dialog
    MainKey useAdvancedSetup;                          // check box 3003 of the adjustments dialog
    MainKey colorAccess;                               // edit field 4050: the colour-access PIN

    ControlRef preview = nullptr;             // picture 4003
    ControlRef advancedSwitch = nullptr;      // check box 5000
    ControlRef tabControl = nullptr;          // tabs 5001
    ControlRef pinApply = nullptr;            // button 4052
    std::array<ControlRef, 3> resetButtons{}; // 6301 to 6303
    WindowRef dialogWindow = nullptr;         // the adjustments dialog while it runs
    ControlRef dialogPreview = nullptr;       // its picture 3002

    bool printerReachable = false;                    // the printer answered an echo
    std::optional<imaging::ColorModeList> colorModes; // the printer's colour modes
    bool colorModesLoaded = false;                    // the colour-mode page was read
    imaging::ColorPermissions permissions;            // PIN required, colour denied
    bool slot0AdjustmentsOpened = false;              // slot 0's dialog was opened
    int adjustingSlot = -1;                           // the slot of the open dialog
    int dialogResult = 0;                             // 1 OK, 2 Cancel
    std::string colorAccessKey;                       // preference key of the PIN
    std::string model;                                // the printer's model number

    imaging::PreviewRecord paneRecord;   // the pane's picture
    imaging::PreviewRecord dialogRecord; // the dialog's picture
    bool embedded = false;               // the controls are in the pane

    std::vector<toolkit::EventHandlerRef> handlers; // installed while the pane is open
    PrinterFillIns printerAnswers;                  // the printer query, while it runs
};

using ImagingPaneContext = PaneContext;

//
// 'HasAdvancedColorSettings()' - False when slot 0's choice is not
// "Automatic"; otherwise true when some advanced slot with choices is not
// neutral (its colour not the first choice or "Automatic", or an
// adjustment off its neutral choice).
//
bool HasAdvancedColorSettings(const ImagingPaneContext* c);

//
// 'slotColor()' - A slot's current colour keyword (its default when there is
// no current one); nothing when the slot has no choices.
//
std::optional<std::string> slotColor(const ColorSlot& slot);

//
// 'RunModalColorAdjustmentsDialog()' - Run the colour adjustments dialog for
// a slot (0 to 6).  Returns the status of creating the window or of the
// modal run.
//
Status RunModalColorAdjustmentsDialog(ImagingPaneContext* c, int slot);

//
// 'UpdateColorCorrectionImage()' - Rebuild the pane's preview record for the
// current output mode and slot-0 colour, and redraw control 4003.
//
void UpdateColorCorrectionImage(ImagingPaneContext* c);

//
// 'InitializeDialogPreview()' - Build the dialog's preview record for a slot.
//
void InitializeDialogPreview(ImagingPaneContext* c, int slot);

//
// 'DrawColorCorrectionImage()' - Compute and draw the preview of the record
// that belongs to control (the dialog's when it is the dialog's picture, else
// the pane's) into the draw event's context; a record without a picture
// erases the control.
//
void DrawColorCorrectionImage(ImagingPaneContext* c, ControlRef control,
                              toolkit::DrawContextRef context);

//
// 'dialogAdjustments()' - The adjustments the dialog's sliders of the slot
// being adjusted stand for.
//
imaging::ColorAdjustments dialogAdjustments(const ImagingPaneContext* c);

} // namespace norvi::pde
