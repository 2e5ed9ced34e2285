// System services: the process list, shell commands, the URL opener and the help viewer.
#include "platform/SystemServices.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/ChildProcess.h"
#include "platform/FileURL.h"
#include "platform/FileUtil.h"
#include "platform/Paths.h"

namespace norvi
{

namespace
{

// The read loop is checked before each 4096-byte read, so a result can pass this limit by up to
// one buffer.
constexpr std::size_t kMaxProcFileBytes = 64 * 1024;

// An unopenable file, such as one of a process that has just ended, gives an empty string.
std::string
readProcFile(const std::string& path)
{
    // /proc files report a size of 0, so read them with plain read().
    std::string out;
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        return out;
    char buf[4096];
    while (out.size() < kMaxProcFileBytes)
    {
        ssize_t n = ::read(fd.get(), buf, sizeof buf);
        // An interrupted read is retried; any other error, like end of file, ends the read with
        // what was gathered.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

std::string
processName(const std::string& dir)
{
    std::string cmdline = readProcFile(dir + "/cmdline");
    // Arguments in cmdline are NUL-separated, so argv[0] runs to the first NUL and "/usr/bin/foo"
    // yields "foo"; an empty cmdline (kernel threads have one) falls back to comm.
    std::string argv0 = cmdline.substr(0, cmdline.find('\0'));
    if (!argv0.empty())
        return argv0.substr(argv0.rfind('/') == std::string::npos ? 0 : argv0.rfind('/') + 1);
    std::string comm = readProcFile(dir + "/comm");
    // The comm file ends with a newline, which is trimmed.
    while (!comm.empty() && comm.back() == '\n')
        comm.pop_back();
    return comm;
}

} // namespace

std::vector<ProcessInfo>
listProcesses()
{
    std::vector<ProcessInfo> out;
    std::string proc = paths::path(paths::PathId::ProcDir);
    DIR* d = ::opendir(proc.c_str());
    if (!d)
        return out;
    while (const dirent* e = ::readdir(d))
    {
        std::string_view name = e->d_name;
        pid_t pid = 0;
        // Only names made wholly of digits with a positive value are processes; entries such as
        // "self" or "sys" are skipped.
        auto [ptr, ec] = std::from_chars(name.data(), name.data() + name.size(), pid);
        if (ec != std::errc() || ptr != name.data() + name.size() || pid <= 0)
            continue;
        std::string n = processName(proc + "/" + std::string(name));
        // A process that ends while being read yields an empty name and is left out.
        if (!n.empty())
            out.push_back({pid, std::move(n)});
    }
    ::closedir(d);
    // readdir returns entries in no particular order, so the list is sorted by pid.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.pid < b.pid; });
    return out;
}

Status
runShellCommand(std::string_view command, int* exitStatus)
{
    std::string shell = paths::path(paths::PathId::Shell);
    ChildProcess child;
    // The command goes as one argument after "-c", so the shell does its own parsing; a child that
    // cannot be started gives kStatusFailed.
    if (child.start({shell, {shell, "-c", std::string(command)}, std::nullopt, {}}) != kStatusOk)
        return kStatusFailed;
    ChildExit how;
    if (child.waitForExit(&how) != kStatusOk || how.kind == ChildExit::Kind::kStatusLost)
        return kStatusFailed;
    if (exitStatus)
        *exitStatus = how.kind == ChildExit::Kind::kExited ? how.code : 128 + how.code;
    return kStatusOk;
}

Status
openURL(std::string_view url)
{
    // Bytes below 0x20 are refused so that no line break or other control byte reaches the
    // opener's argument.
    if (url.empty() || std::any_of(url.begin(), url.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
        return kStatusBadInput;
    std::string opener = paths::path(paths::PathId::UrlOpener);
    // The opener is started and not waited for, so its status only tells whether it could be
    // started.
    return startDetached({opener, {opener, std::string(url)}, std::nullopt, {}});
}

Status
openHelpPage(const Bundle* bundle, std::string_view pagePath, std::string_view anchor)
{
    // A null bundle is treated like one without a help book name.
    const std::string* book =
        bundle ? plist::findString(&bundle->info(), kCFBundleHelpBookName) : nullptr;
    if (!book || book->empty())
        return kStatusBadInput;
    // With an anchor, pagePath is ignored: book "Help" and anchor "setup" open
    // "Help/index.html#setup".
    std::string page = *book + "/" + std::string(anchor.empty() ? pagePath : "index.html");
    std::optional<std::string> file = bundle->resourcePath(page);
    // resourcePath gives nothing when the page is not among the bundle's resources.
    if (!file)
        return kStatusNotFound;
    std::string url = fileURLFromPath(*file);
    if (!anchor.empty())
        url += "#" + std::string(anchor);
    return openURL(url);
}

} // namespace norvi
