// What the Troubleshooting pane asks the printer: toner levels from its device status page over
// HTTP, the job-accounting state with one SNMP Get-Request over UDP, and the Printer MIB supply
// request and reply offered for reading consumables.
//
// Nothing here draws, so the tests run without a display.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <netinet/in.h>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "pde-common/printer/XMLTree.h"
#include "platform/FileUtil.h"
#include "platform/Status.h"

namespace norvi::troubleshooting
{

// The printer's device status page, appended to the printer URL.
inline constexpr const char* kDeviceStatusPath = "/device.xml?devicestatus=1";

// Element names of that page: one child of "supplies" per supply, with its
// "name" and its "status" (a level such as "45%").
inline constexpr const char* kSuppliesElement = "supplies";
inline constexpr const char* kSupplyNameElement = "name";
inline constexpr const char* kSupplyStatusElement = "status";

//
// 'TonerLevels' - Levels in percent.  Black below 0 means no level is known
// and no gauge is shown.
//
struct TonerLevels
{
    float cyan = 0;
    float magenta = 0;
    float yellow = 0;
    float black = -1;
    bool operator==(const TonerLevels&) const = default;
};

//
// 'supplyLevel()' - The level of a "status" text: the text without its last
// character (the percent sign) read as a decimal integer, clamped to 0..100.
// A missing status gives 0, and so does text that does not start with a
// number.
//
int supplyLevel(const std::string* status);

//
// 'readTonerLevels()' - Set the levels named by the children of the first
// "supplies" element: "Cyan Toner", "Magenta Toner", "Yellow Toner", and
// "Black Toner" or "Print Cartridge" (both set black; a later child wins).
// Other names are passed over.  A null tree or one without "supplies"
// changes nothing.
//
void readTonerLevels(const printer::XMLNode* tree, TonerLevels& levels);

//
// 'PrinterQuery' - What the pane learns from the printer while it is built.
//
struct PrinterQuery
{
    bool reachable = false; // the printer answered an echo request
    std::string address;    // its IPv4 address in dotted text; empty when unreachable
    TonerLevels levels;     // from its device status page
};

//
// 'QueryTonerLevels()' - Ask the printer at printerURL ("http://" and a host)
// for its toner levels: when it answers an echo request, resolve its address
// and read its device status page.  An unreachable printer or a missing page
// leaves the levels as they are (black -1: no gauge).
//
void QueryTonerLevels(std::string_view printerURL, PrinterQuery& query);

// --- SNMP -----------------------------------------------------------------------

inline constexpr std::uint16_t kSNMPPort = 161;
inline constexpr std::int32_t kSNMPRequestId = 3521;
inline constexpr const char* kJobAccountingOID = "1.3.6.1.4.1.253.8.83.1.1.2.1.7.1";
inline constexpr const char* kDefaultCommunity = "plinth";
inline constexpr std::size_t kMaxCommunityBytes = 255;

// Printer MIB supply objects: maximum capacity (".8") and level (".9") of
// supplies 1 to 4, in request order.  A monochrome request asks the first two.
inline constexpr std::array<const char*, 8> kConsumablesOIDs = {
    "1.3.6.1.2.1.43.11.1.1.8.1.1", "1.3.6.1.2.1.43.11.1.1.9.1.1", "1.3.6.1.2.1.43.11.1.1.8.1.2",
    "1.3.6.1.2.1.43.11.1.1.9.1.2", "1.3.6.1.2.1.43.11.1.1.8.1.3", "1.3.6.1.2.1.43.11.1.1.9.1.3",
    "1.3.6.1.2.1.43.11.1.1.8.1.4", "1.3.6.1.2.1.43.11.1.1.9.1.4"};

//
// 'SNMPExchange' - How long the job-accounting question may keep the dialog
// waiting.  The request is sent up to `attempts` times; each attempt waits
// `attemptWait` for the reply, so a silent agent costs at most
// attempts x attemptWait.  Datagrams that are not the reply (another sender
// or port, a wrong request id, malformed bytes) are dropped and the wait goes
// on until its deadline; an error reply of the agent (no such object) ends it.
//
struct SNMPExchange
{
    std::uint16_t port = kSNMPPort;
    std::chrono::milliseconds attemptWait{500};
    int attempts = 2;
};

//
// 'socketCreate()' - An IPv4 UDP socket bound to localPort (0: any) on any
// local address, broadcast permitted.  Invalid on failure.
//
FileDescriptor socketCreate(std::uint16_t localPort);

//
// 'SendJobAcctSNMPRequest()' - Send the job-accounting Get-Request (request
// id 3521) to address (network byte order) at port.  Returns false for a null
// community or when the message cannot be built or sent.
//
bool SendJobAcctSNMPRequest(const char* community, in_addr_t address, int socket,
                            std::uint16_t port = kSNMPPort);

//
// 'ParseJobAcctSNMPReply()' - True, with the first binding's integer value in
// *value, when the message is a valid Get-Response with request id 3521 whose
// first value is an integer other than -1.
//
bool ParseJobAcctSNMPReply(std::int32_t* value, std::span<const std::uint8_t> message);

//
// 'jobAccountingOn()' - True for the values that mean job accounting is on: 1, 4, 5.
//
bool jobAccountingOn(std::int32_t value);

//
// 'GetJobAccountingStatus()' - Ask the printer at addressText (dotted IPv4)
// whether it enforces job accounting.  Returns 1 when its reply carries 1, 4
// or 5; 0 for every other reply and for every failure (no address, no socket,
// nothing sent, no reply within the exchange's bound).
//
int GetJobAccountingStatus(std::string_view addressText, std::string_view community,
                           const SNMPExchange& exchange = {});

//
// 'SendConsumablesSNMPRequest()' - Send the supply Get-Request (two objects
// when monochrome, eight otherwise) to address (host byte order) at port.
// Returns whether it was sent.
//
bool SendConsumablesSNMPRequest(const char* community, std::uint32_t address, int socket,
                                bool monochrome, std::uint16_t port = kSNMPPort);

//
// 'ParseConsumablesSNMPReply()' - Fill values with the binding values in
// request order (2 when monochrome, 8 otherwise).  Returns true when the
// message is a valid Get-Response with request id 3521 and all of them were
// read as integers other than -1.
//
bool ParseConsumablesSNMPReply(std::array<std::int32_t, 8>& values,
                               std::span<const std::uint8_t> message, bool monochrome);

// --- Community preference ---------------------------------------------------------

// Preference domain of the plug-in.
inline constexpr const char* kPreferenceDomain = "com.norvi.kvt.print.pde.troubleshooting";
inline constexpr const char* kCommunityKeyPrefix = "communityName.";

//
// 'storedCommunityName()' - The community stored for the printer address
// (any user, this host): kept when it is ASCII text of 1 to 255 bytes.
// Nothing otherwise, or for an empty address.
//
std::optional<std::string> storedCommunityName(std::string_view addressText);

//
// 'communityName()' - The stored community for the address, else "plinth".
//
std::string communityName(std::string_view addressText);

//
// 'storeCommunityName()' - Store and write the community for the address.
// Returns kStatusBadInput for an empty address or a name that is not ASCII
// text of 1 to 255 bytes, else the write's status.
//
[[nodiscard]] Status storeCommunityName(std::string_view addressText, std::string_view name);

} // namespace norvi::troubleshooting
