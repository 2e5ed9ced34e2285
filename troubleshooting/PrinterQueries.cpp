// Toner levels from the device status page, the job-accounting SNMP exchange, the supply request
// and reply, and the community preference.
#include "troubleshooting/PrinterQueries.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <sys/socket.h>
#include <vector>

#include "pde-common/printer/MulticastDNS.h"
#include "pde-common/printer/Reachability.h"
#include "pde-common/snmp/SNMPCodec.h"
#include "platform/Diagnostics.h"
#include "platform/Preferences.h"

namespace norvi::troubleshooting
{

namespace
{

using Clock = std::chrono::steady_clock;

// Diagnostics of the queries: debug lines, shown when debugging is switched on.
void
debug(const char* label, int status = 0)
{
    // Every diagnostic goes out at debug level as the label followed by the status number, which
    // is 0 when the caller gives none.
    logf(LogLevel::Debug, "troubleshooting: %s %d", label, status);
}

} // namespace

int
supplyLevel(const std::string* status)
{
    // A null pointer or an empty string counts as an unknown level and reads as 0.
    if (!status || status->empty())
        return 0;
    std::string_view digits(*status);
    // The last character is dropped without checking what it is, so "45%" leaves "45". A
    // one-character status leaves an empty view, which the parse below rejects as 0.
    digits.remove_suffix(1); // the percent sign
    // std::from_chars does not accept a leading plus sign, so it is stripped here first. This
    // makes "+45%" read as 45.
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    long value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // A number too large for long is still taken as a direction. "-99999999999999999999%" gives 0,
    // and "99999999999999999999%" gives 100.
    if (ec == std::errc::result_out_of_range)
        return digits.front() == '-' ? 0 : 100;
    // Text that does not start with digits, such as "low%", parses nothing and gives 0. Anything
    // after the leading digits is ignored, so "45x%" gives 45.
    if (ec != std::errc() || end == digits.data())
        return 0;
    // Values outside the range are pinned to it: "-5%" gives 0 and "120%" gives 100.
    return static_cast<int>(std::clamp(value, 0L, 100L));
}

void
readTonerLevels(const printer::XMLNode* tree, TonerLevels& levels)
{
    const printer::XMLNode* supplies =
        printer::XMLTreeFind(tree, kSuppliesElement, nullptr, nullptr);
    if (!supplies)
        return;
    for (const printer::XMLNode& supply : supplies->children)
    {
        // Text and other non-element children of "supplies" are skipped, so only element children
        // are read as supplies.
        if (supply.kind != printer::XMLNode::Kind::kElement)
            continue;
        const std::string* name = printer::GetNRGValue(&supply, kSupplyNameElement);
        // A supply without a "name" child cannot be matched to a colour and is passed over.
        if (!name)
            continue;
        // A supply whose status is missing still sets its colour, to 0, because supplyLevel turns
        // a null status into 0.
        auto level =
            static_cast<float>(supplyLevel(printer::GetNRGValue(&supply, kSupplyStatusElement)));
        // Names must match exactly. Later children overwrite earlier ones, so a second black entry
        // replaces the first.
        if (*name == "Cyan Toner")
            levels.cyan = level;
        else if (*name == "Magenta Toner")
            levels.magenta = level;
        else if (*name == "Yellow Toner")
            levels.yellow = level;
        else if (*name == "Black Toner" || *name == "Print Cartridge")
            levels.black = level;
    }
}

void
QueryTonerLevels(std::string_view printerURL, PrinterQuery& query)
{
    // Nothing else is filled in for an unreachable printer. Its address stays as it was and its
    // levels stay at their defaults, with black at -1 so no gauge is shown.
    query.reachable = printer::PrinterIsReachable(printerURL);
    if (!query.reachable)
        return;
    // The address is resolved from the host part of the URL only, and it is set before the page is
    // fetched. A page that fails to load still leaves the address filled in.
    query.address = printer::ResolveToIP(std::string(printer::urlHost(printerURL)));
    // The status path is appended as is, so printerURL must not end with a slash.
    std::string url = std::string(printerURL) + kDeviceStatusPath;
    std::unique_ptr<printer::XMLTree> tree = printer::MyXMLTreeCreateWithDataFromURL(url.c_str());
    if (!tree)
    {
        debug("No data came back when querying toner levels.");
        return;
    }
    // Only the colours named on the page are changed. Any colour not listed keeps the value it had
    // before the call.
    readTonerLevels(tree.get(), query.levels);
}

// --- SNMP -------------------------------------------------------------------------

FileDescriptor
socketCreate(std::uint16_t localPort)
{
    // SOCK_CLOEXEC keeps the socket from being inherited by programs started from this process.
    FileDescriptor s(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!s.valid())
    {
        debug("socketCreate: Had an error getting a socket", errno);
        return {};
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(localPort);
    // A failed bind returns an invalid descriptor without logging, unlike the other failures in
    // this function.
    if (::bind(s.get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
        return {};
    int on = 1;
    if (::setsockopt(s.get(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0)
    {
        debug("socketCreate:  had a problem setting the socket options", errno);
        return {};
    }
    return s;
}

namespace
{

bool
sendTo(int socket, in_addr_t address, std::uint16_t port, std::span<const std::uint8_t> message)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    // The address is used unconverted, so callers must already pass it in network byte order. Only
    // the port is converted here.
    to.sin_addr.s_addr = address;
    to.sin_port = htons(port);
    // MSG_NOSIGNAL stops a failing send from raising SIGPIPE. A send that writes fewer bytes than
    // the message counts as a failure.
    ssize_t sent = ::sendto(socket, message.data(), message.size(), MSG_NOSIGNAL,
                            reinterpret_cast<const sockaddr*>(&to), sizeof to);
    return sent == static_cast<ssize_t>(message.size());
}

// True when the message is a Get-Response carrying our request id.
bool
isOurResponse(std::span<const std::uint8_t> message)
{
    std::int32_t id = 0;
    // A negative result means the bytes did not parse as a response. A reply to another request id
    // is rejected too, even when it is well formed.
    return snmp::SNMPResponseType(message.data(), message.size(), 0, &id, nullptr, 0) >= 0 &&
           id == kSNMPRequestId;
}

// True when the message is a Get-Response that reports an error (status or
// index not 0), such as an agent without the object asked for.
bool
isErrorResponse(std::span<const std::uint8_t> message)
{
    const char* reason = nullptr;
    // An error reply is recognised only through the reason text given with a negative result. Any
    // other parse failure returns false, so the caller keeps waiting.
    if (snmp::SNMPResponseType(message.data(), message.size(), 0, nullptr, nullptr, 0, &reason) >=
            0 ||
        !reason)
        return false;
    const std::string_view why(reason);
    return why == "error status is not 0" || why == "error index is not 0";
}

// The integer value of binding index; nothing for an error (or the value -1,
// which cannot be told from one).
std::optional<std::int32_t>
integerBinding(std::span<const std::uint8_t> message, int index)
{
    int type = snmp::SNMPResponseType(message.data(), message.size(), index, nullptr, nullptr, 0);
    // Only the integer-like tags (integer, counter, gauge and time ticks) are accepted. A string
    // or null value gives nothing.
    if (type != snmp::kSNMPTagInteger && type != snmp::kSNMPTagCounter &&
        type != snmp::kSNMPTagGauge && type != snmp::kSNMPTagTimeTicks)
        return std::nullopt;
    std::int32_t value = 0;
    // SNMPResponseData reports failure as -1, so a genuine value of -1 is indistinguishable from
    // an error and is rejected as well.
    if (snmp::SNMPResponseData(message.data(), message.size(), index, &value, sizeof value) == -1)
        return std::nullopt;
    return value;
}

} // namespace

bool
SendJobAcctSNMPRequest(const char* community, in_addr_t address, int socket, std::uint16_t port)
{
    if (!community)
        return false;
    std::array<std::uint8_t, snmp::kSNMPPacketSize> packet{};
    // The request carries the single job-accounting object and the fixed request id that
    // isOurResponse later checks for.
    int n = snmp::SNMPBuildGetRequest(packet, community, kJobAccountingOID, kSNMPRequestId);
    if (n <= 0)
        return false;
    return sendTo(socket, address, port, std::span(packet.data(), static_cast<std::size_t>(n)));
}

bool
ParseJobAcctSNMPReply(std::int32_t* value, std::span<const std::uint8_t> message)
{
    if (!value || !isOurResponse(message))
        return false;
    // Only binding 0 is read, because the request asks for exactly one object.
    std::optional<std::int32_t> v = integerBinding(message, 0);
    if (!v)
        return false;
    *value = *v;
    return true;
}

bool
jobAccountingOn(std::int32_t value)
{
    // Any other value, including 0, 2 and 3, counts as job accounting being off.
    return value == 1 || value == 4 || value == 5;
}

int
GetJobAccountingStatus(std::string_view addressText, std::string_view community,
                       const SNMPExchange& exchange)
{
    // A community longer than kMaxCommunityBytes is refused before anything goes on the network,
    // and the answer is 0.
    if (addressText.empty() || community.empty() || community.size() > kMaxCommunityBytes)
        return 0;
    sockaddr_in agent{};
    if (int st = printer::LookupHostAddress(std::string(addressText).c_str(), &agent); st != 0)
    {
        debug("GetJobAccountingStatus: Unable to lookup host address", st);
        return 0;
    }
    FileDescriptor s = socketCreate(0);
    if (!s.valid())
        return 0;
    const std::string communityText(community);

    std::array<std::uint8_t, snmp::kSNMPPacketSize> reply{};
    // At least one attempt is made even when attempts is 0 or negative. The defaults of 2 attempts
    // at 500 ms each bound a silent agent to about one second.
    for (int attempt = 0; attempt < std::max(exchange.attempts, 1); ++attempt)
    {
        if (!SendJobAcctSNMPRequest(communityText.c_str(), agent.sin_addr.s_addr, s.get(),
                                    exchange.port))
            return 0;
        // The deadline is fixed when the request is sent, and the time left is recomputed on every
        // pass. Stray datagrams therefore never lengthen an attempt.
        const Clock::time_point deadline = Clock::now() + exchange.attemptWait;
        for (;;)
        {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            // The duration cast truncates, so less than a millisecond left counts as 0 and ends
            // the attempt.
            if (left.count() <= 0)
                break;
            pollfd pfd{s.get(), POLLIN, 0};
            int ready = ::poll(&pfd, 1, static_cast<int>(left.count()));
            // A poll interrupted by a signal is retried against the same deadline.
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready < 0)
                return 0;
            if (ready == 0)
            {
                debug("GetTonerLevelValues: socket had no data returned");
                break;
            }
            sockaddr_in from{};
            socklen_t fromLength = sizeof from;
            // MSG_DONTWAIT keeps recvfrom from blocking if the datagram that poll reported is
            // already gone. EAGAIN then sends the loop back to poll.
            ssize_t n = ::recvfrom(s.get(), reply.data(), reply.size(), MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (n < 0)
            {
                if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                    continue;
                debug("GetJobAccountingStatus : ReceiveFrom failed", errno);
                return 0;
            }
            // Only the agent's own answer counts; anything else is dropped.
            if (from.sin_port != htons(exchange.port) ||
                from.sin_addr.s_addr != agent.sin_addr.s_addr)
                continue;
            // The span covers only the n bytes received, so leftovers from a longer earlier
            // datagram in the same buffer are never parsed.
            const std::span<const std::uint8_t> message(reply.data(), static_cast<std::size_t>(n));
            std::int32_t value = 0;
            if (ParseJobAcctSNMPReply(&value, message))
                return jobAccountingOn(value) ? 1 : 0;
            // A reply that is ours but neither a usable value nor an error report falls through,
            // and the wait goes on until the deadline.
            if (isErrorResponse(message))
                return 0; // the agent refused (no such object, bad value): no need to wait on
        }
    }
    // This is reached only after every attempt timed out.
    return 0;
}

bool
SendConsumablesSNMPRequest(const char* community, std::uint32_t address, int socket,
                           bool monochrome, std::uint16_t port)
{
    if (!community)
        return false;
    // The array has one slot more than the OID table and is zero-initialised, so the list handed
    // to the builder always ends in a null pointer.
    std::array<const char*, kConsumablesOIDs.size() + 1> oids{};
    // A monochrome request copies only the first two OIDs. The rest of the slots stay null, which
    // ends the list early.
    std::size_t count = monochrome ? 2 : kConsumablesOIDs.size();
    std::copy_n(kConsumablesOIDs.begin(), count, oids.begin());
    std::array<std::uint8_t, snmp::kSNMPPacketSize> packet{};
    int n = snmp::SNMPBuildGetRequestMulti(packet, community, oids.data(), kSNMPRequestId);
    if (n <= 0)
        return false;
    // The address arrives in host byte order and is converted to network order here, unlike
    // SendJobAcctSNMPRequest.
    return sendTo(socket, htonl(address), port,
                  std::span(packet.data(), static_cast<std::size_t>(n)));
}

bool
ParseConsumablesSNMPReply(std::array<std::int32_t, 8>& values,
                          std::span<const std::uint8_t> message, bool monochrome)
{
    if (!isOurResponse(message))
        return false;
    // Eight is the full length of the OID table. A monochrome reply is read only for the first two
    // bindings, and the slots after them are not touched.
    const int count = monochrome ? 2 : 8;
    for (int i = 0; i < count; ++i)
    {
        std::optional<std::int32_t> v = integerBinding(message, i);
        // Slots read before a failing binding keep their new values, so callers must not rely on
        // values when this returns false.
        if (!v)
            return false;
        values[static_cast<std::size_t>(i)] = *v;
    }
    return true;
}

// --- Community preference -------------------------------------------------------------

namespace
{

bool
isCommunityText(std::string_view name)
{
    // The name must be printable ASCII (0x20 to 0x7E) of 1 to kMaxCommunityBytes bytes. Control
    // characters and non-ASCII bytes are rejected.
    return !name.empty() && name.size() <= kMaxCommunityBytes &&
           std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

} // namespace

std::optional<std::string>
storedCommunityName(std::string_view addressText)
{
    if (addressText.empty())
        return std::nullopt;
    // Each printer address has its own key made of the prefix plus the address text, for example
    // "communityName.10.0.0.5".
    std::optional<plist::Value> v =
        prefs::copyValue(std::string(kCommunityKeyPrefix) + std::string(addressText),
                         kPreferenceDomain, prefs::Scope::AnyUserCurrentHost);
    // A stored value that is not a string, or not valid community text, is treated as absent
    // rather than used.
    if (!v || !v->asString() || !isCommunityText(*v->asString()))
        return std::nullopt;
    return *v->asString();
}

std::string
communityName(std::string_view addressText)
{
    // With no stored name, or a rejected one, the result is kDefaultCommunity.
    return storedCommunityName(addressText).value_or(kDefaultCommunity);
}

Status
storeCommunityName(std::string_view addressText, std::string_view name)
{
    // The same check as reading applies, so anything stored here will read back through
    // storedCommunityName.
    if (addressText.empty() || !isCommunityText(name))
        return kStatusBadInput;
    prefs::setValue(std::string(kCommunityKeyPrefix) + std::string(addressText), plist::Value(name),
                    kPreferenceDomain, prefs::Scope::AnyUserCurrentHost);
    // The result of setValue is not checked. The status returned is the synchronize status alone.
    return prefs::synchronize(kPreferenceDomain, prefs::Scope::AnyUserCurrentHost);
}

} // namespace norvi::troubleshooting
