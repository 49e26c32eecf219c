// The bridge's configuration operations.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "netsdk/core/AVNetSDKMgr.h"
#include "netsdk/core/Manager.h"
#include "netsdk/include/qxnetsdk_config_blocks.h"
#include "netsdk/include/qxnetsdk_decoder_cfg.h"
#include "netsdk/include/qxnetsdk_textconfig.h"

using namespace AV_NETSDK;

namespace {

using FnConfigCall = int (*)(void*, const void*, void*, int);
using FnSysInfoCall = int (*)(void*, const void*);

// 200 KB (200 * 1024), too much for a stack frame, so the reader in QueryConfig takes it from the
// heap.
constexpr int kJsonBufferSize = 204800;
// Set as the last error both for a command that is not handled and for an answer that was read but
// cannot be turned into the caller's structure.
constexpr uint32_t kNoParser = 0xFFFFFFFFu;

void* ptrOf(LLONG h) { return reinterpret_cast<void*>(static_cast<intptr_t>(h)); }

}  // namespace

// A missing entry point is told through error alone, while a failed call sets the SDK's last error
// and leaves *error as it was. Callers that want the reason have to look at both.
int CAVNetSDKMgr::GetNewConfig(LLONG handle, const char* name, int channel, char* buf, int bufLen, int* error,
                               int waitTime)
{
    auto fn = m_api.As<FnConfigCall>(AVSlot::QueryConfig);
    if (fn == nullptr) {
        if (error != nullptr) *error = static_cast<int>(NET_NOT_SUPPORTED);
        return 0;
    }
    tagAV_IN_QueryConfig in{sizeof(tagAV_IN_QueryConfig), 0, name, channel, 0};
    tagAV_OUT_QueryConfig out{sizeof(tagAV_OUT_QueryConfig), 0, buf, bufLen, 0};
    return fn(ptrOf(handle), &in, &out, waitTime) != 0 ? 1 : FailFromLibrary();
}

// The length argument is unnamed and unused: json goes to the library as a bare pointer. As in
// GetNewConfig, *error is written only when the entry point is missing.
int CAVNetSDKMgr::SetNewConfig(LLONG handle, const char* name, int channel, const char* json, int, int* error,
                               int* restart, int waitTime)
{
    auto fn = m_api.As<FnConfigCall>(AVSlot::SetupConfig);
    if (fn == nullptr) {
        if (error != nullptr) *error = static_cast<int>(NET_NOT_SUPPORTED);
        return 0;
    }
    tagAV_IN_SetupConfig in{sizeof(tagAV_IN_SetupConfig), 0, name, channel, 0, json};
    tagAV_OUT_SetupConfig out{sizeof(tagAV_OUT_SetupConfig), 0};
    if (fn(ptrOf(handle), &in, &out, waitTime) == 0) return FailFromLibrary();
    // Only bit 1 of the options counts: 2 or 3 gives 1, while 1 or 4 gives 0. After a failed call
    // *restart keeps its old value.
    if (restart != nullptr) *restart = (out.nOptions & 2) != 0 ? 1 : 0;
    return 1;
}

// Unlike the two calls above, the wait time travels inside the record here, not as an argument of
// the library call.
int CAVNetSDKMgr::QueryNewSysInfo(LLONG handle, const char* command, int channel, char* buf, int bufLen,
                                  int waitTime)
{
    auto fn = m_api.As<FnSysInfoCall>(AVSlot::QueryNewSystemInfo);
    if (fn == nullptr) return Fail(NET_NOT_SUPPORTED);
    AV_NETSDK::tagAV_IN_QueryNewSystemInfo in{};
    in.dwSize = sizeof in;
    in.pszCommand = command;
    in.nChannel = channel;
    in.pOutBuffer = buf;
    in.nOutBufferSize = bufLen;
    in.nWaitTime = waitTime;
    return fn(ptrOf(handle), &in) != 0 ? 1 : FailFromLibrary();
}

// The answer is made up here and the library is not called; its QueryState slot only has to be
// present. Missing arguments and unknown types return 0 without setting a last error, the latter
// with *retLen already 0.
int CAVNetSDKMgr::QueryAbility(LLONG, int type, char* buf, int bufLen, int* retLen)
{
    if (m_api.Slot(AVSlot::QueryState) == nullptr || buf == nullptr || retLen == nullptr) return 0;
    *retLen = 0;
    int need = 0;
    switch (type) {
    case 26: need = 2048; break;
    case 256: need = 4; break;
    case 257: need = 12; break;
    default: return 0;
    }
    // A buffer too small for the answer is the caller's error, not a
    // success with nothing in it.
    if (bufLen < need) return Fail(NET_ILLEGAL_PARAM);
    // Just the bytes of the answer are cleared; what follows them in a larger buffer stays
    // untouched.
    std::memset(buf, 0, static_cast<std::size_t>(need));
    if (type == 26) {
        // Pairs of word index and value: {19, 1} writes a 1 at byte 76. The highest index, 33,
        // ends at byte 136, well inside the 2048 bytes checked above.
        const std::pair<int, int32_t> words[] = {{3, 7}, {4, 1}, {19, 1}, {20, 7}, {30, 1}, {33, 1}};
        for (auto [index, value] : words) std::memcpy(buf + 4 * index, &value, 4);
    }
    *retLen = need;
    return 1;
}

int CAVNetSDKMgr::QueryConfig(LLONG handle, unsigned command, int channel, char* buf, unsigned bufLen,
                              unsigned* /*retLen: no command answers here*/, int waitTime)
{
    auto fn = m_api.As<FnConfigCall>(AVSlot::QueryConfig);
    if (fn == nullptr || buf == nullptr || bufLen == 0) return 0;
    // The caller's buffer is cleared before any command is looked at.
    std::memset(buf, 0, bufLen);
    // The text is dropped on return, so the result tells only whether the library answered. On
    // false the library's error is already set, which is why the callers then return a plain 0 and
    // not Fail, which would overwrite it.
    auto read = [&](const char* name, int ch) {
        std::vector<char> json(kJsonBufferSize);
        tagAV_IN_QueryConfig in{sizeof(tagAV_IN_QueryConfig), 0, name, ch, 0};
        tagAV_OUT_QueryConfig out{sizeof(tagAV_OUT_QueryConfig), 0, json.data(), kJsonBufferSize, 0};
        if (fn(ptrOf(handle), &in, &out, waitTime) == 0) {
            FailFromLibrary();
            return false;
        }
        return true;
    };
    switch (command) {
    case 64: {
        // The remote channels: the list itself would need the configuration
        // parser; the channel count comes from the library's state.
        if (bufLen < sizeof(__DEV_ENCODER_CFG)) return Fail(NET_ILLEGAL_PARAM);
        auto* list = reinterpret_cast<__DEV_ENCODER_CFG*>(buf);
        QX_ENCODER_LIST_ABILITY ability{};
        ability.bTVAdjust = 1;
        ability.bRemotePTZCtrl = 1;
        std::memcpy(list->byReserved, &ability, sizeof ability);
        if (m_api.Slot(AVSlot::QueryState) != nullptr) {
            // The value sits at offset 8 of a 16-byte record, which the assertion below pins down.
            struct {
                uint32_t dwSize;
                uint32_t reserved;
                int32_t nValue;
                int32_t nPad;
            } answer{16, 0, 0, 0};
            static_assert(sizeof answer == 16 && offsetof(decltype(answer), nValue) == 8);
            int got = 0;
            // A count beyond the record's channels is not passed on.
            if (CallQueryState(handle, 7, nullptr, &answer, sizeof answer, &got, waitTime) != 0)
                list->nChannelNum = std::clamp<int32_t>(answer.nValue, 0, QX_MAX_ENCODER_CHANNELS);
        }
        // The channel count and abilities written above stay in the caller's buffer although the
        // call returns 0.
        if (read("RemoteDevice", -1)) return Fail(NET_NOT_SUPPORTED);
        return 0;
    }
    case 65:
        if (bufLen < sizeof(__DEV_TVADJUST_CFG)) return Fail(NET_ILLEGAL_PARAM);
        return Fail(NET_NOT_SUPPORTED);
    case 5:
        if (bufLen < sizeof(QXDEV_RECORD_CFG)) return Fail(NET_ILLEGAL_PARAM);
        return Fail(NET_NOT_SUPPORTED);
    case 768:
    case 769:
        if (read(command == 768 ? "RecordMode" : "ChannelTitle", channel)) return Fail(kNoParser);
        return 0;
    default: return Fail(kNoParser);
    }
}

// Nothing is sent to the device; the order of the checks decides the error: first the missing
// entry point, then the missing data, then the command.
int CAVNetSDKMgr::SetupConfig(LLONG, unsigned command, int, const void* data, unsigned count, int)
{
    if (m_api.Slot(AVSlot::SetupConfig) == nullptr) return Fail(NET_NOT_SUPPORTED);
    if (data == nullptr || count == 0) return Fail(NET_ILLEGAL_PARAM);
    // Both commands would be packed to JSON by the configuration packer,
    // which nothing binds.
    if (command == 768 || command == 769) return Fail(NET_NOT_SUPPORTED);
    return Fail(kNoParser);
}
