// Alarm bell, air-conditioner and infrared requests (see ReqHome.h).
#include "netsdk/requests/ReqHome.h"

#include <strings.h>

#include <cstddef>
#include <cstring>
#include <iterator>

#include "netsdk/requests/ParamConvert.h"

using NetSDK::Json::Value;
using ParamConvert::block;
using ParamConvert::text;

namespace {

// The mode texts, index = number; index 0 has none.
const char* const kAirModes[] = {"", "Auto", "Hot", "Cold", "Wet", "Wind"};
// This numbering is separate from kAirModes: "Auto" is 2 here but 1 there, so the two tables
// cannot be exchanged.
const char* const kAirWindModes[] = {"", "Stop", "Auto", "High", "Middle", "Low"};

// Turns a number into its word, with N deduced from the table, so a longer table needs no change
// here. The test for a positive value comes first, which keeps a negative number from becoming a
// huge size_t. With the six entries of kAirModes, 3 gives "Cold", while 0, -1 and 6 give the empty
// text.
template <std::size_t N>
const char* homeWord(const char* const (&table)[N], int value)
{
    return value > 0 && static_cast<std::size_t>(value) < N ? table[value] : "";
}

// The reverse of homeWord: a linear search that returns the index of the first equal word. It
// starts at 1 because index 0 stands for "no mode" and is also the answer when nothing matches.
// With kAirModes, "cold" gives 3 and "Dry" gives 0.
template <std::size_t N>
int homeNumber(const char* const (&table)[N], const Value& v)
{
    // The type is tested before asCString, so a number, an object or a missing member ends as 0
    // and never reaches the string comparison.
    if (!v.isString()) return 0;
    const char* word = v.asCString();
    for (std::size_t i = 1; i < N; ++i)
        if (::strcasecmp(word, table[i]) == 0) return static_cast<int>(i);
    return 0;
}

// The members every air-conditioner record starts with.
constexpr ParamConvert::Member airDeviceId(uint32_t offset) { return text(offset, 48); }

}  // namespace

// Shared by the factory requests derived from CReqHomeInstance. The object id is stored in
// m_object, and the return value tells whether an object was obtained.
bool CReqHomeInstance::OnDeserialize(const Value& reply)
{
    const Value& r = reply["result"];
    // The condition groups as (isUInt or positive isInt), then the choice. A negative number, a
    // text or a boolean false falls to 0. A plain 0 may pass isUInt but still stores 0, so the
    // next line reports failure for it too.
    m_object = r.isUInt() || (r.isInt() && r.asInt() > 0) ? r.asUInt() : 0;
    return m_object != 0;
}

// --- alarm bell ----------------------------------------------------------------------

bool CReqAlarmBell::OnSerialize(Value& root)
{
    root["params"]["channel"] = m_channel;
    return true;
}

// The row carries the channel only; the choice between start and stop lies in the method name
// given to the constructor, not in the structure.
void CReqAlarmBell::InterfaceParamConvert(const tagNET_CTRL_ALARMBELL* from, tagNET_CTRL_ALARMBELL* to)
{
    static const ParamConvert::Member kMembers[] = {block(offsetof(tagNET_CTRL_ALARMBELL, nChannelID), 4)};
    ParamConvert::Convert(from, to, kMembers);
}

// --- air conditioners ---------------------------------------------------------------------

CReqAirConditionInstance::CReqAirConditionInstance(const char* deviceId)
    : CReqHomeInstance("AirCondition.factory.instance"),
      m_deviceId(deviceId == nullptr ? "" : std::string(deviceId, ::strnlen(deviceId, 48)))
{
}

// The constructor has already bounded m_deviceId: strnlen stops at 48 bytes, so an id filling its
// array without a terminator is read no further, and a null pointer became an empty string.
bool CReqAirConditionInstance::OnSerialize(Value& root)
{
    root["params"]["DeviceID"] = m_deviceId;
    return true;
}

void CReqAirConditionOpen::InterfaceParamConvert(const tagNET_CTRL_OPEN_AIRCONDITION* from,
                                                 tagNET_CTRL_OPEN_AIRCONDITION* to)
{
    // The id is a text row of 48 bytes, the same bound that CReqAirConditionInstance applies to
    // the id it sends.
    static const ParamConvert::Member kMembers[] = {airDeviceId(offsetof(tagNET_CTRL_OPEN_AIRCONDITION, szDeviceID))};
    ParamConvert::Convert(from, to, kMembers);
}

void CReqAirConditionClose::InterfaceParamConvert(const tagNET_CTRL_CLOSE_AIRCONDITION* from,
                                                  tagNET_CTRL_CLOSE_AIRCONDITION* to)
{
    static const ParamConvert::Member kMembers[] = {
        airDeviceId(offsetof(tagNET_CTRL_CLOSE_AIRCONDITION, szDeviceID))};
    ParamConvert::Convert(from, to, kMembers);
}

bool CReqAirConditionValue::OnSerialize(Value& root)
{
    // m_name is a bare pointer that must outlive the request; the derived classes pass string
    // literals. With the name "temperature" and the value 26 the result is "params":
    // {"temperature": 26}.
    root["params"][m_name] = m_value;
    return true;
}

void CReqAirConditionsSetTemperature::InterfaceParamConvert(const tagNET_CTRL_SET_TEMPERATURE* from,
                                                            tagNET_CTRL_SET_TEMPERATURE* to)
{
    using R = tagNET_CTRL_SET_TEMPERATURE;
    // The temperature travels in the structure with the device id, but the request itself sends
    // only the number, set through SetRequestInfo.
    static const ParamConvert::Member kMembers[] = {airDeviceId(offsetof(R, szDeviceID)),
                                                    block(offsetof(R, nTemperature), 4)};
    ParamConvert::Convert(from, to, kMembers);
}

void CReqAirConditionsAdjustTemperature::InterfaceParamConvert(const tagNET_CTRL_ADJUST_TEMPERATURE* from,
                                                               tagNET_CTRL_ADJUST_TEMPERATURE* to)
{
    using R = tagNET_CTRL_ADJUST_TEMPERATURE;
    static const ParamConvert::Member kMembers[] = {airDeviceId(offsetof(R, szDeviceID)),
                                                    block(offsetof(R, nTemperatureScale), 4)};
    ParamConvert::Convert(from, to, kMembers);
}

CReqAirConditionsSetMode::CReqAirConditionsSetMode() : IREQ("AirCondition.setMode"), m_mode{}
{
    // The size is filled in after the constructor has zeroed the structure. SetRequestInfo later
    // replaces the whole structure, so from then on dwSize is whatever the caller's copy holds.
    m_mode.dwSize = sizeof m_mode;
}

const char* CReqAirConditionsSetMode::PacketMode(int mode) { return homeWord(kAirModes, mode); }

// Writes the mode as a word and the temperature as a number: emMode 2 with nTemperature 25 gives
// "Mode": "Hot", "Temperature": 25. The device id held in m_mode is not written; it goes out in
// CReqAirConditionInstance.
bool CReqAirConditionsSetMode::OnSerialize(Value& root)
{
    Value& params = root["params"];
    params["Mode"] = PacketMode(m_mode.emMode);
    params["Temperature"] = m_mode.nTemperature;
    return true;
}

void CReqAirConditionsSetMode::InterfaceParamConvert(const tagNET_CTRL_AIRCONDITION_SETMODE* from,
                                                     tagNET_CTRL_AIRCONDITION_SETMODE* to)
{
    using R = tagNET_CTRL_AIRCONDITION_SETMODE;
    static const ParamConvert::Member kMembers[] = {airDeviceId(offsetof(R, szDeviceID)),
                                                    block(offsetof(R, emMode), 4),
                                                    block(offsetof(R, nTemperature), 4)};
    ParamConvert::Convert(from, to, kMembers);
}

// Uses the fan table, where 3 is "High"; in PacketMode the same number means "Cold".
const char* CReqAirConditionsSetWindMode::PacketWindMode(int mode) { return homeWord(kAirWindModes, mode); }

bool CReqAirConditionsSetWindMode::OnSerialize(Value& root)
{
    root["params"]["Mode"] = PacketWindMode(m_windMode);
    return true;
}

void CReqAirConditionsSetWindMode::InterfaceParamConvert(const tagNET_CTRL_AIRCONDITION_SETWINDMODE* from,
                                                         tagNET_CTRL_AIRCONDITION_SETWINDMODE* to)
{
    using R = tagNET_CTRL_AIRCONDITION_SETWINDMODE;
    static const ParamConvert::Member kMembers[] = {airDeviceId(offsetof(R, szDeviceID)),
                                                    block(offsetof(R, emWindMode), 4)};
    ParamConvert::Convert(from, to, kMembers);
}

CReqAirConditionsGetState::CReqAirConditionsGetState() : IREQ("AirCondition.getState"), m_state{}
{
    // Both the outer structure and the nested stuInfo carry their own dwSize, so each is set.
    // SetRequestInfo overwrites both with the caller's values.
    m_state.dwSize = sizeof m_state;
    m_state.stuInfo.dwSize = sizeof m_state.stuInfo;
}

// The inverse of PacketMode over the same table, so a mode that has a word survives the round trip
// with its number unchanged.
int CReqAirConditionsGetState::TransMode(const Value& text) { return homeNumber(kAirModes, text); }
int CReqAirConditionsGetState::TransWindMode(const Value& text) { return homeNumber(kAirWindModes, text); }

// Fills m_state.stuInfo from the reply. A false "result" returns before anything is written, so
// m_state then still holds what the constructor or SetRequestInfo put there.
bool CReqAirConditionsGetState::OnDeserialize(const Value& reply)
{
    if (!reply["result"].asBool()) return false;
    const Value& state = reply["params"]["State"];
    // A reference into m_state, so the assignments below change the member itself. Both dwSize
    // fields and the device id are left as they were.
    tagNET_AIRCONDITION_STATE_INFO& info = m_state.stuInfo;
    info.bOnline = state["Online"].asBool();
    info.bOn = state["On"].asBool();
    info.nTemperature = state["Temperature"].asInt();
    // The search yields a plain int, hence the cast; an unknown or missing word becomes enum value
    // 0 and does not make the call fail.
    info.emMode = static_cast<__EM_AIRCONDITION_MODE>(TransMode(state["Mode"]));
    info.emWindMode = static_cast<__EM_AIRCONDITION_WINDMODE>(TransWindMode(state["WindMode"]));
    info.fActualTemperature = state["ActualTemperature"].asFloat();
    return true;
}

void CReqAirConditionsGetState::InterfaceParamConvert(const tagNET_AIRCONDITION_STATE_INFO* from,
                                                      tagNET_AIRCONDITION_STATE_INFO* to)
{
    using R = tagNET_AIRCONDITION_STATE_INFO;
    // Row lengths must agree with the field widths: the two flags take 1 byte each, the other
    // members 4. A wider flag row would run into the bytes that follow it.
    static const ParamConvert::Member kMembers[] = {
        block(offsetof(R, bOnline), 1),      block(offsetof(R, bOn), 1),
        block(offsetof(R, nTemperature), 4), block(offsetof(R, emMode), 4),
        block(offsetof(R, emWindMode), 4),   block(offsetof(R, fActualTemperature), 4)};
    ParamConvert::Convert(from, to, kMembers);
}

namespace {
// Gives the typed conversion the untyped signature that ParamConvert::nested is handed. The casts
// also select the overload for the inner state; both pointers must address a
// tagNET_AIRCONDITION_STATE_INFO.
void convertAirState(const void* from, void* to)
{
    CReqAirConditionsGetState::InterfaceParamConvert(static_cast<const tagNET_AIRCONDITION_STATE_INFO*>(from),
                                                     static_cast<tagNET_AIRCONDITION_STATE_INFO*>(to));
}
}  // namespace

void CReqAirConditionsGetState::InterfaceParamConvert(const tagNET_GET_AIRCONDITION_STATE* from,
                                                      tagNET_GET_AIRCONDITION_STATE* to)
{
    using R = tagNET_GET_AIRCONDITION_STATE;
    // stuInfo is converted through its own rows rather than as one block, so a member added to the
    // state needs a row only in the other overload.
    static const ParamConvert::Member kMembers[] = {airDeviceId(offsetof(R, szDeviceID)),
                                                    ParamConvert::nested(offsetof(R, stuInfo), convertAirState,
                                                                         sizeof(tagNET_AIRCONDITION_STATE_INFO))};
    ParamConvert::Convert(from, to, kMembers);
}

// --- infrared --------------------------------------------------------------------------

bool CReqInfraredIntance::OnSerialize(Value& root)
{
    root["params"]["channel"] = m_channel;
    return true;
}

bool CReqInfraredKeyCmd::OnSerialize(Value& root)
{
    root["params"]["id"] = m_keyId;
    return true;
}

void CReqInfraredKeyCmd::InterfaceParamConvert(const tagNET_CTRL_INFRARED_KEY_PARAM* from,
                                               tagNET_CTRL_INFRARED_KEY_PARAM* to)
{
    using R = tagNET_CTRL_INFRARED_KEY_PARAM;
    // Both members are carried, although keyCommand sends only the id; the channel is sent
    // earlier, when CReqInfraredIntance asks for the object.
    static const ParamConvert::Member kMembers[] = {block(offsetof(R, nChannel), 4), block(offsetof(R, dwID), 4)};
    ParamConvert::Convert(from, to, kMembers);
}

// --- smart-home manager -------------------------------------------------------------------

bool CReqSmartHomeGetDeviceList::OnSerialize(Value& root)
{
    root["params"]["Type"] = "All";
    return true;
}

// Flattens the object of device kinds into one list of records, keeping the array order within a
// kind. Odd parts of the reply are skipped rather than treated as failure.
bool CReqSmartHomeGetDeviceList::OnDeserialize(const Value& reply)
{
    if (!reply["result"].asBool()) return false;
    // Cleared only after "result" was accepted: a refused reply keeps the earlier list, while an
    // accepted one without "Devices" returns true with an empty list.
    m_devices.clear();
    const Value& devices = reply["params"]["Devices"];
    // Null is tested separately because isObject alone may not exclude it: JsonCpp has had
    // versions that count null as an object. The same holds for isArray below.
    if (!devices.isObject() || devices.isNull()) return true;
    for (const std::string& kind : devices.getMemberNames()) {
        const Value& list = devices[kind];
        if (!list.isArray() || list.isNull()) continue;
        // An unknown kind is still recorded, with type 0; only the spelling "Projector" gives 1,
        // so "projector" gives 0.
        const int32_t type = kind == "Projector" ? 1 : kind == "SequencePower" ? 2 : 0;
        for (unsigned i = 0; i < list.size(); ++i) {
            const Value& d = list[i];
            if (d.isNull()) continue;
            // Zero-filling matters for the copies below: each strncpy writes at most the array
            // size less one, so the last byte stays zero and a longer text is cut but terminated.
            tagNET_EXTERNAL_DEVICE record{};
            record.dwSize = sizeof record;
            record.emType = type;
            std::strncpy(record.szDeviceID, d["DeviceID"].asCString(), sizeof record.szDeviceID - 1);
            std::strncpy(record.szName, d["Name"].asCString(), sizeof record.szName - 1);
            m_devices.push_back(record);
        }
    }
    return true;
}

void CReqSmartHomeGetDeviceList::InterfaceParamConvert(const tagNET_EXTERNAL_DEVICE* from, tagNET_EXTERNAL_DEVICE* to)
{
    using R = tagNET_EXTERNAL_DEVICE;
    // The text lengths come from the arrays themselves, so they follow a change of the structure.
    static const ParamConvert::Member kMembers[] = {block(offsetof(R, emType), 4),
                                                    text(offsetof(R, szDeviceID), sizeof(R::szDeviceID)),
                                                    text(offsetof(R, szName), sizeof(R::szName))};
    ParamConvert::Convert(from, to, kMembers);
}
