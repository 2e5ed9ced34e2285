// Job accounting for the status monitor: the PostScript block and the 388-byte record.
#include "filter/Accounting.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>
#include <vector>

#include "platform/Diagnostics.h"

namespace norvi::filter
{

namespace
{

// Copy at most size-1 bytes into the field; the rest of the field stays zero.
void
putField(AccountingRecord& r, std::size_t offset, std::size_t size, std::string_view text)
{
    std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(r.data() + offset, text.data(), n);
}

// Say why a status-monitor file that is there is not written, so that the
// person whose accounting is off (or an administrator) can see who planted it.
void
warnRefused(const std::string& path, Status opened, const struct stat& st, std::string_view user)
{
    if (opened != kStatusOk)
        logf(LogLevel::Warning,
             "the status-monitor file %s is neither a regular file nor a pipe; it is not "
             "written (no job accounting)",
             path.c_str());
    else if (st.st_nlink != 1)
        logf(LogLevel::Warning,
             "the status-monitor file %s has %lu links; it is not written (no job accounting)",
             path.c_str(), static_cast<unsigned long>(st.st_nlink));
    else
        logf(LogLevel::Warning,
             "the status-monitor file %s belongs to %s, not to %.*s; it is not written (no job "
             "accounting)",
             path.c_str(), userName(st.st_uid).c_str(), static_cast<int>(user.size()), user.data());
}

} // namespace

std::string
clientJobId(const std::tm& local)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%02d%02d%02d%03d", local.tm_hour, local.tm_min, local.tm_sec,
                  0);
    return std::string(text, 8);
}

std::string
accountingString(std::string_view user, std::string_view clientId)
{
    if (user.size() >= 39)
        user = user.substr(0, 38);
    std::string s = "8";
    s.append(user);
    s.append(39 - user.size(), ' ');
    s.append(clientId);
    return s;
}

std::string
accountingBlock(std::string_view accounting)
{
    std::string b = "mark {\n/RRCustomProcs /ProcSet findresource begin\n/logjobinfo where\n"
                    "{pop\n/logclientjobid where {pop (";
    b.append(accounting);
    b.append(") logclientjobid} if\nlogjobinfo\n}if\nend\n} stopped cleartomark\n");
    return b;
}

AccountingRecord
accountingRecord(std::string_view accounting, std::int32_t jobId, std::string_view queue,
                 std::string_view title, std::string_view user)
{
    AccountingRecord r{};
    putField(r, kRecordAccountingOffset, kRecordAccountingSize, accounting);
    std::memcpy(r.data() + kRecordJobIdOffset, &jobId, sizeof(jobId));
    putField(r, kRecordQueueOffset, kRecordQueueSize, queue);
    putField(r, kRecordTitleOffset, kRecordTitleSize, title);
    putField(r, kRecordUserOffset, kRecordUserSize, user);
    return r;
}

bool
isSafeFileNamePart(std::string_view name)
{
    return name.find('/') == std::string_view::npos && name.find("..") == std::string_view::npos;
}

FileDescriptor
openStatusMonitorFile(const std::string& dir, std::string_view user, std::string_view queue)
{
    if (!isSafeFileNamePart(user) || !isSafeFileNamePart(queue))
        return FileDescriptor();

    const std::string candidates[] = {
        dir + "/" + std::string(kStatusMonitorQueuePrefix) + std::string(user) + "_" +
            std::string(queue) + std::string(kStatusMonitorSuffix),
        dir + "/" + std::string(kStatusMonitorUserPrefix) + std::string(user) +
            std::string(kStatusMonitorSuffix),
    };
    for (const std::string& path : candidates)
    {
        // Non-blocking, so that a pipe opens at once (ENXIO when no status
        // monitor reads it) and a write to a full pipe fails instead of waiting.
        FileDescriptor fd(
            ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat st
        {
        };
        if (!fd.valid())
        {
            // Absent, or a pipe nobody reads (the status monitor is not running):
            // no accounting, nothing to warn about.  A symbolic link is refused.
            if (errno == ELOOP)
                warnRefused(path, kStatusBadInput, st, user);
            continue;
        }
        if (::fstat(fd.get(), &st) != 0)
            continue;
        if (isStatusMonitorFileOwner(st, user))
        {
            // A regular file may block as usual; a pipe stays non-blocking, and the
            // record (shorter than PIPE_BUF) goes in whole or not at all.
            if (S_ISREG(st.st_mode))
            {
                int fl = ::fcntl(fd.get(), F_GETFL);
                if (fl < 0 || ::fcntl(fd.get(), F_SETFL, fl & ~O_NONBLOCK) != 0)
                    continue;
            }
            return fd;
        }
        warnRefused(path, S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode) ? kStatusOk : kStatusBadInput,
                    st, user);
    }
    return FileDescriptor();
}

bool
isStatusMonitorFileOwner(const struct stat& st, std::string_view user)
{
    bool pipe = S_ISFIFO(st.st_mode);
    if ((!S_ISREG(st.st_mode) && !pipe) || st.st_nlink != 1)
        return false;
    // A pipe only of the job's user: the status monitor reads it as that user.
    if (!pipe && st.st_uid == ::geteuid())
        return true;

    std::string name(user);
    struct passwd pw
    {
    };
    struct passwd* found = nullptr;
    std::vector<char> buf(16384);
    return ::getpwnam_r(name.c_str(), &pw, buf.data(), buf.size(), &found) == 0 && found &&
           found->pw_uid == st.st_uid;
}

} // namespace norvi::filter
