#pragma once
// What the decoder process gives up before it reads a picture.
#include <cstdint>
#include <string>

// Loads what a decoder would otherwise load on first use (Qt's image format
// plugins, the picture library's and the colour library's set-up), while
// files may still be opened.
void PrepareDecoders();
// Address-space limit and no core files, no new files of any size; then no
// new privileges and a system-call filter that leaves no way to open a
// file, make a socket, start a program or signal another process. The
// empty string when all of it holds, else what failed.
std::string EnterSandbox(uint64_t memoryBytes);
// The processor time the next picture may take, counted from now.
void LimitProcessorTime(int seconds);
