// The LAN fax setup dialog (recipients, fax options, prompts) and the sender information dialog.
#include "jobtype/lanfax/LANFax.h"

#include "faxdata/FaxOptionKeys.h"
#include "faxdata/FaxOptions.h"
#include "jobtype/FaxSetupSeam.h"
#include "platform/Clock1904.h"

namespace norvi::lanfax
{

using namespace norvi::toolkit;
namespace fd = norvi::faxdata;

namespace
{

// Controls of the "Setup" window.
enum SetupControl : std::int32_t
{
    // Control IDs are grouped by pane: 11xx for the recipient pane at 1100, 12xx for the options
    // pane at 1200, and 13xx for the prompts pane at 1300.
    kTabs = 1000,
    kRecipientPane = 1100,
    kOptionsPane = 1200,
    kPromptsPane = 1300,
    kRecipientList = 1111,
    kEditButton = 1120,
    kSaveGroupButton = 1121,
    kRemoveButton = 1122,
    kListButton = 1123,
    kConfirmationChoice = 1202,
    kSpeedPopUp = 1204,
    kResolutionPopUp = 1206,
    kSendTimeChoice = 1208,
    kSendTimeControl = 1209,
    kPrefixBox = 1211,
    kPrefixField = 1212,
    kCoverChoice = 1216,
    kCoverSetupButton = 1217,
    kNotesField = 1219,
    kPromptDuplicateBox = 1302,
    kPromptRemoveBox = 1303,
};

// Pictures of the "Setup" window's picture controls.
constexpr std::pair<std::int32_t, std::string_view> kSetupPictures[] = {
    {1101, "AddRecipient.gif"},   {1103, "AddFromPhonebook.gif"}, {1220, "ConfirmationSheet.gif"},
    {1221, "SendSpeed.gif"},      {1222, "Resolution.gif"},       {1223, "SendTime.gif"},
    {1224, "DialingOptions.gif"}, {1225, "CoverSheet.gif"},
};

//
// 'SetupContext' - The one open setup dialog.
//
struct SetupContext
{
    // The bundle used for localized strings, help and the child dialogs. It may be null, because
    // the helpers below already accept a null bundle.
    const Bundle* bundle = nullptr;
    LANFaxWindow* window = nullptr;
    ControlRef tabs = nullptr;
    // Recipient, options and prompts panes, in that order. UpdateTabControl shows one of them
    // according to the tab value.
    ControlRef panes[3] = {};
    ControlRef confirmation = nullptr, speed = nullptr, resolution = nullptr;
    ControlRef sendTimeChoice = nullptr, sendTime = nullptr;
    ControlRef prefixBox = nullptr, prefixField = nullptr;
    ControlRef coverChoice = nullptr, notes = nullptr, coverButton = nullptr;
    ControlRef promptDuplicate = nullptr, promptRemove = nullptr;
    // Written only by controlsToDictionary on OK and cleared by revertToDefaults. Otherwise the
    // controls hold the pending edits.
    plist::Value* options = nullptr;            // the dictionary being edited
    fd::FaxRecipientList* recipients = nullptr; // the list being edited
    RecipientView view;                         // the recipient list view
    // Set by initialize and by any change that can lengthen a dialling string. Cleared only when
    // CheckMaxDialingStringExceeded finds every string within limits.
    bool revalidate = false;                    // the dialling-length check must run again
    // When false, initialize disables the fast speed items and the send-time choice, and
    // dictionaryToControls uses the non-extended default speed.
    bool extended = false;                      // fast speeds and send time available
};

// Points at the context on RunModalLANFaxSetup's stack while its window runs, and is null
// otherwise. AddRecipient, EditRecipient and CheckMaxDialingStringExceeded reach the dialog
// through it, and a non-null value makes a second setup call return kResultNone.
SetupContext* gSetup = nullptr;

// --- Dictionary helpers ---------------------------------------------------------------------

// --- Rules ------------------------------------------------------------------------------------

void
UpdateCommandButtons(SetupContext& c)
{
    // With no list control attached, the selection counts as empty, so Edit and Remove stay
    // disabled.
    std::size_t selected = c.view.list() ? selectedListItems(c.view.list()).size() : 0;
    std::size_t count = c.recipients->count();
    // Edit acts on exactly one selected row and Remove on any nonzero number. Save Group and List
    // depend only on the list having recipients, whatever is selected.
    setControlEnabled(c.window->control(kEditButton), selected == 1);
    setControlEnabled(c.window->control(kRemoveButton), selected >= 1);
    setControlEnabled(c.window->control(kSaveGroupButton), count > 0);
    setControlEnabled(c.window->control(kListButton), count > 0);
}

void
coverSheetRule(SetupContext& c)
{
    // Item 2 of the cover choice means a cover sheet, the same mapping controlsToDictionary writes
    // back. The notes field and the setup button only matter with a cover.
    bool on = controlValue(c.coverChoice) == 2;
    setControlEnabled(c.notes, on);
    setControlEnabled(c.coverButton, on);
    if (on)
        focusControl(c.notes);
}

void
prefixRule(SetupContext& c)
{
    // Any nonzero checkbox value counts as checked. The field stays disabled but keeps its text
    // when the box is off.
    bool on = controlValue(c.prefixBox) != 0;
    setControlEnabled(c.prefixField, on);
    if (on)
        focusControl(c.prefixField);
}

void
sendTimeRule(SetupContext& c)
{
    // Item 2 means send later and item 1 means send now. Only "later" enables the date-time
    // control.
    bool later = controlValue(c.sendTimeChoice) == 2;
    setControlEnabled(c.sendTime, later);
    if (later)
        focusControl(c.sendTime);
}

DateTime
dateTimeFrom1904(std::int64_t seconds)
{
    // Splits the seconds count into calendar fields for the toolkit's date-time control, narrowing
    // the year to int.
    clock1904::CalendarDateTime d = clock1904::LongSecondsToDate(seconds);
    return DateTime{static_cast<int>(d.year), d.month, d.day, d.hour, d.minute, d.second};
}

// --- Dictionary <-> controls ---------------------------------------------------------------------

void
dictionaryToControls(SetupContext& c)
{
    const plist::Value* o = c.options;
    // Item 1 stands for a confirmation sheet, matching controlsToDictionary, which stores true
    // only when item 1 is selected.
    setControlValue(c.confirmation,
                    plist::findBoolean(o, fd::kConfirmationSheetKey) == false ? 2 : 1);
    // The fallback speed depends on the mode, because non-extended mode disables the faster speed
    // items.
    setControlValue(
        c.speed, fd::findInt32(o, fd::kSendSpeedKey)
                     .value_or(c.extended ? fd::kDefaultSendSpeedExtended : fd::kDefaultSendSpeed));
    setControlValue(c.resolution,
                    fd::findInt32(o, fd::kResolutionKey).value_or(fd::kDefaultResolution));

    // The presence of a stored time alone selects "later". The stored value becomes the control's
    // date and time.
    if (std::optional<std::int64_t> at = plist::findInteger(o, fd::kSendTimeKey))
    {
        setControlValue(c.sendTimeChoice, 2);
        setDateTimeValue(c.sendTime, dateTimeFrom1904(*at));
    }
    else
    {
        // A cleared time control shows the current date and time.
        setControlValue(c.sendTimeChoice, 1);
        setDateTimeValue(c.sendTime, dateTimeFrom1904(clock1904::GetDateTime()));
    }
    // Each rule runs right after its choice is set, and a rule that turns a field on also focuses
    // it. When several are on, the last one wins focus: cover notes, then prefix, then send time.
    sendTimeRule(c);

    const std::string* prefix = plist::findString(o, fd::kDialingPrefixKey);
    // An empty stored prefix is treated like a missing one and leaves the box unchecked. The
    // field's old text is not cleared here.
    if (prefix && !prefix->empty())
    {
        setControlValue(c.prefixBox, 1);
        setControlText(c.prefixField, *prefix);
    }
    else
        setControlValue(c.prefixBox, 0);
    prefixRule(c);

    if (plist::findBoolean(o, fd::kCoverSheetKey) == true)
    {
        setControlValue(c.coverChoice, 2);
        const std::string* notes = plist::findString(o, fd::kCoverSheetNotesKey);
        // Notes text is replaced only when a non-empty string is stored. Otherwise the field keeps
        // its current text, which is why revertToDefaults clears it itself.
        if (notes && !notes->empty())
            setControlText(c.notes, *notes);
    }
    else
        setControlValue(c.coverChoice, 1);
    coverSheetRule(c);

    // Both prompt boxes end up checked unless the stored flag compares equal to false.
    setControlValue(c.promptDuplicate,
                    plist::findBoolean(o, fd::kPromptDuplicateKey) == false ? 0 : 1);
    setControlValue(c.promptRemove, plist::findBoolean(o, fd::kPromptRemoveKey) == false ? 0 : 1);
}

void
controlsToDictionary(SetupContext& c)
{
    // Called only from the OK path after the dialling-length check passes. Cancel therefore never
    // writes control state into the dictionary.
    plist::Value& o = *c.options;
    setOption(o, fd::kConfirmationSheetKey, controlValue(c.confirmation) == 1);
    setOption(o, fd::kSendSpeedKey, plist::Value::int32(controlValue(c.speed)));
    setOption(o, fd::kResolutionKey, plist::Value::int32(controlValue(c.resolution)));

    if (controlValue(c.sendTimeChoice) == 2)
    {
        DateTime t = dateTimeValue(c.sendTime);
        // The control's full date and time are converted back to the same seconds scale that
        // dictionaryToControls reads.
        std::int64_t at = clock1904::dateToLongSeconds(
            clock1904::CalendarDateTime{t.year, t.month, t.day, t.hour, t.minute, t.second});
        // A moment already past means that time tomorrow.
        if (at < clock1904::GetDateTime())
            at += clock1904::kSecondsPerDay;
        // Example: with the clock at 15:00 and the control at 09:00 today, the time is 21,600
        // seconds behind now. kSecondsPerDay is added once, and 09:00 tomorrow is stored.
        setOption(o, fd::kSendTimeKey, plist::Value::int64(at));
    }
    else
        removeOption(o, fd::kSendTimeKey);

    // The prefix as the field's limits allow it, whatever route its text came by.
    if (controlValue(c.prefixBox) != 0)
        setOption(o, fd::kDialingPrefixKey, limitedControlText(c.prefixField));
    else
        removeOption(o, fd::kDialingPrefixKey);

    // Turning the cover off only stores false. Any notes and label keys already in the dictionary
    // are left as they were.
    if (controlValue(c.coverChoice) == 2)
    {
        setOption(o, fd::kCoverSheetKey, true);
        std::string notes = controlText(c.notes);
        if (!notes.empty())
        {
            // The notes and the localized "Notes Label" string are stored together and removed
            // together, so one is never present without the other.
            setOption(o, fd::kCoverSheetNotesKey, notes);
            setOption(o, fd::kLocalizedNotesLabelKey, lanfaxString(c.bundle, "Notes Label"));
        }
        else
        {
            removeOption(o, fd::kCoverSheetNotesKey);
            removeOption(o, fd::kLocalizedNotesLabelKey);
        }
    }
    else
        setOption(o, fd::kCoverSheetKey, false);

    // Prompt flags are always written, both true and false, unlike the optional keys above, which
    // are removed when off.
    setOption(o, fd::kPromptDuplicateKey, controlValue(c.promptDuplicate) != 0);
    setOption(o, fd::kPromptRemoveKey, controlValue(c.promptRemove) != 0);
}

void
revertToDefaults(SetupContext& c)
{
    // Removing these keys makes dictionaryToControls fall back to its defaults. The list includes
    // the literal "CreditCard" key next to the shared key constants.
    static constexpr std::string_view kOptionKeys[] = {
        fd::kConfirmationSheetKey, fd::kSendSpeedKey, fd::kResolutionKey, fd::kSendTimeKey,
        fd::kDialingPrefixKey,     "CreditCard",      fd::kCoverSheetKey, fd::kCoverSheetNotesKey};
    static constexpr std::string_view kPromptKeys[] = {fd::kPromptDuplicateKey,
                                                       fd::kPromptRemoveKey};
    // Tab value 1 clears the option keys and value 2 clears the prompt keys. Any other value
    // removes nothing, but the controls are still reloaded from the dictionary.
    switch (controlValue(c.tabs))
    {
    case 1:
        for (std::string_view key : kOptionKeys)
            removeOption(*c.options, key);
        // Both text fields are cleared by hand, because dictionaryToControls leaves their text
        // alone when the key is absent.
        setControlText(c.notes, "");
        setControlText(c.prefixField, "");
        break;
    case 2:
        for (std::string_view key : kPromptKeys)
            removeOption(*c.options, key);
        break;
    default: break;
    }
    dictionaryToControls(c);
}

void
showSelectedPane(SetupContext& c)
{
    // Needs panes filled in by initialize first, since null entries would leave a pane unmanaged.
    UpdateTabControl(c.tabs, c.panes);
}

// --- Events
// -----------------------------------------------------------------------------------------

void
afterListChange(SetupContext& c)
{
    (void)CheckMaxDialingStringExceeded();
    // The check's result is ignored here, because the list is redrawn and the buttons refreshed
    // either way. The check runs only while revalidate is set.
    c.view.reload(*c.recipients);
    UpdateCommandButtons(c);
}

// A tab change: the selected pane, then the dialling-length check, whose alert
// may have edited or removed recipients, so the list is shown afresh after it.
void
tabChanged(SetupContext& c)
{
    // The pane switches first, so the dialling-length check runs with the new tab already visible.
    showSelectedPane(c);
    if (!c.revalidate)
        return;
    (void)CheckMaxDialingStringExceeded();
    c.view.reload(*c.recipients);
    UpdateCommandButtons(c);
}

Status
setupHandler(EventHandlerCallRef, EventRef event, void* userData)
{
    // userData is the SetupContext that initialize passed to installHandler.
    SetupContext& c = *static_cast<SetupContext*>(userData);
    if (eventClass(event) == kEventClassMenu)
        return kStatusOk; // the host must not enable the menu items again
    if (eventClass(event) == kEventClassControl)
    {
        // Only hits on the tab control are handled here. Other control hits go on to the default
        // handling.
        if (isControl(directControl(event), kTabs))
        {
            tabChanged(c);
            return kStatusOk;
        }
        return kStatusEventNotHandled;
    }

    // Every other event class registered by initialize is a command, dispatched by its command ID.
    switch (commandOf(event))
    {
    case kCmdAddFromAddressBook:
        // The picker edits *c.recipients directly. On OK the list is checked again and reloaded.
        if (RunModalFaxABPicker(c.bundle, *c.recipients) == kResultOK)
            afterListChange(c);
        return kStatusOk;
    case kCmdAddRecipient:
        if (RunModalAddFaxRecipientDialog(c.bundle, *c.recipients) == kResultOK)
            afterListChange(c);
        return kStatusOk;
    case kCmdEditRecipient: {
        // With several rows selected, only the first selected recipient is edited.
        std::vector<fd::FaxRecipientRef> selected = c.view.selectedRecipients();
        if (!selected.empty())
            EditRecipient(selected.front());
        return kStatusOk;
    }
    case kCmdRemoveRecipients:
        // RemoveSelectedRecipients already updates the view. Only the button states need
        // refreshing after a confirmed removal.
        if (RemoveSelectedRecipients(c.view, *c.recipients))
            UpdateCommandButtons(c);
        return kStatusOk;
    // The result is ignored, because saving a group does not change the dialog's list.
    case kCmdSaveGroup: (void)RunModalSaveGroupDialog(c.bundle, *c.recipients); return kStatusOk;
    case kCmdSelectAll:
        // Selecting every row changes the Edit and Remove states, so the buttons are recomputed
        // right after.
        if (c.view.list())
            setSelectedListItems(c.view.list(), listItems(c.view.list()));
        UpdateCommandButtons(c);
        return kStatusOk;
    case kCmdCoverChoice: coverSheetRule(c); return kStatusOk;
    case kCmdCoverSetup:
        (void)RunModalCoverSheetSetupDialog(c.bundle, *c.recipients, *c.options,
                                            controlText(c.notes));
        return kStatusOk;
    case kCmdSendTime: sendTimeRule(c); return kStatusOk;
    case kCmdDialingPrefix:
        prefixRule(c);
        // A changed prefix can lengthen every dialling string, so the check must run again on the
        // next tab change or OK.
        c.revalidate = true;
        return kStatusOk;
    case kCmdCreditCard: c.revalidate = true; return kStatusOk;
    case kCmdTabChanged: tabChanged(c); return kStatusOk;
    case kCmdRevert: revertToDefaults(c); return kStatusOk;
    // Returns "not handled" after showing help, so the event still goes on to the default
    // handling.
    case kCommandHelp: (void)DisplayHelp(c.bundle, kHelpFaxSetup); return kStatusEventNotHandled;
    case kCommandOK:
        // A failed check keeps the dialog open, reloads the list the alert may have changed, and
        // writes nothing to the dictionary.
        if (CheckMaxDialingStringExceeded())
        {
            c.view.reload(*c.recipients);
            UpdateCommandButtons(c);
            return kStatusOk;
        }
        controlsToDictionary(c);
        // Ends window.run() with kResultOK. RunModalLANFaxSetup keeps the edits only for that
        // result.
        c.window->finish(kResultOK);
        return kStatusOk;
    case kCommandCancel: c.window->finish(kResultCancel); return kStatusOk;
    default: return kStatusEventNotHandled;
    }
}

void
listNotification(SetupContext& c, ListItemID item, ListNotification message)
{
    switch (message)
    {
    // A double click on a recipient row edits it. Item 0 with nothing selected is a double click
    // on empty space and opens the Add dialog.
    case ListNotification::ItemDoubleClicked:
        if (fd::FaxRecipientRef r = c.view.recipient(item))
            EditRecipient(r);
        else if (item == 0 && c.view.list() && selectedListItems(c.view.list()).empty())
        {
            // A double click on no row adds a recipient.
            if (RunModalAddFaxRecipientDialog(c.bundle, *c.recipients) == kResultOK)
                afterListChange(c);
            else
                UpdateCommandButtons(c);
        }
        break;
    case ListNotification::SelectionChanged: UpdateCommandButtons(c); break;
    // A user-state change only needs a redraw, because the recipient list itself is unchanged.
    case ListNotification::UserStateChanged: c.view.redraw(); break;
    default: break;
    }
}

void
initialize(SetupContext& c)
{
    LANFaxWindow& w = *c.window;
    // Every control reference is looked up once here. The handlers and rules use these cached
    // references rather than IDs.
    c.tabs = w.control(kTabs);
    c.panes[0] = w.control(kRecipientPane);
    c.panes[1] = w.control(kOptionsPane);
    c.panes[2] = w.control(kPromptsPane);
    c.confirmation = w.control(kConfirmationChoice);
    c.speed = w.control(kSpeedPopUp);
    c.resolution = w.control(kResolutionPopUp);
    c.sendTimeChoice = w.control(kSendTimeChoice);
    c.sendTime = w.control(kSendTimeControl);
    c.prefixBox = w.control(kPrefixBox);
    c.prefixField = w.control(kPrefixField);
    c.coverChoice = w.control(kCoverChoice);
    c.notes = w.control(kNotesField);
    c.coverButton = w.control(kCoverSetupButton);
    c.promptDuplicate = w.control(kPromptDuplicateBox);
    c.promptRemove = w.control(kPromptRemoveBox);

    ControlRef list = w.control(kRecipientList);
    // Drops the mailbox column from the recipient list when the list control exists.
    if (list)
        removeListColumn(list, kColumnMailbox);
    // The callback captures the context by reference. The context lives in RunModalLANFaxSetup's
    // frame until the window's run returns.
    c.view.attach(list, [&c](ListItemID item, ListNotification message) {
        listNotification(c, item, message);
    });
    c.view.reload(*c.recipients);
    UpdateCommandButtons(c);

    // The choices send their commands whichever item the user picks.
    for (int item = 1; item <= popUpItemCount(c.sendTimeChoice); item++)
        setPopUpItemCommand(c.sendTimeChoice, item, kCmdSendTime);
    for (int item = 1; item <= popUpItemCount(c.coverChoice); item++)
        setPopUpItemCommand(c.coverChoice, item, kCmdCoverChoice);
    // Non-extended mode disables every speed item from kSendSpeed19200 through
    // kSendSpeedAutomatic, and the whole send-time choice.
    if (!c.extended)
    {
        for (int item = fd::kSendSpeed19200; item <= fd::kSendSpeedAutomatic; item++)
            setPopUpItemEnabled(c.speed, item, false);
        setControlEnabled(c.sendTimeChoice, false);
    }
    // Limits the prefix field to kMaxDialingPrefixLength characters from kFaxDialingCharacters.
    // controlsToDictionary reads it back through the same limits.
    LimitInputLengthAndCharacters(c.prefixField, static_cast<int>(fd::kMaxDialingPrefixLength),
                                  kFaxDialingCharacters);
    // Runs after the pop-up commands and the field limits are in place, so its rule calls see a
    // configured window.
    dictionaryToControls(c);
    for (const auto& [id, picture] : kSetupPictures)
        DrawImage(picture, w.control(id), false);

    // Commands, control hits and menu enabling all reach setupHandler. The menu event is swallowed
    // there.
    static constexpr EventTypeSpec kTypes[] = {{kEventClassCommand, kEventCommandProcess},
                                               {kEventClassControl, kEventControlHit},
                                               {kEventClassMenu, kEventMenuEnableItems}};
    (void)w.installHandler(setupHandler, kTypes, &c);
    // Opens on tab value 1 and shows its pane before any tab event arrives.
    setControlValue(c.tabs, 1);
    showSelectedPane(c);
    // Forces the first tab change or OK to run the dialling-length check, even if nothing was
    // edited.
    c.revalidate = true;
}

} // namespace

int
RunModalLANFaxSetup(const Bundle* bundle, plist::Value& options, fd::FaxRecipientList& recipients,
                    bool extendedMode)
{
    // Rejects a non-dictionary options value, or a call while another setup dialog is open, with
    // kResultNone.
    if (!options.isDictionary() || gSetup)
        return kResultNone;
    LANFaxWindow window(bundle, "Setup");
    if (!window.valid())
        return kResultNone;

    // What Cancel puts back.
    plist::Value optionsBackup = options;
    // Copies the list so that Cancel can rebuild the caller's list with the original entries.
    fd::FaxRecipientList recipientsBackup(recipients);

    SetupContext c;
    c.bundle = bundle;
    c.window = &window;
    c.options = &options;
    c.recipients = &recipients;
    c.extended = extendedMode;
    // Set before initialize and cleared right after the window runs, so the free helpers see this
    // dialog only while it is open.
    gSetup = &c;
    initialize(c);
    int result = window.run();
    gSetup = nullptr;

    // Any result other than OK restores the options value and rebuilds the recipient list from the
    // backup, in the original order.
    if (result != kResultOK)
    {
        options = std::move(optionsBackup);
        recipients.removeAll();
        for (const fd::FaxRecipientRef& r : recipientsBackup)
            recipients.append(r);
    }
    return result;
}

int
RunModalLANFaxSetupC(const Bundle* bundle, plist::Value& options, plist::Value& recipientArray,
                     bool extendedMode)
{
    if (bundle)
        ImageImportManager pictures(bundle->resourcesPath());
    // The list wraps the caller's array. After the run, toTicket writes the list, restored or
    // edited, back into that array for every result.
    fd::FaxRecipientList recipients(&recipientArray);
    int result = RunModalLANFaxSetup(bundle, options, recipients, extendedMode);
    recipientArray = recipients.toTicket();
    return result;
}

int
RunLANFaxSetupForPane(const Bundle* bundle, plist::Dictionary& options, plist::Array& recipients,
                      std::uint8_t mode)
{
    // A pane without its bundle still finds the dialogs in the installed plug-in.
    std::shared_ptr<const Bundle> installed;
    // A null bundle is replaced by the plug-in bundle found by identifier. The shared pointer
    // keeps it alive for the whole call.
    if (!bundle)
    {
        installed = Bundle::withIdentifier(kJobTypeBundleIdentifier);
        bundle = installed.get();
    }
    // Both containers are moved into Values for the call and moved back afterwards. The array is
    // moved back only when the value is still an array.
    plist::Value optionsValue(std::move(options));
    plist::Value recipientsValue(std::move(recipients));
    int result = RunModalLANFaxSetupC(bundle, optionsValue, recipientsValue, mode != 0);
    options = std::move(*optionsValue.asDictionary());
    if (plist::Array* array = recipientsValue.asArray())
        recipients = std::move(*array);
    // Any result other than OK, including kResultNone, is reported to the pane as a cancel.
    return result == kResultOK ? kResultOK : kResultCancel;
}

// Registers RunLANFaxSetupForPane as the fax setup entry point, and ignores the registration's
// result.
void
installLANFaxSetup()
{
    (void)jobtype::setFaxSetupFunction(&RunLANFaxSetupForPane);
}

bool
AddRecipient(fd::FaxRecipientList& list, const fd::FaxRecipientRef& recipient)
{
    // A null recipient is rejected without touching the list or the view.
    if (!recipient)
        return false;
    // Duplicates prompt unless an open dialog's "prompt duplicate" box is unchecked. Outside a
    // dialog, or without that control, the prompt always appears.
    bool prompt = !gSetup || !gSetup->promptDuplicate || controlValue(gSetup->promptDuplicate) != 0;
    if (prompt && list.containsRecipient(*recipient))
    {
        const Bundle* bundle = gSetup ? gSetup->bundle : nullptr;
        // The message gets the fax number, or an empty string if there is none, followed by the
        // display name.
        std::string arguments[] = {recipient->faxNumber().value_or(""),
                                   fd::DisplayNameFromRecipient(*recipient)};
        AlertSpec alert;
        alert.type = AlertType::Caution;
        alert.title = lanfaxString(bundle, "Duplicate Recipient Header");
        alert.message =
            formatMessage(lanfaxString(bundle, "Duplicate Recipient Message"), arguments);
        alert.defaultButton = lanfaxString(bundle, "Yes Command");
        alert.cancelButton = lanfaxString(bundle, "No Command");
        // Only the default "Yes" button, result 1, goes on to append the duplicate.
        if (runLANFaxAlert(alert) != 1)
            return false;
    }
    if (!list.append(recipient))
        return false;
    // Only additions to the open dialog's own list reach its view and mark the dialling-length
    // check for rerun.
    if (gSetup && gSetup->recipients == &list)
    {
        gSetup->view.add(recipient);
        gSetup->revalidate = true;
    }
    return true;
}

bool
RemoveSelectedRecipients(RecipientView& view, fd::FaxRecipientList& list)
{
    // Row IDs and recipients are both taken before the alert, so the rows removed match the
    // recipients confirmed.
    std::vector<ListItemID> ids =
        view.list() ? selectedListItems(view.list()) : std::vector<ListItemID>{};
    std::vector<fd::FaxRecipientRef> selected = view.selectedRecipients();
    if (selected.empty())
        return false;
    // The same rule as for duplicates, driven by the "prompt remove" box.
    bool prompt = !gSetup || !gSetup->promptRemove || controlValue(gSetup->promptRemove) != 0;
    if (prompt)
    {
        const Bundle* bundle = gSetup ? gSetup->bundle : nullptr;
        AlertSpec alert;
        alert.type = AlertType::Caution;
        alert.defaultButton = lanfaxString(bundle, "Remove Command");
        alert.cancelButton = lanfaxString(bundle, "Cancel Command");
        // One recipient gets a message with its number and name. Several get one message with
        // their count, for example "3".
        if (selected.size() == 1)
        {
            std::string arguments[] = {selected.front()->faxNumber().value_or(""),
                                       fd::DisplayNameFromRecipient(*selected.front())};
            alert.title = lanfaxString(bundle, "Remove One Recipient Header");
            alert.message =
                formatMessage(lanfaxString(bundle, "Remove One Recipient Message"), arguments);
        }
        else
        {
            std::string arguments[] = {std::to_string(selected.size())};
            alert.title = lanfaxString(bundle, "Remove Multiple Recipients Header");
            alert.message = formatMessage(
                lanfaxString(bundle, "Remove Multiple Recipients Message"), arguments);
        }
        if (runLANFaxAlert(alert) != 1)
            return false;
    }
    // The view rows go first and are redrawn, then each recipient is removed from the list,
    // ignoring each removal's result.
    view.removeItems(ids);
    view.redraw();
    for (const fd::FaxRecipientRef& r : selected)
        (void)list.remove(r);
    return true;
}

void
EditRecipient(const fd::FaxRecipientRef& recipient)
{
    // Does nothing without an open setup dialog, because the edit dialog works on that dialog's
    // list and bundle.
    if (!gSetup || !recipient)
        return;
    SetupContext& c = *gSetup;
    if (RunModalEditFaxRecipientDialog(c.bundle, *c.recipients, recipient) == kResultOK)
        afterListChange(c);
}

bool
CheckMaxDialingStringExceeded()
{
    // "false" here means "not exceeded". With no dialog, or with nothing changed since the last
    // pass, the check is skipped.
    if (!gSetup || !gSetup->revalidate)
        return false;
    SetupContext& c = *gSetup;
    // The prefix counts by characters of its limited text, and only when its box is checked. An
    // unchecked prefix counts as 0.
    std::size_t prefixLength =
        controlValue(c.prefixBox) != 0 ? characterCount(limitedControlText(c.prefixField)) : 0;
    bool valid = ValidateMaxCharacters(c.bundle, prefixLength, 0, *c.recipients);
    // A pass clears revalidate, so later tab changes skip the check. A failure leaves it set, so
    // OK keeps being blocked until a pass.
    if (valid)
    {
        c.revalidate = false;
        return false;
    }
    return true;
}

// --- Sender information
// --------------------------------------------------------------------------------

namespace
{

// Fields of the "Sender" window and their keys.
constexpr std::pair<std::int32_t, std::string_view> kSenderFields[] = {
    {1000, fd::kSenderNameKey},         {1001, fd::kSenderFaxNumberKey},
    {1002, fd::kSenderOrganizationKey}, {1003, fd::kSenderPhoneNumberKey},
    {1004, fd::kSenderEmailAddressKey},
};

struct SenderContext
{
    // Both pointers refer to objects on RunModalLANFaxSenderInformationDialog's stack for the
    // duration of its run.
    LANFaxWindow* window = nullptr;
    plist::Value* options = nullptr;
};

Status
senderHandler(EventHandlerCallRef, EventRef event, void* userData)
{
    SenderContext& c = *static_cast<SenderContext*>(userData);
    switch (commandOf(event))
    {
    case kCommandOK:
        // OK stores the text of all five fields, empty ones included, under their sender keys.
        for (const auto& [id, key] : kSenderFields)
            setOption(*c.options, key, controlText(c.window->control(id)));
        c.window->finish(kResultOK);
        return kStatusOk;
    case kCommandCancel: c.window->finish(kResultCancel); return kStatusOk;
    default: return kStatusEventNotHandled;
    }
}

} // namespace

int
RunModalLANFaxSenderInformationDialog(const Bundle* bundle, plist::Value& options)
{
    // Only a dictionary can take the sender keys. Anything else returns kResultNone without
    // opening a window.
    if (!options.isDictionary())
        return kResultNone;
    LANFaxWindow window(bundle, "Sender");
    if (!window.valid())
        return kResultNone;
    // Only keys holding strings fill their fields. Other fields keep the window's initial text.
    for (const auto& [id, key] : kSenderFields)
        if (const std::string* value = plist::findString(&options, key))
            setControlText(window.control(id), *value);
    (void)window.control(1005);
    // The context lives in this frame, and window.run() returns before the frame does.
    SenderContext c{&window, &options};
    static constexpr EventTypeSpec kTypes[] = {{kEventClassCommand, kEventCommandProcess}};
    (void)window.installHandler(senderHandler, kTypes, &c);
    // Focus starts in the first sender field, the one that OK stores under the name key.
    focusControl(window.control(1000));
    return window.run();
}

} // namespace norvi::lanfax
