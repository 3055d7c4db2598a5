/*
 * Implements the in-memory stream over a byte vector whose allocator leaves new bytes
 * uninitialized. Every path that grows the block without copying into it therefore zero-fills the
 * new part itself. Reads, writes and seeks share one position. Loading goes through
 * ReadRegularFile and saving through SafeWriteFile.
 */
#include "platform/rtl/MemoryStream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/rtl/Exception.h"
#include "platform/rtl/SafeFileWriter.h"
#include "platform/rtl/SeekTarget.h"

int64_t TMemoryStream::Read(void* buffer, int64_t count)
{
    // A position at or past the end reads nothing.
    if (count <= 0 || position_ >= GetSize())
        return 0;
    const int64_t n = std::min(count, GetSize() - position_);
    std::memcpy(buffer, data_.data() + position_, static_cast<size_t>(n));
    position_ += n;
    return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count)
{
    if (count <= 0)
        return 0;
    const int64_t end = position_ + count;
    const int64_t size = GetSize();
    if (end > size) {
        // With size 10, position 20 and count 5, the block grows to 25 bytes, bytes 10 to 19 are
        // zeroed, and bytes 20 to 24 are copied in.
        data_.resize(static_cast<size_t>(end));
        // A write past the end leaves a gap that reads back as zeros.
        if (position_ > size)
            std::memset(data_.data() + size, 0, static_cast<size_t>(position_ - size));
    }
    std::memcpy(data_.data() + position_, buffer, static_cast<size_t>(count));
    position_ = end;
    return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin)
{
    position_ = SeekTarget(position_, GetSize(), offset, origin);
    return position_;
}

void TMemoryStream::SetSize(int64_t newSize)
{
    const size_t size = data_.size();
    data_.resize(static_cast<size_t>(std::max<int64_t>(0, newSize)));
    // Growth is zeroed for the same reason; shrinking pulls the position back to the new end.
    if (data_.size() > size)
        std::memset(data_.data() + size, 0, data_.size() - size);
    position_ = std::min(position_, GetSize());
}

void TMemoryStream::Reserve(int64_t capacity)
{
    if (capacity > 0)
        data_.reserve(static_cast<size_t>(capacity));
}

void TMemoryStream::Clear()
{
    data_.clear();
    data_.shrink_to_fit();
    position_ = 0;
}

namespace {

template <class Bytes>
void ReadWholeFile(const std::string& path, int64_t maxBytes, Bytes& bytes)
{
    const ReadResult result = ReadRegularFile(path, maxBytes, bytes);
    // The errno left by the refused open chooses the message.
    if (result == ReadResult::Refused)
        throw EFOpenError("Cannot open file \"" + path + "\". " + RefusalReason(errno));
    if (result == ReadResult::Short)
        throw EReadError("Stream read error");
}

} // namespace

void TMemoryStream::LoadFromFile(const std::string& path, int64_t maxBytes)
{
    // The file is read into a fresh vector and swapped in, so a failure leaves the old content.
    decltype(data_) data;
    ReadWholeFile(path, maxBytes, data);
    data_.swap(data);
    position_ = 0;
}

void TMemoryStream::ReloadFromFile(const std::string& path, int64_t maxBytes)
{
    // Emptied first, so that growing the block copies nothing.
    data_.clear();
    position_ = 0;
    try {
        ReadWholeFile(path, maxBytes, data_);
    } catch (...) {
        // A partly read file is not left behind as content.
        data_.clear();
        throw;
    }
}

void TMemoryStream::SaveToFile(const std::string& path) const
{
    std::string error;
    if (!SafeWriteFile(path, data_.data(), data_.size(), &error))
        throw EWriteError("Cannot write file \"" + path + "\". " + error);
}

void TMemoryStream::LoadFromStream(TStream& stream)
{
    stream.SetPosition(0);
    const int64_t size = stream.GetSize();
    // Sizes the block to the whole source and reads it from its start, whatever the source's
    // position was.
    decltype(data_) data(static_cast<size_t>(size));
    if (size > 0)
        stream.ReadBuffer(data.data(), size);
    data_.swap(data);
    position_ = 0;
}

void TMemoryStream::SaveToStream(TStream& stream) const
{
    if (!data_.empty())
        stream.WriteBuffer(data_.data(), static_cast<int64_t>(data_.size()));
}

void TMemoryStream::Swap(TMemoryStream& other) noexcept
{
    data_.swap(other.data_);
    std::swap(position_, other.position_);
}
