// The fax cover sheet spliced into a fax job after its header.
#include "filter/CoverSheet.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>
#include <vector>

#include "faxdata/FaxOptionKeys.h"
#include "faxdata/FaxOptions.h"
#include "faxdata/FaxRecipient.h"
#include "faxdata/WatermarkStore.h"
#include "filter/CoverRenderer.h"
#include "filter/JobCancel.h"
#include "platform/ChildProcess.h"
#include "platform/FileUtil.h"
#include "platform/Paths.h"

namespace norvi::filter
{

namespace
{

std::string
textOrEmpty(const plist::Value* dict, std::string_view key)
{
    const std::string* s = plist::findString(dict, key);
    return s ? *s : std::string();
}

std::optional<std::string>
optionalText(const plist::Value* dict, std::string_view key)
{
    const std::string* s = plist::findString(dict, key);
    return s ? std::optional<std::string>(*s) : std::nullopt;
}

const char*
cText(const std::optional<std::string>& s)
{
    return s ? s->c_str() : nullptr;
}

//
// 'startConverter()' - Start a converter with the spooler's filter arguments,
// standard input from inFd (or /dev/null when negative), standard output to
// outFd and standard error to /dev/null.  Every other descriptor this
// process opened for the pipeline is close-on-exec.  A non-empty tempDir
// becomes the converter's TMPDIR, so the files it makes there can be
// removed with the folder whatever ends it.
//
Status
startConverter(ChildProcess& child, const std::string& program, const std::string* file, int inFd,
               int outFd, const std::string& tempDir)
{
    ChildSpec spec;
    spec.program = program;
    spec.arguments = {program,
                      std::string(kCoverJobId),
                      std::string(kCoverUser),
                      std::string(kCoverTitle),
                      std::string(kCoverCopies),
                      std::string(kCoverConverterOptions)};
    if (file)
        spec.arguments.push_back(*file);
    spec.descriptors = {inFd >= 0 ? ChildDescriptor{STDIN_FILENO, inFd}
                                  : ChildDescriptor{STDIN_FILENO, -1, "/dev/null", O_RDONLY},
                        {STDOUT_FILENO, outFd},
                        {STDERR_FILENO, -1, "/dev/null", O_WRONLY}};
    if (!tempDir.empty())
        spec.environment = environmentWith({"TMPDIR=" + tempDir});
    return child.start(spec);
}

//
// 'reap()' - Wait for a converter until the deadline, then stop it.
//
// Returns true when it exited with status 0, or when it was reaped for us
// (SIGCHLD ignored by whoever started this process: its status is gone and
// the document's completeness has to do).
//
bool
reap(ChildProcess& child, std::chrono::steady_clock::time_point deadline)
{
    ChildExit how;
    if (child.waitUntil(deadline, &how) != kStatusOk)
        return false;
    return how.succeeded() || how.kind == ChildExit::Kind::kStatusLost;
}

} // namespace

Status
drawCoverWithin(const CoverRenderRequest& request, std::chrono::milliseconds timeout)
{
    pid_t pid = ::fork();
    if (pid < 0)
        return kStatusFailed;
    if (pid == 0)
    {
        // The child draws and leaves at once: no buffers of the parent's are
        // flushed and nothing of its is destroyed twice.  Cleaning up after a
        // cancelled job is the parent's business: the child just ends.
        restoreDefaultSignals();
        Status drawn = renderCoverPdf(request);
        ::_exit(drawn == kStatusOk ? 0 : 1);
    }
    ChildProcess child;
    (void)child.adopt(pid);
    StopOnCancel stop(pid);
    ChildExit how;
    return child.waitFor(timeout, &how) == kStatusOk && how.succeeded() ? kStatusOk : kStatusFailed;
}

std::optional<CoverSheetElements>
coverSheetElements(const plist::Value* options)
{
    using namespace faxdata;
    const plist::Value* fax = findFaxOptions(options);
    const plist::Value* recipients = findFaxRecipients(options);
    if (!fax || !recipients || plist::findBoolean(fax, kCoverSheetKey) != true)
        return std::nullopt;

    CoverSheetElements e;
    if (plist::findBoolean(fax, kShowSenderKey) == true)
    {
        e.fromLabel = optionalText(fax, kLocalizedFromLabelKey);
        e.senderText = CreateLANFaxSenderInformation(
            textOrEmpty(fax, kSenderNameKey), textOrEmpty(fax, kSenderOrganizationKey),
            textOrEmpty(fax, kSenderEmailAddressKey), textOrEmpty(fax, kLocalizedPhoneLabelKey),
            textOrEmpty(fax, kSenderPhoneNumberKey), textOrEmpty(fax, kLocalizedFaxLabelKey),
            textOrEmpty(fax, kSenderFaxNumberKey));
    }

    switch (findInt32(fax, kShowRecipientsKey).value_or(kShowRecipientsNone))
    {
    case kShowRecipientsNames: {
        e.toLabel = optionalText(fax, kLocalizedToLabelKey);
        FaxRecipientList list(recipients);
        bool first = true;
        for (const FaxRecipientRef& r : list)
        {
            if (!first)
                e.recipientText += ", ";
            e.recipientText += DisplayNameFromRecipient(*r);
            first = false;
        }
        break;
    }
    case kShowRecipientsCustomText:
        e.toLabel = optionalText(fax, kLocalizedToLabelKey);
        e.recipientText = textOrEmpty(fax, kCustomRecipientTextKey);
        break;
    default: break;
    }

    e.notesText = textOrEmpty(fax, kCoverSheetNotesKey);
    if (!e.notesText.empty())
        e.notesLabel = optionalText(fax, kLocalizedNotesLabelKey);

    const std::string* watermarkName = plist::findString(fax, kWatermarkNameKey);
    if (plist::findBoolean(fax, kShowWatermarkKey) == true && watermarkName)
        loadWatermarkData(kFaxImageStoreFileName, *watermarkName, *e.watermark);

    e.page = coverPageRect(findInt32(fax, kSizeKey).value_or(kSizeUSLetter));
    return e;
}

void
CoverDocumentReader::feed(const void* data, std::size_t count)
{
    const auto* p = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < count && state_ != State::kDone; i++)
    {
        char c = static_cast<char>(p[i]);
        if (pendingCR_)
        {
            pendingCR_ = false;
            if (c == '\n')
            {
                line_ += c;
                endLine();
                continue;
            }
            endLine();
        }
        line_ += c;
        if (c == '\n')
            endLine();
        else if (c == '\r')
            pendingCR_ = true;
        else if (line_.size() >= kCoverLineMax)
            endLine();
    }
}

void
CoverDocumentReader::finish()
{
    pendingCR_ = false;
    if (!line_.empty() && state_ != State::kDone)
        endLine();
}

void
CoverDocumentReader::endLine()
{
    bool ended = !line_.empty() && (line_.back() == '\n' || line_.back() == '\r');
    takeLine(line_, lineStart_);
    lineStart_ = ended;
    line_.clear();
}

void
CoverDocumentReader::takeLine(std::string_view line, bool lineStart)
{
    if (state_ == State::kSeeking)
    {
        std::size_t at = line.find(kCoverDocumentStart);
        if (at == std::string_view::npos)
            return;
        line.remove_prefix(at);
        state_ = State::kCopying;
    }
    else if (state_ != State::kCopying)
        return;

    if (document_.size() + line.size() > kMaxCoverDocumentBytes)
    {
        overflowed_ = true;
        state_ = State::kDone;
        document_.clear();
        return;
    }
    document_.append(line);
    if (lineStart && line.starts_with(kCoverDocumentEnd))
        state_ = State::kDone;
}

std::optional<std::string>
convertCoverPdf(const std::string& filterDir, const std::string& pdfPath,
                std::chrono::milliseconds timeout, const std::string& tempDir)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return std::nullopt;
    FileDescriptor between(fds[0]), betweenWrite(fds[1]);
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return std::nullopt;
    FileDescriptor output(fds[0]), outputWrite(fds[1]);

    // Start both converters, then keep only the read end of their output.
    ChildProcess toPs, ps;
    bool started = startConverter(toPs, filterDir + "/" + std::string(kPdfToPsConverter), &pdfPath,
                                  -1, betweenWrite.get(), tempDir) == kStatusOk &&
                   startConverter(ps, filterDir + "/" + std::string(kPsConverter), nullptr,
                                  between.get(), outputWrite.get(), tempDir) == kStatusOk;
    StopOnCancel stopToPs(toPs.pid()), stopPs(ps.pid()); // until they are reaped below
    between.reset();
    betweenWrite.reset();
    outputWrite.reset();
    auto deadline = std::chrono::steady_clock::now() + timeout;
    if (!started)
        return std::nullopt; // a converter that did start is killed and reaped as it goes

    // Read to the end of the output (the converters have then finished
    // writing), within the time limit.
    CoverDocumentReader reader;
    bool ended = false;
    std::vector<std::uint8_t> buf(65536);
    while (!ended && !reader.overflowed())
    {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd pfd{output.get(), POLLIN, 0};
        int r = ::poll(&pfd, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (r < 0 && errno != EINTR)
            break;
        if (r <= 0)
            continue;
        ssize_t n = ::read(output.get(), buf.data(), buf.size());
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n < 0)
            break;
        if (n == 0)
            ended = true;
        else
            reader.feed(buf.data(), static_cast<std::size_t>(n));
    }
    reader.finish();
    output.reset();

    // Converters that did not finish their output are stopped.
    if (!ended)
    {
        toPs.signal(SIGKILL);
        ps.signal(SIGKILL);
    }
    bool toPsOk = reap(toPs, deadline);
    bool psOk = reap(ps, deadline);
    if (!ended || !toPsOk || !psOk || !reader.complete())
        return std::nullopt;
    return reader.document();
}

void
InsertCoverSheet(JobOutput& out, const plist::Value* options)
{
    std::optional<CoverSheetElements> e = coverSheetElements(options);
    if (!e)
        return;

    // Draw the cover into a PDF in a private folder, which is also the
    // converters' TMPDIR: the folder goes with everything in it when the
    // cover is done, and the cancel handler removes it after stopping them.
    TempFolder folder;
    if (!folder.create(paths::path(paths::PathId::TempDir), "norvi-cover-"))
        return;
    RemoveOnCancel removeFolder(folder.path(), CancelRemoval::kFolder);
    TempFile pdf;
    if (!pdf.create(folder.path(), "cover-", ".pdf"))
        return;
    CoverRenderRequest request{kCoverRequestVersion,
                               pdf.fd(),
                               e->page,
                               cText(e->fromLabel),
                               e->senderText.c_str(),
                               cText(e->toLabel),
                               e->recipientText.c_str(),
                               cText(e->notesLabel),
                               e->notesText.c_str(),
                               e->watermark.get()};
    Status drawn = drawCoverWithin(request);
    pdf.closeDescriptor();
    if (drawn != kStatusOk)
        return;

    std::optional<std::string> document =
        convertCoverPdf(paths::path(paths::PathId::CupsFilterDir), pdf.path(),
                        kCoverPipelineTimeout, folder.path());
    pdf.remove();
    if (!document)
        return;

    // The cover starts on a line of its own, after the fax header's end line.
    out.writeText("\n");
    out.putBytes(document->data(), document->size());
}

} // namespace norvi::filter
