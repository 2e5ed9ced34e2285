// Decoders of DNS messages: names (with compression pointers), questions, service and text
// records, each bounded by the message and each failure with its reason.
#include "pde-common/printer/DNSMessage.h"

#include <cstring>
#include <string>

#include "platform/Diagnostics.h"

namespace norvi::printer
{

namespace
{

// Reads a 16-bit value in network byte order, high byte first: the bytes 0x01 0xBB give 443. The
// caller must make sure two bytes remain.
std::uint16_t
readU16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

// A decoder's failure: its reason for the caller and, unless quiet, the log
// line (the reason after a line break, for the name decoder's lines).
int
failWith(int status, const char* text, const char** reason, bool quiet = false,
         bool newline = false)
{
    // The reason is set even when quiet, so quiet only drops the log line. Returning the status
    // lets each caller write return failWith(...).
    if (reason)
        *reason = text;
    if (!quiet)
        logText(LogLevel::Debug, newline ? std::string("\n") + text : std::string(text));
    return status;
}

bool
cursorInside(const std::uint8_t* const* cursor, const std::uint8_t* message, std::size_t length)
{
    // Passes only when the cursor is non-null and lies within [message, message + length). A
    // cursor exactly at the end fails, since no byte is left to read there.
    return cursor && *cursor && message && *cursor >= message && *cursor < message + length;
}

// The name decoder behind decodeName; quiet for the answer matching, where a
// malformed stray datagram is not worth a message.
int
decodeNameImpl(const std::uint8_t** cursor, const std::uint8_t* message, std::size_t length,
               char* name, std::size_t nameSize, bool quiet, const char** reason)
{
    if (!cursor || !*cursor || !message)
        return failWith(-3, "no message", reason, true);
    // Without a name buffer, the same length rule still holds, measured against
    // kDNSNameBufferSize. A name that would overflow a caller's buffer therefore fails the same
    // way when it is only skipped.
    const std::size_t limit = name ? nameSize : kDNSNameBufferSize;
    if (limit == 0)
        return failWith(-2, "no room for a name", reason, true);
    // The name starts empty, so every failure below leaves an empty string rather than a partial
    // one.
    if (name)
        name[0] = '\0';

    const std::uint8_t* end = message + length;
    const std::uint8_t* p = *cursor;
    const std::uint8_t* previousTarget = nullptr;
    // jumped records that the caller's cursor was already placed after the first compression
    // pointer. Later pointers and the final zero byte must not move it again.
    bool jumped = false;
    int pointers = 0;
    std::size_t used = 0; // decoded characters so far

    for (;;)
    {
        // This check runs on every step, including right after a pointer jump to a new position.
        if (p < message || p >= end)
        {
            return failWith(-3, "decode error, name extends past end of packet", reason, quiet,
                            true);
        }
        std::uint8_t b = *p;
        if (b == 0)
        {
            // A zero length byte ends the name. The cursor moves past it only when no pointer was
            // followed.
            if (!jumped)
                *cursor = p + 1;
            return 0;
        }
        if ((b & 0xC0) == 0xC0)
        {
            // Compression pointer: two bytes, a 14-bit offset from the start.
            if (end - p < 2)
            {
                return failWith(-3, "decode error, name extends past end of packet", reason, quiet,
                                true);
            }
            // The offset counts from the start of the message. For example, 0xC0 0x0C points to
            // offset 12, the first name after the 12-byte header.
            const std::uint8_t* target = message + (((b & 0x3F) << 8) | p[1]);
            if (!jumped)
            {
                *cursor = p + 2;
                jumped = true;
            }
            // The target is compared against the caller's cursor (just past the first pointer),
            // not against p. So every pointer in the chain must point before that first pointer.
            if (target >= *cursor)
            {
                return failWith(-2, "decode error, compression offset invalid!", reason, quiet,
                                true);
            }
            if (target == previousTarget || ++pointers > kDNSMaxPointers)
            {
                return failWith(-2, "decode error, compression offset yields loop!", reason, quiet,
                                true);
            }
            previousTarget = target;
            p = target;
            continue;
        }

        // Label: its length byte, then the bytes.
        std::size_t n = b;
        if (n > kDNSMaxLabelLength)
        {
            return failWith(-2, "decode error, label too long", reason, quiet, true);
        }
        // This counts the bytes after the length byte. It cannot go negative, because p < end was
        // checked above.
        if (static_cast<std::size_t>(end - p - 1) < n)
        {
            return failWith(-3, "decode error, name extends past end of packet", reason, quiet,
                            true);
        }
        // The label, its dot and the closing NUL must all fit. With a limit of 1024, used 1000 and
        // n 23, the sum is 1024 and decoding fails, because the NUL would need index 1024.
        if (used + n + 1 >= limit)
        {
            return failWith(-2, "decode error, name too long", reason, quiet, true);
        }
        if (name)
        {
            // Label bytes are copied as they are. The dot written after each label gives names
            // such as "printer.local.".
            std::memcpy(name + used, p + 1, n);
            name[used + n] = '.';
            name[used + n + 1] = '\0';
        }
        used += n + 1;
        p += 1 + n;
    }
}

} // namespace

int
decodeName(const std::uint8_t** cursor, const std::uint8_t* message, std::size_t length, char* name,
           std::size_t nameSize, const char** reason)
{
    return decodeNameImpl(cursor, message, length, name, nameSize, false, reason);
}

int
decodeNameSilently(const std::uint8_t** cursor, const std::uint8_t* message, std::size_t length,
                   char* name, std::size_t nameSize, const char** reason)
{
    return decodeNameImpl(cursor, message, length, name, nameSize, true, reason);
}

int
skip_question(const std::uint8_t** cursor, const std::uint8_t* message, std::size_t length,
              const char** reason)
{
    if (!cursorInside(cursor, message, length))
        return failWith(-1, "decode error, ran off the buffer", reason);
    // The name is decoded without a buffer only to move the cursor. decodeName has already set the
    // reason and logged it.
    if (decodeName(cursor, message, length, nullptr, 0, reason) != 0)
        return -2;
    if (message + length - *cursor < 4)
        return failWith(-4, "decode error, packet too short for type and class", reason);
    *cursor += 4;
    return 0;
}

namespace
{

// Only the type and data length are kept; the class and TTL are skipped.
struct RecordHeader
{
    std::uint16_t type = 0;
    std::uint16_t dataLength = 0;
};

// Owner name and the 10-byte header; on success *cursor is on the record data
// and the data lies within the message.  Returns 0, 1 (bad name), 2 (short).
int
readRecordHeader(const std::uint8_t** cursor, const std::uint8_t* message, std::size_t length,
                 RecordHeader& header, const char** reason)
{
    if (decodeName(cursor, message, length, nullptr, 0, reason) != 0)
        return 1;
    const std::uint8_t* end = message + length;
    if (end - *cursor < 10)
        return failWith(2, "decode error, packet too short for type, class, ttl, and length",
                        reason);
    header.type = readU16(*cursor);
    // The header is laid out as type (2 bytes), class (2), TTL (4), then data length (2), which
    // puts the length at offset 8.
    header.dataLength = readU16(*cursor + 8);
    *cursor += 10;
    // After this check, callers can read dataLength bytes from *cursor without checking again.
    if (end - *cursor < header.dataLength)
        return failWith(2, "decode error, packet too short for reported rr length", reason);
    return 0;
}

} // namespace

int
decode_srv(const std::uint8_t** cursor, const std::uint8_t* message, std::size_t length,
           char* target, std::size_t targetSize, std::uint16_t* port, std::uint16_t* type,
           const char** reason)
{
    // The target is emptied first, so other record types and failures leave it empty.
    if (target && targetSize)
        target[0] = '\0';
    if (!cursorInside(cursor, message, length))
        return failWith(-1, "decode error, ran off the buffer", reason);
    RecordHeader header;
    // Maps the header results to this function's codes: 1 becomes -2 and 2 becomes -3.
    switch (readRecordHeader(cursor, message, length, header, reason))
    {
    case 1: return -2;
    case 2: return -3;
    default: break;
    }
    if (type)
        *type = header.type;

    const std::uint8_t* data = *cursor;
    // Records of other types still succeed: their type is reported and their data is skipped.
    if (header.type == kDNSTypeSRV)
    {
        // Priority, weight, port, then the target name.
        if (header.dataLength < 7)
            return failWith(-3, "decode error, packet too short for reported rr length", reason);
        if (port)
            std::memcpy(port, data + 4, 2);
        const std::uint8_t* name = data + 6;
        // The target is decoded through its own cursor, and the record cursor is then set from
        // dataLength. A compression pointer in the target therefore cannot change where the next
        // record starts.
        if (decodeName(&name, message, length, target, target ? targetSize : 0, reason) != 0)
            return -2;
    }
    *cursor = data + header.dataLength;
    return 0;
}

int
decode_txt(const std::uint8_t** cursor, const std::uint8_t* message, std::size_t length,
           std::uint8_t* data, std::size_t* dataLength, std::uint16_t* type, const char** reason)
{
    if (!data)
        return failWith(-1, "no data buffer", reason, true);
    if (!dataLength)
        return failWith(-2, "no data length", reason, true);
    if (!cursorInside(cursor, message, length))
        return failWith(-3, "decode error, ran off the buffer", reason);
    RecordHeader header;
    switch (readRecordHeader(cursor, message, length, header, reason))
    {
    case 1: return -4;
    case 2: return -5;
    default: break;
    }
    if (type)
        *type = header.type;

    if (header.type == kDNSTypeTXT)
    {
        // On this failure, *dataLength still holds the caller's buffer size.
        if (header.dataLength > *dataLength)
            return failWith(-6, "text record longer than the buffer", reason, true);
        std::memcpy(data, *cursor, header.dataLength);
        *dataLength = header.dataLength;
    }
    *cursor += header.dataLength;
    return 0;
}

} // namespace norvi::printer
