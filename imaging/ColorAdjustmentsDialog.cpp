// The colour adjustments dialog of the Imaging pane (six sliders over gradient strips with a
// live preview, and for slot 0 two check boxes), and the drawing of the preview pictures.
#include <QImage>
#include <QPainter>
#include <QWidget>

#include "imaging/ImagingPane.h"
#include "platform/toolkit/QtBridge.h"

namespace norvi::pde
{

namespace
{

// Every control of the dialog is looked up by this signature plus its id.
constexpr toolkit::FourCharCode kSignature = FourCC("NTCL");

// Controls of the dialog.
constexpr std::int32_t kApplyToCMYKID = 3001;
constexpr std::int32_t kPreviewID = 3002;
constexpr std::int32_t kUseAdvancedSetupID = 3003;
constexpr std::int32_t kDefaultsID = 3000;
constexpr std::int32_t kOKID = 1;
constexpr std::int32_t kCancelID = 2;

// Commands of the dialog.
constexpr toolkit::FourCharCode kAdvancedCommand = FourCC("Nadv");
constexpr toolkit::FourCharCode kDefaultsCommand = FourCC("Ndef");
constexpr toolkit::FourCharCode kOKCommand = FourCC("ok  ");
constexpr toolkit::FourCharCode kCancelCommand = FourCC("not!");

constexpr const char* kInterfaceFile = "ColorAdjustments.ui";
constexpr const char* kWindowName = "ColorAdjustments";
constexpr const char* kTitleKey = "_PDE_Color_Adjustments";

// The six slider groups: slider, value field, title, gradient strip, picture.
struct SliderSpec
{
    std::int32_t slider;
    const char* picture;
};

// Each group takes four consecutive ids starting at the slider's (slider, value field, title,
// picture), e.g. 3010 to 3013; entries are paired with slot.adjustments by index, so their order
// must follow the AdjustmentIndex values.
constexpr std::array<SliderSpec, kAdjustmentCount> kSliders = {{
    {3010, "Grad-Lightness.gif"},
    {3020, "Grad-Saturation.gif"},
    {3030, "Grad-Contrast.gif"},
    {3040, "Grad-Cyan_Red.gif"},
    {3050, "Grad-Magenta_Green.gif"},
    {3060, "Grad-Yellow_Blue.gif"},
}};

// The adjustments a black-and-white slot cannot use.
constexpr std::array<AdjustmentIndex, 4> kColorOnlyAdjustments = {kSaturation, kCyanRed,
                                                                  kMagentaGreen, kYellowBlue};

ColorSlot&
adjustedSlot(ImagingPaneContext* c)
{
    // Clamps adjustingSlot into the slot range, so even a negative value picks a real slot (-1
    // gives slot 0).
    return c->colorSlots[static_cast<std::size_t>(
        std::clamp(c->adjustingSlot, 0, kColorSlotCount - 1))];
}

bool
isBlackAndWhite(const ColorSlot& slot)
{
    return slotColor(slot) == kBlackAndWhite;
}

void
enableSlider(const MainKey& key, bool enabled)
{
    if (enabled)
        MyEnableSlider(key.control, key.secondControl, key.thirdControl);
    else
        MyDisableSlider(key.control, key.secondControl, key.thirdControl);
}

// Lightness and contrast always follow; the other four only for a colour slot.
void
enableSliders(ColorSlot& slot, bool enabled)
{
    const bool bw = isBlackAndWhite(slot);
    // Adjustments not in the colour-only list, lightness and contrast, follow the enabled flag for
    // any slot.
    for (std::size_t a = 0; a < kAdjustmentCount; a++)
    {
        bool colorOnly = std::find(kColorOnlyAdjustments.begin(), kColorOnlyAdjustments.end(),
                                   static_cast<AdjustmentIndex>(a)) != kColorOnlyAdjustments.end();
        enableSlider(slot.adjustments[a], enabled && !(bw && colorOnly));
    }
}

//
// 'ColorAdjustmentsEventHandler()' - The dialog's commands and the preview's
// drawing.  Returns -9874 except for OK and Cancel, which end the modal run,
// and for the preview's drawing.
//
Status
ColorAdjustmentsEventHandler(EventHandlerCallRef, EventRef event, void* userData) noexcept
{
    try
    {
        auto* c = static_cast<ImagingPaneContext*>(userData);
        if (!c)
            return kStatusEventNotHandled;
        // Drawing is handled only for the dialog's preview; drawing of other controls is left
        // unhandled.
        if (toolkit::eventClass(event) == toolkit::kEventClassControl &&
            toolkit::eventKind(event) == toolkit::kEventControlDraw)
        {
            ControlRef control = nullptr;
            if (toolkit::eventParameter(event, toolkit::kEventParamDirectObject, &control) ==
                    kStatusOk &&
                control == c->dialogPreview)
            {
                DrawColorCorrectionImage(c, control, toolkit::eventDrawContext(event));
                return kStatusOk;
            }
            return kStatusEventNotHandled;
        }
        if (toolkit::eventClass(event) != toolkit::kEventClassCommand)
            return kStatusEventNotHandled;
        toolkit::Command command;
        if (toolkit::eventParameter(event, toolkit::kEventParamDirectObject, &command) != kStatusOk)
            return kStatusEventNotHandled;

        // The slot is chosen before the command is known; only the Advanced and Defaults commands
        // use it.
        ColorSlot& slot = adjustedSlot(c);
        switch (command.commandID)
        {
        case kAdvancedCommand:
            if (c->useAdvancedSetup.control)
            {
                // Checking the advanced-setup box disables the slot's sliders and unchecking
                // re-enables them, still keeping colour-only sliders off for black-and-white; the
                // command is reported as not handled either way.
                const bool checked = toolkit::controlValue(c->useAdvancedSetup.control) == 1;
                enableSliders(slot, !checked);
            }
            return kStatusEventNotHandled;
        case kDefaultsCommand:
            // Defaults puts each slider at 0, the same neutral value the advanced-slot check after
            // the run tests against.
            for (MainKey& key : slot.adjustments)
                if (key.control)
                    (void)SetSliderControlValue(key.control, 0);
            if (c->adjustingSlot == 0 && c->applyToCMYK.control)
                toolkit::setControlValue(c->applyToCMYK.control, 0);
            // The preview is redrawn so that its picture shows the reset values.
            if (c->dialogPreview)
                toolkit::drawControl(c->dialogPreview);
            return kStatusEventNotHandled;
        case kOKCommand:
        case kCancelCommand:
            // 1 stands for OK and 2 for Cancel; after the run only 1 makes the choices get cached.
            c->dialogResult = command.commandID == kOKCommand ? 1 : 2;
            (void)toolkit::quitModalLoopForWindow(c->dialogWindow);
            return kStatusOk;
        default: return kStatusEventNotHandled;
        }
    }
    catch (...)
    {
        // No exception may leave the callback; any exception is reported as unhandled.
        return kStatusEventNotHandled;
    }
}

// Owns the dialog while it runs: whatever happens, the keys let go of its
// controls, the handlers go, the window is disposed of.
struct DialogSession
{
    ImagingPaneContext* c;
    std::vector<toolkit::EventHandlerRef> handlers;

    ~DialogSession()
    {
        // Runs on any exit once the window exists, so the slot's keys never keep controls of a
        // disposed window.
        ColorSlot& slot = adjustedSlot(c);
        for (MainKey& key : slot.adjustments)
            (void)MyDisconnectControlFromMainKey(&key);
        (void)MyDisconnectControlFromMainKey(&c->applyToCMYK);
        (void)MyDisconnectControlFromMainKey(&c->useAdvancedSetup);
        for (toolkit::EventHandlerRef h : handlers)
            (void)toolkit::removeEventHandler(h);
        // The preview record is released before the window goes; clearing dialogWindow afterwards
        // lets the dialog open again, since a non-null one is refused.
        imaging::ReleaseColorCorrectionImage(&c->dialogRecord);
        if (c->dialogWindow)
            toolkit::disposeWindow(c->dialogWindow);
        c->dialogWindow = nullptr;
        c->dialogPreview = nullptr;
    }
};

} // namespace

imaging::ColorAdjustments
dialogAdjustments(const ImagingPaneContext* c)
{
    // Same clamp as adjustedSlot, repeated here because the context is const.
    const ColorSlot& slot = c->colorSlots[static_cast<std::size_t>(
        std::clamp(c->adjustingSlot, 0, kColorSlotCount - 1))];
    // Sliders without a control read as 0.
    std::array<int, kAdjustmentCount> v{};
    for (std::size_t a = 0; a < kAdjustmentCount; a++)
        if (slot.adjustments[a].control)
            v[a] = toolkit::controlValue(slot.adjustments[a].control);
    // The arguments are passed in a fixed order by named index, so v must be filled in
    // adjustment-index order, as the loop above does.
    return imaging::adjustmentsFromSliders(v[kLightness], v[kSaturation], v[kContrast], v[kCyanRed],
                                           v[kMagentaGreen], v[kYellowBlue], isBlackAndWhite(slot));
}

void
InitializeDialogPreview(ImagingPaneContext* c, int slot)
{
    if (!c || !c->bundle)
        return;
    imaging::PreviewSetup setup;
    setup.resourceFolder = c->bundle->resourcesPath();
    setup.large = true;
    setup.model = c->model;
    // The large preview is built for the slot's colour choice.
    setup.colorChoice = slotColor(c->colorSlots[static_cast<std::size_t>(slot)]);
    (void)imaging::InitializeColorCorrectionImage(&c->dialogRecord, setup);
}

void
DrawColorCorrectionImage(ImagingPaneContext* c, ControlRef control, toolkit::DrawContextRef context)
{
    if (!c || !control || !context)
        return;
    // One function draws both the pane's preview and the dialog's; only the dialog's applies the
    // sliders' live values, while the pane's record is computed without adjustments.
    const bool dialog = control == c->dialogPreview && c->dialogPreview;
    imaging::PreviewRecord& record = dialog ? c->dialogRecord : c->paneRecord;
    const toolkit::Rect bounds = toolkit::controlBounds(control);
    // The rectangle is placed at the origin with the control's height and width, so the picture
    // fills the control's own area.
    const toolkit::Rect own{0, 0, bounds.height(), bounds.width()};
    // Until a preview image exists, the area is only erased.
    if (!record.hasOutput())
    {
        toolkit::eraseRect(context, own);
        return;
    }
    imaging::ColorAdjustments adjustments;
    if (dialog)
        adjustments = dialogAdjustments(c);
    imaging::computeColorCorrectionImage(&record, dialog ? &adjustments : nullptr);

    // The output bytes are red, green, blue and one ignored byte per pixel.
    QImage image(record.output.data(), record.width, record.height, record.width * 4,
                 QImage::Format_RGBX8888);
    // The QImage only wraps record.output without copying, so it is drawn here while the record is
    // unchanged; the painter scales it to the control's size.
    QPainter* painter = toolkit::toPainter(context);
    painter->drawImage(QRect(0, 0, own.width(), own.height()), image);
}

Status
RunModalColorAdjustmentsDialog(ImagingPaneContext* c, int slotIndex)
{
    // A non-null dialogWindow means a dialog is already running, so a second one is refused.
    if (!c || slotIndex < 0 || slotIndex >= kColorSlotCount || !c->bundle || c->dialogWindow)
        return kStatusBadInput;
    c->adjustingSlot = slotIndex;
    // Opening slot 0's dialog is recorded even if it is then cancelled or fails to load.
    if (slotIndex == 0)
        c->slot0AdjustmentsOpened = true;
    // Reset so that a window closed without OK or Cancel leaves the choices uncached.
    c->dialogResult = 0;

    std::optional<std::string> file = c->bundle->resourcePath(kInterfaceFile);
    if (!file)
        return kStatusNotFound;
    WindowRef window = nullptr;
    if (Status st = toolkit::createWindowFromFile(*file, kWindowName, &window); st != kStatusOk)
        return st;
    c->dialogWindow = window;
    // From here on, the session's destructor cleans up on every exit path.
    DialogSession session{c, {}};
    toolkit::toWidget(window)->setWindowTitle(
        QString::fromStdString(c->bundle->localizedString(kTitleKey)));

    // The sliders, bound to the slot's keys, redrawing the preview as they move.
    (void)toolkit::findControl(window, {kSignature, kPreviewID}, &c->dialogPreview);
    ColorSlot& slot = c->colorSlots[static_cast<std::size_t>(slotIndex)];
    // The value each slider has right after loading is kept, to tell after the run whether it was
    // moved.
    std::array<std::int32_t, kAdjustmentCount> start{};
    for (std::size_t a = 0; a < kAdjustmentCount; a++)
    {
        SliderGroup group;
        const std::int32_t id = kSliders[a].slider;
        (void)MySetupSlider(&group, c->bundle.get(), window, kSignature, id, id + 1, id + 2, id + 3,
                            kSliders[a].picture, c->dialogPreview);
        MainKey& key = slot.adjustments[a];
        key.control = group.slider;
        key.secondControl = group.textField;
        key.thirdControl = group.title;
        key.fourthControl = group.picture;
        MySetSliderFromPPD(key);
        // A key with no choices cannot be set, so its slider is disabled.
        if (!key.choices)
            enableSlider(key, false);
        start[a] = group.slider ? toolkit::controlValue(group.slider) : 0;
    }
    // Black-and-white slots also lose the colour-only sliders, whatever the per-key setup above
    // left them as.
    if (isBlackAndWhite(slot))
        for (AdjustmentIndex a : kColorOnlyAdjustments)
            enableSlider(slot.adjustments[a], false);

    // The handlers: commands on the window, drawing on the preview.
    const toolkit::EventTypeSpec commands[] = {
        {toolkit::kEventClassCommand, toolkit::kEventCommandProcess}};
    const toolkit::EventTypeSpec draws[] = {
        {toolkit::kEventClassControl, toolkit::kEventControlDraw}};
    toolkit::EventHandlerRef handler = nullptr;
    // Commands are taken on the window and drawing on the preview; both handlers share the context
    // and are removed by the session.
    if (toolkit::installEventHandler(toolkit::windowEventTarget(window),
                                     ColorAdjustmentsEventHandler, commands, c,
                                     &handler) == kStatusOk)
        session.handlers.push_back(handler);
    if (c->dialogPreview &&
        toolkit::installEventHandler(toolkit::controlEventTarget(c->dialogPreview),
                                     ColorAdjustmentsEventHandler, draws, c, &handler) == kStatusOk)
        session.handlers.push_back(handler);

    // Slot 0's check boxes; other slots hide them.
    ControlRef applyBox = nullptr, advancedBox = nullptr;
    (void)toolkit::findControl(window, {kSignature, kApplyToCMYKID}, &applyBox);
    (void)toolkit::findControl(window, {kSignature, kUseAdvancedSetupID}, &advancedBox);
    // The check boxes belong to slot 0; Apply to CMYK also needs choices, while the advanced-setup
    // box is bound even without them.
    if (slotIndex == 0 && c->applyToCMYK.choices && applyBox)
    {
        c->applyToCMYK.control = applyBox;
        MySetCheckBoxFromPPD(c->applyToCMYK);
    }
    else if (applyBox)
        toolkit::setControlVisibility(applyBox, false, false);
    if (slotIndex == 0 && advancedBox)
    {
        c->useAdvancedSetup.control = advancedBox;
        if (c->useAdvancedSetup.choices)
            MySetCheckBoxFromPPD(c->useAdvancedSetup);
    }
    else if (advancedBox)
        toolkit::setControlVisibility(advancedBox, false, false);

    for (std::int32_t id : {kOKID, kCancelID, kDefaultsID})
        LocalizeByIdentifier(window, id, false);
    // The preview is set up after the sliders are bound, so it is drawn with their values.
    InitializeDialogPreview(c, slotIndex);

    // Slot 0 with advanced slots in use: the advanced setup decides.
    if (c->useAdvancedSetup.control)
    {
        // With advanced settings present and the box checked, the sliders and Apply to CMYK start
        // disabled; without advanced settings, the box is forced off.
        const bool advanced = HasAdvancedColorSettings(c);
        if (advanced && toolkit::controlValue(c->useAdvancedSetup.control) == 1)
        {
            for (MainKey& key : slot.adjustments)
                enableSlider(key, false);
            if (c->applyToCMYK.control)
                toolkit::setControlEnabled(c->applyToCMYK.control, false);
        }
        else if (!advanced)
            toolkit::setControlValue(c->useAdvancedSetup.control, 0);
    }

    // Blocks until the handler quits the loop on OK or Cancel; the loop's status is what this
    // function returns.
    Status st = toolkit::runModalLoopForWindow(window);

    // OK keeps the sliders' choices (and slot 0's check boxes).
    if (c->dialogResult == 1)
    {
        // Only OK caches the keys; on Cancel, CacheMainKey is never called.
        for (MainKey& key : slot.adjustments)
            if (key.control)
                (void)CacheMainKey(&key);
        if (c->applyToCMYK.control)
            (void)CacheMainKey(&c->applyToCMYK);
        if (c->useAdvancedSetup.control && c->useAdvancedSetup.choices)
            (void)CacheMainKey(&c->useAdvancedSetup);
    }
    // An advanced slot moved off neutral turns the advanced setup on, OK or not.
    if (slotIndex > 0)
    {
        // This runs on Cancel too: a slot-1 slider moved from 0 to 5 sets both flags, while one
        // left at 3 is off neutral but not moved, so nothing changes.
        bool offNeutral = false, moved = false;
        for (std::size_t a = 0; a < kAdjustmentCount; a++)
            if (ControlRef slider = slot.adjustments[a].control)
            {
                const std::int32_t v = toolkit::controlValue(slider);
                offNeutral = offNeutral || v != 0;
                moved = moved || v != start[a];
            }
        if (offNeutral && moved)
        {
            // Only the saved state changes; the advanced-setup control itself is left as it is.
            c->useAdvancedSetup.savedIndex = 1;
            c->useAdvancedSetup.saved = true;
        }
    }
    return st;
}

} // namespace norvi::pde
