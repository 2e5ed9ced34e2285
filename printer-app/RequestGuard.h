// Every IPP request the Printer Application reads, bounded and tidied before PAPPL sees it: the
// encoded message is scanned as the parser reads it (collection depth, size, time), the
// requested-attributes list is made finite, and the job's secrets are taken out.
#pragma once

#include <cups/ipp.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Status.h"

namespace norvi::printerapp
{

// Deepest nesting of collections a request may hold (media-col in a job is 2 deep; the
// deepest in use are about 4).  libcups reads collections recursively: a request nested
// thousands deep exhausts a thread's stack.
inline constexpr int kMaxCollectionDepth = 16;
// Largest attribute section of a request, in bytes (the document that follows is not
// counted).  Real clients send a few kilobytes.
inline constexpr std::size_t kMaxRequestAttributeBytes = 256 * 1024;
// Longest time the attribute section of a request may take to arrive.
inline constexpr std::chrono::seconds kRequestReadTime{30};
// Most distinct requested-attributes values a request may name; more is refused.
inline constexpr int kMaxRequestedAttributes = 512;

// The attribute that ties a job to the secrets taken out of its request.
inline constexpr const char* kNorviSecretId = "norvi-secret-id";

//
// 'IppWireScanner' - Follows the bytes of one encoded IPP message as the parser reads them
// and says when a bound is passed: a collection nested deeper than kMaxCollectionDepth, or an
// attribute section larger than its byte limit.  It mirrors libcups's reading: a tag (0x7F
// takes a four-byte tag after it), group tags below 0x10, an end tag (0x03) or endCollection
// (0x37) ending the collection being read (the message at the top level), begCollection (0x34)
// opening one.
//
class IppWireScanner
{
  public:
    explicit IppWireScanner(std::size_t maxBytes = kMaxRequestAttributeBytes,
                            int maxDepth = kMaxCollectionDepth);

    //
    // 'take()' - Follow n more bytes.  Returns false once a bound is passed (reason() says
    // which); the message must then be refused.
    //
    [[nodiscard]] bool take(const unsigned char* data, std::size_t n);

    bool
    finished() const
    {
        return step_ == Step::Done;
    } // the end of the attributes was read
    const std::string&
    reason() const
    {
        return reason_;
    } // why take() refused, or empty
    int
    depth() const
    {
        return depth_;
    } // collections open at this point

  private:
    enum class Step
    {
        Header,      // the 8-byte message header
        Tag,         // a tag byte
        ExtendedTag, // the 4 bytes of an extended tag
        NameLength,  // 2 bytes
        Name,        // the name's bytes
        ValueLength, // 2 bytes
        Value,       // the value's bytes
        Done         // the end tag at the top level was read
    };
    void tagRead(unsigned tag);

    std::size_t maxBytes_;
    int maxDepth_;
    std::size_t seen_ = 0; // bytes followed so far
    Step step_ = Step::Header;
    std::size_t need_ = 8; // bytes left in the current step
    unsigned number_ = 0;  // the tag or length being assembled
    unsigned tag_ = 0;     // the current attribute's tag
    int depth_ = 0;
    std::string reason_;
};

// Reads up to n bytes into buffer: the count read, 0 at the end, -1 on an error.
using IppByteReader = std::function<long(unsigned char* buffer, std::size_t n)>;

//
// 'ReadBoundedIpp()' - Read one IPP message into ipp through libcups's parser, every byte it
// reads passing through an IppWireScanner first.
//
// Returns IPP_STATE_DATA once the attributes are read, or IPP_STATE_ERROR with *reason (may be
// null) saying why: a bound passed, the reader's error or end, or the parser's complaint.
//
ipp_state_t ReadBoundedIpp(const IppByteReader& read, ipp_t* ipp, std::string* reason,
                           std::size_t maxBytes = kMaxRequestAttributeBytes);

//
// 'TidyRequestedAttributes()' - Leave each requested-attributes value once, in the order first
// given: libcups expands every "all" and group name of the list again, so a few kilobytes of
// repeated "all" kept a thread busy for minutes.
//
// Returns kStatusOk, or kStatusBadInput when more than kMaxRequestedAttributes distinct values
// remain (the request is then to be refused).
//
[[nodiscard]] Status TidyRequestedAttributes(ipp_t* request);

// One secret taken out of a request: the attribute's name, its value syntax and its value.
struct SecretValue
{
    std::string name;             // norvi-job-password, job-password or norvi-color-pin
    ipp_tag_t tag = IPP_TAG_TEXT; // value syntax as sent (text, name, octetString...)
    std::string value;            // the bytes of its first value
};
using SecretSet = std::vector<SecretValue>;

//
// 'IsSecretAttribute()' - True for the names of the job attributes that are secrets, in any
// case (libcups looks attributes up without regard to case).
//
bool IsSecretAttribute(std::string_view name);

//
// 'TakeSecrets()' - Remove every secret attribute (job password, colour PIN) from every group
// of the request, and any kNorviSecretId a client sent (only the application sets it).
//
// Returns what was removed, the first value of each name, in request order.
//
SecretSet TakeSecrets(ipp_t* request);

//
// 'MarkSecrets()' - Tie a job request to its secrets: add kNorviSecretId with id to its job
// attributes, which PAPPL copies into the job.
//
void MarkSecrets(ipp_t* request, const std::string& id);

//
// 'resourceOfURI()' - The resource of a URI ("/ipp/print/c4500" of
// "ipp://host:8000/ipp/print/c4500?x"), percent-escapes decoded when decode is true (as PAPPL
// decodes a request's target), without its query; nothing when the URI cannot be read.
//
std::optional<std::string> resourceOfURI(const char* uri, bool decode);

//
// 'AddSecretAttributes()' - Put secrets back as job attributes of into, each with the syntax
// it was sent with, for the checks that turn them into the filter's options.
//
void AddSecretAttributes(ipp_t* into, const SecretSet& secrets);

} // namespace norvi::printerapp
