// The device states that the device's JSON-RPC objects answer: whole
// recording and encoding states, burner tray and data check, alarm input
// channels and counts, the PTZ view range and presets, stream URLs, record
// state details, external smart-home devices and the upgrade state. Each
// checks the caller's record here and asks the object through the host
// (QueryStateService); a host or device without the object answers
// NET_UNSUPPORTED.
#include <algorithm>
#include <cstring>

#include "netsdk/config/DevState.h"
#include "netsdk/include/qxnetsdk_config_requests.h"
#include "netsdk/include/qxnetsdk_requests.h"
#include "netsdk/include/qxnetsdk_state.h"
#include "netsdk/requests/ParamConvert.h"

using namespace devconfig;

// The services a host does not offer answer as a device without them.
int IDevConfigHost::QueryStateService(afk_device_s*, StateService, void*, int, int*, int, int)
{
    return code(NET_UNSUPPORTED);
}
int IDevConfigHost::JsonRequest(afk_device_s*, const char*, const NetSDK::Json::Value&, NetSDK::Json::Value&, int)
{
    return code(NET_UNSUPPORTED);
}
int IDevConfigHost::TransmitJson(afk_device_s*, const char*, int, char*, int, int) { return code(NET_UNSUPPORTED); }

namespace devstate {
namespace {

namespace pc = ParamConvert;

constexpr uint32_t kTracePtzViewRange = 0x90050010;

int ask(Call& c, StateService what, int* returned, int extra = 0)
{
    return c.host.QueryStateService(c.device, what, c.buffer, c.length, returned, extra, c.waitMs);
}

// An array of versioned records at the stride of the first one's dwSize:
// the service reports the entries it wrote. `wholeElement`: the buffer must
// hold one element, and a refusal is logged (the record state details
// refuse only a dwSize of 0, silently).
int recordArray(Call& c, StateService what, bool wholeElement)
{
    const uint32_t stride = declaredSize(c);
    if (stride == 0 || c.length < 1 || (wholeElement && static_cast<uint32_t>(c.length) < stride)) {
        if (wholeElement)
            CONFIG_LOG(kTraceParam, "invalid buf len. nBufLen=%d, dwSize=%d", c.length, static_cast<int>(stride));
        return code(NET_ILLEGAL_PARAM);
    }
    int entries = 0;
    const int r = ask(c, what, &entries);
    if (r < 0) return r;
    const int fit = c.length / static_cast<int>(stride);
    *c.returned = std::clamp(entries, 0, fit) * static_cast<int>(stride);
    return r;
}

// One versioned record; the returned length is its dwSize. A dwSize beyond
// the buffer is refused as a dwSize of 0 is: the answer is written as far
// as the dwSize reaches, which would be past the caller's buffer. `logged`:
// the refusal is logged (the burner data check's is not).
int oneRecord(Call& c, StateService what, bool logged = true)
{
    const uint32_t size = declaredSize(c);
    if (size == 0 || size > static_cast<uint32_t>(c.length)) {
        if (logged)
            CONFIG_LOG(kTraceParam, "invalid buf len. nBufLen=%d, dwSize=%d", c.length, static_cast<int>(size));
        return code(NET_ILLEGAL_PARAM);
    }
    int got = 0;
    const int r = ask(c, what, &got);
    if (r < 0) return r;
    *c.returned = static_cast<int>(size);
    return r;
}

const pc::Member kCountMembers[] = {
    pc::block(offsetof(tagNET_ALARM_CHANNEL_COUNT, nLocalAlarmIn), 4),
    pc::block(offsetof(tagNET_ALARM_CHANNEL_COUNT, nLocalAlarmOut), 4),
    pc::block(offsetof(tagNET_ALARM_CHANNEL_COUNT, nRemoteAlarmIn), 4),
    pc::block(offsetof(tagNET_ALARM_CHANNEL_COUNT, nRemoteAlarmOut), 4),
};

}  // namespace

int RecordingWhole(Call& c)
{
    const StateService what =
        c.type == QX_DEVSTATE_RECORD_WHOLE ? StateService::RecordWholeState : StateService::EncodeWholeState;
    uint32_t state = 0;
    int got = 0;
    const int r = c.host.QueryStateService(c.device, what, &state, sizeof state, &got, 0, c.waitMs);
    if (r < 0) return r;
    c.buffer[0] = state != 0 ? 1 : 0;
    return r;
}

int BurnerDoor(Call& c)
{
    tagNET_DEVSTATE_BURNERDOOR door{};
    std::memcpy(&door, c.buffer, std::min<std::size_t>(static_cast<std::size_t>(c.length), sizeof door));
    // dwSize and the name pointer are read only from a buffer that holds
    // them, and a dwSize beyond the buffer is refused: the answer is written
    // as far as dwSize reaches.
    const bool whole = c.length >= static_cast<int>(offsetof(tagNET_DEVSTATE_BURNERDOOR, bEjected));
    if (!whole || door.dwSize == 0 || door.szBurnerName == nullptr || door.dwSize > static_cast<uint32_t>(c.length)) {
        CONFIG_LOG(kTraceParam, "invalid param. dwSize=%d, szBurnerName=%p", static_cast<int>(door.dwSize),
                   static_cast<const void*>(whole ? door.szBurnerName : nullptr));
        return code(NET_ILLEGAL_PARAM);
    }
    return oneRecord(c, StateService::BurnerDoor);
}

int BurnerDataCheck(Call& c) { return oneRecord(c, StateService::BurnerDataCheck, false); }

int AlarmInChannels(Call& c) { return recordArray(c, StateService::AlarmInChannels, true); }

int SmartHome(Call& c) { return recordArray(c, StateService::SmartHomeDevices, true); }

int RecordDetails(Call& c) { return recordArray(c, StateService::RecordStateDetails, false); }

int AlarmCounts(Call& c)
{
    // A dwSize beyond the buffer is refused: the counts are converted as far
    // as dwSize reaches.
    const uint32_t size = declaredSize(c);
    if (size == 0 || size > static_cast<uint32_t>(c.length)) {
        CONFIG_LOG(kTraceParam, "invalid buf len. nBufLen=%d, dwSize=%d", c.length, static_cast<int>(size));
        return code(NET_ILLEGAL_PARAM);
    }
    AFK_ALARM_CHANNEL kept{};
    c.device->get_info(c.device, DeviceInfo::AlarmCounts, &kept);
    tagNET_ALARM_CHANNEL_COUNT counts{};
    counts.dwSize = sizeof counts;
    if (kept.valid != 0) {
        counts.nLocalAlarmIn = kept.counts[0];
        counts.nLocalAlarmOut = kept.counts[1];
        counts.nRemoteAlarmIn = kept.counts[2];
        counts.nRemoteAlarmOut = kept.counts[3];
    } else {
        // A count query that fails is reported, not passed off as zero
        // channels.
        int got = 0;
        const int r = c.host.QueryStateService(c.device, StateService::AlarmChannelCounts, &counts, sizeof counts, &got,
                                               0, c.waitMs);
        if (r < 0) return r;
        kept.counts[0] = counts.nLocalAlarmIn;
        kept.counts[1] = counts.nLocalAlarmOut;
        kept.counts[2] = counts.nRemoteAlarmIn;
        kept.counts[3] = counts.nRemoteAlarmOut;
        kept.valid = 1;
        c.device->set_info(c.device, DeviceInfo::AlarmCounts, &kept);
    }
    pc::Convert(&counts, c.buffer, kCountMembers);
    *c.returned = static_cast<int>(size);
    return 0;
}

int PtzViewRange(Call& c)
{
    const uint32_t size = declaredSize(c);
    if (size == 0 || size > static_cast<uint32_t>(c.length)) {
        CONFIG_LOG(kTraceParam, "Invalid parm,p1:%d,p2:%d,p3:%d", static_cast<int>(size),
                   static_cast<int>(sizeof(tagQX_OUT_PTZ_VIEW_RANGE_STATUS)), c.length);
        return code(NET_ILLEGAL_PARAM);
    }
    // The service writes an aligned record; the caller's may sit anywhere.
    tagQX_OUT_PTZ_VIEW_RANGE_STATUS status{};
    const std::size_t n = std::min<std::size_t>(size, sizeof status);
    std::memcpy(&status, c.buffer, n);
    int got = 0;
    const int r = c.host.QueryStateService(c.device, StateService::PtzViewRange, &status, static_cast<int>(n), &got,
                                           c.extra, c.waitMs);
    if (r < 0) {
        // A refused object is logged where it is made.
        if (r != code(NET_ERROR_GET_INSTANCE)) CONFIG_LOG(kTracePtzViewRange, "Failed to get ptz view range state");
        return r;
    }
    std::memcpy(c.buffer, &status, n);
    *c.returned = static_cast<int>(size);
    return r;
}

int StreamUrls(Call& c) { return oneRecord(c, StateService::StreamUrls); }

int PtzPresets(Call& c)
{
    tagNET_PTZ_PRESET_LIST list{};
    if (c.length >= static_cast<int>(sizeof list)) std::memcpy(&list, c.buffer, sizeof list);
    if (list.dwSize == 0 || list.dwMaxPresetNum == 0 || list.pstuPtzPorsetList == nullptr) {
        CONFIG_LOG(kTraceParam, "Invalid param, size:%d, number:%d, list:%p", static_cast<int>(list.dwSize),
                   static_cast<int>(list.dwMaxPresetNum), static_cast<void*>(list.pstuPtzPorsetList));
        return code(NET_ILLEGAL_PARAM);
    }
    int got = 0;
    const int r = c.host.QueryStateService(c.device, StateService::PtzPresets, &list, sizeof list, &got, c.extra,
                                           c.waitMs);
    if (r >= 0) std::memcpy(c.buffer, &list, sizeof list);
    return r;
}

int UpgradeState(Call& c)
{
    int got = 0;
    const int r = ask(c, StateService::UpgradeState, &got);
    if (r < 0 && r != code(NET_UNSUPPORTED)) CONFIG_LOG(kTraceParam, "Failed to get device upgrade state.");
    return r;
}

}  // namespace devstate

namespace devstate {

int CompositeChannels(Call& c)
{
    // At least one whole record of the current size; a first record without
    // a size takes the whole buffer.
    if (c.buffer == nullptr || c.length < static_cast<int>(sizeof(tagQX_COMPOSITE_CHANNEL)))
        return code(NET_ILLEGAL_PARAM);
    if (declaredSize(c) == 0) devconfig::putU32(reinterpret_cast<unsigned char*>(c.buffer), static_cast<uint32_t>(c.length));
    return c.host.QueryStateService(c.device, StateService::CompositeChannels, c.buffer, c.length, c.returned, 0,
                                    c.waitMs);
}

int PowerStatus(Call& c)
{
    return c.host.QueryStateService(c.device, StateService::PowerStatus, c.buffer, c.length, c.returned, 0, c.waitMs);
}

int MonitorWallTvInfo(Call& c)
{
    // The record must fit the buffer it comes in.
    if (c.buffer != nullptr && declaredSize(c) > static_cast<uint32_t>(c.length)) return code(NET_ILLEGAL_PARAM);
    return c.host.QueryStateService(c.device, StateService::MonitorWallTvInfo, c.buffer, c.length, c.returned, 0,
                                    c.waitMs);
}

}  // namespace devstate

namespace devstate {

int AlarmHostState(Call& c)
{
    return c.host.QueryStateService(c.device, StateService::AlarmHostState, c.buffer, c.length, c.returned, c.type,
                                    c.waitMs);
}

int AlarmReaderState(Call& c)
{
    return c.host.QueryStateService(c.device, StateService::AlarmReaderState, c.buffer, c.length, c.returned, c.type,
                                    c.waitMs);
}

int AirConditionState(Call& c)
{
    return c.host.QueryStateService(c.device, StateService::AirConditionState, c.buffer, c.length, c.returned, 0,
                                    c.waitMs);
}

}  // namespace devstate
