// Fetching the printer's pages over HTTP(S) with optional basic authentication.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace norvi::printer
{

// A fetch stops when no body bytes arrived for this long (the fetches below
// take the limits as their last arguments; tests pass short ones).
inline constexpr std::chrono::milliseconds kFetchIdleLimit{2000};

// A fetch stops this long after it started whatever arrives, the secure retry
// included, so a printer that sends a byte now and then cannot hold the
// dialog.  Five pages per dialog, asked one after another, then cost at most
// 15 seconds.
inline constexpr std::chrono::milliseconds kFetchTotalLimit{3000};

// Body bytes are read in pieces of at most this size.
inline constexpr std::size_t kFetchPieceSize = 32768;

// A printer page is a few kilobytes; a reply larger than this is dropped
// whole (empty result) rather than held in memory.
inline constexpr std::size_t kFetchMaxBytes = 1u << 20;

// Redirects followed by the plain fetch.
inline constexpr long kFetchMaxRedirects = 8;

// Secure-transport failures: a read that fails with a status in this range
// is retried over https without certificate checks.
inline constexpr int kSecureTransportFirst = -9848;
inline constexpr int kSecureTransportLast = -9801;

// Path fetched by the secure retry, whatever the original path.
inline constexpr const char* kSecureRetryPath = "/storedJobs.xml";

//
// 'secureTransportStatus()' - The secure-transport status for a libcurl
// result code: a value in [kSecureTransportFirst, kSecureTransportLast] for
// TLS failures (handshake, certificate, peer name), 0 for anything else.
//
int secureTransportStatus(int curlCode);

//
// 'GetURLWithAuthentication()' - The document at url.
//
// user and password may be null; when either is given, basic authentication
// is sent (a missing one as the empty string).  Redirects are followed.  The
// fetch stops when no body bytes arrived for idleLimit (from the start, then
// from the last piece), totalLimit after it started, and on any error; what
// arrived so far is returned.  A failure in TLS is answered with the secure
// retry (GetURLWithAuthentication_SSL) within what is left of totalLimit.
// Returns the bytes; empty on failure, for a null url, and for a reply of
// more than kFetchMaxBytes.
//
std::string GetURLWithAuthentication(const char* url, const char* user, const char* password,
                                     std::chrono::milliseconds idleLimit = kFetchIdleLimit,
                                     std::chrono::milliseconds totalLimit = kFetchTotalLimit);

//
// 'GetURLWithAuthentication_CFNetwork()' - The fetch behind
// GetURLWithAuthentication; same contract.
//
std::string
GetURLWithAuthentication_CFNetwork(const char* url, const char* user, const char* password,
                                   std::chrono::milliseconds idleLimit = kFetchIdleLimit,
                                   std::chrono::milliseconds totalLimit = kFetchTotalLimit);

//
// 'GetURLWithAuthentication_SSL()' - The secure retry: "https://" + the host
// of url + "/storedJobs.xml" (the port, path and query of url are not used),
// no redirects, certificates and peer names not checked.  Same limits; a read
// error is printed (stdout) and ends the fetch.
//
std::string GetURLWithAuthentication_SSL(const char* url, const char* user, const char* password,
                                         std::chrono::milliseconds idleLimit = kFetchIdleLimit,
                                         std::chrono::milliseconds totalLimit = kFetchTotalLimit);

//
// 'GetURLWithAuthenticationStatus()' - As GetURLWithAuthentication_CFNetwork
// (without the secure retry), and the HTTP status of the reply in *httpStatus
// (when not null): 0 when no reply came, 401 when the printer refused the
// credentials.  Returns the document, empty on failure or for an error reply.
//
std::string GetURLWithAuthenticationStatus(const char* url, const char* user, const char* password,
                                           long* httpStatus,
                                           std::chrono::milliseconds idleLimit = kFetchIdleLimit);

} // namespace norvi::printer
