// One address look-up and one reachability test per printer, shared by every caller in a plug-in.
#include "pde-common/printer/SharedLookups.h"

#include <arpa/inet.h>

#include <atomic>
#include <string>

#include "platform/AddressLookup.h"

namespace norvi::printer
{

namespace
{

// The answers in use, or null. It is an atomic pointer, so any thread can set or read it without a
// lock, while the answers it points to stay owned elsewhere.
std::atomic<SharedAnswers*> gAnswers{nullptr};

// Host keys are this prefix followed by the name as given, e.g. "host-address\tprinter.local";
// callers asking for the same name therefore share one entry.
constexpr std::string_view kHostAddressKey = "host-address\t";

} // namespace

void
useSharedAnswers(SharedAnswers* answers)
{
    gAnswers.store(answers);
}

SharedAnswers*
sharedAnswers()
{
    return gAnswers.load();
}

SharedAnswers::Answer
sharedAnswer(std::string_view key, std::chrono::milliseconds waitLimit,
             const SharedAnswers::Lookup& lookup)
{
    if (SharedAnswers* answers = sharedAnswers())
        return answers->answer(key, waitLimit, lookup).answer;
    // Without shared answers every call runs lookup itself; an empty lookup function gives
    // nothing.
    return lookup ? lookup() : std::nullopt;
}

std::optional<in_addr>
hostIPv4(std::string_view host)
{
    // Empty names, names over 255 characters and names holding a NUL byte get no address and never
    // reach the resolver or the shared answers.
    if (host.empty() || host.size() > 255 || host.find('\0') != std::string_view::npos)
        return std::nullopt;
    // Dotted text needs no look-up and nothing kept.
    in_addr address{};
    // Text of INET_ADDRSTRLEN characters or more cannot be dotted IPv4, so it skips the parse and
    // goes to the resolver.
    if (host.size() < INET_ADDRSTRLEN &&
        ::inet_pton(AF_INET, std::string(host).c_str(), &address) == 1)
        return address;

    std::string key(kHostAddressKey);
    key += host;
    SharedAnswers::Answer text =
        sharedAnswer(key, kHostLookupWaitLimit, [host]() -> SharedAnswers::Answer {
            std::optional<in_addr> found = lookupIPv4(host);
            char dotted[INET_ADDRSTRLEN];
            if (!found || !::inet_ntop(AF_INET, &*found, dotted, sizeof dotted))
                return std::nullopt;
            return std::string(dotted);
        });
    // Each caller parses the kept text again; text that does not parse gives no address.
    if (!text || ::inet_pton(AF_INET, text->c_str(), &address) != 1)
        return std::nullopt;
    return address;
}

} // namespace norvi::printer
