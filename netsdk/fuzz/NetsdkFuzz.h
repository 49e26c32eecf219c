// Fuzz bodies of the SDK's device side, shared by the libFuzzer programs and
// by the corpus test that replays seeds and mutations in the dev build:
//
//  - Receive: bytes as a device sends them, cut into reads as the input
//    says, through the device connection's framing into the packet dispatch
//    and every kind of registered channel. Input: one byte choosing the
//    read size and the device's channel count, then the stream.
//  - LoginAnswer: one login answer through the answer parser and the device
//    type table, with and without a challenge record.
//  - JsonAssembly: a stream of device packets handed to a plain JSON channel
//    (assembling in its caller's buffer), an extended one (its own buffer)
//    and an 0xDA one, whatever their header says. Input: one byte choosing
//    the caller's buffer size, then the stream.
//  - TextAnswers: one text answer through the text-protocol value readers,
//    the request-type table and the configuration text parsers.
//
// The request ids the harness registers channels under (and the seeds use).
#pragma once

#include <cstddef>
#include <cstdint>

#include "netsdk/transport/dvrdevice/DvrInterface.h"

namespace netsdkfuzz {

// JSON channels of the receive harness: (open type, request id).
struct JsonChannelKey {
    ChannelKind type;
    uint32_t requestId;
};
inline constexpr JsonChannelKey kJsonChannels[] = {
    {ChannelKind::JsonCall, 1},     {ChannelKind::JsonCallEx, 2},   {ChannelKind::JsonCallEx65, 3},
    {ChannelKind::JsonFileFind, 4}, {ChannelKind::FileReader, 5},   {ChannelKind::AsyncQuery52, 6},
    {ChannelKind::LoadPicture, 7},
};
// The session id of the harness's device (the seeds' requests carry it).
inline constexpr uint32_t kSession = 0x1234;

int Receive(const uint8_t* data, std::size_t size);
int LoginAnswer(const uint8_t* data, std::size_t size);
int JsonAssembly(const uint8_t* data, std::size_t size);
int TextAnswers(const uint8_t* data, std::size_t size);

}  // namespace netsdkfuzz
