// What a client may ask of the Printer Application, decided before PAPPL handles the request:
// the web pages that administer it open only on this machine (or, with remote administration
// on, to administrators over TLS), jobs belong to their owner, every request is bounded in
// depth, size and time, and job secrets are taken out of requests as they are read.
//
// PAPPL 1.3 reads each request through libcups (httpReadRequest, ippRead) and offers no hook
// before its own handlers, so this program provides those two functions itself (the dynamic
// linker binds PAPPL's calls to them), and calls libcups's own reading underneath.
#pragma once

#include <pappl/pappl.h>

#include <string>

#include "printer-app/RequestGuard.h"

namespace norvi::printerapp
{

// The most clients served at once.
inline constexpr int kDefaultMaxClients = 64;

// How the policy is set up.
struct RequestPolicyConfig
{
    std::string authService; // PAM service that admits administrators from other machines
                             // (over TLS); empty: only this machine administers
    std::string adminGroup;  // the group administrators belong to
    std::string secretsFile; // where waiting jobs' secrets are kept (empty: memory)
};

//
// 'InstallRequestPolicy()' - Apply the policy to every request the system reads from now on,
// load the secrets of jobs waiting since the last run and start forgetting those of jobs that
// have ended.  Called once, before the state file is loaded.
//
void InstallRequestPolicy(pappl_system_t* system, const RequestPolicyConfig& config);

//
// 'AuthorizeClient()' - PAPPL's authentication callback, set when an auth-service is: a client
// on this machine is an administrator; from another machine (always over TLS, as PAPPL asks
// of it first), anyone may print and follow jobs, and administering needs the login of a
// member of the admin group, checked through PAM.
//
http_status_t AuthorizeClient(pappl_client_t* client, const char* group, gid_t groupid, void* data);

//
// 'AnswerRefusedRequest()' - For the system's operation callback: answers a request the policy
// refused as it was read.  Returns true when it answered.
//
bool AnswerRefusedRequest(pappl_client_t* client);

//
// 'JobSecrets()' - The secrets taken out of a job's request (none when it had none).
//
SecretSet JobSecrets(pappl_job_t* job);

//
// 'ForgetJobSecrets()' - Forget a job's secrets: it was sent, or will never be.
//
void ForgetJobSecrets(pappl_job_t* job);

} // namespace norvi::printerapp
