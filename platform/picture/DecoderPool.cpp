#include "platform/picture/DecoderPool.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <link.h>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "platform/picture/PictureLimits.h"
#include "platform/rtl/FileDescriptor.h"

namespace decoder {

namespace {

std::atomic<bool> decodedHere{false};
std::atomic<bool> hereWithoutDecoder{false};

struct Decoder {
    pid_t pid = -1;
    int socket = -1;
    // The memory file this decoder's pictures are sent in, refilled for
    // each (see FillRequest), and its size; -1 until the first.
    int request = -1;
    size_t requestSize = 0;
    // The name of the bytes the decoder's last request held (see
    // NewBytesName), which it keeps mapped; 0 for none or unnamed ones.
    uint64_t holds = 0;
};

// A spare pixel file: a 12 MP camera picture's rows up to a 24 MP one's
// (72 MB), with room to spare. A picture larger than that gets a file of
// its own as before, a small one too: its pages cost little to make, and
// it would only stand in a large picture's way.
constexpr uint64_t kMinSpareBytes = uint64_t{1} << 20;
constexpr uint64_t kMaxSpareBytes = uint64_t{80} << 20;
// A spare untaken this long is closed: a program that has stopped reading
// pictures holds no pages for them.
constexpr std::chrono::milliseconds kSpareLife{3000};

struct Spare {
    int fd;
    std::chrono::steady_clock::time_point until;
};

void Close(const Decoder& d)
{
    ::close(d.socket);
    if (d.request >= 0)
        ::close(d.request);
}

// Copies the picture's bytes into d's request file, made or grown first:
// the descriptor to send, or -1 when the picture is too large for it or
// the file cannot be made or written (errno says why).
int FillRequest(Decoder& d, const uint8_t* data, size_t size)
{
    if (size > kRequestFileBytes)
        return -1;
    if (d.request < 0) {
        d.request = ::memfd_create("velmora-request", MFD_CLOEXEC | MFD_ALLOW_SEALING);
        if (d.request < 0 || ::fcntl(d.request, F_ADD_SEALS, kSealedAgainstShrinking) != 0)
            return -1;
        d.requestSize = 0;
    }
    if (size > d.requestSize) {
        if (::fallocate(d.request, 0, 0, off_t(size)) != 0 && ::ftruncate(d.request, off_t(size)) != 0)
            return -1;
        d.requestSize = size;
    }
    for (size_t at = 0; at < size;) {
        const ssize_t put = ::pwrite(d.request, data + at, size - at, off_t(at));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return -1;
        at += size_t(put);
    }
    return d.request;
}

class Pool {
public:
    Result Run(Op op, const int64_t (&args)[6], const PictureBytes& picture, uint64_t bytesName);
    void EndAll();
    std::vector<pid_t> Running();
    std::vector<pid_t> Busy()
    {
        std::lock_guard lock(mutex_);
        return busy_;
    }
    int Started() const { return started_; }
    int BytesCopied() const { return copied_; }
    void SetLimits(const Limits& limits)
    {
        {
            std::lock_guard lock(mutex_);
            limits_ = limits;
        }
        EndAll();
    }
    void EnableHooks() { hooks_ = true; }
    // A forked copy of the process (a test's bounded child) starts decoders
    // of its own: the ones it inherits answer its parent.
    void LockForFork() { mutex_.lock(); }
    void UnlockForFork() { mutex_.unlock(); }
    void ForgetAfterFork()
    {
        for (const Decoder& d : idle_)
            Close(d);
        idle_.clear();
        busy_.clear();
        running_ = 0;
        for (const Spare& s : spares_)
            ::close(s.fd);
        spares_.clear();
        reaping_ = false;  // the thread did not come along
        mutex_.unlock();
    }
    void NoteGaveUp(const PictureBytes& picture);
    bool GaveUpOn(const uint8_t* head, size_t headSize, uint64_t totalSize);
    void KeepSpare(int fd);
    // A spare's descriptor for the caller to send and close, or -1.
    int TakeSpare();
    int Spares()
    {
        std::lock_guard lock(mutex_);
        return int(spares_.size());
    }
    void SetSpareLife(std::chrono::milliseconds life)
    {
        std::lock_guard lock(mutex_);
        spareLife_ = life;
    }

private:
    std::optional<Decoder> Acquire(std::string& why, uint64_t bytesName);
    void Release(const Decoder& d);
    void End(const Decoder& d);
    std::optional<Decoder> Spawn(std::string& why);

    std::mutex mutex_;
    std::condition_variable freed_;
    std::vector<Decoder> idle_;
    std::vector<pid_t> busy_;
    int running_ = 0;
    std::atomic<int> started_{0};
    std::atomic<int> copied_{0};
    std::atomic<bool> hooks_{false};
    Limits limits_;
    std::deque<std::pair<uint64_t, uint64_t>> gaveUp_;
    // The spares, the latest kept last; one per decoder there may be at
    // most. Closed once untaken for spareLife_ by a thread that runs
    // only while there are spares.
    void CloseStaleSpares();
    std::vector<Spare> spares_;
    std::chrono::milliseconds spareLife_{kSpareLife};
    bool reaping_ = false;
    std::condition_variable spareKept_;
};

void ForkPrepare();
void ForkParent();
void ForkChild();

Pool& ThePool()
{
    // Decoders may outlive static destruction.
    static Pool* pool = [] {
        auto* made = new Pool;
        ::pthread_atfork(ForkPrepare, ForkParent, ForkChild);
        return made;
    }();
    return *pool;
}

void ForkPrepare() { ThePool().LockForFork(); }
void ForkParent() { ThePool().UnlockForFork(); }
void ForkChild() { ThePool().ForgetAfterFork(); }

int UsableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    return std::max(1, CPU_COUNT(&set));
}

// What identifies a file's bytes for GaveUpOn: its size and its head.
constexpr size_t kKeyHead = 64 << 10;

uint64_t HeadHash(const uint8_t* data, size_t size)
{
    uint64_t hash = 1469598103934665603ull;
    for (size_t i = 0; i < std::min(size, kKeyHead); ++i)
        hash = (hash ^ data[i]) * 1099511628211ull;
    return hash;
}

// A fake decoder of a test, when one is set.
std::mutex testExecutableLock;
std::string testExecutable;

std::optional<Decoder> Pool::Spawn(std::string& why)
{
    std::string path;
    {
        std::lock_guard lock(testExecutableLock);
        path = testExecutable;
    }
    if (path.empty())
        path = DecoderExecutable();
    if (path.empty()) {
        why = "the program's picture decoder (velmora-decoder) is not installed";
        return std::nullopt;
    }
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
        why = std::string("no picture decoder could be started: ") + std::strerror(errno);
        return std::nullopt;
    }
    Limits limits;
    {
        std::lock_guard lock(mutex_);
        limits = limits_;
    }
    std::vector<std::string> words = {path, "--memory=" + std::to_string(limits.memoryBytes),
                                      "--cpu=" + std::to_string(limits.cpuSeconds),
                                      "--wall=" + std::to_string(limits.wallSeconds)};
    if (hooks_)
        words.push_back("--test-hooks");
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    char* env[] = {nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pair[1], 3);
    posix_spawn_file_actions_addclosefrom_np(&actions, 4);
    pid_t pid = -1;
    const int error = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), env);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pair[1]);
    if (error != 0) {
        ::close(pair[0]);
        why = std::string("no picture decoder could be started: ") + std::strerror(error);
        return std::nullopt;
    }
    ++started_;
    return Decoder{pid, pair[0], -1, 0};
}

std::optional<Decoder> Pool::Acquire(std::string& why, uint64_t bytesName)
{
    std::unique_lock lock(mutex_);
    for (;;) {
        while (!idle_.empty()) {
            // The one that has the bytes already, if it is free.
            auto take = std::prev(idle_.end());
            if (bytesName != 0)
                if (auto holding = std::find_if(idle_.begin(), idle_.end(),
                                                [bytesName](const Decoder& d) { return d.holds == bytesName; });
                    holding != idle_.end())
                    take = holding;
            const Decoder d = *take;
            idle_.erase(take);
            // One that died while idle (killed by hand, say) is replaced.
            int status = 0;
            if (::waitpid(d.pid, &status, WNOHANG) == d.pid) {
                Close(d);
                --running_;
                continue;
            }
            busy_.push_back(d.pid);
            return d;
        }
        if (running_ < UsableCores()) {
            ++running_;
            lock.unlock();
            std::optional<Decoder> d = Spawn(why);
            lock.lock();
            if (!d) {
                --running_;
                freed_.notify_one();
                return std::nullopt;
            }
            busy_.push_back(d->pid);
            return d;
        }
        freed_.wait(lock);
    }
}

void Pool::Release(const Decoder& d)
{
    std::lock_guard lock(mutex_);
    busy_.erase(std::remove(busy_.begin(), busy_.end(), d.pid), busy_.end());
    idle_.push_back(d);
    freed_.notify_one();
}

void Pool::End(const Decoder& d)
{
    ::kill(d.pid, SIGKILL);
    while (::waitpid(d.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    Close(d);
    std::lock_guard lock(mutex_);
    busy_.erase(std::remove(busy_.begin(), busy_.end(), d.pid), busy_.end());
    --running_;
    freed_.notify_one();
}

void Pool::EndAll()
{
    std::vector<Decoder> idle;
    {
        std::lock_guard lock(mutex_);
        idle.swap(idle_);
    }
    for (const Decoder& d : idle) {
        ::kill(d.pid, SIGKILL);
        ::waitpid(d.pid, nullptr, 0);
        Close(d);
        std::lock_guard lock(mutex_);
        --running_;
    }
}

std::vector<pid_t> Pool::Running()
{
    std::lock_guard lock(mutex_);
    std::vector<pid_t> pids = busy_;
    for (const Decoder& d : idle_)
        pids.push_back(d.pid);
    return pids;
}

void Pool::NoteGaveUp(const PictureBytes& picture)
{
    std::vector<uint8_t> head;
    const uint8_t* data = picture.data;
    if (picture.file >= 0) {
        head.resize(std::min(picture.size, kKeyHead));
        // A file that ended early is no file to know again.
        if (!FdReadAllAt(picture.file, head.data(), int64_t(head.size()), 0))
            return;
        data = head.data();
    }
    std::lock_guard lock(mutex_);
    gaveUp_.emplace_back(picture.size, HeadHash(data, picture.size));
    if (gaveUp_.size() > 256)
        gaveUp_.pop_front();
}

bool Pool::GaveUpOn(const uint8_t* head, size_t headSize, uint64_t totalSize)
{
    if (headSize < std::min<uint64_t>(totalSize, kKeyHead))
        return false;
    const std::pair<uint64_t, uint64_t> key(totalSize, HeadHash(head, headSize));
    std::lock_guard lock(mutex_);
    return std::find(gaveUp_.begin(), gaveUp_.end(), key) != gaveUp_.end();
}

void Pool::KeepSpare(int fd)
{
    if (fd < 0)
        return;
    // Only a file a decoder can write into again, of a size that stays.
    const std::optional<uint64_t> size = GoingRoundSize(fd);
    if (!size || *size < kMinSpareBytes || *size > kMaxSpareBytes) {
        ::close(fd);
        return;
    }
    int dropped = -1;
    {
        std::lock_guard lock(mutex_);
        if (!reaping_) {
            try {
                std::thread([this] { CloseStaleSpares(); }).detach();
            } catch (const std::system_error&) {
                // Nothing would close it in time: not kept.
                dropped = fd;
                fd = -1;
            }
            reaping_ = fd >= 0;
        }
        if (fd >= 0 && int(spares_.size()) >= UsableCores()) {
            dropped = spares_.front().fd;
            spares_.erase(spares_.begin());
        }
        if (fd >= 0)
            spares_.push_back(Spare{fd, std::chrono::steady_clock::now() + spareLife_});
        spareKept_.notify_one();
    }
    if (dropped >= 0)
        ::close(dropped);
}

void Pool::CloseStaleSpares()
{
    std::unique_lock lock(mutex_);
    while (!spares_.empty()) {
        const auto now = std::chrono::steady_clock::now();
        std::vector<int> stale;
        std::erase_if(spares_, [&](const Spare& s) {
            if (s.until > now)
                return false;
            stale.push_back(s.fd);
            return true;
        });
        if (!stale.empty()) {
            lock.unlock();
            for (const int fd : stale)
                ::close(fd);
            lock.lock();
            continue;
        }
        const auto next = std::min_element(spares_.begin(), spares_.end(),
                                           [](const Spare& a, const Spare& b) { return a.until < b.until; })->until;
        spareKept_.wait_until(lock, next);
    }
    reaping_ = false;
}

int Pool::TakeSpare()
{
    std::lock_guard lock(mutex_);
    if (spares_.empty())
        return -1;
    const int fd = spares_.back().fd;
    spares_.pop_back();
    return fd;
}

Result Pool::Run(Op op, const int64_t (&args)[6], const PictureBytes& picture, uint64_t bytesName)
{
    Result failed;
    failed.kind = Result::Failed;
    const size_t size = picture.size;
    const bool inFile = picture.file >= 0;
    // A picture in memory too large for a decoder's own request file goes
    // in a file of its own, made once whichever decoder takes it.
    const int ownFile = !inFile && size > kRequestFileBytes ? SealedCopy(picture.data, size) : -1;
    if (!inFile && size > kRequestFileBytes && ownFile < 0) {
        failed.refusal = std::string("there is no memory to hand it to the picture decoder: ") + std::strerror(errno);
        return failed;
    }
    struct Closer {
        int fd;
        ~Closer()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } closer{ownFile};
    RequestHead head;
    head.op = op;
    std::copy(std::begin(args), std::end(args), head.args);
    head.size = size;
    int wallSeconds;
    {
        std::lock_guard lock(mutex_);
        wallSeconds = limits_.wallSeconds;
    }
    // A decoder that died while idle is only seen when the request cannot
    // be sent: that one is no fault of this picture's.
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::optional<Decoder> d = Acquire(failed.refusal, bytesName);
        if (!d)
            return failed;
        // Sent without a file, the request is for the bytes the decoder
        // kept of its last one.
        const bool held = size > 0 && bytesName != 0 && d->holds == bytesName;
        const int bytes = size == 0 || held ? -1
                          : inFile          ? picture.file
                          : ownFile >= 0    ? ownFile
                                            : FillRequest(*d, picture.data, size);
        if (size > 0 && !held && bytes < 0) {
            failed.refusal = std::string("there is no memory to hand it to the picture decoder: ") + std::strerror(errno);
            // The decoder is sound; its file is made again for the next picture.
            if (d->request >= 0)
                ::close(d->request);
            d->request = -1;
            d->holds = 0;
            Release(*d);
            return failed;
        }
        if (size > 0 && !held) {
            if (!inFile)
                ++copied_;
            // What the decoder keeps of its request (see kRequestFileBytes).
            d->holds = size <= kRequestFileBytes ? bytesName : 0;
        } else if (size == 0) {
            d->holds = 0;
        }
        head.fromFile = bytes >= 0 && inFile;
        // Only the picture library's decode has rows to put in a spare. It
        // goes to this request alone, whatever becomes of it: the decoder
        // sends it back with the pixels, or closes it.
        const int spare = op == Op::FreeImageLoad && size > 0 ? TakeSpare() : -1;
        const bool sent = Send(d->socket, &head, sizeof head, nullptr, 0, bytes, spare);
        if (spare >= 0)
            ::close(spare);
        if (!sent) {
            End(*d);
            continue;
        }
        std::optional<Result> answer = ReceiveAnswer(d->socket, wallSeconds);
        if (!answer) {
            End(*d);
            NoteGaveUp(picture);
            failed.refusal = kDecoderGaveUpRefusal;
            return failed;
        }
        // A file the decoder could not read whole left it nothing to keep.
        if (head.fromFile && answer->kind != Result::Done)
            d->holds = 0;
        Release(*d);
        return std::move(*answer);
    }
    failed.refusal = "no picture decoder stays running";
    return failed;
}

bool Executable(const std::string& path)
{
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The folder of the program or module this code is linked into.
std::string OwnFolder()
{
    struct Search {
        uintptr_t address;
        std::string file;
        bool found = false;
    } search{reinterpret_cast<uintptr_t>(&OwnFolder), {}, false};
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* context) {
            auto* s = static_cast<Search*>(context);
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& ph = info->dlpi_phdr[i];
                const uintptr_t start = info->dlpi_addr + ph.p_vaddr;
                if (ph.p_type == PT_LOAD && s->address >= start && s->address < start + ph.p_memsz) {
                    s->file = info->dlpi_name ? info->dlpi_name : "";
                    s->found = true;
                    return 1;
                }
            }
            return 0;
        },
        &search);
    std::string file = search.file;
    if (file.empty() || file[0] != '/') {
        char self[4096];
        const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
        if (n <= 0)
            return {};
        file.assign(self, size_t(n));
    }
    return file.substr(0, file.find_last_of('/'));
}

}  // namespace

std::optional<Result> ReceiveAnswer(int socket, int wallSeconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(wallSeconds);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        pollfd p{socket, POLLIN, 0};
        const int ready = ::poll(&p, 1, int(std::min<int64_t>(left.count(), 60'000)));
        if (ready < 0 && errno != EINTR)
            return std::nullopt;
        if (ready > 0)
            break;
    }
    std::vector<uint8_t> buffer(sizeof(ReplyHead) + kMaxMetaBytes);
    int fd = -1;
    const ssize_t got = Receive(socket, buffer.data(), buffer.size(), &fd);
    struct Closer {
        int fd;
        ~Closer()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } closer{fd};
    ReplyHead head;
    if (got < ssize_t(sizeof head))
        return std::nullopt;
    std::memcpy(&head, buffer.data(), sizeof head);
    if (head.magic != kReplyMagic || head.metaSize != size_t(got) - sizeof head ||
        (head.status != Status::Ok && head.status != Status::Refused) || head.pixelBytes > kMaxPixelBytes ||
        (head.pixelBytes > 0) != (fd >= 0))
        return std::nullopt;
    Result result;
    result.meta.assign(buffer.begin() + sizeof head, buffer.begin() + got);
    if (head.status == Status::Refused) {
        result.kind = Result::Refused;
        MetaReader reader(result.meta.data(), result.meta.size());
        if (!reader.Text(result.refusal, 1024) || result.refusal.empty())
            return std::nullopt;
        return result;
    }
    if (head.pixelBytes > 0) {
        // What the pixels are decides whether they may still change (see
        // kSealedForReuse): the reader of the description checks.
        result.pixels = SealedFile::Adopt(fd, head.pixelBytes, kSealedAgainstShrinking);
        if (!result.pixels)
            return std::nullopt;
    }
    result.kind = Result::Done;
    return result;
}

bool DecodedHere()
{
    return decodedHere.load() || (hereWithoutDecoder.load() && DecoderExecutable().empty());
}

void DecodeHere()
{
    decodedHere = true;
}

void DecodeHereWithoutDecoder()
{
    hereWithoutDecoder = true;
}

std::string DecoderExecutable()
{
    static const std::string found = [] {
        const std::string folder = OwnFolder();
        std::vector<std::string> candidates;
        if (!folder.empty()) {
            candidates.push_back(folder + "/velmora-decoder");
            candidates.push_back(folder + "/../lib/velmora-voravev/velmora-decoder");
        }
#ifdef VELMORA_BUILT_DECODER
        candidates.push_back(VELMORA_BUILT_DECODER);
#endif
        for (const std::string& path : candidates)
            if (Executable(path))
                return path;
        return std::string();
    }();
    return found;
}

uint64_t NewBytesName()
{
    static std::atomic<uint64_t> last{0};
    return ++last;
}

Result Run(Op op, const int64_t (&args)[6], const PictureBytes& bytes, uint64_t bytesName)
{
    return ThePool().Run(op, args, bytes, bytesName);
}

bool GaveUpOn(const uint8_t* head, size_t headSize, uint64_t totalSize)
{
    return ThePool().GaveUpOn(head, headSize, totalSize);
}

void KeepSpare(int fd)
{
    ThePool().KeepSpare(fd);
}

namespace testing {

void EnableHooks()
{
    ThePool().EnableHooks();
    ThePool().EndAll();
}

void UseExecutable(const std::string& path)
{
    {
        std::lock_guard lock(testExecutableLock);
        testExecutable = path;
    }
    ThePool().EndAll();
}

void SetLimits(const Limits& limits)
{
    ThePool().SetLimits(limits);
}

void EndAll()
{
    ThePool().EndAll();
}

std::vector<pid_t> Running()
{
    return ThePool().Running();
}

std::vector<pid_t> Busy()
{
    return ThePool().Busy();
}

int Started()
{
    return ThePool().Started();
}

int BytesCopied()
{
    return ThePool().BytesCopied();
}

void SetDecodedHere(bool here)
{
    decodedHere = here;
}

int Spares()
{
    return ThePool().Spares();
}

int TakeSpare()
{
    return ThePool().TakeSpare();
}

int MostSpares()
{
    return UsableCores();
}

void SetSpareLife(std::chrono::milliseconds life)
{
    ThePool().SetSpareLife(life);
}

}  // namespace testing

}  // namespace decoder
