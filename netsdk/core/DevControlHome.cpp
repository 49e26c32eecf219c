// Device control's home-automation and alarm-host peripherals: the alarm bell
// (252 start, 253 stop) on the alarm object through the matrix module's
// exchange, air conditioners (401 to 406 and their state) and infrared keys
// (249), each on a scoped object made for the peripheral, and the external
// devices a home-automation host lists; audio files played (250) and stopped
// (251 plain, 411 extended) on the loudspeaker.
#include <algorithm>
#include <cstring>

#include "netsdk/core/CoreLog.h"
#include "netsdk/core/CoreModules.h"
#include "netsdk/core/DomainCall.h"
#include "netsdk/core/Manager.h"
#include "netsdk/requests/ParamConvert.h"
#include "netsdk/requests/ReqHome.h"
#include "netsdk/requests/ReqSpeak.h"

namespace {

// Runs the home and alarm peripheral commands on a remote object that is made for one call and
// destroyed at its end. Commands that take a record check its leading size word and convert it
// into a full-size local copy, which the request is then filled from. The air-conditioner,
// infrared and device-list calls leave making, acting and destroying to qxcore::CallSequenceB. The
// bell and audio calls do those steps themselves, after asking whether the device supports the
// method. The two queries write to the caller's buffer only once the exchange has given a
// non-negative result.
int homeCode(uint32_t c) { return static_cast<int>(c); }

// Reads the size word that starts a caller's record. memcpy is used so the pointer need not be
// aligned, and the four bytes must be readable. Null gives 0, the same as a record that declares
// no size, so a test for 0 refuses both.
uint32_t homeSize(const void* param)
{
    uint32_t size = 0;
    if (param != nullptr) std::memcpy(&size, param, sizeof size);
    return size;
}

// One air-conditioner action: the caller's record copied into a full one,
// its device's object made, the action filled from the copy.
template <typename Record, typename Work, typename Fill>
int airAction(afk_device_s* device, const void* param, int waitMs, Work& work, Fill fill)
{
    if (device == nullptr) return homeCode(NET_INVALID_HANDLE);
    if (param == nullptr || homeSize(param) == 0) return homeCode(NET_ILLEGAL_PARAM);
    // The copy starts zeroed, so a field the conversion does not fill stays 0. Its dwSize must be
    // set before the conversion, which takes the destination's size as the extent it may write.
    Record copy{};
    copy.dwSize = sizeof copy;
    Work::InterfaceParamConvert(static_cast<const Record*>(param), &copy);
    CReqAirConditionInstance instance(copy.szDeviceID);
    CReqAirConditionDestroy destroy;
    // The lambda runs inside CallSequenceB, where the request's public parameters are known. It
    // holds copy and fill by reference, so both have to live until the call returns.
    return qxcore::CallSequenceB(
        device, instance, destroy, work, [&](const tagReqPublicParam& p) { fill(p, copy); }, waitMs, nullptr);
}

}  // namespace

// Starts or stops the bell on an alarm object made for this call. The checks that can fail without
// an object come first; once the object exists, the path to the return goes through its destroy.
int CDevControl::CtrlAlarmBell(afk_device_s* device, int type, const void* param, int waitMs)
{
    if (device == nullptr || m_pManager->IsDeviceValid(device, 0) != 0) return homeCode(NET_INVALID_HANDLE);
    if (param == nullptr || homeSize(param) == 0) return homeCode(NET_ILLEGAL_PARAM);
    // Every type other than NET_CTRL_START_ALARMBELL selects the stop method, so the caller must
    // pass only the two bell commands.
    CReqAlarmBell bell(type == NET_CTRL_START_ALARMBELL ? "alarm.startAlarmBell" : "alarm.stopAlarmBell");
    // Asked before the object is made, so a device without the method is left with nothing to
    // destroy.
    if (!m_pManager->MatrixFunMdl().IsMethodSupported(device, bell.m_method, waitMs))
        return homeCode(NET_UNSUPPORTED);
    tagNET_CTRL_ALARMBELL copy{sizeof copy, 0};
    CReqAlarmBell::InterfaceParamConvert(static_cast<const tagNET_CTRL_ALARMBELL*>(param), &copy);
    // Tested on the converted copy: channel -1 returns here before an object is made, while
    // channel 0 goes on.
    if (copy.nChannelID < 0) return homeCode(NET_ILLEGAL_PARAM);
    CReqAlarmInstance instance;
    const int made = qxcore::ObjectExchange(device, instance, 0, waitMs);
    if (made != 0) return made;
    // The exchange can succeed and still give no object. Id 0 stands for none, so there is nothing
    // to act on or destroy.
    if (instance.m_object == 0) return homeCode(NET_ERROR_GET_INSTANCE);
    const uint32_t object = instance.m_object;
    bell.m_channel = copy.nChannelID;
    // The bell's result is kept across the destroy, so a destroy that fails does not change what
    // the caller sees.
    const int r = qxcore::ObjectExchange(device, bell, object, waitMs);
    CReqAlarmDestroy destroy;
    qxcore::ObjectExchange(device, destroy, object, waitMs);  // whatever the bell's result
    return r;
}

// Pairs each command with its method for OperateAircondition; the order of rows does not matter.
// The bound has to match the number of rows: a row removed without lowering it leaves a zeroed
// entry, which would match type 0 with a null method pointer.
const CDevControl::AirConditionFn CDevControl::arAirConditionFnList[6] = {
    {NET_CTRL_OPEN_AIRCONDITION, &CDevControl::AirConditionOpen},
    {NET_CTRL_CLOSE_AIRCONDITION, &CDevControl::AirConditionClose},
    {NET_CTRL_SET_TEMPERATURE, &CDevControl::AirConditionSetTemperature},
    {NET_CTRL_ADJUST_TEMPERATURE, &CDevControl::AirConditionAdjustTemperature},
    {NET_CTRL_AIRCONDITION_SETMODE, &CDevControl::AirConditionSetMode},
    {NET_CTRL_AIRCONDITION_SETWINDMODE, &CDevControl::AirConditionSetWindMode},
};

// Scans the table for the command and calls its method, which checks the record itself.
// NET_CTRL_SET_TEMPERATURE, for example, passes over two rows and calls the third. A type in no
// row returns NET_ILLEGAL_PARAM without contacting the device.
int CDevControl::OperateAircondition(afk_device_s* device, int type, const void* param, int waitMs)
{
    if (device == nullptr) return homeCode(NET_INVALID_HANDLE);
    for (const AirConditionFn& row : arAirConditionFnList)
        if (row.type == type) return (this->*row.fn)(device, param, waitMs);
    return homeCode(NET_ILLEGAL_PARAM);
}

// The fill is empty because the request takes no value from the record. The record is still
// required: airAction makes the object from its szDeviceID.
int CDevControl::AirConditionOpen(afk_device_s* device, const void* param, int waitMs)
{
    CReqAirConditionOpen open;
    return airAction<tagNET_CTRL_OPEN_AIRCONDITION>(device, param, waitMs, open,
                                                    [](const tagReqPublicParam&, const auto&) {});
}

// Like AirConditionOpen, but with its own record type, which must match the command because param
// is cast to it.
int CDevControl::AirConditionClose(afk_device_s* device, const void* param, int waitMs)
{
    CReqAirConditionClose close;
    return airAction<tagNET_CTRL_CLOSE_AIRCONDITION>(device, param, waitMs, close,
                                                     [](const tagReqPublicParam&, const auto&) {});
}

// The fill captures the request by reference, since airAction passes it only the public parameters
// and the converted record.
int CDevControl::AirConditionSetTemperature(afk_device_s* device, const void* param, int waitMs)
{
    CReqAirConditionsSetTemperature set;
    return airAction<tagNET_CTRL_SET_TEMPERATURE>(
        device, param, waitMs, set,
        [&](const tagReqPublicParam& p, const tagNET_CTRL_SET_TEMPERATURE& c) { set.SetRequestInfo(p, c.nTemperature); });
}

// Sends nTemperatureScale, where AirConditionSetTemperature sends nTemperature.
int CDevControl::AirConditionAdjustTemperature(afk_device_s* device, const void* param, int waitMs)
{
    CReqAirConditionsAdjustTemperature adjust;
    return airAction<tagNET_CTRL_ADJUST_TEMPERATURE>(
        device, param, waitMs, adjust, [&](const tagReqPublicParam& p, const tagNET_CTRL_ADJUST_TEMPERATURE& c) {
            adjust.SetRequestInfo(p, c.nTemperatureScale);
        });
}

// Hands over the whole converted record, unlike the temperature calls, which pick out one field.
int CDevControl::AirConditionSetMode(afk_device_s* device, const void* param, int waitMs)
{
    CReqAirConditionsSetMode mode;
    return airAction<tagNET_CTRL_AIRCONDITION_SETMODE>(
        device, param, waitMs, mode,
        [&](const tagReqPublicParam& p, const tagNET_CTRL_AIRCONDITION_SETMODE& c) { mode.SetRequestInfo(p, c); });
}

// Only emWindMode reaches the request; the device id has already been used to make the object.
int CDevControl::AirConditionSetWindMode(afk_device_s* device, const void* param, int waitMs)
{
    CReqAirConditionsSetWindMode wind;
    return airAction<tagNET_CTRL_AIRCONDITION_SETWINDMODE>(
        device, param, waitMs, wind, [&](const tagReqPublicParam& p, const tagNET_CTRL_AIRCONDITION_SETWINDMODE& c) {
            wind.SetRequestInfo(p, c.emWindMode);
        });
}

// The buffer serves both ways: it brings in the device id and the sizes of the outer and inner
// records, and the state is written back over it.
int CDevControl::GetAirconditionState(afk_device_s* device, char* buffer, int length, int* returned, int waitMs)
{
    if (device == nullptr) return homeCode(NET_INVALID_HANDLE);
    if (buffer == nullptr || returned == nullptr || length < 4) return homeCode(NET_ILLEGAL_PARAM);
    const uint32_t size = homeSize(buffer);
    // The record is read and written at its own size, so it must lie in the
    // caller's buffer up to its inner state's size: a dwSize past the buffer
    // wrote the reply past it.
    constexpr uint32_t kInner = offsetof(tagNET_GET_AIRCONDITION_STATE, stuInfo);
    // The record has to reach past the inner state's own four-byte size field, which is read next.
    // If kInner were 40, a dwSize of 43 would be refused and 44 accepted, provided length is at
    // least 44.
    if (size == 0 || size > static_cast<uint32_t>(length) || size < kInner + 4) return homeCode(NET_ILLEGAL_PARAM);
    // An inner state wider than the outer record is not copied (the versioned
    // copy stops at the outer record's end).
    if (homeSize(buffer + kInner) == 0) return homeCode(NET_ILLEGAL_PARAM);
    auto* caller = reinterpret_cast<tagNET_GET_AIRCONDITION_STATE*>(buffer);
    tagNET_GET_AIRCONDITION_STATE copy{};
    copy.dwSize = sizeof copy;
    // The inner state carries its own dwSize, so it is preset along with the outer one before the
    // conversion.
    copy.stuInfo.dwSize = sizeof copy.stuInfo;
    CReqAirConditionsGetState::InterfaceParamConvert(caller, &copy);
    CReqAirConditionsGetState state;
    CReqAirConditionInstance instance(copy.szDeviceID);
    CReqAirConditionDestroy destroy;
    const int r = qxcore::CallSequenceB(
        device, instance, destroy, state, [&](const tagReqPublicParam& p) { state.SetRequestInfo(p, copy); }, waitMs,
        nullptr);
    // On failure the caller's record stays as it was and *returned is not set.
    if (r < 0) return r;
    // The conversion now runs the other way, with the caller's record as destination. Its own
    // declared sizes limit what is written, which is why they were checked above.
    CReqAirConditionsGetState::InterfaceParamConvert(&state.m_state, caller);
    *returned = static_cast<int>(sizeof(tagNET_GET_AIRCONDITION_STATE));
    return r;
}

// The record's two values go to different requests: nChannel chooses the object that is made, dwID
// the key sent on it.
int CDevControl::ControlInfrared(afk_device_s* device, const void* param, int waitMs)
{
    if (device == nullptr) return homeCode(NET_INVALID_HANDLE);
    if (param == nullptr || homeSize(param) == 0) return homeCode(NET_ILLEGAL_PARAM);
    tagNET_CTRL_INFRARED_KEY_PARAM copy{sizeof copy, 0, 0};
    CReqInfraredKeyCmd::InterfaceParamConvert(static_cast<const tagNET_CTRL_INFRARED_KEY_PARAM*>(param), &copy);
    CReqInfraredKeyCmd key;
    CReqInfraredIntance instance;
    // The instance request is filled here, before the sequence, with object id 0 because no object
    // exists yet.
    instance.SetRequestInfo(qxcore::GetReqPublicParam(device, 0, ChannelKind::JsonCallEx), copy.nChannel);
    CReqInfraredDestroy destroy;
    return qxcore::CallSequenceB(
        device, instance, destroy, key, [&](const tagReqPublicParam& p) { key.SetRequestInfo(p, copy.dwID); }, waitMs,
        nullptr);
}

// Fills the buffer as an array whose stride is the dwSize of its first element, so the caller sets
// that one before the call.
int CDevControl::GetSmartHomeDevices(afk_device_s* device, char* buffer, int length, int* entries, int waitMs)
{
    if (device == nullptr) return homeCode(NET_INVALID_HANDLE);
    const uint32_t stride = homeSize(buffer);
    if (buffer == nullptr || length < 4 || stride == 0 || static_cast<uint32_t>(length) < stride)
        return homeCode(NET_ILLEGAL_PARAM);
    CReqSmartHomeGetDeviceList list;
    CReqSmartHomeInstance instance;
    CReqSmartHomeDestroy destroy;
    const int r = qxcore::CallSequenceB(device, instance, destroy, list, nullptr, waitMs, nullptr);
    if (r < 0) return r;
    // Elements of the caller's stride, each with room for its size field: a
    // stride of 1 to 3 wrote the last one's size past the buffer.
    const std::size_t n =
        std::min(ParamConvert::ElementsWithin(static_cast<uint64_t>(length), stride), list.m_devices.size());
    // With length 600, stride 300 and five listed devices, n is 2: the elements go to offsets 0
    // and 300 and the other three devices are left out.
    for (std::size_t i = 0; i < n; ++i) {
        auto* to = reinterpret_cast<tagNET_EXTERNAL_DEVICE*>(buffer + i * stride);
        // Each element is copied at the stride's size: copied by its own
        // size, a later element declaring more than the stride was written
        // over the next ones and, the last one, past the caller's buffer.
        std::memcpy(to, &stride, sizeof stride);
        CReqSmartHomeGetDeviceList::InterfaceParamConvert(&list.m_devices[i], to);
    }
    // This is the number of elements written, not the number the host listed.
    if (entries != nullptr) *entries = static_cast<int>(n);
    return r;
}

// Follows the same order as CtrlAlarmBell, but sends the play request through the matrix module
// directly instead of through ObjectExchange.
int CDevControl::StartPlayAudio(afk_device_s* device, const void* param, int waitMs)
{
    if (device == nullptr || m_pManager->IsDeviceValid(device, 0) != 0) return homeCode(NET_INVALID_HANDLE);
    if (param == nullptr || homeSize(param) == 0) return homeCode(NET_ILLEGAL_PARAM);
    CReqSpeakStartPlay play;
    if (!m_pManager->MatrixFunMdl().IsMethodSupported(device, play.m_method, waitMs)) return homeCode(NET_UNSUPPORTED);
    tagNET_CTRL_START_PLAYAUDIO copy{};
    copy.dwSize = sizeof copy;
    CReqSpeakStartPlay::InterfaceParamConvert(static_cast<const tagNET_CTRL_START_PLAYAUDIO*>(param), &copy);
    CReqSpeakInstance instance;
    const int made = qxcore::ObjectExchange(device, instance, 0, waitMs);
    if (made != 0) return made;
    if (instance.m_object == 0) return homeCode(NET_ERROR_GET_INSTANCE);
    const uint32_t object = instance.m_object;
    // Built only now because the parameters must carry the id of the object just made.
    const tagReqPublicParam p = qxcore::GetReqPublicParam(device, object, ChannelKind::JsonCallEx);
    play.SetRequestInfo(p, copy.szAudioPath);
    // The request id is passed without its low eight bits: 0x1234 goes in as 0x12.
    int r = m_pManager->MatrixFunMdl().BlockCommunicate(device, play, p.nRequestID >> 8, waitMs);
    // A completed exchange may still carry a refusal, so the reply's status counts once the
    // exchange itself gave 0. An exchange error is returned as it is.
    if (r == 0) r = play.StatusCode();
    CReqSpeakDestroy destroy;
    qxcore::ObjectExchange(device, destroy, object, waitMs);  // whatever the result
    return r;
}

// The stop is sent on a new object, not the one StartPlayAudio used, which was destroyed before
// that call returned. The ex flag goes into the request first, so the support check asks about the
// method really sent.
int CDevControl::StopPlayAudio(afk_device_s* device, int waitMs, bool ex)
{
    if (device == nullptr || m_pManager->IsDeviceValid(device, 0) != 0) return homeCode(NET_INVALID_HANDLE);
    CReqSpeakStopPlay stop(ex);
    if (!m_pManager->MatrixFunMdl().IsMethodSupported(device, stop.m_method, waitMs)) return homeCode(NET_UNSUPPORTED);
    CReqSpeakInstance instance;
    const int made = qxcore::ObjectExchange(device, instance, 0, waitMs);
    if (made != 0) return made;
    if (instance.m_object == 0) return homeCode(NET_ERROR_GET_INSTANCE);
    const int r = qxcore::ObjectExchange(device, stop, instance.m_object, waitMs);
    CReqSpeakDestroy destroy;
    qxcore::ObjectExchange(device, destroy, instance.m_object, waitMs);
    return r;
}
