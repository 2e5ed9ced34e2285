// DNS queries for printer addresses: own multicast query for ".local" names, decoders for the
// answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace norvi::printer
{

// Multicast DNS destination.
inline constexpr const char* kMulticastDNSAddress = "224.0.0.251";
inline constexpr std::uint16_t kMulticastDNSPort = 5353;

// Record types and class used by the callers.
inline constexpr int kDNSClassIN = 1;
inline constexpr int kDNSTypeTXT = 16;
inline constexpr int kDNSTypeSRV = 33;

inline constexpr std::size_t kDNSHeaderSize = 12;       // bytes before the first question
inline constexpr std::size_t kDNSQuerySize = 1024;      // query buffer
inline constexpr std::size_t kDNSAnswerSize = 1500;     // answer buffer of every caller
inline constexpr std::size_t kDNSNameBufferSize = 1024; // decoded-name buffer of every caller

// Labels longer than this are not DNS labels (the length bytes 64 to 191
// belong to reserved label types); the decoder fails on them with -2.
inline constexpr std::size_t kDNSMaxLabelLength = 63;

// Compression pointers followed within one name before the decoder calls it
// a loop.  Names written by a responder need one, rarely a few.
inline constexpr int kDNSMaxPointers = 64;

// Multicast attempts, each waiting this long for an answer (about 3 s in all).
inline constexpr int kMulticastAttempts = 3;
inline constexpr int kMulticastWaitMs = 1000;

//
// 'isMulticastDNSName()' - True when the last label of name is "local" or
// "local." in any case (the last label is the text after the last dot that is
// followed by at least one character; "local" alone has none).
//
bool isMulticastDNSName(std::string_view name);

//
// 'mDNS_res_query()' - Send a DNS query and wait for its answer.
//
// ".local" names (isMulticastDNSName) go out as a standard query to
// 224.0.0.251:5353 on every interface that is up, has an IPv4 address, can
// multicast and is not the loopback; up to three attempts of one second each.
// Only a response with the query's ID and question counts.  Other names go to
// the system resolver (res_query).
//
// Returns the answer length, or -1 with errno set (ETIMEDOUT when no answer
// came in time).
//
[[nodiscard]] int mDNS_res_query(const char* name, int dnsClass, int type, std::uint8_t* answer,
                                 int answerSize);

//
// 'decodeName()' - Decode the domain name at *cursor into name (labels each
// followed by "."), NUL-terminated, when name is given.
//
// The caller's cursor moves past the name, or past its first compression
// pointer.  Returns 0; -2 for a compression pointer at or beyond the cursor, a
// pointer loop (the same target twice in a row, or more than kDNSMaxPointers),
// a label longer than kDNSMaxLabelLength, or a name that does not fit
// nameSize (kDNSNameBufferSize when no name buffer is given); -3 when the
// name runs past the end of the message.  Diagnostics go to the log (stdout).
//
[[nodiscard]] int decodeName(const std::uint8_t** cursor, const std::uint8_t* message,
                             std::size_t length, char* name, std::size_t nameSize);

//
// 'skip_question()' - Move *cursor over one question.
//
// Returns 0; -1 when the cursor is outside the message, -2 for a bad name, -4
// when fewer than 4 bytes remain for type and class.
//
[[nodiscard]] int skip_question(const std::uint8_t** cursor, const std::uint8_t* message,
                                std::size_t length);

//
// 'decode_srv()' - Move *cursor over one resource record; for a service
// record (type 33) yield its target name and port.
//
// target (targetSize bytes, may be null) starts empty and receives the target
// for a service record.  port (may be null) receives the two port bytes as
// received (network byte order).  type (may be null) receives the record
// type.  Returns 0; -1 when the cursor is outside the message, -2 for a bad
// owner or target name, -3 when the 10-byte record header or the record data
// does not fit in the message.
//
[[nodiscard]] int decode_srv(const std::uint8_t** cursor, const std::uint8_t* message,
                             std::size_t length, char* target, std::size_t targetSize,
                             std::uint16_t* port, std::uint16_t* type = nullptr);

//
// 'decode_txt()' - Move *cursor over one resource record; for a text record
// (type 16) copy its raw data.
//
// *dataLength holds the size of data on entry and the data length on return
// for a text record (unchanged for other types).  Returns 0; -1 without a data
// buffer, -2 without a length, -3 when the cursor is outside the message, -4
// for a bad owner name, -5 when the record header or data does not fit in the
// message, -6 when the data is longer than the buffer (the cursor then stays
// on the record data).
//
[[nodiscard]] int decode_txt(const std::uint8_t** cursor, const std::uint8_t* message,
                             std::size_t length, std::uint8_t* data, std::size_t* dataLength,
                             std::uint16_t* type = nullptr);

//
// 'ResolveToIP()' - The first IPv4 address of host as dotted text, through
// the system's host-name resolver (once per name while answers are shared,
// see useSharedAnswers).
//
// Returns host unchanged when it is empty, longer than 255 bytes, or cannot
// be resolved.
//
std::string ResolveToIP(const std::string& host);

} // namespace norvi::printer
