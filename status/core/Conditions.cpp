// Printer conditions from CUPS and from the Printer MIB.
#include "status/core/Conditions.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>

#include "pde-common/snmp/SNMPCodec.h"
#include "platform/FileUtil.h"

namespace norvi::status
{

namespace
{

using Clock = std::chrono::steady_clock;

// prtAlertSeverityLevel and prtAlertCode columns of prtAlertTable.
constexpr const char* kAlertSeverityColumn = "1.3.6.1.2.1.43.18.1.1.2";
constexpr const char* kAlertCodeColumn = "1.3.6.1.2.1.43.18.1.1.7";
// Each row's request id is this base plus the row index, so a reply can be matched to the one
// request it answers. A late reply to row 2 carries base+2 and is dropped while row 3 waits for
// base+3.
constexpr std::int32_t kWalkRequestBase = 0x4E53; // request ids of the walk start here

// One entry of kReasons: a whole base keyword (suffix already stripped), the kind it maps to and
// the sentence shown for it.
struct ReasonText
{
    const char* keyword;
    ConditionKind kind;
    const char* text;
};

// Keywords are compared whole, so "media-jam" and "jam" each need an entry, and several keywords
// share one kind and text.
constexpr ReasonText kReasons[] = {
    {"media-jam", ConditionKind::Jam, "Paper is jammed in the printer."},
    {"jam", ConditionKind::Jam, "Paper is jammed in the printer."},
    {"media-empty", ConditionKind::MediaEmpty, "A paper tray is empty."},
    {"media-needed", ConditionKind::MediaEmpty, "The printer needs paper."},
    {"door-open", ConditionKind::DoorOpen, "A door of the printer is open."},
    {"cover-open", ConditionKind::DoorOpen, "A cover of the printer is open."},
    {"interlock-open", ConditionKind::DoorOpen, "A door of the printer is open."},
    {"toner-empty", ConditionKind::TonerEmpty, "The printer is out of toner."},
    {"marker-supply-empty", ConditionKind::TonerEmpty, "The printer is out of toner."},
    {"toner-low", ConditionKind::TonerLow, "Toner is low."},
    {"marker-supply-low", ConditionKind::TonerLow, "Toner is low."},
    {"input-tray-missing", ConditionKind::TrayMissing, "A paper tray is missing."},
    {"output-area-full", ConditionKind::OutputFull, "The output bin is full."},
    {"offline", ConditionKind::Offline, "The printer is offline."},
    {"offline-report", ConditionKind::Offline, "The printer is offline."},
    {"paused", ConditionKind::Offline, "The queue is paused."},
    {"connecting-to-device", ConditionKind::Offline, "Connecting to the printer."},
};

// Strip "-error", "-warning" or "-report", giving the severity.
std::string_view
baseReason(std::string_view reason, Severity& severity)
{
    struct Suffix
    {
        std::string_view text;
        Severity severity;
    };
    // The length test keeps a reason that is only a suffix, such as "-error", whole instead of
    // cutting it to an empty keyword. Example: "toner-low-warning" gives "toner-low" and Warning.
    for (Suffix s : {Suffix{"-error", Severity::Error}, Suffix{"-warning", Severity::Warning},
                     Suffix{"-report", Severity::Report}})
        if (reason.size() > s.text.size() && reason.ends_with(s.text))
        {
            severity = s.severity;
            return reason.substr(0, reason.size() - s.text.size());
        }
    // With no recognised suffix the reason is used as it stands and counted as an error, as for a
    // bare "media-jam".
    severity = Severity::Error;
    return reason;
}

// True when oid lies inside the column, meaning the column text is followed by a dot: "...1.7.1"
// matches column "...1.7" but "...1.70" does not.
bool
startsWithOid(std::string_view oid, std::string_view column)
{
    return oid.size() > column.size() && oid.starts_with(column) && oid[column.size()] == '.';
}

// Compare dotted OIDs numerically: negative, zero or positive.
int
compareOids(std::string_view a, std::string_view b)
{
    // Compares one component at a time. A string that runs out first sorts before the other, so
    // "1.3" is below "1.3.1".
    while (!a.empty() || !b.empty())
    {
        if (a.empty())
            return -1;
        if (b.empty())
            return 1;
        std::size_t da = a.find('.'), db = b.find('.');
        std::string_view pa = a.substr(0, da), pb = b.substr(0, db);
        // For digit strings without leading zeros, a longer component is the larger number; equal
        // lengths compare as text. "10" beats "9" by length, and "12" beats "11" by text.
        if (pa.size() != pb.size())
            return pa.size() < pb.size() ? -1 : 1;
        if (int c = pa.compare(pb); c != 0)
            return c;
        a = da == std::string_view::npos ? std::string_view() : a.substr(da + 1);
        b = db == std::string_view::npos ? std::string_view() : b.substr(db + 1);
    }
    return 0;
}

} // namespace

const char*
conditionKindName(ConditionKind kind)
{
    switch (kind)
    {
    case ConditionKind::Jam: return "jam";
    case ConditionKind::MediaEmpty: return "media-empty";
    case ConditionKind::DoorOpen: return "door-open";
    case ConditionKind::TonerEmpty: return "toner-empty";
    case ConditionKind::TonerLow: return "toner-low";
    case ConditionKind::TrayMissing: return "tray-missing";
    case ConditionKind::OutputFull: return "output-full";
    case ConditionKind::Offline: return "offline";
    case ConditionKind::Other: return "other";
    }
    // Reached only for a value outside the enumerators, since the switch returns for each named
    // kind.
    return "other";
}

const char*
severityName(Severity severity)
{
    switch (severity)
    {
    case Severity::Report: return "report";
    case Severity::Warning: return "warning";
    case Severity::Error: return "error";
    }
    return "error";
}

bool
needsDetailWindow(ConditionKind kind)
{
    return kind == ConditionKind::Jam || kind == ConditionKind::MediaEmpty ||
           kind == ConditionKind::DoorOpen || kind == ConditionKind::TonerEmpty;
}

// Reasons become conditions in order. Each starts as kind Other with a generic sentence, and a
// kReasons match replaces both.
std::vector<Condition>
conditionsFromReasons(const std::vector<std::string>& reasons)
{
    std::vector<Condition> out;
    for (const std::string& reason : reasons)
    {
        // At most 32 conditions are produced; once that many exist, later reasons are skipped.
        if (reason.empty() || reason == "none" || out.size() >= 32)
            continue;
        Severity severity;
        std::string_view base = baseReason(reason, severity);
        // The spooler's own bookkeeping, not a printer condition.
        if (base == "cups-waiting-for-job-completed" || base == "cups-insecure-filter" ||
            base == "cups-missing-filter" || base == "hold-new-jobs" || base == "moving-to-paused")
            continue;
        Condition c;
        c.source = "cups";
        c.code = reason;
        c.severity = severity;
        c.text = "The printer reports: " + std::string(base) + ".";
        for (const ReasonText& r : kReasons)
            if (base == r.keyword)
            {
                c.kind = r.kind;
                c.text = r.text;
            }
        // A bare "paused" has no suffix and so comes out of baseReason as Error; a paused queue is
        // lowered to Warning. Example: "paused" gives Offline, Warning, "The queue is paused.".
        if (c.kind == ConditionKind::Offline && base == "paused")
            c.severity = Severity::Warning;
        out.push_back(std::move(c));
    }
    return out;
}

// Level 3 gives Error and every other level gives Warning. The switch then picks kind and text by
// alert code, and several codes share one kind: 3, 5, 18 and 501 all give DoorOpen.
Condition
conditionFromAlert(std::int32_t code, std::int32_t severityLevel)
{
    Condition c;
    c.source = "snmp";
    c.code = std::to_string(code);
    // prtAlertSeverityLevel: 3 critical, 4 warning, 5 warningBinaryChangeEvent.
    c.severity = severityLevel == 3 ? Severity::Error : Severity::Warning;
    switch (code)
    {
    case 8:
        c.kind = ConditionKind::Jam;
        c.text = "Paper is jammed in the printer.";
        break;
    case 3:
    case 5:
    case 18:
    case 501:
        c.kind = ConditionKind::DoorOpen;
        c.text = "A door of the printer is open.";
        break;
    case 808:
    case 13:
        c.kind = ConditionKind::MediaEmpty;
        c.text = "A paper tray is empty.";
        break;
    case 801:
        c.kind = ConditionKind::TrayMissing;
        c.text = "A paper tray is missing.";
        break;
    case 903:
        c.kind = ConditionKind::OutputFull;
        c.text = "The output bin is full.";
        break;
    case 1101:
        c.kind = ConditionKind::TonerEmpty;
        c.text = "The printer is out of toner.";
        break;
    case 1104:
        c.kind = ConditionKind::TonerLow;
        c.text = "Toner is low.";
        break;
    default:
        c.kind = ConditionKind::Other;
        c.text = "The printer reports alert " + c.code + ".";
        break;
    }
    // The printer's own word for these: an open door or a jam stops it.
    if (needsDetailWindow(c.kind) && severityLevel != 4 && severityLevel != 5)
        c.severity = Severity::Error;
    // Example: code 8 with level 3 gives Jam, Error. Code 8 with level 4 stays Warning. Code 1104
    // with any level other than 3 stays Warning, because TonerLow is not a detail-window kind.
    return c;
}

Status
readPrinterAlerts(std::string_view addressText, std::string_view community,
                  std::vector<Condition>& out, const SNMPWalkLimits& limits)
{
    // out is emptied first; later returns keep whatever rows were read before the walk stopped.
    out.clear();
    in_addr addr{};
    std::string host(addressText), comm(community);
    // Only a dotted IPv4 address and a non-empty community are accepted; anything else gives
    // kStatusBadInput before any socket is made.
    if (::inet_pton(AF_INET, host.c_str(), &addr) != 1 || comm.empty())
        return kStatusBadInput;
    FileDescriptor sock(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!sock.valid())
        return kStatusFailed;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr = addr;
    to.sin_port = htons(limits.port);
    // Connecting the UDP socket fixes the peer, so the kernel delivers only datagrams from the
    // printer's address and port, and replies from other senders never reach recv().
    if (::connect(sock.get(), reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0)
        return kStatusFailed;

    // One deadline bounds the whole walk, and each reply wait below is clipped to it. With the
    // defaults (400 ms per reply, 1500 ms in all), at most three rows can wait the full 400 ms
    // before the deadline cuts the fourth short.
    const Clock::time_point deadline = Clock::now() + limits.total;
    std::string codeOid = kAlertCodeColumn, severityOid = kAlertSeverityColumn;
    bool answered = false;
    // Each pass sends one GetNext for both columns, naming the row last read, so reply varbind 0
    // is the next alert code and varbind 1 the next severity. The first pass names the bare
    // columns.
    for (int row = 0; row < limits.maxRows; ++row)
    {
        std::uint8_t packet[snmp::kSNMPPacketSize];
        const char* oids[] = {codeOid.c_str(), severityOid.c_str(), nullptr};
        const std::int32_t requestId = kWalkRequestBase + row;
        int len = snmp::SNMPBuildGetNextRequestMulti(packet, comm.c_str(), oids, requestId);
        // A failure after at least one answered row ends the walk with kStatusOk and what was
        // read; only a walk that never got a reply reports kStatusFailed.
        if (len <= 0 || ::send(sock.get(), packet, static_cast<std::size_t>(len), 0) != len)
            return answered ? kStatusOk : kStatusFailed;

        // Wait for this request's reply; anything else is dropped.
        std::uint8_t reply[snmp::kSNMPPacketSize];
        ssize_t got = -1;
        Clock::time_point replyBy = std::min(deadline, Clock::now() + limits.replyWait);
        for (;;)
        {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(replyBy - Clock::now());
            // The remaining time is recomputed each round, so dropped replies and EINTR do not
            // extend the wait.
            if (left.count() <= 0)
                break;
            pollfd p{sock.get(), POLLIN, 0};
            int r = ::poll(&p, 1, static_cast<int>(left.count()));
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                break;
            ssize_t n = ::recv(sock.get(), reply, sizeof reply, 0);
            // A failed or empty recv is not fatal: the loop goes round again and the time check
            // ends it.
            if (n <= 0)
                continue;
            std::int32_t id = 0;
            char oidText[snmp::kSNMPOIDTextSize];
            // The reply must parse and carry this row's request id; anything else is dropped and
            // the wait goes on.
            if (snmp::SNMPResponseType(reply, static_cast<std::size_t>(n), 0, &id, oidText,
                                       sizeof oidText) > 0 &&
                id == requestId)
            {
                got = n;
                break;
            }
        }
        if (got < 0)
            return answered ? kStatusOk : kStatusFailed;
        answered = true;

        char nextCode[snmp::kSNMPOIDTextSize], nextSeverity[snmp::kSNMPOIDTextSize];
        std::int32_t id = 0;
        auto n = static_cast<std::size_t>(got);
        // Each varbind's tag is checked with its own call. A reply whose first or second value is
        // not an integer ends the walk, with kStatusOk since this row was answered.
        if (snmp::SNMPResponseType(reply, n, 0, &id, nextCode, sizeof nextCode) !=
                snmp::kSNMPTagInteger ||
            snmp::SNMPResponseType(reply, n, 1, &id, nextSeverity, sizeof nextSeverity) !=
                snmp::kSNMPTagInteger)
            break; // end of the table, or a value that is no alert
        // The walk goes forward inside the column, or it ends (an agent that lies
        // about order would otherwise keep it going round).
        if (!startsWithOid(nextCode, kAlertCodeColumn) || compareOids(nextCode, codeOid) <= 0)
            break;
        std::int32_t code = 0, level = 0;
        if (snmp::SNMPResponseData(reply, n, 0, &code, sizeof code) < 0 ||
            snmp::SNMPResponseData(reply, n, 1, &level, sizeof level) < 0)
            break;
        // The cursor moves before the code is checked, so a row with code 0 or below is stepped
        // over rather than requested again.
        codeOid = nextCode;
        severityOid = nextSeverity;
        if (code <= 0)
            continue;
        Condition c = conditionFromAlert(code, level);
        // Rows with the same kind and code are kept once, in first-seen order, and the first row's
        // severity stays.
        bool seen = false;
        for (const Condition& o : out)
            seen = seen || (o.kind == c.kind && o.code == c.code);
        if (!seen)
            out.push_back(std::move(c));
    }
    // Reached after maxRows rows; the walk stops there even if the table goes on.
    return kStatusOk;
}

// The printer's list is taken by value and extended. A CUPS condition is appended only when no
// printer condition has its kind, and Other is always appended. Example: printer Jam plus CUPS Jam
// and Other gives Jam (from the printer) and Other (from CUPS).
std::vector<Condition>
mergeConditions(std::vector<Condition> printer, const std::vector<Condition>& cups)
{
    for (const Condition& c : cups)
    {
        bool same = false;
        for (const Condition& p : printer)
            same = same || (p.kind == c.kind && c.kind != ConditionKind::Other);
        if (!same)
            printer.push_back(c);
    }
    return printer;
}

} // namespace norvi::status
