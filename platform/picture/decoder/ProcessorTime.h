#pragma once
// The processor-time limit that gives the next picture its time.
#include <sys/resource.h>

// The soft RLIMIT_CPU, in whole seconds, under which a process that has
// used `used` so far may go on for at least `seconds` more. The kernel
// compares user and system time together, to the nanosecond: each counted
// in whole seconds on its own, nearly two seconds of what was spent went
// uncounted, and a decoder that had served many pictures got a fraction
// of its time for the next.
inline rlim_t ProcessorTimeLimit(const rusage& used, int seconds)
{
    const long long micro = (static_cast<long long>(used.ru_utime.tv_sec) + used.ru_stime.tv_sec) * 1000000LL +
                            used.ru_utime.tv_usec + used.ru_stime.tv_usec;
    return static_cast<rlim_t>((micro + 999999) / 1000000) + static_cast<rlim_t>(seconds > 0 ? seconds : 0);
}
