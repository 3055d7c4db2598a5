#pragma once
// The memory files of decoded pictures this process holds: mapped (a
// bitmap's rows) and open (descriptors), read from /proc, so that a test
// sees a mapping or a descriptor left behind.
#include <dirent.h>
#include <fstream>
#include <string>
#include <unistd.h>

// Mappings of the memory files pictures travel in.
inline int MappedPictureFiles()
{
    std::ifstream maps("/proc/self/maps");
    int count = 0;
    for (std::string line; std::getline(maps, line);)
        count += line.find("/memfd:velmora-picture") != std::string::npos;
    return count;
}

// Descriptors of the memory files pictures travel in.
inline int OpenMemoryFiles()
{
    int count = 0;
    DIR* folder = ::opendir("/proc/self/fd");
    if (!folder)
        return -1;
    while (const dirent* entry = ::readdir(folder)) {
        char target[256] = {};
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
        count += length > 0 && std::string(target, size_t(length)).rfind("/memfd:velmora-picture", 0) == 0;
    }
    ::closedir(folder);
    return count;
}
