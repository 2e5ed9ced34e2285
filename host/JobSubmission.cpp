// Print time: the ticket becomes job options and the job goes to CUPS or through the filter to a
// file.
#include "host/JobSubmission.h"

#include <cups/cups.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "host/PrintSystem.h"
#include "platform/FileUtil.h"
#include "platform/Paths.h"

extern char** environ;

namespace norvi::host
{

namespace
{

constexpr std::size_t kLineChunk = 8192; // lines longer than this pass through in pieces

struct FreeDeleter
{
    void
    operator()(char* p) const
    {
        std::free(p);
    }
};

struct PPDCloser
{
    void
    operator()(ppd_file_t* p) const
    {
        ppdClose(p);
    }
};

struct FileCloser
{
    void
    operator()(std::FILE* f) const
    {
        std::fclose(f);
    }
};

bool
startsWith(const char* line, const char* prefix)
{
    return std::strncmp(line, prefix, std::strlen(prefix)) == 0;
}

// The code of the choices of one section, or empty.
std::string
sectionCode(ppd_file_t* ppd, ppd_section_t section)
{
    std::unique_ptr<char, FreeDeleter> code(ppdEmitString(ppd, section, 0.0));
    return code ? std::string(code.get()) : std::string();
}

bool
writeText(std::FILE* out, const std::string& text)
{
    return text.empty() || std::fwrite(text.data(), 1, text.size(), out) == text.size();
}

// Wait for a child at most timeoutSeconds; a child still running then is killed.
bool
waitBounded(pid_t pid, int timeoutSeconds, int& status)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    for (;;)
    {
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return true;
        if (r < 0 && errno != EINTR)
            return false;
        if (std::chrono::steady_clock::now() >= deadline)
        {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace

void
markTicketChoices(ppd_file_t* ppd, const plist::Value& printSettings)
{
    ppdMarkDefaults(ppd);
    if (const plist::Dictionary* choices = plist::findDictionary(&printSettings, kPPDDictKey))
        for (const auto& [keyword, value] : *choices)
            if (const std::string* choice = value.asString())
                ppdMarkOption(ppd, keyword.c_str(), choice->c_str());
}

Status
insertFeatureCode(ppd_file_t* ppd, std::FILE* in, std::FILE* out)
{
    std::string prolog = sectionCode(ppd, PPD_ORDER_PROLOG);
    std::string setup = sectionCode(ppd, PPD_ORDER_DOCUMENT) + sectionCode(ppd, PPD_ORDER_ANY);
    bool prologDone = false, setupDone = false, atLineStart = true;
    char buf[kLineChunk];

    while (std::fgets(buf, sizeof buf, in))
    {
        std::size_t n = std::strlen(buf);
        bool lineStart = atLineStart;
        atLineStart = n > 0 && buf[n - 1] == '\n';
        if (lineStart)
        {
            if (!prologDone && startsWith(buf, "%%EndProlog"))
            {
                prologDone = writeText(out, prolog);
            }
            else if (!setupDone && (startsWith(buf, "%%Page:") || startsWith(buf, "%%Trailer")))
            {
                // No setup section before the first page: add one.
                if (!prologDone && !writeText(out, prolog))
                    return kStatusIoError;
                if (!writeText(out, "%%BeginSetup\n" + setup + "%%EndSetup\n"))
                    return kStatusIoError;
                prologDone = setupDone = true;
            }
            else if (!setupDone && startsWith(buf, "%%BeginSetup"))
            {
                if (std::fwrite(buf, 1, n, out) != n)
                    return kStatusIoError;
                // The rest of a long comment line goes first.
                while (!atLineStart && std::fgets(buf, sizeof buf, in))
                {
                    n = std::strlen(buf);
                    atLineStart = n > 0 && buf[n - 1] == '\n';
                    if (std::fwrite(buf, 1, n, out) != n)
                        return kStatusIoError;
                }
                if (!atLineStart && std::fputc('\n', out) == EOF)
                    return kStatusIoError;
                atLineStart = true;
                if (!prologDone && !writeText(out, prolog))
                    return kStatusIoError;
                if (!writeText(out, setup))
                    return kStatusIoError;
                prologDone = setupDone = true;
                continue;
            }
        }
        if (std::fwrite(buf, 1, n, out) != n)
            return kStatusIoError;
    }
    if (std::ferror(in))
        return kStatusIoError;
    if (!setupDone)
    {
        if (!atLineStart && std::fputc('\n', out) == EOF)
            return kStatusIoError;
        if ((!prologDone && !writeText(out, prolog)) ||
            !writeText(out, "%%BeginSetup\n" + setup + "%%EndSetup\n"))
            return kStatusIoError;
    }
    return std::fflush(out) == 0 ? kStatusOk : kStatusIoError;
}

Status
printToFile(const PrinterSpec& printer, const plist::Value& printSettings, const JobRequest& job,
            const std::string& outputFile, JobResult& result, std::string& error)
{
    result.flattened = flattenPrintSettings(printSettings);
    result.optionString = formatOptionString(result.flattened.options);

    // The job with the feature code of the marked choices, in a temporary file.
    std::unique_ptr<ppd_file_t, PPDCloser> ppd(ppdOpenFile(printer.ppdPath.c_str()));
    if (!ppd)
    {
        error = "cannot open the PPD " + printer.ppdPath;
        return kStatusNotFound;
    }
    markTicketChoices(ppd.get(), printSettings);
    std::unique_ptr<std::FILE, FileCloser> in(std::fopen(job.document.c_str(), "rb"));
    if (!in)
    {
        error = "cannot open the document " + job.document + ": " + std::strerror(errno);
        return kStatusNotFound;
    }
    TempFile featured;
    if (!featured.create(paths::path(paths::PathId::TempDir), "norvi-job-", ".ps"))
    {
        error = std::string("cannot make a temporary file: ") + std::strerror(errno);
        return kStatusIoError;
    }
    {
        std::unique_ptr<std::FILE, FileCloser> out(::fdopen(::dup(featured.fd()), "wb"));
        if (!out || insertFeatureCode(ppd.get(), in.get(), out.get()) != kStatusOk)
        {
            error = "cannot write the job with its feature code";
            return kStatusIoError;
        }
    }

    // The filter as the spooler starts it: queue, job id, user, title, copies, options, file.
    FileDescriptor output(
        ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!output.valid())
    {
        error = "cannot write " + outputFile + ": " + std::strerror(errno);
        return kStatusIoError;
    }
    std::string filter = paths::path(paths::PathId::NorviFilter);
    std::vector<std::string> args = {
        printer.name, "1", job.user, job.title, "1", result.optionString, featured.path()};
    std::vector<std::string> env = {"PPD=" + printer.ppdPath, "DEVICE_URI=" + printer.deviceURI};
    for (char** e = environ; *e; e++)
        if (!startsWith(*e, "PPD=") && !startsWith(*e, "DEVICE_URI="))
            env.emplace_back(*e);
    std::vector<char*> argv, envp;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output.get(), STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    int rc = ::posix_spawn(&pid, filter.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
    {
        error = "cannot run " + filter + ": " + std::strerror(rc);
        return kStatusFailed;
    }
    int status = 0;
    if (!waitBounded(pid, kFilterTimeoutSeconds, status))
    {
        error = filter + " did not finish in time";
        return kStatusFailed;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    {
        error = filter + " failed (status " +
                std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")";
        return kStatusFailed;
    }
    return kStatusOk;
}

Status
printToQueue(const PrinterSpec& printer, const plist::Value& printSettings, const JobRequest& job,
             JobResult& result, std::string& error)
{
    result.flattened = flattenPrintSettings(printSettings);
    result.optionString = formatOptionString(result.flattened.options);
    CupsOptions options(result.flattened.options);
    result.jobID = cupsPrintFile2(CUPS_HTTP_DEFAULT, printer.name.c_str(), job.document.c_str(),
                                  job.title.c_str(), options.count(), options.options());
    if (result.jobID <= 0)
    {
        error = std::string("CUPS refused the job: ") + cupsLastErrorString();
        return kStatusFailed;
    }
    return kStatusOk;
}

} // namespace norvi::host
