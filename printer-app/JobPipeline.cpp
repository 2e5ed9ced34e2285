// One job through the Printer Application: the document converted to PostScript, the
// printer's feature code for the job's options added, the filter library's rewrite, and
// the result sent to the printer.
#include "printer-app/JobPipeline.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "filter/FilterJob.h"
#include "platform/ChildProcess.h"
#include "platform/CupsHandles.h"
#include "platform/FileUtil.h"
#include "platform/Paths.h"

namespace norvi::printerapp
{

namespace
{

// Write all of data to fd.
bool
writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0)
    {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Run one converter with its output on outFd; true when it ran to a good end in time.
bool
runConverter(const std::string& program, std::vector<std::string> args, int outFd)
{
    ChildSpec spec;
    spec.program = program;
    spec.arguments = std::move(args);
    spec.descriptors.push_back({0, -1, "/dev/null", O_RDONLY});
    if (outFd >= 0)
        spec.descriptors.push_back({1, outFd, "", 0});
    else
        spec.descriptors.push_back({1, -1, "/dev/null", O_WRONLY});
    spec.descriptors.push_back({2, -1, "/dev/null", O_WRONLY});
    ChildProcess child;
    if (child.start(spec) != kStatusOk)
        return false;
    ChildExit how;
    return child.waitFor(kConverterTimeout, &how) == kStatusOk && how.succeeded();
}

// A CUPS filter of the print system (texttopdf, imagetopdf): job id, user,
// title, copies, options, file.
bool
runCupsFilter(const char* name, const PipelineJob& job, const std::string& input, int outFd)
{
    std::string program = paths::path(paths::PathId::CupsFilterDir) + "/" + name;
    return runConverter(program, {name, job.jobId, job.userName, job.title, "1", "", input}, outFd);
}

bool
pdfToPostScript(const std::string& pdf, const std::string& ps)
{
    return runConverter("/usr/bin/pdftops", {"pdftops", "-level2", pdf, ps}, -1);
}

// The first bytes of a file.
std::string
fileHead(const std::string& path, std::size_t size)
{
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    std::string head(size, '\0');
    ssize_t n = fd.valid() ? ::read(fd.get(), head.data(), size) : -1;
    head.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return head;
}

// The last bytes of a file (fewer when it is shorter).
std::string
fileTail(const std::string& path, std::size_t size)
{
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        return {};
    off_t end = ::lseek(fd.get(), 0, SEEK_END);
    off_t from = end > static_cast<off_t>(size) ? end - static_cast<off_t>(size) : 0;
    std::string tail(size, '\0');
    ssize_t n = end >= 0 ? ::pread(fd.get(), tail.data(), size, from) : -1;
    tail.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return tail;
}

// Whether jobs to the device end with the PostScript end-of-job character: raw sockets,
// named directly or found by DNS-SD.  USB jobs are framed by the filter (TBCP), IPP jobs by
// the protocol.
bool
endsWithEndOfJob(std::string_view uri)
{
    return uri.rfind("socket://", 0) == 0 || uri.rfind("dnssd://", 0) == 0;
}

} // namespace

bool
looksComplete(const std::string& format, std::string_view tail)
{
    if (format == kFormatPDF)
        return tail.find("%%EOF") != std::string_view::npos;
    if (format == kFormatPNG)
        return tail.find("IEND") != std::string_view::npos;
    if (format == kFormatJPEG)
        return tail.find("\xff\xd9") != std::string_view::npos;
    return true;
}

bool
looksLike(const std::string& format, std::string_view head)
{
    auto startsWith = [&head](std::string_view p) { return head.substr(0, p.size()) == p; };
    if (format == kFormatPDF)
        return head.substr(0, 1024).find("%PDF-") != std::string_view::npos;
    if (format == kFormatPostScript || format == kFormatDriver)
    {
        // A job may start with a Ctrl-D or a Universal Exit Language string.
        std::string_view rest = head;
        while (!rest.empty() && (rest[0] == '\x04' || rest[0] == '\r' || rest[0] == '\n'))
            rest.remove_prefix(1);
        if (rest.substr(0, 9) == "\x1b%-12345X")
        {
            std::size_t at = rest.find("%!");
            return at != std::string_view::npos;
        }
        return rest.substr(0, 2) == "%!";
    }
    if (format == kFormatJPEG)
        return startsWith("\xff\xd8\xff");
    if (format == kFormatPNG)
        return startsWith("\x89PNG\r\n\x1a\n");
    if (format == kFormatPWGRaster)
        return startsWith("RaS2");
    if (format == kFormatText)
        return !head.empty() && head.find('\0') == std::string_view::npos;
    return false;
}

Status
InsertFeatureCode(ppd_file_t* ppd, std::string_view extraCode, int inFd, int outFd)
{
    std::string code;
    if (ppd)
    {
        char* document = ppdEmitString(ppd, PPD_ORDER_DOCUMENT, 0.0f);
        char* any = ppdEmitString(ppd, PPD_ORDER_ANY, 0.0f);
        if (document)
            code += document;
        if (any)
            code += any;
        std::free(document);
        std::free(any);
    }
    code += extraCode;

    // Line by line until the setup section (or the first page) is found; then
    // the rest is copied in blocks.
    std::vector<char> buf(65536);
    std::string line;
    bool inserted = false;
    std::string pending;
    auto flushPending = [&]() { return writeAll(outFd, pending.data(), pending.size()); };
    for (;;)
    {
        ssize_t n = ::read(inFd, buf.data(), buf.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return kStatusFailed;
        if (n == 0)
            break;
        if (inserted)
        {
            if (!writeAll(outFd, buf.data(), static_cast<std::size_t>(n)))
                return kStatusFailed;
            continue;
        }
        pending.clear();
        for (ssize_t i = 0; i < n; i++)
        {
            char c = buf[static_cast<std::size_t>(i)];
            if (inserted)
            {
                pending += c;
                continue;
            }
            line += c;
            if (c != '\n' && c != '\r' && line.size() < 4096)
                continue;
            std::string_view text = line;
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
                text.remove_suffix(1);
            if (text == "%%BeginSetup")
            {
                pending += line;
                pending += code;
                inserted = true;
            }
            else if (text.substr(0, 7) == "%%Page:")
            {
                pending += "%%BeginSetup\n" + code + "%%EndSetup\n" + line;
                inserted = true;
            }
            else
                pending += line;
            line.clear();
        }
        if (!flushPending())
            return kStatusFailed;
    }
    pending = line;
    return flushPending() ? kStatusOk : kStatusFailed;
}

Status
RunPipeline(const PipelineJob& job, std::string* reason)
{
    auto failWith = [&](Status status, std::string text) {
        if (reason)
            *reason = std::move(text);
        return status;
    };
    auto cancelled = [&job]() { return job.cancelled && job.cancelled(); };

    // The document must be what its format says.
    if (!looksLike(job.format, fileHead(job.documentPath, 4096)))
        return failWith(kStatusBadInput, "the document is not " + job.format);
    if (!looksComplete(job.format, fileTail(job.documentPath, 1024)))
        return failWith(kStatusBadInput, "the document is cut off: its " + job.format +
                                             " end is missing (the client went away?)");

    // Convert to PostScript.
    TempFile pdf, ps;
    std::string psPath = job.documentPath;
    if (job.format != kFormatPostScript && job.format != kFormatDriver)
    {
        std::string pdfPath = job.documentPath;
        if (job.format != kFormatPDF)
        {
            if (!pdf.create(job.tempDir, "norvi-app-", ".pdf"))
                return failWith(kStatusFailed, "no room for the converted document");
            const char* converter = job.format == kFormatText        ? "texttopdf"
                                    : job.format == kFormatPWGRaster ? "rastertopdf"
                                                                     : "imagetopdf";
            if (!runCupsFilter(converter, job, job.documentPath, pdf.fd()))
                return failWith(kStatusBadInput,
                                "the document could not be converted from " + job.format);
            pdf.closeDescriptor();
            pdfPath = pdf.path();
        }
        if (!ps.create(job.tempDir, "norvi-app-", ".ps"))
            return failWith(kStatusFailed, "no room for the converted document");
        ps.closeDescriptor();
        if (cancelled())
            return failWith(kStatusFailed, "cancelled");
        if (!pdfToPostScript(pdfPath, ps.path()))
            return failWith(kStatusBadInput, "the document could not be converted from " +
                                                 job.format + " to PostScript");
        pdf.remove();
        psPath = ps.path();
    }
    if (cancelled())
        return failWith(kStatusFailed, "cancelled");

    // The printer's feature code for the job's options, as the spooler adds it.
    CupsOptions options;
    for (const auto& [name, value] : job.options)
        options.add(name, value);
    PPDFile ppd(job.ppdPath.empty() ? nullptr : ppdOpenFile(job.ppdPath.c_str()));
    if (ppd)
    {
        ppdMarkDefaults(ppd.get());
        cupsMarkOptions(ppd.get(), options.count(), options.options());
    }
    // Copies are made by the printer, as the spooler's PostScript filter asks for them.
    std::string copiesCode;
    if (job.copies > 1)
        copiesCode = "<< /NumCopies " + std::to_string(job.copies) + " >> setpagedevice\n";
    TempFile marked;
    if (!marked.create(job.tempDir, "norvi-app-", ".ps"))
        return failWith(kStatusFailed, "no room for the marked document");
    {
        FileDescriptor in(::open(psPath.c_str(), O_RDONLY | O_CLOEXEC));
        if (!in.valid() ||
            InsertFeatureCode(ppd.get(), copiesCode, in.get(), marked.fd()) != kStatusOk)
            return failWith(kStatusFailed, "the printer's feature code could not be added");
    }
    marked.closeDescriptor();
    ps.remove();

    // The filter library's rewrite, into one more file the printer is sent from.
    TempFile rewritten;
    if (!rewritten.create(job.tempDir, "norvi-app-", ".ps"))
        return failWith(kStatusFailed, "no room for the rewritten document");
    std::string optionText = EncodeOptionList(job.options);
    filter::FilterRequest request;
    request.queueName = job.printerName.c_str();
    request.jobId = job.jobId.c_str();
    request.userName = job.userName.c_str();
    request.title = job.title.c_str();
    request.options = optionText.c_str();
    request.inputPath = marked.path().c_str();
    request.outputFd = rewritten.fd();
    request.ppdPath = job.ppdPath.empty() ? nullptr : job.ppdPath.c_str();
    request.deviceUri = job.deviceUri.c_str();
    request.cancelHandlers = false;
    request.onPage = job.onPage;
    if (filter::RunNorviFilter(request) != 0)
        return failWith(kStatusFailed, "the job could not be rewritten for the printer");
    marked.remove();
    rewritten.closeDescriptor();

    // Send it.
    FileDescriptor out(::open(rewritten.path().c_str(), O_RDONLY | O_CLOEXEC));
    if (!out.valid())
        return failWith(kStatusFailed, "the rewritten job could not be read back");
    std::vector<char> buf(65536);
    for (;;)
    {
        if (cancelled())
            return failWith(kStatusFailed, "cancelled");
        ssize_t n = ::read(out.get(), buf.data(), buf.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return failWith(kStatusFailed, "the rewritten job could not be read back");
        if (n == 0)
            break;
        if (!job.write || !job.write(buf.data(), static_cast<std::size_t>(n)))
            return failWith(kStatusFailed, "the printer did not take the job");
    }
    // A job to a raw socket ends with the PostScript end-of-job character, as the spooler's
    // PostScript filter ends a job for a printer without JCL: the printer then ends the job
    // even before the connection ends (and a device that keeps its connection from one job
    // to the next, as PAPPL's own dnssd:// device does, still separates them).
    if (endsWithEndOfJob(job.deviceUri) && !job.write("\x04", 1))
        return failWith(kStatusFailed, "the printer did not take the job");
    return kStatusOk;
}

} // namespace norvi::printerapp
