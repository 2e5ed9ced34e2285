// DNS queries for printer addresses: own multicast query for ".local" names (the answer's
// decoders are in DNSMessage.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pde-common/printer/DNSMessage.h"

namespace norvi::printer
{

// Multicast DNS destination.
inline constexpr const char* kMulticastDNSAddress = "224.0.0.251";
inline constexpr std::uint16_t kMulticastDNSPort = 5353;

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
// 'ResolveToIP()' - The first IPv4 address of host as dotted text, through
// the system's host-name resolver (once per name while answers are shared,
// see useSharedAnswers).
//
// Returns host unchanged when it is empty, longer than 255 bytes, or cannot
// be resolved.
//
std::string ResolveToIP(const std::string& host);

} // namespace norvi::printer
