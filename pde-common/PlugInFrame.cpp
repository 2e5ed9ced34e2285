// The plug-in frame: factory, reference-counted interface objects and the pane lifecycle.
//
// Every entry point the dialog calls is a noexcept trampoline: nothing thrown
// inside a plug-in (std::bad_alloc from Qt or the standard library included)
// reaches the host; it becomes the status the slot promises.
#include "pde-common/PDEUtilities.h"

#include <map>
#include <new>

#include "pde-common/printer/SharedLookups.h"
#include "platform/Uuid.h"

namespace norvi::pde
{

namespace
{

using host::IUnknownVTbl;
using host::PaneInterface;
using host::PaneInterfaceVTbl;
using host::PMPDEContext;
using host::PMPlugInAPIVersion;
using host::UUIDBytes;

// The host reads the interface table through the object pointer, so vtbl must stay the first
// field. MyIUnknownRelease deletes the instance when refCount reaches 0.
struct PlugInInstance // what the factory returns
{
    const IUnknownVTbl* vtbl; // first: the base interface table
    std::int32_t refCount;    // starts at 1
    Uuid factoryID;           // the factory that made it
};

// MyQueryInterface creates a new object for each query, with its own count. MyPMRelease deletes it
// at zero, so vtbl must stay the first field here too.
struct PaneInterfaceObject // what a query for the pane interface returns
{
    const PaneInterfaceVTbl* vtbl; // first: the pane interface table
    std::int32_t refCount;         // starts at 1
};

// Instances per factory: the plug-in system's registration, kept in the plug-in.
std::map<std::string, int>&
instancesByFactory()
{
    // Maps the factory UUID string to the number of live instances. The factory increments it, and
    // the entry is erased when releases bring it to 0.
    static std::map<std::string, int> registry;
    return registry;
}

// Panes of this plug-in initialised with their session's printer answers.
int&
panesSharingAnswers()
{
    // Counts the contexts that have sharesAnswers set. When the last one terminates, the shared
    // answers are dropped.
    static int count = 0;
    return count;
}

PDEContext*
frameContext(PMPDEContext context)
{
    // PMPDEContext is the opaque handle MyPrologue gave out; it is cast straight back.
    return reinterpret_cast<PDEContext*>(context);
}

// --- The shared window event handler ----------------------------------------------

Status
sharedEventHandler(EventHandlerCallRef call, EventRef event, void* userData) noexcept
{
    // MyInstallCallBacks installs this handler on the pane's window with the pane context as
    // userData. An exception reports the event as not handled, so the host goes on to its own
    // handlers.
    try
    {
        // A help command counts as handled here and never reaches the plug-in.
        if (toolkit::eventClass(event) == toolkit::kEventClassCommand)
        {
            toolkit::Command command;
            if (toolkit::eventParameter(event, toolkit::kEventParamDirectObject, &command) ==
                    kStatusOk &&
                command.commandID == toolkit::kCommandHelp)
                return kStatusOk;
        }
        return MyCustomHandleEvent(call, event, static_cast<PaneContext*>(userData));
    }
    catch (...)
    {
        return kStatusEventNotHandled;
    }
}

// --- Base interface ------------------------------------------------------------------

Status MyQueryInterface(void* self, UUIDBytes interfaceID, void** out) noexcept;
std::uint32_t MyIUnknownRetain(void* self) noexcept;
std::uint32_t MyIUnknownRelease(void* self) noexcept;

// The first slot of the base table is null; the other slots are the three functions below, in that
// order.
const IUnknownVTbl kInstanceVTbl = {nullptr, MyQueryInterface, MyIUnknownRetain, MyIUnknownRelease};

// --- Pane interface -----------------------------------------------------------------

Status MyPMRetain(PaneInterface* self) noexcept;
Status MyPMRelease(PaneInterface** selfVariable) noexcept;
Status MyPMGetAPIVersion(PaneInterface* self, PMPlugInAPIVersion* version) noexcept;
Status MyPrologue(PMPDEContext* context, std::uint32_t* creator, const char** optionKind,
                  const char** title, std::uint32_t* maxWidth, std::uint32_t* maxHeight) noexcept;
Status MyInitialize(PMPDEContext context, std::uint32_t* flags, void* reference,
                    ControlRef parentPane, PMPrintSession session) noexcept;
Status MySync(PMPDEContext context, PMPrintSession session, bool reinitialize) noexcept;
Status MyGetSummary(PMPDEContext context, plist::Value** titles, plist::Value** values) noexcept;
Status MyOpen(PMPDEContext context) noexcept;
Status MyClose(PMPDEContext context) noexcept;
Status MyTerminate(PMPDEContext context, Status status) noexcept;

// The entries must follow the field order of PaneInterfaceVTbl, because the host calls them by
// position.
const PaneInterfaceVTbl kPaneVTbl = {MyPMRetain,   MyPMRelease, MyPMGetAPIVersion, MyPrologue,
                                     MyInitialize, MySync,      MyGetSummary,      MyOpen,
                                     MyClose,      MyTerminate};

Status
MyQueryInterface(void* self, UUIDBytes interfaceID, void** out) noexcept
{
    // An interface that matches neither UUID keeps kStatusNoInterface and leaves *out null.
    Status st = kStatusNoInterface;
    try
    {
        *out = nullptr;
        Uuid requested = Uuid::fromBytes(interfaceID.byte);
        // Both UUID strings are parsed on every call; if either fails to parse, the result is
        // kStatusUnexpected.
        std::optional<Uuid> pane = Uuid::fromString(host::kPDEPaneInterfaceUUID);
        std::optional<Uuid> base = Uuid::fromString(host::kIUnknownUUID);
        if (!pane || !base)
            st = kStatusUnexpected;
        else if (requested == *pane)
        {
            *out = new PaneInterfaceObject{&kPaneVTbl, 1};
            st = kStatusOk;
        }
        else if (requested == *base)
        {
            // A query for the base interface returns this same instance with one more reference.
            MyIUnknownRetain(self);
            *out = self;
            st = kStatusOk;
        }
    }
    catch (...)
    {
        *out = nullptr;
        st = kStatusUnexpected;
    }
    MyDebugMessage("MyQueryInterface", st);
    return st;
}

std::uint32_t
MyIUnknownRetain(void* self) noexcept
{
    auto* instance = static_cast<PlugInInstance*>(self);
    // A null self reports 1 without changing anything.
    std::uint32_t count = 1;
    if (instance)
        count = static_cast<std::uint32_t>(++instance->refCount);
    // The count is logged through the status slot of the debug message.
    MyDebugMessage("MyIUnknownRetain", static_cast<Status>(count));
    return count;
}

std::uint32_t
MyIUnknownRelease(void* self) noexcept
{
    auto* instance = static_cast<PlugInInstance*>(self);
    std::uint32_t count = 0;
    if (instance)
    {
        // A null self reports 0.
        count = static_cast<std::uint32_t>(--instance->refCount);
        if (instance->refCount == 0)
        {
            // Registry failures are swallowed so that the instance is still deleted.
            try
            {
                auto& registry = instancesByFactory();
                if (auto it = registry.find(instance->factoryID.toString());
                    it != registry.end() && --it->second <= 0)
                    registry.erase(it);
            }
            catch (...)
            {
            }
            delete instance;
        }
    }
    MyDebugMessage("MyIUnknownRelease", static_cast<Status>(count));
    return count;
}

Status
MyPMRetain(PaneInterface* self) noexcept
{
    // The count is raised without any upper check.
    if (self)
        reinterpret_cast<PaneInterfaceObject*>(self)->refCount++;
    MyDebugMessage("MyPMRetain", kStatusOk);
    return kStatusOk;
}

Status
MyPMRelease(PaneInterface** selfVariable) noexcept
{
    if (selfVariable)
    {
        auto* object = reinterpret_cast<PaneInterfaceObject*>(*selfVariable);
        *selfVariable = nullptr; // the caller's reference is gone, whatever the count
        if (object && --object->refCount == 0)
        {
            delete object;
            // Releasing the last reference of a pane object also frees the plug-in-wide title and
            // bundle.
            MyFreeTitle();
            MyFreeBundle();
        }
    }
    MyDebugMessage("MyPMRelease", kStatusOk);
    return kStatusOk;
}

Status
MyPMGetAPIVersion(PaneInterface*, PMPlugInAPIVersion* version) noexcept
{
    if (version)
        *version = PMPlugInAPIVersion{1, 0, 1, 0};
    MyDebugMessage("MyPMGetAPIVersion", kStatusOk);
    return kStatusOk;
}

Status
MyPrologue(PMPDEContext* context, std::uint32_t* creator, const char** optionKind,
           const char** title, std::uint32_t* maxWidth, std::uint32_t* maxHeight) noexcept
{
    Status st = kStatusPaneNotApplicable;
    try
    {
        // The allocation does not throw: if it fails, a null handle is stored and the status stays
        // kStatusPaneNotApplicable.
        auto* pde = new (std::nothrow) PDEContext();
        if (context)
            *context = reinterpret_cast<PMPDEContext>(pde);
        if (pde)
        {
            pde->paneContext = MyCreateCustomContext();
            if (creator)
                *creator = kPlugInConstants.creator;
            if (optionKind)
                *optionKind = kPlugInConstants.bundleIdentifier;
            if (title)
            {
                // The title pointer points into storage held by MyGetTitle; it lasts until
                // MyFreeTitle runs when the last pane object is released.
                const std::string* t = MyGetTitle();
                *title = t ? t->c_str() : nullptr;
            }
            if (maxWidth)
                *maxWidth = kPlugInConstants.maxWidth;
            if (maxHeight)
                *maxHeight = kPlugInConstants.maxHeight;
            // The handle is stored even when the custom context could not be made; only the status
            // reports that case.
            st = pde->paneContext ? kStatusOk : kStatusPaneNotApplicable;
        }
    }
    catch (...)
    {
        st = kStatusPaneNotApplicable;
    }
    MyDebugMessage("MyPrologue", st);
    return st;
}

// Sync without a debug message of its own.
Status
syncPane(PDEContext* pde, PMPrintSession session, bool reinitialize)
{
    if (!pde)
        return kStatusBadInput;
    // reinitialize reads the ticket into the pane; otherwise the pane is written into the ticket.
    return reinitialize ? MySyncPaneFromTicket(pde->paneContext, session)
                        : MySyncTicketFromPane(pde->paneContext, session);
}

Status
MyInitialize(PMPDEContext context, std::uint32_t* flags, void*, ControlRef parentPane,
             PMPrintSession session) noexcept
{
    Status st = kStatusBadInput;
    try
    {
        if (flags)
            *flags = 0;
        // An unknown context leaves kStatusBadInput.
        if (PDEContext* pde = frameContext(context))
        {
            // The parent pane is kept for the later control embedding and for the handler
            // installed on its window.
            pde->parentPane = parentPane;
            // The printer's address and whether it answers are asked once for
            // all panes of the dialog: its session keeps the answers.
            if (!pde->sharesAnswers)
            {
                // The flag makes a context count only once, even if it is initialized again.
                pde->sharesAnswers = true;
                ++panesSharingAnswers();
            }
            // This runs on every initialize, so the current session's answers are the ones in use.
            printer::useSharedAnswers(host::sessionSharedAnswers(session));
            st = MyInitializeCustomContext(pde->paneContext, session, parentPane);
            // The pane is first filled from the ticket only after custom initialization has
            // succeeded.
            if (st == kStatusOk)
                st = syncPane(pde, session, true);
        }
    }
    catch (...)
    {
        st = kStatusPaneNotApplicable;
    }
    MyDebugMessage("MyInitialize", st);
    return st;
}

Status
MySync(PMPDEContext context, PMPrintSession session, bool reinitialize) noexcept
{
    try
    {
        // Unlike the other entry points, this one writes no debug message.
        return syncPane(frameContext(context), session, reinitialize);
    }
    catch (...)
    {
        return kStatusPaneNotApplicable;
    }
}

Status
MyGetSummary(PMPDEContext context, plist::Value** titles, plist::Value** values) noexcept
{
    Status st = kStatusPaneNotApplicable;
    // The arrays live in unique_ptrs, so a failure or an exception frees them. The caller owns
    // them only on success, and only when both output pointers were given; otherwise they are
    // freed and null is reported.
    std::unique_ptr<plist::Value> t, v;
    try
    {
        if (titles)
            *titles = nullptr;
        if (values)
            *values = nullptr;
        PDEContext* pde = frameContext(context);
        t = std::make_unique<plist::Value>(plist::Value::array());
        v = std::make_unique<plist::Value>(plist::Value::array());
        st = pde ? MyGetSummaryText(pde->paneContext, *t->asArray(), *v->asArray())
                 : kStatusBadInput;
    }
    catch (...)
    {
        st = kStatusPaneNotApplicable;
    }
    // On failure both arrays are released and null is reported.
    if (st == kStatusOk && titles && values)
    {
        *titles = t.release();
        *values = v.release();
    }
    MyDebugMessage("MyGetSummary", st);
    return st;
}

// Build the pane's controls from the interface file, once.
Status
embedControls(PDEContext* pde)
{
    // The interface window is available only during the callback; the custom code moves its
    // controls into the parent pane.
    Status st = MyWithInterfaceWindow([pde](WindowRef window) {
        return MyEmbedCustomControls(pde->paneContext, window, pde->parentPane);
    });
    // The flag is set only on success, so a failed build is tried again at the next open.
    if (st == kStatusOk)
        pde->controlsEmbedded = true;
    return st;
}

Status
MyOpen(PMPDEContext context) noexcept
{
    Status st = kStatusBadInput;
    try
    {
        if (PDEContext* pde = frameContext(context))
        {
            st = kStatusOk;
            // On an open after the first, nothing is rebuilt; only the callbacks are installed
            // again.
            if (!pde->controlsEmbedded)
                st = embedControls(pde);
            // Callbacks are installed only when the controls exist; a failed embed returns its own
            // status.
            if (pde->controlsEmbedded)
                st = MyInstallCallBacks(pde);
        }
    }
    catch (...)
    {
        st = kStatusPaneNotApplicable;
    }
    MyDebugMessage("MyOpen", st);
    return st;
}

Status
MyClose(PMPDEContext context) noexcept
{
    Status st;
    try
    {
        // Only handlers are removed here; the controls stay embedded for the next open. A null
        // context gives kStatusBadInput.
        st = MyRemoveCallBacks(frameContext(context));
    }
    catch (...)
    {
        st = kStatusPaneNotApplicable;
    }
    MyDebugMessage("MyClose", st);
    return st;
}

Status
MyTerminate(PMPDEContext context, Status) noexcept
{
    // The status passed in is ignored.
    Status st = kStatusOk;
    try
    {
        if (PDEContext* pde = frameContext(context))
        {
            // Callbacks are removed before the custom context is released, so no event reaches
            // released data. The removal status is returned, but the context is deleted whatever
            // it says.
            st = MyRemoveCallBacks(pde);
            if (pde->paneContext)
                MyReleaseCustomContext(pde->paneContext);
            pde->paneContext = nullptr;
            // The session may go after its panes: nothing keeps its answers.
            if (pde->sharesAnswers && --panesSharingAnswers() == 0)
                printer::useSharedAnswers(nullptr);
            // The handle the host holds points to freed memory from this point.
            delete pde;
        }
    }
    catch (...)
    {
        st = kStatusPaneNotApplicable;
    }
    MyDebugMessage("MyTerminate", st);
    return st;
}

} // namespace

Status
MyInstallCallBacks(PDEContext* context)
{
    if (!context)
        return kStatusBadInput;
    // An open without a close in between replaces the handler, never stacks it.
    if (context->eventHandler)
    {
        (void)toolkit::removeEventHandler(context->eventHandler);
        context->eventHandler = nullptr;
    }
    context->eventHandlerEntry = sharedEventHandler;
    static const toolkit::EventTypeSpec kTypes[] = {
        {toolkit::kEventClassCommand, toolkit::kEventCommandProcess},
        {toolkit::kEventClassMenu, toolkit::kEventMenuEnableItems},
    };
    toolkit::WindowRef window = toolkit::windowOfControl(context->parentPane);
    // The handler receives the pane context as userData; it handles command processing and menu
    // enabling.
    Status st =
        toolkit::installEventHandler(toolkit::windowEventTarget(window), context->eventHandlerEntry,
                                     kTypes, context->paneContext, &context->eventHandler);
    // If the window handler fails, the custom callbacks are not installed.
    if (st != kStatusOk)
        return st;
    return MyCustomInstallCallbacks(context->paneContext);
}

Status
MyRemoveCallBacks(PDEContext* context)
{
    if (!context)
        return kStatusBadInput;
    if (context->eventHandler)
    {
        Status st = toolkit::removeEventHandler(context->eventHandler);
        // The handler reference is cleared even when removal fails; a failure then skips removing
        // the custom callbacks.
        context->eventHandler = nullptr;
        if (st != kStatusOk)
            return st;
    }
    return MyCustomRemoveCallbacks(context->paneContext);
}

// Unlike MyTerminate, this removes no handlers and leaves the shared-answers count as it is.
void
MyReleaseContext(PDEContext* context)
{
    if (!context)
        return;
    if (context->paneContext)
        MyReleaseCustomContext(context->paneContext);
    delete context;
}

} // namespace norvi::pde

//
// 'MyCFPlugInFactory()' - The one symbol a plug-in exports: make an instance
// for the requested type, or null.
//
extern "C" __attribute__((visibility("default"))) void*
MyCFPlugInFactory(void* /*allocator*/, const norvi::host::UUIDBytes* typeID) noexcept
{
    using namespace norvi;
    using namespace norvi::pde;
    void* result = nullptr;
    try
    {
        std::shared_ptr<const Bundle> bundle = MyGetBundle();
        // The bundle's plug-in types table maps a type UUID string to an array of factory UUID
        // strings; only the first factory listed is used.
        const plist::Value* types = bundle ? bundle->infoValue(kCFPlugInTypes) : nullptr;
        if (types && typeID)
        {
            std::string requested = Uuid::fromBytes(typeID->byte).toString();
            const plist::Array* factories = plist::findArray(types, requested);
            const std::string* first =
                factories && !factories->empty() ? (*factories)[0].asString() : nullptr;
            if (std::optional<Uuid> factory = first ? Uuid::fromString(*first) : std::nullopt)
            {
                // The registry entry is created here, but it is incremented only when an instance
                // is actually made.
                int& registered = instancesByFactory()[factory->toString()];
                if (auto* instance = new (std::nothrow) PlugInInstance{&kInstanceVTbl, 1, *factory})
                {
                    registered++;
                    result = instance;
                }
            }
        }
    }
    catch (...)
    {
        result = nullptr;
    }
    // Only whether an instance was returned is logged.
    MyDebugMessage("Factory", result ? kStatusOk : kStatusUnexpected);
    return result;
}
