// Every IPP request the Printer Application reads, bounded and tidied before PAPPL sees it.
#include "printer-app/RequestGuard.h"

#include <cups/cups.h>

#include <array>
#include <charconv>
#include <string>
#include <unordered_set>

#include "platform/AsciiCase.h"
#include "printer-app/JobAttributes.h"

namespace norvi::printerapp
{

namespace
{

// Tag byte values from the IPP wire encoding; the scanner compares whole tags, including four-byte
// extension tags, against these.
constexpr unsigned kTagEnd = 0x03;        // end-of-attributes
constexpr unsigned kTagFirstValue = 0x10; // tags below are group delimiters
constexpr unsigned kTagBeginCollection = 0x34;
constexpr unsigned kTagEndCollection = 0x37;
constexpr unsigned kTagExtension = 0x7F; // a four-byte tag follows

// Names matched case-insensitively by IsSecretAttribute; kNorviSecretId is not listed here because
// TakeSecrets strips it without recording a value.
constexpr std::array<std::string_view, 3> kSecretNames = {kNorviJobPassword, kIppJobPassword,
                                                          kNorviColorPin};

// What ReadBoundedIpp's callback reads through.
struct ReadContext
{
    // Borrowed from ReadBoundedIpp's caller and used only while that call runs.
    const IppByteReader* read;
    // Sees every byte before libcups does, so a limit it breaks stops the read before the parser
    // builds anything larger.
    IppWireScanner scanner;
    std::string reason; // why the read was given up, when it was
};

// Fills the buffer through repeated reads, passing each chunk to the scanner first. For example,
// with bytes = 8, a read of 5 followed by a read of 0 returns 5, which libcups treats as the end,
// and records "ended before" as the reason.
ssize_t
readThroughScanner(void* context, ipp_uchar_t* buffer, size_t bytes)
{
    // libcups asks for exactly the bytes it needs next and takes fewer as the end.
    auto* c = static_cast<ReadContext*>(context);
    std::size_t got = 0;
    while (got < bytes)
    {
        long more = (*c->read)(buffer + got, bytes - got);
        if (more <= 0)
        {
            // Only the first cause is kept, so a later short read does not hide why the read first
            // stopped.
            if (c->reason.empty())
                c->reason = more == 0 ? "the request ended before its attributes did"
                                      : "the request could not be read in time";
            return more < 0 ? -1 : static_cast<ssize_t>(got);
        }
        // A scanner refusal aborts with -1 even partway through a chunk and replaces any earlier
        // reason.
        if (!c->scanner.take(buffer + got, static_cast<std::size_t>(more)))
        {
            c->reason = c->scanner.reason();
            return -1;
        }
        got += static_cast<std::size_t>(more);
    }
    return static_cast<ssize_t>(got);
}

// Whether the value syntax is one libcups keeps as a string (any other, read as one, would be
// another kind of value: the reserved tags between them hold raw bytes).
bool
isStringTag(ipp_tag_t tag)
{
    // Covers the contiguous range from text to mimeMediaType plus the two with-language forms,
    // which lie outside that range.
    return tag == IPP_TAG_TEXTLANG || tag == IPP_TAG_NAMELANG ||
           (tag >= IPP_TAG_TEXT && tag <= IPP_TAG_MIMETYPE);
}

} // namespace

IppWireScanner::IppWireScanner(std::size_t maxBytes, int maxDepth)
    : maxBytes_(maxBytes), maxDepth_(maxDepth)
{
}

void
IppWireScanner::tagRead(unsigned tag)
{
    // Cleared on every tag because the extended-tag and length steps accumulate into it
    // big-endian.
    number_ = 0;
    if (tag == kTagEnd)
    {
        // The end tag ends the collection being read, or the message at the top.
        if (depth_ > 0)
        {
            --depth_;
            step_ = Step::Tag;
        }
        else
            step_ = Step::Done;
        return;
    }
    if (tag < kTagFirstValue)
    {
        step_ = Step::Tag; // a group delimiter: no name, no value
        return;
    }
    tag_ = tag;
    step_ = Step::NameLength;
    need_ = 2;
}

// Byte-at-a-time state machine: each step counts down need_ and then chooses the next step. Once
// reason_ is set, every later call returns false.
bool
IppWireScanner::take(const unsigned char* data, std::size_t n)
{
    if (!reason_.empty())
        return false;
    for (std::size_t i = 0; i < n && step_ != Step::Done; ++i)
    {
        // The count includes header bytes. With maxBytes = 1000, the 1001st byte is refused.
        if (++seen_ > maxBytes_)
        {
            reason_ =
                "the request's attributes are larger than " + std::to_string(maxBytes_) + " bytes";
            return false;
        }
        const unsigned char b = data[i];
        switch (step_)
        {
        case Step::Header:
            if (--need_ == 0)
                step_ = Step::Tag;
            break;
        case Step::Tag:
            if (b == kTagExtension)
            {
                step_ = Step::ExtendedTag;
                need_ = 4;
                number_ = 0;
            }
            else
                tagRead(b);
            break;
        case Step::ExtendedTag:
            // The four bytes after 0x7F form one big-endian tag, which then passes through tagRead
            // like a one-byte tag.
            number_ = (number_ << 8) | b;
            if (--need_ == 0)
                tagRead(number_);
            break;
        case Step::NameLength:
            // Two-byte big-endian length, so at most 65535.
            number_ = (number_ << 8) | b;
            if (--need_ == 0)
            {
                need_ = number_;
                number_ = 0;
                // A zero name length marks an additional value of the previous attribute, so
                // scanning skips straight to its two value-length bytes.
                step_ = need_ > 0 ? Step::Name : Step::ValueLength;
                if (need_ == 0)
                    need_ = 2;
            }
            break;
        case Step::Name:
            if (--need_ == 0)
            {
                step_ = Step::ValueLength;
                need_ = 2;
                number_ = 0;
            }
            break;
        case Step::ValueLength:
            number_ = (number_ << 8) | b;
            if (--need_ == 0)
            {
                // The parser reads a collection's members right after its value length.
                if (tag_ == kTagBeginCollection && ++depth_ > maxDepth_)
                {
                    reason_ =
                        "the request nests collections deeper than " + std::to_string(maxDepth_);
                    return false;
                }
                bool ends = tag_ == kTagEndCollection;
                need_ = number_;
                number_ = 0;
                step_ = need_ > 0 ? Step::Value : Step::Tag;
                // An endCollection with an empty value closes one level. At the top level there is
                // nothing to close, so scanning stops there.
                if (ends && need_ == 0)
                {
                    if (depth_ > 0)
                        --depth_;
                    else
                        step_ = Step::Done;
                }
            }
            break;
        case Step::Value:
            if (--need_ == 0)
                step_ = Step::Tag;
            break;
        case Step::Done: break;
        }
    }
    return true;
}

// Returns only DATA or ERROR, so partial parser states never reach callers. The reason comes first
// from the reader or scanner, then from libcups's last error, and otherwise is a generic message.
ipp_state_t
ReadBoundedIpp(const IppByteReader& read, ipp_t* ipp, std::string* reason, std::size_t maxBytes)
{
    if (!ipp)
        return IPP_STATE_ERROR;
    ReadContext context{&read, IppWireScanner(maxBytes), {}};
    // The 1 asks libcups for a blocking read, so readThroughScanner sees each request for bytes
    // until the attributes end.
    ipp_state_t state = ippReadIO(&context, readThroughScanner, 1, nullptr, ipp);
    if (state != IPP_STATE_DATA && reason)
    {
        const char* parser = cupsLastErrorString();
        *reason = !context.reason.empty() ? context.reason
                  : parser && *parser     ? std::string(parser)
                                          : std::string("the request is not IPP");
    }
    return state == IPP_STATE_DATA ? IPP_STATE_DATA : IPP_STATE_ERROR;
}

// Removes repeated names, keeping each first occurrence in order; a null value counts as an empty
// name. More than kMaxRequestedAttributes distinct names gives kStatusBadInput, and a list with no
// repeats is left unchanged.
Status
TidyRequestedAttributes(ipp_t* request)
{
    ipp_attribute_t* attr =
        request ? ippFindAttribute(request, "requested-attributes", IPP_TAG_ZERO) : nullptr;
    if (!attr || !isStringTag(ippGetValueTag(attr)))
        return kStatusOk;
    const int count = ippGetCount(attr);
    std::vector<std::string> kept;
    std::unordered_set<std::string> seen;
    for (int i = 0; i < count; ++i)
    {
        const char* value = ippGetString(attr, i, nullptr);
        std::string name = value ? value : "";
        if (seen.insert(name).second)
            kept.push_back(std::move(name));
    }
    if (static_cast<int>(kept.size()) > kMaxRequestedAttributes)
        return kStatusBadInput;
    if (static_cast<int>(kept.size()) == count)
        return kStatusOk;

    // The distinct values last, in their order, then the head of the list dropped at once
    // (libcups deletes no run of values that reaches the last one).
    const int drop = count - static_cast<int>(kept.size());
    // Example: for [a,b,a,c], kept is [a,b,c] and drop is 1. Indices 1 to 3 become a,b,c, giving
    // [a,a,b,c], and deleting index 0 leaves [a,b,c].
    for (std::size_t i = 0; i < kept.size(); ++i)
        ippSetString(request, &attr, drop + static_cast<int>(i), kept[i].c_str());
    ippDeleteValues(request, &attr, 0, drop);
    // If libcups did not shrink the list as expected, the request is refused rather than passed on
    // half-tidied.
    return ippGetCount(attr) == static_cast<int>(kept.size()) ? kStatusOk : kStatusBadInput;
}

bool
IsSecretAttribute(std::string_view name)
{
    // libcups finds attributes by name in any case: so must this.
    for (std::string_view secret : kSecretNames)
        if (equalsIgnoringCase(name, secret))
            return true;
    return false;
}

SecretSet
TakeSecrets(ipp_t* request)
{
    SecretSet taken;
    if (!request)
        return taken;
    // Deletion waits until the walk ends, because removing the current attribute would break
    // ippNextAttribute's position.
    std::vector<ipp_attribute_t*> doomed;
    for (ipp_attribute_t* attr = ippFirstAttribute(request); attr; attr = ippNextAttribute(request))
    {
        const char* name = ippGetName(attr);
        if (!name)
            continue;
        if (equalsIgnoringCase(name, kNorviSecretId))
        {
            doomed.push_back(attr);
            continue;
        }
        if (!IsSecretAttribute(name))
            continue;
        doomed.push_back(attr);
        // Only the first attribute of each secret name is recorded; later ones with the same name
        // are still deleted.
        bool again = false;
        for (const SecretValue& s : taken)
            again = again || equalsIgnoringCase(s.name, name);
        if (again)
            continue;

        // The value as sent; a syntax the checks refuse anyway keeps only its tag.
        SecretValue secret{name, ippGetValueTag(attr), {}};
        // Only the first value is taken. Syntaxes other than string, octetString and integer keep
        // their tag with an empty value.
        if (isStringTag(secret.tag))
        {
            const char* text = ippGetString(attr, 0, nullptr);
            secret.value = text ? text : "";
        }
        else if (secret.tag == IPP_TAG_STRING)
        {
            int length = 0;
            const void* data = ippGetOctetString(attr, 0, &length);
            if (data && length > 0)
                secret.value.assign(static_cast<const char*>(data),
                                    static_cast<std::size_t>(length));
        }
        else if (secret.tag == IPP_TAG_INTEGER)
            secret.value = std::to_string(ippGetInteger(attr, 0));
        if (ippGetCount(attr) > 1)
            secret.tag = IPP_TAG_UNKNOWN; // a list where one value belongs
        taken.push_back(std::move(secret));
    }
    for (ipp_attribute_t* attr : doomed)
        ippDeleteAttribute(request, attr);
    return taken;
}

void
MarkSecrets(ipp_t* request, const std::string& id)
{
    // Added in the job group as a keyword. An empty id adds nothing, so no empty marker is ever
    // added.
    if (request && !id.empty())
        ippAddString(request, IPP_TAG_JOB, IPP_TAG_KEYWORD, kNorviSecretId, nullptr, id.c_str());
}

std::optional<std::string>
resourceOfURI(const char* uri, bool decode)
{
    char scheme[32], user[256], host[256], resource[1024];
    int port = 0;
    if (!uri || httpSeparateURI(decode ? HTTP_URI_CODING_MOST : HTTP_URI_CODING_ALL, uri, scheme,
                                sizeof(scheme), user, sizeof(user), host, sizeof(host), &port,
                                resource, sizeof(resource)) < HTTP_URI_STATUS_OK)
        return std::nullopt;
    std::string path = resource;
    return path.substr(0, path.find('?'));
}

void
AddSecretAttributes(ipp_t* into, const SecretSet& secrets)
{
    if (!into)
        return;
    for (const SecretValue& s : secrets)
    {
        // With-language values go back as plain text or name with no language.
        if (s.tag == IPP_TAG_TEXTLANG || s.tag == IPP_TAG_NAMELANG)
            ippAddString(into, IPP_TAG_JOB, s.tag == IPP_TAG_TEXTLANG ? IPP_TAG_TEXT : IPP_TAG_NAME,
                         s.name.c_str(), nullptr, s.value.c_str());
        else if (isStringTag(s.tag))
            ippAddString(into, IPP_TAG_JOB, s.tag, s.name.c_str(), nullptr, s.value.c_str());
        else if (s.tag == IPP_TAG_STRING)
            ippAddOctetString(into, IPP_TAG_JOB, s.name.c_str(), s.value.data(),
                              static_cast<int>(s.value.size()));
        else if (s.tag == IPP_TAG_INTEGER)
        {
            int number = 0;
            // An unparsable number leaves 0; the stored text came from std::to_string in
            // TakeSecrets.
            std::from_chars(s.value.data(), s.value.data() + s.value.size(), number);
            ippAddInteger(into, IPP_TAG_JOB, IPP_TAG_INTEGER, s.name.c_str(), number);
        }
        else
            ippAddOutOfBand(into, IPP_TAG_JOB, IPP_TAG_UNKNOWN, s.name.c_str());
    }
}

} // namespace norvi::printerapp
