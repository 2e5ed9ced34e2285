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
#include <unistd.h>
#include <vector>

#include "host/PrintSystem.h"
#include "platform/CConv.h"
#include "platform/ChildProcess.h"
#include "platform/CupsHandles.h"
#include "platform/FileUtil.h"
#include "platform/PPDKeywords.h"
#include "platform/Paths.h"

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
    PPDFile ppd(ppdOpenFile(printer.ppdPath.c_str()));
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
    ChildSpec spec;
    spec.program = filter;
    spec.arguments = {printer.name,   "1", job.user, job.title, "1", result.optionString,
                      featured.path()};
    spec.environment =
        environmentWith({"PPD=" + printer.ppdPath, "DEVICE_URI=" + printer.deviceURI});
    spec.descriptors = {{STDOUT_FILENO, output.get()}, {STDIN_FILENO, -1, "/dev/null", O_RDONLY}};
    ChildProcess child;
    if (child.start(spec) != kStatusOk)
    {
        error = "cannot run " + filter + ": " + std::strerror(errno);
        return kStatusFailed;
    }
    ChildExit how;
    if (child.waitFor(std::chrono::seconds(kFilterTimeoutSeconds), &how) != kStatusOk ||
        how.kind == ChildExit::Kind::kTimedOut)
    {
        error = filter + " did not finish in time";
        return kStatusFailed;
    }
    if (!how.succeeded())
    {
        error = filter + " failed (status " +
                std::to_string(how.kind == ChildExit::Kind::kExited ? how.code : -1) + ")";
        return kStatusFailed;
    }
    return kStatusOk;
}

namespace
{

//
// 'passwordForSpooler()' - For a queue whose PPD declares the spooler's job
// password, send a four-digit NRVJobPassword as the spooler's job-password
// instead: the spooler keeps that from other users, where a job option is
// shown to anyone who asks for the job's attributes.  The filter reads both.
//
void
passwordForSpooler(const std::string& ppdPath, std::vector<JobOption>& options)
{
    PPDFile ppd(ppdPath.empty() ? nullptr : ppdOpenFile(ppdPath.c_str()));
    if (!ppd || !ppdFindAttr(ppd.get(), kCupsJobPassword, nullptr))
        return;
    for (JobOption& option : options)
    {
        if (option.name == kNRVJobPassword && isDigits(option.value, kPinDigits))
        {
            option.name = kJobPasswordOption;
            return;
        }
    }
}

} // namespace

Status
printToQueue(const PrinterSpec& printer, const plist::Value& printSettings, const JobRequest& job,
             JobResult& result, std::string& error)
{
    result.flattened = flattenPrintSettings(printSettings);
    // A queue that forwards to a print server's queue (whose PPD the panes ran on) has no
    // spooler job password of its own to pass on: the password goes as the job option.
    if (printer.ppdSource.empty())
        passwordForSpooler(printer.ppdPath, result.flattened.options);
    result.optionString = formatOptionString(result.flattened.options);
    CupsOptions options = toCupsOptions(result.flattened.options);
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
