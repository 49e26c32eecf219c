#include "netsdk/core/RecordStates.h"

#include <algorithm>
#include <cstring>

#include "netsdk/core/DomainCall.h"
#include "netsdk/core/JsonRpcCall.h"
#include "netsdk/include/qxnetsdk_state.h"
#include "netsdk/requests/ParamConvert.h"
#include "netsdk/requests/ReqRecordState.h"

namespace qxcore {

namespace {
int code(uint32_t c) { return static_cast<int>(c); }

// The per-channel states of the device's record manager.
int askStates(afk_device_s* device, CReqRecordState& states, int waitMs)
{
    CReqRecordManagerInstance instance;
    CReqRecordManagerDestroy destroy;
    return CallSequenceB(device, instance, destroy, states, nullptr, waitMs, nullptr);
}
}  // namespace

int RecordStateAll(afk_device_s* device, char* buffer, int length, int* returned, int waitMs)
{
    if (buffer == nullptr || length < 1) return code(NET_ILLEGAL_PARAM);
    CReqRecordState states;
    const int r = askStates(device, states, waitMs);
    if (r < 0) return r;
    int count = 0;
    states.GetRecordState(buffer, length, count);
    if (returned != nullptr) *returned = count;
    return 0;
}

int RecordStateDetails(afk_device_s* device, void* buffer, int length, int* returned, int waitMs)
{
    const uint32_t stride = buffer != nullptr && length >= 4 ? ParamConvert::SizeOf(buffer) : 0;
    if (stride == 0) return code(NET_ILLEGAL_PARAM);
    CReqRecordState states;
    const int r = askStates(device, states, waitMs);
    if (r < 0) return r;
    // Only whole records at the caller's stride are written, each with room
    // for its size field: a stride of 1 to 3 wrote the last one's size past
    // the buffer.
    const std::size_t fit = ParamConvert::ElementsWithin(static_cast<uint64_t>(length), stride);
    const std::size_t count = std::min(fit, states.m_states.size());
    for (std::size_t i = 0; i < count; ++i) {
        // Every element has the first one's size: its dwSize is that stride.
        char* out = static_cast<char*>(buffer) + i * stride;
        std::memcpy(out, &stride, sizeof stride);
        CReqRecordState::InterfaceParamConvert(&states.m_states[i], reinterpret_cast<tagNET_RECORD_STATE_DETAIL*>(out));
    }
    if (returned != nullptr) *returned = static_cast<int>(count);
    return 0;
}

int RecordWholeState(afk_device_s* device, uint32_t* state, int waitMs)
{
    if (state == nullptr) return code(NET_ILLEGAL_PARAM);
    if (!IsMethodSupported(device, domain::record::kWholeState.method, waitMs)) return code(NET_UNSUPPORTED);
    CReqRecordGetWholeState whole;
    whole.SetRequestInfo(GetReqPublicParam(device, 0, ChannelKind::JsonCallEx));
    const int r = JsonRpcCall(device, &whole, waitMs);
    if (r < 0) return r;
    *state = static_cast<uint32_t>(whole.m_whole.state);
    return 0;
}

int ClusterState(afk_device_s* device, void* buffer, int length, int waitMs)
{
    // The record is written as far as its dwSize says: that must lie in the buffer.
    if (buffer == nullptr || length < 4 || ParamConvert::SizeOf(buffer) == 0 ||
        ParamConvert::SizeOf(buffer) > static_cast<uint32_t>(length))
        return code(NET_ILLEGAL_PARAM);
    CReqClusterInstance instance;
    CReqClusterDestroy destroy;
    CReqClusterGetState state;
    const int r = CallSequenceB(device, instance, destroy, state, nullptr, waitMs, nullptr);
    if (r < 0) return r;
    static const ParamConvert::Member kMembers[] = {
        ParamConvert::block(offsetof(tagNET_CLUSTER_STATE_INFO, nState), sizeof(int32_t))};
    ParamConvert::Convert(&state.m_info, buffer, kMembers);
    return 0;
}

}  // namespace qxcore
