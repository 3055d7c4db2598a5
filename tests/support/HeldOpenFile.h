#pragma once
// A file held open by a process of its own (as another program of the
// user, or another copy of this one, would hold it) until destroyed.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

extern char** environ;

class HeldOpenFile {
public:
    explicit HeldOpenFile(const std::string& path)
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 3, path.c_str(), O_RDONLY, 0);
        char sleep[] = "/bin/sleep";
        char seconds[] = "300";
        char* argv[] = {sleep, seconds, nullptr};
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv, environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~HeldOpenFile()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // True once the child has the file open.
    bool Holds(const std::string& path) const
    {
        struct stat wanted {};
        if (pid_ <= 0 || ::stat(path.c_str(), &wanted) != 0)
            return false;
        for (int tries = 0; tries < 500; ++tries) {
            struct stat seen {};
            const std::string fd = "/proc/" + std::to_string(pid_) + "/fd/3";
            if (::stat(fd.c_str(), &seen) == 0 && seen.st_ino == wanted.st_ino && seen.st_dev == wanted.st_dev)
                return true;
            ::usleep(10000);
        }
        return false;
    }

private:
    pid_t pid_ = -1;
};
