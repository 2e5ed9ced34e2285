// Accounting records as the filter writes them into the status monitor's pipe: 388 bytes each,
// read back, checked field by field, and found again after bytes that are not a record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace norvi::status
{

inline constexpr std::size_t kRecordSize = 388;

//
// 'AccountingEntry' - One job of the history, from one record.
//
struct AccountingEntry
{
    std::string accounting;   // "8", the user name padded to 39, the client job id
    std::int32_t jobId = 0;   // the spooler's job id
    std::string queue;        // the queue the job was printed on
    std::string title;        // the job's title
    std::string user;         // the job's user
    std::string clientJobId;  // hhmmss00 of the filter's clock
    std::time_t received = 0; // when the monitor read it
};

//
// 'RecordVerdict' - What a 388-byte window holds.
//
enum class RecordVerdict
{
    Valid,     // a record of this monitor's user
    OtherUser, // a well-formed record naming someone else
    Malformed, // not a record: fields unterminated, bad accounting string, text not printable
};

//
// 'parseRecord()' - Check the 388 bytes and, when they are a record, fill the
// entry (all but `received`).  A record is: an accounting string of exactly
// 48 bytes ("8", 39 bytes of name and spaces, 8 digits) padded with NULs to
// 64; a queue, title and user, each NUL-terminated inside its field and free
// of control characters; a user field that is not empty.  The user must be
// `user` for Valid.
//
RecordVerdict parseRecord(std::span<const std::uint8_t, kRecordSize> bytes, std::string_view user,
                          AccountingEntry& entry);

//
// 'RecordStream' - Cuts the bytes read from the pipe into records.  Writes of
// 388 bytes reach a pipe whole, so records lie back to back; bytes that do
// not make a record (short or long writes of someone with access, garbage)
// are skipped one at a time until a record starts again.  At most one
// record's worth of bytes is held between reads.
//
class RecordStream
{
  public:
    explicit RecordStream(std::string user) : user_(std::move(user)) {}

    struct Result
    {
        std::vector<AccountingEntry> entries; // valid records, in order
        std::size_t otherUser = 0;            // records naming another user, dropped
        std::size_t skippedBytes = 0;         // bytes that were not part of a record
    };

    //
    // 'feed()' - Take bytes as read; return the records they completed.
    //
    Result feed(std::span<const std::uint8_t> bytes);

    //
    // 'pending()' - Bytes held, waiting for the rest of a record.
    //
    std::size_t
    pending() const
    {
        return buffer_.size();
    }

  private:
    std::string user_;
    std::vector<std::uint8_t> buffer_;
};

//
// 'History' - The newest entries, at most `capacity`; older ones drop out.
//
class History
{
  public:
    explicit History(std::size_t capacity = 200) : capacity_(capacity) {}
    void add(AccountingEntry entry);
    const std::deque<AccountingEntry>&
    entries() const
    {
        return entries_;
    }

  private:
    std::size_t capacity_;
    std::deque<AccountingEntry> entries_;
};

} // namespace norvi::status
