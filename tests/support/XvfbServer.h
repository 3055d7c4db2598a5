#pragma once
// An X server of a test's own: Xvfb on a display number it picks itself, so
// that tests running side by side never meet. It ends with SIGTERM, as a
// session ends it: a killed X server leaves its socket and lock file behind.
#include "tests/support/ChildProcess.h"

#include <ostream>
#include <string>
#include <sys/types.h>

class XvfbServer {
public:
    // Waits up to 30 s for the server to take its display.
    XvfbServer();
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // ":N", or empty when the server did not start.
    const std::string& Display() const { return display_; }
    // Why it did not start.
    std::string ErrorOutput() { return server_.ErrorOutput(); }
    // Waits until a window of the process pid whose title starts with
    // titlePrefix is viewable among the root's children, where a program's
    // top-level windows are without a window manager; false when timeoutMs
    // passes first. A window of a process that ended may linger a moment.
    bool WaitForWindow(pid_t pid, const std::string& titlePrefix, int timeoutMs) const;

private:
    ChildProcess server_;
    std::string display_;
};

// A window manager a test runs on its X server, as users run the program
// under one: its name, and the shell command that runs it in the
// foreground (empty for none).
struct WindowManager {
    const char* name;
    const char* command;
};

inline void PrintTo(const WindowManager& wm, std::ostream* os)
{
    *os << wm.name;
}
