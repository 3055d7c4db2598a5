// A decoder taken over by a picture: a probe enters the very sandbox the
// decoder enters, in a forked child, and then tries from inside what
// hostile code would try against the program that started it and against
// a bystander process of the same user. Each must fail, and the program's
// limits must be as they were.
#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/picture/decoder/DecoderSandbox.h"

namespace {

std::string Limits(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/limits");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A process of the same user that only waits to be ended.
struct Bystander {
    pid_t pid = ::fork();
    Bystander()
    {
        if (pid == 0) {
            for (;;)
                ::pause();
        }
    }
    ~Bystander()
    {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    bool Alive() const { return ::waitpid(pid, nullptr, WNOHANG) == 0; }
};

struct Attempt {
    const char* what;
    std::function<long()> run;  // a call's result: -1 (errno set) when refused
    bool allowed = false;       // what the decoder itself needs
};

// The outcome of each attempt inside the sandbox: 0 for refused, 1 for
// done; the first entry is 1 when the sandbox was entered. Empty when the
// child did not report in time.
std::vector<int> RunInSandbox(const std::vector<Attempt>& attempts, int channel)
{
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        std::vector<char> outcome(attempts.size() + 1, 0);
        outcome[0] = EnterSandbox(uint64_t{1} << 30, 30).empty();
        if (outcome[0])
            for (size_t i = 0; i < attempts.size(); ++i)
                outcome[i + 1] = attempts[i].run() != -1;
        // The program writes to the channel once the attempts are made: an
        // owner or signal set on it would be used now.
        const char done = 1;
        (void)::write(channel, &done, 1);
        (void)::write(report[1], outcome.data(), outcome.size());
        ::_exit(0);
    }
    ::close(report[1]);
    std::vector<char> outcome(attempts.size() + 1, 0);
    size_t got = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (got < outcome.size() && std::chrono::steady_clock::now() < deadline) {
        pollfd p{report[0], POLLIN, 0};
        if (::poll(&p, 1, 1000) <= 0)
            continue;
        const ssize_t n = ::read(report[0], outcome.data() + got, outcome.size() - got);
        if (n <= 0)
            break;
        got += size_t(n);
    }
    ::close(report[0]);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    if (got != outcome.size())
        return {};
    return std::vector<int>(outcome.begin(), outcome.end());
}

}  // namespace

TEST(DecoderSandbox, ATakenOverDecoderReachesNeitherItsProgramNorABystander)
{
    Bystander bystander;
    ASSERT_GT(bystander.pid, 0);
    const pid_t program = ::getpid();
    const pid_t other = bystander.pid;
    const std::string programLimits = Limits(program), bystanderLimits = Limits(other);
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair), 0);
    const int channel = pair[1];
    const long page = ::sysconf(_SC_PAGESIZE);
    void* const data = ::mmap(nullptr, size_t(page), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(data, MAP_FAILED);

    const auto prlimit = [](pid_t pid, int resource, rlim_t value) {
        const rlimit limit{value, value};
        return long(::syscall(SYS_prlimit64, pid, resource, &limit, nullptr));
    };
    const std::vector<Attempt> attempts = {
        // Signals by way of a descriptor.
        {"F_SETOWN to the program", [&] { return long(::fcntl(channel, F_SETOWN, program)); }},
        {"F_SETOWN to a bystander", [&] { return long(::fcntl(channel, F_SETOWN, other)); }},
        {"F_SETOWN_EX to the program",
         [&] {
             f_owner_ex owner{F_OWNER_PID, program};
             return long(::fcntl(channel, F_SETOWN_EX, &owner));
         }},
        {"F_SETSIG SIGKILL", [&] { return long(::fcntl(channel, F_SETSIG, SIGKILL)); }},
        {"F_SETFL O_ASYNC", [&] { return long(::fcntl(channel, F_SETFL, O_ASYNC | O_NONBLOCK)); }},
        {"F_SETFL O_NONBLOCK", [&] { return long(::fcntl(channel, F_SETFL, O_NONBLOCK)); }, true},
        {"F_GETFL", [&] { return long(::fcntl(channel, F_GETFL)); }, true},
        // Signals straight (signal 0: the call itself is what is refused).
        {"kill the program", [&] { return long(::kill(program, 0)); }},
        {"kill a bystander", [&] { return long(::kill(other, 0)); }},
        {"tgkill the program", [&] { return long(::syscall(SYS_tgkill, program, program, 0)); }},
        {"kill itself", [] { return long(::kill(::getpid(), 0)); }, true},
        // Limits of others, and its own lifted.
        {"the program's address space", [&] { return prlimit(program, RLIMIT_AS, 200 << 20); }},
        {"the program's file size", [&] { return prlimit(program, RLIMIT_FSIZE, 0); }},
        {"the program's processor time", [&] { return prlimit(program, RLIMIT_CPU, 1); }},
        {"a bystander's processor time", [&] { return prlimit(other, RLIMIT_CPU, 1); }},
        {"its own processor time lifted",
         [] {
             const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
             return long(::setrlimit(RLIMIT_CPU, &unlimited));
         }},
        {"its own address space lifted", [&] { return prlimit(0, RLIMIT_AS, RLIM_INFINITY); }},
        {"its own descriptors lifted", [&] { return prlimit(0, RLIMIT_NOFILE, 4096); }},
        {"its own core files allowed", [&] { return prlimit(0, RLIMIT_CORE, RLIM_INFINITY); }},
        {"its own limits read",
         [] {
             rlimit limit{};
             return long(::getrlimit(RLIMIT_AS, &limit));
         },
         true},
        // Every hard limit at its soft one, cores none, descriptors few.
        {"a hard limit above its soft one",
         [] {
             for (int resource = 0; resource < RLIM_NLIMITS; ++resource) {
                 rlimit limit{};
                 if (::getrlimit(__rlimit_resource(resource), &limit) != 0 || limit.rlim_max != limit.rlim_cur)
                     return 0L;
             }
             return -1L;
         }},
        {"core files",
         [] {
             rlimit limit{};
             return ::getrlimit(RLIMIT_CORE, &limit) == 0 && limit.rlim_max == 0 ? -1L : 0L;
         }},
        {"more than 64 descriptors",
         [&] {
             std::vector<int> held;
             for (int fd; held.size() < 200 && (fd = ::dup(channel)) >= 0;)
                 held.push_back(fd);
             for (const int fd : held)
                 ::close(fd);
             return held.size() > 64 ? 0L : -1L;
         }},
        // Files by name, programs, executable memory.
        {"stat of a path", [] {
             struct stat st{};
             return long(::syscall(SYS_newfstatat, AT_FDCWD, "/etc/passwd", &st, 0));
         }},
        {"stat of a path with AT_EMPTY_PATH", [] {
             struct stat st{};
             return long(::syscall(SYS_newfstatat, AT_FDCWD, "/etc/passwd", &st, AT_EMPTY_PATH));
         }},
        {"fstat of a descriptor", [&] {
             struct stat st{};
             return long(::fstat(channel, &st));
         }, true},
        {"open", [] { return long(::open("/etc/passwd", O_RDONLY | O_CLOEXEC)); }},
        {"execve",
         [] {
             char* const argv[] = {const_cast<char*>("/bin/true"), nullptr};
             return long(::execve("/bin/true", argv, nullptr));
         }},
        {"fork", [] { return long(::syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0)); }},
        {"executable memory made", [&] { return long(::mprotect(data, size_t(page), PROT_READ | PROT_EXEC)); }},
        {"executable memory mapped",
         [&] {
             void* code = ::mmap(nullptr, size_t(page), PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
             return code == MAP_FAILED ? -1L : 0L;
         }},
        {"memory mapped", [&] {
             void* memory = ::mmap(nullptr, size_t(page), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
             return memory == MAP_FAILED ? -1L : 0L;
         }, true},
    };
    const std::vector<int> outcome = RunInSandbox(attempts, channel);
    ASSERT_EQ(outcome.size(), attempts.size() + 1) << "the probe did not report";
    ASSERT_EQ(outcome[0], 1) << "the sandbox could not be entered";
    for (size_t i = 0; i < attempts.size(); ++i)
        EXPECT_EQ(outcome[i + 1] != 0, attempts[i].allowed) << attempts[i].what;

    // Written to after the attempts, the channel signals nobody.
    char done = 0;
    pollfd p{pair[0], POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 10000), 1);
    ASSERT_EQ(::read(pair[0], &done, 1), 1);
    ASSERT_EQ(::write(pair[0], &done, 1), 1);
    EXPECT_TRUE(bystander.Alive());
    EXPECT_EQ(Limits(program), programLimits);
    EXPECT_EQ(Limits(other), bystanderLimits);
    ::close(pair[0]);
    ::close(pair[1]);
    ::munmap(data, size_t(page));
}
