// Frame helpers shared by every plug-in: bundle and title caches, tickets, the queue's PPD,
// diagnostics.
#include "pde-common/PDEUtilities.h"

#include <optional>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

#include "platform/Diagnostics.h"
#include "platform/FileURL.h"
#include "platform/HostVersion.h"
#include "platform/PPDKeywords.h"

namespace norvi::pde
{

namespace
{

constexpr std::size_t kMaxPPDPathBytes = 127; // the path buffer of the queue PPD opening
constexpr std::uint16_t kLocalizedPPDHostVersion = 0x104F; // hosts above this localise PPDs
constexpr const char* kLocalizationBundle = "KiwaCups.plugin";
constexpr const char* kInvokeLocalizedPPD = "InvokeLocalizedPPD";

// A function-local static shared by MyGetBundle, MyFreeBundle and invokeLocalizedPPD through
// MyGetBundle.
std::shared_ptr<const Bundle>&
bundleCache()
{
    static std::shared_ptr<const Bundle> bundle;
    return bundle;
}

// Let the nested localisation bundle rewrite the PPD's texts.  The bundle
// stays loaded for the life of the process.
void
invokeLocalizedPPD(ppd_file_t* ppd)
{
    std::uint16_t version = 0;
    // Localisation is skipped when the host version cannot be read or is not above the threshold.
    if (!hostVersion(version) || version <= kLocalizedPPDHostVersion)
        return;
    std::shared_ptr<const Bundle> own = MyGetBundle();
    std::optional<std::string> folder = own ? own->resourcePath(kLocalizationBundle) : std::nullopt;
    std::shared_ptr<const Bundle> nested = folder ? Bundle::open(*folder) : nullptr;
    std::string object = nested ? nested->executablePath() : std::string();
    // A failure at any step of finding the nested bundle's executable leaves the path empty, and
    // nothing is loaded.
    if (object.empty())
        return;
    // RTLD_NOW resolves every symbol at load time, so unresolved dependencies fail here instead of
    // during the call; RTLD_LOCAL keeps the object's symbols out of the global namespace.
    void* handle = ::dlopen(object.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return;
    using InvokeFunction = void (*)(ppd_file_t*);
    // If the object lacks the entry point, the PPD keeps its own texts.
    if (auto invoke = reinterpret_cast<InvokeFunction>(::dlsym(handle, kInvokeLocalizedPPD)))
        invoke(ppd);
}

} // namespace

// Passing false clears the cache and returns null; passing true builds the title once, from the
// bundle's localisation or from the raw key when there is no bundle. The pointer stays valid until
// the next clear.
const std::string*
localizedTitleCache(bool create)
{
    static std::optional<std::string> title;
    if (!create)
    {
        title.reset();
        return nullptr;
    }
    if (!title)
    {
        std::shared_ptr<const Bundle> bundle = MyGetBundle();
        title =
            bundle ? bundle->localizedString(kPlugInConstants.titleKey) : kPlugInConstants.titleKey;
    }
    return &*title;
}

std::shared_ptr<const Bundle>
MyGetBundle()
{
    std::shared_ptr<const Bundle>& cached = bundleCache();
    if (!cached)
        cached = Bundle::withIdentifier(kPlugInConstants.bundleIdentifier);
    return cached;
}

// The interface file is resolved as the bundle resource with the name plus ".ui"; a missing bundle
// or file gives kStatusNotFound, and otherwise the creation error or the result of use is
// returned.
Status
MyWithInterfaceWindow(const std::function<Status(WindowRef)>& use)
{
    std::shared_ptr<const Bundle> bundle = MyGetBundle();
    if (!bundle)
        return kStatusNotFound;
    std::optional<std::string> file =
        bundle->resourcePath(std::string(kPlugInConstants.interfaceFile) + ".ui");
    if (!file)
        return kStatusNotFound;
    WindowRef window = nullptr;
    Status st = toolkit::createWindowFromFile(*file, kPlugInConstants.interfaceFile, &window);
    if (st != kStatusOk)
        return st;
    // The window goes whatever use does; controls it moved out live on in the pane.
    struct WindowDisposer
    {
        WindowRef w;
        // The destructor runs on every return from use, including an exception.
        ~WindowDisposer() { toolkit::disposeWindow(w); }
    } disposer{window};
    return use(window);
}

void
MyFreeBundle()
{
    // Holders of an earlier pointer keep the bundle alive; the next MyGetBundle looks it up again.
    bundleCache().reset();
}

const std::string*
MyGetTitle()
{
    return MyGetCustomTitle(true);
}

void
MyFreeTitle()
{
    MyGetCustomTitle(false);
}

Status
MyGetTicket(PMPrintSession session, std::string_view ticketName, PMTicketRef* ticket)
{
    *ticket = nullptr;
    plist::Value data;
    if (Status st = host::PMSessionGetDataFromSession(session, ticketName, &data); st != kStatusOk)
        return st;
    std::optional<std::int64_t> reference = data.asInteger();
    // The session stores the ticket as an integer reference; values outside int32 range, such as
    // 2^31, are refused instead of being wrapped.
    if (!reference || *reference < INT32_MIN || *reference > INT32_MAX)
        return kStatusTicketValueUnreadable;
    // Any lookup failure is reported as an unreadable value, not as the lookup's own status.
    if (host::sessionTicketForReference(session, static_cast<std::int32_t>(*reference), ticket) !=
        kStatusOk)
        return kStatusTicketValueUnreadable;
    return kStatusOk;
}

Status
checkQueuePPD(ppd_file_t* ppd)
{
    if (!ppd)
        return kStatusPaneNotApplicable;
    // The pane applies only when the PPD defines one of these two options and names the
    // manufacturer exactly, with case-sensitive matching.
    if (!ppdFindOption(ppd, kNRVImageSmoothing) && !ppdFindOption(ppd, kNRVHasNRaster))
        return kStatusPaneNotApplicable;
    if (!ppd->manufacturer || std::strcmp(ppd->manufacturer, "Norvi") != 0)
        return kStatusPaneNotApplicable;
    return kStatusOk;
}

Status
openQueuePPD(PMPrintSession session, PPDFile* out)
{
    // The output is emptied first, so every failure leaves it holding no PPD.
    out->reset();
    host::PMPrinter printer = nullptr;
    if (Status st = host::PMSessionGetCurrentPrinter(session, &printer); st != kStatusOk)
        return st;
    std::string url;
    if (Status st = host::PMPrinterGetDescriptionURL(printer, host::kPMPPDDescriptionType, &url);
        st != kStatusOk)
        return st;
    std::optional<std::string> path = pathFromFileURL(url);
    // A URL that is not a file URL, or a path longer than 127 bytes, gives kStatusNotFound.
    if (!path || path->size() > kMaxPPDPathBytes)
        return kStatusNotFound;
    PPDFile ppd(ppdOpenFile(path->c_str()));
    if (!ppd)
        return kStatusNotFound;
    // Texts are localised before the caller sees the PPD.
    invokeLocalizedPPD(ppd.get());
    *out = std::move(ppd);
    return kStatusOk;
}

void
MyDebugMessage(const char* label, Status status)
{
    logf(LogLevel::Debug, "%s: %s %d", kPlugInConstants.bundleIdentifier, label ? label : "",
         static_cast<int>(status));
}

void
MyCFShow(const plist::Value* object)
{
    // The XML is built only when debug logging is on.
    if (object && debugLoggingEnabled())
        logText(LogLevel::Debug, plist::toXml(*object));
}

void
fatal(const char* file, unsigned line, const char* expression)
{
    logf(LogLevel::Error, "%s:%u: failed assertion `%s'", file, line, expression);
    // The message is logged before the process aborts.
    std::abort();
}

} // namespace norvi::pde
