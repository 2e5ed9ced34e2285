// Loading plug-in bundles and driving their panes through the pane interface.
#include "host/PlugInHost.h"

#include <algorithm>
#include <dirent.h>
#include <dlfcn.h>
#include <link.h>
#include <set>
#include <string>

#include "platform/Uuid.h"

namespace norvi::host
{

namespace
{

// The names of the shared objects mapped into this process now.
std::set<std::string>
loadedObjects()
{
    std::set<std::string> names;
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            // Nameless entries are skipped because the loop in keepLibrariesLoadedSince reopens
            // each object by its name.
            if (info->dlpi_name && info->dlpi_name[0])
                static_cast<std::set<std::string>*>(data)->insert(info->dlpi_name);
            // Returning zero makes dl_iterate_phdr go on to the next object, so every mapped
            // object is visited.
            return 0;
        },
        &names);
    return names;
}

//
// 'keepLibrariesLoadedSince()' - Mark the libraries a plug-in brought in
// (every object mapped since before, the plug-in itself excepted) to stay
// for the life of the process.  The plug-in unloads with its handle; the
// system libraries it needed (cairo, pixman, TLS) keep process-wide state
// from their first use that unloading them would strand, and Qt may still
// refer to them.  Qt keeps the libraries of its own plug-ins the same way.
//
void
keepLibrariesLoadedSince(const std::set<std::string>& before, const std::string& plugIn)
{
    for (const std::string& name : loadedObjects())
    {
        if (name == plugIn || before.count(name))
            continue;
        // RTLD_NOLOAD only returns a handle for an object that is already mapped and loads
        // nothing. RTLD_NODELETE pins that object for the life of the process. The dlclose drops
        // the extra reference just taken, so reference counts stay where they were.
        if (void* handle = ::dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE))
            ::dlclose(handle);
    }
}

} // namespace

UUIDBytes
uuidBytes(std::string_view text)
{
    UUIDBytes b{};
    // When the text does not parse, the value-initialised bytes are returned unchanged.
    if (std::optional<Uuid> u = Uuid::fromString(text))
        u->copyTo(b.byte);
    return b;
}

std::vector<std::string>
plugInBundles(const std::string& folder)
{
    std::vector<std::string> out;
    if (DIR* d = ::opendir(folder.c_str()))
    {
        while (const dirent* e = ::readdir(d))
        {
            std::string name = e->d_name;
            // The name must be longer than the suffix, so an entry called exactly ".plugin" is not
            // taken.
            if (name.size() > 7 && name.compare(name.size() - 7, 7, ".plugin") == 0)
                out.push_back(folder + "/" + name);
        }
        ::closedir(d);
    }
    // readdir returns entries in no fixed order, so the paths are sorted to make the load order
    // repeatable.
    std::sort(out.begin(), out.end());
    return out;
}

std::unique_ptr<LoadedPlugIn>
LoadedPlugIn::load(const std::string& folder, std::string& error)
{
    // The constructor is private, so std::make_unique cannot reach it here.
    std::unique_ptr<LoadedPlugIn> p(new LoadedPlugIn());
    p->bundle_ = Bundle::open(folder);
    if (!p->bundle_)
    {
        error = folder + ": no readable Info.plist";
        return nullptr;
    }
    const plist::Value* types = p->bundle_->infoValue(kCFPlugInTypes);
    const plist::Array* factories = plist::findArray(types, kPDEPlugInTypeUUID);
    // Only the first UUID listed under the pane type is used. A missing key, an empty array or a
    // non-string entry leaves factoryID null.
    const std::string* factoryID =
        factories && !factories->empty() ? (*factories)[0].asString() : nullptr;
    const std::string* function =
        factoryID ? plist::findString(p->bundle_->infoValue(kCFPlugInFactories), *factoryID)
                  : nullptr;
    if (!function)
    {
        error = folder + ": no factory for the pane type";
        return nullptr;
    }
    std::string object = p->bundle_->executablePath();
    // The snapshot is taken before dlopen, so the later comparison sees exactly the objects this
    // load mapped.
    std::set<std::string> before = loadedObjects();
    // RTLD_NOW makes unresolved symbols fail here rather than during a later pane call. RTLD_LOCAL
    // keeps the plug-in's symbols out of global lookup.
    p->library_ = object.empty() ? nullptr : ::dlopen(object.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (p->library_)
        keepLibrariesLoadedSince(before, object);
    // Every early return destroys p, and the destructor releases whatever was already set up.
    if (!p->library_)
    {
        const char* why = ::dlerror();
        error = folder + ": " + (why ? why : "no executable");
        return nullptr;
    }
    auto factory = reinterpret_cast<PlugInFactoryFunction>(::dlsym(p->library_, function->c_str()));
    if (!factory)
    {
        error = folder + ": no function " + *function;
        return nullptr;
    }
    UUIDBytes type = uuidBytes(kPDEPlugInTypeUUID);
    p->instance_ = factory(nullptr, &type);
    if (!p->instance_)
    {
        error = folder + ": the factory made no instance";
        return nullptr;
    }
    // The instance's first word points to its function table, and QueryInterface and Release are
    // called through it.
    auto* base = *static_cast<IUnknownVTbl**>(p->instance_);
    void* pane = nullptr;
    if (base->QueryInterface(p->instance_, uuidBytes(kPDEPaneInterfaceUUID), &pane) != kStatusOk ||
        !pane)
    {
        error = folder + ": no pane interface";
        return nullptr;
    }
    p->pane_ = static_cast<PaneInterface*>(pane);
    return p;
}

LoadedPlugIn::~LoadedPlugIn()
{
    // Terminate runs first and dlclose runs last, because every call before it executes code
    // inside the shared object.
    if (context_)
        (void)terminate();
    // The pane's Release is given the address of the stored pointer, while the instance's Release
    // gets the pointer itself.
    if (pane_)
        (void)pane_->vtbl->Release(&pane_);
    if (instance_)
        (*static_cast<IUnknownVTbl**>(instance_))->Release(instance_);
    if (library_)
        ::dlclose(library_);
}

Status
LoadedPlugIn::prologue()
{
    const char* kind = nullptr;
    const char* paneTitle = nullptr;
    // Prologue fills context_, which every later call passes back, and writes creator, maxWidth
    // and maxHeight directly into the public fields.
    Status st =
        pane_->vtbl->Prologue(&context_, &creator, &kind, &paneTitle, &maxWidth, &maxHeight);
    optionKind = kind ? kind : "";
    title = paneTitle ? paneTitle : "";
    // This flag is set whether or not Prologue succeeded.
    prologueDone_ = true;
    return st;
}

Status
LoadedPlugIn::initialize(toolkit::ControlRef parentPane, PMPrintSession session)
{
    std::uint32_t flags = 0;
    // The returned flags are not kept; applies records only whether Initialize returned kStatusOk.
    Status st = pane_->vtbl->Initialize(context_, &flags, nullptr, parentPane, session);
    applies = st == kStatusOk;
    return st;
}

Status
LoadedPlugIn::syncPaneFromTicket(PMPrintSession session)
{
    return pane_->vtbl->Sync(context_, session, true);
}

Status
LoadedPlugIn::syncTicketFromPane(PMPrintSession session)
{
    return pane_->vtbl->Sync(context_, session, false);
}

Status
LoadedPlugIn::summary(plist::Array& titles, plist::Array& values)
{
    plist::Value* t = nullptr;
    plist::Value* v = nullptr;
    Status st = pane_->vtbl->GetSummaryText(context_, &t, &v);
    // These take ownership of whatever the plug-in returned, so both values are freed on every
    // path. Both outputs stay empty unless both values are arrays.
    std::unique_ptr<plist::Value> ownTitles(t), ownValues(v);
    titles.clear();
    values.clear();
    if (st == kStatusOk && t && v && t->asArray() && v->asArray())
    {
        titles = std::move(*t->asArray());
        values = std::move(*v->asArray());
    }
    return st;
}

Status
LoadedPlugIn::open()
{
    Status st = pane_->vtbl->Open(context_);
    isOpen = st == kStatusOk;
    return st;
}

Status
LoadedPlugIn::close()
{
    // isOpen is cleared before Close is called, so it stays false even if Close fails.
    isOpen = false;
    return pane_->vtbl->Close(context_);
}

Status
LoadedPlugIn::terminate()
{
    Status st = pane_->vtbl->Terminate(context_, kStatusOk);
    // Clearing context_ stops the destructor from terminating the pane a second time.
    context_ = nullptr;
    isOpen = false;
    return st;
}

} // namespace norvi::host
