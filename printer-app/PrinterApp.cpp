// The Printer Application's system: listeners, state file, driver table, document formats
// and the check of every job's attributes when it is submitted.
#include "printer-app/PrinterApp.h"

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/CupsHandles.h"
#include "printer-app/C4500Driver.h"
#include "printer-app/JobAttributes.h"
#include "printer-app/JobLog.h"
#include "printer-app/JobOrder.h"
#include "printer-app/JobPipeline.h"
#include "printer-app/RequestGuard.h"
#include "printer-app/RequestPolicy.h"

namespace norvi::printerapp
{

namespace
{

pappl_pr_driver_t gDrivers[] = {
    {kC4500DriverName, kC4500DriverDescription, "MFG:Norvi;MDL:C4500;CMD:POSTSCRIPT;", nullptr},
};

// Folders the application keeps its spool and state in, by who runs it.
std::string
defaultFolder(bool state)
{
    if (getuid() == 0)
        return state ? "/var/lib/norvi-printer-app" : "/var/spool/norvi-printer-app";
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/norvi-printer-app-" +
           std::to_string(getuid());
}

std::string
option(int num, cups_option_t* options, const char* name, const std::string& fallback)
{
    const char* v = cupsGetOption(name, num, options);
    return v && *v ? v : fallback;
}

// The log level of a name, or nothing for an unknown one.
std::optional<pappl_loglevel_t>
logLevel(const std::string& name)
{
    static constexpr std::pair<std::string_view, pappl_loglevel_t> kLevels[] = {
        {"debug", PAPPL_LOGLEVEL_DEBUG}, {"info", PAPPL_LOGLEVEL_INFO},
        {"warn", PAPPL_LOGLEVEL_WARN},   {"error", PAPPL_LOGLEVEL_ERROR},
        {"fatal", PAPPL_LOGLEVEL_FATAL},
    };
    for (const auto& [text, level] : kLevels)
        if (name == text)
            return level;
    return std::nullopt;
}

// A whole number of the command line in [low, high], or nothing.
std::optional<int>
numberOption(const std::string& text, int low, int high)
{
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high)
        return std::nullopt;
    return value;
}

// The state file's name, kept for the save callback.
std::string gStateFile;

// Jobs the state file lists as pending, processing or stopped were waiting or cut off by the
// last stop.  PAPPL loads them back in that state and only ever starts pending jobs (newest
// first): they are made held again, as every new job is, before the file is loaded, so that
// they are released oldest first and printed from the start.  Returns false when the file
// could not be rewritten.
bool
requeueInterruptedJobs(const std::string& stateFile)
{
    std::ifstream in(stateFile);
    if (!in)
        return true;
    std::string text, line;
    bool changed = false;
    while (std::getline(in, line))
    {
        if (line.rfind("Job ", 0) == 0)
            for (const char* cut : {" state=\"3\"", " state=\"5\"", " state=\"6\""})
                if (std::size_t at = line.find(cut); at != std::string::npos)
                {
                    line.replace(at, std::strlen(cut), " state=\"4\"");
                    changed = true;
                }
        text += line + "\n";
    }
    in.close();
    if (!changed)
        return true;
    std::string temp = stateFile + ".new";
    {
        std::ofstream out(temp, std::ios::trunc);
        if (!(out << text) || !out.flush())
            return false;
    }
    ::chmod(temp.c_str(), 0600);
    return std::rename(temp.c_str(), stateFile.c_str()) == 0;
}

bool
saveState(pappl_system_t* system, void*)
{
    return papplSystemSaveState(system, gStateFile.c_str());
}

// The C4500 family's PPD, opened once and only read (the target sizes).
ppd_file_t*
sharedPPD()
{
    static PPDFile ppd(ppdOpenFile(C4500PPDPath()));
    return ppd.get();
}

} // namespace

pappl_pr_driver_t*
DriverTable(int* count)
{
    *count = static_cast<int>(std::size(gDrivers));
    return gDrivers;
}

const char*
AutoAddDriver(const char*, const char*, const char* device_id, void*)
{
    if (!device_id)
        return nullptr;
    // An IEEE 1284 device id: "KEY:value;KEY:value;".
    std::string id = device_id;
    bool norvi = id.find("MFG:Norvi;") != std::string::npos ||
                 id.find("MANUFACTURER:Norvi;") != std::string::npos;
    if (norvi &&
        (id.find("MDL:C4500") != std::string::npos || id.find("MODEL:C4500") != std::string::npos))
        return kC4500DriverName;
    return nullptr;
}

bool
DriverCallback(pappl_system_t* system, const char* driver_name, const char* device_uri, const char*,
               pappl_pr_driver_data_t* driver_data, ipp_t** driver_attrs, void*)
{
    if (device_uri && std::strncmp(device_uri, "file:", 5) == 0)
    {
        papplLog(system, PAPPL_LOGLEVEL_ERROR,
                 "Printers on file: devices are not offered: \"%s\" is refused.", device_uri);
        return false;
    }
    if (!driver_name || std::strcmp(driver_name, kC4500DriverName) != 0)
    {
        papplLog(system, PAPPL_LOGLEVEL_ERROR, "No driver named \"%s\".",
                 driver_name ? driver_name : "");
        return false;
    }
    return C4500DriverSetup(system, device_uri, driver_data, driver_attrs);
}

pappl_system_t*
SystemCallback(int num_options, cups_option_t* options, void* data)
{
    std::string spool = option(num_options, options, "spool-directory", defaultFolder(false));
    std::string stateDir = defaultFolder(true);
    gStateFile = option(num_options, options, "state-file", stateDir + "/norvi-printer-app.state");
    std::string logFile = option(num_options, options, "log-file", "-");
    std::string listen = option(num_options, options, "listen-hostname", "");
    std::string authService = option(num_options, options, "auth-service", "");

    // Values the application cannot use stop it with a message, rather than being guessed.
    const std::string levelName = option(num_options, options, "log-level", "info");
    const std::string portText = option(num_options, options, "server-port", "0");
    const std::string clientsText =
        option(num_options, options, "max-clients", std::to_string(kDefaultMaxClients));
    std::optional<pappl_loglevel_t> level = logLevel(levelName);
    std::optional<int> port = numberOption(portText, 0, 65535);
    std::optional<int> maxClients = numberOption(clientsText, 1, 4096);
    std::string refused;
    if (!level)
        refused = "unknown log-level \"" + levelName + "\" (debug, info, warn, error or fatal)";
    else if (!port)
        refused = "server-port \"" + portText + "\" is not a port number (0 to 65535)";
    else if (!maxClients)
        refused = "max-clients \"" + clientsText + "\" is not a number from 1 to 4096";
    if (!refused.empty())
    {
        std::fprintf(stderr, "norvi-printer-app: %s\n", refused.c_str());
        return nullptr;
    }
    if (!C4500PPDReadable())
        std::fprintf(stderr,
                     "norvi-printer-app: unable to read the printer's PPD \"%s\" (NORVI_PPD_DIR "
                     "names its folder); no printer can be added\n",
                     C4500PPDPath());

    // Everything the application writes (state, spool, secrets, log) is its own alone.
    ::umask(077);
    ::mkdir(spool.c_str(), 0700);
    ::chmod(spool.c_str(), 0700);
    std::string stateFolder = gStateFile.substr(0, gStateFile.rfind('/'));
    if (!stateFolder.empty())
    {
        ::mkdir(stateFolder.c_str(), 0700);
        ::chmod(stateFolder.c_str(), 0700);
    }
    ::chmod(gStateFile.c_str(), 0600);

    // Without an auth-service only this machine administers the application; with one,
    // other machines reach it over TLS (PAPPL moves plain connections there) and an
    // administrator logs in through that PAM service (AuthorizeClient).
    const bool remoteAdministration = !authService.empty();
    const std::string adminGroup = option(num_options, options, "admin-group", "lpadmin");
    auto soptions = static_cast<pappl_soptions_t>(
        PAPPL_SOPTIONS_MULTI_QUEUE | PAPPL_SOPTIONS_WEB_INTERFACE | PAPPL_SOPTIONS_WEB_LOG |
        PAPPL_SOPTIONS_WEB_SECURITY | (remoteAdministration ? 0 : PAPPL_SOPTIONS_NO_TLS));
    pappl_system_t* system =
        papplSystemCreate(soptions, kAppName, *port, "_print,_universal", spool.c_str(),
                          logFile.c_str(), *level, nullptr, false);
    if (!system)
        return nullptr;
    papplSystemAddListeners(system, listen.empty() ? nullptr : listen.c_str());
    papplSystemSetMaxClients(system, *maxClients);
    papplSystemSetAdminGroup(system, adminGroup.c_str());
    InstallRequestPolicy(system, {authService, adminGroup, gStateFile + ".secrets"});
    if (remoteAdministration)
        papplSystemSetAuthCallback(system, "Basic", AuthorizeClient, nullptr);

    int count = 0;
    pappl_pr_driver_t* drivers = DriverTable(&count);
    papplSystemSetPrinterDrivers(system, count, drivers, AutoAddDriver, nullptr, DriverCallback,
                                 data);
    for (const char* format : kDocumentFormats)
        papplSystemAddMIMEFilter(system, format, kFormatDriver, C4500PrintDocument, nullptr);
    papplSystemSetOperationCallback(system, ValidateJobRequest, nullptr);
    papplSystemSetFooterHTML(system, "Norvi Printer Application");
    pappl_version_t version{};
    std::snprintf(version.name, sizeof(version.name), "%s", kAppName);
    std::snprintf(version.sversion, sizeof(version.sversion), "%s", NORVI_VERSION);
    papplSystemSetVersions(system, 1, &version);
    installJobLog(system);
    InstallJobOrder(system);

    if (!requeueInterruptedJobs(gStateFile))
        papplLog(system, PAPPL_LOGLEVEL_ERROR,
                 "Unable to requeue the jobs cut off by the last stop in \"%s\".",
                 gStateFile.c_str());
    if (!papplSystemLoadState(system, gStateFile.c_str()))
        papplSystemSetDNSSDName(system, kAppName);
    papplSystemSetSaveCallback(system, saveState, nullptr);
    return system;
}

bool
ValidateJobRequest(pappl_client_t* client, void*)
{
    if (AnswerRefusedRequest(client))
        return true;
    ipp_op_t op = papplClientGetOperation(client);
    if (op != IPP_OP_PRINT_JOB && op != IPP_OP_CREATE_JOB && op != IPP_OP_VALIDATE_JOB)
        return false;
    ipp_t* request = papplClientGetRequest(client);
    if (!request)
        return false;
    // The printer is looked up from the request's printer-uri when PAPPL has not yet.
    pappl_printer_t* printer = papplClientGetPrinter(client);
    if (!printer)
    {
        std::optional<std::string> resource = resourceOfURI(
            ippGetString(ippFindAttribute(request, "printer-uri", IPP_TAG_URI), 0, nullptr), false);
        if (!resource)
            return false;
        printer =
            papplSystemFindPrinter(papplClientGetSystem(client), resource->c_str(), 0, nullptr);
    }
    if (!printer)
        return false;

    std::unique_ptr<ipp_t, decltype(&ippDelete)> defaults(papplPrinterGetDriverAttributes(printer),
                                                          &ippDelete);
    ipp_t* defaultAttrs = defaults.get();
    AttributeLookup fromRequest = [request](const char* name) {
        return ippFindAttribute(request, name, IPP_TAG_ZERO);
    };
    AttributeLookup fromPrinter = [defaultAttrs](const char* name) {
        return ippFindAttribute(defaultAttrs, name, IPP_TAG_ZERO);
    };
    JobOptionList options;
    AttributeError error;
    if (MapJobAttributes(fromRequest, fromPrinter, sharedPPD(), &options, &error) == kStatusOk)
        return false;

    papplClientRespondIPP(client, IPP_STATUS_ERROR_ATTRIBUTES_OR_VALUES, "%s",
                          error.message.c_str());
    if (ipp_attribute_t* bad = ippFindAttribute(request, error.attribute.c_str(), IPP_TAG_ZERO))
        papplClientRespondIPPUnsupported(client, bad);
    return true;
}

} // namespace norvi::printerapp
