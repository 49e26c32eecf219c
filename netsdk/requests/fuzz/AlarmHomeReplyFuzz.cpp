// libFuzzer entry point: one device reply read by an alarm-host, home or
// traffic reader: the channel states (into small caller arrays), an arming
// refusal, the input list, the slot counts, an air conditioner's state, the
// smart-home device list, an object id, the alarm object's and the analog
// input lists, the sensor types, a sensor reading, a sub-system's state, the
// collection count or a play status. The first byte picks the reader;
// the rest is the reply text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "netsdk/requests/ReqAlarmHost.h"
#include "netsdk/requests/ReqAlarmHostLists.h"
#include "netsdk/requests/ReqHome.h"
#include "netsdk/requests/ReqSpeak.h"
#include "netsdk/requests/ReqTraffic.h"

namespace {

// Turns one fuzzer input into one reply text and feeds it to the reader chosen by the first byte,
// then checks the fields that reader filled. A broken rule ends in a trap, which libFuzzer reports
// as a crash. The return codes of Deserialize are ignored, so every check has to hold after a
// refused or half-read reply as well. Readers are locals of their case, so nothing carries over
// from one input to the next here.
void terminatedText(const char* text, std::size_t size)
{
    // strnlen gives back the full size when it finds no zero byte within it: "abcd" in a field of
    // 4 gives 4 and traps, "abc" gives 3 and passes.
    if (::strnlen(text, size) == size) __builtin_trap();
}

void channelStates(const std::string& reply)
{
    // Two entries of room in each array, with a guard byte after each.
    bool states[5][3] = {};
    int32_t positions[2][3] = {};
    tagNET_CLIENT_ALARM_CHANNELS_STATE s{};
    s.dwSize = sizeof s;
    // The counts say 2 although each row has 3 elements; the third is the guard that the reader
    // must not reach.
    s.nAlarmInCount = s.nAlarmOutCount = s.nAlarmBellCount = s.nExAlarmInCount = s.nExAlarmOutCount = 2;
    s.pbAlarmInState = states[0];
    s.pbAlarmOutState = states[1];
    s.pbAlarmBellState = states[2];
    s.pbExAlarmInState = states[3];
    s.pbExAlarmOutState = states[4];
    s.pnExAlarmInIndex = positions[0];
    s.pnExAlarmOutIndex = positions[1];
    // The arrays start as false and 0, so the guards get other values, true and -1, to make a
    // cleared element visible.
    for (auto& list : states) list[2] = true;
    positions[0][2] = positions[1][2] = -1;
    CReqAlarmGetChannelsState r;
    // The structure with the caller's pointers has to be handed over before Deserialize, which
    // fills the arrays behind them.
    r.SetRequestInfo({1, 2, 3}, s);
    r.Deserialize(reply.c_str(), static_cast<int>(reply.size()));
    for (auto& list : states)
        if (!list[2]) __builtin_trap();
    if (positions[0][2] != -1 || positions[1][2] != -1) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    // An empty input has no selector byte, and size - 1 would wrap round to the largest size_t.
    if (size < 1) return 0;
    // The copy adds a closing zero byte after the text. Zero bytes inside the input stay, since
    // the length is passed separately.
    const std::string reply(reinterpret_cast<const char*>(data + 1), size - 1);
    const int length = static_cast<int>(reply.size());
    // Remainder 7 has no case of its own, so first bytes such as 7, 19 and 31 take the default
    // branch.
    switch (data[0] % 12) {
    case 0: channelStates(reply); break;
    case 1: {
        CReqSetArmModeEx r;
        r.Deserialize(reply.c_str(), length);
        if (r.GetResult()->dwSourceNum > 256 || r.GetResult()->dwLinkNum > 256) __builtin_trap();
        break;
    }
    case 2: {
        CReqGetAlarmInChannels r;
        r.Deserialize(reply.c_str(), length);
        // No cap on the count: each channel comes from an element of the reply.
        if (r.m_channels.size() > reply.size()) __builtin_trap();
        for (const tagNET_ALARM_IN_CHANNEL& c : r.m_channels) {
            terminatedText(c.szDeviceID, sizeof c.szDeviceID);
            terminatedText(c.szName, sizeof c.szName);
        }
        break;
    }
    case 3: {
        // Nothing is checked by value here; the two readers only have to get through the same text
        // without crashing.
        CReqAlarmGetAllInSlots in;
        in.Deserialize(reply.c_str(), length);
        CReqAlarmGetInState state;
        state.Deserialize(reply.c_str(), length);
        break;
    }
    case 4: {
        CReqAirConditionsGetState r;
        r.Deserialize(reply.c_str(), length);
        const tagNET_AIRCONDITION_STATE_INFO& s = r.m_state.stuInfo;
        if (s.emMode < 0 || s.emMode > 5 || s.emWindMode < 0 || s.emWindMode > 5) __builtin_trap();
        break;
    }
    case 5: {
        CReqSmartHomeGetDeviceList r;
        r.Deserialize(reply.c_str(), length);
        for (const tagNET_EXTERNAL_DEVICE& d : r.m_devices) {
            if (d.emType < 0 || d.emType > 2) __builtin_trap();
            terminatedText(d.szDeviceID, sizeof d.szDeviceID);
            terminatedText(d.szName, sizeof d.szName);
        }
        break;
    }
    case 6: {
        CReqTrafficSnapInstance snap;
        snap.Deserialize(reply.c_str(), length);
        CReqAlarmInstance alarm;
        alarm.Deserialize(reply.c_str(), length);
        CReqSetArmModeInstance arm;
        arm.Deserialize(reply.c_str(), length);
        break;
    }
    case 8: {
        CReqAlarmInChannels in;
        in.Deserialize(reply.c_str(), length);
        // The same bound as for the input channels: a record comes from an element, and an element
        // takes at least one character.
        if (in.m_records.size() > reply.size()) __builtin_trap();
        for (const tagNET_ALARM_CHANNEL_INFO& c : in.m_records) terminatedText(c.szName, sizeof c.szName);
        CReqAnalogAlarmInChannels analog;
        analog.Deserialize(reply.c_str(), length);
        if (analog.m_records.size() > reply.size()) __builtin_trap();
        for (const tagNET_ANALOGALARM_CHANNELS_INFO& c : analog.m_records) terminatedText(c.szName, sizeof c.szName);
        break;
    }
    case 9: {
        CReqAnalogAlarmGetSensorList r;
        r.Deserialize(reply.c_str(), length);
        const tagNET_SENSOR_LIST& l = r.m_list;
        // The count is checked first because the loop below indexes the list with it.
        if (l.nSupportSensorNum < 0 || l.nSupportSensorNum > 128) __builtin_trap();
        for (int i = 0; i < l.nSupportSensorNum; ++i) terminatedText(l.szSensorList[i], sizeof l.szSensorList[i]);
        break;
    }
    case 10: {
        CReqGetAnalogAlarmData r;
        r.Deserialize(reply.c_str(), length);
        const tagNET_ANALOGALARM_SENSE_INFO& s = r.m_data.stuInfo;
        // Status has one value more at the low end: -1 is allowed there, while a unit starts at 0.
        if (s.emStatus < -1 || s.emStatus > 9 || s.emUnit < 0 || s.emUnit > 2) __builtin_trap();
        // Both size members must still hold their own structure's size after the reading, the
        // outer one and the nested one.
        if (r.m_data.dwSize != sizeof r.m_data || s.dwSize != sizeof s) __builtin_trap();
        break;
    }
    case 11: {
        CReqSubSystemActiveGet active;
        active.Deserialize(reply.c_str(), length);
        CReqDevCommGetCollect comm;
        comm.Deserialize(reply.c_str(), length);
        CReqSpeakStartPlayEx play;
        play.Deserialize(reply.c_str(), length);
        terminatedText(play.m_status, sizeof play.m_status);
        const int code = play.StatusCode();
        // The cast is needed because 0x800001FF doesn't fit a positive int; StatusCode returns it
        // as a negative number.
        if (code != 0 && code != -1 && code != static_cast<int>(0x800001FFu)) __builtin_trap();
        break;
    }
    default: {
        CReqOpenStrobe open;
        open.Deserialize(reply.c_str(), length);
        CReqAlarmSetBypassMode bypass;
        bypass.Deserialize(reply.c_str(), length);
        break;
    }
    }
    return 0;
}
