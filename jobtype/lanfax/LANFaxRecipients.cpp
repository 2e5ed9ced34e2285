// The recipient dialogs: add and edit, the address-book picker, save as group, too-long numbers.
#include "jobtype/lanfax/LANFax.h"

#include <QWidget>

#include <algorithm>

#include "faxdata/FaxOptionKeys.h"
#include "jobtype/lanfax/PickerEntries.h"
#include "platform/AddressBook.h"
#include "platform/SystemServices.h"
#include "platform/toolkit/QtBridge.h"

namespace norvi::lanfax
{

using namespace norvi::toolkit;
namespace fd = norvi::faxdata;

namespace
{

// The only event type the recipient, group and too-long dialogs listen for: command-process
// events, which carry their buttons' commands to the handlers.
constexpr EventTypeSpec kCommandEvents[] = {{kEventClassCommand, kEventCommandProcess}};

// Shows a note alert titled with the "LANFax" text of header; the message arrives already
// translated, and whatever the alert returns is dropped.
void
notice(const Bundle* bundle, std::string_view header, std::string message)
{
    AlertSpec alert;
    alert.type = AlertType::Note;
    alert.title = lanfaxString(bundle, header);
    alert.message = std::move(message);
    (void)runLANFaxAlert(alert);
}

// An empty field gives an unset value rather than an empty string, so a recipient cleared in the
// dialog ends up with no organization, phone or email at all.
fd::OptionalText
optionalText(ControlRef field)
{
    std::string text = controlText(field);
    return text.empty() ? fd::OptionalText() : fd::OptionalText(std::move(text));
}

//
// 'storeInAddressBook()' - Add a recipient to the user's address book.  A
// book that cannot be read is left alone.
//
void
storeInAddressBook(fd::FaxRecipient& recipient)
{
    addressbook::AddressBook book;
    // Any status but kStatusOk ends here, and a failed commit is also dropped, so storing never
    // keeps the dialog from closing.
    if (book.load() != kStatusOk)
        return;
    (void)recipient.commitToAddressBook(book);
}

// --- Add and edit -----------------------------------------------------------------------------

enum RecipientControl : std::int32_t
{
    // Numbers of the Recipient window's controls, looked up through LANFaxWindow::control under
    // the NPDE signature.
    kNameField = 1000,
    kFaxField = 1001,
    kOrganizationField = 1002,
    kPhoneField = 1003,
    kEmailField = 1004,
    kStoreBox = 1006,
    kRecipientPicture = 1009,
};

// Handed to recipientHandler as userData; it lives on runRecipientDialog's stack until
// window.run() returns, so its pointers stay valid while the handler can be called.
struct RecipientContext
{
    const Bundle* bundle = nullptr;
    LANFaxWindow* window = nullptr;
    fd::FaxRecipientList* list = nullptr;
    fd::FaxRecipientRef recipient; // the one being edited; empty when adding
};

//
// 'SyncDialogToFaxRecipient()' - Read the fields into a recipient.  The
// name and the fax number are required: without them a notice tells so and
// the recipient stays as it was.  The fax number is taken within its field's
// limits.  Returns whether the fields were taken.
//
bool
SyncDialogToFaxRecipient(RecipientContext& c, fd::FaxRecipient& r)
{
    // The name is read as typed, but the fax number goes through limitedControlText, so text that
    // bypassed the keystroke filter is still cut to the allowed characters and to 50.
    std::string name = controlText(c.window->control(kNameField));
    std::string fax = limitedControlText(c.window->control(kFaxField));
    // The name is checked first: when both fields are empty, the notice asks for the name.
    if (name.empty() || fax.empty())
    {
        notice(c.bundle, "Required Field Header",
               lanfaxString(c.bundle, name.empty() ? "Name Required Message"
                                                   : "Fax Number Required Message"));
        return false;
    }
    // The whole name is kept as the first name; a last name read from the
    // book is dropped, since the field showed it already.
    r.setFirstName(std::move(name));
    r.setLastName(std::nullopt);
    r.setFaxNumber(std::move(fax));
    r.setOrganization(optionalText(c.window->control(kOrganizationField)));
    r.setPhoneNumber(optionalText(c.window->control(kPhoneField)));
    r.setEmailAddress(optionalText(c.window->control(kEmailField)));
    return true;
}

void
recipientOK(RecipientContext& c)
{
    // Read before either branch, so the store box applies to adding and editing alike.
    bool store = controlValue(c.window->control(kStoreBox)) != 0;
    // An empty reference means the dialog is adding a new recipient.
    if (!c.recipient)
    {
        fd::FaxRecipientRef r = fd::FaxRecipient::create();
        if (!SyncDialogToFaxRecipient(c, *r))
            return;
        // Checked only after the fields pass, so a missing field is reported before a full list;
        // at 1000 recipients the new one is dropped and the dialog stays open.
        if (c.list->count() >= kMaxRecipients)
        {
            // These fill the message's "%@" slots in order: one recipient asked for, the limit of
            // 1000, and no places left.
            std::string arguments[] = {"1", std::to_string(kMaxRecipients), "0"};
            AlertSpec alert;
            alert.title = defaultTableString(c.bundle, "Alert Header");
            alert.message =
                formatMessage(lanfaxString(c.bundle, "Max Recipients Message"), arguments);
            (void)runLANFaxAlert(alert);
            return;
        }
        // When AddRecipient refuses the recipient, the dialog stays open and nothing goes to the
        // address book.
        if (!AddRecipient(*c.list, r))
            return;
        if (store)
            storeInAddressBook(*r);
        c.window->finish(kResultOK);
        return;
    }

    // Editing: the recipient goes through the duplicate test against the others.
    fd::FaxRecipientRef before = fd::FaxRecipient::createCopy(*c.recipient);
    // The fields are written into the listed recipient object itself, so the copy taken just
    // before is what lets a refused edit be undone.
    if (!SyncDialogToFaxRecipient(c, *c.recipient))
        return;
    (void)c.list->remove(c.recipient);
    // The recipient is taken out first so AddRecipient checks it only against the others; if
    // refused, the old values are restored and it is appended back, at the end of the list rather
    // than its former place.
    if (AddRecipient(*c.list, c.recipient))
    {
        if (store)
            storeInAddressBook(*c.recipient);
        c.window->finish(kResultOK);
        return;
    }
    *c.recipient = *before;
    (void)c.list->append(c.recipient);
}

// OK may leave the window open when recipientOK refuses the fields; commands other than OK, Cancel
// and Help return kStatusEventNotHandled for the toolkit to deal with.
Status
recipientHandler(EventHandlerCallRef, EventRef event, void* userData)
{
    RecipientContext& c = *static_cast<RecipientContext*>(userData);
    switch (commandOf(event))
    {
    case kCommandOK: recipientOK(c); return kStatusOk;
    case kCommandCancel: c.window->finish(kResultCancel); return kStatusOk;
    case kCommandHelp: (void)DisplayHelp(c.bundle, kHelpRecipients); return kStatusOk;
    default: return kStatusEventNotHandled;
    }
}

// Returns kResultNone when the window cannot be made, otherwise what run() returns once a handler
// calls finish.
int
runRecipientDialog(const Bundle* bundle, fd::FaxRecipientList& list,
                   const fd::FaxRecipientRef& recipient)
{
    LANFaxWindow window(bundle, "Recipient");
    if (!window.valid())
        return kResultNone;
    // The handler is installed with the address of this local context, valid for the whole modal
    // run below.
    RecipientContext c{bundle, &window, &list, recipient};
    toWidget(window.window())
        ->setWindowTitle(QString::fromStdString(lanfaxString(
            bundle, recipient ? "Fax Recipient Dialog Title" : "Add Fax Recipient Dialog Title")));
    if (recipient)
    {
        // In edit mode the name field shows the whole display name, which is why
        // SyncDialogToFaxRecipient later keeps it all as the first name.
        setControlText(window.control(kNameField), fd::DisplayNameFromRecipient(*recipient));
        setControlText(window.control(kFaxField), recipient->faxNumber().value_or(""));
        setControlText(window.control(kOrganizationField), recipient->organization().value_or(""));
        setControlText(window.control(kPhoneField), recipient->phoneNumber().value_or(""));
        setControlText(window.control(kEmailField), recipient->emailAddress().value_or(""));
    }
    // Applied after the fields are filled, so an edited recipient's stored number is at once
    // trimmed to the allowed characters and 50 characters, as the field's limits require.
    LimitInputLengthAndCharacters(window.control(kFaxField), kMaxDialingCharacters,
                                  kFaxNumberCharacters);
    (void)window.control(1007);
    (void)window.control(1008);
    DrawImage("PBEntry.gif", window.control(kRecipientPicture), false);
    (void)window.installHandler(recipientHandler, kCommandEvents, &c);
    focusControl(window.control(kNameField));
    return window.run();
}

} // namespace

// An empty reference puts runRecipientDialog in add mode.
int
RunModalAddFaxRecipientDialog(const Bundle* bundle, fd::FaxRecipientList& list)
{
    return runRecipientDialog(bundle, list, fd::FaxRecipientRef());
}

int
RunModalEditFaxRecipientDialog(const Bundle* bundle, fd::FaxRecipientList& list,
                               const fd::FaxRecipientRef& recipient)
{
    // A null recipient gives kResultNone without opening any window.
    if (!recipient)
        return kResultNone;
    return runRecipientDialog(bundle, list, recipient);
}

// --- Address-book picker -------------------------------------------------------------------------

namespace
{

// Numbers of the Picker window's controls.
enum PickerControl : std::int32_t
{
    kGroupList = 1000,
    kPersonList = 1001,
    kSearchField = 1002,
    kPickerPicture = 1003,
};

// Both list views share one set of callbacks with this context as userData; each callback tells
// the lists apart by comparing against groups and persons.
struct PickerContext
{
    const Bundle* bundle = nullptr;
    LANFaxWindow* window = nullptr;
    fd::FaxRecipientList* list = nullptr;
    PickerEntries entries;                  // every offered recipient, by group
    std::vector<fd::FaxRecipientRef> shown; // the person list's rows (item id = index + 1)
    ControlRef groups = nullptr, persons = nullptr, search = nullptr;
};

// Set only while a picker's modal loop runs; RunModalFaxABPicker refuses to open a second picker
// while it is set.
PickerContext* gPicker = nullptr;

// Group rows use 1-based ids into groupNames, so id 1 names groupNames[0]; ids outside that range
// are skipped.
std::vector<std::string>
selectedGroups(const PickerContext& c)
{
    std::vector<std::string> out;
    for (ListItemID id : selectedListItems(c.groups))
        if (id >= 1 && id <= c.entries.groupNames.size())
            out.push_back(c.entries.groupNames[id - 1]);
    return out;
}

// Maps a person row id to its recipient: id 3 gives shown[2]; id 0 or an id past the end of shown
// gives null.
const fd::FaxRecipient*
shownRecipient(const PickerContext& c, ListItemID id)
{
    return id >= 1 && id <= c.shown.size() ? c.shown[id - 1].get() : nullptr;
}

// The group list answers only its group column; person rows answer the name and fax columns;
// anything else returns kStatusPropertyNotSupported.
Status
pickerItemData(ControlRef list, ListItemID item, ListPropertyID column, std::string* text,
               void* userData)
{
    auto& c = *static_cast<PickerContext*>(userData);
    if (list == c.groups)
    {
        if (column != kColumnGroup || item < 1 || item > c.entries.groupNames.size())
            return kStatusPropertyNotSupported;
        *text = c.entries.groupNames[item - 1];
        return kStatusOk;
    }
    const fd::FaxRecipient* r = shownRecipient(c, item);
    if (!r)
        return kStatusPropertyNotSupported;
    if (column == kColumnName)
        *text = fd::DisplayNameFromRecipient(*r);
    else if (column == kColumnFax)
    {
        // With a label the cell reads like "123 (work)"; without one it is the bare number, or
        // empty when there is no number.
        std::string arguments[] = {r->faxNumber().value_or(""), r->faxNumberLabel().value_or("")};
        *text = r->faxNumberLabel() ? formatMessage("%@ (%@)", arguments) : arguments[0];
    }
    else
        return kStatusPropertyNotSupported;
    return kStatusOk;
}

// The name a person row sorts by: the last name, or the first when there is none.
std::string
sortName(const fd::FaxRecipient& r)
{
    return r.lastName().value_or(r.firstName().value_or(""));
}

// A less-than test for sorting: groups by name, persons by fax number in the fax column and by
// sortName in every other column; an unknown id never counts as less.
bool
pickerCompare(ControlRef list, ListItemID a, ListItemID b, ListPropertyID column, void* userData)
{
    auto& c = *static_cast<PickerContext*>(userData);
    if (list == c.groups)
        return a >= 1 && b >= 1 && a <= c.entries.groupNames.size() &&
               b <= c.entries.groupNames.size() &&
               c.entries.groupNames[a - 1] < c.entries.groupNames[b - 1];
    const fd::FaxRecipient* ra = shownRecipient(c, a);
    const fd::FaxRecipient* rb = shownRecipient(c, b);
    if (!ra || !rb)
        return false;
    if (column == kColumnFax)
        return ra->faxNumber().value_or("") < rb->faxNumber().value_or("");
    return sortName(*ra) < sortName(*rb);
}

// The rows and shown are emptied together so that row id i + 1 keeps naming shown[i]; persons are
// listed only while exactly one group is selected, otherwise the list stays empty.
void
refreshPersons(PickerContext& c)
{
    removeListItems(c.persons, {});
    c.shown.clear();
    std::vector<std::string> groups = selectedGroups(c);
    if (groups.size() == 1)
    {
        std::string search = controlText(c.search);
        // Each member of the group is kept only when recipientMatchesSearch accepts it against the
        // search field's current text.
        for (const fd::FaxRecipientRef& r : c.entries.byGroup[groups.front()])
            if (recipientMatchesSearch(*r, search))
                c.shown.push_back(r);
    }
    // Sorted here, before the rows are made, so that a book of thousands fills the list once.
    std::stable_sort(c.shown.begin(), c.shown.end(),
                     [](const fd::FaxRecipientRef& a, const fd::FaxRecipientRef& b) {
                         return sortName(*a) < sortName(*b);
                     });
    // Row ids are positions in shown plus one: three matches get ids 1, 2 and 3.
    std::vector<ListItemID> ids(c.shown.size());
    for (std::size_t i = 0; i < ids.size(); i++)
        ids[i] = static_cast<ListItemID>(i + 1);
    addListItems(c.persons, ids);
    // Brings the first row into view after a refill.
    if (!ids.empty())
        revealListItem(c.persons, ids.front());
}

void
pickerNotification(ControlRef list, ListItemID item, ListNotification message, void* userData)
{
    auto& c = *static_cast<PickerContext*>(userData);
    if (list == c.groups && message == ListNotification::SelectionChanged)
        refreshPersons(c);
    else if (list == c.persons && message == ListNotification::ItemDoubleClicked)
        if (const fd::FaxRecipient* r = shownRecipient(c, item); r && r->uid())
            (void)openURL("addressbook://" + *r->uid());
}

//
// 'AddSelectedRecordsToRecipientList()' - The picker's OK.  Returns whether
// the picker may close.
//
bool
AddSelectedRecordsToRecipientList(PickerContext& c)
{
    // One group with selected persons adds just those persons; any other selection adds every
    // member of each selected group, so one group with no person picked adds the whole group.
    std::vector<std::string> groups = selectedGroups(c);
    std::vector<fd::FaxRecipientRef> toAdd;
    std::vector<ListItemID> persons = selectedListItems(c.persons);
    if (groups.size() == 1 && !persons.empty())
    {
        for (ListItemID id : persons)
            if (id >= 1 && id <= c.shown.size())
                toAdd.push_back(c.shown[id - 1]);
    }
    else
        for (const std::string& group : groups)
            for (const fd::FaxRecipientRef& r : c.entries.byGroup[group])
                toAdd.push_back(r);

    // The whole pick is checked before anything is added: with 990 listed and 15 picked, 1005 >
    // 1000, so the alert gets 15, 1000 and 10, nothing is added and the picker stays open.
    if (toAdd.size() + c.list->count() > kMaxRecipients)
    {
        std::string arguments[] = {std::to_string(toAdd.size()), std::to_string(kMaxRecipients),
                                   std::to_string(kMaxRecipients - c.list->count())};
        AlertSpec alert;
        alert.title = lanfaxString(c.bundle, "Max Recipients Header");
        alert.message = formatMessage(lanfaxString(c.bundle, "Max Recipients Message"), arguments);
        (void)runLANFaxAlert(alert);
        return false;
    }
    // In a pick of several, refusals are not reported; only a single pick that AddRecipient
    // refuses keeps the picker open.
    bool lastAdded = true;
    for (const fd::FaxRecipientRef& r : toAdd)
        // Each pick is a new recipient, so the same entry picked twice stays two objects.
        lastAdded = AddRecipient(*c.list, fd::FaxRecipient::createCopy(*r));
    return !(toAdd.size() == 1 && !lastAdded);
}

// Changes to the search field refresh the persons yet are returned as not handled, so the toolkit
// still does its own work on the event.
Status
pickerHandler(EventHandlerCallRef, EventRef event, void* userData)
{
    auto& c = *static_cast<PickerContext*>(userData);
    if (eventClass(event) == kEventClassControl)
    {
        if (isControl(directControl(event), kSearchField))
            refreshPersons(c);
        return kStatusEventNotHandled;
    }
    switch (commandOf(event))
    {
    case kCommandOK:
        if (AddSelectedRecordsToRecipientList(c))
            c.window->finish(kResultOK);
        return kStatusOk;
    case kCommandCancel: c.window->finish(kResultCancel); return kStatusOk;
    default: return kStatusEventNotHandled;
    }
}

} // namespace

// Returns kResultNone when a picker is already running or the window cannot be made.
int
RunModalFaxABPicker(const Bundle* bundle, fd::FaxRecipientList& list)
{
    if (gPicker)
        return kResultNone;
    LANFaxWindow window(bundle, "Picker");
    if (!window.valid())
        return kResultNone;
    PickerContext c;
    c.bundle = bundle;
    c.window = &window;
    c.list = &list;
    c.groups = window.control(kGroupList);
    c.persons = window.control(kPersonList);
    c.search = window.control(kSearchField);

    // An unreadable book offers nobody; it is never written from here.
    addressbook::AddressBook book;
    if (book.load() != kStatusOk)
        book = addressbook::AddressBook(book.path());
    // The builder receives the translated "All Entries" title and a function that translates the
    // book's labels through "LANFax".
    c.entries = buildPickerEntries(
        book, lanfaxString(bundle, "All Entries"),
        [bundle](const std::string& label) { return lanfaxString(bundle, label); });

    ListCallbacks callbacks;
    callbacks.itemData = pickerItemData;
    callbacks.compare = pickerCompare;
    callbacks.notification = pickerNotification;
    callbacks.userData = &c;
    setListCallbacks(c.groups, callbacks);
    setListCallbacks(c.persons, callbacks);
    // Group row ids are 1-based positions in groupNames; sortList reorders the rows by name but
    // keeps their ids, so lookups by id still work.
    std::vector<ListItemID> groupIDs(c.entries.groupNames.size());
    for (std::size_t i = 0; i < groupIDs.size(); i++)
        groupIDs[i] = static_cast<ListItemID>(i + 1);
    addListItems(c.groups, groupIDs);
    sortList(c.groups, kColumnGroup);
    DrawImage("Phonebook-Personal.gif", window.control(kPickerPicture), false);

    static constexpr EventTypeSpec kTypes[] = {
        {kEventClassCommand, kEventCommandProcess},
        {kEventClassControl, kEventControlValueFieldChanged}};
    (void)window.installHandler(pickerHandler, kTypes, &c);
    // Set just before the modal loop and cleared right after it.
    gPicker = &c;
    // Item 1 is groupNames[0], whatever row the sort moved it to.
    ListItemID all[] = {1};
    setSelectedListItems(c.groups, all);
    int result = window.run();
    gPicker = nullptr;
    return result;
}

// --- Save as group
// ---------------------------------------------------------------------------------

namespace
{

// Handed to groupHandler as userData for the Group window's modal run.
struct GroupContext
{
    const Bundle* bundle = nullptr;
    LANFaxWindow* window = nullptr;
    fd::FaxRecipientList* list = nullptr;
};

Status
groupHandler(EventHandlerCallRef, EventRef event, void* userData)
{
    auto& c = *static_cast<GroupContext*>(userData);
    switch (commandOf(event))
    {
    case kCommandOK: {
        // With no recipients, OK does nothing and the window stays open.
        if (c.list->count() == 0)
            return kStatusOk;
        std::string name = controlText(c.window->control(1001));
        if (name.empty())
        {
            notice(c.bundle, "Required Field Header",
                   lanfaxString(c.bundle, "Group Name Required Message"));
            return kStatusOk;
        }
        // A book that cannot be read is never written: the group is not saved.
        addressbook::AddressBook book;
        // The window closes only when the book loads and the save succeeds; otherwise a notice is
        // shown and the user may try again.
        if (book.load() == kStatusOk && c.list->saveAsABGroupWithName(name, book))
            c.window->finish(kResultOK);
        else
            notice(c.bundle, "Alert Header", lanfaxString(c.bundle, "Group Not Saved Message"));
        return kStatusOk;
    }
    case kCommandCancel: c.window->finish(kResultCancel); return kStatusOk;
    case kCommandHelp: (void)DisplayHelp(c.bundle, kHelpSaveGroup); return kStatusOk;
    default: return kStatusEventNotHandled;
    }
}

} // namespace

int
RunModalSaveGroupDialog(const Bundle* bundle, fd::FaxRecipientList& list)
{
    LANFaxWindow window(bundle, "Group");
    if (!window.valid())
        return kResultNone;
    // Shows the job's recipients without a notify callback; it lives only while the dialog runs.
    RecipientView view;
    view.attach(window.control(1004), nullptr);
    view.reload(list);
    DrawImage("PBGroup.gif", window.control(1005), false);
    GroupContext c{bundle, &window, &list};
    (void)window.installHandler(groupHandler, kCommandEvents, &c);
    focusControl(window.control(1001));
    return window.run();
}

// --- Too-long dialling strings
// ------------------------------------------------------------------------

std::vector<fd::FaxRecipientRef>
FindMaxCharacters(std::size_t prefixLength, std::size_t creditCardLength,
                  const fd::FaxRecipientList& list)
{
    // Counts the dialling string plus both extra lengths: 40 + 8 + 3 = 51 exceeds 50 and is
    // listed, while exactly 50 passes; a missing fax number counts as empty.
    std::vector<fd::FaxRecipientRef> out;
    for (const fd::FaxRecipientRef& r : list)
    {
        std::size_t length = fd::CopyDialingStringFromFaxNumber(r->faxNumber().value_or("")).size();
        if (length + prefixLength + creditCardLength >
            static_cast<std::size_t>(kMaxDialingCharacters))
            out.push_back(r);
    }
    return out;
}

namespace
{

// The view shows only the too-long recipients, while list is the whole job list that edits and
// removals change.
struct MaxCharactersContext
{
    const Bundle* bundle = nullptr;
    LANFaxWindow* window = nullptr;
    fd::FaxRecipientList* list = nullptr;
    std::size_t prefixLength = 0;
    std::size_t creditCardLength = 0;
    RecipientView view;
};

// Edit takes one selected recipient, remove any number.
void
updateMaxCharactersButtons(MaxCharactersContext& c)
{
    // Edit needs exactly one selected row; remove needs at least one.
    std::size_t selected = selectedListItems(c.view.list()).size();
    setControlEnabled(c.window->control(1002), selected == 1);
    setControlEnabled(c.window->control(1003), selected >= 1);
}

// The too-long set is rebuilt from the whole list each time, so a number edited short enough drops
// out; control 1004 stays enabled only while some remain.
void
updateMaxCharacters(MaxCharactersContext& c)
{
    fd::FaxRecipientList over;
    for (const fd::FaxRecipientRef& r :
         FindMaxCharacters(c.prefixLength, c.creditCardLength, *c.list))
        (void)over.append(r);
    c.view.reload(over);
    updateMaxCharactersButtons(c);
    setControlEnabled(c.window->control(1004), over.count() > 0);
}

// With no selection the edit dialog is skipped, but the view is still rebuilt.
void
editOverlong(MaxCharactersContext& c, const fd::FaxRecipientRef& r)
{
    if (r)
        (void)RunModalEditFaxRecipientDialog(c.bundle, *c.list, r);
    updateMaxCharacters(c);
}

Status
maxCharactersHandler(EventHandlerCallRef, EventRef event, void* userData)
{
    auto& c = *static_cast<MaxCharactersContext*>(userData);
    switch (commandOf(event))
    {
    // Only the first selected recipient, in shown order, is edited.
    case kCmdEditRecipient: {
        std::vector<fd::FaxRecipientRef> selected = c.view.selectedRecipients();
        editOverlong(c, selected.empty() ? fd::FaxRecipientRef() : selected.front());
        return kStatusOk;
    }
    // The view is rebuilt afterwards from the changed job list.
    case kCmdRemoveRecipients:
        (void)RemoveSelectedRecipients(c.view, *c.list);
        updateMaxCharacters(c);
        return kStatusOk;
    case kCmdSelectAll:
        setSelectedListItems(c.view.list(), listItems(c.view.list()));
        updateMaxCharactersButtons(c);
        return kStatusOk;
    case kCommandOK:
    // Both close the window with kResultOK; ValidateMaxCharacters judges the outcome afterwards by
    // checking the list again.
    case kCommandCancel: c.window->finish(kResultOK); return kStatusOk;
    default: return kStatusEventNotHandled;
    }
}

} // namespace

// Returns true without a window when nothing is too long, false when the window cannot be made,
// and otherwise whether every number fits once the dialog closes.
bool
ValidateMaxCharacters(const Bundle* bundle, std::size_t prefixLength, std::size_t creditCardLength,
                      fd::FaxRecipientList& list)
{
    if (FindMaxCharacters(prefixLength, creditCardLength, list).empty())
        return true;
    LANFaxWindow window(bundle, "MaxCharacters");
    if (!window.valid())
        return false;
    MaxCharactersContext c;
    c.bundle = bundle;
    c.window = &window;
    c.list = &list;
    c.prefixLength = prefixLength;
    c.creditCardLength = creditCardLength;
    // These fill the description's "%@" slots in order: prefix length, credit-card length, and the
    // 50-character limit.
    std::string arguments[] = {std::to_string(prefixLength), std::to_string(creditCardLength),
                               std::to_string(kMaxDialingCharacters)};
    setControlText(
        window.control(1000),
        formatMessage(lanfaxString(bundle, "Dialing String Too Long Description"), arguments));
    // The callback captures the local context by reference; it stays valid because the context
    // outlives the modal run.
    c.view.attach(window.control(1001), [&c](ListItemID item, ListNotification message) {
        if (message == ListNotification::ItemDoubleClicked)
            editOverlong(c, c.view.recipient(item));
        else if (message == ListNotification::SelectionChanged)
            updateMaxCharactersButtons(c);
    });
    updateMaxCharacters(c);
    (void)window.installHandler(maxCharactersHandler, kCommandEvents, &c);
    (void)window.run();
    // Checked again because the user may close the dialog with numbers still too long.
    return FindMaxCharacters(prefixLength, creditCardLength, list).empty();
}

} // namespace norvi::lanfax
