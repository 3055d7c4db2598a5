#include "platform/picture/decoder/DecoderSandbox.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sched.h>
#include <seccomp.h>
#include <sys/prctl.h>
#include <fcntl.h>
#include <csignal>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include "FreeImage/FreeBitmap.h"
#include "platform/picture/DecoderChannel.h"
#include "platform/gdiplus/SrgbImage.h"

void PrepareDecoders()
{
    // Each format written and read back once, so that every reader plugin
    // is loaded now; the filter would keep it from being opened later.
    QImage sample(2, 2, QImage::Format_RGB32);
    sample.fill(Qt::white);
    for (const char* format : {"jpeg", "png", "gif", "bmp", "tiff", "ico"}) {
        QByteArray encoded;
        QBuffer out(&encoded);
        out.open(QIODevice::WriteOnly);
        QImageWriter(&out, format).write(sample);
        QBuffer in(&encoded);
        in.open(QIODevice::ReadOnly);
        QImageReader(&in).read();
    }
    // Every plugin Qt lists, for the formats a template's pictures may use;
    // their complaints about an empty file are no news.
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
        QBuffer empty;
        empty.open(QIODevice::ReadOnly);
        QImageReader(&empty, format).canRead();
    }
    qInstallMessageHandler(previous);
    TFreeBitmap warm;
    QImage colour(1, 1, QImage::Format_RGB32);
    ImageToSrgb(colour, std::vector<uint8_t>());
}

namespace {

// Lowers a limit to value, or keeps the lower one the decoder was started
// under (a test's bounded child, a user's ulimit): it cannot raise that.
// Hard and soft alike, so that nothing in the decoder can lift it again.
bool Lower(decltype(RLIMIT_AS) resource, rlim_t value)
{
    rlimit inherited{};
    ::getrlimit(resource, &inherited);
    const rlim_t cap = inherited.rlim_cur == RLIM_INFINITY ? value : std::min(value, inherited.rlim_cur);
    const rlimit limit{cap, cap};
    return ::setrlimit(resource, &limit) == 0;
}

// Every limit's hard value brought down to its soft one: a soft limit
// alone is one the decoder may raise again (as root, past any hard one:
// the filter keeps setrlimit out for that).
bool HardAtSoft()
{
    for (int resource = 0; resource < RLIM_NLIMITS; ++resource) {
        rlimit limit{};
        if (::getrlimit(__rlimit_resource(resource), &limit) != 0)
            return false;
        limit.rlim_max = limit.rlim_cur;
        if (::setrlimit(__rlimit_resource(resource), &limit) != 0)
            return false;
    }
    return true;
}

// AddressSanitizer reserves terabytes of shadow memory as the process
// starts, so a sanitized decoder's limit counts from what it holds before
// its first picture; an ordinary build's counts from nothing.
#if defined(__SANITIZE_ADDRESS__)
#define VELMORA_SHADOWED_ADDRESSES 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELMORA_SHADOWED_ADDRESSES 1
#endif
#endif

uint64_t AddressesHeldAtStart()
{
#ifdef VELMORA_SHADOWED_ADDRESSES
    unsigned long long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%llu", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    return uint64_t(pages) * uint64_t(::sysconf(_SC_PAGESIZE));
#else
    return 0;
#endif
}

#if defined(__x86_64__)
// The C library's fstat is a newfstatat of "" with AT_EMPTY_PATH, and a
// filter cannot read the path: the call is trapped here and done as the
// plain fstat of the descriptor it names, and any path is refused, so
// that nothing learns even the size or times of a file it may not open.
void StatTrapped(int, siginfo_t* info, void* context)
{
    auto* registers = static_cast<ucontext_t*>(context)->uc_mcontext.gregs;
    long result = -EPERM;
    if (info->si_syscall == __NR_newfstatat) {
        const auto* path = reinterpret_cast<const char*>(registers[REG_RSI]);
        const long flags = long(registers[REG_R10]);
        if (path && path[0] == '\0' && (flags & AT_EMPTY_PATH) != 0) {
            const int saved = errno;
            result = ::syscall(SYS_fstat, int(registers[REG_RDI]), reinterpret_cast<struct stat*>(registers[REG_RDX]));
            if (result < 0)
                result = -errno;
            errno = saved;
        }
    }
    registers[REG_RAX] = result;
}
#endif

}  // namespace

std::string EnterSandbox(uint64_t memoryBytes, int processorSeconds)
{
    memoryBytes += AddressesHeldAtStart();
    // Memory files lie outside the address space while they are written
    // without a mapping: the decoder makes none, and those the program
    // gives it are counted in its bound (decoder::AddressSpaceOf).
    if (!HardAtSoft() || !Lower(RLIMIT_AS, rlim_t(memoryBytes)) || !Lower(RLIMIT_CORE, 0) ||
        !Lower(RLIMIT_FSIZE, rlim_t(decoder::kMaxPixelBytes)) || !Lower(RLIMIT_NOFILE, 64) ||
        !Lower(RLIMIT_CPU, rlim_t(std::max(processorSeconds, 1))) || !Lower(RLIMIT_MEMLOCK, 0) ||
        !Lower(RLIMIT_MSGQUEUE, 0) || !Lower(RLIMIT_LOCKS, 0) || !Lower(RLIMIT_RTPRIO, 0) || !Lower(RLIMIT_NICE, 0))
        return std::string("setrlimit: ") + std::strerror(errno);
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return std::string("PR_SET_NO_NEW_PRIVS: ") + std::strerror(errno);
#if defined(__x86_64__)
    struct sigaction trap{};
    trap.sa_sigaction = StatTrapped;
    trap.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&trap.sa_mask);
    if (::sigaction(SIGSYS, &trap, nullptr) != 0)
        return std::string("sigaction: ") + std::strerror(errno);
#endif
    // Anything not named here fails with EPERM: open, socket, exec, fork
    // and the rest.
    scmp_filter_ctx filter = ::seccomp_init(SCMP_ACT_ERRNO(EPERM));
    if (!filter)
        return "seccomp_init failed";
    const int allowed[] = {
        SCMP_SYS(read), SCMP_SYS(write), SCMP_SYS(readv), SCMP_SYS(writev), SCMP_SYS(pread64), SCMP_SYS(pwrite64), SCMP_SYS(lseek),
        SCMP_SYS(close), SCMP_SYS(fstat), SCMP_SYS(recvmsg), SCMP_SYS(sendmsg),
        SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(madvise), SCMP_SYS(brk),
        // No memory files of its own: every one it writes is the program's
        // (see DecoderChannel.h), sized there and sealed against growth.
        SCMP_SYS(futex), SCMP_SYS(getpid), SCMP_SYS(gettid),
        SCMP_SYS(clock_gettime), SCMP_SYS(gettimeofday), SCMP_SYS(nanosleep), SCMP_SYS(clock_nanosleep),
        SCMP_SYS(sched_yield), SCMP_SYS(sched_getaffinity), SCMP_SYS(getrusage), SCMP_SYS(getrlimit),
        SCMP_SYS(getrandom), SCMP_SYS(rt_sigreturn),
        SCMP_SYS(rt_sigprocmask), SCMP_SYS(rt_sigaction), SCMP_SYS(sigaltstack), SCMP_SYS(pause),
        SCMP_SYS(exit), SCMP_SYS(exit_group), SCMP_SYS(restart_syscall), SCMP_SYS(set_robust_list), SCMP_SYS(rseq),
        // a thread's event loop wakes itself through a pipe of its own
        SCMP_SYS(eventfd2), SCMP_SYS(pipe2), SCMP_SYS(poll), SCMP_SYS(ppoll),
        SCMP_SYS(sched_getparam), SCMP_SYS(sched_getscheduler), SCMP_SYS(alarm), SCMP_SYS(setitimer)};
    int result = 0;
    for (const int call : allowed)
        result |= ::seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 0);
    // Every thread under the same filter, whoever started it.
    result |= ::seccomp_attr_set(filter, SCMP_FLTATR_CTL_TSYNC, 1);
    // No memory a picture's bytes could become code in: no decoder needs
    // one (the readers' code is all mapped at start).
    result |= ::seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(mmap), 1, SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0));
    result |= ::seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(mprotect), 1, SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0));
    // The descriptor commands the decoder and its libraries use; none that
    // would make the kernel signal a process of its choosing (F_SETOWN,
    // F_SETSIG, O_ASYNC, leases, notices).
    for (const int command : {F_GETFD, F_SETFD, F_GETFL, F_DUPFD_CLOEXEC, F_GET_SEALS, F_ADD_SEALS})
        result |= ::seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(fcntl), 1, SCMP_A1(SCMP_CMP_EQ, scmp_datum_t(command)));
    result |= ::seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(fcntl), 2, SCMP_A1(SCMP_CMP_EQ, scmp_datum_t(F_SETFL)),
                                 SCMP_A2(SCMP_CMP_MASKED_EQ, O_ASYNC, 0));
    // Its own limits may be read, never set: none of another process, and
    // none raised.
    result |= ::seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(prlimit64), 2, SCMP_A0(SCMP_CMP_EQ, 0),
                                 SCMP_A2(SCMP_CMP_EQ, 0));
#if defined(__x86_64__)
    result |= ::seccomp_rule_add(filter, SCMP_ACT_TRAP, SCMP_SYS(newfstatat), 0);
#else
    result |= ::seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(newfstatat), 1,
                                 SCMP_A3(SCMP_CMP_MASKED_EQ, AT_EMPTY_PATH, AT_EMPTY_PATH));
#endif
    // Threads of its own (Qt scales large images on several): a clone that
    // makes a thread, never one that makes a process. The C library asks
    // for clone3 first, whose flags a filter cannot see, and falls back.
    result |= ::seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(clone), 1,
                                 SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, CLONE_THREAD));
    result |= ::seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0);
    // Threads name themselves.
    result |= ::seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(prctl), 1, SCMP_A0(SCMP_CMP_EQ, PR_SET_NAME));
    // Signals to itself only: abort() and a crash end this process alone.
    const pid_t self = ::getpid();
    result |= ::seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(tgkill), 1, SCMP_A0(SCMP_CMP_EQ, scmp_datum_t(self)));
    result |= ::seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(kill), 1, SCMP_A0(SCMP_CMP_EQ, scmp_datum_t(self)));
    if (result == 0)
        result = ::seccomp_load(filter);
    ::seccomp_release(filter);
    return result == 0 ? std::string() : std::string("seccomp: ") + std::strerror(-result);
}
