// The Paper Options pane: paper type (with the printer's custom paper types), slip sheets,
// slip-sheet and last-page sources, paper mismatch, printing optimisation and edge-to-edge.
//
// Seven pop-up menus, each bound to a PPD option through a main key.  The
// pane applies to queues whose PPD offers "NRVSlipSheetSource".  While it is
// initialised it asks the printer which of the PPD's five generic custom
// paper types ("CustomType1" to "CustomType5") it defines: those it defines
// take the printer's names, the others leave the paper-type menu.
#include "pde-common/PDEUtilities.h"

#include <array>
#include <cstddef>
#include <optional>

#include "paperoptions/CustomPaperTypes.h"
#include "pde-common/PrinterFillIn.h"
#include "platform/PPDKeywords.h"

namespace norvi::pde
{

namespace
{

// The main keys in context order: the order of ticket sync and summary.
enum KeyIndex : std::size_t
{
    kPaperTypeKey,
    kMismatchKey,
    kSlipSheetSourceKey,
    kSlipSheetKey,
    kLastPageSourceKey,
    kOptimizationKey,
    kEdgeToEdgeKey,
    kKeyCount,
};

constexpr std::array<const char*, kKeyCount> kKeywords = {
    kMediaType,    kNRVMismatch,       kNRVSlipSheetSource,
    kSlipsheet,    kNRVLastPageSource, kNRVPrintingOptimization,
    kNRVEdgeToEdge};

// The rows of the pane, top to bottom: the key and its title control's
// number (the pop-up is the next number).  The PPD options are read in this
// order too.
struct Row
{
    KeyIndex key;
    std::int32_t titleID;
};

constexpr std::array<Row, kKeyCount> kRows = {{
    {kPaperTypeKey, 5000},
    {kSlipSheetKey, 5010},
    {kSlipSheetSourceKey, 5020},
    {kLastPageSourceKey, 5030},
    {kMismatchKey, 5040},
    {kOptimizationKey, 5050},
    {kEdgeToEdgeKey, 5060},
}};

constexpr std::int32_t kPaperTypeTitleID = 5000;
constexpr std::int32_t kPaperTypePopUpID = 5001;
constexpr std::int32_t kSecondRowTitleID = 5010;

} // namespace

struct PaneContext // PaperOptionsPaneContext: the pane's state, zero-filled when created
{
    PPDFile ppd;                                    // the queue's open PPD
    PMPrintSession session = nullptr;               // the dialog's print session
    bool initialized = false;                       // the PPD applies and its options were read
    bool controlsEmbedded = false;                  // the first open built the controls
    bool customTypesReceived = false;               // the printer's custom-paper-type page was read
    paperoptions::CustomPaperTypeSlots customTypes; // its elements for custom types 1 to 5
    std::array<MainKey, kKeyCount> keys;            // in context order (KeyIndex)
    std::shared_ptr<const Bundle> bundle;           // the plug-in's own bundle
    PrinterFillIns printerAnswers;                  // the custom-type question, while it runs
};

using PaperOptionsPaneContext = PaneContext;

//
// 'MyFillPaperTypePopUpMenuFromPPD()' - Refill the paper-type pop-up from its
// key's (possibly edited) choices: the title control gets the label, the
// menu one item per choice, and the key's current (or default) choice is
// selected; the saved state is not consulted.  Nothing happens before the
// controls are embedded.
//
static void
MyFillPaperTypePopUpMenuFromPPD(PaperOptionsPaneContext* c)
{
    const MainKey& key = c->keys[kPaperTypeKey];
    if (!key.control || !key.choices)
        return;
    if (key.secondControl && key.label)
        toolkit::setControlText(key.secondControl, *key.label);

    toolkit::deleteAllPopUpItems(key.control);
    const ChoiceList& choices = *key.choices;
    for (std::size_t i = 0; i < choices.size(); i++)
    {
        toolkit::appendPopUpItem(key.control, choices[i].text.value_or(std::string()));
        if (choices[i].isDisabled())
            toolkit::setPopUpItemEnabled(key.control, static_cast<int>(i) + 1, false);
    }
    toolkit::setControlMinimum(key.control, 1);
    toolkit::setControlMaximum(key.control, static_cast<std::int32_t>(choices.size()));
    toolkit::setControlValue(key.control, matchingChoiceIndex(key) + 1);
}

// The printer's answer about its custom paper types.
struct CustomTypesAnswer
{
    bool received = false;                          // the page was read
    paperoptions::CustomPaperTypeSlots customTypes; // its elements for types 1 to 5
};

//
// 'FillInCustomPaperTypes()' - Let the printer's custom paper types rename or
// remove the paper-type choices, then refill the paper-type pop-up (once it
// exists).  The same whether the answer comes before the controls are built or
// after: a pop-up already built keeps the choice it shows.
//
static void
FillInCustomPaperTypes(PaperOptionsPaneContext* c, CustomTypesAnswer& answer)
{
    MainKey& paperType = c->keys[kPaperTypeKey];
    c->customTypesReceived = answer.received;
    c->customTypes = std::move(answer.customTypes);
    if (!c->customTypesReceived || !paperType.choices)
        return;
    if (paperType.control)
    {
        std::int32_t item = toolkit::controlValue(paperType.control);
        if (item >= 1 && static_cast<std::size_t>(item) <= paperType.choices->size())
            paperType.currentValue =
                (*paperType.choices)[static_cast<std::size_t>(item) - 1].choiceKeyword;
    }
    paperoptions::applyCustomPaperTypes(*paperType.choices, c->customTypes);
    MyFillPaperTypePopUpMenuFromPPD(c);
}

//
// 'QueryPrinterForCPTsThread()' - Ask the printer for its custom paper types
// on a worker thread; the answer renames or removes the paper-type choices
// when it comes (FillInCustomPaperTypes).
//
// Only a paper-type list offering "CustomType1" makes the printer be asked.
// An unreachable or silent printer, or one that sends nothing parsable,
// leaves the PPD's generic custom types as they are.
//
static void
QueryPrinterForCPTsThread(PaperOptionsPaneContext* c)
{
    if (!paperoptions::hasCustomPaperTypeChoice(c->keys[kPaperTypeKey].choices))
        return;
    PrinterAddressSource source = printerAddressSource(c->session);
    if (source.uri.empty())
        return;
    c->printerAnswers.start<CustomTypesAnswer>(
        c->session,
        [source](std::stop_token stop) {
            CustomTypesAnswer answer;
            std::optional<std::string> printerURL = GetPrinterURL(source);
            if (printerURL && !stop.stop_requested())
                answer.received =
                    paperoptions::fetchCustomPaperTypes(*printerURL, answer.customTypes);
            return answer;
        },
        [c](CustomTypesAnswer& answer) { FillInCustomPaperTypes(c, answer); });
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
// 'MyGetCustomTitle()' - The pane's title from the "Localizable" table, loaded
// once; false releases it and returns null.
//
const std::string*
MyGetCustomTitle(bool create)
{
    return localizedTitleCache(create);
}

//
// 'MyCustomCheckPDEContextCUPS()' - The pane applies when the PPD offers
// "NRVSlipSheetSource".  Returns 0 or -9530.
//
Status
MyCustomCheckPDEContextCUPS(PaneContext* c)
{
    return ppdFindOption(ppdPointer(c->ppd), kNRVSlipSheetSource) ? kStatusOk
                                                                  : kStatusPaneNotApplicable;
}

//
// 'MyInitializeCustomContext()' - Open the queue's PPD, decide whether the pane
// applies, read its seven options and ask the printer for its custom paper
// types on a worker thread (the answer fills the pane in when it comes).
//
// Returns the session's or the ticket's error, -9530 when the pane does not
// apply, else 0.
//
Status
MyInitializeCustomContext(PaneContext* c, PMPrintSession session, ControlRef)
{
    for (std::size_t i = 0; i < kKeyCount; i++)
        InitMainKey(&c->keys[i], kKeywords[i], kMainKeyPopUp);
    c->initialized = false;
    c->customTypesReceived = false;
    c->customTypes = {};
    c->session = session;

    if (Status st = openQueuePPD(session, &c->ppd); st != kStatusOk)
        return st;
    PMTicketRef printerInfo = nullptr;
    if (Status st = MyGetTicket(session, host::kPMPrinterInfoTicket, &printerInfo); st != kStatusOk)
        return st;
    if (MyCheckPDEContextCUPS(c) != kStatusOk)
        return kStatusPaneNotApplicable;

    ppdMarkDefaults(c->ppd.get());
    for (const Row& row : kRows)
        (void)GetUIListFromPPDCUPS(c, &c->keys[row.key], kKeywords[row.key]);

    c->bundle = MyGetBundle();
    c->initialized = true;
    QueryPrinterForCPTsThread(c);
    return kStatusOk;
}

//
// 'MySyncPaneFromTicket()' - Read the seven keys from the ticket into their
// pop-ups.  Always returns 0.
//
Status
MySyncPaneFromTicket(PaneContext* c, PMPrintSession session)
{
    for (MainKey& key : c->keys)
        (void)SetMainKeyFromTicket(session, &key);
    return kStatusOk;
}

//
// 'MySyncTicketFromPane()' - Write the seven pop-ups' choices into the ticket.
// Always returns 0.
//
Status
MySyncTicketFromPane(PaneContext* c, PMPrintSession session)
{
    for (MainKey& key : c->keys)
        (void)SetTicketFromMainKey(session, &key);
    return kStatusOk;
}

//
// 'MyGetSummaryText()' - One summary line per key with a translated value, in
// context order.  Always returns 0.
//
Status
MyGetSummaryText(PaneContext* c, plist::Array& titles, plist::Array& values)
{
    for (const MainKey& key : c->keys)
        GetSummaryTextFromMainKey(key, titles, values);
    return kStatusOk;
}

//
// 'MyEmbedCustomControls()' - Move the rows of the options the PPD offers into
// the pane, top to bottom, each row raised by one row for every option above
// it that the PPD lacks, and fill their pop-ups.  Always returns 0.
//
Status
MyEmbedCustomControls(PaneContext* c, WindowRef window, ControlRef parentPane)
{
    // The titles carry localisation keys until the PPD's labels replace them.
    for (const Row& row : kRows)
        LocalizeByIdentifier(window, row.titleID, false);

    std::int16_t spacing = MyCalculateVerticalSpacing(window, kPaperTypeTitleID, kSecondRowTitleID);
    std::int16_t skipped = 0;

    // The paper type, whose menu may have been edited by the printer's custom types.
    MainKey& paperType = c->keys[kPaperTypeKey];
    if (!paperType.choices || paperType.choices->empty())
        skipped++;
    else
    {
        auto shift = static_cast<std::int16_t>(spacing * skipped);
        if (MyEmbedControl(window, parentPane, kPaperTypePopUpID, &paperType.control, shift) ==
                kStatusOk &&
            MyEmbedControl(window, parentPane, kPaperTypeTitleID, &paperType.secondControl,
                           shift) == kStatusOk)
            MyFillPaperTypePopUpMenuFromPPD(c);
    }

    // The other rows move up over every option the PPD lacks.
    for (std::size_t i = 1; i < kRows.size(); i++)
        (void)MyEmbedTwoPartPopUp(window, parentPane, &c->keys[kRows[i].key], kRows[i].titleID,
                                  spacing, &skipped);

    c->controlsEmbedded = true;
    return kStatusOk;
}

//
// 'MyCustomInstallCallbacks()', 'MyCustomRemoveCallbacks()' - The pop-ups need
// no handlers of their own: their values are read when the ticket is synced.
//
Status
MyCustomInstallCallbacks(PaneContext*)
{
    return kStatusOk;
}

Status
MyCustomRemoveCallbacks(PaneContext*)
{
    return kStatusOk;
}

//
// 'MyCustomHandleEvent()' - The pane handles no events: -9874 for each.
//
Status
MyCustomHandleEvent(EventHandlerCallRef, EventRef, PaneContext*)
{
    return kStatusEventNotHandled;
}

//
// 'MyReleaseCustomContext()' - Release the keys (and their controls) and the
// printer's custom types, then free the context.
//
void
MyReleaseCustomContext(PaneContext* c)
{
    if (!c)
        return;
    c->printerAnswers.stop();
    if (c->initialized)
    {
        for (MainKey& key : c->keys)
            ReleaseMainKey(&key);
        c->customTypes = {};
        c->initialized = false;
    }
    delete c;
}

} // namespace norvi::pde
