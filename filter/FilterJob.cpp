// The filter program: arguments, environment, job options, output routing and exit status.
#include "filter/FilterJob.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <unistd.h>

#include <cups/cups.h>
#include <cups/ppd.h>

#include "faxdata/OptionDecoding.h"
#include "filter/Booklet.h"
#include "filter/FaxHeader.h"
#include "filter/JobCancel.h"
#include "filter/JobMessages.h"
#include "filter/JobOptions.h"
#include "filter/OptionText.h"
#include "filter/Rewriter.h"
#include "platform/CConv.h"
#include "platform/CupsHandles.h"
#include "platform/Diagnostics.h"
#include "platform/FileUtil.h"
#include "platform/HostVersion.h"
#include "platform/Paths.h"

namespace norvi::filter
{

namespace
{

// Messages to the spooler: one line each on standard error.
void
warn(const std::string& text)
{
    logText(LogLevel::Warning, text);
}

void
info(const std::string& text)
{
    logText(LogLevel::Info, text);
}

// A failure that ends the job: the spooler keeps it and shows the reason.
int
failJob(const char* what, int error)
{
    logf(LogLevel::Error, "%s - %s", what, std::strerror(error));
    return 1;
}

// Width and length of a PPD page size, truncated to whole points.
bool
pageSize(ppd_file_t* ppd, const char* name, int& width, int& height)
{
    ppd_size_t* size = ppd ? ppdPageSize(ppd, name) : nullptr;
    if (!size)
        return false;
    width = static_cast<int>(size->width);
    height = static_cast<int>(size->length);
    return true;
}

// A true/false option: "true"/"True" is true; anything but "false"/"False"
// is false too, with a warning, since the user meant something else.
bool
readSwitch(const CupsOptions& opts, const char* name)
{
    const char* value = opts.get(name);
    if (!value || isTrueOption(value))
        return value != nullptr;
    if (std::string_view(value) != "false" && std::string_view(value) != "False")
        warn(std::string(name) + " is neither true nor false; taken as false");
    return false;
}

// A whole number of points or tenths, at least 0: a negative number becomes
// 0, anything else gives the default; both with a warning.  How much the
// sheet has room for is only known once the pages are counted (ImposeBooklet).
unsigned
readNonNegative(const CupsOptions& opts, const char* name, int fallback)
{
    const char* value = opts.get(name);
    if (!value)
        return static_cast<unsigned>(fallback);
    std::optional<int> n = parseInteger(value);
    if (!n)
    {
        warn(std::string(name) + " is not a whole number; using " + std::to_string(fallback));
        return static_cast<unsigned>(fallback);
    }
    if (*n < 0)
    {
        warn(std::string(name) + " " + std::to_string(*n) + " is negative; using 0");
        return 0;
    }
    return static_cast<unsigned>(*n);
}

//
// 'bookletSettings()' - Fill the booklet settings from the job options and the PPD.
//
void
bookletSettings(const CupsOptions& opts, ppd_file_t* ppd, bool modernHost, BookletJob& booklet,
                bool& standardSize)
{
    // On an older host the option's sense is inverted: absent means right-to-left.
    bool rtlOption = readSwitch(opts, kNRVRightToLeft);
    booklet.rightToLeft = modernHost ? rtlOption : !rtlOption;
    booklet.borderStyle = readSwitch(opts, kNRVPrintPageBorders) ? 2 : 0;
    booklet.xMargin = booklet.yMargin = 15;

    booklet.gutter = readNonNegative(opts, kNRVGutter, kDefaultGutter);
    booklet.creep = readNonNegative(opts, kNRVCreep, kDefaultCreep);

    const char* orientation = opts.get(kOrientationOption);
    booklet.rotatePagelet = !(orientation && cAtoi(orientation) == 1);

    // The job media: the named size, or the PPD's default when none is named.
    if (ppd)
        ppdMarkDefaults(ppd);
    const char* media = opts.get(kMediaOption);
    int w = 0, h = 0;
    if (pageSize(ppd, media, w, h))
    {
        booklet.mediaWidth = w;
        booklet.mediaHeight = h;
    }

    // A target size (1-based index into the PPD's sizes) replaces the media.
    // The custom size ("Custom", for *CustomPageSize) has no size of its own; it is never a target.
    const char* target = opts.get(kNRVTargetPaperSize);
    std::optional<int> n = target ? parseInteger(target) : 0;
    int sizes = ppd ? ppd->num_sizes : 0;
    if (!n || *n < 0 || (*n > 0 && (*n > sizes || !std::strcmp(ppd->sizes[*n - 1].name, "Custom"))))
        warn(std::string(kNRVTargetPaperSize) + " is not one of the printer's paper sizes; " +
             "the booklet takes the job's paper size");
    else if (*n > 0)
    {
        media = ppd->sizes[*n - 1].name;
        standardSize = true;
    }

    booklet.sheetWidth = 612;
    booklet.sheetHeight = 792;
    if (pageSize(ppd, media, w, h))
    {
        booklet.sheetWidth = w;
        booklet.sheetHeight = h;
    }
}

// A free-text option's text, decoded, in any of the forms it arrives in.
std::optional<std::string>
readText(const CupsOptions& opts, const char* name, std::string_view param)
{
    const char* value = opts.get(name);
    if (!value)
        return std::nullopt;
    if (value == kBareCustomChoice)
    {
        warn(std::string(name) + " is the bare choice \"" + std::string(kBareCustomChoice) +
             "\" with no text; left out");
        return std::nullopt;
    }
    std::optional<std::string> text = customOptionValue(value, param);
    if (!text)
        return std::nullopt;
    return decodeOptionText(*text);
}

// A password or PIN: exactly kPinDigits digits, else left out with a warning.
std::optional<std::string>
readDigits(const CupsOptions& opts, const char* name, std::string_view param)
{
    std::optional<std::string> read = readText(opts, name, param);
    if (!read)
        return std::nullopt;
    std::string& text = *read;
    if (isDigits(text, kPinDigits))
        return text;
    warn(std::string(name) + " is not " + std::to_string(kPinDigits) + " digits; left out");
    return std::nullopt;
}

// The spooler's job password ("job-password"), for a job whose
// NRVJobPassword gives none.  The printer needs the digits themselves, so a
// password sent encrypted is left out like one that is not four digits.
std::optional<std::string>
readSpoolerJobPassword(const CupsOptions& opts)
{
    const char* value = opts.get(kJobPasswordOption);
    if (!value)
        return std::nullopt;
    const char* encryption = opts.get(kJobPasswordEncryptionOption);
    if (encryption && std::string_view(encryption) != "none")
    {
        warn(std::string(kJobPasswordOption) + " is encrypted; left out");
        return std::nullopt;
    }
    if (isDigits(value, kPinDigits))
        return std::string(value);
    warn(std::string(kJobPasswordOption) + " is not " + std::to_string(kPinDigits) +
         " digits; left out");
    return std::nullopt;
}

//
// 'warnCutJobIdList()' - A print-with list typed with blanks on a command
// line ("-o 'PrintWith=0 12 7'") reaches the filter cut at the first blank:
// the spooler's option parser makes the other ids options of their own,
// named by the number and with no value.  Their order is lost, so they are
// not guessed back into the list; the warning says which ids were dropped
// and how to send the list.
//
void
warnCutJobIdList(const CupsOptions& opts)
{
    std::string dropped;
    for (int i = 0; i < opts.count(); i++)
    {
        const cups_option_t& o = opts.options()[i];
        std::string_view name = o.name ? o.name : "";
        std::string_view value = o.value ? o.value : "";
        if (!name.empty() && (value.empty() || value == "true") &&
            name.find_first_not_of("0123456789") == std::string_view::npos)
            dropped.append(dropped.empty() ? "" : ", ").append(name);
    }
    if (!dropped.empty())
        warn(std::string(kPrintWith) + " was cut at a blank: job numbers " + dropped +
             " left out; separate the job numbers with commas (" + kPrintWith + "=0,12,7)");
}

//
// 'readJobTexts()' - The job name, password, print-with list and PIN as they
// go to the printer (the password from NRVJobPassword, else from the
// spooler's job password); a value that cannot reach it as the user meant it is
// left out with a warning, a job name longer than the printer keeps is cut
// to it, with a warning.  Warns about an unknown job type.
//
void
readJobTexts(const CupsOptions& opts, ppd_file_t* ppd, RewriteJob& job)
{
    if (std::optional<std::string> name = readText(opts, kNRVJobName, kJobNameParam))
    {
        std::string& text = *name;
        std::size_t bytes = text.size();
        if (hasControlCharacters(text))
            warn(std::string(kNRVJobName) + " holds control characters; left out");
        else
        {
            // One byte a character (ISO 8859-1, as the printer takes it).
            if (cutOptionText(text, kMaxOptionTextBytes))
                warn(std::string(kNRVJobName) + " is longer than " +
                     std::to_string(kMaxOptionTextBytes) + " characters (" + std::to_string(bytes) +
                     "); cut to its first " + std::to_string(text.size()));
            job.jobName = std::move(text);
        }
    }
    job.jobPassword = readDigits(opts, kNRVJobPassword, kJobPasswordParam);
    if (!job.jobPassword)
        job.jobPassword = readSpoolerJobPassword(opts);
    job.colorAccess = readDigits(opts, kNRVColorAccess, kColorAccessParam);
    if (const char* list = opts.get(kPrintWith))
    {
        job.printWith = normalizeJobIdList(list);
        if (!job.printWith)
            warn(std::string(kPrintWith) + " is not a list of job numbers; left out");
        warnCutJobIdList(opts);
    }

    // The job types are the PPD's choices (the built-in ones without a PPD).
    if (job.jobType)
    {
        ppd_option_t* types = ppd ? ppdFindOption(ppd, kNRVJobType) : nullptr;
        bool known = types ? ppdFindChoice(types, job.jobType) != nullptr
                           : std::find(std::begin(kJobTypes), std::end(kJobTypes),
                                       std::string_view(job.jobType)) != std::end(kJobTypes);
        if (!known)
            warn(std::string(kNRVJobType) + " is not a job type of this printer");
    }
}

//
// 'needsPassword()' - Job types whose password the person types in the
// dialog: the printer holds such a job until that password is given at its
// panel, so sent without one it can never be released (or would be printed
// in the open).
//
bool
needsPassword(const char* jobType)
{
    if (!jobType)
        return false;
    std::string_view type = jobType;
    return type == kJobTypeSecurePrint || type == kJobTypePersonalSavedPrint;
}

//
// 'takesPassword()' - Job types that carry a password when one is given and
// print without one (proof and saved jobs).
//
bool
takesPassword(const char* jobType)
{
    if (!jobType)
        return false;
    std::string_view type = jobType;
    return type == kJobTypeProofPrint || type == kJobTypeSavedPrint;
}

//
// 'warnFaxHeader()' - A fax job gets its fax header only with the fax options
// and at least one recipient whose number can be dialled; without one the
// printer has nowhere to send it.  With one, a dialling prefix that is not
// dialled as given is named, with the prefix dialled instead.
//
void
warnFaxHeader(const RewriteJob& job)
{
    if (!job.jobType || std::string_view(job.jobType) != kJobTypeFaxPrint)
        return;
    if (faxDestinationCount(job.options) == 0)
        warn(std::string("a ") + std::string(kJobTypeFaxPrint) +
             " job without a fax recipient; the printer gets no number to send it to (name one "
             "with -o FaxRecipientList..a.0..d.FaxNumber..s.=<number>)");
    else if (std::string prefix = dialingPrefixWarning(job.options); !prefix.empty())
        warn(prefix);
}

// Why a booklet job was printed unimposed, in the user's terms.
const char*
notImposedReason(Status reason)
{
    switch (reason)
    {
    case kStatusAlreadyImposed: return "it is imposed already";
    case kStatusBadInput: return "its page structure is incomplete or it is too long";
    default: return "no pages found";
    }
}

// Copy whatever input is left, through the output byte layer.
void
copyRemaining(JobInput& in, JobOutput& out)
{
    while (in.fill())
    {
        out.putBytes(in.data(), in.available());
        in.consume(in.available());
    }
}

int
runFilter(const FilterRequest& request)
{
    // A cancelled job (SIGTERM, SIGINT) or a reader gone away (SIGPIPE)
    // leaves no temporary file and no converter behind.
    if (request.cancelHandlers)
        installCancelHandlers();
    auto pageReport = [&request](unsigned page, unsigned copies) {
        if (request.onPage)
            request.onPage(page, copies);
        else
            reportPage(page, copies);
    };

    // Start-up: host version and the line hash table.
    bool modernHost = isModernHost();
    LineHashTable table = buildLineHashTable();

    // The job: standard input, or the named file.
    FileDescriptor inputFile;
    int inputFd = request.inputFd;
    if (request.inputPath)
    {
        inputFile.reset(::open(request.inputPath, O_RDONLY | O_CLOEXEC | O_NOCTTY));
        if (!inputFile.valid())
        {
            logf(LogLevel::Error, "unable to open print file \"%s\" - %s", request.inputPath,
                 std::strerror(errno));
            return 1;
        }
        inputFd = inputFile.get();
    }

    // PPD (may be missing) and the job options.
    const char* ppdPath = request.ppdPath;
    PPDFile ppd(ppdPath ? ppdOpenFile(ppdPath) : nullptr);
    CupsOptions opts(request.options ? request.options : "");
    plist::Value optionDictionary = faxdata::DecodeOptions(opts.options(), opts.count());

    // What the options decide.
    RewriteJob job;
    job.queueName = request.queueName;
    job.jobId = request.jobId;
    job.userName = request.userName;
    job.title = request.title;
    job.jobType = opts.get(kNRVJobType);
    job.statusMonitorFlag = opts.get(kNRVHasTW);
    readJobTexts(opts, ppd.get(), job);
    job.options = &optionDictionary;
    job.statusMonitorDir = paths::path(paths::PathId::StatusMonitorDir);

    bool isFax = job.jobType && std::string_view(job.jobType) == kJobTypeFaxPrint;
    job.booklet = readSwitch(opts, kNRVEnableBooklet) && !isFax;

    BookletJob booklet;
    if (job.booklet)
    {
        bookletSettings(opts, ppd.get(), modernHost, booklet, job.standardBookletSize);
        job.bookletSheetWidth = booklet.sheetWidth;
        job.bookletSheetHeight = booklet.sheetHeight;
    }

    const char* uri = request.deviceUri;
    bool tbcp = modernHost && uri && std::strstr(uri, "usb://");

    // A job rewritten already (by the filter of a queue that forwarded it
    // here) passes as it is, its pages counted: its settings, accounting and
    // any booklet are in it.
    JobInput in(inputFd);
    std::optional<bool> marked;
    for (std::size_t head = 0;;)
    {
        marked =
            carriesRewrittenMark(std::string_view(reinterpret_cast<const char*>(in.data()), head));
        std::size_t more = marked ? head : in.fillPrefix(head + 1);
        if (marked || more <= head) // decided, or the input ended first
            break;
        head = more;
    }
    if (marked.value_or(false))
    {
        if (job.booklet)
            warn("the job has been rewritten and imposed already by NorviPSFilter; it passes "
                 "unchanged");
        else
            info("the job has been rewritten by NorviPSFilter already; it passes unchanged");
        job.passThrough = true;
        job.booklet = false;
    }
    else
        job.markRewritten = true;

    // A job the printer would hold for a password it cannot be given is not
    // sent (a job rewritten already had its password checked where it was).
    if (!job.passThrough && needsPassword(job.jobType) && !job.jobPassword)
    {
        logf(LogLevel::Error, "a %s job needs a password of %zu digits; the job is not printed",
             job.jobType, kPinDigits);
        return 1;
    }
    if (!job.passThrough && takesPassword(job.jobType) && !job.jobPassword)
        info(std::string("the ") + job.jobType + " job has no password; it prints without one");
    if (!job.passThrough)
        warnFaxHeader(job);

    // Booklets are rewritten into a private temporary file first, so the
    // pages can be reordered; it is removed when the job is done.
    TempFile spool;
    std::optional<RemoveOnCancel> removeSpool; // goes before spool removes the file
    if (job.booklet)
    {
        std::string dir = paths::path(paths::PathId::TempDir);
        if (dir.size() + 32 > PATH_MAX)
        {
            logText(LogLevel::Error, "unable to get tmpnam");
            return 1;
        }
        if (!spool.create(dir, "norvi-booklet-", ".ps"))
        {
            logText(LogLevel::Error, "unable to open output file");
            return 1;
        }
        booklet.path = spool.path();
        if (request.cancelHandlers)
            removeSpool.emplace(spool.path());
    }

    // The streaming pass.  Pages are reported as they pass, except a
    // booklet's, which are reported as sheet sides once imposed.
    if (!job.booklet)
        job.onPage = [&pageReport](unsigned page) { pageReport(page, 1); };
    unsigned copies = 1;
    unsigned pages = 0;
    {
        JobOutput out(job.booklet ? spool.fd() : request.outputFd);
        if (!job.booklet)
            out.start(tbcp);
        Rewriter rewriter(table, job, out);
        rewriter.run(in);
        copyRemaining(in, out);
        if (!job.booklet)
            out.end();
        if (in.error() != 0)
            return failJob("unable to read the print file", in.error());
        if (!out.flush())
            return failJob(job.booklet ? "unable to write the booklet spool file"
                                       : "unable to write the job",
                           out.error());
        copies = rewriter.copies();
        pages = rewriter.pages();
        if (std::string_view line = rewriter.missingJobTypeLine(); !line.empty())
            warn("the job type " + std::string(job.jobType) +
                 " had no place in the document (no \"" + std::string(line) +
                 "\" line); the printer treats it as an ordinary job");
    }
    inputFile.reset();

    // Booklets: impose the spooled job onto standard output.
    if (job.booklet)
    {
        spool.closeDescriptor();
        booklet.onSheet = [&pageReport, copies](unsigned sheet) { pageReport(sheet, copies); };
        JobOutput out(request.outputFd);
        out.start(tbcp);
        BookletOutcome outcome;
        Status status = ImposeBooklet(booklet, out, outcome);
        out.end();
        if (!out.flush())
            return failJob("unable to write the job", out.error());
        if (status != kStatusOk)
            return failJob("unable to read the booklet spool file", EIO);
        // A gutter or creep the sheet had no room for was limited.
        for (const std::string& w : spacingWarnings(booklet, outcome))
            warn(w);
        if (outcome.imposed)
            info("Booklet of " + std::to_string(outcome.pages) + " pages on " +
                 std::to_string(outcome.sheets) + " sheets");
        else
        {
            warn(std::string("this job cannot be imposed as a booklet (") +
                 notImposedReason(outcome.reason) + "); its pages print as they are");
            for (unsigned page = 1; page <= pages; page++)
                pageReport(page, copies);
        }
    }
    return 0;
}

} // namespace

int
RunNorviFilter(const FilterRequest& request) noexcept
{
    try
    {
        return runFilter(request);
    }
    catch (const std::bad_alloc&)
    {
        logText(LogLevel::Error, "out of memory");
    }
    catch (...)
    {
        logText(LogLevel::Error, "unexpected failure");
    }
    return 1;
}

int
NorviPSFilterMain(int argc, char* argv[]) noexcept
{
    if (argc != 6 && argc != 7)
    {
        std::fprintf(stderr, "Usage: %s job-id user title copies options [file]\n",
                     argc > 0 && argv[0] ? argv[0] : "NorviPSFilter");
        return 1;
    }
    // Filling the request allocates nothing; the run traps what it throws.
    FilterRequest request;
    request.queueName = argv[0];
    request.jobId = argv[1];
    request.userName = argv[2];
    request.title = argv[3];
    request.options = argv[5];
    request.inputPath = argc == 7 ? argv[6] : nullptr;
    request.ppdPath = std::getenv("PPD");
    request.deviceUri = std::getenv("DEVICE_URI");
    return RunNorviFilter(request);
}

} // namespace norvi::filter
