#pragma once
// What the decoder process does with one request: the picture's bytes read
// by the picture library or by Qt's readers, with the intake, orientation
// and colour profile steps, in this process. Called by the decoder's loop
// and, as a library call, by the picture fuzz target.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/picture/DecoderChannel.h"

// A sealed memory file of a reply's pixels, closed with the object.
struct TSealedPixels {
    explicit TSealedPixels(int fd) : fd(fd) {}
    ~TSealedPixels();
    TSealedPixels(const TSealedPixels&) = delete;
    TSealedPixels& operator=(const TSealedPixels&) = delete;
    const int fd;
};

struct TDecoderReply {
    decoder::Status status = decoder::Status::Refused;
    std::vector<uint8_t> meta;
    // The pixels to send, kept alive by `owner`; none when null.
    const uint8_t* pixels = nullptr;
    size_t pixelBytes = 0;
    std::shared_ptr<void> owner;
    // Or pixels already in a sealed memory file of pixelBytes bytes, sent
    // as they are; closed with the reply.
    std::shared_ptr<const TSealedPixels> sealed;
};

// A refusal of the picture, for the end of a sentence ("... could not be
// read: <why>").
TDecoderReply RefusedReply(const std::string& why);

// hooks: the test-only requests are served (the decoder was started for
// tests); otherwise they are refused like any unknown request.
TDecoderReply ServeDecoderRequest(const decoder::RequestHead& request, const uint8_t* data, size_t size, bool hooks);
