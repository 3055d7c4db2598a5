#pragma once
// A decoder that takes every request and never answers, in place of the
// program's own while it lives: what a window does when a picture's decoder
// is slow (a huge picture, a loaded machine) or hung. On the way out the
// ones holding a request are ended, so the threads that asked go on, and
// the program's own decoder serves again.
#include "platform/picture/DecoderPool.h"

#include <QCoreApplication>
#include <QTest>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

class SilentDecoder {
public:
    // folder: where the fake may run from (the temporary folder may be
    // mounted without the right to run programs). It stands in a folder of
    // its own under the decoder's name, where the pool looks for one.
    explicit SilentDecoder(const std::filesystem::path& folder)
        : folder_(folder / ("silent-decoder-" + std::to_string(::getpid()))), path_(folder_ / "velmora-decoder")
    {
        std::filesystem::create_directories(folder_);
        ::chmod(folder_.c_str(), 0755);
        {
            std::ofstream script(path_);
            script << "#!/bin/sh\nexec /bin/sleep 3600\n";
        }
        ::chmod(path_.c_str(), 0755);
        // A window that waited for one would wait this long, not the
        // three minutes a picture may take.
        decoder::Limits limits;
        limits.wallSeconds = 60;
        decoder::testing::SetLimits(limits);
        decoder::testing::SearchDecoderFrom(folder_.string());
    }

    ~SilentDecoder()
    {
        decoder::testing::SearchDecoderFrom("");
        for (pid_t pid : decoder::testing::Busy())
            ::kill(pid, SIGKILL);
        QTest::qWaitFor([] { return decoder::testing::Busy().empty(); }, 30000);
        decoder::testing::SetLimits(decoder::Limits());
        std::filesystem::remove_all(folder_);
    }

    SilentDecoder(const SilentDecoder&) = delete;
    SilentDecoder& operator=(const SilentDecoder&) = delete;

    // How many requests wait for one of them now.
    static int Waiting() { return int(decoder::testing::Busy().size()); }

private:
    std::filesystem::path folder_;
    std::filesystem::path path_;
};
