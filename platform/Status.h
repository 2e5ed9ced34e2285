// Status codes returned across module boundaries, with a name table.
#pragma once

#include <cstdint>

namespace norvi
{

using Status = std::int32_t;

inline constexpr Status kStatusOk = 0;
inline constexpr Status kStatusPaneNotApplicable = -9530; // pane does not apply or cannot be set up
inline constexpr Status kStatusEventNotHandled = -9874;   // event handler lets the dialog continue
inline constexpr Status kStatusTicketValueUnreadable = -30889; // a ticket value cannot be read
inline constexpr Status kStatusNoInterface = static_cast<Status>(0x80000004u);
inline constexpr Status kStatusUnexpected = static_cast<Status>(0x8000FFFFu);
inline constexpr Status kStatusFailed = -1;             // a network routine or system call failed
inline constexpr Status kStatusBadInput = -50;          // malformed data or parameter
inline constexpr Status kStatusNotFound = -43;          // a file or entry does not exist
inline constexpr Status kStatusIoError = -36;           // reading or writing a file failed
inline constexpr Status kStatusOutOfMemory = -108;      // an allocation failed
inline constexpr Status kStatusInvalidSession = -30880; // no print session or printer
inline constexpr Status kStatusInvalidTicket = -30890;  // no ticket, or not a dictionary
inline constexpr Status kStatusKeyNotFound = -30892;    // a session or ticket entry is absent

//
// 'statusName()' - Name of a status code, for diagnostics.
//
const char* statusName(Status status);

} // namespace norvi
