// The driver of the C4500 printer family: its media, options and print callbacks.
#include "printer-app/C4500Driver.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "filter/JobOptions.h"
#include "platform/CupsHandles.h"
#include "platform/PPDKeywords.h"
#include "platform/Paths.h"
#include "printer-app/Devices.h"
#include "printer-app/JobAttributes.h"
#include "printer-app/JobLog.h"
#include "printer-app/JobOrder.h"
#include "printer-app/JobPipeline.h"
#include "printer-app/RequestPolicy.h"

namespace norvi::printerapp
{

namespace
{

// The family's paper sizes, read once from its PPD: PWG names and sizes.
struct MediaSize
{
    std::string pwg; // PWG self-describing name
    int width = 0;   // hundredths of millimetres
    int length = 0;  // hundredths of millimetres
};

struct FamilyData
{
    std::string ppdPath;
    std::vector<MediaSize> media;     // every fixed size of the PPD
    std::string defaultMedia;         // the PPD's default size
    std::vector<std::string> targets; // norvi-booklet-target-size keywords
    bool loaded = false;
};

int
hundredths(float points)
{
    return static_cast<int>(points * 2540.0f / 72.0f + 0.5f);
}

const FamilyData&
family()
{
    static const FamilyData data = [] {
        FamilyData d;
        d.ppdPath = paths::path(paths::PathId::PPDDir) + "/" + kC4500PPDName;
        PPDFile ppd(ppdOpenFile(d.ppdPath.c_str()));
        if (!ppd)
            return d;
        ppdMarkDefaults(ppd.get());
        ppd_size_t* def = ppdPageSize(ppd.get(), nullptr);
        for (int i = 0; i < ppd->num_sizes && d.media.size() < PAPPL_MAX_MEDIA; i++)
        {
            const ppd_size_t& s = ppd->sizes[i];
            if (std::string_view(s.name) == "Custom")
                continue;
            pwg_media_t* pwg = pwgMediaForPPD(s.name);
            if (!pwg)
                pwg = pwgMediaForSize(hundredths(s.width), hundredths(s.length));
            if (!pwg || !pwg->pwg)
                continue;
            d.media.push_back({pwg->pwg, hundredths(s.width), hundredths(s.length)});
            if (def && std::strcmp(def->name, s.name) == 0)
                d.defaultMedia = pwg->pwg;
        }
        if (d.defaultMedia.empty() && !d.media.empty())
            d.defaultMedia = d.media.front().pwg;
        d.targets = targetSizeKeywords(ppd.get());
        d.loaded = !d.media.empty();
        return d;
    }();
    return data;
}

// Margins of the family, hundredths of millimetres.
constexpr int kMargin = 423;

void
fillMediaCol(pappl_media_col_t& col, const MediaSize& size)
{
    col = pappl_media_col_t{};
    col.bottom_margin = col.top_margin = kMargin;
    col.left_margin = col.right_margin = kMargin;
    col.size_width = size.width;
    col.size_length = size.length;
    std::snprintf(col.size_name, sizeof(col.size_name), "%s", size.pwg.c_str());
    std::snprintf(col.source, sizeof(col.source), "%s", "auto");
    std::snprintf(col.type, sizeof(col.type), "%s", "stationery");
}

// The vendor attributes' "-supported" and "-default" values.
void
addVendorAttributes(ipp_t* attrs)
{
    std::vector<const char*> types;
    for (const JobTypeName& t : kJobTypeNames)
        types.push_back(t.keyword.data());
    ippAddStrings(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "norvi-job-type-supported",
                  static_cast<int>(types.size()), nullptr, types.data());
    ippAddString(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "norvi-job-type-default", nullptr,
                 "normal");

    // Free texts have a default (empty: none) and no "-supported": PAPPL 1.3 offers a text
    // field in its web form, keeps the default in its state file and lets "submit -o" send
    // the value only for a vendor attribute without one.  The longest values accepted are
    // told by the refusal of a longer one.
    // The colour PIN has none: a printer-wide PIN would be a secret anyone could read.
    const char* texts[] = {
        kNorviJobName,         kNorviFaxCoverNotes,         kNorviFaxDialingPrefix,
        kNorviFaxSenderName,   kNorviFaxSenderOrganization, kNorviFaxSenderPhone,
        kNorviFaxSenderFax,    kNorviFaxSenderEmail,        kNorviFaxNumber,
        kNorviFaxRecipientName};
    for (const char* name : texts)
    {
        std::string def = std::string(name) + "-default";
        ippAddString(attrs, IPP_TAG_PRINTER, IPP_TAG_TEXT, def.c_str(), nullptr, "");
    }

    ippAddRange(attrs, IPP_TAG_PRINTER, "norvi-print-with-supported", 0, INT32_MAX);
    ippAddOutOfBand(attrs, IPP_TAG_PRINTER, IPP_TAG_NOVALUE, "norvi-print-with-default");

    const char* booleans[] = {kNorviBooklet, kNorviBookletRightToLeft, kNorviBookletBorders,
                              kNorviFaxCover, kNorviFaxConfirmationSheet};
    for (const char* name : booleans)
    {
        std::string supported = std::string(name) + "-supported";
        std::string def = std::string(name) + "-default";
        ippAddBoolean(attrs, IPP_TAG_PRINTER, supported.c_str(), 1);
        bool on = std::string_view(name) == kNorviFaxConfirmationSheet;
        ippAddBoolean(attrs, IPP_TAG_PRINTER, def.c_str(), on ? 1 : 0);
    }
    ippAddRange(attrs, IPP_TAG_PRINTER, "norvi-booklet-gutter-supported", 0, kMaxBookletGutter);
    ippAddInteger(attrs, IPP_TAG_PRINTER, IPP_TAG_INTEGER, "norvi-booklet-gutter-default", 24);
    ippAddRange(attrs, IPP_TAG_PRINTER, "norvi-booklet-creep-supported", 0, kMaxBookletCreep);
    ippAddInteger(attrs, IPP_TAG_PRINTER, IPP_TAG_INTEGER, "norvi-booklet-creep-default", 0);

    std::vector<const char*> targets;
    for (const std::string& t : family().targets)
        targets.push_back(t.c_str());
    ippAddStrings(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "norvi-booklet-target-size-supported",
                  static_cast<int>(targets.size()), nullptr, targets.data());
    ippAddString(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "norvi-booklet-target-size-default",
                 nullptr, kTargetSizeNone.data());

    std::vector<const char*> speeds, resolutions;
    for (std::string_view s : kFaxSendSpeeds)
        speeds.push_back(s.data());
    for (std::string_view r : kFaxResolutions)
        resolutions.push_back(r.data());
    ippAddStrings(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "norvi-fax-send-speed-supported",
                  static_cast<int>(speeds.size()), nullptr, speeds.data());
    ippAddString(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "norvi-fax-send-speed-default", nullptr,
                 "14400");
    ippAddStrings(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "norvi-fax-resolution-supported",
                  static_cast<int>(resolutions.size()), nullptr, resolutions.data());
    ippAddString(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "norvi-fax-resolution-default", nullptr,
                 "fine");

    // The printer renders colours as it sees fit; clients may not choose the rendering intent,
    // and it takes no preferred attributes.
    ippAddString(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "print-rendering-intent-default", nullptr,
                 "auto");
    ippAddString(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "print-rendering-intent-supported",
                 nullptr, "auto");
    ippAddBoolean(attrs, IPP_TAG_PRINTER, "preferred-attributes-supported", 0);

    // The standard job password: four digits, sent unencrypted.
    ippAddInteger(attrs, IPP_TAG_PRINTER, IPP_TAG_INTEGER, "job-password-supported",
                  static_cast<int>(norvi::kPinDigits));
    ippAddString(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "job-password-encryption-supported",
                 nullptr, "none");
}

// The standard options of a job that the PPD's feature code follows.  The orientation only
// when the job asks for one: the printer's default (portrait) would stop a booklet's pages
// from turning to fit their half of the sheet.
void
addStandardOptions(pappl_job_t* job, const pappl_pr_options_t* options, JobOptionList& out)
{
    if (options->media.size_name[0])
        out.emplace_back("media", options->media.size_name);
    const char* sides = "one-sided";
    if (options->sides == PAPPL_SIDES_TWO_SIDED_LONG_EDGE)
        sides = "two-sided-long-edge";
    else if (options->sides == PAPPL_SIDES_TWO_SIDED_SHORT_EDGE)
        sides = "two-sided-short-edge";
    out.emplace_back("sides", sides);
    if (!papplJobGetAttribute(job, "orientation-requested"))
        return;
    if (options->orientation_requested == IPP_ORIENT_LANDSCAPE)
        out.emplace_back(filter::kOrientationOption, "2");
    else if (options->orientation_requested == IPP_ORIENT_PORTRAIT)
        out.emplace_back(filter::kOrientationOption, "1");
}

// Whether the job is started for the first time (and remember that it was).  PAPPL 1.3 has
// been seen to start a job again while it starts the next one; a job reaches the printer
// once.  The last kRememberedJobs jobs are remembered.
bool
firstStart(pappl_job_t* job)
{
    constexpr std::size_t kRememberedJobs = 4096;
    static std::mutex lock;
    static std::deque<std::pair<pappl_printer_t*, int>> started;
    std::pair<pappl_printer_t*, int> key(papplJobGetPrinter(job), papplJobGetID(job));
    std::lock_guard<std::mutex> hold(lock);
    if (std::find(started.begin(), started.end(), key) != started.end())
        return false;
    started.push_back(key);
    if (started.size() > kRememberedJobs)
        started.pop_front();
    return true;
}

// The system stopped while a job waited for its printer.  PAPPL has saved the job as
// printing, with its document, and is freeing the system: the job's thread touches nothing
// more and sleeps until the process ends (the job is printed after the next start).  Ending
// the job instead would remove its document.  Bounded all the same: ten minutes.
[[noreturn]] void
parkUntilExit()
{
    for (int i = 0; i < 600; i++)
        std::this_thread::sleep_for(std::chrono::seconds(1));
    std::_Exit(0);
}

// One job through the pipeline, from PAPPL's job and device.
bool
printJob(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device)
{
    JobLogScope logScope(job);
    if (!firstStart(job))
    {
        papplLogJob(job, PAPPL_LOGLEVEL_WARN, "Job started a second time; not printed again.");
        return true;
    }
    JobOrderPrinting(job);
    // The job's secrets are forgotten however it ends here: it was sent, or it never will be.
    // (A stop of the application parks the job before this, and it keeps them.)
    struct SecretsEnd
    {
        pappl_job_t* job;
        ~SecretsEnd() { ForgetJobSecrets(job); }
    } secretsEnd{job};
    // The job ends on its device however printJob returns: a socket printer's connection is
    // closed, an IPP printer's request that was not sent whole is dropped.
    struct DeviceJobEnd
    {
        pappl_device_t* device;
        bool ended = false;
        ~DeviceJobEnd()
        {
            if (!ended)
                (void)EndDeviceJob(device, false, nullptr);
        }
    } deviceJobEnd{device};
    pappl_printer_t* printer = papplJobGetPrinter(job);
    PipelineJob p;
    p.documentPath = papplJobGetFilename(job);
    p.format = papplJobGetFormat(job);
    p.ppdPath = family().ppdPath;
    const char* uri = papplPrinterGetDeviceURI(printer);
    p.deviceUri = uri ? uri : "";
    p.printerName = papplPrinterGetName(printer);
    p.jobId = std::to_string(papplJobGetID(job));
    const char* user = papplJobGetUsername(job);
    p.userName = user ? user : "anonymous";
    const char* title = papplJobGetName(job);
    p.title = title ? title : "untitled";
    std::string dir = p.documentPath.substr(0, p.documentPath.rfind('/'));
    p.tempDir = dir.empty() ? "/tmp" : dir;
    addStandardOptions(job, options, p.options);

    // The vendor attributes, checked again: the printer's defaults may have
    // changed since the job was accepted.
    std::unique_ptr<ipp_t, decltype(&ippDelete)> defaults(papplPrinterGetDriverAttributes(printer),
                                                          &ippDelete);
    // Its secrets come from where its request left them, never from its attributes.
    std::unique_ptr<ipp_t, decltype(&ippDelete)> secrets(ippNew(), &ippDelete);
    AddSecretAttributes(secrets.get(), JobSecrets(job));
    ipp_t* secretAttrs = secrets.get();
    AttributeLookup fromJob = [job, secretAttrs](const char* name) {
        return IsSecretAttribute(name) ? ippFindAttribute(secretAttrs, name, IPP_TAG_ZERO)
                                       : papplJobGetAttribute(job, name);
    };
    ipp_t* defaultAttrs = defaults.get();
    AttributeLookup fromPrinter = [defaultAttrs](const char* name) {
        return ippFindAttribute(defaultAttrs, name, IPP_TAG_ZERO);
    };
    AttributeError error;
    PPDFile ppd(ppdOpenFile(p.ppdPath.c_str()));
    if (MapJobAttributes(fromJob, fromPrinter, ppd.get(), &p.options, &error) != kStatusOk)
    {
        papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s: %s", error.attribute.c_str(),
                    error.message.c_str());
        papplJobSetMessage(job, "%s", error.message.c_str());
        return false;
    }
    ppd.reset();
    p.copies = options->copies > 0 ? options->copies : 1;

    // The printer was there when PAPPL opened the device, but it may be off by now: the job
    // waits for it (reported as the printer being offline) until it is cancelled.
    bool offline = false;
    pappl_system_t* system = papplPrinterGetSystem(printer);
    DeviceWait keepWaiting = [&](int, const std::string& why) {
        if (!offline)
        {
            offline = true;
            papplLogJob(job, PAPPL_LOGLEVEL_WARN, "Waiting for the printer: %s", why.c_str());
            papplJobSetMessage(job, "Waiting for the printer: %s", why.c_str());
            papplPrinterSetReasons(printer, PAPPL_PREASON_OFFLINE, PAPPL_PREASON_NONE);
        }
        if (!papplSystemIsRunning(system))
            parkUntilExit();
        return !papplJobIsCanceled(job);
    };
    std::string connectError;
    DeviceJob deviceJob{p.userName, p.title, "application/postscript"};
    Status connected = BeginDeviceJob(device, deviceJob, keepWaiting, &connectError);
    if (offline)
        papplPrinterSetReasons(printer, PAPPL_PREASON_NONE, PAPPL_PREASON_OFFLINE);
    if (connected != kStatusOk)
    {
        papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s", connectError.c_str());
        papplJobSetMessage(job, "%s", connectError.c_str());
        return false;
    }
    if (offline)
        papplJobSetMessage(job, "Printing.");

    // Every write is flushed at once: PAPPL's device buffer is shared by the job that has just
    // finished (PAPPL flushes it again as it ends the job) and the next one.
    p.write = [device](const char* data, std::size_t size) {
        if (papplDeviceWrite(device, data, size) != static_cast<ssize_t>(size))
            return false;
        papplDeviceFlush(device);
        return true;
    };
    p.cancelled = [job]() { return papplJobIsCanceled(job); };
    p.onPage = [job](unsigned, unsigned copies) {
        papplJobSetImpressionsCompleted(job, static_cast<int>(copies));
    };

    // One job through the pipeline at a time, whatever the printer: the filter library keeps
    // process-wide state of a filter that runs once per process.  (A printer's own jobs come
    // one at a time already: see JobOrder.)
    static std::mutex pipelineLock;
    std::string reason;
    Status status = kStatusFailed;
    {
        std::lock_guard<std::mutex> hold(pipelineLock);
        status = RunPipeline(p, &reason);
    }
    if (status != kStatusOk)
    {
        papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s", reason.c_str());
        papplJobSetMessage(job, "%s", reason.c_str());
        if (status == kStatusBadInput)
            papplJobSetReasons(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, PAPPL_JREASON_NONE);
        return false;
    }
    papplDeviceFlush(device);
    deviceJobEnd.ended = true;
    if (EndDeviceJob(device, true, &reason) != kStatusOk)
    {
        papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s", reason.c_str());
        papplJobSetMessage(job, "%s", reason.c_str());
        return false;
    }
    return true;
}

// Identify-Printer: the printer has no panel the application can reach, so the request and its
// message are logged for whoever looks after the printer.
void
identifyPrinter(pappl_printer_t* printer, pappl_identify_actions_t, const char* message)
{
    papplLogPrinter(printer, PAPPL_LOGLEVEL_INFO, "Identify-Printer: %s",
                    message && *message ? message : "(no message)");
}

// Raster pages never reach the driver: every format, PWG raster included,
// goes through the PostScript pipeline.  PAPPL needs the callbacks all the same.
bool
noRasterJob(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*)
{
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "This printer does not print raster pages.");
    return false;
}

bool
noRasterPage(pappl_job_t*, pappl_pr_options_t*, pappl_device_t*, unsigned)
{
    return false;
}

bool
noRasterLine(pappl_job_t*, pappl_pr_options_t*, pappl_device_t*, unsigned, const unsigned char*)
{
    return false;
}

} // namespace

const char*
C4500PPDPath()
{
    return family().ppdPath.c_str();
}

bool
C4500PPDReadable()
{
    return family().loaded;
}

bool
C4500DriverSetup(pappl_system_t* system, const char* device_uri, pappl_pr_driver_data_t* data,
                 ipp_t** attrs)
{
    const FamilyData& fam = family();
    if (!fam.loaded)
    {
        papplLog(system, PAPPL_LOGLEVEL_ERROR,
                 "Unable to read the printer's PPD \"%s\" (NORVI_PPD_DIR names its folder).",
                 fam.ppdPath.c_str());
        return false;
    }

    data->printfile_cb = C4500PrintFile;
    data->delete_cb = JobOrderPrinterDeleted;
    data->rstartjob_cb = noRasterJob;
    data->rendjob_cb = noRasterJob;
    data->rstartpage_cb = noRasterPage;
    data->rendpage_cb = noRasterPage;
    data->rwriteline_cb = noRasterLine;
    data->raster_types = static_cast<pappl_raster_type_t>(PAPPL_PWG_RASTER_TYPE_BLACK_8 |
                                                          PAPPL_PWG_RASTER_TYPE_SRGB_8);
    data->format = kFormatDriver;
    std::snprintf(data->make_and_model, sizeof(data->make_and_model), "%s", kC4500ModelName);
    data->ppm = 45;
    data->ppm_color = 45;
    data->kind = PAPPL_KIND_DOCUMENT;
    data->color_supported = static_cast<pappl_color_mode_t>(
        PAPPL_COLOR_MODE_AUTO | PAPPL_COLOR_MODE_COLOR | PAPPL_COLOR_MODE_MONOCHROME);
    data->color_default = PAPPL_COLOR_MODE_AUTO;
    data->content_default = PAPPL_CONTENT_AUTO;
    data->quality_default = IPP_QUALITY_NORMAL;
    data->scaling_default = PAPPL_SCALING_AUTO;
    data->orient_default = IPP_ORIENT_PORTRAIT;
    // Identify-Printer: the application can only say so, in its log.
    data->identify_supported = PAPPL_IDENTIFY_ACTIONS_DISPLAY;
    data->identify_default = PAPPL_IDENTIFY_ACTIONS_DISPLAY;
    data->identify_cb = identifyPrinter;
    data->duplex = PAPPL_DUPLEX_NORMAL;
    data->sides_supported = static_cast<pappl_sides_t>(
        PAPPL_SIDES_ONE_SIDED | PAPPL_SIDES_TWO_SIDED_LONG_EDGE | PAPPL_SIDES_TWO_SIDED_SHORT_EDGE);
    data->sides_default = PAPPL_SIDES_ONE_SIDED;
    data->num_resolution = 1;
    data->x_resolution[0] = data->y_resolution[0] = 600;
    data->x_default = data->y_default = 600;
    data->left_right = data->bottom_top = kMargin;

    data->num_media = 0;
    const MediaSize* def = &fam.media.front();
    for (const MediaSize& m : fam.media)
    {
        data->media[data->num_media++] = m.pwg.c_str();
        if (m.pwg == fam.defaultMedia)
            def = &m;
    }
    data->num_source = 2;
    data->source[0] = "auto";
    data->source[1] = "tray-1";
    fillMediaCol(data->media_default, *def);
    fillMediaCol(data->media_ready[0], *def);
    fillMediaCol(data->media_ready[1], *def);
    std::snprintf(data->media_ready[1].source, sizeof(data->media_ready[1].source), "tray-1");
    data->num_type = 1;
    data->type[0] = "stationery";

    data->num_vendor = 0;
    // Every vendor attribute but the colour PIN, which is a job's secret and has no printer
    // default (PAPPL would show and answer it to anyone).
    for (const char* name : kVendorAttributes)
        if (std::strcmp(name, kNorviColorPin) != 0)
            data->vendor[data->num_vendor++] = name;
    // The printer's network address, for the print dialog's panes (they read the printer's
    // own pages there): taken from the device URI, and a printer default an administrator
    // can change in the web interface (for a printer on USB, or behind a proxy), which PAPPL
    // keeps in its state file.  A job's value of it is ignored.
    data->vendor[data->num_vendor++] = kNorviPrinterAddress;

    *attrs = ippNew();
    addVendorAttributes(*attrs);
    std::string address = device_uri ? deviceAddress(device_uri) : std::string();
    ippAddString(*attrs, IPP_TAG_PRINTER, IPP_TAG_TEXT, kNorviPrinterAddress, nullptr,
                 address.c_str());
    std::string addressDefault = std::string(kNorviPrinterAddress) + "-default";
    ippAddString(*attrs, IPP_TAG_PRINTER, IPP_TAG_TEXT, addressDefault.c_str(), nullptr,
                 address.c_str());
    return true;
}

bool
C4500PrintDocument(pappl_job_t* job, pappl_device_t* device, void*)
{
    pappl_pr_options_t* options = papplJobCreatePrintOptions(job, 0, true);
    if (!options)
        return false;
    bool ok = printJob(job, options, device);
    papplJobDeletePrintOptions(options);
    return ok;
}

bool
C4500PrintFile(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device)
{
    return printJob(job, options, device);
}

} // namespace norvi::printerapp
