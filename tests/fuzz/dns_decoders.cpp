// Fuzz target: DNS answers from the network through the question, SRV, TXT and name decoders.
#include <cstdint>
#include <cstring>
#include <string_view>

#include "pde-common/printer/MulticastDNS.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int
LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace norvi::printer;
    norvi::fuzz::silenceDiagnostics();
    if (size < kDNSHeaderSize || size > kDNSAnswerSize)
        return 0;

    // A copy of exactly the datagram's size, so reads past it are caught.
    std::uint8_t* message = new std::uint8_t[size];
    std::memcpy(message, data, size);

    const std::uint8_t* cursor = message + kDNSHeaderSize;
    const unsigned questions = (message[4] << 8) | message[5];
    const unsigned answers = (message[6] << 8) | message[7];
    bool ok = true;
    for (unsigned i = 0; i < questions && i < 64 && ok; ++i)
        ok = skip_question(&cursor, message, size) == 0;
    for (unsigned i = 0; i < answers && i < 64 && ok; ++i)
    {
        const std::uint8_t* again = cursor;
        char target[kDNSNameBufferSize];
        std::uint16_t port = 0, type = 0;
        ok = decode_srv(&cursor, message, size, target, sizeof target, &port, &type) == 0;
        std::uint8_t txt[64];
        std::size_t txtLength = sizeof txt;
        (void)decode_txt(&again, message, size, txt, &txtLength, nullptr);
    }

    // Names from every offset, into a small buffer and into none.
    for (std::size_t offset = 0; offset < size; ++offset)
    {
        const std::uint8_t* at = message + offset;
        char name[32];
        (void)decodeName(&at, message, size, name, sizeof name);
        at = message + offset;
        (void)decodeName(&at, message, size, nullptr, 0);
    }
    delete[] message;
    return 0;
}
