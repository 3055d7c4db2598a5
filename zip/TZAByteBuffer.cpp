#include "zip/TZAByteBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>
#include <unistd.h>

void TZAByteBuffer::Free::operator()(uint8_t* p) const { std::free(p); }

uint8_t* TZAByteBuffer::Room(size_t more)
{
    if (capacity_ - size_ < more) {
        const size_t capacity = std::max(size_ + more, capacity_ + capacity_ / 2);
        // Not laid out in huge pages: the archiver's thread writes these
        // buffers out, and the system's copy from huge pages into a file,
        // with their clearing, came to cost several times the item's
        // decryption on some runs.
        auto* grown = static_cast<uint8_t*>(std::malloc(capacity));
        if (!grown)
            throw std::bad_alloc();
        if (size_ > 0)
            std::memcpy(grown, bytes_.get(), size_);
        bytes_.reset(grown);
        capacity_ = capacity;
    }
    return bytes_.get() + size_;
}

uint8_t* TZAByteBuffer::RoomToFill(size_t more)
{
    const bool fresh = capacity_ - size_ < more;
    uint8_t* room = Room(more);
    // Pages of a fresh block come one fault at a time as they are written;
    // made present in one call they cost a part of that. Where the call is
    // unknown they come as before.
    constexpr size_t kLarge = size_t{2} << 20;
    if (fresh && more >= kLarge) {
        const auto page = uintptr_t(::sysconf(_SC_PAGESIZE));
        const uintptr_t start = (reinterpret_cast<uintptr_t>(room) + page - 1) & ~(page - 1);
        const uintptr_t end = (reinterpret_cast<uintptr_t>(room) + more) & ~(page - 1);
        if (end > start)
            ::madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
    }
    return room;
}

std::unique_ptr<TZAByteBuffer> TZABufferPool::Take()
{
    std::lock_guard lock(mutex_);
    if (free_.empty())
        return std::make_unique<TZAByteBuffer>();
    std::unique_ptr<TZAByteBuffer> buffer = std::move(free_.back());
    free_.pop_back();
    buffer->Clear();
    return buffer;
}

void TZABufferPool::Give(std::unique_ptr<TZAByteBuffer> buffer)
{
    if (!buffer)
        return;
    std::lock_guard lock(mutex_);
    free_.push_back(std::move(buffer));
}

TZAPooledBuffer::TZAPooledBuffer(std::shared_ptr<TZABufferPool> pool)
    : pool_(std::move(pool)), buffer_(pool_ ? pool_->Take() : std::make_unique<TZAByteBuffer>())
{
}

TZAPooledBuffer::~TZAPooledBuffer()
{
    if (pool_)
        pool_->Give(std::move(buffer_));
}
