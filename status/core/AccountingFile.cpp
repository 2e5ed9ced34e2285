// The status monitor's accounting pipe and the squatting check.
#include "status/core/AccountingFile.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/Paths.h"

namespace norvi::status
{

namespace
{

// POSIX access lists as the kernel stores them in "system.posix_acl_access":
// a version word, then entries of tag, permissions and id, little-endian,
// sorted by tag and id.
constexpr std::uint32_t kAclVersion = 2;
constexpr std::uint16_t kAclUserObj = 0x01, kAclUser = 0x02, kAclGroupObj = 0x04, kAclMask = 0x10,
                        kAclOther = 0x20;
constexpr std::uint32_t kAclUndefinedId = 0xFFFFFFFFu;

// Appends v low byte first, so 0x0102 becomes the bytes 0x02, 0x01.
void
put16(std::string& out, std::uint16_t v)
{
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

// Writes the four bytes least significant first, so 2 becomes 02 00 00 00.
void
put32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Each entry takes 8 bytes. The version word plus grantWrite's five entries make 4 + 5 × 8 = 44
// bytes.
void
entry(std::string& out, std::uint16_t tag, std::uint16_t perm, std::uint32_t id)
{
    put16(out, tag);
    put16(out, perm);
    put32(out, id);
}

// The parameters take message before owner, but the returned struct stores owner before message,
// so the two are swapped here on purpose.
AccountingFile
result(const std::string& path, FileState state, std::string message = {}, std::string owner = {})
{
    return {path, state, std::move(owner), std::move(message)};
}

// Where the user's pipe is (path) and its folder's status (ds), or the answer to give when the
// user name can name no file or the folder is missing.
std::optional<AccountingFile>
locatePipe(const std::string& dir, const std::string& user, std::string& path, struct stat& ds)
{
    // An empty name means the user name was refused. The path is still filled in so the answer
    // names where the pipe would be.
    std::string name = statusMonitorFileName(user);
    path = dir + "/" + name;
    if (name.empty())
        return result(path, FileState::Failed, "the user name cannot name a file");
    // stat follows links, so a link to a directory counts as the folder. ds is left for open() to
    // check the folder's mode and owner.
    if (::stat(dir.c_str(), &ds) != 0 || !S_ISDIR(ds.st_mode))
        return result(path, FileState::NoFolder,
                      "the status-monitor folder " + dir +
                          " is missing: job accounting is off (is the driver package installed?)");
    return std::nullopt;
}

} // namespace

const char*
fileStateName(FileState state)
{
    switch (state)
    {
    case FileState::Ready: return "ready";
    case FileState::Absent: return "absent";
    case FileState::Idle: return "idle";
    case FileState::Squatted: return "squatted";
    case FileState::NoFolder: return "no-folder";
    case FileState::NoAccess: return "no-access";
    case FileState::Failed: return "failed";
    }
    // Reached only for a value outside the enumerators, since the switch returns for every one of
    // them.
    return "failed";
}

std::string
statusMonitorFileName(std::string_view user, std::string_view queue)
{
    // A part is refused when it is empty, holds '/', or holds "..". This keeps the name inside the
    // folder, and it also refuses a name like "a..b".
    auto unsafe = [](std::string_view s) {
        return s.empty() || s.find('/') != std::string_view::npos ||
               s.find("..") != std::string_view::npos;
    };
    if (unsafe(user) || (!queue.empty() && unsafe(queue)))
        return {};
    // User "ann" with no queue gives "TWK_ann.txt". With queue "hp" it gives
    // "TWKPrint_ann_hp.txt".
    if (queue.empty())
        return "TWK_" + std::string(user) + ".txt";
    return "TWKPrint_" + std::string(user) + "_" + std::string(queue) + ".txt";
}

bool
filterUserId(uid_t& uid, std::string* nameOut)
{
    // This default stays when the file is unreadable or has no User line. Otherwise the last User
    // line wins, and reading stops after 10000 lines.
    std::string name = "lp";
    std::ifstream conf(paths::path(paths::PathId::CupsFilesConf));
    std::string line;
    for (int n = 0; conf && n < 10000 && std::getline(conf, line); ++n)
    {
        std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, 5, "User ") != 0)
            continue;
        std::size_t v = line.find_first_not_of(" \t", start + 5);
        // e is the last non-blank character of the whole line, so a trailing CR is dropped. A
        // "User " line with nothing after it leaves the name unchanged.
        std::size_t e = line.find_last_not_of(" \t\r");
        if (v != std::string::npos && e >= v)
            name = line.substr(v, e - v + 1);
    }
    if (nameOut)
        *nameOut = name;
    struct passwd pw
    {
    };
    struct passwd* found = nullptr;
    std::vector<char> buf(16384);
    // A user name made only of digits resolves as a name here before the numeric reading below is
    // tried.
    if (::getpwnam_r(name.c_str(), &pw, buf.data(), buf.size(), &found) == 0 && found)
    {
        uid = found->pw_uid;
        return true;
    }
    // A numeric User line ("User 7").
    char* end = nullptr;
    unsigned long n = std::strtoul(name.c_str(), &end, 10);
    // "User 7" gives uid 7. "7x" fails, because end stops at 'x'.
    if (!name.empty() && end && *end == '\0')
    {
        uid = static_cast<uid_t>(n);
        return true;
    }
    return false;
}

Status
grantWrite(int fd, uid_t writer)
{
    std::string acl;
    // Owner gets read and write (6), the named writer gets write only (2), the group and others
    // get nothing. The mask of 2 caps the named user at write, so the driver can write into the
    // pipe but never read from it.
    put32(acl, kAclVersion);
    entry(acl, kAclUserObj, 6, kAclUndefinedId);
    entry(acl, kAclUser, 2, writer);
    entry(acl, kAclGroupObj, 0, kAclUndefinedId);
    entry(acl, kAclMask, 2, kAclUndefinedId);
    entry(acl, kAclOther, 0, kAclUndefinedId);
    // Replaces the file's whole access list. On failure errno is still set when the caller builds
    // its message.
    if (::fsetxattr(fd, "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
        return kStatusIoError;
    return kStatusOk;
}

AccountingFile
AccountingPipe::check(const std::string& path, uid_t self)
{
    struct stat st
    {
    };
    // lstat judges a link by itself, not its target, so a link this user owns fails the FIFO test
    // below.
    if (::lstat(path.c_str(), &st) != 0)
        return result(path, errno == ENOENT ? FileState::Absent : FileState::Failed,
                      errno == ENOENT ? "" : std::strerror(errno));
    // Ownership is tested before type, so anything another user put at the name is Squatted,
    // whatever its kind.
    if (st.st_uid != self)
    {
        std::string owner = userName(st.st_uid);
        return result(path, FileState::Squatted,
                      path + " belongs to " + owner +
                          ": the printer driver will not write job accounting into it. "
                          "Ask your administrator to remove it.",
                      owner);
    }
    // A link count other than 1 rejects a pipe that is also reachable under another name.
    if (!S_ISFIFO(st.st_mode) || st.st_nlink != 1)
        return result(path, FileState::Failed, path + " is not the status monitor's pipe");
    return result(path, FileState::Ready);
}

AccountingFile
AccountingPipe::inspect(const std::string& dir, const std::string& user)
{
    std::string path;
    struct stat ds
    {
    };
    if (std::optional<AccountingFile> missing = locatePipe(dir, user, path, ds))
        return *missing;

    // Only a monitor that runs makes the pipe and reads it.
    AccountingFile found = check(path, ::geteuid());
    // check's answers are reworded for a monitor that is not running. Squatted and Failed pass
    // through unchanged.
    if (found.state == FileState::Absent)
        found.message = "no status monitor runs, so there is no pipe " + path;
    else if (found.state == FileState::Ready)
    {
        found.state = FileState::Idle;
        found.message = "no status monitor runs to read the pipe " + path;
    }
    return found;
}

AccountingFile
AccountingPipe::open(const std::string& dir, const std::string& user, uid_t filterUid)
{
    // Both ends are dropped first, so any failure below leaves no pipe open from an earlier call.
    reader_.reset();
    keepOpen_.reset();
    std::string path;
    struct stat ds
    {
    };
    if (std::optional<AccountingFile> missing = locatePipe(dir, user, path, ds))
        return *missing;
    // A folder others may write into must keep them from removing our pipe.
    if ((ds.st_mode & (S_IWGRP | S_IWOTH)) && !(ds.st_mode & S_ISVTX) && ds.st_uid != ::geteuid())
        return result(path, FileState::NoFolder,
                      "the status-monitor folder " + dir +
                          " lets others replace files in it (it should be mode 1733)");

    const uid_t self = ::geteuid();
    // Each pass repeats check, create, open and verify. If the name changes during every one of
    // three passes, the result is Failed.
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        AccountingFile found = check(path, self);
        if (found.state == FileState::Squatted)
            return found;
        // A Failed name (wrong type, extra links, or a failed lstat) is removed so a fresh FIFO
        // can take its place. ENOENT means it is already gone.
        if (found.state == FileState::Failed && ::unlink(path.c_str()) != 0 && errno != ENOENT)
            return result(path, FileState::Failed,
                          "cannot replace " + path + ": " + std::strerror(errno));
        // EEXIST is tolerated because another process may have made the name in between. The
        // descriptor check below decides whether it is used.
        if (found.state != FileState::Ready && ::mkfifo(path.c_str(), 0600) != 0 && errno != EEXIST)
            return result(path, errno == EACCES ? FileState::NoFolder : FileState::Failed,
                          "cannot make " + path + ": " + std::strerror(errno));

        // Open what is there now and check it again through the descriptor: another
        // user may have raced us to the name.
        FileDescriptor rd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
        if (!rd.valid())
            continue;
        struct stat st
        {
        };
        // These are the same rules as check, applied to the opened object itself, so what was
        // checked is what gets read.
        if (::fstat(rd.get(), &st) != 0 || !S_ISFIFO(st.st_mode) || st.st_nlink != 1 ||
            st.st_uid != self)
            continue;
        // Resets the mode of a pipe that already existed and may carry other permission bits.
        if (::fchmod(rd.get(), 0600) != 0)
            return result(path, FileState::Failed, std::strerror(errno));
        // No access list is needed when the filter runs as this same user.
        if (filterUid != self && grantWrite(rd.get(), filterUid) != kStatusOk)
            return result(path, FileState::NoAccess,
                          "cannot let the printer driver write " + path + " (" +
                              std::strerror(errno) +
                              "): the file system has no access lists; job accounting is off");
        // This write end keeps a writer open, so the reader does not see end-of-file between jobs.
        // A non-blocking open for writing succeeds only because the read end is already open.
        FileDescriptor wr(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
        if (!wr.valid())
            return result(path, FileState::Failed, std::strerror(errno));
        // The descriptors are stored only on success.
        reader_ = std::move(rd);
        keepOpen_ = std::move(wr);
        return result(path, FileState::Ready);
    }
    return result(path, FileState::Failed, path + " keeps changing under the monitor");
}

std::vector<std::uint8_t>
AccountingPipe::readAvailable(std::size_t maxBytes)
{
    std::vector<std::uint8_t> out;
    if (!reader_.valid())
        return out;
    std::uint8_t buf[4096];
    // Each read is capped at the space left, so out never grows past maxBytes.
    while (out.size() < maxBytes)
    {
        ssize_t n = ::read(reader_.get(), buf, std::min(sizeof(buf), maxBytes - out.size()));
        if (n < 0 && errno == EINTR)
            continue;
        // Zero (end of file) or an error other than EINTR, including an empty non-blocking pipe,
        // ends the loop with what was gathered.
        if (n <= 0)
            break;
        out.insert(out.end(), buf, buf + n);
    }
    return out;
}

} // namespace norvi::status
