#pragma once
// The directories of a TIFF structure (a TIFF file, or the EXIF block of a
// JPEG), classic (2-byte entry counts, 12-byte entries, 4-byte offsets) or
// BigTIFF (8, 20 and 8), in either byte order, read from hostile bytes: no
// read outside them, and work bounded by their size however the offsets
// point.
#include <cstddef>
#include <cstdint>
#include <functional>

class TTiffDirectories {
public:
    // A file has no more pages than this that the program looks at; a chain
    // goes no further.
    static constexpr size_t kMaxDirectories = 65536;

    struct Directory {
        size_t index = 0;    // in chain order, from 0
        size_t at = 0;       // offset of its entry count
        size_t entries = 0;  // the entries that lie within the bytes
        // All the entries it claims and its offset of the next one lie
        // within the bytes; only then does `next` count.
        bool whole = false;
        size_t nextAt = 0;   // where that offset is written
        uint64_t next = 0;
    };

    struct Entry {
        size_t at = 0;  // offset of the entry
        uint16_t tag = 0;
        uint16_t type = 0;
        uint64_t count = 0;
    };

    TTiffDirectories(const uint8_t* data, size_t size);

    // False when the bytes start with neither form of header.
    bool Valid() const { return valid_; }
    bool LittleEndian() const { return little_; }
    size_t OffsetBytes() const { return big_ ? 8 : 4; }
    size_t CountBytes() const { return big_ ? 8 : 2; }
    size_t EntryBytes() const { return big_ ? 20 : 12; }

    // Calls visit for each directory in chain order. The chain ends at an
    // offset of 0, one outside the bytes, one seen before, a directory that
    // is not whole, after kMaxDirectories, or once the directories' entries
    // would take more bytes than there are (they overlap: no writer does
    // that). Returns false when it ended otherwise than by an offset of 0
    // or the visitor's stop.
    bool Walk(const std::function<bool(const Directory&)>& visit) const;

    Entry EntryOf(const Directory& directory, size_t i) const;

    // Where the values of an entry lie and how many bytes they take: in the
    // entry itself when they fit, else at the offset it holds. False for an
    // unknown type or values outside the bytes.
    bool Values(const Entry& entry, size_t& at, size_t& bytes) const;

    // The first value of an entry that is a SHORT, LONG or LONG8.
    bool FirstValue(const Entry& entry, uint64_t& value) const;

    // Reads or writes a number of `bytes` bytes in the structure's byte
    // order; the caller keeps [at, at + bytes) within the bytes. Writes go
    // to a copy of the bytes, at the same offsets.
    uint64_t Read(size_t at, size_t bytes) const;
    void Write(uint8_t* copy, size_t at, size_t bytes, uint64_t value) const;

private:
    const uint8_t* data_;
    size_t size_;
    bool valid_ = false;
    bool little_ = true;
    bool big_ = false;
    uint64_t first_ = 0;
};
