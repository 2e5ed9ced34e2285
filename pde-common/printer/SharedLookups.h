// One address look-up and one reachability test per printer, shared by every caller in a plug-in.
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <optional>
#include <string_view>

#include "platform/SharedAnswers.h"

namespace norvi::printer
{

// How long a caller waits for the same look-up started by another caller.
// Each is the bound the caller's own look-up would have: the multicast query
// behind a service name (three one-second attempts), the host-name resolver's
// time-out, the one-second echo wait.
inline constexpr std::chrono::milliseconds kPrinterURLWaitLimit{3500};
inline constexpr std::chrono::milliseconds kHostLookupWaitLimit{5000};
inline constexpr std::chrono::milliseconds kReachabilityWaitLimit{1000};

//
// 'useSharedAnswers()' - From now on keep the printer URL of each device URI
// (GetPrinterURL), the address of each host name (LookupHostAddress,
// ResolveToIP) and whether each address answers (PrinterIsReachable) in
// answers, so that they are looked up once for its life; null: every call
// looks up again (the default).
//
// The plug-in frame sets the print session's answers when a pane is
// initialised and clears them when the plug-in's last pane goes, so the panes
// of one dialog ask a printer once between them.  The answers must outlive
// every call made while they are set.  Safe to call from any thread.
//
void useSharedAnswers(SharedAnswers* answers);

//
// 'sharedAnswers()' - The answers set by useSharedAnswers, or null.
//
SharedAnswers* sharedAnswers();

//
// 'sharedAnswer()' - The answer under key from the shared answers (lookup
// runs at most once per key; a caller finding it running waits at most
// waitLimit, then goes on with nothing); without shared answers, lookup's
// own result.
//
SharedAnswers::Answer sharedAnswer(std::string_view key, std::chrono::milliseconds waitLimit,
                                   const SharedAnswers::Lookup& lookup);

//
// 'hostIPv4()' - The IPv4 address of host as lookupIPv4 gives it, names that
// need the resolver looked up once through the shared answers.
//
std::optional<in_addr> hostIPv4(std::string_view host);

} // namespace norvi::printer
