// The bridge's device controls.
#include <cstring>
#include <vector>

#include "netsdk/core/AVNetSDKMgr.h"
#include "netsdk/core/Manager.h"

namespace {

using FnControlDeviceCall = int (*)(void*, const void*, void*, int);

struct AVInControlDevice {
    uint32_t dwSize;
    int32_t emType;
    const void* pParam;
};
static_assert(sizeof(AVInControlDevice) == 16);

struct AVCtrlChannel {
    uint32_t dwSize;
    int32_t nChannel;
};
static_assert(sizeof(AVCtrlChannel) == 8);

constexpr std::size_t kControlOutSize = 2132;

void* controlHandle(LLONG h) { return reinterpret_cast<void*>(static_cast<intptr_t>(h)); }

// The caller's record: its dwSize (0 for null) and the 32-bit member after it
// when the record is long enough to hold one.
uint32_t sizeOfRecord(const void* p)
{
    uint32_t size = 0;
    if (p != nullptr) std::memcpy(&size, p, 4);
    return size;
}

int32_t channelOf(const void* p)
{
    int32_t channel = 0;
    if (sizeOfRecord(p) >= 8) std::memcpy(&channel, static_cast<const char*>(p) + 4, 4);
    return channel;
}

}  // namespace

int CAVNetSDKMgr::DeviceControl(LLONG handle, int type, void* param, int waitTime)
{
    auto fn = m_api.As<FnControlDeviceCall>(AVSlot::ControlDevice);
    if (fn == nullptr) return Fail(NET_NOT_SUPPORTED);
    int libType = -1;
    AVCtrlChannel channel{sizeof(AVCtrlChannel), 0};
    const void* libParam = nullptr;
    switch (type) {
    case 0:
    case 1: libType = 0; break;
    case 110: libType = 2; break;
    case 112: libType = 9; break;
    case 251: libType = 4; break;
    case 409: libType = 20; break;
    case 252:
    case 253:
    case 254:
    case 260:
        // Bell on and off, door open and close: the channel only (a door's
        // cascaded target is not sent).
        if (sizeOfRecord(param) == 0) return Fail(NET_ILLEGAL_PARAM);
        libType = type == 252 ? 5 : type == 253 ? 6 : type == 254 ? 7 : 16;
        channel.nChannel = channelOf(param);
        libParam = &channel;
        break;
    case 264:
        libType = 19;
        channel.nChannel = sizeOfRecord(param) > 7 ? channelOf(param) : 0;
        libParam = &channel;
        break;
    case 101: case 228: case 236: case 250: case 255: case 256: case 257: case 258: case 259: case 261:
    case 265: case 407: case 414: case 415: case 416: case 420: case 421: case 424:
        // Controls whose records this bridge does not convert: a missing
        // record is still the caller's error.
        return Fail(param == nullptr ? NET_ILLEGAL_PARAM : NET_NOT_SUPPORTED);
    default: return Fail(NET_NOT_SUPPORTED);
    }
    AVInControlDevice in{sizeof(AVInControlDevice), libType, libParam};
    std::vector<uint8_t> out(kControlOutSize, 0);
    uint32_t outSize = kControlOutSize;
    std::memcpy(out.data(), &outSize, 4);
    int answer = fn(controlHandle(handle), &in, out.data(), waitTime);
    return (answer & 1) != 0 ? 1 : FailFromLibrary();
}
