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
#include <string>
#include <unistd.h>

#include <cups/cups.h>
#include <cups/ppd.h>

#include "faxdata/OptionDecoding.h"
#include "filter/Booklet.h"
#include "filter/JobOptions.h"
#include "filter/Rewriter.h"
#include "platform/CConv.h"
#include "platform/Diagnostics.h"
#include "platform/FileUtil.h"
#include "platform/HostVersion.h"
#include "platform/Paths.h"

namespace norvi::filter
{

namespace
{

struct PpdClose
{
    void
    operator()(ppd_file_t* ppd) const
    {
        ppdClose(ppd);
    }
};
using PpdHandle = std::unique_ptr<ppd_file_t, PpdClose>;

//
// 'CupsOptions' - An option list from cupsParseOptions, freed once.
//
class CupsOptions
{
  public:
    explicit CupsOptions(const char* text) { count_ = cupsParseOptions(text, 0, &options_); }
    CupsOptions(const CupsOptions&) = delete;
    CupsOptions& operator=(const CupsOptions&) = delete;
    ~CupsOptions() { cupsFreeOptions(count_, options_); }

    const char*
    get(const char* name) const
    {
        return cupsGetOption(name, count_, options_);
    }
    int
    count() const
    {
        return count_;
    }
    const cups_option_t*
    options() const
    {
        return options_;
    }

  private:
    int count_ = 0;
    cups_option_t* options_ = nullptr;
};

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

//
// 'bookletSettings()' - Fill the booklet settings from the job options and the PPD.
//
void
bookletSettings(const CupsOptions& opts, ppd_file_t* ppd, bool modernHost, BookletJob& booklet,
                bool& standardSize)
{
    // On an older host the option's sense is inverted: absent means right-to-left.
    bool rtlOption = isTrueOption(opts.get(kNRVRightToLeft));
    booklet.rightToLeft = modernHost ? rtlOption : !rtlOption;
    booklet.borderStyle = isTrueOption(opts.get(kNRVPrintPageBorders)) ? 2 : 0;
    booklet.xMargin = booklet.yMargin = 15;

    const char* gutter = opts.get(kNRVGutter);
    const char* creep = opts.get(kNRVCreep);
    booklet.gutter = static_cast<unsigned>(gutter ? cAtoi(gutter) : kDefaultGutter);
    booklet.creep = static_cast<unsigned>(creep ? cAtoi(creep) : kDefaultCreep);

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
    const char* target = opts.get(kNRVTargetPaperSize);
    int n = target ? cAtoi(target) : 0;
    if (ppd && n > 0 && n < ppd->num_sizes)
    {
        media = ppd->sizes[n - 1].name;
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
runFilter(int argc, char* argv[])
{
    if (argc != 6 && argc != 7)
    {
        std::fprintf(stderr, "Usage: %s job-id user title copies options [file]\n",
                     argc > 0 && argv[0] ? argv[0] : "NorviPSFilter");
        return 1;
    }

    // Start-up: host version and the line hash table.
    bool modernHost = isModernHost();
    LineHashTable table = buildLineHashTable();

    // The job: standard input, or the named file.
    FileDescriptor inputFile;
    int inputFd = 0;
    if (argc == 7)
    {
        inputFile.reset(::open(argv[6], O_RDONLY | O_CLOEXEC | O_NOCTTY));
        if (!inputFile.valid())
        {
            logf(LogLevel::Error, "unable to open print file \"%s\" - %s", argv[6],
                 std::strerror(errno));
            return 1;
        }
        inputFd = inputFile.get();
    }

    // PPD (may be missing) and the job options.
    const char* ppdPath = std::getenv("PPD");
    PpdHandle ppd(ppdPath ? ppdOpenFile(ppdPath) : nullptr);
    CupsOptions opts(argv[5]);
    plist::Value optionDictionary = faxdata::DecodeOptions(opts.options(), opts.count());

    // What the options decide.
    RewriteJob job;
    job.queueName = argv[0];
    job.jobId = argv[1];
    job.userName = argv[2];
    job.title = argv[3];
    job.jobType = opts.get(kNRVJobType);
    job.statusMonitorFlag = opts.get(kNRVHasTW);
    job.jobName = opts.get(kNRVJobName);
    job.jobPassword = opts.get(kNRVJobPassword);
    job.printWith = opts.get(kPrintWith);
    job.colorAccess = opts.get(kNRVColorAccess);
    job.options = &optionDictionary;
    job.statusMonitorDir = paths::path(paths::PathId::StatusMonitorDir);

    bool isFax = job.jobType && std::string_view(job.jobType) == kJobTypeFaxPrint;
    job.booklet = isTrueOption(opts.get(kNRVEnableBooklet)) && !isFax;

    BookletJob booklet;
    if (job.booklet)
    {
        bookletSettings(opts, ppd.get(), modernHost, booklet, job.standardBookletSize);
        job.bookletSheetWidth = booklet.sheetWidth;
        job.bookletSheetHeight = booklet.sheetHeight;
    }

    const char* uri = std::getenv("DEVICE_URI");
    bool tbcp = modernHost && uri && std::strstr(uri, "usb://");

    // Booklets are rewritten into a private temporary file first, so the
    // pages can be reordered; it is removed when the job is done.
    TempFile spool;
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
    }

    // The streaming pass.
    {
        JobOutput out(job.booklet ? spool.fd() : STDOUT_FILENO);
        if (!job.booklet)
            out.start(tbcp);
        JobInput in(inputFd);
        Rewriter rewriter(table, job, out);
        rewriter.run(in);
        copyRemaining(in, out);
        if (!job.booklet)
            out.end();
    }
    inputFile.reset();

    // Booklets: impose the spooled job onto standard output.
    if (job.booklet)
    {
        spool.closeDescriptor();
        JobOutput out(STDOUT_FILENO);
        out.start(tbcp);
        (void)ImposeBooklet(booklet, out);
        out.end();
    }
    return 0;
}

} // namespace

int
NorviPSFilterMain(int argc, char* argv[]) noexcept
{
    try
    {
        return runFilter(argc, argv);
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

} // namespace norvi::filter
