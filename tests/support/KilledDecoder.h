#pragma once
// Kills a picture decoder process by hand, as a user with `kill` would:
// only once it is known to be one, so that a process id reused meanwhile is
// left alone. True when the signal went.
#include <csignal>
#include <string>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

inline bool KillDecoderByHand(pid_t pid)
{
    const int handle = int(::syscall(SYS_pidfd_open, pid, 0));
    if (handle < 0)
        return false;
    char exe[4096] = {};
    const ssize_t n = ::readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), exe, sizeof exe - 1);
    const bool killed = n > 0 && std::string(exe, size_t(n)).find("velmora-decoder") != std::string::npos &&
                        ::syscall(SYS_pidfd_send_signal, handle, SIGKILL, nullptr, 0) == 0;
    ::close(handle);
    return killed;
}
