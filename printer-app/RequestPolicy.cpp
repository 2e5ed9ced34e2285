// What a client may ask of the Printer Application, decided before PAPPL handles the request.
#include "printer-app/RequestPolicy.h"

#include <dlfcn.h>
#include <grp.h>
#include <pwd.h>
#include <security/pam_appl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "printer-app/SecretStore.h"

namespace norvi::printerapp
{

namespace
{

using Clock = std::chrono::steady_clock;

// The page a refused web request is served instead of the one it named.
constexpr const char* kForbiddenPath = "/norvi-forbidden";
// The operation a refused IPP request is turned into, so that PAPPL hands it to the
// application's operation callback, which answers it with the refusal.
constexpr ipp_op_t kRefusedOperation = static_cast<ipp_op_t>(0x4E52);
// Longest time a client may take to send a request's header lines.
constexpr std::chrono::seconds kHeaderTime{30};
// How often the secrets of jobs that ended are looked for, and how old such an entry must be.
constexpr std::chrono::seconds kSecretSweep{30};
constexpr std::chrono::seconds kSecretMinAge{60};

struct Policy
{
    pappl_system_t* system = nullptr;
    RequestPolicyConfig config;
    std::unique_ptr<SecretStore> secrets;
};
std::atomic<Policy*> gPolicy{nullptr};

// The connection this thread serves (the last one it read a request line from): requests read
// from it are a server's; any other ippRead on this thread is the application asking a printer.
thread_local http_t* tServing = nullptr;

// Why the request just read on this thread was refused, for the operation callback.
struct Refusal
{
    ipp_status_t status = IPP_STATUS_OK;
    std::string message;
};
thread_local Refusal tRefusal;

//
// Connections whose header lines have not all arrived, with the time they must have by: a
// client that sends them a byte at a time holds a thread (and one of the few client slots)
// only that long.  The watchdog shuts such a connection down; an entry leaves the list when
// the headers are read or the connection is closed, so a descriptor is never shut once reused.
//
struct HeaderWatch
{
    std::mutex lock;
    std::condition_variable wake;
    std::map<http_t*, Clock::time_point> pending; // connection and its deadline
};

HeaderWatch&
headerWatch()
{
    static auto* watch = new HeaderWatch; // outlives every client thread
    return *watch;
}

[[noreturn]] void
headerWatchdog()
{
    HeaderWatch& w = headerWatch();
    std::unique_lock<std::mutex> hold(w.lock);
    for (;;)
    {
        const Clock::time_point now = Clock::now();
        for (auto it = w.pending.begin(); it != w.pending.end();)
        {
            if (it->second <= now)
            {
                ::shutdown(httpGetFd(it->first), SHUT_RDWR);
                it = w.pending.erase(it);
            }
            else
                ++it;
        }
        w.wake.wait_for(hold, std::chrono::seconds(1));
    }
}

void
watchHeaders(http_t* http)
{
    HeaderWatch& w = headerWatch();
    static std::once_flag started;
    std::call_once(started, [] { std::thread(headerWatchdog).detach(); });
    std::lock_guard<std::mutex> hold(w.lock);
    w.pending.emplace(http, Clock::now() + kHeaderTime);
}

void
headersDone(http_t* http)
{
    HeaderWatch& w = headerWatch();
    std::lock_guard<std::mutex> hold(w.lock);
    w.pending.erase(http);
}

// libcups's own function of a name this program provides.
template <typename Function>
Function
libcups(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

bool
isLocalPeer(http_t* http)
{
    http_addr_t* address = http ? httpGetAddress(http) : nullptr;
    return address && (httpAddrFamily(address) == AF_LOCAL || httpAddrLocalhost(address));
}

std::string
peerName(http_t* http)
{
    char name[256] = "";
    if (http_addr_t* address = httpGetAddress(http))
        httpAddrString(address, name, sizeof(name));
    return name;
}

// Whether user belongs to group (as primary or supplementary group).
bool
inGroup(const std::string& user, const std::string& group)
{
    struct passwd pwd
    {
    }, *found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwnam_r(user.c_str(), &pwd, buffer.data(), buffer.size(), &found) != 0 || !found)
        return false;
    struct group* g = getgrnam(group.c_str());
    if (!g)
        return false;
    const gid_t wanted = g->gr_gid;
    int count = 256;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    if (getgrouplist(user.c_str(), pwd.pw_gid, groups.data(), &count) < 0)
        return false;
    groups.resize(static_cast<std::size_t>(count));
    return pwd.pw_gid == wanted || std::find(groups.begin(), groups.end(), wanted) != groups.end();
}

// PAM's conversation: the password for every prompt that hides its answer, the user name for
// one that shows it.
struct PamAnswers
{
    const std::string* user;     // the login's user name
    const std::string* password; // its password
};

int
pamConversation(int count, const struct pam_message** messages, struct pam_response** responses,
                void* data)
{
    if (count <= 0 || count > PAM_MAX_NUM_MSG)
        return PAM_CONV_ERR;
    auto* answers = static_cast<PamAnswers*>(data);
    auto* replies = static_cast<pam_response*>(
        std::calloc(static_cast<std::size_t>(count), sizeof(pam_response)));
    if (!replies)
        return PAM_BUF_ERR;
    for (int i = 0; i < count; ++i)
    {
        if (messages[i]->msg_style == PAM_PROMPT_ECHO_OFF)
            replies[i].resp = ::strdup(answers->password->c_str());
        else if (messages[i]->msg_style == PAM_PROMPT_ECHO_ON)
            replies[i].resp = ::strdup(answers->user->c_str());
    }
    *responses = replies; // PAM frees the answers
    return PAM_SUCCESS;
}

// Whether PAM's service admits user with password.
bool
pamAdmits(const std::string& service, const std::string& user, const std::string& password)
{
    PamAnswers answers{&user, &password};
    struct pam_conv conversation
    {
        pamConversation, &answers
    };
    pam_handle_t* handle = nullptr;
    if (pam_start(service.c_str(), user.c_str(), &conversation, &handle) != PAM_SUCCESS)
        return false;
    int status = pam_authenticate(handle, PAM_SILENT);
    if (status == PAM_SUCCESS)
        status = pam_acct_mgmt(handle, PAM_SILENT);
    pam_end(handle, status);
    return status == PAM_SUCCESS;
}

// Whether the connection's credentials (HTTP Basic, over TLS) are an administrator's:
// CONTINUE, UNAUTHORIZED (none, or wrong), FORBIDDEN (not in the admin group, or no
// auth-service) or UPGRADE_REQUIRED (not over TLS).
http_status_t
administratorLogin(const Policy& policy, http_t* http)
{
    if (policy.config.authService.empty())
        return HTTP_STATUS_FORBIDDEN;
    if (!httpIsEncrypted(http))
        return HTTP_STATUS_UPGRADE_REQUIRED;
    std::string_view field = httpGetField(http, HTTP_FIELD_AUTHORIZATION);
    if (!field.starts_with("Basic "))
        return HTTP_STATUS_UNAUTHORIZED;
    field.remove_prefix(6);
    while (!field.empty() && field.front() == ' ')
        field.remove_prefix(1);
    if (field.size() > 1024)
        return HTTP_STATUS_UNAUTHORIZED;
    std::string encoded(field);
    std::string decoded(1024, '\0');
    int length = static_cast<int>(decoded.size());
    httpDecode64_2(decoded.data(), &length, encoded.c_str());
    decoded.resize(static_cast<std::size_t>(std::clamp(length, 0, 1024)));
    const std::size_t colon = decoded.find(':');
    http_status_t result = HTTP_STATUS_UNAUTHORIZED;
    if (colon != std::string::npos && colon > 0)
    {
        std::string user = decoded.substr(0, colon);
        std::string password = decoded.substr(colon + 1);
        if (pamAdmits(policy.config.authService, user, password))
            result = inGroup(user, policy.config.adminGroup) ? HTTP_STATUS_CONTINUE
                                                             : HTTP_STATUS_FORBIDDEN;
        ::explicit_bzero(password.data(), password.size());
        papplLog(policy.system, PAPPL_LOGLEVEL_INFO, "Administrator login of \"%s\" from %s: %s.",
                 user.c_str(), peerName(http).c_str(),
                 result == HTTP_STATUS_CONTINUE    ? "accepted"
                 : result == HTTP_STATUS_FORBIDDEN ? "not in the admin group"
                                                   : "refused");
    }
    ::explicit_bzero(decoded.data(), decoded.size());
    ::explicit_bzero(encoded.data(), encoded.size());
    return result;
}

// Whether the client is an administrator: on this machine, or logged in as one over TLS.
bool
isAdministrator(const Policy& policy, http_t* http)
{
    return isLocalPeer(http) || administratorLogin(policy, http) == HTTP_STATUS_CONTINUE;
}

// The paths of the system's printers' web pages ("/c4500").
std::vector<std::string>
printerPaths(pappl_system_t* system)
{
    std::vector<std::string> paths;
    papplSystemIteratePrinters(
        system,
        [](pappl_printer_t* printer, void* data) {
            char path[1024];
            if (papplPrinterGetPath(printer, nullptr, path, sizeof(path)))
                static_cast<std::vector<std::string>*>(data)->push_back(path);
        },
        &paths);
    return paths;
}

// What a web request's target is, as PAPPL decodes it.
enum class PageKind
{
    Unreadable, // PAPPL refuses it as a bad request
    Ipp,        // an IPP endpoint ("/ipp/print/NAME", "/ipp/system")
    Status,     // a printer's supplies, pictures and style
    Home,       // the printer list or a printer's status page, whose forms act unchecked
    Other       // every other page: they administer, list jobs to cancel, or show the log
};

PageKind
pageKind(pappl_system_t* system, const char* target)
{
    std::optional<std::string> resource = resourceOfURI(target, true);
    if (!resource)
        return PageKind::Unreadable;
    std::string_view path = *resource;
    if (path.starts_with("/ipp/"))
        return PageKind::Ipp;
    if (path == "/")
        return PageKind::Home;
    if (path.ends_with(".png") || path.ends_with(".css"))
        return PageKind::Status;
    for (const std::string& printer : printerPaths(system))
    {
        if (!path.starts_with(printer))
            continue;
        std::string_view rest = path.substr(printer.size());
        if (rest.empty() || rest == "/")
            return PageKind::Home;
        if (rest == "/supplies")
            return PageKind::Status;
    }
    return PageKind::Other;
}

// Whether a web request from another machine may go on to PAPPL.  Without remote
// administration: reading the status pages, and IPP.  With it, also the other pages, which
// ask for an administrator's login themselves (PAPPL first moves a plain connection to TLS);
// the forms of the status pages (pause, test page), which ask for none, stay this machine's.
bool
remoteMayAsk(const Policy& policy, http_state_t method, const char* target)
{
    const PageKind kind = pageKind(policy.system, target);
    if (kind == PageKind::Unreadable || kind == PageKind::Ipp)
        return true;
    const bool reads = method == HTTP_STATE_GET || method == HTTP_STATE_HEAD;
    if (policy.config.authService.empty())
        return reads && kind != PageKind::Other;
    return reads || kind == PageKind::Other;
}

void
refuse(ipp_t* request, ipp_status_t status, std::string message)
{
    tRefusal = Refusal{status, std::move(message)};
    ippSetOperation(request, kRefusedOperation);
}

// The job a request names (job-uri, or printer-uri and job-id), or null.
pappl_job_t*
namedJob(pappl_system_t* system, ipp_t* request)
{
    ipp_attribute_t* uri = ippFindAttribute(request, "job-uri", IPP_TAG_URI);
    const bool byJobURI = uri != nullptr;
    if (!uri)
        uri = ippFindAttribute(request, "printer-uri", IPP_TAG_URI);
    std::optional<std::string> resource = resourceOfURI(ippGetString(uri, 0, nullptr), false);
    pappl_printer_t* printer =
        resource ? papplSystemFindPrinter(system, resource->c_str(), 0, nullptr) : nullptr;
    if (!printer)
        return nullptr;
    int id = 0;
    if (byJobURI)
    {
        std::size_t slash = resource->rfind('/');
        id = std::atoi(resource->c_str() + slash + 1);
    }
    else
        id = ippGetInteger(ippFindAttribute(request, "job-id", IPP_TAG_INTEGER), 0);
    return id > 0 ? papplPrinterFindJob(printer, id) : nullptr;
}

// The operations that act on one job, which only its owner may ask for from another machine.
bool
isJobOperation(ipp_op_t op)
{
    switch (op)
    {
    case IPP_OP_CANCEL_JOB:
    case IPP_OP_HOLD_JOB:
    case IPP_OP_RELEASE_JOB:
    case IPP_OP_CLOSE_JOB:
    case IPP_OP_SEND_DOCUMENT:
    case IPP_OP_SEND_URI:
    case IPP_OP_SET_JOB_ATTRIBUTES:
    case IPP_OP_RESTART_JOB:
    case IPP_OP_CANCEL_DOCUMENT:
    case IPP_OP_RESUBMIT_JOB:
    case IPP_OP_SUSPEND_CURRENT_JOB:
    case IPP_OP_RESUME_JOB: return true;
    default: return false;
    }
}

// The operations that change a printer, which PAPPL lets any client ask for.
bool
isPrinterChange(ipp_op_t op)
{
    return op == IPP_OP_DISABLE_PRINTER || op == IPP_OP_ENABLE_PRINTER ||
           op == IPP_OP_CANCEL_CURRENT_JOB;
}

// The policy on a request read from a client, before PAPPL sees it.
void
applyPolicy(Policy& policy, http_t* http, ipp_t* request)
{
    tRefusal = Refusal{};
    const ipp_op_t op = ippGetOperation(request);

    // Secrets never stay in a request: PAPPL would log them, keep them in the job's
    // attributes and spool file and answer them to anyone who asks for the job.
    SecretSet secrets = TakeSecrets(request);
    if (TidyRequestedAttributes(request) != kStatusOk)
    {
        refuse(request, IPP_STATUS_ERROR_BAD_REQUEST,
               "requested-attributes names more than " + std::to_string(kMaxRequestedAttributes) +
                   " attributes.");
        return;
    }
    if (!secrets.empty() && (op == IPP_OP_PRINT_JOB || op == IPP_OP_CREATE_JOB))
    {
        std::string id = policy.secrets->put(secrets);
        if (id.empty())
        {
            refuse(request, IPP_STATUS_ERROR_BUSY,
                   "Too many jobs with a password are waiting; try again later.");
            return;
        }
        MarkSecrets(request, id);
    }

    // Clients on this machine administer it, as PAPPL has it; others change a printer only
    // as an administrator, and a job only as its owner or an administrator.
    if (isLocalPeer(http))
        return;
    if (isPrinterChange(op))
    {
        if (!isAdministrator(policy, http))
            refuse(request, IPP_STATUS_ERROR_FORBIDDEN,
                   std::string(ippOpString(op)) + " is for administrators.");
        return;
    }
    if (!isJobOperation(op))
        return;
    pappl_job_t* job = namedJob(policy.system, request);
    if (!job)
        return; // PAPPL answers that there is no such job
    const char* owner = papplJobGetUsername(job);
    const char* asker =
        ippGetString(ippFindAttribute(request, "requesting-user-name", IPP_TAG_NAME), 0, nullptr);
    if (!asker || !*asker)
        asker = "guest"; // PAPPL's owner of a job sent without a name
    if ((owner && std::strcmp(owner, asker) == 0) || isAdministrator(policy, http))
        return;
    refuse(request, IPP_STATUS_ERROR_FORBIDDEN,
           "Only the owner of job " + std::to_string(papplJobGetID(job)) +
               " or an administrator may " + ippOpString(op) + " it.");
}

// Reads up to n bytes of an IPP message: from a client, waiting at most until its deadline;
// from a printer (no deadline), with libcups's own waits and time-outs.
long
readMessage(http_t* http, unsigned char* buffer, std::size_t n,
            std::optional<Clock::time_point> deadline)
{
    std::size_t got = 0;
    while (got < n && httpGetState(http) != HTTP_STATE_WAITING)
    {
        if (deadline && !httpGetReady(http))
        {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
            if (left.count() <= 0)
                return -1;
            if (!httpWait(http, static_cast<int>(std::min<long long>(left.count(), 1000))))
                continue;
        }
        ssize_t bytes = httpRead2(http, reinterpret_cast<char*>(buffer) + got, n - got);
        if (bytes < 0)
            return -1;
        if (bytes == 0)
            break;
        got += static_cast<std::size_t>(bytes);
    }
    return static_cast<long>(got);
}

bool
forbiddenPage(pappl_client_t* client, void*)
{
    static constexpr std::string_view kPage =
        "<!DOCTYPE html>\n<html><head><title>Forbidden</title></head><body>\n"
        "<h1>Forbidden</h1>\n<p>This page administers the Printer Application: it opens on the "
        "machine that runs it, or over HTTPS to an administrator who logs in when remote "
        "administration is switched on (see norvi-printer-app(1)).</p>\n</body></html>\n";
    if (papplClientRespond(client, HTTP_STATUS_FORBIDDEN, nullptr, "text/html", 0, kPage.size()))
        httpWrite2(papplClientGetHTTP(client), kPage.data(), kPage.size());
    return false; // the connection closes: a form's body is left unread
}

// The identifiers of the secrets of every job that has not ended.
std::set<std::string>
secretsInUse(pappl_system_t* system)
{
    std::set<std::string> ids;
    papplSystemIteratePrinters(
        system,
        [](pappl_printer_t* printer, void* data) {
            papplPrinterIterateActiveJobs(
                printer,
                [](pappl_job_t* job, void* found) {
                    const char* id =
                        ippGetString(papplJobGetAttribute(job, kNorviSecretId), 0, nullptr);
                    if (id)
                        static_cast<std::set<std::string>*>(found)->insert(id);
                },
                data, 1, 0);
        },
        &ids);
    return ids;
}

[[noreturn]] void
secretSweeper(Policy* policy)
{
    for (;;)
    {
        std::this_thread::sleep_for(kSecretSweep);
        std::set<std::string> inUse = secretsInUse(policy->system);
        policy->secrets->retain([&](const std::string& id) { return inUse.count(id) > 0; },
                                kSecretMinAge);
    }
}

std::string
jobSecretId(pappl_job_t* job)
{
    const char* id =
        job ? ippGetString(papplJobGetAttribute(job, kNorviSecretId), 0, nullptr) : nullptr;
    return id ? id : "";
}

} // namespace

void
InstallRequestPolicy(pappl_system_t* system, const RequestPolicyConfig& config)
{
    auto* policy = new Policy{system, config, std::make_unique<SecretStore>(config.secretsFile)};
    if (policy->secrets->load() != kStatusOk)
        papplLog(system, PAPPL_LOGLEVEL_ERROR,
                 "Unable to read the waiting jobs' passwords from \"%s\"; those jobs will "
                 "print without them.",
                 config.secretsFile.c_str());
    papplSystemAddResourceCallback(system, kForbiddenPath, "text/html", forbiddenPage, nullptr);
    gPolicy.store(policy);
    std::thread(secretSweeper, policy).detach();
}

http_status_t
AuthorizeClient(pappl_client_t* client, const char* group, gid_t, void*)
{
    Policy* policy = gPolicy.load();
    http_t* http = papplClientGetHTTP(client);
    if (!policy || isLocalPeer(http))
        return HTTP_STATUS_CONTINUE;
    try
    {
        // Printing; and PAPPL asking for the admin group only because a job's owner has not
        // logged in: the request policy has checked the owner already.
        const bool adminAsked = group && policy->config.adminGroup == group;
        const ipp_op_t op = papplClientGetOperation(client);
        if (!adminAsked ||
            (papplClientGetJob(client) && (isJobOperation(op) || op == IPP_OP_GET_JOB_ATTRIBUTES)))
            return HTTP_STATUS_CONTINUE;
        return administratorLogin(*policy, http);
    }
    catch (...)
    {
        return HTTP_STATUS_SERVER_ERROR;
    }
}

bool
AnswerRefusedRequest(pappl_client_t* client)
{
    if (papplClientGetOperation(client) != kRefusedOperation)
        return false;
    Refusal refusal = tRefusal.message.empty() ? Refusal{IPP_STATUS_ERROR_OPERATION_NOT_SUPPORTED,
                                                         "Operation not supported."}
                                               : tRefusal;
    papplClientRespondIPP(client, refusal.status, "%s", refusal.message.c_str());
    tRefusal = Refusal{};
    return true;
}

SecretSet
JobSecrets(pappl_job_t* job)
{
    Policy* policy = gPolicy.load();
    std::string id = jobSecretId(job);
    if (!policy || id.empty())
        return {};
    return policy->secrets->find(id).value_or(SecretSet{});
}

void
ForgetJobSecrets(pappl_job_t* job)
{
    Policy* policy = gPolicy.load();
    std::string id = jobSecretId(job);
    if (policy && !id.empty())
        policy->secrets->erase(id);
}

} // namespace norvi::printerapp

using namespace norvi::printerapp;

// The functions that stand in for libcups's are seen by the dynamic linker, whatever the
// build's default visibility.
#define NORVI_INTERPOSED __attribute__((visibility("default")))

//
// 'httpReadRequest()' - libcups's, then the web policy: a page a client on another machine
// may not read or post to is replaced by the forbidden page before PAPPL looks it up.
//
extern "C" NORVI_INTERPOSED http_state_t
httpReadRequest(http_t* http, char* resource, size_t resourcelen)
{
    using Real = http_state_t (*)(http_t*, char*, size_t);
    static const Real real = libcups<Real>("httpReadRequest");
    if (!real)
        return HTTP_STATE_ERROR;
    tServing = http;
    watchHeaders(http);
    http_state_t state = real(http, resource, resourcelen);
    if (state != HTTP_STATE_GET && state != HTTP_STATE_HEAD && state != HTTP_STATE_POST &&
        state != HTTP_STATE_PUT && state != HTTP_STATE_DELETE && state != HTTP_STATE_OPTIONS &&
        state != HTTP_STATE_TRACE && state != HTTP_STATE_CONNECT)
    {
        headersDone(http);
        return state;
    }
    Policy* policy = gPolicy.load();
    if (!policy || !resource || isLocalPeer(http))
        return state;
    try
    {
        if (!remoteMayAsk(*policy, state, resource) && resourcelen > std::strlen(kForbiddenPath))
        {
            papplLog(policy->system, PAPPL_LOGLEVEL_INFO,
                     "Refused %s %s from %s: administration from another machine.",
                     httpStateString(state), resource, peerName(http).c_str());
            std::snprintf(resource, resourcelen, "%s", kForbiddenPath);
        }
    }
    catch (...)
    {
        std::snprintf(resource, resourcelen, "%s", kForbiddenPath);
    }
    return state;
}

//
// 'httpUpdate()' - libcups's; a request's header lines are all read once it says anything but
// "continue".
//
extern "C" NORVI_INTERPOSED http_status_t
httpUpdate(http_t* http)
{
    using Real = http_status_t (*)(http_t*);
    static const Real real = libcups<Real>("httpUpdate");
    if (!real)
        return HTTP_STATUS_ERROR;
    http_status_t status = real(http);
    if (http == tServing && status != HTTP_STATUS_CONTINUE)
        headersDone(http);
    return status;
}

//
// 'httpClose()' - libcups's, once the connection has left the header watch.
//
extern "C" NORVI_INTERPOSED void
httpClose(http_t* http)
{
    using Real = void (*)(http_t*);
    static const Real real = libcups<Real>("httpClose");
    if (http)
        headersDone(http);
    if (tServing == http)
        tServing = nullptr;
    if (real)
        real(http);
}

//
// 'ippRead()' - Read an IPP message bounded in depth, size and (from a client) time; a
// client's request then goes through the policy.
//
extern "C" NORVI_INTERPOSED ipp_state_t
ippRead(http_t* http, ipp_t* ipp)
{
    if (!http || !ipp)
        return IPP_STATE_ERROR;
    try
    {
        const bool serving = http == tServing;
        const Clock::time_point deadline = Clock::now() + kRequestReadTime;
        IppByteReader read = [&](unsigned char* buffer, std::size_t n) -> long {
            return readMessage(http, buffer, n,
                               serving ? std::optional<Clock::time_point>(deadline) : std::nullopt);
        };
        std::string reason;
        ipp_state_t state = ReadBoundedIpp(read, ipp, &reason);
        Policy* policy = gPolicy.load();
        if (!serving || !policy)
            return state;
        if (state != IPP_STATE_DATA)
        {
            papplLog(policy->system, PAPPL_LOGLEVEL_WARN, "Refused a request from %s: %s.",
                     peerName(http).c_str(), reason.c_str());
            return IPP_STATE_ERROR;
        }
        applyPolicy(*policy, http, ipp);
        if (!tRefusal.message.empty())
            papplLog(policy->system, PAPPL_LOGLEVEL_INFO, "Refused a request from %s: %s",
                     peerName(http).c_str(), tRefusal.message.c_str());
        return state;
    }
    catch (...)
    {
        return IPP_STATE_ERROR;
    }
}
