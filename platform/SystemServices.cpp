// System services: the process list, shell commands, the URL opener and the help viewer.
#include "platform/SystemServices.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/FileURL.h"
#include "platform/FileUtil.h"
#include "platform/Paths.h"

extern char** environ;

namespace norvi
{

namespace
{

constexpr std::size_t kMaxProcFileBytes = 64 * 1024;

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
    std::string argv0 = cmdline.substr(0, cmdline.find('\0'));
    if (!argv0.empty())
        return argv0.substr(argv0.rfind('/') == std::string::npos ? 0 : argv0.rfind('/') + 1);
    std::string comm = readProcFile(dir + "/comm");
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
        auto [ptr, ec] = std::from_chars(name.data(), name.data() + name.size(), pid);
        if (ec != std::errc() || ptr != name.data() + name.size() || pid <= 0)
            continue;
        std::string n = processName(proc + "/" + std::string(name));
        if (!n.empty())
            out.push_back({pid, std::move(n)});
    }
    ::closedir(d);
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.pid < b.pid; });
    return out;
}

Status
runShellCommand(std::string_view command, int* exitStatus)
{
    std::string shell = paths::path(paths::PathId::Shell);
    std::string cmd(command);
    char* argv[] = {const_cast<char*>(shell.c_str()), const_cast<char*>("-c"),
                    const_cast<char*>(cmd.c_str()), nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, shell.c_str(), nullptr, nullptr, argv, environ) != 0)
        return kStatusFailed;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return kStatusFailed;
    if (exitStatus)
        *exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return kStatusOk;
}

Status
startDetached(const std::vector<std::string>& args, pid_t* pid)
{
    if (args.empty() || args[0].empty())
        return kStatusBadInput;
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return kStatusFailed;
    FileDescriptor readEnd(fds[0]);
    FileDescriptor writeEnd(fds[1]);

    // A child starts the program as a grandchild, reports its pid and exits at
    // once, so nothing is left to reap.  Only async-signal-safe calls run
    // between fork and exec.
    pid_t child = ::fork();
    if (child < 0)
        return kStatusFailed;
    if (child == 0)
    {
        pid_t grandchild = ::fork();
        if (grandchild == 0)
        {
            ::setsid();
            int devnull = ::open("/dev/null", O_RDWR);
            if (devnull >= 0)
            {
                ::dup2(devnull, 0);
                ::dup2(devnull, 1);
            }
            ::execve(argv[0], argv.data(), environ);
            ::_exit(127);
        }
        if (grandchild > 0)
            (void)!::write(fds[1], &grandchild, sizeof grandchild);
        ::_exit(grandchild < 0 ? 1 : 0);
    }
    writeEnd.reset();
    pid_t started = -1;
    ssize_t n;
    do
        n = ::read(readEnd.get(), &started, sizeof started);
    while (n < 0 && errno == EINTR);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR)
    {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        n != static_cast<ssize_t>(sizeof started) || started <= 0)
        return kStatusFailed;
    if (pid)
        *pid = started;
    return kStatusOk;
}

Status
openURL(std::string_view url)
{
    if (url.empty() || std::any_of(url.begin(), url.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
        return kStatusBadInput;
    return startDetached({paths::path(paths::PathId::UrlOpener), std::string(url)});
}

Status
openHelpPage(const Bundle* bundle, std::string_view pagePath, std::string_view anchor)
{
    const std::string* book =
        bundle ? plist::findString(&bundle->info(), kCFBundleHelpBookName) : nullptr;
    if (!book || book->empty())
        return kStatusBadInput;
    std::string page = *book + "/" + std::string(anchor.empty() ? pagePath : "index.html");
    std::optional<std::string> file = bundle->resourcePath(page);
    if (!file)
        return kStatusNotFound;
    std::string url = fileURLFromPath(*file);
    if (!anchor.empty())
        url += "#" + std::string(anchor);
    return openURL(url);
}

} // namespace norvi
