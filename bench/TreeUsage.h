#pragma once
// What this process and every process below it (the picture decoders, a
// web engine's helpers) have used: CPU of the whole tree, and its memory
// now. A decoder's CPU is as much the user's as the program's own.
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tree_usage {

// Parent, and CPU seconds (user + system, its own), of every process.
struct Process {
    pid_t parent = 0;
    double cpu = 0;
};

inline std::map<pid_t, Process> Processes()
{
    std::map<pid_t, Process> all;
    const double tick = double(::sysconf(_SC_CLK_TCK));
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return all;
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end)
            continue;
        std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // The name may hold spaces and brackets: fields follow the last ')'.
        const size_t close = text.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream fields(text.substr(close + 1));
        std::string state;
        long parent = 0;
        unsigned long long skip = 0, user = 0, system = 0;
        fields >> state >> parent;
        for (int i = 0; i < 9; ++i)
            fields >> skip;
        fields >> user >> system;
        all[pid_t(pid)] = {pid_t(parent), double(user + system) / tick};
    }
    ::closedir(proc);
    return all;
}

inline std::vector<pid_t> Descendants(pid_t root, const std::map<pid_t, Process>& all)
{
    std::vector<pid_t> found;
    for (const auto& [pid, process] : all) {
        pid_t up = process.parent;
        for (int depth = 0; up > 1 && up != root && depth < 64; ++depth) {
            const auto next = all.find(up);
            up = next == all.end() ? 0 : next->second.parent;
        }
        if (up == root && pid != root)
            found.push_back(pid);
    }
    return found;
}

inline double Seconds(const timeval& t)
{
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

// CPU seconds of this process, of the children it reaped, and of every
// process still running below it.
inline double CpuSeconds()
{
    rusage self{}, reaped{};
    ::getrusage(RUSAGE_SELF, &self);
    ::getrusage(RUSAGE_CHILDREN, &reaped);
    double total = Seconds(self.ru_utime) + Seconds(self.ru_stime) + Seconds(reaped.ru_utime) + Seconds(reaped.ru_stime);
    const std::map<pid_t, Process> all = Processes();
    for (const pid_t pid : Descendants(::getpid(), all))
        total += all.at(pid).cpu;
    return total;
}

// Kilobytes of a field ("Pss:", "Rss:", "VmHWM:") of a /proc file.
inline long ProcKb(const std::string& file, const char* field)
{
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + std::strlen(field));
    return 0;
}

// Memory of the tree now, in MiB: resident pages counted in every process
// that maps them (rss) and shared out between them (pss). A memory file the
// program and a decoder both map counts once in pss.
struct Memory {
    double rss = 0;
    double pss = 0;
};

inline Memory MemoryNow()
{
    Memory memory;
    std::vector<pid_t> pids = Descendants(::getpid(), Processes());
    pids.push_back(::getpid());
    for (const pid_t pid : pids) {
        const std::string rollup = "/proc/" + std::to_string(pid) + "/smaps_rollup";
        memory.rss += double(ProcKb(rollup, "Rss:")) / 1024.0;
        memory.pss += double(ProcKb(rollup, "Pss:")) / 1024.0;
    }
    return memory;
}

// Resident kilobytes of every process of the tree now, from statm: cheap
// enough to look often (smaps_rollup walks every page table, and looked at
// every few milliseconds would cost the tree much of the CPU it measures).
// Pages two processes share (a decoder's memory file the program maps)
// count in each.
inline double ResidentMiBNow()
{
    const long page = ::sysconf(_SC_PAGESIZE);
    std::vector<pid_t> pids = Descendants(::getpid(), Processes());
    pids.push_back(::getpid());
    double total = 0;
    for (const pid_t pid : pids) {
        std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
        unsigned long long size = 0, resident = 0;
        if (statm >> size >> resident)
            total += double(resident) * double(page) / (1024.0 * 1024.0);
    }
    return total;
}

// The tree's highest resident memory while it lives, looked at every
// 50 ms from a thread of its own (a peak between two looks is missed).
class PeakMemory {
public:
    PeakMemory()
        : thread_([this] {
              std::unique_lock lock(mutex_);
              do {
                  lock.unlock();
                  const double now = ResidentMiBNow();
                  lock.lock();
                  peak_ = std::max(peak_, now);
              } while (!stop_.wait_for(lock, std::chrono::milliseconds(50), [this] { return stopped_; }));
          })
    {
    }
    ~PeakMemory() { Stop(); }

    // The peak in MiB.
    double Stop()
    {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        stop_.notify_all();
        if (thread_.joinable())
            thread_.join();
        return peak_;
    }

private:
    std::mutex mutex_;
    std::condition_variable stop_;
    bool stopped_ = false;
    double peak_ = 0;
    std::thread thread_;
};

}  // namespace tree_usage
