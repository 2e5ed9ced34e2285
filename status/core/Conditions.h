// Printer conditions: from CUPS's printer-state-reasons and from the printer's own Printer MIB
// alert table over SNMP (read with a bounded walk that distrusts the agent), and the toner
// levels of the printer's device status page.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Status.h"

namespace norvi::status
{

enum class ConditionKind
{
    Jam,         // paper jam
    MediaEmpty,  // a tray is empty
    DoorOpen,    // a door or cover is open
    TonerEmpty,  // toner is out
    TonerLow,    // toner is low
    TrayMissing, // an input tray is missing
    OutputFull,  // the output bin is full
    Offline,     // the printer is offline or does not answer
    Other,       // any other reason
};

enum class Severity
{
    Report,
    Warning,
    Error,
};

struct Condition
{
    ConditionKind kind = ConditionKind::Other;
    Severity severity = Severity::Warning;
    std::string source; // "cups" or "snmp"
    std::string code;   // the reason keyword, or the alert code as text
    std::string text;   // for the person

    bool operator==(const Condition&) const = default;
};

const char* conditionKindName(ConditionKind kind);
const char* severityName(Severity severity);

//
// 'needsDetailWindow()' - Jam, empty tray, open door, empty toner: the
// conditions that "Always display detailed error window" shows in a window.
//
bool needsDetailWindow(ConditionKind kind);

//
// 'conditionsFromReasons()' - One condition per printer-state-reason other
// than "none" and the spooler's own bookkeeping ("paused" included as
// Offline); the "-error", "-warning" and "-report" suffixes give severity.
//
std::vector<Condition> conditionsFromReasons(const std::vector<std::string>& reasons);

//
// 'conditionFromAlert()' - The condition of a Printer MIB alert code
// (prtAlertCode) with its severity level (prtAlertSeverityLevel); codes the
// monitor does not know give Other with the number.
//
Condition conditionFromAlert(std::int32_t code, std::int32_t severityLevel);

//
// 'SNMPWalkLimits' - How much a printer may cost: rows of the alert table
// read, the wait for each reply and for the whole walk.
//
struct SNMPWalkLimits
{
    std::uint16_t port = 161;
    int maxRows = 32;
    std::chrono::milliseconds replyWait{400};
    std::chrono::milliseconds total{1500};
};

//
// 'readPrinterAlerts()' - Walk prtAlertCode and prtAlertSeverityLevel of the
// printer at addressText (dotted IPv4) with the community.  Replies from
// other senders, with another request id, malformed, or naming an object
// that does not go forward are dropped or end the walk.  Returns kStatusOk
// with the conditions read (duplicates merged), or kStatusFailed when the
// agent never answered.
//
[[nodiscard]] Status readPrinterAlerts(std::string_view addressText, std::string_view community,
                                       std::vector<Condition>& out,
                                       const SNMPWalkLimits& limits = {});

//
// 'mergeConditions()' - CUPS's and the printer's conditions, one per kind
// and code (the printer's first).
//
std::vector<Condition> mergeConditions(std::vector<Condition> printer,
                                       const std::vector<Condition>& cups);

} // namespace norvi::status
