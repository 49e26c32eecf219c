// The converter's table of configuration names: each row has the name, the
// directions it has and their operations (null while not built: the call
// answers 0).
#pragma once
#ifndef TALVO_INSIDE_configsdk
#error "configsdk keeps this header to itself: include configsdk/qxconfigsdk.h"
#endif

#include <cstddef>
#include <cstdint>

namespace ConfigSdk {

using ParseFn = int (*)(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
using PacketFn = int (*)(const void* in, unsigned int inLength, char* out, unsigned int outLength);

enum Direction : uint8_t {
    kHasParse = 1,
    kHasPacket = 2,
};

struct ConfigRow {
    const char* name;
    uint8_t directions;
    ParseFn parse;
    PacketFn packet;
    // A parse that clears the caller's whole buffer does so before it reads
    // the text, once the buffer holds one record of this many bytes, so that
    // a failed read leaves it cleared; 0: the parse keeps the caller's bytes
    // it does not read (or clears them itself before reading).
    uint32_t clearsFrom = 0;
};

const ConfigRow* Rows(std::size_t& count);
// The row whose name equals name ignoring ASCII case; null when none.
const ConfigRow* FindRow(const char* name);
bool EqualNoCase(const char* a, const char* b);

}  // namespace ConfigSdk
