// Names of the status codes.
#include "platform/Status.h"

namespace norvi
{

// Compares the 32-bit value with each named code and returns a fixed lower-case name; any other
// value, such as an unlisted code from the plug-in boundary, gets "unknown status". Each result is
// a string literal, so the pointer stays valid for the whole program and must never be freed.
const char*
statusName(Status status)
{
    switch (status)
    {
    case kStatusOk: return "ok";
    case kStatusPaneNotApplicable: return "pane not applicable";
    case kStatusEventNotHandled: return "event not handled";
    case kStatusTicketValueUnreadable: return "ticket value unreadable";
    case kStatusNoInterface: return "no interface";
    case kStatusUnexpected: return "unexpected";
    case kStatusFailed: return "failed";
    case kStatusAlreadyImposed: return "already imposed";
    case kStatusBadInput: return "bad input";
    case kStatusNotFound: return "not found";
    case kStatusIoError: return "i/o error";
    case kStatusOutOfMemory: return "out of memory";
    case kStatusPropertyNotSupported: return "property not supported";
    case kStatusInvalidSession: return "invalid print session";
    case kStatusInvalidTicket: return "invalid ticket";
    case kStatusKeyNotFound: return "key not found";
    default: return "unknown status";
    }
}

} // namespace norvi
