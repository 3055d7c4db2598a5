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

struct TDecoderReply {
    decoder::Status status = decoder::Status::Refused;
    std::vector<uint8_t> meta;
    // The pixels to send, kept alive by `owner`; none when null.
    const uint8_t* pixels = nullptr;
    size_t pixelBytes = 0;
    std::shared_ptr<void> owner;
    // Or pixels already in one of the files the program handed over with
    // the request, pixelBytes from its start: its decoder::ReplyWhere
    // flags, 0 for none.
    uint32_t where = 0;
};

// A refusal of the picture, for the end of a sentence ("... could not be
// read: <why>").
TDecoderReply RefusedReply(const std::string& why);

// hooks: the test-only requests are served (the decoder was started for
// tests); otherwise they are refused like any unknown request.
TDecoderReply ServeDecoderRequest(const decoder::RequestHead& request, const uint8_t* data, size_t size, bool hooks);
