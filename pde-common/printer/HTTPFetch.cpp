// Fetching the printer's pages over HTTP(S) with optional basic authentication.
#include "pde-common/printer/HTTPFetch.h"

#include <cstdio>
#include <curl/curl.h>
#include <memory>
#include <string_view>

#include "pde-common/printer/Reachability.h"
#include "platform/Diagnostics.h"

namespace norvi::printer
{

namespace
{

using Clock = std::chrono::steady_clock;

// Secure-transport statuses that libcurl's TLS failures map onto.
constexpr int kSecureTransportGeneric = -9801;        // TLS could not be used
constexpr int kSecureTransportClosedAbort = -9805;    // connection closed during TLS
constexpr int kSecureTransportBadCertificate = -9808; // certificate unusable
constexpr int kSecureTransportChainInvalid = -9807;   // certificate chain not trusted
constexpr int kSecureTransportUnknownRoot = -9812;    // issuer not known
constexpr int kSecureTransportHandshake = -9824;      // handshake failed

// Error domains printed by the secure retry.
constexpr int kDomainSecureTransport = 1;
constexpr int kDomainTransfer = 2;

// How long one wait for socket activity lasts at most while the timers run.
constexpr int kPollSliceMs = 50;

struct EasyDelete
{
    void
    operator()(CURL* c) const
    {
        curl_easy_cleanup(c);
    }
};
struct MultiDelete
{
    void
    operator()(CURLM* m) const
    {
        curl_multi_cleanup(m);
    }
};
using EasyHandle = std::unique_ptr<CURL, EasyDelete>;
using MultiHandle = std::unique_ptr<CURLM, MultiDelete>;

bool
curlReady()
{
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

// The body as it arrives, when the last piece came, and when the whole fetch
// (the secure retry included) must end.
struct Transfer
{
    std::string body;
    Clock::time_point lastData;
    std::chrono::milliseconds idleLimit = kFetchIdleLimit;
    Clock::time_point deadline;
    bool tooLarge = false;
};

std::size_t
writeBody(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    if (t->body.size() + n > kFetchMaxBytes)
    {
        t->tooLarge = true;
        return 0; // ends the transfer
    }
    try
    {
        t->body.append(data, n);
    }
    catch (...)
    {
        return 0;
    }
    t->lastData = Clock::now();
    return n;
}

struct Outcome
{
    CURLcode code = CURLE_OK; // result of a finished transfer
    bool finished = false;    // the transfer ended by itself (code is valid)
    bool idle = false;        // stopped by the idle limit
    bool late = false;        // stopped by the fetch's deadline
};

// A GET request as both fetches make it.
EasyHandle
makeRequest(const std::string& url, const char* user, const char* password, bool followRedirects,
            bool checkCertificates, Transfer& transfer)
{
    EasyHandle easy(curl_easy_init());
    if (!easy)
        return easy;
    CURL* e = easy.get();
    bool ok =
        curl_easy_setopt(e, CURLOPT_URL, url.c_str()) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
        // Printers are on the local network: no proxy from the environment.
        curl_easy_setopt(e, CURLOPT_PROXY, "") == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_BUFFERSIZE, static_cast<long>(kFetchPieceSize)) == CURLE_OK &&
        // A reply that announces more than the limit is refused before its body.
        curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kFetchMaxBytes)) ==
            CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, writeBody) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_WRITEDATA, &transfer) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, followRedirects ? 1L : 0L) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_MAXREDIRS, kFetchMaxRedirects) == CURLE_OK;
    if (ok && (user || password))
    {
        // An empty user name must be set explicitly, or libcurl sends no
        // credentials for a password alone.
        ok = curl_easy_setopt(e, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC)) == CURLE_OK &&
             curl_easy_setopt(e, CURLOPT_USERNAME, user ? user : "") == CURLE_OK &&
             curl_easy_setopt(e, CURLOPT_PASSWORD, password ? password : "") == CURLE_OK;
    }
    if (ok && !checkCertificates)
        ok = curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 0L) == CURLE_OK &&
             curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 0L) == CURLE_OK;
    if (!ok)
        easy.reset();
    return easy;
}

// Runs the transfer, polling for activity, until it ends, no body bytes have
// arrived for the transfer's idle limit, or its deadline has come.  libcurl's
// own low-speed limit does not see a stall in the middle of a body, so the
// timers are kept here.
Outcome
runTransfer(CURL* easy, Transfer& transfer)
{
    Outcome outcome;
    MultiHandle multi(curl_multi_init());
    if (!multi || curl_multi_add_handle(multi.get(), easy) != CURLM_OK)
    {
        outcome.finished = true;
        outcome.code = CURLE_FAILED_INIT;
        return outcome;
    }

    transfer.lastData = Clock::now();
    for (;;)
    {
        int running = 0;
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK)
        {
            outcome.finished = true;
            outcome.code = CURLE_FAILED_INIT;
            break;
        }
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi.get(), &queued))
            if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy)
            {
                outcome.finished = true;
                outcome.code = msg->data.result;
            }
        if (outcome.finished || running == 0)
            break;
        Clock::time_point now = Clock::now();
        if (now - transfer.lastData > transfer.idleLimit)
        {
            outcome.idle = true;
            break;
        }
        if (now >= transfer.deadline)
        {
            outcome.late = true;
            break;
        }
        auto left = std::chrono::ceil<std::chrono::milliseconds>(transfer.deadline - now);
        int slice = left.count() < kPollSliceMs ? static_cast<int>(left.count()) : kPollSliceMs;
        (void)curl_multi_poll(multi.get(), nullptr, 0, slice, nullptr);
    }
    curl_multi_remove_handle(multi.get(), easy);
    return outcome;
}

// A reply over kFetchMaxBytes, whether its size was announced or counted.
bool
isTooLarge(const Transfer& transfer, const Outcome& outcome)
{
    return transfer.tooLarge || (outcome.finished && outcome.code == CURLE_FILESIZE_EXCEEDED);
}

// An error page (HTTP status 400 or above: not found, authentication
// required, server error) is not the document that was asked for.
bool
isErrorReply(CURL* easy)
{
    long status = 0;
    return curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status >= 400;
}

} // namespace

int
secureTransportStatus(int curlCode)
{
    switch (static_cast<CURLcode>(curlCode))
    {
    case CURLE_SSL_CONNECT_ERROR: return kSecureTransportHandshake;
    case CURLE_PEER_FAILED_VERIFICATION: return kSecureTransportChainInvalid;
    case CURLE_SSL_ISSUER_ERROR: return kSecureTransportUnknownRoot;
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT: return kSecureTransportBadCertificate;
    case CURLE_SSL_SHUTDOWN_FAILED: return kSecureTransportClosedAbort;
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_USE_SSL_FAILED: return kSecureTransportGeneric;
    default: return 0;
    }
}

namespace
{

// The secure retry, ending at deadline.
std::string
fetchSecure(const char* url, const char* user, const char* password,
            std::chrono::milliseconds idleLimit, Clock::time_point deadline)
{
    if (!url || !curlReady() || Clock::now() >= deadline)
        return {};
    std::string_view host = urlHost(url);
    if (host.empty())
        return {};
    std::string secure = "https://";
    if (host.find(':') != std::string_view::npos)
        secure.append("[").append(host).append("]");
    else
        secure.append(host);
    secure.append(kSecureRetryPath);

    Transfer transfer;
    transfer.idleLimit = idleLimit;
    transfer.deadline = deadline;
    EasyHandle easy = makeRequest(secure, user, password, false, false, transfer);
    if (!easy)
        return {};
    Outcome outcome = runTransfer(easy.get(), transfer);
    if (outcome.finished && outcome.code != CURLE_OK)
    {
        int status = secureTransportStatus(outcome.code);
        long error = status ? status : static_cast<long>(outcome.code);
        int domain = status ? kDomainSecureTransport : kDomainTransfer;
        char text[128];
        std::snprintf(text, sizeof text, "\n bytesRead is < 0 cfErr.Error = %ld  \n domain = %d \n",
                      error, domain);
        logText(LogLevel::Debug, text);
    }
    if (isTooLarge(transfer, outcome) || isErrorReply(easy.get()))
        return {};
    return std::move(transfer.body);
}

//
// 'fetchPlain()' - The fetch as the page was asked for, redirects followed,
// within the limits; a TLS failure is answered with the secure retry when
// secureRetry is set.  The reply's HTTP status goes to *httpStatus when not
// null (0 when no reply came).  Returns the document, empty on failure or for
// an error reply.
//
std::string
fetchPlain(const char* url, const char* user, const char* password,
           std::chrono::milliseconds idleLimit, std::chrono::milliseconds totalLimit,
           bool secureRetry, long* httpStatus)
{
    if (httpStatus)
        *httpStatus = 0;
    try
    {
        if (!url || !curlReady())
            return {};
        Transfer transfer;
        transfer.idleLimit = idleLimit;
        transfer.deadline = Clock::now() + totalLimit;
        EasyHandle easy = makeRequest(url, user, password, true, true, transfer);
        if (!easy)
            return {};
        Outcome outcome = runTransfer(easy.get(), transfer);
        long status = 0;
        if (httpStatus && outcome.finished &&
            curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status) == CURLE_OK)
            *httpStatus = status;
        if (secureRetry && outcome.finished && secureTransportStatus(outcome.code) != 0)
            return fetchSecure(url, user, password, idleLimit, transfer.deadline);
        if (isTooLarge(transfer, outcome) || isErrorReply(easy.get()))
            return {};
        return std::move(transfer.body);
    }
    catch (...)
    {
        return {};
    }
}

} // namespace

std::string
GetURLWithAuthentication(const char* url, const char* user, const char* password,
                         std::chrono::milliseconds idleLimit, std::chrono::milliseconds totalLimit)
{
    return GetURLWithAuthentication_CFNetwork(url, user, password, idleLimit, totalLimit);
}

std::string
GetURLWithAuthentication_CFNetwork(const char* url, const char* user, const char* password,
                                   std::chrono::milliseconds idleLimit,
                                   std::chrono::milliseconds totalLimit)
{
    return fetchPlain(url, user, password, idleLimit, totalLimit, true, nullptr);
}

std::string
GetURLWithAuthentication_SSL(const char* url, const char* user, const char* password,
                             std::chrono::milliseconds idleLimit,
                             std::chrono::milliseconds totalLimit)
{
    try
    {
        return fetchSecure(url, user, password, idleLimit, Clock::now() + totalLimit);
    }
    catch (...)
    {
        return {};
    }
}

std::string
GetURLWithAuthenticationStatus(const char* url, const char* user, const char* password,
                               long* httpStatus, std::chrono::milliseconds idleLimit)
{
    return fetchPlain(url, user, password, idleLimit, kFetchTotalLimit, false, httpStatus);
}

} // namespace norvi::printer
