// Print time: the ticket becomes job options and the job goes to CUPS or through the filter to a
// file.
#pragma once

#include <cstdio>
#include <string>

#include <cups/ppd.h>

#include "host/StandInSession.h"
#include "host/TicketFlattening.h"
#include "platform/PropertyList.h"
#include "platform/Status.h"

namespace norvi::host
{

struct JobRequest // what is printed
{
    std::string document; // the PostScript file
    std::string title;    // job title
    std::string user;     // requesting user
};

struct JobResult // what was sent
{
    FlattenedTicket flattened; // the job options and the entries left out
    std::string optionString;  // the options as the filter received them (file output)
    int jobID = 0;             // CUPS job id (queue output)
};

//
// 'insertFeatureCode()' - Copy a PostScript job from in to out, adding the
// code of the PPD's marked choices as the spooler does: prolog choices before
// "%%EndProlog", document and any-setup choices after "%%BeginSetup" (a setup
// section is added before the first page when the job has none).  Streams
// line by line; lines of any length pass through unchanged.
//
// Returns kStatusOk or kStatusIoError.
//
[[nodiscard]] Status insertFeatureCode(ppd_file_t* ppd, std::FILE* in, std::FILE* out);

//
// 'markTicketChoices()' - Mark the PPD's defaults, then every choice of the
// ticket's PPD dictionary.
//
void markTicketChoices(ppd_file_t* ppd, const plist::Value& printSettings);

//
// 'printToFile()' - Print without cupsd: flatten the ticket, add the feature
// code of the marked choices to the document, and run the filter (paths
// registry: NorviFilter) with the spooler's arguments and the PPD and
// DEVICE_URI environment, its output going to outputFile.  The filter gets at
// most kFilterTimeoutSeconds.
//
// Returns kStatusOk, or a failure with a message in error.
//
[[nodiscard]] Status printToFile(const PrinterSpec& printer, const plist::Value& printSettings,
                                 const JobRequest& job, const std::string& outputFile,
                                 JobResult& result, std::string& error);

//
// 'printToQueue()' - Send the document to a CUPS queue with the ticket's job
// options (cupsd then adds the feature code and runs the queue's filters).
// A four-digit job password goes as the spooler's job-password where the
// queue's own PPD declares one.
//
[[nodiscard]] Status printToQueue(const PrinterSpec& printer, const plist::Value& printSettings,
                                  const JobRequest& job, JobResult& result, std::string& error);

inline constexpr int kFilterTimeoutSeconds = 300;

} // namespace norvi::host
