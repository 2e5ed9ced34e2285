// Decoders of DNS messages (the answers to printer-address queries): names, questions, service
// and text records.  Bounded by the message; each failure says why.
#pragma once

#include <cstddef>
#include <cstdint>

namespace norvi::printer
{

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

//
// 'decodeName()' - Decode the domain name at *cursor into name (labels each
// followed by "."), NUL-terminated, when name is given.
//
// The caller's cursor moves past the name, or past its first compression
// pointer.  Returns 0; -2 for a compression pointer at or beyond the cursor, a
// pointer loop (the same target twice in a row, or more than kDNSMaxPointers),
// a label longer than kDNSMaxLabelLength, or a name that does not fit
// nameSize (kDNSNameBufferSize when no name buffer is given); -3 when the
// name runs past the end of the message.  On failure *reason, when given,
// is a short static text saying why; the same text goes to the log (debug).
//
[[nodiscard]] int decodeName(const std::uint8_t** cursor, const std::uint8_t* message,
                             std::size_t length, char* name, std::size_t nameSize,
                             const char** reason = nullptr);

//
// 'decodeNameSilently()' - decodeName without the log line, for datagrams
// that may be strays not worth a message.
//
[[nodiscard]] int decodeNameSilently(const std::uint8_t** cursor, const std::uint8_t* message,
                                     std::size_t length, char* name, std::size_t nameSize,
                                     const char** reason = nullptr);

//
// 'skip_question()' - Move *cursor over one question.
//
// Returns 0; -1 when the cursor is outside the message, -2 for a bad name, -4
// when fewer than 4 bytes remain for type and class; *reason as for decodeName.
//
[[nodiscard]] int skip_question(const std::uint8_t** cursor, const std::uint8_t* message,
                                std::size_t length, const char** reason = nullptr);

//
// 'decode_srv()' - Move *cursor over one resource record; for a service
// record (type 33) yield its target name and port.
//
// target (targetSize bytes, may be null) starts empty and receives the target
// for a service record.  port (may be null) receives the two port bytes as
// received (network byte order).  type (may be null) receives the record
// type.  Returns 0; -1 when the cursor is outside the message, -2 for a bad
// owner or target name, -3 when the 10-byte record header or the record data
// does not fit in the message; *reason as for decodeName.
//
[[nodiscard]] int decode_srv(const std::uint8_t** cursor, const std::uint8_t* message,
                             std::size_t length, char* target, std::size_t targetSize,
                             std::uint16_t* port, std::uint16_t* type = nullptr,
                             const char** reason = nullptr);

//
// 'decode_txt()' - Move *cursor over one resource record; for a text record
// (type 16) copy its raw data.
//
// *dataLength holds the size of data on entry and the data length on return
// for a text record (unchanged for other types).  Returns 0; -1 without a data
// buffer, -2 without a length, -3 when the cursor is outside the message, -4
// for a bad owner name, -5 when the record header or data does not fit in the
// message, -6 when the data is longer than the buffer (the cursor then stays
// on the record data); *reason as for decodeName.
//
[[nodiscard]] int decode_txt(const std::uint8_t** cursor, const std::uint8_t* message,
                             std::size_t length, std::uint8_t* data, std::size_t* dataLength,
                             std::uint16_t* type = nullptr, const char** reason = nullptr);

} // namespace norvi::printer
