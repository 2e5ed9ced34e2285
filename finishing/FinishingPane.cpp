// The Finishing pane: stapling (with its picture), folding, punching, output bin and job
// offset, and the booklet group that the job filter's imposition reads.
//
// Five PPD options bound to main keys, and, for printers whose PPD has the
// "NRVHasBooklet" attribute, a booklet group: enable, right-to-left, page
// borders, gutter and creep sliders and the target paper size.  Stapling and
// folding exclude each other; the booklet is unavailable under N-up layout.
#include "pde-common/PDEUtilities.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>

#include "finishing/FinishingBooklet.h"

namespace norvi::pde
{

namespace
{

using finishing::BookletSettings;

// The main keys in context order: the order of ticket sync and summary.
enum KeyIndex : std::size_t
{
    kStaplingKey,
    kFoldingKey,
    kPunchingKey,
    kOutputBinKey,
    kJogKey,
    kKeyCount,
};

constexpr std::array<const char*, kKeyCount> kKeywords = {"NRVStapling", "NRVFolding",
                                                          "NRVPunching", "OutputBin", "NRVJog"};

// Control numbers (signature "NFin").  Each pop-up shows its label in the
// static text 100 above its own number.
constexpr std::int32_t kPictureID = 4001;
constexpr std::int32_t kStaplingID = 4002;
constexpr std::int32_t kOutputBinID = 4003;
constexpr std::int32_t kJogID = 4004;
constexpr std::int32_t kPunchingID = 4005;
constexpr std::int32_t kBookletCheckBoxID = 4006;
constexpr std::int32_t kRightToLeftID = 4007;
constexpr std::int32_t kFoldingID = 4008;
constexpr std::int32_t kPageBordersID = 4009;
constexpr std::int32_t kBookletGroupID = 4020;
constexpr std::int32_t kGutterSliderID = 4030;
constexpr std::int32_t kGutterFieldID = 4031;
constexpr std::int32_t kGutterTitleID = 4032;
constexpr std::int32_t kCreepSliderID = 4040;
constexpr std::int32_t kCreepFieldID = 4041;
constexpr std::int32_t kCreepTitleID = 4042;
constexpr std::int32_t kTargetPaperSizeID = 4050;
constexpr std::int32_t kTargetPaperSizeTitleID = 4051;
constexpr std::int32_t kPopUpLabelOffset = 100;

// Pane heights with the booklet group shown and hidden (pixels).
constexpr std::uint32_t kTallPaneHeight = 415;
constexpr std::uint32_t kShortPaneHeight = 185;

// Localisation keys.
constexpr const char* kFitCurrentJobKey = "_PDE_Finishing_Fit_Current_Job";
constexpr const char* kEnableBookletKey = "_PDE_Finishing_Enable_Booklet";
constexpr const char* kBookletBoxTitleKey = "_PDE_Finishing_Booklet_Box_Title";
constexpr const char* kRightToLeftKey = "_PDE_Finishing_Right_To_Left";
constexpr const char* kPageBordersKey = "_PDE_Finishing_Print_Page_Borders";
constexpr const char* kGutterKey = "_PDE_Finishing_Gutter";
constexpr const char* kCreepKey = "_PDE_Finishing_Creep";
constexpr const char* kTargetPaperSizeKey = "_PDE_Finishing_Target_Paper_Size";
constexpr const char* kOnKey = "_PDE_On";
constexpr const char* kOffKey = "_PDE_Off";

// The rows below stapling, top to bottom, with their pop-up (or check box) numbers.
struct Row
{
    KeyIndex key;
    std::int32_t id;
};

constexpr std::array<Row, 3> kPopUpRows = {{
    {kFoldingKey, kFoldingID},
    {kPunchingKey, kPunchingID},
    {kOutputBinKey, kOutputBinID},
}};

} // namespace

struct PaneContext // FinishingPaneContext: the pane's state, zero-filled when created
{
    PPDFile ppd;                          // the queue's open PPD
    bool initialized = false;             // the PPD applies and its options were read
    bool hasBooklet = false;              // the PPD has the "NRVHasBooklet" attribute
    bool syncEnables = false;             // syncs from the ticket end with EnableControls
    PMPrintSession session = nullptr;     // the dialog's print session
    ControlRef parentPane = nullptr;      // the dialog's pane the controls went into
    std::array<MainKey, kKeyCount> keys;  // in context order (KeyIndex)
    ControlRef picture = nullptr;         // the stapling picture
    ControlRef bookletGroup = nullptr;    // the booklet group box
    ControlRef bookletCheckBox = nullptr; // enable booklet
    ControlRef rightToLeft = nullptr;     // right-to-left binding
    ControlRef pageBorders = nullptr;     // page borders
    SliderGroup gutter;                   // gutter slider, field, title
    SliderGroup creep;                    // creep slider, field, title
    ControlRef targetPaperSize = nullptr; // target paper size pop-up
    std::vector<finishing::TargetPaperSize> targetSizes; // its items after "fit the job"
    BookletSettings booklet;                             // the group's values between syncs
    std::int16_t removedHeight = 0;                      // row spacing x rows of missing options
    std::string modelNumber;                             // from the PPD's model name
    std::shared_ptr<const Bundle> bundle;                // the plug-in's own bundle
    toolkit::EventHandlerRef hitHandler = nullptr;       // control-hit handler on the pane's window
};

using FinishingPaneContext = PaneContext;

namespace
{

std::string
localized(const FinishingPaneContext* c, const char* key)
{
    return c->bundle ? c->bundle->localizedString(key) : std::string(key);
}

host::PMTicketRef
printSettingsTicket(const FinishingPaneContext* c)
{
    host::PMTicketRef ticket = nullptr;
    if (MyGetTicket(c->session, host::kPMPrintSettingsTicket, &ticket) != kStatusOk)
        return nullptr;
    return ticket;
}

bool
hasChoices(const MainKey& key)
{
    return key.choices && !key.choices->empty();
}

// The choice keyword a pop-up shows now, or the key's current value before it is embedded.
std::optional<std::string>
shownChoice(const MainKey& key)
{
    if (!hasChoices(key))
        return std::nullopt;
    if (key.control)
        return OptionKeywordFromIndex(
            key, static_cast<std::int16_t>(toolkit::controlValue(key.control) - 1));
    return key.currentValue ? key.currentValue : key.defaultValue;
}

} // namespace

//
// 'UpdateStaplingImage()' - Show the picture of the chosen stapling (or of a
// saddle fold) beside the stapling menu.
//
static void
UpdateStaplingImage(FinishingPaneContext* c)
{
    if (!c->picture)
        return;
    std::string key = finishing::staplingPictureKey(shownChoice(c->keys[kStaplingKey]),
                                                    shownChoice(c->keys[kFoldingKey]));
    const plist::Value* info = c->bundle ? &c->bundle->info() : nullptr;
    std::string picture = finishing::staplingPictureName(info, c->modelNumber, key);
    DrawPNGInControl(c->bundle.get(), picture, c->picture);
}

//
// 'EnableControls()' - Disable (and clear) the booklet check box under N-up
// layout; show the booklet group only while the box is checked; ask for the
// pane height that fits the booklet group when the pane is shown or force is
// set; redraw the stapling picture.
//
static void
EnableControls(FinishingPaneContext* c, bool force)
{
    host::PMTicketRef ticket = printSettingsTicket(c);
    bool nUp = ticket && finishing::nUpInUse(ticket);
    if (c->bookletCheckBox)
    {
        toolkit::setControlEnabled(c->bookletCheckBox, !nUp);
        if (nUp)
        {
            toolkit::setControlValue(c->bookletCheckBox, 0);
            c->booklet.enabled = false;
        }
        // The group's controls follow the check box.
        bool on = toolkit::controlValue(c->bookletCheckBox) != 0;
        for (ControlRef control : {c->rightToLeft, c->pageBorders, c->targetPaperSize})
            if (control)
                toolkit::setControlEnabled(control, on);
        for (const SliderGroup* g : {&c->gutter, &c->creep})
            (on ? MyEnableSlider : MyDisableSlider)(g->slider, g->textField, g->title);
        // The short pane ends inside the group's title: the group shows only when the
        // pane is tall enough to hold it, so no half of it is ever drawn.
        if (c->bookletGroup)
            toolkit::setControlVisibility(c->bookletGroup, on, true);

        if (c->parentPane && (force || toolkit::isControlVisible(c->parentPane)))
        {
            std::uint32_t height = on ? kTallPaneHeight : kShortPaneHeight;
            auto removed = static_cast<std::uint32_t>(c->removedHeight);
            (void)AdjustPaneHeight(c->parentPane, height > removed ? height - removed : 0);
        }
    }
    UpdateStaplingImage(c);
}

//
// 'SetupSlider()' - Find a slider group inside the pane, link its controls,
// title it and show its range and value.
//
static void
SetupSlider(FinishingPaneContext* c, std::int32_t sliderID, std::int32_t fieldID,
            std::int32_t titleID, SliderGroup* group, const char* titleKey, std::int32_t minimum,
            std::int32_t maximum, std::int32_t value)
{
    (void)MySetupSlider(group, c->bundle.get(), toolkit::windowOfControl(c->parentPane),
                        kPlugInConstants.creator, sliderID, fieldID, titleID, 0, {}, nullptr);
    if (group->title)
        toolkit::setControlText(group->title, localized(c, titleKey));
    if (group->slider)
    {
        toolkit::setControlMinimum(group->slider, minimum);
        toolkit::setControlMaximum(group->slider, maximum);
        (void)SetSliderControlValue(group->slider, value);
    }
}

//
// 'targetMenuItem()' - The pop-up item (from 1) of a target paper size value:
// item 1 fits the job, the next ones are the target sizes in order.  A value
// the menu does not offer is item 1.
//
static std::int32_t
targetMenuItem(const FinishingPaneContext* c, std::int32_t value)
{
    for (std::size_t i = 0; i < c->targetSizes.size(); i++)
        if (c->targetSizes[i].choice + 1 == value)
            return static_cast<std::int32_t>(i) + 2;
    return 1;
}

//
// 'targetValue()' - The target paper size value of a pop-up item (from 1): 0
// fits the job, else the PageSize choice's index + 1.
//
static std::int32_t
targetValue(const FinishingPaneContext* c, std::int32_t item)
{
    if (item < 2 || static_cast<std::size_t>(item - 2) >= c->targetSizes.size())
        return 0;
    return c->targetSizes[static_cast<std::size_t>(item - 2)].choice + 1;
}

//
// 'showBookletSettings()' - Put the context's booklet values into the controls that exist.
//
static void
showBookletSettings(FinishingPaneContext* c)
{
    const BookletSettings& b = c->booklet;
    if (c->bookletCheckBox)
        toolkit::setControlValue(c->bookletCheckBox, b.enabled ? 1 : 0);
    if (c->rightToLeft)
        toolkit::setControlValue(c->rightToLeft, b.rightToLeft ? 1 : 0);
    if (c->pageBorders)
        toolkit::setControlValue(c->pageBorders, b.pageBorders ? 1 : 0);
    if (c->gutter.slider)
        (void)SetSliderControlValue(c->gutter.slider, b.gutter);
    if (c->creep.slider)
        (void)SetSliderControlValue(c->creep.slider, b.creep);
    if (c->targetPaperSize)
        toolkit::setControlValue(c->targetPaperSize, targetMenuItem(c, b.targetPaperSize));
}

//
// 'readBookletControls()' - Copy the values of the booklet controls that exist into the context.
//
static void
readBookletControls(FinishingPaneContext* c)
{
    BookletSettings& b = c->booklet;
    if (c->bookletCheckBox)
        b.enabled = toolkit::controlValue(c->bookletCheckBox) != 0;
    if (c->rightToLeft)
        b.rightToLeft = toolkit::controlValue(c->rightToLeft) != 0;
    if (c->pageBorders)
        b.pageBorders = toolkit::controlValue(c->pageBorders) != 0;
    if (c->gutter.slider)
        b.gutter = toolkit::controlValue(c->gutter.slider);
    if (c->creep.slider)
        b.creep = toolkit::controlValue(c->creep.slider);
    if (c->targetPaperSize)
        b.targetPaperSize = targetValue(c, toolkit::controlValue(c->targetPaperSize));
}

//
// 'isBookletControl()' - The control of a hit event is one of the booklet group's.
//
static bool
isBookletControl(const FinishingPaneContext* c, EventRef event)
{
    ControlRef hit = nullptr;
    if (toolkit::eventParameter(event, toolkit::kEventParamDirectObject, &hit) != kStatusOk || !hit)
        return false;
    for (ControlRef control :
         {c->bookletCheckBox, c->rightToLeft, c->pageBorders, c->gutter.slider, c->gutter.textField,
          c->creep.slider, c->creep.textField, c->targetPaperSize})
        if (control == hit)
            return true;
    return false;
}

//
// 'MyCreateCustomContext()' - A new, empty pane context (not initialised).
//
PaneContext*
MyCreateCustomContext()
{
    return new PaneContext();
}

//
// 'MyGetCustomTitle()' - "_PDE_Finishing_Options" from the "Localizable"
// table, loaded once; false releases it and returns null.
//
const std::string*
MyGetCustomTitle(bool create)
{
    return localizedTitleCache(create);
}

//
// 'MyCustomCheckPDEContextCUPS()' - The pane applies when the PPD offers
// "NRVStapling" or has the "NRVHasBooklet" attribute.  Returns 0 or -9530.
//
Status
MyCustomCheckPDEContextCUPS(PaneContext* c)
{
    ppd_file_t* ppd = ppdPointer(c->ppd);
    return ppdFindOption(ppd, kKeywords[kStaplingKey]) || finishing::hasBookletSupport(ppd)
               ? kStatusOk
               : kStatusPaneNotApplicable;
}

//
// 'MyInitializeCustomContext()' - Open the queue's PPD, decide whether the
// pane applies and read its five options.
//
// Returns the session's or the ticket's error, -9530 when the pane does not
// apply, else 0.
//
Status
MyInitializeCustomContext(PaneContext* c, PMPrintSession session, ControlRef parentPane)
{
    for (std::size_t i = 0; i < kKeyCount; i++)
        InitMainKey(&c->keys[i], kKeywords[i], i == kJogKey ? kMainKeyCheckBox : kMainKeyPopUp);
    c->picture = c->bookletGroup = c->bookletCheckBox = nullptr;
    c->rightToLeft = c->pageBorders = c->targetPaperSize = nullptr;
    c->gutter = {};
    c->creep = {};
    c->syncEnables = true;
    c->session = session;
    c->parentPane = parentPane;

    PMTicketRef printerInfo = nullptr;
    if (Status st = MyGetTicket(session, host::kPMPrinterInfoTicket, &printerInfo); st != kStatusOk)
        return st;
    if (Status st = openQueuePPD(session, &c->ppd); st != kStatusOk)
        return st;
    if (MyCheckPDEContextCUPS(c) != kStatusOk)
        return kStatusPaneNotApplicable;

    c->hasBooklet = finishing::hasBookletSupport(c->ppd.get());
    c->targetSizes = finishing::targetPaperSizes(c->ppd.get());
    ppdMarkDefaults(c->ppd.get());
    for (std::size_t i = 0; i < kKeyCount; i++)
        (void)GetUIListFromPPDCUPS(c, &c->keys[i], kKeywords[i]);

    c->modelNumber = MyGetPrinterCupsModelNumber(c);
    c->bundle = MyGetBundle();
    c->initialized = true;
    return kStatusOk;
}

//
// 'MyEmbedCustomControls()' - Move the rows of the options the PPD offers
// into the pane, closing the gaps of missing ones, then the booklet group
// when the printer has one.  Always returns 0.
//
Status
MyEmbedCustomControls(PaneContext* c, WindowRef window, ControlRef parentPane)
{
    c->parentPane = parentPane;
    std::int16_t spacing = MyCalculateVerticalSpacing(window, kStaplingID, kFoldingID);
    std::int16_t skipped = 0;
    auto shift = [&]() { return static_cast<std::int16_t>(spacing * skipped); };

    // A pop-up and the static text that carries its label, raised over the missing rows.
    auto embedPopUp = [&](MainKey& key, std::int32_t id) {
        if (MyEmbedControl(window, parentPane, id, &key.control, shift()) != kStatusOk)
            return;
        (void)MyEmbedControl(window, parentPane, id + kPopUpLabelOffset, &key.secondControl,
                             shift());
        MyFillPopUpMenuFromPPD(key);
    };

    // Stapling with its picture.
    MainKey& stapling = c->keys[kStaplingKey];
    if (hasChoices(stapling))
    {
        (void)MyEmbedControl(window, parentPane, kPictureID, &c->picture, 0);
        embedPopUp(stapling, kStaplingID);
    }
    else
        skipped = 1;

    for (const Row& row : kPopUpRows)
    {
        if (hasChoices(c->keys[row.key]))
            embedPopUp(c->keys[row.key], row.id);
        else
            skipped++;
    }

    MainKey& jog = c->keys[kJogKey];
    if (hasChoices(jog) &&
        MyEmbedControl(window, parentPane, kJogID, &jog.control, shift()) == kStatusOk)
    {
        if (jog.label)
            toolkit::setControlTitle(jog.control, *jog.label);
        MySetCheckBoxFromPPD(jog);
    }
    else if (!hasChoices(jog))
        skipped++;

    if (c->hasBooklet)
    {
        (void)MyEmbedControl(window, parentPane, kBookletCheckBoxID, &c->bookletCheckBox, shift());
        (void)MyEmbedControl(window, parentPane, kBookletGroupID, &c->bookletGroup, shift());
        if (c->bookletCheckBox)
        {
            toolkit::setControlValue(c->bookletCheckBox, c->booklet.enabled ? 1 : 0);
            toolkit::setControlTitle(c->bookletCheckBox, localized(c, kEnableBookletKey));
        }
        if (c->bookletGroup)
        {
            toolkit::setControlTitle(c->bookletGroup, localized(c, kBookletBoxTitleKey));
            toolkit::setControlFontBold(c->bookletGroup, false);
        }

        GetControlByIdentifier(parentPane, kRightToLeftID, &c->rightToLeft, true);
        GetControlByIdentifier(parentPane, kPageBordersID, &c->pageBorders, true);
        if (c->rightToLeft)
        {
            toolkit::setControlValue(c->rightToLeft, c->booklet.rightToLeft ? 1 : 0);
            toolkit::setControlTitle(c->rightToLeft, localized(c, kRightToLeftKey));
        }
        if (c->pageBorders)
        {
            toolkit::setControlValue(c->pageBorders, c->booklet.pageBorders ? 1 : 0);
            toolkit::setControlTitle(c->pageBorders, localized(c, kPageBordersKey));
        }
        SetupSlider(c, kGutterSliderID, kGutterFieldID, kGutterTitleID, &c->gutter, kGutterKey, 0,
                    finishing::kGutterMaximum, c->booklet.gutter);
        SetupSlider(c, kCreepSliderID, kCreepFieldID, kCreepTitleID, &c->creep, kCreepKey, 0,
                    finishing::kCreepMaximum, c->booklet.creep);

        // Target paper size: fit the job, then the PPD's paper sizes.
        GetControlByIdentifier(parentPane, kTargetPaperSizeID, &c->targetPaperSize, true);
        if (ControlRef title =
                GetControlByIdentifier(parentPane, kTargetPaperSizeTitleID, nullptr, true))
            toolkit::setControlText(title, localized(c, kTargetPaperSizeKey));
        if (c->targetPaperSize)
        {
            toolkit::deleteAllPopUpItems(c->targetPaperSize);
            toolkit::appendPopUpItem(c->targetPaperSize, localized(c, kFitCurrentJobKey));
            for (const finishing::TargetPaperSize& size : c->targetSizes)
                toolkit::appendPopUpItem(c->targetPaperSize, size.text);
            toolkit::setControlMinimum(c->targetPaperSize, 1);
            toolkit::setControlMaximum(c->targetPaperSize,
                                       toolkit::popUpItemCount(c->targetPaperSize));
            toolkit::setControlValue(c->targetPaperSize,
                                     targetMenuItem(c, c->booklet.targetPaperSize));
        }
    }

    c->removedHeight = shift();
    c->syncEnables = true;
    EnableControls(c, true);
    return kStatusOk;
}

//
// 'MySyncPaneFromTicket()' - Read the five keys and the booklet values from
// the ticket into the controls.  Returns the status of fetching the ticket.
//
Status
MySyncPaneFromTicket(PaneContext* c, PMPrintSession session)
{
    for (MainKey& key : c->keys)
        if (SetMainKeyFromTicket(session, &key) != kStatusOk)
            break;

    PMTicketRef ticket = nullptr;
    Status st = MyGetTicket(session, host::kPMPrintSettingsTicket, &ticket);
    if (st == kStatusOk)
    {
        // A target size past the PPD's sizes is brought into range, as the sliders do: it
        // becomes the last size; one below them, or a choice that is no target (the custom
        // size), fits the job.
        c->booklet = finishing::readBookletSettings(ticket);
        std::int32_t& target = c->booklet.targetPaperSize;
        if (!c->targetSizes.empty() && target > c->targetSizes.back().choice + 1)
            target = c->targetSizes.back().choice + 1;
        target = targetValue(c, targetMenuItem(c, target));
    }
    showBookletSettings(c);
    if (c->syncEnables)
        EnableControls(c, false);
    return st;
}

//
// 'MySyncTicketFromPane()' - Write the five keys and, when the printer has a
// booklet group, its values.  The booklet is written "False" under N-up
// layout or with a different first-page paper source.  Returns 0 or the
// first key's error.
//
Status
MySyncTicketFromPane(PaneContext* c, PMPrintSession session)
{
    for (MainKey& key : c->keys)
        if (Status st = SetTicketFromMainKey(session, &key); st != kStatusOk)
            return st;

    PMTicketRef ticket = nullptr;
    if (!c->hasBooklet || MyGetTicket(session, host::kPMPrintSettingsTicket, &ticket) != kStatusOk)
        return kStatusOk;
    readBookletControls(c);
    return finishing::writeBookletSettings(ticket, c->booklet);
}

//
// 'MyGetSummaryText()' - The five keys' lines, then, for printers with a
// booklet group, its six settings whether or not the booklet is on.
// Always returns 0.
//
Status
MyGetSummaryText(PaneContext* c, plist::Array& titles, plist::Array& values)
{
    for (const MainKey& key : c->keys)
        GetSummaryTextFromMainKey(key, titles, values);
    if (!c->hasBooklet)
        return kStatusOk;

    host::PMTicketRef ticket = printSettingsTicket(c);
    if (ticket && !finishing::bookletAllowed(ticket))
        c->booklet.enabled = false;
    const BookletSettings& b = c->booklet;
    auto onOff = [&](bool on) { return localized(c, on ? kOnKey : kOffKey); };
    std::string target = b.targetPaperSize == 0
                             ? localized(c, kFitCurrentJobKey)
                             : finishing::pageSizeChoiceText(c->ppd.get(), b.targetPaperSize - 1);
    const std::pair<const char*, std::string> lines[] = {
        {kEnableBookletKey, onOff(b.enabled)},   {kRightToLeftKey, onOff(b.rightToLeft)},
        {kPageBordersKey, onOff(b.pageBorders)}, {kGutterKey, std::to_string(b.gutter)},
        {kCreepKey, std::to_string(b.creep)},    {kTargetPaperSizeKey, target},
    };
    for (const auto& [title, value] : lines)
    {
        // The slider and pop-up titles end in a colon; summary titles do not.
        std::string text = localized(c, title);
        if (!text.empty() && text.back() == ':')
            text.pop_back();
        titles.push_back(plist::Value(text));
        values.push_back(plist::Value(value));
    }
    return kStatusOk;
}

//
// 'MyCustomInstallCallbacks()' - Watch control hits (the booklet group's
// values) and apply the enablement rules.  Hits reach a control's own
// handlers and then its window's, so the handler sits on the window that
// holds the pane and takes only the booklet group's controls.  Returns the
// install's status.
//
Status
MyCustomInstallCallbacks(PaneContext* c)
{
    static const toolkit::EventTypeSpec kHits[] = {
        {toolkit::kEventClassControl, toolkit::kEventControlHit}};
    Status st = kStatusOk;
    if (c->parentPane && !c->hitHandler)
        st = toolkit::installEventHandler(
            toolkit::windowEventTarget(toolkit::windowOfControl(c->parentPane)),
            [](EventHandlerCallRef call, EventRef event, void* context) noexcept -> Status {
                try
                {
                    return MyCustomHandleEvent(call, event, static_cast<PaneContext*>(context));
                }
                catch (...)
                {
                    return kStatusEventNotHandled;
                }
            },
            kHits, c, &c->hitHandler);
    EnableControls(c, false);
    return st;
}

Status
MyCustomRemoveCallbacks(PaneContext* c)
{
    Status st = kStatusOk;
    if (c->hitHandler)
        st = toolkit::removeEventHandler(c->hitHandler);
    c->hitHandler = nullptr;
    return st;
}

//
// 'MyCustomHandleEvent()' - A stapling choice resets folding to its first
// item and a folding choice resets stapling; control hits copy the booklet
// group's values into the context.  Always returns -9874, so the toolkit's
// own handling goes on.
//
Status
MyCustomHandleEvent(EventHandlerCallRef, EventRef event, PaneContext* c)
{
    if (toolkit::eventClass(event) == toolkit::kEventClassCommand)
    {
        toolkit::Command command;
        if (toolkit::eventParameter(event, toolkit::kEventParamDirectObject, &command) ==
                kStatusOk &&
            command.control)
        {
            MainKey& stapling = c->keys[kStaplingKey];
            MainKey& folding = c->keys[kFoldingKey];
            for (auto [chosen, other] : {std::pair{&stapling, &folding}, {&folding, &stapling}})
            {
                if (command.control != chosen->control)
                    continue;
                chosen->currentValue = OptionKeywordFromIndex(
                    *chosen, static_cast<std::int16_t>(command.menuItem - 1));
                if (command.menuItem > 1 && other->control && hasChoices(*other))
                {
                    toolkit::setControlValue(other->control, 1);
                    other->currentValue = "None";
                }
            }
            EnableControls(c, false);
        }
    }
    else if (toolkit::eventClass(event) == toolkit::kEventClassControl &&
             toolkit::eventKind(event) == toolkit::kEventControlHit && isBookletControl(c, event))
    {
        readBookletControls(c);
        EnableControls(c, false);
    }
    return kStatusEventNotHandled;
}

//
// 'MyReleaseCustomContext()' - Release the keys and the pane's own controls,
// close the PPD, then free the context.
//
void
MyReleaseCustomContext(PaneContext* c)
{
    if (!c)
        return;
    if (c->initialized)
    {
        for (MainKey& key : c->keys)
            ReleaseMainKey(&key);
        for (ControlRef control : {c->picture, c->rightToLeft, c->pageBorders, c->gutter.slider,
                                   c->gutter.textField, c->creep.slider, c->creep.textField})
            if (control)
                toolkit::disposeControl(control);
        c->ppd.reset();
        c->initialized = false;
    }
    delete c;
}

} // namespace norvi::pde
