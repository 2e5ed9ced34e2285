// File helpers: an owning descriptor, whole-file reads, atomic replacement, safe temporary files.
#include "platform/FileUtil.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace norvi
{

// Closes the descriptor held now, if any, before taking fd; resetting to the same number would
// close it.
void
FileDescriptor::reset(int fd)
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = fd;
}

// Loops because write may take fewer bytes than asked; EINTR retries, and any other failure
// returns false with errno left by write.
bool
writeAll(int fd, const void* data, std::size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0)
    {
        ssize_t n = ::write(fd, p, size);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

Status
openRegularFile(const std::string& path, int flags, FileDescriptor& out, struct stat* info)
{
    int access = flags & O_ACCMODE;
    if (path.empty() || (access != O_RDONLY && access != O_WRONLY))
        return kStatusBadInput;
    // O_NONBLOCK keeps opening a FIFO from hanging; O_NOFOLLOW is passed on only when the caller
    // asked for it.
    int openFlags = access | (flags & O_NOFOLLOW) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    FileDescriptor fd(::open(path.c_str(), openFlags));
    if (!fd.valid())
    {
        if (errno == ENOENT)
            return kStatusNotFound;
        // O_NOFOLLOW on a link fails with ELOOP; a FIFO without a reader with ENXIO.
        return errno == ELOOP || errno == ENXIO ? kStatusBadInput : kStatusIoError;
    }

    struct stat st
    {
    };
    if (::fstat(fd.get(), &st) != 0)
        return kStatusIoError;
    // The type is checked on the open descriptor, so the file tested is the file returned.
    if (!S_ISREG(st.st_mode))
        return kStatusBadInput;

    // A regular file: from here on reads and writes may block as usual.
    int fl = ::fcntl(fd.get(), F_GETFL);
    if (fl < 0 || ::fcntl(fd.get(), F_SETFL, fl & ~O_NONBLOCK) != 0)
        return kStatusIoError;
    if (info)
        *info = st;
    out = std::move(fd);
    return kStatusOk;
}

Status
readWholeFile(const std::string& path, std::string& out, std::size_t maxBytes)
{
    FileDescriptor fd;
    struct stat st
    {
    };
    if (Status status = openRegularFile(path, O_RDONLY, fd, &st); status != kStatusOk)
        return status;
    // The size from fstat rejects large files early; the check in the loop also catches a file
    // growing while it is read.
    if (static_cast<std::size_t>(st.st_size) > maxBytes)
        return kStatusBadInput;

    std::string text;
    char buf[65536];
    for (;;)
    {
        ssize_t n = ::read(fd.get(), buf, sizeof(buf));
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return kStatusIoError;
        }
        if (n == 0)
            break;
        if (text.size() + static_cast<std::size_t>(n) > maxBytes)
            return kStatusBadInput;
        text.append(buf, static_cast<std::size_t>(n));
    }
    out = std::move(text);
    return kStatusOk;
}

bool
makeDirectories(const std::string& dir, unsigned mode)
{
    if (dir.empty())
        return false;
    struct stat st
    {
    };
    // An existing path counts only if it is a directory.
    if (::stat(dir.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);

    std::string::size_type slash = dir.find_last_of('/');
    // Parents are made first by recursion: "a/b/c" makes "a", "a/b", then "a/b/c"; slash > 0 stops
    // at the root.
    if (slash != std::string::npos && slash > 0 && !makeDirectories(dir.substr(0, slash), mode))
        return false;
    return ::mkdir(dir.c_str(), static_cast<mode_t>(mode)) == 0 || errno == EEXIST;
}

Status
replaceFileAtomically(const std::string& path, const std::string& contents, unsigned mode)
{
    std::string::size_type slash = path.find_last_of('/');
    // "/x" gives directory "/", "x" gives ".", "a/b" gives "a".
    std::string dir = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (base.empty() || !makeDirectories(dir))
        return kStatusIoError;

    TempFile tmp;
    // The temporary file, named like ".name.XXXXXX.tmp", sits in the target's directory so the
    // rename stays within one file system.
    if (!tmp.create(dir, "." + base + ".", ".tmp"))
        return kStatusIoError;
    // fsync runs before the rename, so the contents are on disk before the name points at them.
    if (::fchmod(tmp.fd(), static_cast<mode_t>(mode)) != 0 ||
        !writeAll(tmp.fd(), contents.data(), contents.size()) || ::fsync(tmp.fd()) != 0)
        return kStatusIoError;
    tmp.closeDescriptor();
    if (::rename(tmp.path().c_str(), path.c_str()) != 0)
        return kStatusIoError;
    // Moving in an empty TempFile clears path_, so the destructor does not unlink the renamed
    // file.
    tmp = TempFile(); // renamed: nothing left to remove
    return kStatusOk;
}

// The source's path is cleared so only one object unlinks the file.
TempFile::TempFile(TempFile&& o) noexcept : fd_(std::move(o.fd_)), path_(std::move(o.path_))
{
    o.path_.clear();
}

TempFile&
TempFile::operator=(TempFile&& o) noexcept
{
    if (this != &o)
    {
        fd_ = std::move(o.fd_);
        path_ = std::move(o.path_);
        o.path_.clear();
    }
    return *this;
}

TempFile::~TempFile()
{
    remove();
}

bool
TempFile::create(const std::string& dir, const std::string& prefix, const std::string& suffix)
{
    remove();
    std::string pattern = dir + "/" + prefix + "XXXXXX" + suffix;
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkstemps fills the "XXXXXX" in place, which needs a writable buffer; the suffix length keeps
    // ".tmp" out of the replaced part.
    int fd = ::mkstemps(name.data(), static_cast<int>(suffix.size()));
    if (fd < 0)
        return false;
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    fd_.reset(fd);
    path_ = name.data();
    return true;
}

void
TempFile::remove()
{
    fd_.reset();
    if (!path_.empty())
    {
        ::unlink(path_.c_str());
        path_.clear();
    }
}

TempFolder::~TempFolder()
{
    remove();
}

bool
TempFolder::create(const std::string& dir, const std::string& prefix)
{
    remove();
    std::string pattern = dir + "/" + prefix + "XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data()))
        return false;
    path_ = name.data();
    return true;
}

void
TempFolder::remove()
{
    if (path_.empty())
        return;
    std::error_code ignored;
    // Errors are ignored; path_ is cleared whether or not everything was removed.
    std::filesystem::remove_all(path_, ignored);
    path_.clear();
}

std::string
userName(uid_t uid)
{
    struct passwd pw
    {
    };
    struct passwd* found = nullptr;
    std::vector<char> buf(16384);
    // On failure or a missing entry the name falls back to the number, as "user 501".
    if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_name)
        return found->pw_name;
    return "user " + std::to_string(uid);
}

} // namespace norvi
