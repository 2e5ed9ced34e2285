// Byte sinks and sources for drawn documents: data consumers and providers, over a file or memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

#include "platform/Status.h"

namespace norvi::faxdata
{

// Callbacks of a data consumer; info is the consumer's private state.
struct DataConsumerCallbacks
{
    std::size_t (*putBytes)(void* info, const void* buffer, std::size_t count); // bytes taken
    void (*releaseInfo)(void* info);                                            // may be null
};

// Callbacks of a sequential data provider.
struct DataProviderCallbacks
{
    std::size_t (*getBytes)(void* info, void* buffer, std::size_t count); // bytes given
    off_t (*skipForward)(void* info, off_t count);                        // bytes skipped
    void (*rewind)(void* info);
    void (*releaseInfo)(void* info); // may be null
};

//
// 'DataConsumer' - Where a drawing context sends the bytes of its document.
// Owns its info: the release callback runs once, when the consumer is reset
// or destroyed.
//
class DataConsumer
{
  public:
    DataConsumer() = default;
    DataConsumer(void* info, const DataConsumerCallbacks& callbacks)
        : info_(info), callbacks_(callbacks), valid_(callbacks.putBytes != nullptr)
    {
    }
    DataConsumer(const DataConsumer&) = delete;
    DataConsumer& operator=(const DataConsumer&) = delete;
    DataConsumer(DataConsumer&& o) noexcept;
    DataConsumer& operator=(DataConsumer&& o) noexcept;
    ~DataConsumer() { reset(); }

    bool
    valid() const
    {
        return valid_;
    }
    void*
    info() const
    {
        return info_;
    }
    const DataConsumerCallbacks&
    callbacks() const
    {
        return callbacks_;
    }

    // Hand bytes to the consumer; returns the count it took (0 when invalid).
    std::size_t putBytes(const void* buffer, std::size_t count);

    // Run the release callback and become invalid.
    void reset();

  private:
    void* info_ = nullptr;
    DataConsumerCallbacks callbacks_{};
    bool valid_ = false;
};

//
// 'DataProvider' - A sequential byte source; owns its info like DataConsumer.
//
class DataProvider
{
  public:
    DataProvider() = default;
    DataProvider(void* info, const DataProviderCallbacks& callbacks)
        : info_(info), callbacks_(callbacks), valid_(callbacks.getBytes != nullptr)
    {
    }
    DataProvider(const DataProvider&) = delete;
    DataProvider& operator=(const DataProvider&) = delete;
    DataProvider(DataProvider&& o) noexcept;
    DataProvider& operator=(DataProvider&& o) noexcept;
    ~DataProvider() { reset(); }

    bool
    valid() const
    {
        return valid_;
    }
    std::size_t getBytes(void* buffer, std::size_t count);
    off_t skipForward(off_t count);
    void rewind();
    void reset();

  private:
    void* info_ = nullptr;
    DataProviderCallbacks callbacks_{};
    bool valid_ = false;
};

//
// 'CreateFileConsumer()' - A consumer that writes to an open file descriptor,
// which stays the caller's (the consumer does not close it).
//
// Returns kStatusOk, or kStatusBadInput for a negative descriptor.
//
[[nodiscard]] Status CreateFileConsumer(int fd, DataConsumer& consumer);

//
// Memory buffer: a growable block of bytes with a write length and a read
// position, shared by the consumer that fills it and the providers that read
// it back.  It is freed when the last of them is released.
//
struct MemoryInfo
{
    std::uint8_t* data = nullptr; // the block (malloc)
    std::size_t size = 0;         // bytes allocated
    std::size_t length = 0;       // bytes written
    std::size_t position = 0;     // next byte to write or read
    int references = 1;           // consumers and providers sharing the block
};

//
// 'CreateMemoryConsumer()' - A consumer over a new memory buffer of
// initialSize bytes (at least 1).
//
// Returns kStatusOk, or kStatusFailed when the buffer cannot be allocated.
//
[[nodiscard]] Status CreateMemoryConsumer(std::size_t initialSize, DataConsumer& consumer);

//
// 'CreateMemoryProvider()' - A provider reading, from its start, the bytes
// written so far into a memory consumer's buffer.
//
// Returns kStatusOk, or kStatusBadInput when the consumer is not a memory
// consumer.
//
[[nodiscard]] Status CreateMemoryProvider(const DataConsumer& consumer, DataProvider& provider);

//
// The callbacks over a MemoryInfo.  Put bytes grows the block by doubling until
// the bytes fit with one byte to spare and writes them at the position; it
// returns 0 when the block cannot grow.  Get bytes copies the written bytes
// from the position on; skip moves the position forward within them; rewind
// sets it to 0.  Release drops one reference and frees the block with the last.
//
std::size_t MemoryConsumerPutBytes(void* info, const void* buffer, std::size_t count);
void MemoryConsumerReleaseInfo(void* info);
std::size_t MemoryProviderGetBytes(void* info, void* buffer, std::size_t count);
void MemoryProviderRewind(void* info);
off_t MemoryProviderSkipBytes(void* info, off_t count);
void MemoryProviderReleaseInfo(void* info);

} // namespace norvi::faxdata
