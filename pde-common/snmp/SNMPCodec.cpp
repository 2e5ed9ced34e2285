// SNMP version 1 messages in BER: request builders, Get-Response readers and debug printers.
#include "pde-common/snmp/SNMPCodec.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace norvi::snmp
{

namespace
{

// ---------------------------------------------------------------------------
// Building.  Messages are produced back to front: every element is appended
// as reversed content, reversed length, tag, and the finished byte range is
// reversed once at the end.  The writer refuses to go past the buffer.
// ---------------------------------------------------------------------------

class ReverseWriter
{
  public:
    // The buffer fills from its start with the message's bytes in reverse order; used_ counts
    // them.
    explicit ReverseWriter(std::span<std::uint8_t> buffer) : buffer_(buffer) {}

    void
    put(std::uint8_t byte)
    {
        // Once full, later bytes are dropped and overflow_ stays set, so one check at the end
        // covers every put; the caller must not use the bytes when it is set.
        if (used_ >= buffer_.size())
        {
            overflow_ = true;
            return;
        }
        buffer_[used_++] = byte;
    }

    std::size_t
    size() const
    {
        return used_;
    }
    bool
    overflow() const
    {
        return overflow_;
    }

    // Length in BER definite form, reversed.
    void
    putLength(std::size_t length)
    {
        // Lengths below 128 take one byte. Longer ones put the big-endian value's low byte first
        // and the count byte last; e.g. 300 (0x012C) puts 2C, 01, 82, which reads 82 01 2C once
        // reversed.
        if (length < 0x80)
        {
            put(static_cast<std::uint8_t>(length));
            return;
        }
        std::uint8_t count = 0;
        for (std::size_t n = length; n != 0; n >>= 8, ++count)
            put(static_cast<std::uint8_t>(n & 0xFF));
        put(static_cast<std::uint8_t>(0x80 | count));
    }

    // Closes the element whose content started at contentStart.
    void
    close(std::size_t contentStart, int tag)
    {
        // Everything put since contentStart is the content. The length and tag go after it here,
        // so they come before it once the message is reversed.
        putLength(size() - contentStart);
        put(static_cast<std::uint8_t>(tag));
    }

    // INTEGER with the fewest content bytes that keep the sign.
    void
    putInteger(std::int32_t value)
    {
        std::size_t start = size();
        // The value is widened to 64 bits so the loop can test the remaining high bits for all
        // zeros or all ones.
        std::int64_t v = value;
        for (;;)
        {
            auto byte = static_cast<std::uint8_t>(v & 0xFF);
            put(byte);
            v >>= 8;
            // The loop stops when the remaining bits are pure sign and the last byte's top bit
            // agrees. E.g. 128 puts 80, then needs 00 so it stays positive, giving content 00 80;
            // -1 gives FF; 0 gives 00.
            if ((v == 0 && !(byte & 0x80)) || (v == -1 && (byte & 0x80)))
                break;
        }
        close(start, kSNMPTagInteger);
    }

    void
    putOctetString(const std::uint8_t* bytes, std::size_t length)
    {
        std::size_t start = size();
        // The bytes are put last to first, so the final reversal restores their order.
        for (std::size_t i = length; i > 0; --i)
            put(bytes[i - 1]);
        close(start, kSNMPTagOctetString);
    }

    void
    putNull()
    {
        // NULL has empty content: a zero length, then the tag.
        put(0x00);
        put(kSNMPTagNull);
    }

    // OBJECT IDENTIFIER from dotted text: digits accumulate into an arc, a dot
    // ends it, the text after the last dot is the last arc; the first two arcs
    // share one subidentifier (40 * first + second).  Other characters are
    // skipped.  Arithmetic wraps at 32 bits, as the arcs of the protocol do.
    void
    putObjectID(const char* text)
    {
        std::vector<std::uint32_t> arcs;
        std::uint32_t arc = 0;
        for (const char* p = text; *p; ++p)
        {
            if (*p >= '0' && *p <= '9')
                arc = arc * 10u + static_cast<std::uint32_t>(*p - '0');
            else if (*p == '.')
            {
                arcs.push_back(arc);
                arc = 0;
            }
        }
        arcs.push_back(arc);

        std::vector<std::uint32_t> subids;
        subids.push_back(arcs[0] * 40u + (arcs.size() > 1 ? arcs[1] : 0u));
        for (std::size_t i = 2; i < arcs.size(); ++i)
            subids.push_back(arcs[i]);

        std::size_t start = size();
        for (std::size_t i = subids.size(); i > 0; --i)
        {
            std::uint32_t v = subids[i - 1];
            // Base 128 with the low seven bits first and no continuation bit, higher groups after
            // with 0x80; e.g. 200 puts 48 then 81, which reads 81 48 once reversed.
            put(static_cast<std::uint8_t>(v & 0x7F));
            for (v >>= 7; v != 0; v >>= 7)
                put(static_cast<std::uint8_t>(0x80 | (v & 0x7F)));
        }
        close(start, kSNMPTagObjectID);
    }

  private:
    std::span<std::uint8_t> buffer_;
    std::size_t used_ = 0;
    bool overflow_ = false;
};

// One binding value; false for an unsupported type or a missing value.
bool
putValue(ReverseWriter& w, int type, const void* value, int valueLength)
{
    switch (type)
    {
    case kSNMPTagInteger: {
        if (!value)
            return false;
        std::int32_t v = 0;
        // The integer is copied byte by byte, so value may point at unaligned memory; it must hold
        // at least four bytes.
        std::memcpy(&v, value, sizeof v);
        w.putInteger(v);
        return true;
    }
    case kSNMPTagOctetString: {
        if (!value || valueLength < -1)
            return false;
        auto* bytes = static_cast<const std::uint8_t*>(value);
        // A length of -1 means NUL-terminated text measured with strlen; other negative lengths
        // are refused.
        std::size_t n = valueLength == -1 ? std::strlen(static_cast<const char*>(value))
                                          : static_cast<std::size_t>(valueLength);
        w.putOctetString(bytes, n);
        return true;
    }
    case kSNMPTagNull: w.putNull(); return true;
    case kSNMPTagObjectID:
        if (!value)
            return false;
        w.putObjectID(static_cast<const char*>(value));
        return true;
    default: return false;
    }
}

// The whole message.  types null: every value is NULL (Get and GetNext).
int
buildMessage(std::span<std::uint8_t> buffer, int pduTag, const char* community,
             const char* const* oids, const int* types, const void* const* values,
             const int* lengths, std::int32_t requestId)
{
    // oids is a null-terminated array, and its count sets how many entries types, values and
    // lengths must have.
    if (!oids)
        return -1;
    std::size_t count = 0;
    while (oids[count])
        ++count;

    ReverseWriter w(buffer);

    // Bindings from last to first: value, object, binding SEQUENCE.
    for (std::size_t i = count; i > 0; --i)
    {
        // Marks where this binding's content starts, so close can measure value plus object.
        std::size_t start = w.size();
        if (!types)
            w.putNull();
        else if (!putValue(w, types[i - 1], values ? values[i - 1] : nullptr,
                           lengths ? lengths[i - 1] : -1))
            return -1;
        w.putObjectID(oids[i - 1]);
        w.close(start, kSNMPTagSequence);
    }
    // close(0) wraps everything written so far, which is the binding list.
    w.close(0, kSNMPTagSequence);

    // PDU header fields, written after (that is, before) the bindings.
    w.putInteger(0); // error index
    w.putInteger(0); // error status
    w.putInteger(requestId);
    // The PDU wraps the header fields and the binding list, all written from 0.
    w.close(0, pduTag);

    // A null community is sent as an empty string.
    const char* name = community ? community : "";
    w.putOctetString(reinterpret_cast<const std::uint8_t*>(name), std::strlen(name));
    w.putInteger(0); // version: SNMPv1
    w.close(0, kSNMPTagSequence);

    // On overflow the buffer holds partial reversed bytes and -1 is returned.
    if (w.overflow())
        return -1;
    // One reversal of the used prefix turns every reversed piece into forward BER at the buffer's
    // start.
    std::reverse(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(w.size()));
    return static_cast<int>(w.size());
}

// ---------------------------------------------------------------------------
// Reading.  A cursor and an end on every read; a short reason on failure.
// ---------------------------------------------------------------------------

struct Element
{
    int tag = 0;                           // tag (the whole first byte, or the long-form number)
    const std::uint8_t* content = nullptr; // first content byte
    std::size_t length = 0;                // content bytes
    const std::uint8_t* next = nullptr;    // first byte after the element
};

struct Reader
{
    const char* reason = nullptr; // why the last read failed

    bool
    fail(const char* why)
    {
        // Only the first reason is kept, so when header fails inside expect, its more precise
        // reason is not replaced by expect's own.
        if (!reason)
            reason = why;
        return false;
    }

    // Tag and length at p, all within [p, end).
    bool
    header(const std::uint8_t* p, const std::uint8_t* end, Element& e)
    {
        if (p >= end)
            return fail("element missing at end of data");
        // For single-byte tags the whole byte is kept, class and constructed bits included, e.g.
        // 0x30 for a SEQUENCE.
        int tag = *p++;
        // Low five bits all set mark a long-form tag; its tag becomes the bare number, so class
        // bits are lost and it cannot equal a single-byte tag by value alone.
        if ((tag & 0x1F) == 0x1F)
        {
            // Long-form tag number in base 128; at most four bytes.
            unsigned number = 0;
            int bytes = 0;
            for (;;)
            {
                if (p >= end)
                    return fail("tag runs past end of data");
                // Four base-128 bytes give at most 28 bits, which fits the int.
                if (++bytes > 4)
                    return fail("tag number too long");
                std::uint8_t b = *p++;
                number = (number << 7) | (b & 0x7Fu);
                if (!(b & 0x80))
                    break;
            }
            tag = static_cast<int>(number);
        }
        if (p >= end)
            return fail("length missing at end of data");
        std::size_t length = *p++;
        if (length == 0x80)
            return fail("indefinite length not supported");
        if (length > 0x80)
        {
            std::size_t count = length & 0x7F;
            // At most four length bytes; e.g. 82 01 2C gives 300.
            if (count > 4)
                return fail("length field too long");
            if (static_cast<std::size_t>(end - p) < count)
                return fail("length runs past end of data");
            length = 0;
            for (std::size_t i = 0; i < count; ++i)
                length = (length << 8) | *p++;
        }
        // Nested reads pass the parent's end as end, so no child can run past its parent or the
        // message.
        if (static_cast<std::size_t>(end - p) < length)
            return fail("element runs past end of data");
        e.tag = tag;
        e.content = p;
        e.length = length;
        e.next = p + length;
        return true;
    }

    bool
    expect(const std::uint8_t* p, const std::uint8_t* end, int tag, Element& e, const char* why)
    {
        if (!header(p, end, e))
            return false;
        // A wrong tag fails with the caller's reason; a failed header keeps its own.
        return e.tag == tag || fail(why);
    }
};

// Low 32 bits of the sign-extended big-endian content; false when empty.
bool
integerValue(const Element& e, std::int32_t& value)
{
    if (e.length == 0)
        return false;
    // The value is seeded with all ones when the first byte is negative, so short content
    // sign-extends; e.g. FF 7F gives -129. Content longer than four bytes keeps only its low 32
    // bits.
    std::uint32_t v = (e.content[0] & 0x80) ? 0xFFFFFFFFu : 0u;
    for (std::size_t i = 0; i < e.length; ++i)
        v = (v << 8) | e.content[i];
    value = static_cast<std::int32_t>(v);
    return true;
}

bool
isIntegerTag(int tag)
{
    // These application types are all read by integerValue, so they come out as signed 32-bit
    // values.
    return tag == kSNMPTagInteger || tag == kSNMPTagCounter || tag == kSNMPTagGauge ||
           tag == kSNMPTagTimeTicks;
}

// Validates the Get-Response header and finds binding `index`.  On success
// atEnd tells whether the list ended exactly there; otherwise oid and value
// are the binding's elements.
bool
findBinding(Reader& r, const std::uint8_t* message, std::size_t length, int index,
            std::int32_t* requestId, bool& atEnd, Element& oid, Element& value)
{
    if (!message)
        return r.fail("no message");
    if (index < 0)
        return r.fail("negative binding index");
    const std::uint8_t* end = message + length;

    Element msg, version, community, pdu, id, status, errorIndex, list;
    if (!r.expect(message, end, kSNMPTagSequence, msg, "message is not a SEQUENCE"))
        return false;
    if (!r.expect(msg.content, msg.next, kSNMPTagInteger, version, "version is not an INTEGER"))
        return false;
    std::int32_t v = 0;
    if (!integerValue(version, v) || v != 0)
        return r.fail("version is not 0 (SNMPv1)");
    // The community is read for its extent only: its tag and content are not checked.
    if (!r.header(version.next, msg.next, community))
        return false;
    // Requests, traps and other PDUs are refused; only a Get-Response is read.
    if (!r.expect(community.next, msg.next, kSNMPTagGetResponse, pdu, "PDU is not a Get-Response"))
        return false;
    if (!r.expect(pdu.content, pdu.next, kSNMPTagInteger, id, "request id is not an INTEGER"))
        return false;
    std::int32_t requestIdValue = 0;
    if (!integerValue(id, requestIdValue))
        return r.fail("request id is empty");
    if (!r.expect(id.next, pdu.next, kSNMPTagInteger, status, "error status is not an INTEGER"))
        return false;
    // A non-zero error status or index fails the whole read, whichever binding was asked for.
    if (!integerValue(status, v) || v != 0)
        return r.fail("error status is not 0");
    if (!r.expect(status.next, pdu.next, kSNMPTagInteger, errorIndex,
                  "error index is not an INTEGER"))
        return false;
    if (!integerValue(errorIndex, v) || v != 0)
        return r.fail("error index is not 0");
    if (!r.expect(errorIndex.next, pdu.next, kSNMPTagSequence, list,
                  "binding list is not a SEQUENCE"))
        return false;
    // The request id is stored only once the header has passed every check.
    if (requestId)
        *requestId = requestIdValue;

    // Each binding: a SEQUENCE whose first element is an OBJECT IDENTIFIER.
    const std::uint8_t* p = list.content;
    for (int i = 0;; ++i)
    {
        // An index equal to the number of bindings reports the end of the list; e.g. with two
        // bindings, index 2 gives atEnd and index 3 fails with "element missing at end of data".
        if (i == index && p == list.next)
        {
            atEnd = true;
            return true;
        }
        Element binding;
        if (!r.expect(p, list.next, kSNMPTagSequence, binding, "binding is not a SEQUENCE"))
            return false;
        if (!r.expect(binding.content, binding.next, kSNMPTagObjectID, oid,
                      "binding does not start with an OBJECT IDENTIFIER"))
            return false;
        if (i == index)
        {
            // The value is the element after the object identifier inside the binding; its tag is
            // not checked here.
            if (!r.header(oid.next, binding.next, value))
                return false;
            atEnd = false;
            return true;
        }
        p = binding.next;
    }
}

// ---------------------------------------------------------------------------
// Printing.  A bounded text sink with its own position per call.
// ---------------------------------------------------------------------------

class TextSink
{
  public:
    TextSink(char* out, std::size_t size) : out_(out), size_(size)
    {
        // The output starts as an empty string, so it is terminated even if nothing is printed.
        if (out_ && size_)
            out_[0] = '\0';
    }

    void
    print(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        // Stops once only the terminator's byte is left.
        if (!out_ || used_ + 1 >= size_)
            return;
        va_list ap;
        va_start(ap, format);
        int n = std::vsnprintf(out_ + used_, size_ - used_, format, ap);
        va_end(ap);
        if (n < 0)
            return;
        // vsnprintf reports the untruncated length, so used_ is clamped to the terminator's
        // position; e.g. size 10, used 5, n 8 gives used 9.
        used_ = std::min(used_ + static_cast<std::size_t>(n), size_ - 1);
    }

    void
    indent(int level)
    {
        for (int i = 0; i < level; ++i)
            print("  ");
    }

    std::size_t
    written() const
    {
        return used_;
    }

  private:
    char* out_;
    std::size_t size_;
    std::size_t used_ = 0;
};

void
hexDump(TextSink& sink, int level, const std::uint8_t* data, std::size_t length)
{
    static const char kDigits[] = "0123456789ABCDEF";
    for (std::size_t line = 0; line < length; line += 16)
    {
        // "XXXX XXXX XXXX XXXX  XXXX XXXX XXXX XXXX" and "........ ........".
        char hex[41];
        // Sixteen digit pairs, six single spaces and one double space make 40 characters; sixteen
        // characters and one space make 17; each has one more for its NUL.
        char text[18];
        std::size_t h = 0, t = 0;
        for (std::size_t i = 0; i < 16; ++i)
        {
            bool have = line + i < length;
            std::uint8_t b = have ? data[line + i] : 0;
            hex[h++] = have ? kDigits[b >> 4] : ' ';
            hex[h++] = have ? kDigits[b & 0x0F] : ' ';
            if (i == 7)
            {
                hex[h++] = ' ';
                hex[h++] = ' ';
            }
            else if ((i & 1) && i != 15)
                hex[h++] = ' ';
            // Printable ASCII shows as itself and other bytes as '.'; past the end, blanks keep
            // the columns aligned on a short last line.
            text[t++] = have ? (b >= 32 && b <= 126 ? static_cast<char>(b) : '.') : ' ';
            if (i == 7)
                text[t++] = ' ';
        }
        hex[h] = '\0';
        text[t] = '\0';
        sink.indent(level);
        sink.print("%s  %s\n", hex, text);
    }
}

const char*
constructedName(int tag)
{
    switch (tag)
    {
    case kSNMPTagSequence: return "Sequence";
    case kSNMPTagGetRequest: return "Get-Request";
    case kSNMPTagGetNextRequest: return "Get-Next-Request";
    case kSNMPTagGetResponse: return "Get-Response";
    case kSNMPTagSetRequest: return "Set-Request";
    case kSNMPTagTrap: return "Trap";
    default: return nullptr;
    }
}

const char*
integerName(int tag)
{
    switch (tag)
    {
    case kSNMPTagInteger: return "Integer";
    case kSNMPTagCounter: return "Counter";
    case kSNMPTagGauge: return "Gauge";
    case kSNMPTagTimeTicks: return "TimeTicks";
    default: return nullptr;
    }
}

// Nesting deeper than this is dumped as bytes, so hostile input cannot
// exhaust the stack.
constexpr int kMaxPrintDepth = 16;

void
printElements(TextSink& sink, const std::uint8_t* p, const std::uint8_t* end, int level)
{
    Reader r;
    while (p < end)
    {
        Element e;
        if (!r.header(p, end, e))
        {
            // Malformed from here on: show the rest as bytes.
            hexDump(sink, level, p, static_cast<std::size_t>(end - p));
            return;
        }
        auto length = static_cast<long>(e.length);
        // Past kMaxPrintDepth a constructed element matches none of the branches below, so its
        // content is hex-dumped instead of being walked.
        if (const char* name = constructedName(e.tag); name && level < kMaxPrintDepth)
        {
            sink.indent(level);
            sink.print("%s {\n", name);
            printElements(sink, e.content, e.next, level + 1);
            sink.indent(level);
            sink.print("}\n");
        }
        else if (const char* iname = integerName(e.tag))
        {
            std::int32_t v = 0;
            (void)integerValue(e, v);
            long value = v;
            sink.indent(level);
            // Prints the content length, then the value in hex and in decimal.
            sink.print("%s (%ld) = 0x%02lx = %ld\n", iname, length,
                       static_cast<unsigned long>(value), value);
        }
        else if (e.tag == kSNMPTagOctetString)
        {
            sink.indent(level);
            // The precision bounds the read to the content's length, and printf stops early at a
            // NUL byte inside it.
            sink.print("%s = \"%.*s\"\n", "String", static_cast<int>(e.length),
                       reinterpret_cast<const char*>(e.content));
        }
        else if (e.tag == kSNMPTagNull)
        {
            sink.indent(level);
            sink.print("null\n");
        }
        else if (e.tag == kSNMPTagObjectID)
        {
            char text[kSNMPOIDTextSize];
            // An object identifier that cannot be decoded or does not fit prints as "(invalid)".
            if (snmp_response_helper(e.content, e.length, text, sizeof text) < 0)
                std::strcpy(text, "(invalid)");
            sink.indent(level);
            sink.print("ObjectID (%ld) = %s\n", length, text);
        }
        else
        {
            sink.indent(level);
            // Any other tag prints its number and length, then its content as hex one level
            // deeper.
            sink.print("0x%lx (%ld)\n", static_cast<unsigned long>(e.tag), length);
            hexDump(sink, level + 1, e.content, e.length);
        }
        p = e.next;
    }
}

} // namespace

int
SNMPBuildGetRequest(std::span<std::uint8_t> buffer, const char* community, const char* oid,
                    std::int32_t requestId)
{
    // The single identifier becomes a one-entry null-terminated array for the Multi builder.
    const char* oids[] = {oid, nullptr};
    return oid ? SNMPBuildGetRequestMulti(buffer, community, oids, requestId) : -1;
}

int
SNMPBuildGetRequestMulti(std::span<std::uint8_t> buffer, const char* community,
                         const char* const* oids, std::int32_t requestId)
{
    return buildMessage(buffer, kSNMPTagGetRequest, community, oids, nullptr, nullptr, nullptr,
                        requestId);
}

int
SNMPBuildGetNextRequest(std::span<std::uint8_t> buffer, const char* community, const char* oid,
                        std::int32_t requestId)
{
    const char* oids[] = {oid, nullptr};
    return oid ? SNMPBuildGetNextRequestMulti(buffer, community, oids, requestId) : -1;
}

int
SNMPBuildGetNextRequestMulti(std::span<std::uint8_t> buffer, const char* community,
                             const char* const* oids, std::int32_t requestId)
{
    return buildMessage(buffer, kSNMPTagGetNextRequest, community, oids, nullptr, nullptr, nullptr,
                        requestId);
}

int
SNMPBuildSetRequest(std::span<std::uint8_t> buffer, const char* community, const char* oid,
                    int valueType, const void* value, int valueLength, std::int32_t requestId)
{
    if (!oid)
        return -1;
    const char* oids[] = {oid, nullptr};
    // One-entry arrays for the Multi builder; a valueLength of -1 means NUL-terminated text.
    const int types[] = {valueType};
    const void* values[] = {value};
    const int lengths[] = {valueLength};
    return SNMPBuildSetRequestMulti(buffer, community, oids, types, values, lengths, requestId);
}

int
SNMPBuildSetRequestMulti(std::span<std::uint8_t> buffer, const char* community,
                         const char* const* oids, const int* valueTypes, const void* const* values,
                         const int* valueLengths, std::int32_t requestId)
{
    // A Set needs value types; without them buildMessage would build a NULL-valued request.
    if (!valueTypes)
        return -1;
    return buildMessage(buffer, kSNMPTagSetRequest, community, oids, valueTypes, values,
                        valueLengths, requestId);
}

int
SNMPResponseType(const std::uint8_t* message, std::size_t length, int index,
                 std::int32_t* requestId, char* oidText, std::size_t oidSize, const char** reason)
{
    Reader r;
    bool atEnd = false;
    Element oid, value;
    int result = -1;
    if (findBinding(r, message, length, index, requestId, atEnd, oid, value))
    {
        // The result is 0 when the index is just past the last binding, otherwise the value's tag.
        if (atEnd)
            result = 0;
        else if (oidText && snmp_response_helper(oid.content, oid.length, oidText, oidSize) < 0)
            r.fail("object identifier does not fit the text buffer");
        else
            result = value.tag;
    }
    if (reason)
        *reason = result < 0 ? r.reason : nullptr;
    return result;
}

int
SNMPResponseData(const std::uint8_t* message, std::size_t length, int index, void* out,
                 std::size_t outSize, const char** reason)
{
    Reader r;
    bool atEnd = false;
    Element oid, value;
    int result = -1;
    if (!out)
        r.fail("no output buffer");
    else if (findBinding(r, message, length, index, nullptr, atEnd, oid, value))
    {
        if (atEnd)
            result = 0;
        else if (isIntegerTag(value.tag))
        {
            std::int32_t v = 0;
            if (!integerValue(value, v))
                r.fail("empty integer");
            else if (outSize < sizeof v)
                r.fail("output buffer too small for an integer");
            else
            {
                std::memcpy(out, &v, sizeof v);
                result = v;
            }
        }
        else if (value.tag == kSNMPTagOctetString)
        {
            // The string needs one more byte for its NUL; e.g. 5 bytes need outSize of at least 6,
            // and the result is 5.
            if (value.length + 1 > outSize || value.length > INT32_MAX)
                r.fail("string does not fit the output buffer");
            else
            {
                auto* bytes = static_cast<std::uint8_t*>(out);
                std::memcpy(bytes, value.content, value.length);
                bytes[value.length] = 0;
                result = static_cast<int>(value.length);
            }
        }
        else if (value.tag == kSNMPTagObjectID)
        {
            // The result is the length of the dotted text.
            result =
                snmp_response_helper(value.content, value.length, static_cast<char*>(out), outSize);
            if (result < 0)
                r.fail("object identifier does not fit the output buffer");
        }
        else
            r.fail("unsupported value type");
    }
    if (reason)
        *reason = result < 0 ? r.reason : nullptr;
    return result;
}

int
snmp_response_helper(const std::uint8_t* content, std::size_t contentLength, char* out,
                     std::size_t outSize)
{
    // Empty content gives empty text and 0.
    if (!out || outSize == 0 || (!content && contentLength))
        return -1;
    out[0] = '\0';
    std::size_t used = 0;
    bool first = true;
    std::uint64_t arc = 0;
    for (std::size_t i = 0; i < contentLength; ++i)
    {
        // Refuses an arc that would not fit 64 bits after the next shift.
        if (arc > (UINT64_MAX >> 7))
            return -1;
        arc = (arc << 7) | (content[i] & 0x7Fu);
        if (content[i] & 0x80)
            continue;

        // The first subidentifier holds two arcs: 0 and 1 take 40 values
        // each, 2 takes the rest.
        char piece[48];
        int n;
        if (first)
        {
            // The first subidentifier splits into two arcs; e.g. 43 gives "1.3" and 120 gives
            // "2.40".
            std::uint64_t top = arc < 80 ? arc / 40 : 2;
            n = std::snprintf(piece, sizeof piece, "%lu.%lu", static_cast<unsigned long>(top),
                              static_cast<unsigned long>(arc - top * 40));
            first = false;
        }
        else
            n = std::snprintf(piece, sizeof piece, ".%lu", static_cast<unsigned long>(arc));
        // Each piece needs room for itself and a NUL; on failure, out still holds the text up to
        // the last whole arc.
        if (n < 0 || used + static_cast<std::size_t>(n) + 1 > outSize)
            return -1;
        std::memcpy(out + used, piece, static_cast<std::size_t>(n) + 1);
        used += static_cast<std::size_t>(n);
        arc = 0;
    }
    // A final byte with the continuation bit leaves an unfinished arc, so the whole identifier is
    // refused.
    if (contentLength && (content[contentLength - 1] & 0x80))
        return -1; // ends inside an arc
    return static_cast<int>(used);
}

std::size_t
SNMPPrintBuffer(char* out, std::size_t outSize, const std::uint8_t* data, std::size_t length)
{
    TextSink sink(out, outSize);
    if (data)
        hexDump(sink, 0, data, length);
    // The count leaves out the terminator and is at most outSize - 1.
    return sink.written();
}

std::size_t
SNMPPrintPacket(char* out, std::size_t outSize, const std::uint8_t* message, std::size_t length)
{
    TextSink sink(out, outSize);
    // Malformed data is still printed: from the first bad element on it is shown as bytes.
    if (message)
        printElements(sink, message, message + length, 0);
    return sink.written();
}

} // namespace norvi::snmp
