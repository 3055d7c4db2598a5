#include "zip/TZAByteBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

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
