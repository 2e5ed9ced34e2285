// The status monitor's end of job accounting: the pipe "TWK_<user>.txt" in the status-monitor
// folder that the filter writes records into, made so that only the filter's user may write it
// and nobody else may read, replace or link it; and the check for names squatted by others.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "platform/FileUtil.h"
#include "platform/Status.h"

namespace norvi::status
{

//
// 'FileState' - What the monitor found at one status-monitor name.
//
enum class FileState
{
    Ready,    // our pipe, open for reading, the filter's user may write it
    Absent,   // nothing there (per-queue names: the filter uses TWK_<user>.txt)
    Idle,     // our pipe is there, but no monitor reads it: the filter writes nothing
    Squatted, // another user's file, link or pipe: the filter refuses it
    NoFolder, // the status-monitor folder is missing or unusable
    NoAccess, // the pipe could not be given to the filter's user (no ACL support)
    Failed,   // anything else (the message says what)
};

const char* fileStateName(FileState state);

struct AccountingFile
{
    std::string path;
    FileState state = FileState::Absent;
    std::string owner;   // for Squatted: whose it is
    std::string message; // for the person, when not Ready or Absent
};

//
// 'statusMonitorFileName()' - "TWK_<user>.txt", or "TWKPrint_<user>_<queue>.txt"
// for a queue.  Empty when a part holds "/" or "..".
//
std::string statusMonitorFileName(std::string_view user, std::string_view queue = {});

//
// 'filterUserId()' - The user CUPS runs filters as: the "User" line of
// cups-files.conf (paths registry), else "lp".  False when no such user
// (uid is left as it was; *name says whom the file named).
//
[[nodiscard]] bool filterUserId(uid_t& uid, std::string* name = nullptr);

//
// 'AccountingPipe' - The pipe, held open for reading (non-blocking) and for
// writing by the monitor itself, so that it never reads end-of-file between
// two filters and the filter's non-blocking open finds a reader.
//
class AccountingPipe
{
  public:
    //
    // 'open()' - Make or take over "<dir>/TWK_<user>.txt": a pipe of this
    // process's user, mode 0600 with an access-list entry letting filterUid
    // write (mask write-only).  A name of this user that is something else
    // (an old regular file, a pipe with other links) is replaced; a name of
    // another user is reported Squatted and left alone.  The result says
    // what happened; reading works only when it is Ready.
    //
    AccountingFile open(const std::string& dir, const std::string& user, uid_t filterUid);

    //
    // 'check()' - What stands at a name without changing anything (for the
    // per-queue names, which the monitor does not make).
    //
    static AccountingFile check(const std::string& path, uid_t self);

    //
    // 'inspect()' - What stands at "<dir>/TWK_<user>.txt" while no monitor
    // runs, for reporting only: nothing is made, opened or changed.  Absent
    // (no pipe) and Idle (a pipe left behind) both mean job accounting is
    // off; NoFolder, Squatted and Failed as for open().  The message says it
    // in words.
    //
    static AccountingFile inspect(const std::string& dir, const std::string& user);

    int
    readFd() const
    {
        return reader_.get();
    }

    //
    // 'readAvailable()' - Read what the pipe holds now, without waiting, at
    // most maxBytes.  Returns the bytes.
    //
    std::vector<std::uint8_t> readAvailable(std::size_t maxBytes = 64 * 1024);

  private:
    FileDescriptor reader_;
    FileDescriptor keepOpen_;
};

//
// 'grantWrite()' - Set the file's access list to: owner read and write, the
// given user write only, nobody else anything (group and others 0, mask
// write).  Returns kStatusOk or kStatusIoError (errno set; ENOTSUP where the
// file system keeps no access lists).
//
[[nodiscard]] Status grantWrite(int fd, uid_t writer);

} // namespace norvi::status
