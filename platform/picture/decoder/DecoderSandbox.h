#pragma once
// What the decoder process gives up before it reads a picture.
#include <cstdint>
#include <string>

// Loads what a decoder would otherwise load on first use (Qt's image format
// plugins, the picture library's and the colour library's set-up), while
// files may still be opened.
void PrepareDecoders();
// Address-space limit, processor time for the decoder's whole life, no
// core files, no new files of any size, few descriptors, every hard limit
// at its soft one; then no new privileges and a system-call filter that
// checks arguments, not only calls: no way to open a file or learn of one,
// make a socket, start a program, signal or limit another process, make
// memory executable or lift a limit. The empty string when all of it
// holds, else what failed.
std::string EnterSandbox(uint64_t memoryBytes, int processorSeconds);
