// The state of one configuration-by-name call over the binary protocol and
// the small pieces every converter of the bridge shares: the converter's
// requests, the answer's delivery into the caller's buffer and the JSON
// writer of merged answers. Internal to the bridge's sources.
#pragma once
#ifndef TALVO_INSIDE_netsdk_config
#error "netsdk_config keeps this header to itself: include netsdk/config/BinaryConfigBridge.h"
#endif

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "netsdk/config/BinaryConfigBridge.h"
#include "netsdk/include/qxnetsdk_api.h"
#include "netsdk/transport/platform/JsonValue.h"

struct CBinaryConfigBridge::Call {
    afk_device_s* device;
    const char* name;
    int channel;
    int waitMs;
    int firstError = 0;  // the first failing stage's code
    void fail(int c)
    {
        if (firstError == 0) firstError = c;
    }
    // 1 when no stage failed, else the first failing stage's code: a stage
    // that failed is reported even when another stage succeeded, as an
    // answer of 1 for a write part of which the device never took was a
    // failure reported as success.
    int result() const { return firstError != 0 ? firstError : 1; }
};

namespace binarybridge {

inline int code(uint32_t c) { return static_cast<int>(c); }

// The converter's request for a structure of `name` (the call's name or one
// of its stages): its source (read) or its target (write).
inline NewConfigFixRequest requestOf(const CBinaryConfigBridge::Call& call, const char* name)
{
    NewConfigFixRequest request;
    request.dataType = 0;  // binary structures
    request.name = name;
    request.channel = call.channel;
    return request;
}

inline NewConfigFixRequest packetRequest(const CBinaryConfigBridge::Call& call, const char* data, std::size_t length,
                                         const char* name = nullptr)
{
    NewConfigFixRequest request = requestOf(call, name != nullptr ? name : call.name);
    request.packet = data;
    request.packetLength = static_cast<int>(length);
    return request;
}

inline NewConfigFixRequest parseRequest(const CBinaryConfigBridge::Call& call, char* data, std::size_t length,
                                        const char* name = nullptr)
{
    NewConfigFixRequest request = requestOf(call, name != nullptr ? name : call.name);
    request.parse = data;
    request.parseLength = static_cast<int>(length);
    return request;
}

// Copies the text and its terminator when it is shorter than the buffer.
inline int deliver(const std::string& text, char* out, uint32_t outSize)
{
    if (text.size() >= outSize) return code(NET_INSUFFICIENT_BUFFER);
    std::memcpy(out, text.data(), text.size());
    out[text.size()] = '\0';
    return 1;
}

inline std::string tightJson(const NetSDK::Json::Value& value)
{
    NetSDK::Json::FastWriter writer;
    writer.setTight(true);
    return writer.write(value);
}

}  // namespace binarybridge
