// Status codes returned across module boundaries, with a name table.
#pragma once

#include <cstdint>

namespace norvi
{

//
// 'Status' - Result code of an operation: 0 for success, a negative code otherwise.
//
// A class of its own so that the compiler rejects a dropped result: every function
// that returns a Status is checked by its caller or explicitly discarded with
// `(void)`.  It converts to and from the plain 32-bit code at the plug-in and
// C boundaries.
//
class [[nodiscard]] Status
{
  public:
    constexpr Status() noexcept = default;
    constexpr Status(std::int32_t code) noexcept : code_(code) {}
    constexpr operator std::int32_t() const noexcept { return code_; }

    constexpr bool
    ok() const noexcept
    {
        return code_ == 0;
    }

  private:
    std::int32_t code_ = 0; // 0, or one of the codes below
};

// Every status code of the project, each named once.  The values of the first
// group are fixed by the print dialog's plug-in interface; the rest follow the
// classic system error numbers they stand for.
inline constexpr Status kStatusOk = 0;
inline constexpr Status kStatusPaneNotApplicable = -9530; // pane does not apply or cannot be set up
inline constexpr Status kStatusEventNotHandled = -9874;   // event handler lets the dialog continue
inline constexpr Status kStatusTicketValueUnreadable = -30889; // a ticket value cannot be read
inline constexpr Status kStatusNoInterface = static_cast<std::int32_t>(0x80000004u);
inline constexpr Status kStatusUnexpected = static_cast<std::int32_t>(0x8000FFFFu);
inline constexpr Status kStatusFailed = -1;         // a network routine or system call failed
inline constexpr Status kStatusAlreadyImposed = -2; // a booklet job is imposed already
inline constexpr Status kStatusBadInput = -50;      // malformed data or parameter
inline constexpr Status kStatusNotFound = -43;      // a file or entry does not exist
inline constexpr Status kStatusIoError = -36;       // reading or writing a file failed
inline constexpr Status kStatusOutOfMemory = -108;  // an allocation failed
inline constexpr Status kStatusPropertyNotSupported = -4979; // a list item has no such value
inline constexpr Status kStatusInvalidSession = -30880;      // no print session or printer
inline constexpr Status kStatusInvalidTicket = -30890;       // no ticket, or not a dictionary
inline constexpr Status kStatusKeyNotFound = -30892;         // a session or ticket entry is absent

//
// 'statusName()' - Name of a status code, for diagnostics.
//
const char* statusName(Status status);

} // namespace norvi
