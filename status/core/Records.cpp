// Accounting records read back from the status monitor's pipe.
#include "status/core/Records.h"

#include <algorithm>
#include <cstring>

namespace norvi::status
{

namespace
{

// Record layout: the same offsets the filter writes.
constexpr std::size_t kAccountingOffset = 0, kAccountingSize = 64, kAccountingLength = 48;
constexpr std::size_t kJobIdOffset = 64;
constexpr std::size_t kQueueOffset = 68, kQueueSize = 128;
constexpr std::size_t kTitleOffset = 196, kTitleSize = 128;
constexpr std::size_t kUserOffset = 324, kUserSize = 64;

// The NUL-terminated text of a field, or false when it has no NUL or holds a
// control character (titles may hold any other byte, UTF-8 included).
bool
field(std::span<const std::uint8_t, kRecordSize> bytes, std::size_t offset, std::size_t size,
      std::string& out)
{
    const std::uint8_t* begin = bytes.data() + offset;
    const std::uint8_t* nul = std::find(begin, begin + size, 0);
    if (nul == begin + size)
        return false;
    if (std::any_of(begin, nul, [](std::uint8_t c) { return c < 0x20 || c == 0x7F; }))
        return false;
    out.assign(reinterpret_cast<const char*>(begin), static_cast<std::size_t>(nul - begin));
    return true;
}

} // namespace

RecordVerdict
parseRecord(std::span<const std::uint8_t, kRecordSize> bytes, std::string_view user,
            AccountingEntry& entry)
{
    AccountingEntry e;
    if (!field(bytes, kAccountingOffset, kAccountingSize, e.accounting) ||
        e.accounting.size() != kAccountingLength || e.accounting[0] != '8')
        return RecordVerdict::Malformed;
    // Everything after the string is NUL: the filter zeroes the whole record.
    for (std::size_t i = kAccountingLength; i < kAccountingSize; ++i)
        if (bytes[kAccountingOffset + i] != 0)
            return RecordVerdict::Malformed;
    e.clientJobId = e.accounting.substr(40);
    if (!std::all_of(e.clientJobId.begin(), e.clientJobId.end(),
                     [](char c) { return c >= '0' && c <= '9'; }))
        return RecordVerdict::Malformed;
    std::memcpy(&e.jobId, bytes.data() + kJobIdOffset, sizeof(e.jobId));
    if (e.jobId < 0)
        return RecordVerdict::Malformed;
    if (!field(bytes, kQueueOffset, kQueueSize, e.queue) ||
        !field(bytes, kTitleOffset, kTitleSize, e.title) ||
        !field(bytes, kUserOffset, kUserSize, e.user) || e.user.empty() || e.queue.empty())
        return RecordVerdict::Malformed;
    // The accounting string names the same user (cut to 38 when long).
    std::string_view named = std::string_view(e.accounting).substr(1, 39);
    std::string_view shortUser = std::string_view(e.user).substr(0, e.user.size() >= 39 ? 38 : 39);
    if (named.substr(0, shortUser.size()) != shortUser ||
        named.find_first_not_of(' ', shortUser.size()) != std::string_view::npos)
        return RecordVerdict::Malformed;
    if (e.user != user)
        return RecordVerdict::OtherUser;
    entry = std::move(e);
    return RecordVerdict::Valid;
}

RecordStream::Result
RecordStream::feed(std::span<const std::uint8_t> bytes)
{
    Result result;
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    std::size_t pos = 0;
    while (buffer_.size() - pos >= kRecordSize)
    {
        std::span<const std::uint8_t, kRecordSize> window(buffer_.data() + pos, kRecordSize);
        AccountingEntry entry;
        switch (parseRecord(window, user_, entry))
        {
        case RecordVerdict::Valid:
            result.entries.push_back(std::move(entry));
            pos += kRecordSize;
            break;
        case RecordVerdict::OtherUser:
            ++result.otherUser;
            pos += kRecordSize;
            break;
        case RecordVerdict::Malformed: {
            // Skip to the next byte that could start a record.
            auto next = std::find(buffer_.begin() + static_cast<std::ptrdiff_t>(pos) + 1,
                                  buffer_.end(), static_cast<std::uint8_t>('8'));
            std::size_t to = static_cast<std::size_t>(next - buffer_.begin());
            result.skippedBytes += to - pos;
            pos = to;
            break;
        }
        }
    }
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(pos));
    // A tail that cannot begin a record is not kept.
    if (!buffer_.empty() && buffer_.front() != '8')
    {
        auto next = std::find(buffer_.begin(), buffer_.end(), static_cast<std::uint8_t>('8'));
        result.skippedBytes += static_cast<std::size_t>(next - buffer_.begin());
        buffer_.erase(buffer_.begin(), next);
    }
    return result;
}

void
History::add(AccountingEntry entry)
{
    entries_.push_back(std::move(entry));
    while (entries_.size() > capacity_)
        entries_.pop_front();
}

} // namespace norvi::status
