#pragma once
// Every thread of this process on the first processor it may use, for as
// long as the object lives, then back on all of them: what sizes itself by
// the processors it may use (the archiver's workers, the decoder pool)
// makes just one.
#include <filesystem>
#include <sched.h>
#include <string>

class OnOneCore {
public:
    OnOneCore()
    {
        CPU_ZERO(&all_);
        sched_getaffinity(0, sizeof all_, &all_);
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &all_)) {
                CPU_SET(cpu, &one);
                break;
            }
        Apply(one);
    }
    ~OnOneCore() { Apply(all_); }
    OnOneCore(const OnOneCore&) = delete;
    OnOneCore& operator=(const OnOneCore&) = delete;

private:
    static void Apply(const cpu_set_t& set)
    {
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
            sched_setaffinity(std::stoi(task.path().filename().string()), sizeof set, &set);
    }
    cpu_set_t all_;
};
