// Fuzz target: SNMP replies from the network through the Get-Response readers and the printers.
#include <cstdint>
#include <cstring>

#include "pde-common/snmp/SNMPCodec.h"

extern "C" int
LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace norvi::snmp;
    // Replies longer than four packets are skipped.
    if (size > 4 * kSNMPPacketSize)
        return 0;
    // A heap copy of exactly size bytes, so any read past the reply's end falls outside the
    // allocation; an empty reply still gets a one-byte buffer.
    std::uint8_t* message = new std::uint8_t[size ? size : 1];
    std::memcpy(message, data, size);

    // Each of the first four variable bindings is read three ways: as type, id and OID, as text
    // into 32 bytes, and as a 32-bit integer.
    for (int index = 0; index < 4; ++index)
    {
        std::int32_t id = 0;
        char oid[64];
        (void)SNMPResponseType(message, size, index, &id, oid, sizeof oid);
        char out[32];
        (void)SNMPResponseData(message, size, index, out, sizeof out);
        std::int32_t value = 0;
        (void)SNMPResponseData(message, size, index, &value, sizeof value);
    }
    char text[48];
    (void)snmp_response_helper(message, size, text, sizeof text);

    // One 16 KB buffer is reused across runs; the second print is given only 200 bytes of it to
    // exercise a small output limit.
    static char dump[16384];
    (void)SNMPPrintPacket(dump, sizeof dump, message, size);
    (void)SNMPPrintBuffer(dump, 200, message, size);
    delete[] message;
    return 0;
}
