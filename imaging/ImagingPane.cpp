// The Imaging pane: output mode, colour correction in up to seven slots, calibration, grey
// lines, black trapping, check boxes and the colour-access PIN, with the printer's downloaded
// colour modes, its colour permissions and a preview picture.
//
// The pane applies to the suite's queues (the frame's test).  When it builds
// its controls it asks the printer, on the dialog's thread, for its colour
// modes (they replace the PPD's placeholder choices "CC_1" ... "CC_10") and
// whether colour is guarded by a PIN and allowed for this user.
#include "imaging/ImagingPane.h"

#include <algorithm>
#include <cstdio>

#include "pde-common/printer/Reachability.h"

namespace norvi::pde
{

namespace
{

// Control numbers of the pane.
constexpr std::int32_t kOutputModeID = 4004;
constexpr std::int32_t kColorID = 4002;
constexpr std::int32_t kPreviewID = 4003;
constexpr std::int32_t kAdjustButtonID = 4030;
constexpr std::int32_t kPINFieldID = 4050;
constexpr std::int32_t kPINTitleID = 4051;
constexpr std::int32_t kPINApplyID = 4052;
constexpr std::int32_t kAdvancedSwitchID = 5000;
constexpr std::int32_t kTabControlID = 5001;
constexpr std::int32_t kFirstTabPaneID = 6001;
constexpr std::int32_t kSlotBaseID = 6110; // slot n: 6110 + 10 (n - 1): pop-up, button, label
constexpr std::int32_t kManageSpotColorsID = 6159;
constexpr std::int32_t kResetLabelBaseID = 6200; // 6201 ... 6203
constexpr std::int32_t kResetBaseID = 6300;      // 6301 ... 6303
constexpr std::int32_t kPopUpTitleOffset = 100;  // a row's title: its pop-up's number + 100

// Pane heights: without the advanced switch, with it off, with it on.
constexpr std::uint32_t kHeightPlain = 245;
constexpr std::uint32_t kHeightSwitch = 265;
constexpr std::uint32_t kHeightAdvanced = 540;

// The localised texts of the tabs.
constexpr std::array<const char*, 3> kTabTitles = {"_PDE_Office_Color", "_PDE_Press_Match",
                                                   "_PDE_Spot_Color"};

// The rows of the pane, top to bottom.
struct Row
{
    MainKey ImagingPaneContext::*key; // null: slot 0's colour
    std::int32_t id;                  // pop-up or check box
};

constexpr std::array<Row, 9> kRows = {{
    {&ImagingPaneContext::outputMode, kOutputModeID},
    {nullptr, kColorID},
    {&ImagingPaneContext::grayline, 4005},
    {&ImagingPaneContext::calibrationFrequency, 4010},
    {&ImagingPaneContext::blackTrapping, 4013},
    {&ImagingPaneContext::imageSmoothing, 4006},
    {&ImagingPaneContext::usePrinterHalftones, 4011},
    {&ImagingPaneContext::printSettingsOnPage, 4012},
    {&ImagingPaneContext::draft, 4014},
}};

// The keys after the slots, in the order of ticket sync (and of reading, with
// NRVManageSpotColors among the check boxes).
constexpr std::array<MainKey ImagingPaneContext::*, 11> kOtherKeys = {
    &ImagingPaneContext::outputMode,
    &ImagingPaneContext::calibrationFrequency,
    &ImagingPaneContext::grayline,
    &ImagingPaneContext::blackTrapping,
    &ImagingPaneContext::imageSmoothing,
    &ImagingPaneContext::usePrinterHalftones,
    &ImagingPaneContext::manageSpotColors,
    &ImagingPaneContext::printSettingsOnPage,
    &ImagingPaneContext::draft,
    &ImagingPaneContext::applyToCMYK,
    &ImagingPaneContext::useAdvancedSetup};

// The summary's keys (slot 0's colour after the output mode).
constexpr std::array<MainKey ImagingPaneContext::*, 10> kSummaryKeys = {
    &ImagingPaneContext::outputMode,
    &ImagingPaneContext::calibrationFrequency,
    &ImagingPaneContext::grayline,
    &ImagingPaneContext::blackTrapping,
    &ImagingPaneContext::imageSmoothing,
    &ImagingPaneContext::usePrinterHalftones,
    &ImagingPaneContext::manageSpotColors,
    &ImagingPaneContext::printSettingsOnPage,
    &ImagingPaneContext::draft,
    &ImagingPaneContext::colorAccess};

bool
hasChoices(const MainKey& key)
{
    return key.choices && !key.choices->empty();
}

int
slotCount(const ImagingPaneContext* c)
{
    return c->multiSlot ? kColorSlotCount : 1;
}

// A key's current keyword (its default when there is none).
std::optional<std::string>
currentKeyword(const MainKey& key)
{
    return key.currentValue ? key.currentValue : key.defaultValue;
}

// Turn NRVUseAdvancedSetup on, as if its check box had been checked and kept.
void
turnOnAdvancedSetup(ImagingPaneContext* c)
{
    c->useAdvancedSetup.savedIndex = 1;
    c->useAdvancedSetup.saved = true;
}

// Whether a slot's colour and six adjustments are all neutral.
bool
slotIsNeutral(const ColorSlot& slot)
{
    const MainKey& color = slot.color;
    bool neutral = color.saved ? color.savedIndex == 0 : currentKeyword(color) == kAutomaticColor;
    for (std::size_t a = 0; neutral && a < kAdjustmentCount; a++)
    {
        const MainKey& key = slot.adjustments[a];
        if (!hasChoices(key))
            continue;
        neutral = key.saved ? key.savedIndex == kNeutralAdjustmentIndex
                            : currentKeyword(key) == kNeutralAdjustments[a];
    }
    return neutral;
}

//
// 'storeColorAccessIfChanged()' - Store the PIN under the printer's key when
// the key's current value differs from its default (the default is not
// updated, so later syncs store it again).
//
void
storeColorAccessIfChanged(ImagingPaneContext* c)
{
    const MainKey& key = c->colorAccess;
    if (key.currentValue && key.currentValue != key.defaultValue)
        (void)imaging::storeColorAccessPIN(c->colorAccessKey, *key.currentValue);
}

// The printer URL of the session's current printer, or nothing.
std::optional<std::string>
printerURL(const ImagingPaneContext* c)
{
    return GetPrinterURL(c->session);
}

//
// 'QueryColorPermissions()' - Ask the printer whether colour needs a PIN and
// whether this user, with the current PIN (its default when none), may print
// in colour.  Only a reachable printer is asked; an unusable answer leaves
// both flags as they were.  refused (when not null) tells whether the
// printer refused the PIN.
//
void
QueryColorPermissions(ImagingPaneContext* c, bool* refused = nullptr)
{
    if (refused)
        *refused = false;
    if (!c->printerReachable)
        return;
    std::optional<std::string> url = printerURL(c);
    if (!url)
        return;
    std::string pin = currentKeyword(c->colorAccess).value_or(imaging::kDefaultColorAccessPIN);
    (void)imaging::fetchColorPermissions(*url, imaging::loginUserShortName(), pin, &c->permissions,
                                         refused);
}

//
// 'pinRefused()' - The printer refused the PIN just checked: the PIN stored
// for this printer stays, goes back into the field and the ticket, and the
// user is told.
//
void
pinRefused(ImagingPaneContext* c)
{
    std::string stored = imaging::loadColorAccessPIN(c->colorAccessKey);
    c->colorAccess.currentValue = stored;
    if (c->colorAccess.control)
        toolkit::setControlText(c->colorAccess.control, stored);
    (void)SetTicketFromMainKey(c->session, &c->colorAccess);
    toolkit::AlertSpec alert;
    alert.type = toolkit::AlertType::Caution;
    alert.title =
        c->bundle ? c->bundle->localizedString("_PDE_PIN_Refused_Title") : "_PDE_PIN_Refused_Title";
    alert.message = c->bundle ? c->bundle->localizedString("_PDE_PIN_Refused") : "_PDE_PIN_Refused";
    (void)toolkit::runAlert(alert);
}

// What the printer query found out.
struct PrinterAnswer
{
    bool reachable = false;                           // the printer answered an echo
    bool modesReceived = false;                       // the colour-mode page was read
    std::optional<imaging::ColorModeList> colorModes; // its colour modes
    imaging::ColorPermissions permissions;            // PIN required, colour denied
};

void MyFillColorCorrectionPopUpMenuFromPPD(ImagingPaneContext* c, int slot);
void UpdateColorSectionLayout(ImagingPaneContext* c, bool force);

//
// 'FillInPrinterAnswer()' - Take the printer query's answer: the reachable
// flag, the colour modes renaming or removing the "CC_" choices of every slot,
// the permissions.  Once the controls are built, the colour pop-ups are filled
// again (each keeping the choice it shows), the PIN field, its title and its
// button go when the printer guards colour with no PIN, and the layout and
// preview follow.  Nothing else moves.
//
void
FillInPrinterAnswer(ImagingPaneContext* c, PrinterAnswer& answer)
{
    for (int n = 0; n < slotCount(c); n++)
    {
        MainKey& key = c->colorSlots[static_cast<std::size_t>(n)].color;
        if (!key.control || !key.choices)
            continue;
        std::int32_t item = toolkit::controlValue(key.control);
        if (item >= 1 && static_cast<std::size_t>(item) <= key.choices->size())
            key.currentValue = (*key.choices)[static_cast<std::size_t>(item) - 1].choiceKeyword;
    }
    c->printerReachable = answer.reachable;
    if (answer.modesReceived)
    {
        c->colorModes = std::move(answer.colorModes);
        c->colorModesLoaded = true;
        for (int n = 0; n < slotCount(c); n++)
            if (c->colorSlots[static_cast<std::size_t>(n)].color.choices)
                imaging::UpdateColorListForVCDs(
                    *c->colorSlots[static_cast<std::size_t>(n)].color.choices, c->colorModes);
    }
    c->permissions = answer.permissions;
    if (!c->embedded)
        return;

    MainKey& pin = c->colorAccess;
    if (!c->permissions.pinRequired && pin.control)
    {
        // The field's key filter goes with it: the handlers are put back without it.
        const bool open = !c->handlers.empty();
        if (open)
            (void)MyCustomRemoveCallbacks(c);
        for (ControlRef* control : {&pin.control, &pin.secondControl, &c->pinApply})
        {
            if (*control)
                toolkit::disposeControl(*control);
            *control = nullptr;
        }
        if (open)
            (void)MyCustomInstallCallbacks(c);
    }
    for (int n = 0; n < slotCount(c); n++)
        MyFillColorCorrectionPopUpMenuFromPPD(c, n);
    UpdateColorSectionLayout(c, false);
}

//
// 'QueryPrinterThread()' - The printer query on a worker thread:
// reachability, the colour modes (only for a slot-0 colour list offering
// "CC_1"), then the permissions; FillInPrinterAnswer takes the answer when
// it comes.
//
void
QueryPrinterThread(ImagingPaneContext* c)
{
    PrinterAddressSource source = printerAddressSource(c->session);
    const bool wantModes = imaging::hasColorModeChoice(c->colorSlots[0].color.choices);
    const std::string pin =
        currentKeyword(c->colorAccess).value_or(imaging::kDefaultColorAccessPIN);
    const imaging::ColorPermissions permissions = c->permissions;
    const std::string user = imaging::loginUserShortName(); // here: getpwuid is not reentrant
    c->printerAnswers.start<PrinterAnswer>(
        c->session,
        [source, wantModes, pin, user, permissions](std::stop_token stop) {
            PrinterAnswer answer;
            answer.permissions = permissions;
            std::optional<std::string> url = GetPrinterURL(source);
            if (!url || stop.stop_requested())
                return answer;
            answer.reachable = printer::PrinterIsReachable(*url);
            if (!answer.reachable || stop.stop_requested())
                return answer;
            if (wantModes)
                answer.modesReceived = imaging::QueryPrinterForVCDs(*url, &answer.colorModes);
            if (!stop.stop_requested())
                (void)imaging::fetchColorPermissions(*url, user, pin, &answer.permissions);
            return answer;
        },
        [c](PrinterAnswer& answer) { FillInPrinterAnswer(c, answer); });
}

//
// 'MyFillColorCorrectionPopUpMenuFromPPD()' - Rebuild a slot's colour pop-up:
// one item per choice with the colour mode's help text, disabled where the
// choice is, where colour is denied (slot 0 keeps only "BW", and selects it)
// and where the mode's type does not suit the slot (CMYK in slots 1 and 2,
// RGB in slots 3 and 4).
//
void
MyFillColorCorrectionPopUpMenuFromPPD(ImagingPaneContext* c, int slot)
{
    MainKey& key = c->colorSlots[static_cast<std::size_t>(slot)].color;
    if (!key.control)
        return;
    if (key.secondControl && key.label)
        toolkit::setControlText(key.secondControl, *key.label);
    toolkit::deleteAllPopUpItems(key.control);
    if (!key.choices)
        return;

    const bool denied = c->permissions.colorDenied && slot == 0;
    if (denied)
        key.currentValue = kBlackAndWhite;
    const ChoiceList& choices = *key.choices;
    for (std::size_t i = 0; i < choices.size(); i++)
    {
        const int item = static_cast<int>(i) + 1;
        const std::string keyword = choices[i].choiceKeyword.value_or(std::string());
        toolkit::appendPopUpItem(key.control, choices[i].text.value_or(std::string()));

        imaging::ColorModeType type = imaging::ColorModeType::kUnknown;
        if (c->colorModesLoaded)
            if (std::optional<std::string> index = imaging::colorModeSlotText(keyword))
                if (const imaging::ColorMode* mode = imaging::FindColorMode(c->colorModes, *index))
                {
                    MyAttachHelpTagToMenuItem(key.control, item, imaging::colorModeHelpText(*mode));
                    type = imaging::colorModeType(*mode);
                }
        bool enabled = !choices[i].isDisabled();
        if (denied && keyword != kBlackAndWhite)
            enabled = false;
        if ((slot == 1 || slot == 2) && type == imaging::ColorModeType::kCMYK)
            enabled = false;
        if ((slot == 3 || slot == 4) && type == imaging::ColorModeType::kRGB)
            enabled = false;
        if (!enabled)
            toolkit::setPopUpItemEnabled(key.control, item, false);
    }
    toolkit::setControlMinimum(key.control, 1);
    toolkit::setControlMaximum(key.control, static_cast<std::int32_t>(choices.size()));
    toolkit::setControlValue(key.control, matchingChoiceIndex(key) + 1);
}

//
// 'UpdateColorSectionLayout()' - Show the advanced colour switch only for
// slot 0 "Automatic", the tabs only while it is on, and size the pane to
// match (only when the pane is visible or force is set); then rebuild the
// pane's preview.
//
void
UpdateColorSectionLayout(ImagingPaneContext* c, bool force)
{
    const bool resize = force || (c->userPane && toolkit::isControlVisible(c->userPane));
    std::uint32_t height = kHeightPlain;
    if (c->advancedSwitch && hasChoices(c->colorSlots[0].color) &&
        currentKeyword(c->colorSlots[0].color) == kAutomaticColor)
    {
        toolkit::setControlVisibility(c->advancedSwitch, true, true);
        const bool on = toolkit::controlValue(c->advancedSwitch) == 1;
        toolkit::setControlVisibility(c->tabControl, on, true);
        height = on ? kHeightAdvanced : kHeightSwitch;
    }
    else if (c->advancedSwitch)
    {
        toolkit::setControlVisibility(c->advancedSwitch, false, true);
        toolkit::setControlVisibility(c->tabControl, false, true);
    }
    if (resize && c->userPane)
        (void)AdjustPaneHeight(c->userPane, height);
    UpdateColorCorrectionImage(c);
}

// The handler installed on the pane's controls: the pane's event hook.
Status
imagingControlHandler(EventHandlerCallRef call, EventRef event, void* userData) noexcept
{
    try
    {
        return MyCustomHandleEvent(call, event, static_cast<PaneContext*>(userData));
    }
    catch (...)
    {
        return kStatusEventNotHandled;
    }
}

//
// 'ColorAccessKeyFilter()' - The PIN field's key filter: four characters,
// typing overwrites (imaging::colorAccessKeyDecision); backspace moves the
// cursor left without deleting.
//
Status
ColorAccessKeyFilter(EventHandlerCallRef call, EventRef event, void* userData) noexcept
{
    try
    {
        auto* c = static_cast<ImagingPaneContext*>(userData);
        ControlRef field = c ? c->colorAccess.control : nullptr;
        std::u16string typed = toolkit::eventText(event);
        if (!field || typed.size() != 1)
            return kStatusOk; // nothing but single keys reaches the field
        int start = 0, end = 0;
        toolkit::controlSelection(field, &start, &end);
        imaging::PINKeyDecision d =
            imaging::colorAccessKeyDecision(typed[0], toolkit::controlText(field), start);
        if (d.wrongLength)
            MyDebugMessage("passwordSize != 4", kStatusBadInput);
        if (d.rewrite)
        {
            toolkit::setControlText(field, d.text);
            toolkit::setControlSelection(field, d.selection, d.selection);
        }
        if (!d.pass)
            return kStatusOk;
        if (d.key != typed[0]) // backspace, passed on as a step to the left
        {
            int at = std::max(0, std::min(start, end) - 1);
            toolkit::setControlSelection(field, at, at);
            return kStatusOk;
        }
        return toolkit::callNextEventHandler(call, event);
    }
    catch (...)
    {
        return kStatusOk;
    }
}

// Install handler for the event types on control; a null control installs nothing.
void
installOn(ImagingPaneContext* c, ControlRef control, toolkit::EventHandlerProc handler,
          std::uint32_t eventClass, std::uint32_t kind)
{
    if (!control)
        return;
    const toolkit::EventTypeSpec types[] = {{eventClass, kind}};
    toolkit::EventHandlerRef ref = nullptr;
    if (toolkit::installEventHandler(toolkit::controlEventTarget(control), handler, types, c,
                                     &ref) == kStatusOk)
        c->handlers.push_back(ref);
}

// Embed control id raised by shift; the toolkit's status.
Status
embed(WindowRef window, ControlRef pane, std::int32_t id, ControlRef* out, std::int16_t shift = 0)
{
    return MyEmbedControl(window, pane, id, out, shift);
}

// A control of the pane (after embedding) by number.
ControlRef
paneControl(const ImagingPaneContext* c, std::int32_t id)
{
    return GetControlByIdentifier(c->userPane, id, nullptr, false);
}

} // namespace

std::optional<std::string>
slotColor(const ColorSlot& slot)
{
    if (!hasChoices(slot.color))
        return std::nullopt;
    return currentKeyword(slot.color);
}

bool
HasAdvancedColorSettings(const ImagingPaneContext* c)
{
    if (!c || currentKeyword(c->colorSlots[0].color) != kAutomaticColor)
        return false;
    for (int n = 1; n < slotCount(c); n++)
    {
        const ColorSlot& slot = c->colorSlots[static_cast<std::size_t>(n)];
        if (hasChoices(slot.color) && !slotIsNeutral(slot))
            return true;
    }
    return false;
}

void
UpdateColorCorrectionImage(ImagingPaneContext* c)
{
    if (!c || !c->bundle)
        return;
    imaging::PreviewSetup setup;
    setup.resourceFolder = c->bundle->resourcesPath();
    setup.model = c->model;
    setup.outputMode = currentKeyword(c->outputMode).value_or(std::string());
    setup.colorChoice = slotColor(c->colorSlots[0]);
    (void)imaging::InitializeColorCorrectionImage(&c->paneRecord, setup);
    if (c->preview)
        toolkit::drawControl(c->preview);
}

PaneContext*
MyCreateCustomContext()
{
    return new PaneContext();
}

const std::string*
MyGetCustomTitle(bool create)
{
    return localizedTitleCache(create);
}

//
// 'MyCustomCheckPDEContextCUPS()' - Nothing beyond the frame's test.  Returns 0.
//
Status
MyCustomCheckPDEContextCUPS(PaneContext*)
{
    MyDebugMessage("MyCustomCheckPDEContextCUPS", kStatusOk);
    return kStatusOk;
}

//
// 'MyInitializeCustomContext()' - Open the queue's PPD, decide whether the
// pane applies, read the options of every slot and the other keys, and load
// the PIN stored for this printer.
//
// Returns the session's or the ticket's error, -9530 when the pane does not
// apply, else 0.
//
Status
MyInitializeCustomContext(PaneContext* c, PMPrintSession session, ControlRef userPane)
{
    // The keys: per slot the colour and the six adjustments, then the others.
    char keyword[64];
    for (int n = 0; n < kColorSlotCount; n++)
    {
        ColorSlot& slot = c->colorSlots[static_cast<std::size_t>(n)];
        if (n == 0)
            InitMainKey(&slot.color, kNRVColor, kMainKeyPopUp);
        else
        {
            std::snprintf(keyword, sizeof keyword, "%s%d", kNRVColor, n);
            InitMainKey(&slot.color, keyword, kMainKeyPopUp);
        }
        for (std::size_t a = 0; a < kAdjustmentCount; a++)
        {
            std::string name = kAdjustmentKeywords[a];
            if (n > 0)
                name += std::to_string(n);
            InitMainKey(&slot.adjustments[a], name, kMainKeySlider);
        }
    }
    InitMainKey(&c->outputMode, kOutputMode, kMainKeyPopUp);
    InitMainKey(&c->calibrationFrequency, kNRVCalibrationFrequency, kMainKeyPopUp);
    InitMainKey(&c->grayline, kNRVGrayline, kMainKeyPopUp);
    InitMainKey(&c->blackTrapping, kNRVBlackTrapping, kMainKeyPopUp);
    InitMainKey(&c->imageSmoothing, kNRVImageSmoothing, kMainKeyCheckBox);
    InitMainKey(&c->usePrinterHalftones, kNRVUsePrinterHalftones, kMainKeyCheckBox);
    InitMainKey(&c->manageSpotColors, kNRVManageSpotColors, kMainKeyCheckBox);
    InitMainKey(&c->printSettingsOnPage, kNRVPrintSettingsOnPage, kMainKeyCheckBox);
    InitMainKey(&c->draft, kNRVDraft, kMainKeyCheckBox);
    InitMainKey(&c->applyToCMYK, kNRVApplyToCMYK, kMainKeyCheckBox);
    InitMainKey(&c->useAdvancedSetup, kNRVUseAdvancedSetup, kMainKeyCheckBox);
    InitMainKey(&c->colorAccess, kNRVColorAccess, kMainKeyEditText);

    if (Status st = openQueuePPD(session, &c->ppd); st != kStatusOk)
        return st;

    // A fresh state: nothing embedded, nothing known about the printer.
    c->preview = c->advancedSwitch = c->tabControl = c->pinApply = nullptr;
    c->resetButtons = {};
    c->colorModes.reset();
    c->colorModesLoaded = false;
    c->permissions = imaging::ColorPermissions();
    c->slot0AdjustmentsOpened = false;
    c->printerReachable = false;
    c->session = session;
    c->userPane = userPane;
    c->initialized = false;

    PMTicketRef printerInfo = nullptr;
    if (Status st = MyGetTicket(session, host::kPMPrinterInfoTicket, &printerInfo); st != kStatusOk)
        return st;
    if (Status st = MyCheckPDEContextCUPS(c); st != kStatusOk)
        return st;

    c->colorAccessKey = imaging::colorAccessPreferenceKey(session);
    ppdMarkDefaults(c->ppd.get());
    c->multiSlot = ppdFindOption(c->ppd.get(), kNRVColor1) != nullptr;

    // The choices, in the order the options are listed; every slot's six
    // adjustments take theirs from the slot-0 options.
    for (MainKey ImagingPaneContext::*key : kOtherKeys)
        if (key != &ImagingPaneContext::applyToCMYK && key != &ImagingPaneContext::useAdvancedSetup)
            (void)GetUIListFromPPDCUPS(c, &(c->*key), (c->*key).keyword.c_str());
    for (int n = 0; n < slotCount(c); n++)
    {
        ColorSlot& slot = c->colorSlots[static_cast<std::size_t>(n)];
        (void)GetUIListFromPPDCUPS(c, &slot.color, slot.color.keyword.c_str());
        if (n > 0)
            slot.color.label = std::string();
        for (std::size_t a = 0; a < kAdjustmentCount; a++)
        {
            const std::string ticketKey = slot.adjustments[a].keyword;
            (void)GetUIListFromPPDCUPS(c, &slot.adjustments[a], kAdjustmentKeywords[a]);
            slot.adjustments[a].keyword = ticketKey;
        }
    }
    (void)GetUIListFromPPDCUPS(c, &c->applyToCMYK, kNRVApplyToCMYK);
    (void)GetUIListFromPPDCUPS(c, &c->useAdvancedSetup, kNRVUseAdvancedSetup);
    (void)GetUIListFromPPDCUPS(c, &c->colorAccess, kNRVColorAccess);

    // The PIN stored for this printer is both the typed and the default value.
    std::string pin = imaging::loadColorAccessPIN(c->colorAccessKey);
    c->colorAccess.currentValue = pin;
    c->colorAccess.defaultValue = pin;

    c->bundle = MyGetBundle();
    c->initialized = true;
    c->model = MyGetPrinterCupsModelNumber(c);
    return kStatusOk;
}

//
// 'MySyncPaneFromTicket()' - Read every slot's keys and the others from the
// ticket (the PIN is not read from it); refresh the layout when embedded.
// Always returns 0.
//
Status
MySyncPaneFromTicket(PaneContext* c, PMPrintSession session)
{
    if (!c || !c->initialized)
        return kStatusOk;
    for (int n = 0; n < slotCount(c); n++)
    {
        ColorSlot& slot = c->colorSlots[static_cast<std::size_t>(n)];
        (void)SetMainKeyFromTicket(session, &slot.color);
        for (MainKey& key : slot.adjustments)
            (void)SetMainKeyFromTicket(session, &key);
    }
    for (MainKey ImagingPaneContext::*key : kOtherKeys)
        (void)SetMainKeyFromTicket(session, &(c->*key));
    if (c->embedded)
    {
        // The colour pop-ups carry help texts and disabled modes of their own.
        for (int n = 0; n < slotCount(c); n++)
            MyFillColorCorrectionPopUpMenuFromPPD(c, n);
        UpdateColorSectionLayout(c, false);
    }
    return kStatusOk;
}

//
// 'MySyncTicketFromPane()' - Write every slot's keys and the others into the
// ticket, NRVUseAdvancedSetup turned on first when an advanced slot is set
// while slot 0 is "Automatic" (unless slot 0's dialog was opened); then the
// PIN, stored for this printer when it changed.  Always returns 0.
//
Status
MySyncTicketFromPane(PaneContext* c, PMPrintSession session)
{
    if (!c || !c->initialized)
        return kStatusOk;
    if (c->multiSlot && !c->slot0AdjustmentsOpened && HasAdvancedColorSettings(c))
        turnOnAdvancedSetup(c);
    for (int n = 0; n < slotCount(c); n++)
    {
        ColorSlot& slot = c->colorSlots[static_cast<std::size_t>(n)];
        (void)SetTicketFromMainKey(session, &slot.color);
        for (MainKey& key : slot.adjustments)
            (void)SetTicketFromMainKey(session, &key);
    }
    for (MainKey ImagingPaneContext::*key : kOtherKeys)
        (void)SetTicketFromMainKey(session, &(c->*key));
    if (hasChoices(c->colorAccess))
    {
        (void)SetTicketFromMainKey(session, &c->colorAccess);
        storeColorAccessIfChanged(c);
    }
    return kStatusOk;
}

//
// 'MyGetSummaryText()' - The output mode, slot 0's colour, calibration, grey
// lines, black trapping, the check boxes and the PIN.  Always returns 0.
//
Status
MyGetSummaryText(PaneContext* c, plist::Array& titles, plist::Array& values)
{
    if (!c || !c->initialized)
        return kStatusOk;
    for (std::size_t i = 0; i < kSummaryKeys.size(); i++)
    {
        GetSummaryTextFromMainKey(c->*kSummaryKeys[i], titles, values);
        if (i == 0)
            GetSummaryTextFromMainKey(c->colorSlots[0].color, titles, values);
    }
    return kStatusOk;
}

//
// 'MyEmbedCustomControls()' - Ask the printer, then move the preview, the
// rows of the options the PPD offers (each raised by one row per option
// above it that the PPD lacks), the PIN field, the adjustments button and,
// for a PPD with advanced slots, the switch and the tabs into the pane.
//
// Returns the first embedding error, else 0.  A null context embeds nothing.
//
Status
MyEmbedCustomControls(PaneContext* c, WindowRef window, ControlRef userPane)
{
    if (!c || !c->initialized)
        return kStatusOk;
    c->userPane = userPane;
    QueryPrinterThread(c);
    const std::int16_t spacing = MyCalculateVerticalSpacing(window, kOutputModeID, kColorID);

    if (Status st = embed(window, userPane, kPreviewID, &c->preview); st != kStatusOk)
        return st;
    UpdateColorCorrectionImage(c);

    // The rows, closing the gaps of the options the PPD lacks.
    std::int16_t skipped = 0;
    for (const Row& row : kRows)
    {
        MainKey& key = row.key ? c->*row.key : c->colorSlots[0].color;
        if (!hasChoices(key))
        {
            skipped++;
            continue;
        }
        const auto shift = static_cast<std::int16_t>(spacing * skipped);
        if (Status st = embed(window, userPane, row.id, &key.control, shift); st != kStatusOk)
            return st;
        if (key.kind == kMainKeyPopUp)
        {
            if (Status st =
                    embed(window, userPane, row.id + kPopUpTitleOffset, &key.secondControl, shift);
                st != kStatusOk)
                return st;
            if (row.key)
                MyFillPopUpMenuFromPPD(key);
            else
                MyFillColorCorrectionPopUpMenuFromPPD(c, 0);
        }
        else
            MySetCheckBoxFromPPD(key);
    }

    // The PIN, when the PPD has it and the printer guards colour with one.
    if (hasChoices(c->colorAccess) && c->permissions.pinRequired)
    {
        MainKey& pin = c->colorAccess;
        if (Status st = embed(window, userPane, kPINFieldID, &pin.control); st != kStatusOk)
            return st;
        (void)embed(window, userPane, kPINTitleID, &pin.secondControl);
        MySetEditTextFromPPD(pin);
        toolkit::setControlText(pin.control, pin.currentValue.value_or(std::string()));
        if (embed(window, userPane, kPINApplyID, &c->pinApply) == kStatusOk)
            LocalizeByIdentifier(userPane, kPINApplyID, false);
    }

    ColorSlot& slot0 = c->colorSlots[0];
    if (hasChoices(slot0.adjustments[kLightness]) &&
        embed(window, userPane, kAdjustButtonID, &slot0.adjustButton) == kStatusOk)
        LocalizeByIdentifier(userPane, kAdjustButtonID, false);

    // The advanced slots on their three tabs.
    if (c->multiSlot)
    {
        if (embed(window, userPane, kAdvancedSwitchID, &c->advancedSwitch) == kStatusOk)
            LocalizeByIdentifier(userPane, kAdvancedSwitchID, false);
        if (embed(window, userPane, kTabControlID, &c->tabControl) == kStatusOk)
        {
            // A tab control's title is the title of its current tab.
            for (std::size_t t = 0; t < kTabTitles.size(); t++)
            {
                toolkit::setControlValue(c->tabControl, static_cast<std::int32_t>(t) + 1);
                toolkit::setControlTitle(c->tabControl,
                                         c->bundle ? c->bundle->localizedString(kTabTitles[t])
                                                   : std::string(kTabTitles[t]));
            }
            SelectTab(c->tabControl, kFirstTabPaneID);
            for (int n = 1; n < kColorSlotCount; n++)
            {
                ColorSlot& slot = c->colorSlots[static_cast<std::size_t>(n)];
                const std::int32_t base = kSlotBaseID + 10 * (n - 1);
                slot.color.control = paneControl(c, base);
                slot.adjustButton = paneControl(c, base + 1);
                LocalizeByIdentifier(userPane, base + 1, false);
                LocalizeByIdentifier(userPane, base + 2, false);
                if (n == 5)
                {
                    c->manageSpotColors.control = paneControl(c, kManageSpotColorsID);
                    LocalizeByIdentifier(userPane, kManageSpotColorsID, false);
                    MySetCheckBoxFromPPD(c->manageSpotColors);
                    if (!hasChoices(c->manageSpotColors))
                        toolkit::setControlEnabled(c->manageSpotColors.control, false);
                }
                MyFillColorCorrectionPopUpMenuFromPPD(c, n);
                // A slot the PPD lacks shows, but cannot be used.
                if (!hasChoices(slot.color))
                {
                    toolkit::setControlEnabled(slot.color.control, false);
                    toolkit::setControlEnabled(slot.adjustButton, false);
                }
            }
            for (std::int32_t t = 1; t <= 3; t++)
            {
                c->resetButtons[static_cast<std::size_t>(t - 1)] = paneControl(c, kResetBaseID + t);
                LocalizeByIdentifier(userPane, kResetBaseID + t, false);
                LocalizeByIdentifier(userPane, kResetLabelBaseID + t, false);
            }
        }
    }

    c->embedded = true;
    UpdateColorSectionLayout(c, true);
    return kStatusOk;
}

//
// 'MyCustomInstallCallbacks()' - The pane's handlers: drawing the preview,
// hits on the switch, the tabs, the pop-ups that change the layout or the
// advanced setup, the adjustments and reset buttons and the PIN button, and
// the PIN field's key filter.  Returns 0.
//
Status
MyCustomInstallCallbacks(PaneContext* c)
{
    if (!c || !c->embedded)
        return kStatusOk;
    (void)MyCustomRemoveCallbacks(c); // never twice on one control
    using toolkit::kEventClassControl;
    installOn(c, c->preview, imagingControlHandler, kEventClassControl, toolkit::kEventControlDraw);
    std::vector<ControlRef> hits = {c->advancedSwitch, c->tabControl, c->pinApply};
    if (hasChoices(c->outputMode))
        hits.push_back(c->outputMode.control);
    for (int n = 0; n < slotCount(c); n++)
    {
        const ColorSlot& slot = c->colorSlots[static_cast<std::size_t>(n)];
        if (hasChoices(slot.color))
            hits.push_back(slot.color.control);
        hits.push_back(slot.adjustButton);
    }
    hits.insert(hits.end(), c->resetButtons.begin(), c->resetButtons.end());
    for (ControlRef control : hits)
        installOn(c, control, imagingControlHandler, kEventClassControl, toolkit::kEventControlHit);
    if (hasChoices(c->colorAccess))
        installOn(c, c->colorAccess.control, ColorAccessKeyFilter, toolkit::kEventClassTextInput,
                  toolkit::kEventTextInputUnicodeForKeyEvent);
    return kStatusOk;
}

//
// 'MyCustomRemoveCallbacks()' - Remove what MyCustomInstallCallbacks
// installed, so that opening the pane again does not install it twice.
// Returns 0.
//
Status
MyCustomRemoveCallbacks(PaneContext* c)
{
    if (!c)
        return kStatusOk;
    for (toolkit::EventHandlerRef handler : c->handlers)
        (void)toolkit::removeEventHandler(handler);
    c->handlers.clear();
    return kStatusOk;
}

//
// 'MyCustomHandleEvent()' - Control hits and the preview's drawing.  Always
// returns -9874, so that standard handling continues.
//
Status
MyCustomHandleEvent(EventHandlerCallRef, EventRef event, PaneContext* c)
{
    if (!c || toolkit::eventClass(event) != toolkit::kEventClassControl)
        return kStatusEventNotHandled;
    ControlRef control = nullptr;
    if (toolkit::eventParameter(event, toolkit::kEventParamDirectObject, &control) != kStatusOk ||
        !control)
        return kStatusEventNotHandled;

    if (toolkit::eventKind(event) == toolkit::kEventControlDraw)
    {
        if (control == c->preview)
            DrawColorCorrectionImage(c, control, toolkit::eventDrawContext(event));
        return kStatusEventNotHandled;
    }
    if (toolkit::eventKind(event) != toolkit::kEventControlHit)
        return kStatusEventNotHandled;

    ColorSlot& slot0 = c->colorSlots[0];
    if (control == c->advancedSwitch)
    {
        UpdateColorSectionLayout(c, false);
        return kStatusEventNotHandled;
    }
    if (control == c->pinApply)
    {
        // Take the typed PIN, ask again, and follow a change of the permission.
        const bool wasDenied = c->permissions.colorDenied;
        (void)SetTicketFromMainKey(c->session, &c->colorAccess);
        bool refused = false;
        QueryColorPermissions(c, &refused);
        if (refused)
        {
            pinRefused(c);
            return kStatusEventNotHandled;
        }
        if (c->permissions.colorDenied != wasDenied)
        {
            if (!c->permissions.colorDenied && hasChoices(slot0.color))
                slot0.color.currentValue = kAutomaticColor;
            MyFillColorCorrectionPopUpMenuFromPPD(c, 0);
            UpdateColorSectionLayout(c, false);
        }
        storeColorAccessIfChanged(c);
        return kStatusEventNotHandled;
    }
    if (control == c->tabControl)
    {
        SelectTab(c->tabControl, 6000 + toolkit::controlValue(c->tabControl));
        return kStatusEventNotHandled;
    }
    for (int n = 0; n < slotCount(c); n++)
        if (control == c->colorSlots[static_cast<std::size_t>(n)].adjustButton)
        {
            if (n == 0)
                c->slot0AdjustmentsOpened = true;
            (void)RunModalColorAdjustmentsDialog(c, n);
            return kStatusEventNotHandled;
        }
    for (std::size_t t = 0; t < c->resetButtons.size(); t++)
        if (control == c->resetButtons[t])
        {
            for (std::size_t n = 2 * t + 1; n <= 2 * t + 2; n++)
            {
                MainKey& color = c->colorSlots[n].color;
                if (hasChoices(color))
                {
                    color.currentValue = OptionKeywordFromIndex(color, 0);
                    toolkit::setControlValue(color.control, 1);
                }
            }
            if (t == 2 && c->manageSpotColors.control)
                toolkit::setControlValue(c->manageSpotColors.control, 1);
            return kStatusEventNotHandled;
        }
    for (int n = 0; n < slotCount(c); n++)
    {
        MainKey& color = c->colorSlots[static_cast<std::size_t>(n)].color;
        if (control != color.control || !hasChoices(color))
            continue;
        const std::int32_t value = toolkit::controlValue(control);
        color.currentValue = OptionKeywordFromIndex(color, static_cast<std::int16_t>(value - 1));
        if (n == 0)
            UpdateColorSectionLayout(c, false);
        else if (value != 1)
            turnOnAdvancedSetup(c);
        return kStatusEventNotHandled;
    }
    if (control == c->outputMode.control && hasChoices(c->outputMode))
    {
        c->outputMode.currentValue = OptionKeywordFromIndex(
            c->outputMode, static_cast<std::int16_t>(toolkit::controlValue(control) - 1));
        UpdateColorSectionLayout(c, false);
    }
    return kStatusEventNotHandled;
}

//
// 'MyReleaseCustomContext()' - Release the keys (and their controls), the
// colour modes and the preview records, then free the context.
//
void
MyReleaseCustomContext(PaneContext* c)
{
    if (!c)
        return;
    c->printerAnswers.stop();
    (void)MyCustomRemoveCallbacks(c);
    if (c->initialized)
    {
        for (ColorSlot& slot : c->colorSlots)
        {
            ReleaseMainKey(&slot.color);
            for (MainKey& key : slot.adjustments)
                ReleaseMainKey(&key);
        }
        for (MainKey ImagingPaneContext::*key : kOtherKeys)
            ReleaseMainKey(&(c->*key));
        ReleaseMainKey(&c->colorAccess);
    }
    imaging::ReleaseColorCorrectionImage(&c->paneRecord);
    imaging::ReleaseColorCorrectionImage(&c->dialogRecord);
    delete c;
}

} // namespace norvi::pde
