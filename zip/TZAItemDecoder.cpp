#include "zip/TZAItemDecoder.h"

#include <algorithm>
#include <cstring>
#include <future>
#include <optional>

#include "zip/TZAItemEncoder.h"
#include "zip/ZACompression.h"

namespace {

// Bytes that may wait in memory, stored and decoded, for the extraction.
constexpr uint64_t kBytesAheadLimit = uint64_t{256} << 20;

}  // namespace

uint8_t* WorkerBuffer(size_t size, int which)
{
    thread_local std::unique_ptr<uint8_t[]> buffers[2];
    thread_local size_t capacities[2] = {0, 0};
    std::unique_ptr<uint8_t[]>& buffer = buffers[which & 1];
    size_t& capacity = capacities[which & 1];
    if (size > capacity || !buffer) {
        buffer.reset(new uint8_t[std::max<size_t>(size, 1)]);
        capacity = size;
    }
    return buffer.get();
}

namespace {

// One item's plain bytes as they come, piece after piece: inflated or
// copied into where they go, counted and checked.
class ItemDecoding {
public:
    ItemDecoding(TZAItemCipher* cipher, uint16_t method, uint64_t uncompressed, uint32_t crc, TDecodedItem& result)
        : cipher_(cipher), uncompressed_(uncompressed), crc_(crc), result_(result),
          direct_(dynamic_cast<TZADirectTarget*>(result.Target))
    {
        if (method == 8)
            inflater_ = std::make_unique<TZAInflater>(uncompressed);
        if (result.Target && !direct_)
            result.Target->Reserve(result.Target->GetPosition() + int64_t(uncompressed));
        else if (!result.Target && method == 0)
            // Stored: the archive holds every byte the directory names.
            result.Output->RoomToFill(size_t(uncompressed));
        else if (!result.Target)
            result.Output->Room(size_t(uncompressed));
    }

    // The next decrypted piece; false once the item cannot hold (nothing
    // more is to be fed).
    bool Feed(const uint8_t* bytes, size_t n)
    {
        // Inflated in place: only counted, and offered to the target.
        const auto placed = [this](const uint8_t* data, size_t length) {
            UpdateCRC(data, int64_t(length), running_);
            direct_->Commit(length);
            produced_ += length;
            return true;
        };
        const auto room = [this](size_t wanted) { return direct_->Room(wanted); };
        const auto emit = [this](const uint8_t* data, size_t length) {
            UpdateCRC(data, int64_t(length), running_);
            if (result_.Target) {
                result_.Target->WriteBuffer(data, int64_t(length));
            } else {
                std::memcpy(result_.Output->Room(length), data, length);
                result_.Output->Grow(length);
            }
            produced_ += length;
            return true;
        };
        if (direct_ && inflater_) {
            if (!inflater_->DecompressInto(bytes, n, room, placed))
                return false;
        } else if (direct_) {
            // Stored: copied into the target's memory as it comes, never
            // beyond the size the directory gives.
            if (produced_ + n > uncompressed_)
                return false;
            for (size_t copied = 0; copied < n;) {
                const std::span<uint8_t> into = room(n - copied);
                if (into.empty())
                    return false;
                const size_t length = std::min(into.size(), n - copied);
                std::memcpy(into.data(), bytes + copied, length);
                placed(into.data(), length);
                copied += length;
            }
        } else if (inflater_) {
            if (!inflater_->Decompress(bytes, n, emit))
                return false;
        } else {
            emit(bytes, n);
        }
        result_.ProducedAfter.push_back(produced_);
        return true;
    }

    // After the last piece: whether the item holds, and the worker's part
    // of a target written whole.
    void Finish(const std::vector<uint8_t>& trailer)
    {
        if (cipher_ && !trailer.empty() && !cipher_->CheckTrailer(trailer.data()))
            return;
        if (inflater_ && uncompressed_ > 0 && !inflater_->Finished())
            return;
        const bool crcMatches = (cipher_ && !cipher_->ChecksCrc()) || ~running_ == crc_;
        result_.Ok = produced_ == uncompressed_ && crcMatches;
        if (result_.Ok && result_.Target && result_.ThenOnWorker)
            result_.ThenOnWorker();
    }

    // A piece could not be read: the extraction does the item itself.
    void Unread()
    {
        result_.Undecoded = true;
        if (result_.Target)
            result_.Target->SetSize(0);
    }

private:
    TZAItemCipher* cipher_;
    uint64_t uncompressed_;
    uint32_t crc_;
    TDecodedItem& result_;
    TZADirectTarget* direct_;
    std::unique_ptr<TZAInflater> inflater_;
    uint32_t running_ = 0xFFFFFFFF;
    uint64_t produced_ = 0;
};

}  // namespace

void DecodeItemData(uint8_t* data, size_t size, const std::vector<uint8_t>& trailer, TZAItemCipher* cipher,
                    uint16_t method, uint64_t uncompressed, uint32_t crc, size_t piece, TDecodedItem& result,
                    const TZAPieceReader& read)
{
    try {
        ItemDecoding decoding(cipher, method, uncompressed, crc, result);
        // The piece at `at`, read into `into` and decrypted; false when it
        // cannot be read.
        const auto prepare = [&](size_t at, uint8_t* into) {
            const size_t n = std::min(piece, size - at);
            if (read && !read(at, into, n))
                return false;
            if (cipher)
                cipher->Decrypt(into, n);
            return true;
        };
        // The classic cipher runs a byte at a time, each byte waiting on the
        // one before: an item read piece by piece has its next piece read and
        // decrypted on a thread of its own while this one inflates, so that
        // one large item, the last of an open say, takes two cores rather
        // than one. The cipher's state passes from piece to piece in order.
        const bool ahead = read && cipher && size > piece;
        uint8_t* const buffers[2] = {data, ahead ? WorkerBuffer(piece, 1) : data};
        std::future<bool> next;  // destroyed first: it waits for the thread
        if (ahead)
            next = std::async(std::launch::async, prepare, size_t{0}, buffers[0]);
        for (size_t at = 0, k = 0; at < size; ++k) {
            const size_t n = std::min(piece, size - at);
            uint8_t* bytes = read ? buffers[k & 1] : data + at;
            if (!(ahead ? next.get() : prepare(at, bytes))) {
                decoding.Unread();
                return;
            }
            if (ahead && at + n < size)
                next = std::async(std::launch::async, prepare, at + n, buffers[(k + 1) & 1]);
            if (!decoding.Feed(bytes, n))
                return;
            at += n;
        }
        decoding.Finish(trailer);
    } catch (...) {
        result.Error = std::current_exception();
    }
}

void DecodePieceJobs(const std::vector<std::shared_ptr<TZAPieceJob>>& jobs, size_t piece)
{
    if (jobs.size() == 1) {
        jobs.front()->Decode(piece);
        return;
    }
    struct Member {
        TZAPieceJob* job;
        std::optional<ItemDecoding> decoding;
        uint8_t* buffer;
        size_t at = 0;
        bool done = false;
    };
    std::vector<Member> members;
    // One buffer per item, kept by the thread for the next group.
    thread_local std::vector<std::unique_ptr<uint8_t[]>> buffers;
    thread_local size_t bufferSize = 0;
    if (bufferSize < piece) {
        buffers.clear();
        bufferSize = piece;
    }
    while (buffers.size() < jobs.size())
        buffers.push_back(std::make_unique<uint8_t[]>(piece));
    const auto fail = [](Member& m) {
        m.done = true;
        m.job->Result->Error = std::current_exception();
    };
    for (size_t i = 0; i < jobs.size(); ++i) {
        TZAPieceJob& job = *jobs[i];
        Member& m = members.emplace_back(Member{&job, std::nullopt, buffers[i].get()});
        try {
            if (!job.Start()) {
                m.done = true;
                continue;
            }
            m.decoding.emplace(job.Cipher.get(), job.Method, job.Uncompressed, job.Crc, *job.Result);
        } catch (...) {
            fail(m);
        }
    }
    std::vector<TZACryptKeys*> keys;
    std::vector<uint8_t*> together;
    std::vector<Member*> fed;
    for (;;) {
        // Each item's next piece read; those of the classic cipher are
        // decrypted side by side, as far as all of them reach.
        keys.clear();
        together.clear();
        fed.clear();
        size_t common = piece;
        for (Member& m : members) {
            if (m.done)
                continue;
            const size_t n = std::min(piece, m.job->Size - m.at);
            if (!m.job->Read(m.at, m.buffer, n)) {
                m.decoding->Unread();
                m.done = true;
                continue;
            }
            if (TZACryptKeys* classic = m.job->Cipher ? m.job->Cipher->ClassicKeys() : nullptr) {
                keys.push_back(classic);
                together.push_back(m.buffer);
                common = std::min(common, n);
            } else if (m.job->Cipher) {
                m.job->Cipher->Decrypt(m.buffer, n);
            }
            fed.push_back(&m);
        }
        if (fed.empty())
            break;
        DecryptTogether(keys.data(), together.data(), keys.size(), common);
        for (Member* m : fed) {
            const size_t n = std::min(piece, m->job->Size - m->at);
            if (TZACryptKeys* classic = m->job->Cipher ? m->job->Cipher->ClassicKeys() : nullptr)
                classic->DecryptBuffer(m->buffer + common, n - common);
            try {
                m->at += n;
                if (!m->decoding->Feed(m->buffer, n)) {
                    m->done = true;
                } else if (m->at == m->job->Size) {
                    m->done = true;
                    m->decoding->Finish(m->job->Trailer);
                }
            } catch (...) {
                fail(*m);
            }
        }
    }
}

bool TZAPieceJob::Start()
{
    // The cipher's trailer, and its header checked against the password;
    // neither failure is decided here, the extraction meets it again.
    if (!Read(Size, Trailer.data(), Trailer.size()) || (Cipher && !Cipher->CheckHeader(Head.data()))) {
        Result->Undecoded = true;
        return false;
    }
    return true;
}

void TZAPieceJob::Decode(size_t piece)
{
    try {
        if (!Start())
            return;
    } catch (...) {
        Result->Error = std::current_exception();
        return;
    }
    DecodeItemData(WorkerBuffer(std::min(Size, piece)), Size, Trailer, Cipher.get(), Method, Uncompressed, Crc,
                   piece, *Result, Read);
}

TZADecodeAhead::TZADecodeAhead(std::vector<int> plan, int workers, Prepare prepare, size_t together)
    : plan_(std::move(plan)),
      planned_(plan_.begin(), plan_.end()),
      prepare_(std::move(prepare)),
      workers_(size_t(std::max(workers, 1))),
      together_(std::max<size_t>(together, 1)),
      aheadLimit_(2 * workers_ * together_),
      pool_(workers)
{
    TopUp();
}

TZADecodeAhead::~TZADecodeAhead()
{
    for (Running& r : running_)
        if (r.Done.valid())
            r.Done.wait();
}

void TZADecodeAhead::TopUp()
{
    // Jobs read piece by piece gather here until their group is full.
    std::vector<std::shared_ptr<TZAPieceJob>> group;
    std::shared_ptr<std::promise<void>> groupDone;
    std::shared_future<void> groupFuture;
    size_t groupSize = 0;
    const auto submitGroup = [&] {
        if (group.empty())
            return;
        pool_.Submit([jobs = std::move(group), done = std::move(groupDone)] {
            try {
                DecodePieceJobs(jobs, size_t(kReadPiece));
            } catch (...) {
                for (const auto& job : jobs)
                    if (!job->Result->Ok && !job->Result->Error)
                        job->Result->Error = std::current_exception();
            }
            done->set_value();
        });
        group.clear();
    };
    // A group once started is filled past the count of items ahead: cut
    // short there, the items after it came one at a time, each decrypted
    // alone.
    while (submitted_ < plan_.size() && (running_.size() < aheadLimit_ || !group.empty()) &&
           bytesAhead_ < kBytesAheadLimit) {
        const int index = plan_[submitted_++];
        auto result = std::make_shared<TDecodedItem>(buffers_);
        uint64_t bytes = 0;
        TZADecodeJob job = prepare_(index, result, bytes);
        if (!job) {
            running_.push_back({index, nullptr, {}, 0});
            continue;
        }
        bytesAhead_ += bytes;
        if (job.Pieces && together_ > 1) {
            if (group.empty()) {
                // The items left shared out evenly: every worker gets a
                // group, and no group is left with a few items only. The
                // number of groups is set once for the items left, then
                // counted down: sized afresh each time, the later groups
                // shrank to single items decrypted one by one.
                const size_t left = plan_.size() - submitted_ + 1;
                if (groupsToGo_ == 0)
                    groupsToGo_ = std::max((left + together_ - 1) / together_, workers_);
                groupSize = std::clamp<size_t>((left + groupsToGo_ - 1) / groupsToGo_, 1, together_);
                --groupsToGo_;
                groupDone = std::make_shared<std::promise<void>>();
                groupFuture = groupDone->get_future().share();
            }
            group.push_back(job.Pieces);
            running_.push_back({index, result, groupFuture, bytes});
            if (group.size() == groupSize)
                submitGroup();
            continue;
        }
        std::function<void()> run = job.Run;
        if (!run)
            run = [pieces = job.Pieces] { pieces->Decode(size_t(kReadPiece)); };
        auto task = std::make_shared<std::packaged_task<void()>>(std::move(run));
        running_.push_back({index, result, task->get_future().share(), bytes});
        pool_.Submit([task] { (*task)(); });
    }
    submitGroup();
}

std::shared_ptr<TDecodedItem> TZADecodeAhead::Next(int index)
{
    if (planned_.count(index) == 0)
        return nullptr;
    for (;;) {
        if (running_.empty()) {
            if (submitted_ >= plan_.size())
                return nullptr;
            TopUp();
            continue;
        }
        Running r = std::move(running_.front());
        running_.pop_front();
        bytesAhead_ -= r.Bytes;
        if (r.Done.valid())
            r.Done.wait();
        if (r.Index == index) {
            TopUp();
            return r.Result;
        }
    }
}
