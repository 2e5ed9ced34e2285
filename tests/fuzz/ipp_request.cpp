// Fuzz target: a whole IPP request as the Printer Application reads it from a client, bounded
// as it is read, then with its secrets taken out and its requested-attributes tidied.
//
// Input: the bytes of the request (header, attributes and any document after them), handed
// over in pieces of at most 61 bytes, as a network would.
#include <cups/cups.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "printer-app/RequestGuard.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int
LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace norvi::printerapp;
    norvi::fuzz::silenceDiagnostics();
    std::size_t at = 0;
    IppByteReader read = [&](unsigned char* buffer, std::size_t n) -> long {
        std::size_t count = std::min({n, size - at, std::size_t{61}});
        std::memcpy(buffer, data + at, count);
        at += count;
        return static_cast<long>(count);
    };
    std::unique_ptr<ipp_t, decltype(&ippDelete)> request(ippNew(), &ippDelete);
    std::string reason;
    if (ReadBoundedIpp(read, request.get(), &reason) != IPP_STATE_DATA)
        return 0;
    SecretSet secrets = TakeSecrets(request.get());
    (void)TidyRequestedAttributes(request.get());
    MarkSecrets(request.get(), secrets.empty() ? "" : "ID");
    std::unique_ptr<ipp_t, decltype(&ippDelete)> back(ippNew(), &ippDelete);
    AddSecretAttributes(back.get(), secrets);
    // Nothing secret is left in the request.
    for (const char* name : {"job-password", "norvi-job-password", "norvi-color-pin"})
        if (ippFindAttribute(request.get(), name, IPP_TAG_ZERO))
            __builtin_trap();
    return 0;
}
