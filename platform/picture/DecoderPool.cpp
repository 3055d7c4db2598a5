#include "platform/picture/DecoderPool.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <cstdio>
#include <string_view>
#include <fcntl.h>
#include <functional>
#include <link.h>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "platform/picture/PictureLimits.h"
#include "platform/rtl/FileDescriptor.h"

// The decoder's own executable says so (main.cpp): it starts none.
extern "C" __attribute__((weak)) const char velmora_decoder_process;

namespace decoder {

namespace {

std::atomic<bool> decodedHere{false};
std::atomic<bool> hereWithoutDecoder{false};

// A decoder's processor time for its whole life, as a number of pictures'
// worth: its own hard limit, which it cannot lift, for a decoder whose
// program no longer counts. The program retires a decoder before a picture
// could find less than its own share left.
constexpr int kPicturesOfProcessorTime = 4;

int LifeSeconds(const Limits& limits)
{
    return kPicturesOfProcessorTime * limits.cpuSeconds + 4;
}

// The program's wait for an answer outlasts the decoder's own alarm by
// this much, so that each is seen doing its part.
constexpr int kWaitBeyondAlarmSeconds = 2;

// The processor time a process has used, in seconds; a negative number when
// it cannot be read.
double ProcessorSeconds(pid_t pid)
{
    clockid_t clock;
    timespec used{};
    if (::clock_getcpuclockid(pid, &clock) != 0 || ::clock_gettime(clock, &used) != 0)
        return -1;
    return double(used.tv_sec) + double(used.tv_nsec) / 1e9;
}

struct Decoder {
    pid_t pid = -1;
    int socket = -1;
    // The memory file this decoder's pictures are sent in, refilled for
    // each (see FillRequest); -1 until the first.
    int request = -1;
    // The name of the bytes the decoder's last request held (see
    // NewBytesName), which it keeps mapped; 0 for none or unnamed ones.
    uint64_t holds = 0;
};

// A spare pixel file: a 12 MP camera picture's rows up to a 24 MP one's
// (72 MB), with room to spare. A picture larger than that gets a file of
// its own as before, a small one too: its pages cost little to make, and
// it would only stand in a large picture's way.
constexpr uint64_t kMinSpareBytes = uint64_t{1} << 20;
// A spare untaken this long is closed: a program that has stopped reading
// pictures holds no pages for them.
constexpr std::chrono::milliseconds kSpareLife{3000};

struct Spare {
    int fd;
    pid_t owner;  // the decoder that wrote it, the only one it goes to
    std::chrono::steady_clock::time_point until;
};

// Which decoder wrote a file that may go round, by the file's identity.
struct FileOwner {
    dev_t device;
    ino_t inode;
    pid_t owner;
};
// Files the program still holds pictures in; the oldest are forgotten
// (their files then close rather than go round).
constexpr size_t kMostOwners = 1024;

bool Identity(int fd, dev_t& device, ino_t& inode)
{
    struct stat st{};
    if (::fstat(fd, &st) != 0)
        return false;
    device = st.st_dev;
    inode = st.st_ino;
    return true;
}

// Whether the decoder holds a descriptor of a memory file, or that cannot
// be told. Once its reply is in, a decoder of ours holds none: every file
// it is given is closed before it answers (DecodeNextInto), and it can
// make none.
bool HoldsMemoryFiles(pid_t pid)
{
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%d/fd", int(pid));
    const int folder = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* entries = folder < 0 ? nullptr : ::fdopendir(folder);
    if (!entries) {
        if (folder >= 0)
            ::close(folder);
        return true;
    }
    bool holds = false;
    constexpr std::string_view kMemoryFile = "/memfd:";
    while (const dirent* entry = ::readdir(entries)) {
        char target[64];
        const ssize_t length = entry->d_name[0] == '.' ? -1 : ::readlinkat(folder, entry->d_name, target, sizeof target);
        holds |= length >= ssize_t(kMemoryFile.size()) && std::string_view(target, size_t(length)).starts_with(kMemoryFile);
    }
    ::closedir(entries);
    return holds;
}

void Close(const Decoder& d)
{
    ::close(d.socket);
    if (d.request >= 0)
        ::close(d.request);
}

// Copies the picture's bytes into d's request file, made first: the
// descriptor to send, or -1 when the picture is too large for it or the
// file cannot be made or written (errno says why). The file is made at
// its largest and sealed against any change of size, so that the decoder
// can hold no more in it than that; its pages are made by the writes
// here, once, and stay for the next picture.
int FillRequest(Decoder& d, const uint8_t* data, size_t size)
{
    if (size > kRequestFileBytes)
        return -1;
    if (d.request < 0) {
        d.request = ::memfd_create("velmora-request", MFD_CLOEXEC | MFD_ALLOW_SEALING);
        if (d.request < 0 || ::ftruncate(d.request, off_t(kRequestFileBytes)) != 0 ||
            ::fcntl(d.request, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW) != 0)
            return -1;
    }
    return FdWriteAllAt(d.request, data, int64_t(size), 0) ? d.request : -1;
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
    int LastEnd() const { return lastEnd_; }
    std::string Unavailable()
    {
        std::lock_guard lock(mutex_);
        return unavailable_;
    }
    void SearchFrom(const std::string& folder)
    {
        {
            std::lock_guard lock(mutex_);
            searchFrom_ = folder;
            unavailable_.clear();
        }
        EndAll();
    }
    // Starts the thread decoders are started from, with the priority of
    // the thread calling (the program's main thread, before any other).
    void StartSpawner();
    // Ends every decoder as the program ends; the busy ones' callers get
    // no answer.
    void EndAllAtExit();
    int Faults() const { return faults_; }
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
    void LockForFork()
    {
        mutex_.lock();
        spawnMutex_.lock();
    }
    void UnlockForFork()
    {
        spawnMutex_.unlock();
        mutex_.unlock();
    }
    void ForgetAfterFork()
    {
        spawns_.clear();
        spawning_ = false;  // the thread did not come along
        spawnMutex_.unlock();
        for (const Decoder& d : idle_)
            Close(d);
        idle_.clear();
        busy_.clear();
        running_ = 0;
        for (const Spare& s : spares_)
            ::close(s.fd);
        spares_.clear();
        owners_.clear();
        reaping_ = false;  // the thread did not come along
        mutex_.unlock();
    }
    void NoteGaveUp(const PictureBytes& picture);
    bool GaveUpOn(const uint8_t* head, size_t headSize, uint64_t totalSize);
    void KeepSpare(int fd);
    // A spare of the decoder's (any decoder's for -1) for the caller to
    // send and close, or -1.
    int TakeSpare(pid_t owner);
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
    // Runs work on the spawner thread and waits for it.
    void OnSpawner(const std::function<void()>& work);
    void SpawnerLoop();
    // Whether the decoder passed its processor time before answering, or
    // its wall time: false then, true once there is an answer to read.
    bool AwaitAnswer(const Decoder& d, const Limits& limits);
    // Notes how a decoder ended: a fault of its own (see
    // testing::Faults), or why no decoder will run.
    void NoteEnd(int status);
    // Closes the spares of a decoder that is gone (under mutex_).
    void DropSparesLocked(pid_t owner);
public:
    void NoteOwner(int fd, pid_t owner);

private:

    std::mutex mutex_;
    std::condition_variable freed_;
    std::vector<Decoder> idle_;
    std::vector<pid_t> busy_;
    int running_ = 0;
    std::atomic<int> started_{0};
    std::atomic<int> lastEnd_{-1};
    std::string unavailable_;
    std::string searchFrom_;
    std::mutex spawnMutex_;
    std::condition_variable spawnAsked_, spawnDone_;
    std::deque<const std::function<void()>*> spawns_;
    uint64_t spawnsDone_ = 0, spawnsAsked_ = 0;
    bool spawning_ = false;
    std::atomic<int> copied_{0};
    std::atomic<int> faults_{0};
    std::atomic<bool> hooks_{false};
    Limits limits_;
    std::deque<std::pair<uint64_t, uint64_t>> gaveUp_;
    // The spares, the latest kept last; one per decoder there may be at
    // most. Closed once untaken for spareLife_ by a thread that runs
    // only while there are spares.
    void CloseStaleSpares();
    std::vector<Spare> spares_;
    std::chrono::milliseconds spareLife_{kSpareLife};
    std::deque<FileOwner> owners_;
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
        std::atexit([] { ThePool().EndAllAtExit(); });
        return made;
    }();
    return *pool;
}

// The spawner thread is started while the program has only its main
// thread: decoders then run at the program's priority, not at that of the
// background thread that happens to need the first one.
[[maybe_unused]] const bool spawnerStarted = [] {
    if (&velmora_decoder_process != nullptr)
        return false;
    ThePool().StartSpawner();
    return true;
}();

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

void Pool::StartSpawner()
{
    std::lock_guard lock(spawnMutex_);
    if (spawning_)
        return;
    std::thread([this] { SpawnerLoop(); }).detach();
    spawning_ = true;
}

void Pool::SpawnerLoop()
{
    std::unique_lock lock(spawnMutex_);
    for (;;) {
        spawnAsked_.wait(lock, [this] { return !spawns_.empty(); });
        const std::function<void()>* work = spawns_.front();
        spawns_.pop_front();
        lock.unlock();
        (*work)();
        lock.lock();
        ++spawnsDone_;
        spawnDone_.notify_all();
    }
}

void Pool::OnSpawner(const std::function<void()>& work)
{
    // A decoder dies with the thread that started it: never a caller's
    // thread, which may end long before the program does.
    try {
        StartSpawner();
    } catch (const std::system_error&) {
        work();  // no thread to be had: this one's priority and life
        return;
    }
    std::unique_lock lock(spawnMutex_);
    spawns_.push_back(&work);
    const uint64_t ticket = ++spawnsAsked_;
    spawnAsked_.notify_one();
    spawnDone_.wait(lock, [&] { return spawnsDone_ >= ticket; });
}

void Pool::NoteEnd(int status)
{
    lastEnd_ = status;
    // A process that is already ending keeps the cause it ends with: the
    // pool's SIGKILL does not hide a crash.
    if (WIFSIGNALED(status) && WTERMSIG(status) != SIGKILL)
        for (const int fault : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS, SIGTRAP})
            faults_ += WTERMSIG(status) == fault;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != kDecoderCannotStartExit)
        return;
    std::lock_guard lock(mutex_);
    unavailable_ = "the program's picture decoder (velmora-decoder) cannot run on this system: it could not shut "
                   "itself off from the rest of the system before reading a picture (a system-call filter and "
                   "process limits). Run the program where seccomp filters are allowed (a container may forbid "
                   "them), or install it again";
}

std::optional<Decoder> Pool::Spawn(std::string& why)
{
    std::string folder;
    {
        std::lock_guard lock(mutex_);
        if (!unavailable_.empty()) {
            why = unavailable_;
            return std::nullopt;
        }
        folder = searchFrom_;
    }
    const std::string path = folder.empty() ? DecoderExecutable() : DecoderExecutableFrom(folder);
    if (path.empty()) {
        why = "the program's picture decoder (velmora-decoder) is not installed beside the program or in its "
              "library folder (lib/velmora-voravev), or it may be changed by other users than its owner: install "
              "the program again";
        std::lock_guard lock(mutex_);
        unavailable_ = why;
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
    std::vector<std::string> words = {path, "--parent=" + std::to_string(::getpid()),
                                      "--memory=" + std::to_string(AddressSpaceOf(limits)),
                                      "--cpu-life=" + std::to_string(LifeSeconds(limits)),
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
    // Its output streams are nobody's: a decoder taken over writes nothing
    // where the program's own messages go.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_adddup2(&actions, pair[1], 3);
    posix_spawn_file_actions_addclosefrom_np(&actions, 4);
    pid_t pid = -1;
    int error = 0;
    OnSpawner([&] { error = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), env); });
    posix_spawn_file_actions_destroy(&actions);
    ::close(pair[1]);
    if (error != 0) {
        ::close(pair[0]);
        why = std::string("no picture decoder could be started: ") + std::strerror(error);
        // Not for want of memory or processes: it will not start next time either.
        if (error != EAGAIN && error != ENOMEM) {
            why = "the program's picture decoder (velmora-decoder) cannot run on this system: " +
                  std::string(std::strerror(error)) + ". Install the program again";
            std::lock_guard lock(mutex_);
            unavailable_ = why;
        }
        return std::nullopt;
    }
    ++started_;
    return Decoder{pid, pair[0], -1};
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
                DropSparesLocked(d.pid);
                lock.unlock();
                NoteEnd(status);
                lock.lock();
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
    int status = 0;
    while (::waitpid(d.pid, &status, 0) < 0 && errno == EINTR) {
    }
    NoteEnd(status);
    Close(d);
    std::lock_guard lock(mutex_);
    busy_.erase(std::remove(busy_.begin(), busy_.end(), d.pid), busy_.end());
    --running_;
    DropSparesLocked(d.pid);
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
        int status = 0;
        while (::waitpid(d.pid, &status, 0) < 0 && errno == EINTR) {
        }
        NoteEnd(status);
        Close(d);
        std::lock_guard lock(mutex_);
        --running_;
        DropSparesLocked(d.pid);
    }
}

void Pool::EndAllAtExit()
{
    {
        std::lock_guard lock(mutex_);
        for (const pid_t pid : busy_)
            ::kill(pid, SIGKILL);
    }
    EndAll();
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
    // Only a file a decoder can write into again, of a size that stays,
    // that a decoder still running wrote.
    const std::optional<uint64_t> size = GoingRoundSize(fd);
    dev_t device{};
    ino_t inode{};
    if (!size || *size < kMinSpareBytes || *size > kMaxSpareBytes || !Identity(fd, device, inode)) {
        ::close(fd);
        return;
    }
    int dropped = -1;
    {
        std::lock_guard lock(mutex_);
        const auto owner = std::find_if(owners_.begin(), owners_.end(), [&](const FileOwner& o) {
            return o.device == device && o.inode == inode;
        });
        const bool running = owner != owners_.end() && (std::find(busy_.begin(), busy_.end(), owner->owner) != busy_.end() ||
                                                        std::any_of(idle_.begin(), idle_.end(), [&](const Decoder& d) {
                                                            return d.pid == owner->owner;
                                                        }));
        const pid_t writer = running ? owner->owner : -1;
        if (owner != owners_.end())
            owners_.erase(owner);
        if (!running) {
            dropped = fd;
            fd = -1;
        }
        if (fd >= 0 && !reaping_) {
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
            spares_.push_back(Spare{fd, writer, std::chrono::steady_clock::now() + spareLife_});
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

int Pool::TakeSpare(pid_t owner)
{
    std::lock_guard lock(mutex_);
    // The latest first.
    const auto spare = std::find_if(spares_.rbegin(), spares_.rend(),
                                    [owner](const Spare& s) { return owner < 0 || s.owner == owner; });
    if (spare == spares_.rend())
        return -1;
    const int fd = spare->fd;
    spares_.erase(std::next(spare).base());
    return fd;
}

void Pool::DropSparesLocked(pid_t owner)
{
    std::erase_if(spares_, [owner](const Spare& s) {
        if (s.owner != owner)
            return false;
        ::close(s.fd);
        return true;
    });
    std::erase_if(owners_, [owner](const FileOwner& o) { return o.owner == owner; });
}

void Pool::NoteOwner(int fd, pid_t owner)
{
    dev_t device{};
    ino_t inode{};
    if (!Identity(fd, device, inode))
        return;
    std::lock_guard lock(mutex_);
    std::erase_if(owners_, [&](const FileOwner& o) { return o.device == device && o.inode == inode; });
    owners_.push_back(FileOwner{device, inode, owner});
    if (owners_.size() > kMostOwners)
        owners_.pop_front();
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
    Limits limits;
    {
        std::lock_guard lock(mutex_);
        limits = limits_;
    }
    // A decoder that died while idle is only seen when the request cannot
    // be sent: that one is no fault of this picture's.
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::optional<Decoder> d = Acquire(failed.refusal, bytesName);
        if (!d)
            return failed;
        // One that could not give this picture all its processor time
        // before its own limit ends it is retired, not tried.
        if (const double spent = ProcessorSeconds(d->pid); spent + limits.cpuSeconds + 1 >= LifeSeconds(limits)) {
            End(*d);
            continue;
        }
        // What a decode writes goes in files of the program's own, sized
        // here: a file for this reply and, for the picture library's rows,
        // a spare this decoder filled before. They go to this request
        // alone, whatever becomes of it.
        struct Files {
            int fd[kRequestFiles] = {-1, -1, -1};
            ~Files()
            {
                for (const int each : {fd[kRequestPixels], fd[kRequestSpare]})
                    if (each >= 0)
                        ::close(each);
            }
        } files;
        // A request of a header has no pixels to answer with.
        if (size > 0 && op != Op::FreeImageHeader && op != Op::QtInfo) {
            files.fd[kRequestPixels] = PixelFile(ReplyFileBytes(limits));
            if (files.fd[kRequestPixels] < 0) {
                failed.refusal = std::string("there is no memory for the picture decoder's answer: ") + std::strerror(errno);
                Release(*d);
                return failed;
            }
            if (op == Op::FreeImageLoad)
                files.fd[kRequestSpare] = TakeSpare(d->pid);
        }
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
        files.fd[kRequestBytes] = bytes;
        head.files = 0;
        for (int i = 0; i < kRequestFiles; ++i)
            head.files |= files.fd[i] >= 0 ? 1u << i : 0u;
        if (!Send(d->socket, &head, sizeof head, nullptr, 0, files.fd, kRequestFiles)) {
            End(*d);
            continue;
        }
        std::optional<Result> answer;
        if (AwaitAnswer(*d, limits))
            answer = ReceiveAnswer(d->socket, 1, files.fd[kRequestPixels], files.fd[kRequestSpare]);
        if (!answer) {
            End(*d);
            // One that could not start says nothing of this picture.
            if (std::string none = Unavailable(); !none.empty()) {
                failed.refusal = std::move(none);
                return failed;
            }
            NoteGaveUp(picture);
            failed.refusal = kDecoderGaveUpRefusal;
            return failed;
        }
        if (answer->pixels && !answer->pixels->SealedWhole())
            NoteOwner(answer->pixels->Descriptor(), d->pid);
        // A decoder that kept a way into a file of the program's would hold
        // pages no bound counts, or write a later picture's pixels: it is
        // ended, which takes everything it held. Its answer stands; the
        // files it answered in are sealed or go back to no other decoder.
        if (files.fd[kRequestPixels] >= 0 && HoldsMemoryFiles(d->pid)) {
            End(*d);
            return std::move(*answer);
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

bool Pool::AwaitAnswer(const Decoder& d, const Limits& limits)
{
    const double start = ProcessorSeconds(d.pid);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(limits.wallSeconds + kWaitBeyondAlarmSeconds);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        // Looked at a few times a second: an answer wakes the wait at once.
        pollfd p{d.socket, POLLIN, 0};
        const int ready = ::poll(&p, 1, int(std::min<int64_t>(left.count(), 200)));
        if (ready < 0 && errno != EINTR)
            return false;
        if (ready > 0)
            return true;
        if (const double now = ProcessorSeconds(d.pid); now >= 0 && start >= 0 && now - start > limits.cpuSeconds)
            return false;
    }
}

// Owned by this user or root, and writable by nobody else.
bool OnlyOwnersMayChange(const struct stat& st)
{
    return (st.st_uid == ::getuid() || st.st_uid == 0) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The decoder at path, once links are followed: a regular executable file
// in a folder that only its owners may change, and the folder path was
// found in too (it holds the link). Empty when not.
std::string Trusted(const std::string& path)
{
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real)
        return {};
    const std::string file(real);
    std::free(real);
    struct stat st{}, folder{}, linkFolder{};
    const std::string parent = file.substr(0, std::max<size_t>(file.find_last_of('/'), 1));
    const std::string linkParent = path.substr(0, std::max<size_t>(path.find_last_of('/'), 1));
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(file.c_str(), X_OK) != 0 ||
        !OnlyOwnersMayChange(st) || ::stat(parent.c_str(), &folder) != 0 || !OnlyOwnersMayChange(folder) ||
        ::stat(linkParent.c_str(), &linkFolder) != 0 || !OnlyOwnersMayChange(linkFolder))
        return {};
    return file;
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

std::optional<Result> ReceiveAnswer(int socket, int wallSeconds, int file, int spare)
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
    // A reply brings no descriptor: one that does is no decoder's of ours.
    const ssize_t got = Receive(socket, buffer.data(), buffer.size());
    ReplyHead head;
    if (got < ssize_t(sizeof head))
        return std::nullopt;
    std::memcpy(&head, buffer.data(), sizeof head);
    const uint32_t in = head.where & (kPixelsInFile | kPixelsInSpare);
    const int fd = in == kPixelsInFile ? file : in == kPixelsInSpare ? spare : -1;
    if (head.magic != kReplyMagic || head.metaSize != size_t(got) - sizeof head ||
        (head.status != Status::Ok && head.status != Status::Refused) || head.pixelBytes > kMaxPixelBytes ||
        (head.pixelBytes > 0) != (head.where != 0) ||
        (head.where & ~uint32_t(kPixelsInFile | kPixelsInSpare | kPixelsStayWritable)) != 0 ||
        (head.pixelBytes > 0 && fd < 0))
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
        result.pixels = TakeReplyFile(fd, head.pixelBytes, fd == file, (head.where & kPixelsStayWritable) != 0);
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
    static const std::string found = DecoderExecutableFrom(OwnFolder());
    return found;
}

std::string DecoderExecutableFrom(const std::string& folder)
{
    if (folder.empty())
        return {};
    for (const std::string& path : {folder + "/velmora-decoder", folder + "/../lib/velmora-voravev/velmora-decoder"})
        if (std::string trusted = Trusted(path); !trusted.empty())
            return trusted;
    return {};
}

std::string Unavailable()
{
    return ThePool().Unavailable();
}

uint64_t ReplyFileBytes(const Limits& limits)
{
    return std::min(kMaxPixelBytes, limits.memoryBytes / 4);
}

uint64_t AddressSpaceOf(const Limits& limits)
{
    const uint64_t files = ReplyFileBytes(limits) + kMaxSpareBytes + kRequestFileBytes;
    return limits.memoryBytes > 2 * files ? limits.memoryBytes - files : limits.memoryBytes / 2;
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

int LastEnd()
{
    return ThePool().LastEnd();
}

void SearchDecoderFrom(const std::string& folder)
{
    ThePool().SearchFrom(folder);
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
    return ThePool().TakeSpare(-1);
}

void SetWriter(int fd, pid_t pid)
{
    ThePool().NoteOwner(fd, pid);
}

int Faults()
{
    return ThePool().Faults();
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
