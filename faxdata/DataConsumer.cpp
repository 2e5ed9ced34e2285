// Byte sinks and sources for drawn documents: data consumers and providers, over a file or memory.
#include "faxdata/DataConsumer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "platform/FileUtil.h"

namespace norvi::faxdata
{

// The moved-from consumer is left with a null info and marked invalid, so its destructor's reset()
// runs no release callback. The copied callbacks stay in it, but they are never called.
DataConsumer::DataConsumer(DataConsumer&& o) noexcept
    : info_(std::exchange(o.info_, nullptr)), callbacks_(o.callbacks_),
      valid_(std::exchange(o.valid_, false))
{
}

DataConsumer&
DataConsumer::operator=(DataConsumer&& o) noexcept
{
    // Without this guard, reset() would release this object's own info, and the exchange would
    // then take back a null pointer.
    if (this != &o)
    {
        // The info this consumer already held is released first. Assigning a new consumer over a
        // memory consumer therefore drops that buffer's reference.
        reset();
        info_ = std::exchange(o.info_, nullptr);
        callbacks_ = o.callbacks_;
        valid_ = std::exchange(o.valid_, false);
    }
    return *this;
}

std::size_t
DataConsumer::putBytes(const void* buffer, std::size_t count)
{
    if (!valid_)
        return 0;
    return callbacks_.putBytes(info_, buffer, count);
}

void
DataConsumer::reset()
{
    // A file consumer has no release callback, so reset() leaves its descriptor open.
    if (valid_ && callbacks_.releaseInfo)
        callbacks_.releaseInfo(info_);
    info_ = nullptr;
    valid_ = false;
}

DataProvider::DataProvider(DataProvider&& o) noexcept
    : info_(std::exchange(o.info_, nullptr)), callbacks_(o.callbacks_),
      valid_(std::exchange(o.valid_, false))
{
}

DataProvider&
DataProvider::operator=(DataProvider&& o) noexcept
{
    if (this != &o)
    {
        reset();
        info_ = std::exchange(o.info_, nullptr);
        callbacks_ = o.callbacks_;
        valid_ = std::exchange(o.valid_, false);
    }
    return *this;
}

std::size_t
DataProvider::getBytes(void* buffer, std::size_t count)
{
    return valid_ ? callbacks_.getBytes(info_, buffer, count) : 0;
}

off_t
DataProvider::skipForward(off_t count)
{
    // Without a skip callback, or when invalid, nothing is skipped and 0 is returned.
    return valid_ && callbacks_.skipForward ? callbacks_.skipForward(info_, count) : 0;
}

void
DataProvider::rewind()
{
    if (valid_ && callbacks_.rewind)
        callbacks_.rewind(info_);
}

void
DataProvider::reset()
{
    if (valid_ && callbacks_.releaseInfo)
        callbacks_.releaseInfo(info_);
    info_ = nullptr;
    valid_ = false;
}

namespace
{

std::size_t
fileConsumerPutBytes(void* info, const void* buffer, std::size_t count)
{
    // The descriptor travels inside the info pointer itself, round-tripped through intptr_t, so no
    // state is allocated.
    int fd = static_cast<int>(reinterpret_cast<std::intptr_t>(info));
    // A failed write reports 0 rather than a partial count, so a caller comparing the result with
    // count, as the cover's cairo stream callback does, sees an error.
    return writeAll(fd, buffer, count) ? count : 0;
}

} // namespace

Status
CreateFileConsumer(int fd, DataConsumer& consumer)
{
    if (fd < 0)
        return kStatusBadInput;
    consumer = DataConsumer(reinterpret_cast<void*>(static_cast<std::intptr_t>(fd)),
                            DataConsumerCallbacks{fileConsumerPutBytes, nullptr});
    return kStatusOk;
}

Status
CreateMemoryConsumer(std::size_t initialSize, DataConsumer& consumer)
{
    auto* info = new (std::nothrow) MemoryInfo;
    if (!info)
        return kStatusFailed;
    // A zero request becomes 1, so malloc gets a real block and the doubling in
    // MemoryConsumerPutBytes starts from a nonzero size.
    info->size = initialSize > 0 ? initialSize : 1;
    info->data = static_cast<std::uint8_t*>(std::malloc(info->size));
    if (!info->data)
    {
        delete info;
        return kStatusFailed;
    }
    consumer = DataConsumer(
        info, DataConsumerCallbacks{MemoryConsumerPutBytes, MemoryConsumerReleaseInfo});
    return kStatusOk;
}

Status
CreateMemoryProvider(const DataConsumer& consumer, DataProvider& provider)
{
    // A memory consumer is recognised by its put callback; any other consumer's info is not a
    // MemoryInfo and must not be cast to one.
    if (!consumer.valid() || consumer.callbacks().putBytes != MemoryConsumerPutBytes)
        return kStatusBadInput;
    auto* info = static_cast<MemoryInfo*>(consumer.info());
    // The extra reference keeps the block alive until both consumer and provider are released. The
    // position is shared, so after this the consumer also writes from byte 0 again.
    info->references++;
    info->position = 0;
    provider =
        DataProvider(info, DataProviderCallbacks{MemoryProviderGetBytes, MemoryProviderSkipBytes,
                                                 MemoryProviderRewind, MemoryProviderReleaseInfo});
    return kStatusOk;
}

std::size_t
MemoryConsumerPutBytes(void* info, const void* buffer, std::size_t count)
{
    auto* m = static_cast<MemoryInfo*>(info);
    if (!m || (!buffer && count > 0))
        return 0;

    // Grow by doubling until the bytes fit with one byte to spare.
    constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
    // position + count + 1 must not overflow size_t.
    if (count > kMax - m->position - 1)
        return 0;
    // Example: size 1, position 0, count 5 gives needed 6, and size doubles 1, 2, 4, 8 before
    // realloc to 8.
    std::size_t needed = m->position + count + 1;
    if (needed > m->size)
    {
        std::size_t size = m->size > 0 ? m->size : 1;
        while (size < needed)
        {
            // Doubling past half the maximum would wrap, so the write is refused.
            if (size > kMax / 2)
                return 0;
            size *= 2;
        }
        auto* grown = static_cast<std::uint8_t*>(std::realloc(m->data, size));
        // When realloc fails the old block stays in m, so the bytes already written are kept.
        if (!grown)
            return 0;
        m->data = grown;
        m->size = size;
    }

    if (count > 0)
        std::memcpy(m->data + m->position, buffer, count);
    m->position += count;
    // length keeps the furthest byte ever written, so overwriting from an earlier position never
    // shortens what providers can read.
    if (m->position > m->length)
        m->length = m->position;
    return count;
}

//
// Releasing the info drops one reference; the last one frees the block.
//
void
MemoryConsumerReleaseInfo(void* info)
{
    auto* m = static_cast<MemoryInfo*>(info);
    // The count starts at 1 for the consumer and each provider adds one; the block is freed only
    // when it falls to 0.
    if (!m || --m->references > 0)
        return;
    std::free(m->data);
    delete m;
}

std::size_t
MemoryProviderGetBytes(void* info, void* buffer, std::size_t count)
{
    auto* m = static_cast<MemoryInfo*>(info);
    if (!m || !buffer || m->position >= m->length)
        return 0;
    // Example: length 100, position 90, count 64 copies 10 bytes and moves position to 100; the
    // next call returns 0.
    std::size_t n = std::min(count, m->length - m->position);
    std::memcpy(buffer, m->data + m->position, n);
    m->position += n;
    return n;
}

void
MemoryProviderRewind(void* info)
{
    if (auto* m = static_cast<MemoryInfo*>(info))
        m->position = 0;
}

off_t
MemoryProviderSkipBytes(void* info, off_t count)
{
    auto* m = static_cast<MemoryInfo*>(info);
    // Zero or negative counts skip nothing; the position never moves backward here.
    if (!m || count <= 0 || m->position >= m->length)
        return 0;
    std::size_t n = std::min(static_cast<std::size_t>(count), m->length - m->position);
    m->position += n;
    return static_cast<off_t>(n);
}

void
MemoryProviderReleaseInfo(void* info)
{
    // Consumer and providers share one reference count, so the same release serves both.
    MemoryConsumerReleaseInfo(info);
}

} // namespace norvi::faxdata
