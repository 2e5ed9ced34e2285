// File helpers: an owning descriptor, whole-file reads, atomic replacement, safe temporary files.
#pragma once

#include <string>
#include <sys/stat.h>
#include <sys/types.h>

#include "platform/Status.h"

namespace norvi
{

//
// 'FileDescriptor' - Owns a POSIX file descriptor and closes it once.
//
class FileDescriptor
{
  public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor(FileDescriptor&& o) noexcept : fd_(o.release()) {}
    FileDescriptor&
    operator=(FileDescriptor&& o) noexcept
    {
        if (this != &o)
            reset(o.release());
        return *this;
    }
    ~FileDescriptor() { reset(); }

    int
    get() const
    {
        return fd_;
    }
    bool
    valid() const
    {
        return fd_ >= 0;
    }
    int
    release()
    {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1);

  private:
    int fd_ = -1;
};

//
// 'writeAll()' - Write every byte, retrying short writes and EINTR.
//
// Returns true when all bytes were written.
//
bool writeAll(int fd, const void* data, std::size_t size);

//
// 'openRegularFile()' - Open a file that someone else may have placed there
// (a store, preferences, a picture, an address book, a status-monitor file)
// without ever blocking: the open is non-blocking, so a FIFO or a device
// cannot stall it, and anything but a regular file is refused before a byte
// is read or written.  flags is O_RDONLY or O_WRONLY, optionally with
// O_NOFOLLOW; the file is never created or truncated.  On success the
// descriptor is blocking again and info (when not null) holds its fstat.
//
// Returns kStatusOk, kStatusNotFound (no such file), kStatusBadInput (not a
// regular file, or a symbolic link under O_NOFOLLOW) or kStatusIoError.
//
[[nodiscard]] Status openRegularFile(const std::string& path, int flags, FileDescriptor& out,
                                     struct stat* info = nullptr);

//
// 'readWholeFile()' - Read a regular file of at most maxBytes into out,
// opened with openRegularFile.
//
// Returns kStatusNotFound, kStatusIoError, kStatusBadInput (too large or not a
// regular file) or kStatusOk.
//
[[nodiscard]] Status readWholeFile(const std::string& path, std::string& out, std::size_t maxBytes);

//
// 'replaceFileAtomically()' - Write contents to a temporary file beside path
// and rename it over path, so a reader sees the old file or the new one, never
// half of one.  Missing parent folders are created (mode 0755).
//
[[nodiscard]] Status replaceFileAtomically(const std::string& path, const std::string& contents,
                                           unsigned mode = 0644);

//
// 'TempFile' - A file made with mkstemp in a folder; removed when destroyed
// unless kept.  The descriptor is open for reading and writing.
//
class TempFile
{
  public:
    TempFile() = default;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    TempFile(TempFile&& o) noexcept;
    TempFile& operator=(TempFile&& o) noexcept;
    ~TempFile();

    // Create "<dir>/<prefix>XXXXXX<suffix>"; returns false with errno set.
    bool create(const std::string& dir, const std::string& prefix, const std::string& suffix = "");

    const std::string&
    path() const
    {
        return path_;
    }
    int
    fd() const
    {
        return fd_.get();
    }
    void
    closeDescriptor()
    {
        fd_.reset();
    }
    void remove();

  private:
    FileDescriptor fd_;
    std::string path_;
};

//
// 'TempFolder' - A private folder (mode 0700) made with mkdtemp in a folder;
// removed with everything in it when destroyed.
//
class TempFolder
{
  public:
    TempFolder() = default;
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder();

    // Create "<dir>/<prefix>XXXXXX"; returns false with errno set.
    bool create(const std::string& dir, const std::string& prefix);

    const std::string&
    path() const
    {
        return path_;
    }
    void remove();

  private:
    std::string path_;
};

//
// 'userName()' - The login name of a user id, or "user <id>" when it has none
// (for messages that say who owns a file).
//
std::string userName(uid_t uid);

//
// 'makeDirectories()' - mkdir -p with the given mode; true when the folder exists.
//
bool makeDirectories(const std::string& dir, unsigned mode = 0755);

} // namespace norvi
