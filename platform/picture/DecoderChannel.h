#pragma once
// The messages between the program and its picture decoder process
// (velmora-decoder), over one SOCK_SEQPACKET socket pair: a request names
// what is to be done with a picture whose bytes come as a sealed memfd, or
// as a regular file the program opened and checked (see RequestHead); a
// reply carries a small description (or the cause of a refusal) and, for
// pixels, a sealed memfd of its own, so that a large picture is not copied
// through the socket. Both sides read what the other sends as received
// input: every length and descriptor is checked before it is used.
//
// Every memory file a decoder writes is the program's: made and sized
// here, sealed against growth, handed over with the request that may
// need it, so that what a decoder can hold outside its address space is
// bounded by the program and not by the decoder (see ReplyFileBytes). A
// decoder makes none and sends none back; its reply says which of the
// files it was given holds the pixels.
//
// A decoded JPEG's rows travel in a file that goes round: the program,
// once it has let go of the bitmap over it (unmapped it), hands it back
// beside a later request of the same decoder as a spare, and the decoder
// decodes into it rather than into a file of fresh pages. Making, clearing
// and freeing 36 MB of pages for each 12 MP picture, on two different
// processors, is otherwise half the cost of the picture. Only the decoder
// that wrote a file ever gets it again: one that kept a way to write it
// reaches no other decoder's pictures.
#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <optional>
#include <sys/types.h>
#include <string>
#include <vector>

#include "platform/picture/PictureLimits.h"

namespace decoder {

inline constexpr uint32_t kRequestMagic = 0x56445251;  // "VDRQ"
inline constexpr uint32_t kReplyMagic = 0x56445250;    // "VDRP"
// A reply's description: a palette, a colour table and a sentence fit
// many times over.
inline constexpr size_t kMaxMetaBytes = size_t{64} << 10;
// A reply's pixels: a picture up to the pixel limit at 16 bits a channel
// with alpha.
inline constexpr uint64_t kMaxPixelBytes = uint64_t(kMaxPicturePixels) * 8 + (uint64_t{1} << 20);

enum class Op : uint32_t {
    FreeImageLoad = 1,    // args[0]: load flags
    FreeImageHeader = 2,  //
    QtInfo = 3,           // args[0]: reader allocation limit (MiB)
    QtRead = 4,           // args: allocation limit, scaled width, height, frame, TQtRead flags
    // Test hooks: refused unless the decoder was started for tests.
    TestCrash = 100,
    TestAllocate = 101,  // args[0]: bytes
    TestLoop = 102,
    TestHang = 103,
    TestOpen = 104,    // reply meta: the errno of open() and socket()
    TestHangUnwatched = 105,  // hangs with its own alarm taken off
    TestSpend = 106,          // args[0]: milliseconds of processor time, then answers
    TestKeepFile = 107,  // keeps a descriptor of the request's pixel file
    // reply meta: the size of the request's pixel file, and the errno of
    // memfd_create(), ftruncate() and a write past its end
    TestGrowFiles = 108,
};

// What a Qt read hands back.
enum TQtRead : int64_t {
    kQtReadShown = 1,   // turned upright and in sRGB colours
    kQtReadSrgb = 2,    // in sRGB colours, as stored
};

enum class Status : uint32_t { Ok = 0, Refused = 1 };

struct RequestHead {
    uint32_t magic = kRequestMagic;
    Op op = Op::FreeImageLoad;
    // The bytes come in a regular file of the user's, not in a memory file
    // of the program's: the decoder reads them into memory of its own,
    // where they stay as they are while the picture is read (another
    // program may write the file meanwhile).
    uint32_t fromFile = 0;
    int64_t args[6] = {};
    // Of the picture's bytes. A request of bytes that comes without a file
    // is for the bytes of the decoder's last request again, of this size.
    uint64_t size = 0;
    // Which of the RequestFile descriptors come with it, a bit for each
    // (1 << kRequestBytes...): they come in that order, the absent left
    // out.
    uint32_t files = 0;
    uint32_t reserved = 0;
};

// Where a reply's pixels lie: in the request's pixel file or in its spare
// (see Request), and whether the file is to stay writable so that it may
// go round (see kSealedForReuse); the program seals every other one whole.
enum ReplyWhere : uint32_t {
    kPixelsInFile = 1,
    kPixelsInSpare = 2,
    kPixelsStayWritable = 4,
};

struct ReplyHead {
    uint32_t magic = kReplyMagic;
    Status status = Status::Ok;
    uint32_t metaSize = 0;
    uint32_t where = 0;       // ReplyWhere flags, 0 for no pixels
    uint64_t pixelBytes = 0;  // the first bytes of that file, 0 for none
};

// The descriptors a request carries, in this order, each -1 when absent:
// the picture's bytes, a file for the pixels (made by the program, sized
// and sealed against growth), and a spare the same decoder wrote before.
enum RequestFile { kRequestBytes = 0, kRequestPixels = 1, kRequestSpare = 2, kRequestFiles = 3 };

// A memory file for a reply's pixels, `size` bytes of holes sealed
// against growth; -1 (errno set) when it cannot be made.
int PixelFile(uint64_t size);

// A description written field by field, read back with bounds checked.
class MetaWriter {
public:
    void Int(int64_t value);
    void Bytes(const void* data, size_t size);
    void Text(const std::string& text) { Bytes(text.data(), text.size()); }
    const std::vector<uint8_t>& Data() const { return data_; }

private:
    std::vector<uint8_t> data_;
};

class MetaReader {
public:
    MetaReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    // False (and every later read false) once the description runs out.
    bool Int(int64_t& value);
    bool Bytes(std::vector<uint8_t>& out, size_t maxSize);
    bool Text(std::string& out, size_t maxSize);
    bool Ok() const { return ok_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
    bool ok_ = true;
};

// The seals a received memfd must carry: none of its bytes may change (a
// reply's pixels, which the program keeps as they came; but see
// kSealedForReuse), or at least its pages must stay (a request: the
// program refills one file with each picture it sends the same decoder,
// and writes only while the decoder has no picture).
inline constexpr int kSealedWhole = F_SEAL_SHRINK | F_SEAL_WRITE | F_SEAL_SEAL;
inline constexpr int kSealedAgainstShrinking = F_SEAL_SHRINK;
// A reply's rows in a file that may go round as a spare: it can be
// neither shrunk (a bus error under the program's mapping) nor grown (the
// program holds it at the size it checked), but stays writable, so a
// decoder still holding it could change the pixels later. The program
// takes that only for rows in which every byte value is a valid pixel and
// nothing is derived from the bytes (see BitmapFromDecoder); every other
// reply must come sealed whole.
inline constexpr int kSealedForReuse = F_SEAL_SHRINK | F_SEAL_GROW;

// The size of fd when it is a memory file that may go round (sealed
// kSealedForReuse, still writable); nothing otherwise.
std::optional<uint64_t> GoingRoundSize(int fd);

// Pixels of no more than this are read out of a reply's file rather than
// mapped: for a thumbnail or a small picture, mapping and unmapping cost
// more than the copy.
inline constexpr uint64_t kReadNotMappedBytes = uint64_t{1} << 20;

// A read-only mapping of a received memfd, unmapped with the object.
class SharedBytes {
public:
    SharedBytes() = default;
    ~SharedBytes();
    SharedBytes(SharedBytes&& other) noexcept;
    SharedBytes& operator=(SharedBytes&& other) noexcept;
    SharedBytes(const SharedBytes&) = delete;
    SharedBytes& operator=(const SharedBytes&) = delete;

    // Maps `size` bytes of fd when it is a memfd of at least that size
    // carrying the seals, their pages read in at once unless not
    // `populate`; nothing otherwise.
    static std::optional<SharedBytes> Map(int fd, uint64_t size, int seals = kSealedWhole, bool populate = true);
    const uint8_t* Data() const { return data_; }
    size_t Size() const { return size_; }
    // Gives up the mapping to the caller, who munmaps Size() bytes at Data().
    void Release() { data_ = nullptr; size_ = 0; }

private:
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

// A received memfd of at least a known size, checked as SharedBytes::Map
// checks it, open as long as the object lives.
class SealedFile {
public:
    ~SealedFile();
    SealedFile(SealedFile&& other) noexcept;
    SealedFile& operator=(SealedFile&& other) noexcept;
    SealedFile(const SealedFile&) = delete;
    SealedFile& operator=(const SealedFile&) = delete;

    // Takes a duplicate of fd when it is a memfd of at least size bytes
    // carrying the seals; nothing otherwise.
    static std::optional<SealedFile> Adopt(int fd, uint64_t size, int seals = kSealedWhole);
    uint64_t Size() const { return size_; }
    // Whether no byte of the file can change any more. Read and Map need
    // that, and refuse a file that is not; MapPrivate is for a caller that
    // checked the bytes it maps may change.
    bool SealedWhole() const { return whole_; }
    // Copies the first `size` bytes (at most Size()) into `into`: one copy,
    // without mapping the file.
    bool Read(uint8_t* into, size_t size) const { return ReadAt(into, size, 0); }
    // The same of `size` bytes from `offset` on.
    bool ReadAt(uint8_t* into, size_t size, uint64_t offset) const;
    std::optional<SharedBytes> Map() const;
    // Gives the descriptor to the caller, who closes it; -1 when it was
    // given already. Size() stays.
    int TakeDescriptor();
    // The descriptor, still the object's; -1 when it was given.
    int Descriptor() const { return fd_; }
    // The first `size` bytes (at most Size()) mapped privately and
    // writable, read in at once: a page written is copied then, and the
    // change stays the mapping's own. The caller munmaps `size` bytes;
    // null when it cannot be mapped.
    uint8_t* MapPrivate(size_t size) const;

private:
    SealedFile(int fd, uint64_t size, bool whole) : fd_(fd), size_(size), whole_(whole) {}
    int fd_ = -1;
    uint64_t size_ = 0;
    bool whole_ = false;
};

// A reply's pixels, the first `bytes` of a file the program handed over
// with the request: cut to them (`cut`, a file made for this reply, whose
// holes a decoder may have filled) and sealed against shrinking, and
// against any change unless `writable` (rows that may go round). Nothing
// when the file cannot hold them or the decoder still maps it writable.
std::optional<SealedFile> TakeReplyFile(int fd, uint64_t bytes, bool cut, bool writable);

// A sealed memfd holding a copy of [data, data + size); -1 when it cannot
// be made.
int SealedCopy(const uint8_t* data, size_t size);

// One message with the descriptors of fds[0..count) that are not -1, in
// that order (a request: RequestFile). False when the peer is gone.
bool Send(int socket, const void* head, size_t headSize, const void* body, size_t bodySize, const int* fds = nullptr,
          size_t count = 0);
// Receives one message into buffer; its length, or -1 when the peer is
// gone, the message was cut or more than `most` descriptors came.
// fds[0..most) get the descriptors that came with it, in order, -1 past
// them. Each descriptor passes one by one, so a sender that leaves one
// out shifts the rest: senders give all of theirs or say which (see
// RequestHead::files).
ssize_t Receive(int socket, void* buffer, size_t size, int* fds = nullptr, size_t most = 0);

}  // namespace decoder
