/*
 * Reads a TIFF structure's directories without leaving the given bytes. The constructor settles
 * the byte order, the classic or BigTIFF form and the first directory's offset, and every later
 * read uses them. Walk follows the chain of directories, and EntryOf reads an entry inside a
 * directory that Walk gave. Values and FirstValue find where an entry's values lie, checking each
 * offset against the bytes before use.
 */
#include "platform/picture/TiffDirectories.h"

#include <set>

TTiffDirectories::TTiffDirectories(const uint8_t* data, size_t size) : data_(data), size_(size)
{
    if (!data || size < 8 || !((data[0] == 'I' && data[1] == 'I') || (data[0] == 'M' && data[1] == 'M')))
        return;
    little_ = data[0] == 'I';
    const uint64_t magic = Read(2, 2);
    if (magic == 42) {
        first_ = Read(4, 4);
        valid_ = true;
    } else if (magic == 43 && size >= 16 && Read(4, 2) == 8 && Read(6, 2) == 0) {
        big_ = true;
        first_ = Read(8, 8);
        valid_ = true;
    }
}

bool TTiffDirectories::Walk(const std::function<bool(const Directory&)>& visit) const
{
    if (!valid_)
        return false;
    std::set<uint64_t> seen;
    uint64_t entryBytes = 0;
    Directory directory;
    for (uint64_t at = first_; at != 0; at = directory.next, ++directory.index) {
        // at is checked against size_ before size_ - at is taken, so that difference cannot wrap;
        // the seen set ends a chain that loops back.
        if (directory.index >= kMaxDirectories || !seen.insert(at).second || at > size_ ||
            size_ - at < CountBytes())
            return false;
        directory.at = size_t(at);
        const size_t first = directory.at + CountBytes();
        const uint64_t claimed = Read(directory.at, CountBytes());
        const size_t room = (size_ - first) / EntryBytes();
        directory.entries = claimed < room ? size_t(claimed) : room;
        // Classic, 100 bytes, a directory at 8: its entries start at 10 and room is 90 / 12 = 7.
        // With 5 claimed, 30 bytes follow them, so the directory is whole; with 9 claimed, 7
        // entries are kept and there is no next directory.
        directory.whole = claimed <= room && size_ - first - directory.entries * EntryBytes() >= OffsetBytes();
        // The entries are summed over the whole chain, so directories that share bytes cannot push
        // the work past the size of the bytes.
        entryBytes += directory.entries * EntryBytes();
        if (entryBytes > size_)
            return false;
        directory.nextAt = first + directory.entries * EntryBytes();
        directory.next = directory.whole ? Read(directory.nextAt, OffsetBytes()) : 0;
        if (!visit(directory))
            return true;
        if (!directory.whole)
            return false;
    }
    return true;
}

TTiffDirectories::Entry TTiffDirectories::EntryOf(const Directory& directory, size_t i) const
{
    Entry entry;
    entry.at = directory.at + CountBytes() + i * EntryBytes();
    entry.tag = uint16_t(Read(entry.at, 2));
    entry.type = uint16_t(Read(entry.at + 2, 2));
    entry.count = Read(entry.at + 4, OffsetBytes());
    return entry;
}

bool TTiffDirectories::Values(const Entry& entry, size_t& at, size_t& bytes) const
{
    size_t unit = 0;
    switch (entry.type) {
    case 1: case 2: case 6: case 7: unit = 1; break;        // BYTE, ASCII, SBYTE, UNDEFINED
    case 3: case 8: unit = 2; break;                        // SHORT, SSHORT
    case 4: case 9: case 11: case 13: unit = 4; break;      // LONG, SLONG, FLOAT, IFD
    case 5: case 10: case 12: case 16: case 17: case 18:    // (S)RATIONAL, DOUBLE, (S)LONG8, IFD8
        unit = 8;
        break;
    default: return false;
    }
    // Dividing instead of multiplying keeps count * unit from wrapping, and keeps it within size_.
    if (entry.count > size_ / unit)
        return false;
    bytes = size_t(entry.count) * unit;
    const size_t field = entry.at + 4 + OffsetBytes();
    // Classic SHORTs: a count of 2 fills the 4-byte field; a count of 3 takes 6 bytes, which lie
    // at the offset.
    if (bytes <= OffsetBytes()) {
        at = field;
        return true;
    }
    const uint64_t offset = Read(field, OffsetBytes());
    if (offset > size_ || size_ - offset < bytes)
        return false;
    at = size_t(offset);
    return true;
}

bool TTiffDirectories::FirstValue(const Entry& entry, uint64_t& value) const
{
    const size_t unit = entry.type == 3 ? 2 : entry.type == 4 ? 4 : entry.type == 16 ? 8 : 0;
    if (unit == 0 || entry.count == 0)
        return false;
    const size_t field = entry.at + 4 + OffsetBytes();
    // Values that fit in the entry's last field lie there; of the others
    // only the first need be in the bytes.
    if (entry.count <= OffsetBytes() / unit) {
        value = Read(field, unit);
        return true;
    }
    // Classic LONGs: a count of 1 was read from the field above, while a count of 2 lies at this
    // offset, where only the first four bytes are checked.
    const uint64_t at = Read(field, OffsetBytes());
    if (at > size_ || size_ - at < unit)
        return false;
    value = Read(size_t(at), unit);
    return true;
}

uint64_t TTiffDirectories::Read(size_t at, size_t bytes) const
{
    uint64_t value = 0;
    for (size_t i = 0; i < bytes; ++i) {
        const uint64_t byte = data_[at + i];
        // Little-endian bytes 2A 00 and big-endian bytes 00 2A both give 42.
        value |= little_ ? byte << (8 * i) : byte << (8 * (bytes - 1 - i));
    }
    return value;
}

void TTiffDirectories::Write(uint8_t* copy, size_t at, size_t bytes, uint64_t value) const
{
    for (size_t i = 0; i < bytes; ++i)
        copy[at + i] = uint8_t(little_ ? value >> (8 * i) : value >> (8 * (bytes - 1 - i)));
}
