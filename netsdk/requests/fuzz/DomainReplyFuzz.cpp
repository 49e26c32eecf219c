// libFuzzer entry point: one device reply read by a door, video-talk-phone,
// storage, burner, record-state, cluster or upgrade reader. The first byte
// picks the reader; the rest is the reply text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "netsdk/requests/ReqAccessControl.h"
#include "netsdk/requests/ReqRecordState.h"
#include "netsdk/requests/ReqStorage.h"
#include "netsdk/requests/ReqUpgrade.h"
#include "netsdk/requests/ReqVideoTalkPhone.h"

namespace {
// Splits the input into a selector byte and a reply text, lets one reader parse the text and traps
// when a result leaves its range or a text field has no end. Some results are fetched with a
// getter after Deserialize, into locals that start zeroed. Most branches ignore the return code
// and check regardless; the object and call-notification branches tie their checks to a return of
// 0.
void terminated(const char* text, std::size_t size)
{
    if (::strnlen(text, size) == size) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const std::string reply(reinterpret_cast<const char*>(data) + 1, size - 1);
    const int length = static_cast<int>(reply.size());
    // Remainder 4 is the one without a case, so it goes to the default branch.
    switch (data[0] % 11) {
    case 5: {
        CReqRecordState r;
        r.Deserialize(reply.c_str(), length);
        char bytes[8];
        int count = 0;
        // The getter learns the room from the second argument, so the count it reports may not
        // pass 8.
        r.GetRecordState(bytes, sizeof bytes, count);
        if (count < 0 || count > 8) __builtin_trap();
        break;
    }
    case 6: {
        CReqBurnerManagerGetDeviceList r;
        r.Deserialize(reply.c_str(), length);
        // Zeroed first, so that nDevNum is 0 and the loop is skipped if the getter writes nothing.
        _QX_BURNING_DEVINFO out{};
        r.GetDeviceList(out);
        for (int i = 0; i < out.nDevNum; ++i) {
            terminated(out.stuDevs[i].szName, sizeof out.stuDevs[i].szName);
            if (out.stuDevs[i].emType > 2 || out.stuDevs[i].emBus > 4) __builtin_trap();
        }
        break;
    }
    case 7: {
        ReqUpgradeCheck r;
        r.Deserialize(reply.c_str(), length);
        // With all members zero, the version texts are empty and the state is 0, which passes the
        // checks even when no state was read.
        tagQXDEV_UPGRADE_STATE_INFO state{};
        r.GetUpgradeState(&state);
        terminated(state.szOldVersion, sizeof state.szOldVersion);
        terminated(state.szNewVersion, sizeof state.szNewVersion);
        if (state.emState < 0 || state.emState > 3) __builtin_trap();
        break;
    }
    case 8: {
        CReqClusterGetState r;
        r.Deserialize(reply.c_str(), length);
        if (r.m_info.nState < 0 || r.m_info.nState > 3) __builtin_trap();
        break;
    }
    case 9: {
        CReqDevBurnerGetDataCheck r;
        r.Deserialize(reply.c_str(), length);
        terminated(r.m_check.state, sizeof r.m_check.state);
        break;
    }
    case 10: {
        CReqBurnSessionManagerGetSessionNum r;
        r.Deserialize(reply.c_str(), length);
        break;
    }
    case 0: {
        CReqVTPInstance r;
        // Success must come with a usable object id; only a failed reading may leave 0.
        if (r.Deserialize(reply.c_str(), length) == 0 && r.m_object == 0) __builtin_trap();
        break;
    }
    case 1: {
        CReqVTPCallState r;
        r.Deserialize(reply.c_str(), length);
        if (r.m_info.emCallState < 0 || r.m_info.emCallState > 7) __builtin_trap();
        break;
    }
    case 2: {
        CReqVTPCallStateNotify r;
        // Unlike the call state above, the notification's members are checked only after a
        // successful reading.
        if (r.Deserialize(reply.c_str(), length) == 0) {
            terminated(r.m_info.szNumber, sizeof r.m_info.szNumber);
            terminated(r.m_info.szCallID, sizeof r.m_info.szCallID);
            if (r.m_info.emCallState < 0 || r.m_info.emCallState > 7) __builtin_trap();
        }
        break;
    }
    case 3: {
        CReqAccessControlOpenDoor r;
        r.Deserialize(reply.c_str(), length);
        break;
    }
    default: {
        CReqAccessControlInstance r(0);
        if (r.Deserialize(reply.c_str(), length) == 0 && r.m_object == 0) __builtin_trap();
        break;
    }
    }
    return 0;
}
