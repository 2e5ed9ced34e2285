// The Job Type pane: job type, job name and password, the LAN fax setup, and the print-with list
// built from the jobs stored on the printer.
//
// Three pop-up and edit-field controls bound to the PPD's "NRVJobType", "NRVJobName" and
// "NRVJobPassword" through main keys.  For "PrintWith" jobs the pane shows the printer's
// personal and shared stored jobs and an ordered list of jobs to print with this document;
// for "FaxPrint" jobs a button that opens the LAN fax setup dialog.  The printer is asked for
// its stored jobs once on a worker thread while the dialog sets up, so a printer that does
// not answer costs the reachability bound once; the pane waits for that answer only when it
// first builds its controls.
#include "pde-common/PDEUtilities.h"

#include <QPushButton>
#include <QString>
#include <QTreeWidget>

#include <cstring>

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "faxdata/FaxOptionKeys.h"
#include "jobtype/FaxSetupSeam.h"
#include "jobtype/JobSettings.h"
#include "jobtype/StoredJobs.h"
#include "pde-common/PrinterFillIn.h"
#include "platform/HostVersion.h"
#include "platform/PPDKeywords.h"
#include "platform/SystemServices.h"
#include "platform/toolkit/QtBridge.h"

namespace norvi::pde
{

namespace
{

namespace tk = toolkit;
using jobtype::JobEntry;
using jobtype::JobList;

// The ticket's print-with value (the PPD keywords are in platform/PPDKeywords.h).
constexpr std::string_view kPrintWithTicketKey = kPrintWith;

// Job type choices the pane treats specially.
constexpr std::string_view kNormal = "Normal";
constexpr std::string_view kPersonalPrint = "PersonalPrint";
constexpr std::string_view kPersonalSavedPrint = "PersonalSavedPrint";
constexpr std::string_view kSecurePrint = "SecurePrint";
constexpr std::string_view kPrintWith = "PrintWith";
constexpr std::string_view kFaxPrint = jobtype::kFaxPrintJobType;

// Control numbers (signature NJOB).
constexpr std::int32_t kJobTypePopUpID = 4001;
constexpr std::int32_t kJobNameFieldID = 4002;
constexpr std::int32_t kPasswordFieldID = 4003;
constexpr std::int32_t kJobNameTitleID = 5001;
constexpr std::int32_t kPasswordTitleID = 5002;
constexpr std::int32_t kJobTypeTitleID = 5003;
constexpr std::int32_t kPrintWithGroupID = 4050;
constexpr std::int32_t kPersonalListID = 4051;
constexpr std::int32_t kSharedListID = 4052;
constexpr std::int32_t kPrintWithListID = 4053;
constexpr std::int32_t kAddButtonID = 4054;
constexpr std::int32_t kRemoveButtonID = 4055;
constexpr std::int32_t kUpButtonID = 4056;
constexpr std::int32_t kDownButtonID = 4057;
constexpr std::int32_t kURLTextID = 4058;
constexpr std::int32_t kRefreshButtonID = 4077;
constexpr std::int32_t kFaxSetupButtonID = 5020;

// List columns.
constexpr tk::ListPropertyID kPersonalColumn = tk::FourCC("job1");
constexpr tk::ListPropertyID kSharedColumn = tk::FourCC("job2");
constexpr tk::ListPropertyID kPrintWithColumn = tk::FourCC("this");
constexpr tk::FourCharCode kContextTag = tk::FourCC("ctxt");

// Pane heights (pixels).
constexpr std::uint32_t kPlainHeight = 120;
constexpr std::uint32_t kFaxHeight = 150;
constexpr std::uint32_t kPrintWithHeight = 350;

// Host versions from which parts of the pane exist.
constexpr std::uint16_t kMinimumHostVersion = 0x1020;
constexpr std::uint16_t kFaxHostVersion = 0x1030;
constexpr std::uint16_t kTrackingHostVersion = 0x1020;

// Texts of the "Localizable" table.
constexpr const char* kThisDocumentKey = "_PDE_PrintWith_This_Document";
constexpr const char* kUnnumberedJobKey = "_PDE_PrintWith_Unnumbered_Job";
constexpr const char* kPersonalHeaderKey = "_PDE_PrintWith_Personal_Saved_Jobs";
constexpr const char* kSharedHeaderKey = "_PDE_PrintWith_Shared_Saved_Jobs";
constexpr const char* kPrintWithHeaderKey = "_PDE_PrintWith_Current_Document";
constexpr const char* kLinkTextKey = "_PDE_PrintWith_Help";
constexpr const char* kNotNetworkedKey = "_PDE_Not_Networked";
constexpr const char* kFaxNoRecipientKey = "_PDE_Fax_No_Recipient";

// The printer's page of the user's saved jobs; the places are filled in.
constexpr std::string_view kSavedJobsPageTemplate = "http://<host>/personalsavedjobs.html";

// Link colours (16-bit channels): before and after the first click, under the pointer.
constexpr tk::Color kLinkColor{0, 0, 0xFFFF};
constexpr tk::Color kVisitedLinkColor{0, 0, 0x8080};
constexpr tk::Color kHoverLinkColor{0xF7F7, 0x4646, 0};
constexpr tk::Color kPlainTextColor{0, 0, 0};

} // namespace

//
// 'URLWidget' - The link to the printer's page of the user's saved jobs.
//
struct URLWidget
{
    std::int32_t id = kURLTextID;           // control number
    tk::ControlRef control = nullptr;       // the link text control
    std::string linkText;                   // what it shows
    std::optional<std::string> fallbackURL; // opened when there is no URL (none)
    std::optional<std::string> url;         // the page; none without the printer's address
    bool visited = false;                   // clicked at least once
    bool hovering = false;                  // the pointer is over it
};

struct PaneContext // JobTypePaneContext: the pane's state, zero-filled when created
{
    PPDFile ppd;                            // the queue's PPD
    bool initialized = false;               // initialisation reached its end
    bool controlsEmbedded = false;          // the controls were built
    PMPrintSession session = nullptr;       // the dialog's print session
    ControlRef pane = nullptr;              // the dialog's pane holding the controls
    ControlRef defaultButton = nullptr;     // the dialog's Print button
    ControlRef faxSetupButton = nullptr;    // 5020, or null
    ControlRef refreshButton = nullptr;     // 4077, or null
    MainKey jobTypeKey;                     // NRVJobType, pop-up
    MainKey jobNameKey;                     // NRVJobName, edit field
    MainKey passwordKey;                    // NRVJobPassword, edit field
    ControlRef printWithGroup = nullptr;    // 4050, built only for a reachable printer
    ControlRef personalJobsList = nullptr;  // 4051
    ControlRef sharedJobsList = nullptr;    // 4052
    ControlRef printWithListView = nullptr; // 4053
    ControlRef addButton = nullptr;         // 4054
    ControlRef removeButton = nullptr;      // 4055
    ControlRef upButton = nullptr;          // 4056
    ControlRef downButton = nullptr;        // 4057
    ControlRef lastClickedList = nullptr;   // the list the user chose an item in last
    JobList personalJobs;                   // the printer's personal stored jobs
    JobList sharedJobs;                     // its shared stored jobs
    std::optional<JobList> printWithList;   // this document and the jobs to print with it
    bool printWithListDirty = false;        // the print-with view must be refilled
    std::int32_t printWithSelection = 0;    // selected position in printWithList
    bool enableGuard = false;               // EnableControls is running
    bool selectingByProgram = false;        // list selections made by the pane, not the user
    URLWidget urlWidget;                    // link to the printer's saved-jobs page
    tk::MouseTrackingRef urlTrackingRegion = nullptr; // hover region of the link
    bool printerReachable = false;                    // the printer answered; never cleared
    bool reachabilityTested = false;                  // the one reachability test has run
    bool faxOffered = false;                          // the menu holds "FaxPrint"
    bool lanFaxPaperOk = false;                       // the paper suits a LAN fax
    std::uint8_t faxSetupMode = 1;                    // passed to the LAN fax setup dialog
    std::uint16_t hostVersion = 0;                    // read once at initialisation
    std::string modelText;                            // "<model>" of the saved-jobs page (empty)
    std::string languageText;                         // "<lang>" of the saved-jobs page (empty)
    std::string hostText;                             // the printer's address, "<host>"
    std::optional<plist::Dictionary> faxOptions;      // "com.norvi.print.FaxOptions"
    std::optional<plist::Array> faxRecipients;        // "FaxRecipientList"
    std::shared_ptr<const Bundle> bundle;             // the plug-in's own bundle
    bool firstQueryStarted = false;                   // it was started (or ran)
    std::vector<tk::EventHandlerRef> handlers;        // installed by MyCustomInstallCallbacks
    PrinterFillIns printerAnswers;                    // the first stored-jobs query, while it runs
    tk::EventHandlerRef printHandler = nullptr;       // on the Print button, while initialised
};

using JobTypePaneContext = PaneContext;

namespace
{

// --- Small helpers -------------------------------------------------------------------------

std::string
localized(const JobTypePaneContext* c, const char* key)
{
    if (c->bundle)
        return c->bundle->localizedString(key, kLocalizableTable);
    return key;
}

std::u16string
utf16(const std::string& text)
{
    return QString::fromStdString(text).toStdU16String();
}

std::string
utf8(const std::u16string& text)
{
    return QString::fromStdU16String(text).toStdString();
}

// The job type the pane shows now.
std::optional<std::string>
currentJobType(const JobTypePaneContext* c)
{
    return c->jobTypeKey.currentValue ? c->jobTypeKey.currentValue : c->jobTypeKey.defaultValue;
}

bool
jobTypeIs(const JobTypePaneContext* c, std::string_view choice)
{
    std::optional<std::string> t = currentJobType(c);
    return t && *t == choice;
}

void
showControl(ControlRef control, bool visible)
{
    if (control)
        tk::setControlVisibility(control, visible, true);
}

void
enableControl(ControlRef control, bool enabled)
{
    if (control)
        tk::setControlEnabled(control, enabled);
}

// The single selected item of a list view, or 0.
tk::ListItemID
selectedItem(ControlRef list)
{
    if (!list)
        return 0;
    std::vector<tk::ListItemID> selected = tk::selectedListItems(list);
    return selected.empty() ? 0 : selected.front();
}

// The entry behind an item of one of the three views (items number entries from 1).
const JobEntry*
entryOfItem(const JobTypePaneContext* c, ControlRef list, tk::ListItemID item)
{
    const JobList* entries = nullptr;
    if (list && list == c->personalJobsList)
        entries = &c->personalJobs;
    else if (list && list == c->sharedJobsList)
        entries = &c->sharedJobs;
    else if (list && list == c->printWithListView && c->printWithList)
        entries = &*c->printWithList;
    if (!entries || item == 0 || item > entries->size())
        return nullptr;
    return &(*entries)[item - 1];
}

// Items 1 to n for a list of n entries.
std::vector<tk::ListItemID>
itemsFor(const JobList& entries)
{
    std::vector<tk::ListItemID> items(entries.size());
    for (std::size_t i = 0; i < items.size(); i++)
        items[i] = static_cast<tk::ListItemID>(i + 1);
    return items;
}

//
// 'showUnnumberedJobs()' - Grey the rows of stored jobs the printer gave no
// number: they can be neither selected nor added, and their tooltip says why.
//
void
showUnnumberedJobs(JobTypePaneContext* c, ControlRef list)
{
    auto* tree = qobject_cast<QTreeWidget*>(tk::toWidget(list));
    if (!tree)
        return;
    // The items come in the order the rows show them.
    std::vector<tk::ListItemID> items = tk::listItems(list);
    const QString why = QString::fromStdString(localized(c, kUnnumberedJobKey));
    for (int row = 0; row < tree->topLevelItemCount(); row++)
    {
        const JobEntry* entry = static_cast<std::size_t>(row) < items.size()
                                    ? entryOfItem(c, list, items[static_cast<std::size_t>(row)])
                                    : nullptr;
        if (!entry || entry->numbered)
            continue;
        QTreeWidgetItem* item = tree->topLevelItem(row);
        item->setFlags(item->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
        for (int column = 0; column < tree->columnCount(); column++)
            item->setToolTip(column, why);
    }
}

void
replaceListItems(JobTypePaneContext* c, ControlRef list, const JobList& entries,
                 tk::ListPropertyID column)
{
    c->selectingByProgram = true;
    tk::removeListItems(list, {});
    std::vector<tk::ListItemID> items = itemsFor(entries);
    tk::addListItems(list, items);
    tk::updateListItems(list);
    if (column)
        tk::sortList(list, column);
    showUnnumberedJobs(c, list);
    c->selectingByProgram = false;
}

void
setListHeader(ControlRef list, const std::string& title)
{
    if (auto* tree = qobject_cast<QTreeWidget*>(tk::toWidget(list)))
        tree->setHeaderLabels({QString::fromStdString(title)});
}

// --- The stored-jobs query -----------------------------------------------------------------

// The password the printer is asked with: the field's, else the key's.
std::string
queryPassword(JobTypePaneContext* c)
{
    if (c->passwordKey.control)
        return tk::controlText(c->passwordKey.control);
    return c->passwordKey.currentValue.value_or(c->passwordKey.defaultValue.value_or(""));
}

void buildPrintWithGroup(JobTypePaneContext* c, WindowRef window, ControlRef parentPane);
void EnableControls(JobTypePaneContext* c);
void MyFillJobTypePopUpMenuFromPPD(JobTypePaneContext* c);

// Append a stored-jobs answer: the printer's address, the reachable flag, its jobs.
void
takeStoredJobs(JobTypePaneContext* c, const jobtype::StoredJobs& jobs)
{
    if (!jobs.hostText.empty())
        c->hostText = jobs.hostText;
    if (jobs.reachable)
        c->printerReachable = true;
    c->personalJobs.insert(c->personalJobs.end(), jobs.personalJobs.begin(),
                           jobs.personalJobs.end());
    c->sharedJobs.insert(c->sharedJobs.end(), jobs.sharedJobs.begin(), jobs.sharedJobs.end());
}

//
// 'FillInFirstQuery()' - The first stored-jobs answer, when it comes: taken
// into the lists; once the controls are built, a printer that answered gets
// its print-with group and an enabled "PrintWith" item (the pop-up keeps
// the choice it shows).  Nothing that is built moves.
//
void
FillInFirstQuery(JobTypePaneContext* c, const jobtype::StoredJobs& jobs)
{
    c->reachabilityTested = true;
    takeStoredJobs(c, jobs);
    if (!c->controlsEmbedded || !c->printerReachable)
        return;
    MainKey& key = c->jobTypeKey;
    if (key.control && key.choices && !key.saved)
    {
        std::int32_t item = tk::controlValue(key.control);
        if (item >= 1 && static_cast<std::size_t>(item) <= key.choices->size())
            key.currentValue = (*key.choices)[static_cast<std::size_t>(item) - 1].choiceKeyword;
    }
    MyFillJobTypePopUpMenuFromPPD(c);
    if (!c->printWithGroup)
        (void)MyWithInterfaceWindow([c](WindowRef window) {
            buildPrintWithGroup(c, window, c->pane);
            return kStatusOk;
        });
    EnableControls(c);
}

//
// 'startFirstQuery()' - Ask the printer for its stored jobs on a worker
// thread, with what the dialog thread knows now; FillInFirstQuery takes the
// answer when it comes.
//
void
startFirstQuery(JobTypePaneContext* c)
{
    if (c->firstQueryStarted)
        return;
    c->firstQueryStarted = true;
    PrinterAddressSource source = printerAddressSource(c->session);
    std::string user = jobtype::currentUserName();
    std::string password = queryPassword(c);
    c->printerAnswers.start<jobtype::StoredJobs>(
        c->session,
        [source, user, password](std::stop_token stop) {
            std::optional<std::string> url = GetPrinterURL(source);
            if (!url || stop.stop_requested())
                return jobtype::StoredJobs{};
            return jobtype::queryStoredJobs(*url, user, password, false);
        },
        [c](jobtype::StoredJobs& jobs) { FillInFirstQuery(c, jobs); });
}

//
// 'QueryPrinterNRG()' - The stored-jobs query: the first one is started
// (its answer fills the pane in when it comes); later ones run on this
// thread without a second reachability test.  Sets the reachable flag and
// appends the printer's jobs to the lists.
//
void
QueryPrinterNRG(JobTypePaneContext* c)
{
    if (!c->reachabilityTested)
    {
        startFirstQuery(c);
        return;
    }
    if (!c->printerReachable)
        return; // a printer that did not answer the first time is not asked again
    std::optional<std::string> url = GetPrinterURL(c->session);
    if (!url)
        return;
    takeStoredJobs(
        c, jobtype::queryStoredJobs(*url, jobtype::currentUserName(), queryPassword(c), true));
}

//
// 'UpdateSavedAndSharedJobs()' - Ask the printer again and refill both stored-job views.
//
void
UpdateSavedAndSharedJobs(JobTypePaneContext* c)
{
    if (!c->personalJobsList || !c->sharedJobsList)
        return;
    c->personalJobs.clear();
    c->sharedJobs.clear();
    QueryPrinterNRG(c);
    replaceListItems(c, c->personalJobsList, c->personalJobs, kPersonalColumn);
    replaceListItems(c, c->sharedJobsList, c->sharedJobs, kSharedColumn);
    c->lastClickedList = nullptr;
}

// --- Arrow rules and enablement ------------------------------------------------------------

//
// 'SetArrowControls()' - Enable the arrow buttons by the arrow rules.
//
void
SetArrowControls(JobTypePaneContext* c)
{
    // Only a stored job with a number can be added.
    const JobEntry* stored =
        (c->lastClickedList == c->personalJobsList || c->lastClickedList == c->sharedJobsList)
            ? entryOfItem(c, c->lastClickedList, selectedItem(c->lastClickedList))
            : nullptr;
    bool storedSelected = stored && stored->numbered;
    const JobEntry* printWithSelected =
        entryOfItem(c, c->printWithListView, selectedItem(c->printWithListView));
    std::size_t count = c->printWithList ? c->printWithList->size() : 0;
    jobtype::ArrowState s =
        jobtype::arrowState(storedSelected, printWithSelected, c->printWithSelection, count);
    enableControl(c->addButton, s.add);
    enableControl(c->removeButton, s.remove);
    enableControl(c->upButton, s.up);
    enableControl(c->downButton, s.down);
}

//
// 'EnableControls()' - Enable and show the controls for the current job type,
// set the pane's height, and refill the print-with view when it changed.
//
void
EnableControls(JobTypePaneContext* c)
{
    if (c->enableGuard)
        return;
    c->enableGuard = true;

    bool nameEnabled =
        !(jobTypeIs(c, kNormal) || jobTypeIs(c, kPersonalPrint) || jobTypeIs(c, kPrintWith));
    enableControl(c->jobNameKey.control, nameEnabled);
    enableControl(c->jobNameKey.secondControl, nameEnabled);
    bool passwordEnabled =
        jobTypeIs(c, kSecurePrint) || jobTypeIs(c, kPersonalSavedPrint) || jobTypeIs(c, kPrintWith);
    enableControl(c->passwordKey.control, passwordEnabled);
    enableControl(c->passwordKey.secondControl, passwordEnabled);

    std::uint32_t height = kPlainHeight;
    if (!jobTypeIs(c, kPrintWith))
    {
        showControl(c->printWithGroup, false);
        showControl(c->refreshButton, false);
        bool fax = jobTypeIs(c, kFaxPrint) && c->hostVersion >= kFaxHostVersion;
        showControl(c->faxSetupButton, fax);
        height = fax ? kFaxHeight : kPlainHeight;
    }
    else
    {
        height = c->printerReachable ? kPrintWithHeight : kPlainHeight;
        showControl(c->printWithGroup, true);
        showControl(c->faxSetupButton, false);
        showControl(c->refreshButton, true);
    }
    if (c->controlsEmbedded && c->pane && tk::isControlVisible(c->pane))
        (void)AdjustPaneHeight(c->pane, height);

    if (c->printerReachable && c->printWithListView && c->printWithList)
    {
        if (c->printWithListDirty)
        {
            replaceListItems(c, c->printWithListView, *c->printWithList, 0);
            auto item = static_cast<tk::ListItemID>(c->printWithSelection + 1);
            if (entryOfItem(c, c->printWithListView, item))
            {
                c->selectingByProgram = true;
                tk::setSelectedListItems(c->printWithListView, std::span(&item, 1));
                tk::revealListItem(c->printWithListView, item);
                c->selectingByProgram = false;
            }
            c->printWithListDirty = false;
        }
        SetArrowControls(c);
    }
    c->enableGuard = false;
}

// --- The job type pop-up ---------------------------------------------------------------------

//
// 'MyFillJobTypePopUpMenuFromPPD()' - Fill the job type pop-up from the PPD's
// choices: "FaxPrint" disabled without LAN fax paper, "PrintWith" without a
// reachable printer, and choices the PPD marks as not offered.
//
void
MyFillJobTypePopUpMenuFromPPD(JobTypePaneContext* c)
{
    MainKey& key = c->jobTypeKey;
    if (!key.control || !key.choices)
        return;
    if (key.label)
        tk::setControlText(key.secondControl ? key.secondControl : key.control, *key.label);

    tk::deleteAllPopUpItems(key.control);
    const ChoiceList& choices = *key.choices;
    std::optional<std::string> wanted = key.currentValue ? key.currentValue : key.defaultValue;
    int selected = 1;
    for (std::size_t i = 0; i < choices.size(); i++)
    {
        const ChoiceEntry& entry = choices[i];
        std::string keyword = entry.choiceKeyword.value_or("");
        int item = static_cast<int>(i) + 1;
        tk::appendPopUpItem(key.control, entry.text.value_or(keyword));
        bool disabled = entry.isDisabled();
        if (keyword == kFaxPrint)
        {
            c->faxOffered = true;
            disabled = disabled || !c->lanFaxPaperOk;
        }
        if (keyword == kPrintWith && !c->printerReachable)
            disabled = true;
        if (disabled)
            tk::setPopUpItemEnabled(key.control, item, false);
        if (wanted && keyword == *wanted)
            selected = item;
    }
    if (key.saved)
        selected = key.savedIndex + 1;
    tk::setControlMinimum(key.control, 1);
    tk::setControlMaximum(key.control, static_cast<std::int32_t>(choices.size()));
    tk::setControlValue(key.control, selected);
}

// The edit fields show their keys' current values.
void
showFieldTexts(JobTypePaneContext* c)
{
    for (MainKey* key : {&c->jobNameKey, &c->passwordKey})
        if (key->control)
            tk::setControlText(key->control, key->currentValue.value_or(""));
}

// --- The password store step and the fax setup ----------------------------------------------

//
// 'storePassword()' - Write the password into the ticket and keep a changed
// password as the one offered next time.
//
Status
storePassword(JobTypePaneContext* c)
{
    Status st = SetTicketFromMainKey(c->session, &c->passwordKey);
    if (st != kStatusOk)
        return st;
    return jobtype::storeDefaultPassword(c->passwordKey.currentValue, c->passwordKey.defaultValue);
}

void
runFaxSetup(JobTypePaneContext* c)
{
    if (!c->faxOptions)
        c->faxOptions.emplace();
    if (!c->faxRecipients)
        c->faxRecipients.emplace();
    (void)jobtype::runFaxSetup(c->bundle.get(), *c->faxOptions, *c->faxRecipients, c->faxSetupMode);
}

// --- List view callbacks ------------------------------------------------------------------------

JobTypePaneContext*
contextOfList(ControlRef list, void* userData)
{
    // The context travels as the callbacks' user data; the "ctxt" property names it too.
    (void)list;
    return static_cast<JobTypePaneContext*>(userData);
}

Status
MyDataBrowserItemDataCallback(ControlRef list, tk::ListItemID item, tk::ListPropertyID column,
                              std::string* text, void* userData)
{
    JobTypePaneContext* c = contextOfList(list, userData);
    if (!c || (column != kPersonalColumn && column != kSharedColumn && column != kPrintWithColumn))
        return kStatusPropertyNotSupported;
    if (const JobEntry* entry = entryOfItem(c, list, item))
        *text = entry->name;
    return kStatusOk;
}

bool
MyDataBrowserItemCompareCallback(ControlRef list, tk::ListItemID a, tk::ListItemID b,
                                 tk::ListPropertyID column, void* userData)
{
    JobTypePaneContext* c = contextOfList(list, userData);
    if (!c || (column != kPersonalColumn && column != kSharedColumn))
        return false;
    const JobEntry* ea = entryOfItem(c, list, a);
    const JobEntry* eb = entryOfItem(c, list, b);
    return ea && eb && ea->name < eb->name;
}

// Deselect every item of a view, without counting it as the user's choice.
void
DeselectItemCallback(JobTypePaneContext* c, ControlRef list)
{
    if (!list || tk::selectedListItems(list).empty())
        return;
    c->selectingByProgram = true;
    tk::setSelectedListItems(list, {});
    c->selectingByProgram = false;
}

//
// 'listClicked()' - The user chose an item in a view: it becomes the last
// clicked list, and at most one stored job stays selected across the
// personal and shared views (none while the print-with view is chosen).
//
void
listClicked(JobTypePaneContext* c, ControlRef list)
{
    c->lastClickedList = list;
    if (c->printerReachable)
    {
        if (list == c->printWithListView)
        {
            DeselectItemCallback(c, c->personalJobsList);
            DeselectItemCallback(c, c->sharedJobsList);
        }
        else if (list == c->personalJobsList)
            DeselectItemCallback(c, c->sharedJobsList);
        else if (list == c->sharedJobsList)
            DeselectItemCallback(c, c->personalJobsList);
    }
    SetArrowControls(c);
}

void
MyDataBrowserItemNotificationWithItemCallback(ControlRef list, tk::ListItemID item,
                                              tk::ListNotification message, void* userData)
{
    JobTypePaneContext* c = contextOfList(list, userData);
    if (!c)
        return;
    switch (message)
    {
    case tk::ListNotification::ItemSelected:
        if (list == c->printWithListView && entryOfItem(c, list, item))
            c->printWithSelection = static_cast<std::int32_t>(item) - 1;
        if (!c->selectingByProgram)
            listClicked(c, list);
        else
            SetArrowControls(c);
        break;
    case tk::ListNotification::ItemDeselected:
        if (!c->selectingByProgram)
            SetArrowControls(c);
        break;
    default: break;
    }
}

//
// 'watchClicks()' - A click on a row that is selected already changes no
// selection, yet it still makes the view the last clicked one: the view's
// press and current-row signals report it.
//
void
watchClicks(JobTypePaneContext* c, ControlRef list)
{
    auto* tree = qobject_cast<QTreeWidget*>(tk::toWidget(list));
    if (!tree)
        return;
    QObject::connect(tree, &QAbstractItemView::pressed, tree, [c, list](const QModelIndex&) {
        if (!c->selectingByProgram)
        {
            listClicked(c, list);
            EnableControls(c);
        }
    });
    QObject::connect(tree, &QTreeWidget::currentItemChanged, tree,
                     [c, list](QTreeWidgetItem* now, QTreeWidgetItem*) {
                         if (now && !c->selectingByProgram)
                             listClicked(c, list);
                     });
}

// --- The link to the printer's saved-jobs page --------------------------------------------------

void
styleLink(JobTypePaneContext* c)
{
    URLWidget& w = c->urlWidget;
    auto* button = qobject_cast<QPushButton*>(tk::toWidget(w.control));
    if (!w.control)
        return;
    tk::Color color = kPlainTextColor;
    bool underline = false;
    if (w.url)
    {
        color = w.hovering ? kHoverLinkColor : w.visited ? kVisitedLinkColor : kLinkColor;
        underline = true;
    }
    if (button)
        button->setStyleSheet(QString("QPushButton { border: none; text-align: left; padding: 0; "
                                      "color: rgb(%1, %2, %3); text-decoration: %4; }")
                                  .arg(color.red >> 8)
                                  .arg(color.green >> 8)
                                  .arg(color.blue >> 8)
                                  .arg(underline ? "underline" : "none"));
    else
        tk::setControlTextColor(w.control, color, underline);
}

//
// 'MyInitializeURL()' - Set up the link: its page, text, help tag, style and hover region.
//
void
MyInitializeURL(JobTypePaneContext* c, URLWidget* w)
{
    w->linkText = localized(c, kLinkTextKey);
    if (!c->hostText.empty())
    {
        std::string url(kSavedJobsPageTemplate);
        for (auto [place, text] :
             {std::pair<std::string_view, const std::string*>{"<host>", &c->hostText},
              {"<model>", &c->modelText},
              {"<lang>", &c->languageText}})
            if (std::size_t at = url.find(place); at != std::string::npos)
                url.replace(at, place.size(), *text);
        w->url = url;
    }
    if (!w->control)
        return;
    tk::setControlTitle(w->control, w->linkText);
    tk::setControlHelpTag(w->control, w->url ? *w->url : localized(c, kNotNetworkedKey));
    styleLink(c);
    if (w->url && c->hostVersion >= kTrackingHostVersion)
        (void)tk::createMouseTrackingRegion(w->control, w->id, w, &c->urlTrackingRegion);
}

// --- Building the print-with group
// ----------------------------------------------------------------

void
buildPrintWithGroup(JobTypePaneContext* c, WindowRef window, ControlRef parentPane)
{
    if (MyEmbedControl(window, parentPane, kPrintWithGroupID, &c->printWithGroup, 0) != kStatusOk)
        return;
    std::array<std::pair<std::int32_t, ControlRef*>, 8> parts = {{
        {kPersonalListID, &c->personalJobsList},
        {kSharedListID, &c->sharedJobsList},
        {kPrintWithListID, &c->printWithListView},
        {kAddButtonID, &c->addButton},
        {kRemoveButtonID, &c->removeButton},
        {kUpButtonID, &c->upButton},
        {kDownButtonID, &c->downButton},
        {kURLTextID, &c->urlWidget.control},
    }};
    for (auto& [id, out] : parts)
        GetControlByIdentifier(c->printWithGroup, id, out, true);
    for (std::int32_t id : {kAddButtonID, kRemoveButtonID, kUpButtonID, kDownButtonID})
        LocalizeByIdentifier(c->printWithGroup, id, true);
    tk::setControlTitle(c->printWithGroup, localized(c, "_PDE_PrintWith_Group"));

    tk::ListCallbacks callbacks;
    callbacks.itemData = MyDataBrowserItemDataCallback;
    callbacks.compare = MyDataBrowserItemCompareCallback;
    callbacks.notification = MyDataBrowserItemNotificationWithItemCallback;
    callbacks.userData = c;
    auto address = reinterpret_cast<std::uintptr_t>(c);
    std::array<std::uint8_t, sizeof address> bytes{};
    std::memcpy(bytes.data(), &address, sizeof address);
    for (ControlRef list : {c->personalJobsList, c->sharedJobsList, c->printWithListView})
        if (list)
        {
            tk::setListCallbacks(list, callbacks);
            tk::setControlProperty(list, kPlugInConstants.creator, kContextTag, bytes);
            watchClicks(c, list);
        }

    c->printWithList = JobList{JobEntry{localized(c, kThisDocumentKey), jobtype::kThisDocumentID}};
    c->printWithSelection = 0;
    c->printWithListDirty = true;
    setListHeader(c->personalJobsList, localized(c, kPersonalHeaderKey));
    setListHeader(c->sharedJobsList, localized(c, kSharedHeaderKey));
    setListHeader(c->printWithListView, localized(c, kPrintWithHeaderKey));
    if (c->personalJobsList)
        replaceListItems(c, c->personalJobsList, c->personalJobs, kPersonalColumn);
    if (c->sharedJobsList)
        replaceListItems(c, c->sharedJobsList, c->sharedJobs, kSharedColumn);
    MyInitializeURL(c, &c->urlWidget);

    if (MyEmbedControl(window, parentPane, kRefreshButtonID, &c->refreshButton, 0) == kStatusOk)
        LocalizeByIdentifier(c->refreshButton ? tk::windowOfControl(c->refreshButton) : window,
                             kRefreshButtonID, false);
}

// --- Event handlers ----------------------------------------------------------------------------

// The position of the print-with view's selected item, or the last position.
std::int32_t
printWithPosition(JobTypePaneContext* c)
{
    tk::ListItemID item = selectedItem(c->printWithListView);
    if (entryOfItem(c, c->printWithListView, item))
        return static_cast<std::int32_t>(item) - 1;
    return static_cast<std::int32_t>(c->printWithList->size()) - 1;
}

Status
arrowButtonHit(JobTypePaneContext* c, jobtype::ArrowButton button)
{
    if (!c->printerReachable || !c->printWithList)
        return kStatusEventNotHandled;
    const JobEntry* stored = nullptr;
    if (c->lastClickedList == c->personalJobsList || c->lastClickedList == c->sharedJobsList)
        stored = entryOfItem(c, c->lastClickedList, selectedItem(c->lastClickedList));
    std::optional<JobEntry> copy;
    if (stored)
        copy = *stored;
    c->printWithSelection = printWithPosition(c);
    bool changed = jobtype::applyArrowButton(*c->printWithList, &c->printWithSelection, button,
                                             copy ? &*copy : nullptr);
    if (changed)
        c->printWithListDirty = true;
    return changed ? kStatusOk : kStatusEventNotHandled;
}

Status
controlHit(JobTypePaneContext* c, ControlRef control)
{
    if (!control)
        return kStatusEventNotHandled;
    if (control == c->faxSetupButton)
    {
        runFaxSetup(c);
        return kStatusOk;
    }
    if (control == c->refreshButton)
    {
        (void)storePassword(c);
        UpdateSavedAndSharedJobs(c);
        return kStatusOk;
    }
    if (control == c->urlWidget.control)
    {
        c->urlWidget.visited = true;
        if (std::optional<std::string> url =
                c->urlWidget.url ? c->urlWidget.url : c->urlWidget.fallbackURL)
            (void)openURL(*url);
        styleLink(c);
        return kStatusEventNotHandled;
    }
    if (control == c->personalJobsList || control == c->sharedJobsList ||
        control == c->printWithListView)
    {
        listClicked(c, control);
        return kStatusEventNotHandled;
    }
    if (control == c->addButton)
        return arrowButtonHit(c, jobtype::ArrowButton::kAdd);
    if (control == c->removeButton)
        return arrowButtonHit(c, jobtype::ArrowButton::kRemove);
    if (control == c->upButton)
        return arrowButtonHit(c, jobtype::ArrowButton::kUp);
    if (control == c->downButton)
        return arrowButtonHit(c, jobtype::ArrowButton::kDown);
    return kStatusEventNotHandled;
}

//
// 'printButtonHit()' - The dialog's Print button, whichever pane is open: a
// fax job without recipients gets its setup before it prints; when the setup
// still leaves it without one, the fax cannot be sent, so the pane stops the
// printing (it takes the hit) and leaves the reason for the dialog.
//
Status
printButtonHit(tk::EventHandlerCallRef, tk::EventRef event, void* userData) noexcept
{
    auto* c = static_cast<JobTypePaneContext*>(userData);
    ControlRef control = nullptr;
    if (tk::eventParameter(event, tk::kEventParamDirectObject, &control) != kStatusOk ||
        control != c->defaultButton ||
        !jobtype::faxSetupBeforePrinting(c->jobTypeKey.choices.has_value(), currentJobType(c),
                                         c->faxRecipients ? &*c->faxRecipients : nullptr))
        return kStatusEventNotHandled;
    try
    {
        runFaxSetup(c);
        if (!c->faxRecipients->empty())
            return kStatusEventNotHandled;
        std::string why = localized(c, kFaxNoRecipientKey);
        tk::setControlProperty(
            c->pane, host::kPrintStopCreator, host::kPrintStopTag,
            std::span(reinterpret_cast<const std::uint8_t*>(why.data()), why.size()));
    }
    catch (...)
    {
        // Without its setup the fax cannot go out either.
    }
    return kStatusOk;
}

Status
jobTypeChosen(JobTypePaneContext* c, int menuItem)
{
    std::optional<std::string> previous = c->jobTypeKey.currentValue;
    std::optional<std::string> chosen =
        OptionKeywordFromIndex(c->jobTypeKey, static_cast<std::int16_t>(menuItem - 1));
    if (!chosen)
        return kStatusEventNotHandled;
    c->jobTypeKey.currentValue = chosen;
    c->jobTypeKey.saved = false;
    if (previous && *chosen != *previous && *chosen == kPrintWith)
    {
        (void)storePassword(c);
        UpdateSavedAndSharedJobs(c);
    }
    return kStatusOk;
}

// Key filter of the job name field.
Status
jobNameKeyFilter(EventHandlerCallRef call, EventRef event, void* userData) noexcept
{
    try
    {
        auto* c = static_cast<JobTypePaneContext*>(userData);
        std::u16string typed = tk::eventText(event);
        ControlRef field = c->jobNameKey.control;
        if (typed.empty() || !field)
            return kStatusEventNotHandled;
        int start = 0, end = 0;
        tk::controlSelection(field, &start, &end);
        std::size_t length = utf16(tk::controlText(field)).size();
        if (!jobtype::jobNameKeyPasses(typed.front(), start != end, length))
            return kStatusOk; // refused
        return tk::callNextEventHandler(call, event);
    }
    catch (...)
    {
        return kStatusEventNotHandled;
    }
}

// Check of the job name field after any change (a paste).
Status
jobNameChanged(EventHandlerCallRef, EventRef, void* userData) noexcept
{
    try
    {
        auto* c = static_cast<JobTypePaneContext*>(userData);
        ControlRef field = c->jobNameKey.control;
        if (!field)
            return kStatusEventNotHandled;
        std::u16string text = utf16(tk::controlText(field));
        int start = 0, end = 0;
        tk::controlSelection(field, &start, &end);
        if (jobtype::trimJobName(text, &start))
        {
            tk::setControlText(field, utf8(text));
            tk::setControlSelection(field, start, start);
        }
        return kStatusEventNotHandled;
    }
    catch (...)
    {
        return kStatusEventNotHandled;
    }
}

// Key filter of the password field: four digits typed over.
Status
passwordKeyFilter(EventHandlerCallRef call, EventRef event, void* userData) noexcept
{
    try
    {
        auto* c = static_cast<JobTypePaneContext*>(userData);
        std::u16string typed = tk::eventText(event);
        ControlRef field = c->passwordKey.control;
        if (typed.empty() || !field)
            return kStatusEventNotHandled;
        int start = 0, end = 0;
        tk::controlSelection(field, &start, &end);
        jobtype::PasswordKey result =
            jobtype::passwordKey(utf16(tk::controlText(field)), start, typed.front());
        if (!result.handled)
        {
            if (utf16(tk::controlText(field)) != result.text)
                tk::setControlText(field, utf8(result.text));
            return tk::callNextEventHandler(call, event);
        }
        tk::setControlText(field, utf8(result.text));
        tk::setControlSelection(field, result.caret, result.caret);
        return kStatusOk;
    }
    catch (...)
    {
        return kStatusEventNotHandled;
    }
}

// Control hits and the link's hover region, handled on the dialog window.
Status
windowEventHandler(EventHandlerCallRef call, EventRef event, void* userData) noexcept
{
    try
    {
        return MyCustomHandleEvent(call, event, static_cast<JobTypePaneContext*>(userData));
    }
    catch (...)
    {
        return kStatusEventNotHandled;
    }
}

} // namespace

// --- Hooks
// -------------------------------------------------------------------------------------------

//
// 'MyCreateCustomContext()' - A new, empty pane context (not initialised).
//
PaneContext*
MyCreateCustomContext()
{
    return new PaneContext();
}

//
// 'MyGetCustomTitle()' - The pane's title from the "Localizable" table, loaded
// once; false releases it and returns null.
//
const std::string*
MyGetCustomTitle(bool create)
{
    return localizedTitleCache(create);
}

//
// 'MyCustomCheckPDEContextCUPS()' - The pane applies when the host is recent
// enough and the PPD offers "NRVJobType".  Returns 0 or -9530.
//
Status
MyCustomCheckPDEContextCUPS(PaneContext* c)
{
    std::uint16_t version = 0;
    if (!hostVersion(version) || version < kMinimumHostVersion)
        return kStatusPaneNotApplicable;
    return ppdFindOption(ppdPointer(c->ppd), kNRVJobType) ? kStatusOk : kStatusPaneNotApplicable;
}

//
// 'CheckLanFaxPageSize()' - Whether the page format's paper suits a LAN fax;
// a missing ticket or rectangle leaves the flag as it is.
//
static void
CheckLanFaxPageSize(JobTypePaneContext* c)
{
    PMTicketRef pageFormat = nullptr, paperInfo = nullptr;
    host::PMRect paper;
    if (MyGetTicket(c->session, host::kPMPageFormatTicket, &pageFormat) != kStatusOk ||
        host::PMTicketGetTicket(pageFormat, host::kPMPaperInfoTicketKey, &paperInfo) != kStatusOk ||
        host::PMTicketGetPMRect(paperInfo, host::kPMUnadjustedPaperRectKey, &paper) != kStatusOk)
        return;
    c->lanFaxPaperOk = jobtype::isLanFaxPaper(paper);
}

// The titles of the document being printed, as the dialog's session gives them.
static std::vector<std::string>
documentTitles(PMPrintSession session)
{
    std::vector<std::string> titles;
    plist::Value value;
    if (host::PMSessionGetDataFromSession(session, host::kDocumentTitleKey, &value) != kStatusOk)
        return titles;
    if (const std::string* title = value.asString())
        titles.push_back(*title);
    else if (const plist::Array* list = value.asArray())
        for (const plist::Value& v : *list)
            if (const std::string* each = v.asString())
                titles.push_back(*each);
    return titles;
}

//
// 'MyInitializeCustomContext()' - Open the queue's PPD, decide whether the
// pane applies, read its three options, and choose the default job name and
// password.
//
// Returns the session's or the ticket's error, -9530 when the pane does not
// apply, else 0.
//
Status
MyInitializeCustomContext(PaneContext* c, PMPrintSession session, ControlRef parentPane)
{
    InitMainKey(&c->jobTypeKey, kNRVJobType, kMainKeyPopUp);
    InitMainKey(&c->jobNameKey, kNRVJobName, kMainKeyEditText);
    InitMainKey(&c->passwordKey, kNRVJobPassword, kMainKeyEditText);
    if (!hostVersion(c->hostVersion))
        c->hostVersion = 0;
    c->modelText.clear();
    c->languageText.clear();
    c->hostText.clear();
    c->session = session;
    c->pane = parentPane;
    c->printerReachable = c->faxOffered = c->lanFaxPaperOk = c->controlsEmbedded = false;
    c->faxSetupButton = c->refreshButton = c->printWithGroup = nullptr;

    if (Status st = openQueuePPD(session, &c->ppd); st != kStatusOk)
        return st;
    if (WindowRef window = tk::windowOfControl(parentPane))
        c->defaultButton = tk::windowDefaultButton(window);
    // The Print button's check stands whichever pane is open, until terminate.
    if (c->defaultButton && !c->printHandler)
    {
        static constexpr tk::EventTypeSpec kHit[] = {
            {tk::kEventClassControl, tk::kEventControlHit}};
        if (tk::installEventHandler(tk::controlEventTarget(c->defaultButton), printButtonHit, kHit,
                                    c, &c->printHandler) != kStatusOk)
            c->printHandler = nullptr;
    }

    PMTicketRef printerInfo = nullptr;
    if (Status st = MyGetTicket(session, host::kPMPrinterInfoTicket, &printerInfo); st != kStatusOk)
        return st;
    if (MyCheckPDEContextCUPS(c) != kStatusOk)
        return kStatusPaneNotApplicable;
    ppdMarkDefaults(c->ppd.get());

    (void)GetUIListFromPPDCUPS(c, &c->jobTypeKey, kNRVJobType);
    if (c->hostVersion < kFaxHostVersion && c->jobTypeKey.choices)
        std::erase_if(*c->jobTypeKey.choices,
                      [](const ChoiceEntry& e) { return e.choiceKeyword == kFaxPrint; });
    (void)GetUIListFromPPDCUPS(c, &c->jobNameKey, kNRVJobName);

    // The job name: the ticket's, else the document's title.
    PMTicketRef settings = nullptr;
    std::optional<std::string> ticketName;
    if (MyGetTicket(session, host::kPMPrintSettingsTicket, &settings) == kStatusOk)
    {
        std::string name;
        if (host::PMTicketGetCFString(settings, host::kPMJobNameKey, &name) == kStatusOk)
            ticketName = name;
    }
    std::vector<std::string> titles = documentTitles(session);
    c->jobNameKey.defaultValue = jobtype::defaultJobName(ticketName, titles);

    (void)GetUIListFromPPDCUPS(c, &c->passwordKey, kNRVJobPassword);
    c->passwordKey.defaultValue = jobtype::defaultPassword();

    c->bundle = MyGetBundle();
    c->initialized = true;
    c->personalJobs.clear();
    c->sharedJobs.clear();
    c->faxOptions.emplace();
    c->faxRecipients.emplace();
    c->faxSetupMode = 1;
    CheckLanFaxPageSize(c);
    return kStatusOk;
}

//
// 'MySyncPaneFromTicket()' - Read job type, job name and password from the
// ticket (stopping at the first error), the fax options and recipients too;
// a "PrintWith" job gets the printer's jobs afresh.  The first sync starts
// the stored-jobs query on a worker thread.
//
Status
MySyncPaneFromTicket(PaneContext* c, PMPrintSession session)
{
    Status st = kStatusOk;
    for (MainKey* key : {&c->jobTypeKey, &c->jobNameKey, &c->passwordKey})
        if ((st = SetMainKeyFromTicket(session, key)) != kStatusOk)
            break;
    MyFillJobTypePopUpMenuFromPPD(c);
    showFieldTexts(c);
    if (st == kStatusOk && jobTypeIs(c, kPrintWith))
        UpdateSavedAndSharedJobs(c);

    PMTicketRef settings = nullptr;
    if (st == kStatusOk &&
        MyGetTicket(session, host::kPMPrintSettingsTicket, &settings) == kStatusOk)
    {
        if (const plist::Dictionary* options =
                plist::findDictionary(settings, faxdata::kComNorviPrintFaxOptionsKey))
            c->faxOptions = *options;
        if (const plist::Array* recipients =
                plist::findArray(settings, faxdata::kFaxRecipientListKey))
            c->faxRecipients = *recipients;
    }
    if (c->initialized)
        startFirstQuery(c);
    if (c->controlsEmbedded)
        EnableControls(c);
    return st;
}

//
// 'MySyncTicketFromPane()' - Write job type, job name and password (a changed
// password is kept as the next default), the print-with list for "PrintWith"
// jobs, and the fax options and recipients.  Returns the first write's error.
//
Status
MySyncTicketFromPane(PaneContext* c, PMPrintSession session)
{
    Status st = SetTicketFromMainKey(session, &c->jobTypeKey);
    if (st == kStatusOk && c->jobNameKey.currentValue)
        st = SetTicketFromMainKey(session, &c->jobNameKey);
    if (st == kStatusOk && c->passwordKey.currentValue)
    {
        st = SetTicketFromMainKey(session, &c->passwordKey);
        if (st == kStatusOk)
            (void)jobtype::storeDefaultPassword(c->passwordKey.currentValue,
                                                c->passwordKey.defaultValue);
    }
    if (st != kStatusOk)
        return st;

    PMTicketRef settings = nullptr;
    if (MyGetTicket(session, host::kPMPrintSettingsTicket, &settings) != kStatusOk)
        return kStatusOk;
    if (jobTypeIs(c, kPrintWith) && c->printWithList)
        if (Status put = MySetPPDValue(settings, kPrintWithTicketKey,
                                       jobtype::printWithValue(*c->printWithList));
            put != kStatusOk)
            return put;
    if (c->faxOptions)
        if (Status put = host::PMTicketSetCFDictionary(
                settings, faxdata::kComNorviPrintingmanagerCreator,
                faxdata::kComNorviPrintFaxOptionsKey, plist::Value(*c->faxOptions), false);
            put != kStatusOk)
            return put;
    if (c->faxRecipients)
        if (Status put = host::PMTicketSetCFArray(
                settings, faxdata::kComNorviPrintingmanagerCreator, faxdata::kFaxRecipientListKey,
                plist::Value(*c->faxRecipients), false);
            put != kStatusOk)
            return put;
    return kStatusOk;
}

//
// 'MyGetSummaryText()' - The summary lines of job type, job name and
// password.  Always returns 0.
//
Status
MyGetSummaryText(PaneContext* c, plist::Array& titles, plist::Array& values)
{
    for (const MainKey* key : {&c->jobTypeKey, &c->jobNameKey, &c->passwordKey})
        GetSummaryTextFromMainKey(*key, titles, values);
    return kStatusOk;
}

//
// 'MyEmbedCustomControls()' - Build the job type pop-up, the two fields, the
// print-with group for a printer that has answered and the fax setup button;
// a first stored-jobs answer still to come fills the pane in later.
//
// Returns the status of the last field or pop-up embedded; 0 when the PPD
// offers none of them.
//
Status
MyEmbedCustomControls(PaneContext* c, WindowRef window, ControlRef parentPane)
{
    startFirstQuery(c);
    Status st = kStatusOk;

    if (c->jobTypeKey.choices)
    {
        st = MyEmbedControl(window, parentPane, kJobTypePopUpID, &c->jobTypeKey.control, 0);
        if (st == kStatusOk)
            st = MyEmbedControl(window, parentPane, kJobTypeTitleID, &c->jobTypeKey.secondControl,
                                0);
        LocalizeByIdentifier(window, kJobTypeTitleID, false);
        MyFillJobTypePopUpMenuFromPPD(c);
    }
    if (c->jobNameKey.choices)
    {
        st = MyEmbedControl(window, parentPane, kJobNameFieldID, &c->jobNameKey.control, 0);
        if (st == kStatusOk)
            st = MyEmbedControl(window, parentPane, kJobNameTitleID, &c->jobNameKey.secondControl,
                                0);
        MySetEditTextFromPPD(c->jobNameKey);
    }
    if (c->passwordKey.choices)
    {
        st = MyEmbedControl(window, parentPane, kPasswordFieldID, &c->passwordKey.control, 0);
        if (st == kStatusOk)
            st = MyEmbedControl(window, parentPane, kPasswordTitleID, &c->passwordKey.secondControl,
                                0);
        MySetEditTextFromPPD(c->passwordKey);
    }
    showFieldTexts(c);

    if (c->printerReachable)
        buildPrintWithGroup(c, window, parentPane);
    if (c->hostVersion >= kFaxHostVersion && c->faxOffered &&
        MyEmbedControl(window, parentPane, kFaxSetupButtonID, &c->faxSetupButton, 0) == kStatusOk)
        tk::setControlTitle(c->faxSetupButton, localized(c, "_PDE_Fax_Setup"));

    c->controlsEmbedded = true;
    EnableControls(c);
    return st;
}

//
// 'MyCustomInstallCallbacks()' - The key filters of the two fields, the job
// name check, and the window handler for control hits and the link's hover
// region.
//
Status
MyCustomInstallCallbacks(PaneContext* c)
{
    auto install = [c](tk::EventTargetRef target, tk::EventHandlerProc proc,
                       std::span<const tk::EventTypeSpec> types) {
        tk::EventHandlerRef handler = nullptr;
        Status st = tk::installEventHandler(target, proc, types, c, &handler);
        if (st == kStatusOk)
            c->handlers.push_back(handler);
        return st;
    };
    static constexpr tk::EventTypeSpec kKeys[] = {
        {tk::kEventClassTextInput, tk::kEventTextInputUnicodeForKeyEvent}};
    static constexpr tk::EventTypeSpec kChanged[] = {
        {tk::kEventClassControl, tk::kEventControlValueFieldChanged}};
    static constexpr tk::EventTypeSpec kWindow[] = {{tk::kEventClassControl, tk::kEventControlHit},
                                                    {tk::kEventClassMouse, tk::kEventMouseEntered},
                                                    {tk::kEventClassMouse, tk::kEventMouseExited}};
    Status st = kStatusOk;
    if (c->jobNameKey.control)
    {
        st = install(tk::controlEventTarget(c->jobNameKey.control), jobNameKeyFilter, kKeys);
        if (st == kStatusOk)
            st = install(tk::controlEventTarget(c->jobNameKey.control), jobNameChanged, kChanged);
    }
    if (st == kStatusOk && c->passwordKey.control)
        st = install(tk::controlEventTarget(c->passwordKey.control), passwordKeyFilter, kKeys);
    if (st == kStatusOk && c->pane)
        if (WindowRef window = tk::windowOfControl(c->pane))
            st = install(tk::windowEventTarget(window), windowEventHandler, kWindow);
    return st;
}

//
// 'MyCustomRemoveCallbacks()' - Remove every handler installed above.
//
Status
MyCustomRemoveCallbacks(PaneContext* c)
{
    Status first = kStatusOk;
    for (tk::EventHandlerRef handler : c->handlers)
        if (Status st = tk::removeEventHandler(handler); st != kStatusOk && first == kStatusOk)
            first = st;
    c->handlers.clear();
    return first;
}

//
// 'MyCustomHandleEvent()' - Job type choices, button and list hits, and the
// link's hover region.  Returns 0 when the event was used up, else -9874.
// Every event ends with the enablement rules.
//
Status
MyCustomHandleEvent(EventHandlerCallRef, EventRef event, PaneContext* c)
{
    if (!c || !c->initialized)
        return kStatusEventNotHandled;
    Status st = kStatusEventNotHandled;
    tk::FourCharCode cls = tk::eventClass(event);
    std::uint32_t kind = tk::eventKind(event);
    if (cls == tk::kEventClassCommand && kind == tk::kEventCommandProcess)
    {
        tk::Command command;
        if (tk::eventParameter(event, tk::kEventParamDirectObject, &command) == kStatusOk &&
            command.control && command.control == c->jobTypeKey.control)
            st = jobTypeChosen(c, command.menuItem);
    }
    else if (cls == tk::kEventClassControl && kind == tk::kEventControlHit)
    {
        ControlRef control = nullptr;
        if (tk::eventParameter(event, tk::kEventParamDirectObject, &control) == kStatusOk)
            st = controlHit(c, control);
    }
    else if (cls == tk::kEventClassMouse &&
             (kind == tk::kEventMouseEntered || kind == tk::kEventMouseExited) &&
             tk::eventTrackingRegionID(event) == kURLTextID &&
             tk::eventTrackingRegionReference(event) == &c->urlWidget)
    {
        c->urlWidget.hovering = kind == tk::kEventMouseEntered;
        styleLink(c);
        tk::setCursorShape(c->urlWidget.control, c->urlWidget.hovering
                                                     ? tk::CursorShape::PointingHand
                                                     : tk::CursorShape::Arrow);
    }
    EnableControls(c);
    return st;
}

//
// 'MyReleaseCustomContext()' - Release the keys, the pane's own controls, the
// lists and the fax containers, then free the context (after the first
// stored-jobs query has ended).
//
void
MyReleaseCustomContext(PaneContext* c)
{
    if (!c)
        return;
    c->printerAnswers.stop();
    if (c->printHandler)
        (void)tk::removeEventHandler(c->printHandler);
    if (c->initialized)
    {
        (void)MyCustomRemoveCallbacks(c);
        for (MainKey* key : {&c->jobTypeKey, &c->jobNameKey, &c->passwordKey})
            ReleaseMainKey(key);
        if (c->urlTrackingRegion)
            tk::releaseMouseTrackingRegion(c->urlTrackingRegion);
        for (ControlRef control : {c->printWithGroup, c->faxSetupButton, c->refreshButton})
            if (control)
                tk::disposeControl(control);
        c->initialized = false;
    }
    delete c;
}

} // namespace norvi::pde
