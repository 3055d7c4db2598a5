#pragma once
// Bytes of which only the start can be read: every page after it is mapped
// without access, so a reader that goes on past the start is stopped by
// the system there. Costs no memory for the rest, however long.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

class UnreadableTail {
public:
    UnreadableTail(const std::string& start, size_t size) : size_(size)
    {
        const size_t page = size_t(::sysconf(_SC_PAGESIZE));
        const size_t readable = (start.size() + page - 1) / page * page;
        // The start ends where a page ends, so that its next byte faults.
        mapped_ = readable + size - start.size();
        void* at = ::mmap(nullptr, mapped_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (at == MAP_FAILED || ::mprotect(at, readable, PROT_READ | PROT_WRITE) != 0) {
            mapped_ = 0;
            return;
        }
        base_ = static_cast<uint8_t*>(at);
        data_ = base_ + readable - start.size();
        std::memcpy(data_, start.data(), start.size());
    }
    ~UnreadableTail()
    {
        if (base_)
            ::munmap(base_, mapped_);
    }
    UnreadableTail(const UnreadableTail&) = delete;
    UnreadableTail& operator=(const UnreadableTail&) = delete;

    // Null when the mapping failed.
    const uint8_t* Data() const { return data_; }
    size_t Size() const { return size_; }

private:
    uint8_t* base_ = nullptr;
    uint8_t* data_ = nullptr;
    size_t mapped_ = 0;
    size_t size_ = 0;
};
