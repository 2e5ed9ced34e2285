// The cover page renderer as a loadable module, loaded on first use.
#include "filter/CoverRenderer.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

#include "platform/Paths.h"

namespace norvi::filter
{

namespace
{

CoverRenderEntry
loadEntry()
{
    for (const std::string& candidate : coverRendererCandidates())
    {
        // The handle stays open for the life of the process.
        void* handle = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            continue;
        if (void* entry = ::dlsym(handle, kCoverRendererEntry))
            return reinterpret_cast<CoverRenderEntry>(entry);
        ::dlclose(handle);
    }
    return nullptr;
}

} // namespace

std::vector<std::string>
coverRendererCandidates()
{
    std::vector<std::string> candidates = {paths::path(paths::PathId::ModuleDir) + "/" +
                                           kCoverRendererModule};
    if (std::string folder = paths::programFolder(); !folder.empty())
        candidates.push_back(folder + "/../lib/norvi/" + kCoverRendererModule);
    return candidates;
}

Status
renderCoverPdf(const CoverRenderRequest& request)
{
    static const CoverRenderEntry entry = loadEntry();
    if (!entry)
        return kStatusNotFound;
    return entry(&request);
}

} // namespace norvi::filter
