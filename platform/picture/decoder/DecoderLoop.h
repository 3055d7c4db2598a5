#pragma once
// The decoder's request loop: one request at a time from the program on a
// channel, each answered, until the program goes away. The decoder's
// main() runs it inside the sandbox; the request loop's fuzz target runs
// it in its own process on a socket pair, unbounded.
#include <cstdint>

struct TDecoderLoop {
    // Each request gets this much wall time (alarm()); 0 leaves the
    // process's time alone. Its processor time is the program's to count.
    int wallSeconds = 0;
    // The test-only requests are served (a decoder started for tests).
    bool hooks = false;
    // After this long without a request, what the last picture took is
    // given back to the system.
    int idleMilliseconds = 250;
};

// 0 once the program is gone, 1 when it sent what no program of ours
// sends (the decoder then ends).
int ServeDecoderRequests(int channel, const TDecoderLoop& loop);
