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

// The folder of the running program, from /proc; empty when unknown.
std::string
programFolder()
{
    char exe[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    if (n <= 0)
        return {};
    std::string path(exe, static_cast<std::size_t>(n));
    std::string::size_type slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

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
    std::vector<std::string> paths = {paths::path(paths::PathId::ModuleDir) + "/" +
                                      kCoverRendererModule};
    if (std::string folder = programFolder(); !folder.empty())
        paths.push_back(folder + "/../lib/norvi/" + kCoverRendererModule);
    return paths;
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
