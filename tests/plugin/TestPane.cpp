// The test pane: a minimal plug-in whose hooks exercise every path of the frame.
//
// Its behaviour is scripted through the session data "com.norvi.test.Script"
// (a dictionary): "FailEmbeds" (number of opens whose embedding fails),
// "FailSummary" (the summary hook appends a line, then fails), "ThrowInSync"
// (syncing to the ticket throws std::bad_alloc).  The environment variable
// NORVI_TEST_PANE_NO_CONTEXT makes MyCreateCustomContext fail.  What the pane
// saw is shown in its status text (control NTST 20): "events=<n> last=<command>".
// Button 50 opens a modal options dialog (TestDialog.ui) whose digits-only
// field 61 is kept on OK; list 60 offers three inks.  The pane state in the
// ticket records the chosen ink and the dialog's outcome.
#include "pde-common/PDEUtilities.h"

#include <cstdlib>
#include <iterator>
#include <new>
#include <optional>
#include <vector>

namespace norvi::pde
{

// Per-pane state: created by MyCreateCustomContext, filled by MyInitializeCustomContext and freed
// by MyReleaseCustomContext; the control fields stay null until MyEmbedCustomControls finds them,
// which is why the sync functions test them first.
struct PaneContext
{
    PPDFile ppd; // first: the queue's PPD
    PMPrintSession session = nullptr;
    // Set only at the end of MyInitializeCustomContext, so any earlier failure leaves it false.
    bool initialized = false;
    std::vector<std::pair<std::string, std::string>> colours; // NRVColor choices: keyword, text
    // Starts as the PPD's default choice; the ticket, the pop-up's value or a pop-up menu command
    // can replace it.
    std::string colour;                                       // the chosen NRVColor keyword
    bool stapled = false;                                     // "com.norvi.test.Stapled"
    std::string note;                                         // the digits typed into control 40
    // Counts every call to MyEmbedCustomControls; while it is at most failEmbeds the call fails,
    // so failEmbeds 2 fails the first two opens and lets the third embed.
    int embedAttempts = 0;
    std::int64_t failEmbeds = 0;
    bool failSummary = false;
    bool throwInSync = false;
    int events = 0; // events that reached MyCustomHandleEvent
    // "menu", "none" or the command ID as four characters, as set by MyCustomHandleEvent.
    std::string lastCommand;
    std::string ink;    // the ink last selected in list 60
    std::string dialog; // the options dialog's outcome: "OK:<field text>" or "Cancel"
    ControlRef popUp = nullptr, status = nullptr, stapledBox = nullptr, noteField = nullptr;
    ControlRef inkList = nullptr;
    // Kept by MyCustomInstallCallbacks so MyCustomRemoveCallbacks can take the filter off again.
    toolkit::EventHandlerRef noteFilter = nullptr;
};

namespace
{

// Every control of the pane is found under the "NTST" signature and its number.
constexpr toolkit::ControlID
id(std::int32_t number)
{
    return toolkit::ControlID{FourCC("NTST"), number};
}

void
showStatus(PaneContext* c)
{
    // The status text is shown only once it has been embedded.
    if (c->status)
        toolkit::setControlText(c->status,
                                "events=" + std::to_string(c->events) + " last=" + c->lastCommand);
}

// Rebuilds the pop-up from colours in order and selects the 1-based item whose keyword equals
// colour, else item 1; with colours Auto, Mono and colour Mono the value is 2.
void
fillPopUp(PaneContext* c)
{
    if (!c->popUp)
        return;
    // Clearing first keeps repeated calls from appending the choices twice.
    toolkit::deleteAllPopUpItems(c->popUp);
    int selected = 1;
    for (std::size_t i = 0; i < c->colours.size(); i++)
    {
        toolkit::appendPopUpItem(c->popUp, c->colours[i].second);
        if (c->colours[i].first == c->colour)
            selected = static_cast<int>(i) + 1;
    }
    toolkit::setControlValue(c->popUp, selected);
}

// Digits and editing keys pass; anything else beeps and is dropped.
Status
noteKeyFilter(EventHandlerCallRef, EventRef event, void*) noexcept
{
    // Characters below 0x20 pass as editing keys; one printable non-digit drops the whole text of
    // the event, which is marked handled so it is not inserted.
    for (char16_t ch : toolkit::eventText(event))
        if (ch >= 0x20 && (ch < u'0' || ch > u'9'))
        {
            toolkit::alertBeep();
            return kStatusOk;
        }
    return kStatusEventNotHandled;
}

// The rows of the ink list, by item id from 1.
constexpr const char* kInks[] = {"Cyan", "Magenta", "Yellow"};

Status
inkData(ControlRef, toolkit::ListItemID item, toolkit::ListPropertyID column, std::string* text,
        void*)
{
    // Only the NAME column of items 1 to 3 has text; anything else is reported unsupported.
    if (column != FourCC("NAME") || item < 1 || item > std::size(kInks))
        return kStatusPropertyNotSupported;
    *text = kInks[item - 1];
    return kStatusOk;
}

void
inkNotification(ControlRef, toolkit::ListItemID item, toolkit::ListNotification message,
                void* context)
{
    // Only a selection of a valid item changes the ink; context is the PaneContext given to
    // setListCallbacks.
    if (message == toolkit::ListNotification::ItemSelected && item >= 1 && item <= std::size(kInks))
        static_cast<PaneContext*>(context)->ink = kInks[item - 1];
}

struct OptionsDialog // the state of one run of the options dialog
{
    WindowRef window = nullptr;
    ControlRef field = nullptr;
    std::string outcome;
};

// OK keeps the field's text, Cancel keeps nothing; both end the modal loop.
Status
optionsDialogHandler(EventHandlerCallRef, EventRef event, void* userData) noexcept
{
    // userData is the OptionsDialog on runOptionsDialog's stack, which lives until the modal loop
    // has returned.
    auto* dialog = static_cast<OptionsDialog*>(userData);
    toolkit::Command command;
    // An event without a command parameter is passed on untouched.
    if (toolkit::eventParameter(event, toolkit::kEventParamDirectObject, &command) != kStatusOk)
        return kStatusEventNotHandled;
    if (command.commandID == toolkit::kCommandOK)
        dialog->outcome = "OK:" + toolkit::controlText(dialog->field);
    else if (command.commandID == toolkit::kCommandCancel)
        dialog->outcome = "Cancel";
    else
        return kStatusEventNotHandled;
    (void)toolkit::quitModalLoopForWindow(dialog->window);
    return kStatusOk;
}

// Loads the dialog window from the bundle, finds field 61, installs the digit filter and the
// command handler, then runs the modal loop; any failing step returns its status and leaves the
// pane's dialog outcome as it was.
Status
runOptionsDialog(PaneContext* c)
{
    std::shared_ptr<const Bundle> bundle = MyGetBundle();
    std::optional<std::string> file = bundle ? bundle->resourcePath("TestDialog.ui") : std::nullopt;
    if (!file)
        return kStatusNotFound;
    OptionsDialog dialog;
    if (Status st = toolkit::createWindowFromFile(*file, "TestDialog", &dialog.window);
        st != kStatusOk)
        return st;
    // Disposes the window on every return after it was created, failures included.
    struct WindowDisposer
    {
        WindowRef w;
        ~WindowDisposer() { toolkit::disposeWindow(w); }
    } disposer{dialog.window};
    if (Status st = toolkit::findControl(dialog.window, id(61), &dialog.field); st != kStatusOk)
        return st;
    static const toolkit::EventTypeSpec kText[] = {
        {toolkit::kEventClassTextInput, toolkit::kEventTextInputUnicodeForKeyEvent}};
    static const toolkit::EventTypeSpec kCommands[] = {
        {toolkit::kEventClassCommand, toolkit::kEventCommandProcess}};
    // Both handlers go with the window.
    if (Status st = toolkit::installEventHandler(toolkit::controlEventTarget(dialog.field),
                                                 noteKeyFilter, kText, nullptr, nullptr);
        st != kStatusOk)
        return st;
    if (Status st = toolkit::installEventHandler(toolkit::windowEventTarget(dialog.window),
                                                 optionsDialogHandler, kCommands, &dialog, nullptr);
        st != kStatusOk)
        return st;
    if (Status st = toolkit::runModalLoopForWindow(dialog.window); st != kStatusOk)
        return st;
    // A loop that ended without OK or Cancel leaves the outcome empty, and that empty text
    // replaces the previous one.
    c->dialog = dialog.outcome;
    return kStatusOk;
}

} // namespace

PaneContext*
MyCreateCustomContext()
{
    // The variable only has to be present; its value is not read.
    if (std::getenv("NORVI_TEST_PANE_NO_CONTEXT"))
        return nullptr;
    return new PaneContext();
}

const std::string*
MyGetCustomTitle(bool create)
{
    return localizedTitleCache(create);
}

// Steps run in order and any failure returns at once with initialized still false: script
// settings, the queue's PPD, the printer info ticket, the context check, then the NRVColor
// choices.
Status
MyInitializeCustomContext(PaneContext* c, PMPrintSession session, ControlRef)
{
    c->session = session;
    plist::Value script;
    // Without a script, or without one of its keys, the setting keeps its default of 0 or false.
    if (host::PMSessionGetDataFromSession(session, "com.norvi.test.Script", &script) == kStatusOk)
    {
        c->failEmbeds = plist::findInteger(&script, "FailEmbeds").value_or(0);
        c->failSummary = plist::findBoolean(&script, "FailSummary").value_or(false);
        c->throwInSync = plist::findBoolean(&script, "ThrowInSync").value_or(false);
    }
    if (Status st = openQueuePPD(session, &c->ppd); st != kStatusOk)
        return st;
    PMTicketRef printerInfo = nullptr;
    // The printer info ticket only has to be obtainable; it is not read.
    if (Status st = MyGetTicket(session, host::kPMPrinterInfoTicket, &printerInfo); st != kStatusOk)
        return st;
    if (Status st = MyCheckPDEContextCUPS(c); st != kStatusOk)
        return st;
    ppdMarkDefaults(c->ppd.get());
    // Choices are copied in PPD order, so pop-up item n is choice n-1; the PPD's default choice
    // becomes the chosen colour.
    if (ppd_option_t* o = ppdFindOption(c->ppd.get(), "NRVColor"))
    {
        for (int i = 0; i < o->num_choices; i++)
            c->colours.emplace_back(o->choices[i].choice, o->choices[i].text);
        c->colour = o->defchoice;
    }
    c->initialized = true;
    return kStatusOk;
}

Status
MyCustomCheckPDEContextCUPS(PaneContext* c)
{
    // The pane applies only to queues whose PPD has an NRVColor option.
    return ppdFindOption(c->ppd.get(), "NRVColor") ? kStatusOk : kStatusPaneNotApplicable;
}

// Reads the colour (only when the ticket holds it as a string) and the stapled flag, keeping the
// current values when absent, then refreshes whichever controls are embedded.
Status
MySyncPaneFromTicket(PaneContext* c, PMPrintSession session)
{
    PMTicketRef ticket = nullptr;
    if (Status st = MyGetTicket(session, host::kPMPrintSettingsTicket, &ticket); st != kStatusOk)
        return st;
    plist::Dictionary* ppd = nullptr;
    if (Status st = host::PMTicketGetPPDDict(ticket, &ppd); st != kStatusOk)
        return st;
    if (auto it = ppd->find("NRVColor"); it != ppd->end() && it->second.asString())
        c->colour = *it->second.asString();
    bool stapled = false;
    if (host::PMTicketGetBoolean(ticket, "com.norvi.test.Stapled", &stapled) == kStatusOk)
        c->stapled = stapled;
    fillPopUp(c);
    if (c->stapledBox)
        toolkit::setControlValue(c->stapledBox, c->stapled ? 1 : 0);
    return kStatusOk;
}

Status
MySyncTicketFromPane(PaneContext* c, PMPrintSession session)
{
    // Scripted failure: the throw happens before any control or ticket is touched.
    if (c->throwInSync)
        throw std::bad_alloc();
    if (c->popUp)
    {
        int item = toolkit::controlValue(c->popUp);
        // An out-of-range value, such as 0 when there are no colours, keeps the current colour.
        if (item >= 1 && item <= static_cast<int>(c->colours.size()))
            c->colour = c->colours[static_cast<std::size_t>(item - 1)].first;
    }
    if (c->stapledBox)
        c->stapled = toolkit::controlValue(c->stapledBox) == 1;
    if (c->noteField)
        c->note = toolkit::controlText(c->noteField);

    PMTicketRef ticket = nullptr;
    if (Status st = MyGetTicket(session, host::kPMPrintSettingsTicket, &ticket); st != kStatusOk)
        return st;
    plist::Dictionary* ppd = nullptr;
    if (Status st = host::PMTicketGetPPDDict(ticket, &ppd); st != kStatusOk)
        return st;
    // An empty colour leaves the ticket's NRVColor as it was.
    if (!c->colour.empty())
        (*ppd)["NRVColor"] = plist::Value(c->colour);

    // Only the keywords go into the state, in PPD order.
    plist::Array choices;
    for (const auto& [keyword, text] : c->colours)
        choices.push_back(plist::Value(keyword));
    plist::Value state(plist::Dictionary{
        {"Stapled", plist::Value(c->stapled)},
        {"Events", plist::Value::int32(c->events)},
        {"Note", plist::Value(c->note)},
        {"Choices", plist::Value(choices)},
        {"Ink", plist::Value(c->ink)},
        {"Dialog", plist::Value(c->dialog)},
    });
    (*ticket->asDictionary())["com.norvi.test.Stapled"] = plist::Value(c->stapled);
    return host::PMTicketSetCFDictionary(ticket, "com.norvi.test", "com.norvi.test.PaneState",
                                         state, false);
}

Status
MyGetSummaryText(PaneContext* c, plist::Array& titles, plist::Array& values)
{
    std::shared_ptr<const Bundle> bundle = MyGetBundle();
    // Trailing colons are stripped from the title, so "Colour:" becomes "Colour".
    std::string title = bundle ? bundle->localizedString("_Test_Colour_Title") : "Colour";
    while (!title.empty() && title.back() == ':')
        title.pop_back();
    // One title and value pair for the chosen colour; a colour matching no choice adds no line.
    for (const auto& [keyword, text] : c->colours)
        if (keyword == c->colour)
        {
            titles.push_back(plist::Value(title));
            values.push_back(plist::Value(text));
        }
    // With FailSummary the line has already been appended when the failure is returned.
    return c->failSummary ? kStatusPaneNotApplicable : kStatusOk;
}

Status
MyEmbedCustomControls(PaneContext* c, WindowRef window, ControlRef parentPane)
{
    // Attempts are counted before the check, so failed ones count too.
    if (++c->embedAttempts <= c->failEmbeds)
        return kStatusFailed;
    // Keep each control's place in the window, relative to the pane's origin.
    toolkit::Rect pane = toolkit::controlBounds(parentPane);
    std::shared_ptr<const Bundle> bundle = MyGetBundle();
    // Slots line up with numbers index by index; controls 10 and 50 are embedded but not kept.
    ControlRef* slots[] = {nullptr,       &c->popUp, &c->status, &c->stapledBox,
                           &c->noteField, nullptr,   &c->inkList};
    std::int32_t numbers[] = {10, 11, 20, 30, 40, 50, 60};
    for (std::size_t i = 0; i < std::size(numbers); i++)
    {
        ControlRef control = nullptr;
        // A missing control ends embedding there; the controls already embedded stay embedded.
        if (Status st = toolkit::findControl(window, id(numbers[i]), &control); st != kStatusOk)
            return st;
        toolkit::Rect b = toolkit::controlBounds(control);
        // Rect order is top, left, bottom, right; a control at top 5, left 10 in a pane at 100, 20
        // moves to 105, 30.
        b = {b.top + pane.top, b.left + pane.left, b.bottom + pane.top, b.right + pane.left};
        if (Status st = toolkit::embedControl(control, parentPane); st != kStatusOk)
            return st;
        toolkit::setControlBounds(control, b);
        toolkit::setControlVisibility(control, true, false);
        std::string title = toolkit::controlTitle(control);
        // Titles starting with "_Test" are localization keys and are replaced by the bundle's
        // string.
        if (bundle && title.rfind("_Test", 0) == 0)
            toolkit::setControlTitle(control, bundle->localizedString(title));
        if (slots[i])
            *slots[i] = control;
    }
    fillPopUp(c);
    // Every control was found by now, so stapledBox is set.
    toolkit::setControlValue(c->stapledBox, c->stapled ? 1 : 0);
    // The context passed here is what inkNotification receives.
    toolkit::setListCallbacks(c->inkList, {inkData, nullptr, inkNotification, c});
    const toolkit::ListItemID inks[] = {1, 2, 3};
    toolkit::addListItems(c->inkList, inks);
    showStatus(c);
    return kStatusOk;
}

Status
MyCustomInstallCallbacks(PaneContext* c)
{
    static const toolkit::EventTypeSpec kText[] = {
        {toolkit::kEventClassTextInput, toolkit::kEventTextInputUnicodeForKeyEvent}};
    // Needs the note field embedded first; the handler's reference is kept in noteFilter for
    // removal.
    return toolkit::installEventHandler(toolkit::controlEventTarget(c->noteField), noteKeyFilter,
                                        kText, c, &c->noteFilter);
}

Status
MyCustomRemoveCallbacks(PaneContext* c)
{
    Status st = kStatusOk;
    // A null context or a filter never installed returns OK; the reference is cleared even when
    // removal fails.
    if (c && c->noteFilter)
        st = toolkit::removeEventHandler(c->noteFilter);
    if (c)
        c->noteFilter = nullptr;
    return st;
}

Status
MyCustomHandleEvent(EventHandlerCallRef, EventRef event, PaneContext* c)
{
    // Every event is counted, whether handled or not.
    c->events++;
    toolkit::Command command;
    bool isCommand =
        toolkit::eventParameter(event, toolkit::kEventParamDirectObject, &command) == kStatusOk;
    // No command parameter gives "menu", a command ID of 0 gives "none".
    c->lastCommand = !isCommand          ? "menu"
                     : command.commandID ? toolkit::fourCCString(command.commandID)
                                         : "none";
    Status st = kStatusEventNotHandled;
    // Menu item n from the pop-up selects colours[n-1]; other items are not handled.
    if (isCommand && c->popUp && command.control == c->popUp && command.menuItem >= 1 &&
        command.menuItem <= static_cast<int>(c->colours.size()))
    {
        c->colour = c->colours[static_cast<std::size_t>(command.menuItem - 1)].first;
        st = kStatusOk;
    }
    else if (isCommand && command.commandID == FourCC("NTdl"))
        st = runOptionsDialog(c) == kStatusOk ? kStatusOk : kStatusEventNotHandled;
    // The status text is refreshed after every event.
    showStatus(c);
    return st;
}

void
MyReleaseCustomContext(PaneContext* c)
{
    // Deleting a null context does nothing.
    delete c;
}

} // namespace norvi::pde
