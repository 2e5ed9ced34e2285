// Job accounting for the status monitor: the PostScript block and the 388-byte record.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <sys/stat.h>

#include "platform/FileUtil.h"

namespace norvi::filter
{

inline constexpr std::size_t kAccountingRecordSize = 388;
using AccountingRecord = std::array<std::uint8_t, kAccountingRecordSize>;

// Record layout: offsets and field sizes in bytes.
inline constexpr std::size_t kRecordAccountingOffset = 0, kRecordAccountingSize = 64;
inline constexpr std::size_t kRecordJobIdOffset = 64;
inline constexpr std::size_t kRecordQueueOffset = 68, kRecordQueueSize = 128;
inline constexpr std::size_t kRecordTitleOffset = 196, kRecordTitleSize = 128;
inline constexpr std::size_t kRecordUserOffset = 324, kRecordUserSize = 64;

// Status-monitor file names inside the status-monitor folder.
inline constexpr std::string_view kStatusMonitorQueuePrefix = "TWKPrint_";
inline constexpr std::string_view kStatusMonitorUserPrefix = "TWK_";
inline constexpr std::string_view kStatusMonitorSuffix = ".txt";

//
// 'clientJobId()' - Hour, minute, second of the local time, then "00" (8 characters).
//
std::string clientJobId(const std::tm& local);

//
// 'accountingString()' - "8", the user name cut to 38 bytes when it has 39 or
// more and padded with spaces to 39, then the client job id.
//
std::string accountingString(std::string_view user, std::string_view clientId);

//
// 'accountingBlock()' - The PostScript that logs the job with the printer's
// accounting procedures, written before "%%EndProlog".
//
std::string accountingBlock(std::string_view accounting);

//
// 'accountingRecord()' - The 388-byte record for the status monitor: the
// accounting string, job id (host byte order), queue, title and user, each cut
// to its field with a terminating NUL.
//
AccountingRecord accountingRecord(std::string_view accounting, std::int32_t jobId,
                                  std::string_view queue, std::string_view title,
                                  std::string_view user);

//
// 'isSafeFileNamePart()' - False for names holding "/" or "..", which could
// steer a status-monitor path out of its folder.
//
bool isSafeFileNamePart(std::string_view name);

//
// 'openStatusMonitorFile()' - Open "TWKPrint_<user>_<queue>.txt", else
// "TWK_<user>.txt", in the folder: write-only and without blocking, never
// creating, truncating or appending, and never through a symbolic link.  Only
// a regular file or pipe that isStatusMonitorFileOwner accepts is used, so a
// link, a device or a file or pipe planted by another user in the folder is
// not written.  A pipe stays non-blocking: one that nobody reads does not
// open (the status monitor is not running), and a full one loses the record
// rather than holding up the job.  Invalid when neither opens or a name is
// unsafe.
//
FileDescriptor openStatusMonitorFile(const std::string& dir, std::string_view user,
                                     std::string_view queue);

//
// 'isStatusMonitorFileOwner()' - Whether a status-monitor file is one the
// status monitor made for this user: a regular file or a pipe with a single
// link (not a hard link to some other file), owned by the job's user (the
// status monitor runs as that user); a regular file may also belong to this
// filter's own user (made for it by an administrator).
//
bool isStatusMonitorFileOwner(const struct stat& st, std::string_view user);

} // namespace norvi::filter
