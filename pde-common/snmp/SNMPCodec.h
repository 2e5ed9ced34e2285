// SNMP version 1 messages in BER: request builders, Get-Response readers and debug printers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace norvi::snmp
{

// Element tags (whole first byte, class and constructed bits included).
inline constexpr int kSNMPTagInteger = 0x02;
inline constexpr int kSNMPTagOctetString = 0x04;
inline constexpr int kSNMPTagNull = 0x05;
inline constexpr int kSNMPTagObjectID = 0x06;
inline constexpr int kSNMPTagSequence = 0x30;
inline constexpr int kSNMPTagCounter = 0x41;
inline constexpr int kSNMPTagGauge = 0x42;
inline constexpr int kSNMPTagTimeTicks = 0x43;
inline constexpr int kSNMPTagGetRequest = 0xA0;
inline constexpr int kSNMPTagGetNextRequest = 0xA1;
inline constexpr int kSNMPTagGetResponse = 0xA2;
inline constexpr int kSNMPTagSetRequest = 0xA3;
inline constexpr int kSNMPTagTrap = 0xA4;

// Size of the packet buffers the plug-in sends and receives with (bytes).
inline constexpr std::size_t kSNMPPacketSize = 1472;

// Buffer for an object identifier in dotted text: room for the longest
// identifier a 1472-byte reply can carry is far less than this.
inline constexpr std::size_t kSNMPOIDTextSize = 1024;

//
// Builders.  Each writes a complete message into buffer and returns its length
// in bytes, or -1 when a value type is not 2, 4, 5 or 6, a value is missing,
// or the message does not fit the buffer (nothing is written past its end).
//
// Values for SNMPBuildSetRequest*: type 2 points to a std::int32_t, type 4 to
// valueLength bytes (valueLength -1: a NUL-terminated string), type 5 is
// ignored, type 6 points to dotted text.
//

//
// 'SNMPBuildGetRequest()' - Get-Request (PDU 0xA0) for one object.
//
[[nodiscard]] int SNMPBuildGetRequest(std::span<std::uint8_t> buffer, const char* community,
                                      const char* oid, std::int32_t requestId);

//
// 'SNMPBuildGetRequestMulti()' - Get-Request for the objects of a list that
// ends with a null entry, one binding per object in list order.
//
[[nodiscard]] int SNMPBuildGetRequestMulti(std::span<std::uint8_t> buffer, const char* community,
                                           const char* const* oids, std::int32_t requestId);

//
// 'SNMPBuildGetNextRequest()' - Get-Next-Request (PDU 0xA1) for one object.
//
[[nodiscard]] int SNMPBuildGetNextRequest(std::span<std::uint8_t> buffer, const char* community,
                                          const char* oid, std::int32_t requestId);

//
// 'SNMPBuildGetNextRequestMulti()' - Get-Next-Request for a null-terminated
// list of objects.
//
[[nodiscard]] int SNMPBuildGetNextRequestMulti(std::span<std::uint8_t> buffer,
                                               const char* community, const char* const* oids,
                                               std::int32_t requestId);

//
// 'SNMPBuildSetRequest()' - Set-Request (PDU 0xA3) for one object.
//
[[nodiscard]] int SNMPBuildSetRequest(std::span<std::uint8_t> buffer, const char* community,
                                      const char* oid, int valueType, const void* value,
                                      int valueLength, std::int32_t requestId);

//
// 'SNMPBuildSetRequestMulti()' - Set-Request from parallel lists; the object
// list ends with a null entry.
//
[[nodiscard]] int SNMPBuildSetRequestMulti(std::span<std::uint8_t> buffer, const char* community,
                                           const char* const* oids, const int* valueTypes,
                                           const void* const* values, const int* valueLengths,
                                           std::int32_t requestId);

//
// Readers.  Both validate the whole header of a Get-Response (outer SEQUENCE,
// version 0, community, PDU 0xA2, request id, error status 0, error index 0,
// binding list), skip `index` bindings and look at the next one.  They never
// read outside message[0, length); every element must lie inside the element
// that holds it.  On failure they return -1 and, when reason is given, store a
// short static text saying why.
//

//
// 'SNMPResponseType()' - Tag of the value of binding `index`.
//
// Returns 0 when the binding list ends exactly after `index` bindings, -1 on
// any error, else the value's tag (2, 4, 5, 6, 0x41, 0x42, 0x43, ...).  Stores
// the request id when requestId is given and the binding's object identifier
// as dotted text when oidText is given (-1 when it does not fit oidSize).
//
[[nodiscard]] int SNMPResponseType(const std::uint8_t* message, std::size_t length, int index,
                                   std::int32_t* requestId, char* oidText, std::size_t oidSize,
                                   const char** reason = nullptr);

//
// 'SNMPResponseData()' - Value of binding `index`.
//
// Returns 0 when the list ends exactly after `index` bindings.  Otherwise:
// integer types (2, 0x41, 0x42, 0x43) store the low 32 bits of the
// sign-extended big-endian content as a std::int32_t in out and return it
// (empty content: -1); OCTET STRING copies the bytes and a NUL into out and
// returns the byte count; OBJECT IDENTIFIER writes the dotted text and returns
// its length; anything else (NULL included) is -1.  out must hold outSize
// bytes; a value that does not fit gives -1.  An integer value of -1 cannot be
// told from an error.
//
[[nodiscard]] int SNMPResponseData(const std::uint8_t* message, std::size_t length, int index,
                                   void* out, std::size_t outSize, const char** reason = nullptr);

//
// 'snmp_response_helper()' - Dotted text of BER object-identifier content.
//
// Returns the text length, or -1 when the content ends inside an arc, an arc
// does not fit 64 bits, or the text does not fit outSize (with its NUL).
//
[[nodiscard]] int snmp_response_helper(const std::uint8_t* content, std::size_t contentLength,
                                       char* out, std::size_t outSize);

//
// Debug printers.  Both write text into out (at most outSize - 1 characters
// and a NUL; longer output is cut) and return the number of characters
// written.  Each call keeps its own write position, so dumps may run on
// several threads at once.
//

//
// 'SNMPPrintBuffer()' - Hex dump, sixteen bytes to a line.
//
std::size_t SNMPPrintBuffer(char* out, std::size_t outSize, const std::uint8_t* data,
                            std::size_t length);

//
// 'SNMPPrintPacket()' - The message element by element, two spaces of
// indentation per nesting level.
//
std::size_t SNMPPrintPacket(char* out, std::size_t outSize, const std::uint8_t* message,
                            std::size_t length);

} // namespace norvi::snmp
