// Arming, bypass and sub-system requests of an alarm host (see ReqAlarmHost.h).
#include "netsdk/requests/ReqAlarmHost.h"

#include <strings.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "netsdk/requests/ParamConvert.h"
#include "netsdk/transport/platform/Md5.h"
#include "netsdk/transport/platform/SdkDigest.h"
#include "netsdk/transport/platform/SdkText.h"

using NetSDK::Json::Value;
using ParamConvert::block;

namespace {

// Indexed directly by the caller's state number, so the order is part of the interface: 0 is
// Disarming, 2 is ForceArming.
const char* const kArmModes[] = {"Disarming", "Arming", "ForceArming"};
// Slot 0 is a filler that lets scene numbers start at 1. ProfileWord opens only the first two real
// words to the plain request and all four to the extended one.
const char* const kArmProfiles[] = {"", "Outdoor", "AtHome", "Whole", "RightNow"};
const char* const kBypassModes[] = {"", "Bypass", "Normal", "Isolated"};

// The channel numbers of a caller's array as a JSON array (nothing for none).
void putChannels(Value& params, const char* name, int32_t count, const int32_t* channels)
{
    // Returning before the first index into params matters, because indexing a JSON value by name
    // creates the member. A null array therefore leaves no "channels" entry behind, and a count of
    // zero or less has the same effect through the loop.
    if (channels == nullptr) return;
    // Channels 4 and 7 under "Local" become params.channels.Local = [4, 7]. Both lists of a bypass
    // request share the one "channels" object.
    for (int32_t i = 0; i < count; ++i) params["channels"][name][static_cast<unsigned>(i)] = channels[i];
}

// An object id: a positive 32-bit number; anything else is none.
uint32_t alarmObjectId(const Value& v) { return v.isUInt() || (v.isInt() && v.asInt() > 0) ? v.asUInt() : 0; }

// Fills the sources or links of a refusal: at most 256; the count read.
uint32_t readNumbers(const Value& list, int32_t* out)
{
    // Null is tested as well as the type, so a null list yields 0 whatever isArray says about it.
    if (!list.isArray() || list.isNull()) return 0;
    // The bound protects the fixed arrays in the out record. A list of 300 numbers stores the
    // first 256 and returns 256, not 300.
    const unsigned n = list.size() < QX_MAX_ARM_ALARM_SOURCES ? list.size() : QX_MAX_ARM_ALARM_SOURCES;
    for (unsigned i = 0; i < n; ++i) out[i] = list[i].asInt();
    return n;
}

}  // namespace

// Works in two stages: the password is reduced to at most eight bytes, then the MD5 of those bytes
// is returned as hex text. A null password gives the same result as an empty one.
std::string AlarmPasswordDigest(const char* password)
{
    // Eight digest bytes plus one that stays zero, so the buffer can also be read as a C string.
    signed char digest[9] = {};
    QX_Superencipherment(digest, reinterpret_cast<const unsigned char*>(password == nullptr ? "" : password));
    char hex[33] = {};
    // The length runs to the first zero byte and stops at 8, so a digest holding a zero at
    // position 5 is hashed over five bytes only. The output buffer takes 32 hex digits and the
    // terminator.
    md5_hexstr(reinterpret_cast<const char*>(digest), ::strnlen(reinterpret_cast<const char*>(digest), 8), hex);
    std::string out(hex);
    // The intermediate digests go with the call.
    volatile signed char* wipeDigest = digest;
    // Writing through a volatile pointer keeps the compiler from dropping stores to a local that
    // is about to die. The hex text has to be copied into the result before its own buffer is
    // cleared below.
    for (std::size_t i = 0; i < sizeof digest; ++i) wipeDigest[i] = 0;
    volatile char* wipeHex = hex;
    for (std::size_t i = 0; i < sizeof hex; ++i) wipeHex[i] = 0;
    return out;
}

// --- arming ----------------------------------------------------------------------------

const char* CReqSetArmMode::ModeWord(int state)
{
    // A state outside 0 to 2 gives an empty word, not null, so the arming requests are still built
    // and carry an empty "mode".
    return state >= 0 && state < 3 ? kArmModes[state] : "";
}

// The range depends on the request: scene 3 is "Whole" when extended and empty otherwise. Scene 0
// and negative numbers are empty in both cases.
const char* CReqSetArmMode::ProfileWord(int scene, bool extended)
{
    return scene > 0 && scene < (extended ? 5 : 3) ? kArmProfiles[scene] : "";
}

// The record is kept by plain assignment, and its strings are not read until OnSerialize. Whatever
// they point at has to stay valid until then.
void CReqSetArmMode::SetRequestInfo(const tagReqPublicParam& header, const __CTRL_ARM_DISARM_PARAM& param,
                                    bool withTarget)
{
    IREQ::SetRequestInfo(header);
    m_param = param;
    m_withTarget = withTarget;
}

bool CReqSetArmMode::OnSerialize(Value& root)
{
    Value& params = root["params"];
    params["pwd"] = AlarmPasswordDigest(m_param.szDevPwd);
    params["mode"] = ModeWord(m_param.bState);
    params["profile"] = ProfileWord(m_param.emSceneMode, false);
    // The sub-device at the top level, an empty name too; none for a null one.
    if (m_withTarget && m_param.szDevID != nullptr) SetJsonString(root["target"], m_param.szDevID, true);
    return true;
}

bool CReqSetArmMode::OnDeserialize(const Value& reply) { return reply["result"].asBool(); }

// Both records start zeroed with their own sizes filled in, so the counts in m_out read as 0
// before a reply has been parsed.
CReqSetArmModeEx::CReqSetArmModeEx() : IREQ("alarm.setArmMode"), m_in{}, m_out{}
{
    m_in.dwSize = sizeof m_in;
    m_out.dwSize = sizeof m_out;
}

// The assignment replaces the whole input record, including the dwSize set by the constructor. The
// password and device id are copied as pointers, so the caller's strings must outlive OnSerialize.
void CReqSetArmModeEx::SetRequestInfo(const tagReqPublicParam& header, const tagCTRL_ARM_DISARM_PARAM_EX_IN& in,
                                      bool withTarget)
{
    IREQ::SetRequestInfo(header);
    m_in = in;
    m_withTarget = withTarget;
}

bool CReqSetArmModeEx::OnSerialize(Value& root)
{
    Value& params = root["params"];
    params["pwd"] = AlarmPasswordDigest(m_in.szDevPwd);
    params["mode"] = CReqSetArmMode::ModeWord(m_in.emState);
    // Passing true admits scenes 3 and 4, which the plain request would turn into an empty
    // profile.
    params["profile"] = CReqSetArmMode::ProfileWord(m_in.emSceneMode, true);
    if (m_withTarget && m_in.szDevID != nullptr) SetJsonString(root["target"], m_in.szDevID, true);
    return true;
}

// The lists of sources and links are read before "result" is looked at, so the caller can find out
// what stood in the way of arming.
bool CReqSetArmModeEx::OnDeserialize(const Value& reply)
{
    const Value& detail = reply["params"]["detail"];
    if (detail.isObject() && !detail.isNull()) {
        m_out.dwSourceNum = readNumbers(detail["AlarmSource"], m_out.nSource);
        m_out.dwLinkNum = readNumbers(detail["AlarmLink"], m_out.nLink);
        // One listed source or link is enough to fail the request, even with "result" true.
        // AlarmSource [3] gives dwSourceNum 1, nSource[0] 3 and a return of false.
        if (m_out.dwSourceNum != 0 || m_out.dwLinkNum != 0) return false;
    }
    return reply["result"].asBool();
}

void CReqSetArmModeEx::InterfaceParamConvert(const tagCTRL_ARM_DISARM_PARAM_EX_IN* from,
                                             tagCTRL_ARM_DISARM_PARAM_EX_IN* to)
{
    using R = tagCTRL_ARM_DISARM_PARAM_EX_IN;
    // Each entry pairs a member's offset with its width. The two strings are listed with pointer
    // width, so the table covers their addresses and not their text.
    static const ParamConvert::Member kMembers[] = {
        block(offsetof(R, emState), 4), block(offsetof(R, szDevPwd), sizeof(const char*)),
        block(offsetof(R, emSceneMode), 4), block(offsetof(R, szDevID), sizeof(const char*))};
    ParamConvert::Convert(from, to, kMembers);
}

void CReqSetArmModeEx::InterfaceParamConvert(const tagCTRL_ARM_DISARM_PARAM_EX_OUT* from,
                                             tagCTRL_ARM_DISARM_PARAM_EX_OUT* to)
{
    using R = tagCTRL_ARM_DISARM_PARAM_EX_OUT;
    // The arrays are listed at full size, not cut to the counts beside them.
    static const ParamConvert::Member kMembers[] = {
        block(offsetof(R, dwSourceNum), 4), block(offsetof(R, nSource), sizeof(R::nSource)),
        block(offsetof(R, dwLinkNum), 4), block(offsetof(R, nLink), sizeof(R::nLink))};
    ParamConvert::Convert(from, to, kMembers);
}

namespace {
// The nested entries further down need a converter on untyped pointers, while
// InterfaceParamConvert is overloaded on typed ones. This adapter and the next choose the overload
// by their casts, so each must be paired with the member of that same type.
void convertArmIn(const void* from, void* to)
{
    CReqSetArmModeEx::InterfaceParamConvert(static_cast<const tagCTRL_ARM_DISARM_PARAM_EX_IN*>(from),
                                            static_cast<tagCTRL_ARM_DISARM_PARAM_EX_IN*>(to));
}
void convertArmOut(const void* from, void* to)
{
    CReqSetArmModeEx::InterfaceParamConvert(static_cast<const tagCTRL_ARM_DISARM_PARAM_EX_OUT*>(from),
                                            static_cast<tagCTRL_ARM_DISARM_PARAM_EX_OUT*>(to));
}
}  // namespace

void CReqSetArmModeEx::InterfaceParamConvert(const tagCTRL_ARM_DISARM_PARAM_EX* from, tagCTRL_ARM_DISARM_PARAM_EX* to)
{
    using R = tagCTRL_ARM_DISARM_PARAM_EX;
    // Input and output are records with a dwSize of their own, so they go through their own
    // converters and are not listed as flat blocks.
    static const ParamConvert::Member kMembers[] = {
        ParamConvert::nested(offsetof(R, stuIn), convertArmIn, sizeof(tagCTRL_ARM_DISARM_PARAM_EX_IN)),
        ParamConvert::nested(offsetof(R, stuOut), convertArmOut, sizeof(tagCTRL_ARM_DISARM_PARAM_EX_OUT))};
    ParamConvert::Convert(from, to, kMembers);
}

// The outcome is kept in m_respondType as 1 or 0 besides being returned, so it can still be read
// after parsing.
bool CReqFlagDestroy::OnDeserialize(const Value& reply)
{
    m_respondType = reply["result"].asBool() ? 1 : 0;
    return m_respondType == 1;
}

bool CReqSetArmModeInstance::OnDeserialize(const Value& reply)
{
    // Here "result" carries the object id itself, not a flag. A reply of 17 succeeds with object
    // 17, while 0, a negative number or a non-number leaves 0 and fails.
    m_object = alarmObjectId(reply["result"]);
    return m_object != 0;
}

// --- bypass --------------------------------------------------------------------------

CReqAlarmSetBypassMode::CReqAlarmSetBypassMode() : IREQ("alarm.setBypassMode"), m_param{}
{
    m_param.dwSize = sizeof m_param;
}

// Modes 1 to 3 have a word and the rest give null, which lets OnSerialize tell a bad mode from a
// real one.
const char* CReqAlarmSetBypassMode::BypassWord(int mode) { return mode > 0 && mode < 4 ? kBypassModes[mode] : nullptr; }

// The inverse of BypassWord, ignoring case: "isolated" gives 3. Zero stands for a value that is no
// string or an unknown word, and no valid mode uses it.
int CReqAlarmSetBypassMode::BypassNumber(const Value& word)
{
    if (!word.isString()) return 0;
    for (int i = 1; i < 4; ++i)
        if (::strcasecmp(word.asCString(), kBypassModes[i]) == 0) return i;
    return 0;
}

bool CReqAlarmSetBypassMode::OnSerialize(Value& root)
{
    const char* mode = BypassWord(m_param.emMode);
    // The mode is checked before root is touched, so a refused request leaves no half-written
    // params. This is stricter than arming, where an unknown state is sent as an empty word.
    if (mode == nullptr) return false;
    Value& params = root["params"];
    params["pwd"] = AlarmPasswordDigest(m_param.szDevPwd);
    params["mode"] = mode;
    // The channel arrays are read through the caller's pointers at this moment, each with its own
    // count, so pointer and count must agree.
    putChannels(params, "Local", m_param.nLocalCount, m_param.pnLocal);
    putChannels(params, "Extended", m_param.nExtendedCount, m_param.pnExtended);
    return true;
}

bool CReqAlarmSetBypassMode::OnDeserialize(const Value& reply) { return reply["result"].asBool(); }

void CReqAlarmSetBypassMode::InterfaceParamConvert(const tagNET_CTRL_SET_BYPASS* from, tagNET_CTRL_SET_BYPASS* to)
{
    using R = tagNET_CTRL_SET_BYPASS;
    static const ParamConvert::Member kMembers[] = {
        block(offsetof(R, szDevPwd), sizeof(const char*)), block(offsetof(R, emMode), 4),
        block(offsetof(R, nLocalCount), 4),                block(offsetof(R, pnLocal), sizeof(const int32_t*)),
        block(offsetof(R, nExtendedCount), 4),             block(offsetof(R, pnExtended), sizeof(const int32_t*))};
    ParamConvert::Convert(from, to, kMembers);
}

// --- sub-systems -------------------------------------------------------------------------

CReqSubSystemActiveSet::CReqSubSystemActiveSet() : IREQ("alarmSubSystem.setActive"), m_param{}
{
    m_param.dwSize = sizeof m_param;
}

// Only the active flag goes into the params; nChannelId is not written here.
bool CReqSubSystemActiveSet::OnSerialize(Value& root)
{
    root["params"]["active"] = m_param.bActive;
    return true;
}

void CReqSubSystemActiveSet::InterfaceParamConvert(const tagNET_CTRL_ALARM_SUBSYSTEM_SETACTIVE* from,
                                                   tagNET_CTRL_ALARM_SUBSYSTEM_SETACTIVE* to)
{
    using R = tagNET_CTRL_ALARM_SUBSYSTEM_SETACTIVE;
    // The flag is one byte wide, unlike the four-byte channel number before it.
    static const ParamConvert::Member kMembers[] = {block(offsetof(R, nChannelId), 4), block(offsetof(R, bActive), 1)};
    ParamConvert::Convert(from, to, kMembers);
}

// --- alarm-host states ----------------------------------------------------------------

bool CReqAlarmGetSlots::OnDeserialize(const Value& reply)
{
    if (!reply["result"].asBool()) return false;
    // One class serves both directions: m_inputs picks which of the two objects in the reply
    // supplies the local and remote counts.
    const Value& slots = reply["params"][m_inputs ? "inputs" : "outputs"];
    m_local = slots["Local"].asInt();
    m_remote = slots["Remote"].asInt();
    return true;
}

bool CReqAlarmGetInState::OnDeserialize(const Value& reply)
{
    m_state = reply["params"]["state"].asUInt();
    return true;
}

bool CReqGetAlarmInChannels::OnDeserialize(const Value& reply)
{
    if (!reply["result"].asBool()) return false;
    // Clearing comes after the result check, so a refused reply keeps the earlier list. An
    // accepted reply without an array ends as success with an empty list.
    m_channels.clear();
    const Value& channels = reply["params"]["channels"];
    if (!channels.isArray()) return true;
    const unsigned n = channels.size();
    for (unsigned i = 0; i < n; ++i) {
        tagNET_ALARM_IN_CHANNEL record{};
        record.dwSize = sizeof record;
        const Value& c = channels[i];
        // A null entry still yields a record, with bValid left at zero, so positions match the
        // reply: [null, {...}] gives two records, and only the second is valid.
        if (!c.isNull()) {
            record.bValid = 1;
            record.nChannel = c["Channel"].asInt();
            // The record starts zeroed and the copy stops one byte short of the field, so the text
            // stays terminated and longer ids or names are cut.
            std::strncpy(record.szDeviceID, c["Device"].asCString(), sizeof record.szDeviceID - 1);
            std::strncpy(record.szName, c["Name"].asCString(), sizeof record.szName - 1);
        }
        m_channels.push_back(record);
    }
    return true;
}

void CReqGetAlarmInChannels::InterfaceParamConvert(const tagNET_ALARM_IN_CHANNEL* from, tagNET_ALARM_IN_CHANNEL* to)
{
    using R = tagNET_ALARM_IN_CHANNEL;
    // The id and name are arrays inside the record, so they are listed as text with their
    // capacity, not as pointers.
    static const ParamConvert::Member kMembers[] = {
        block(offsetof(R, bValid), 1), block(offsetof(R, nChannel), 4),
        ParamConvert::text(offsetof(R, szDeviceID), sizeof(R::szDeviceID)),
        ParamConvert::text(offsetof(R, szName), sizeof(R::szName))};
    ParamConvert::Convert(from, to, kMembers);
}

// --- channel states -----------------------------------------------------------------------

namespace {

const char* const kChannelKinds[] = {"All", "AlarmIn", "AlarmOut", "AlarmBell", "ExAlarmIn", "ExAlarmOut"};

// A plain state list: the reported count is its size; the first
// min(capacity, size) entries are stored.
void readStates(const Value& list, int32_t capacity, int32_t& reported, bool* states)
{
    // Anything but a list leaves the reported count as it was, unlike an empty list, which sets it
    // to 0.
    if (!list.isArray() || list.isNull()) return;
    // The count is set before the buffer is checked, so a caller without a buffer still learns the
    // size. With capacity 4 and six entries, 6 is reported and four are stored.
    reported = static_cast<int32_t>(list.size() > 0x7FFFFFFFu ? 0x7FFFFFFFu : list.size());
    if (states == nullptr || capacity <= 0) return;
    // The cast to unsigned relies on the check above having ruled out a negative capacity, which
    // would otherwise turn into a huge limit.
    const unsigned n = std::min<unsigned>(static_cast<unsigned>(capacity), list.size());
    for (unsigned i = 0; i < n; ++i) states[i] = list[i].asBool();
}

// An extension list: null entries are neither counted nor stored; the others
// are stored with their position in the reply while there is room.
void readExStates(const Value& list, int32_t capacity, int32_t& reported, bool* states, int32_t* positions)
{
    if (!list.isArray() || list.isNull()) return;
    int32_t stored = 0;
    int32_t count = 0;
    for (unsigned j = 0; j < list.size(); ++j) {
        // Skipped entries still use up a position. With room for two, [true, null, false] reports
        // 2, stores true and false, and records positions 0 and 2.
        if (list[j].isNull()) continue;
        ++count;
        // Counting goes on after the room has run out. State and position are written as a pair,
        // so a missing array of either kind means neither is stored.
        if (stored < capacity && states != nullptr && positions != nullptr) {
            states[stored] = list[j].asBool();
            positions[stored] = static_cast<int32_t>(j);
            ++stored;
        }
    }
    reported = count;
}

}  // namespace

CReqAlarmGetChannelsState::CReqAlarmGetChannelsState() : IREQ("alarm.getChannelsState"), m_state{}
{
    m_state.dwSize = sizeof m_state;
}

bool CReqAlarmGetChannelsState::OnSerialize(Value& root)
{
    // Guards the index into the six kind words below; a type outside 0 to 5 stops the request
    // before root is changed.
    if (m_state.emType < 0 || m_state.emType > 5) return false;
    root["params"]["condition"]["Type"] = kChannelKinds[m_state.emType];
    return true;
}

bool CReqAlarmGetChannelsState::OnDeserialize(const Value& reply)
{
    if (!reply["result"].asBool()) return false;
    const Value& states = reply["params"]["states"];
    if (states.isNull()) return false;
    // The reported counts land in m_state, but the states and positions go through its pointers
    // straight into the arrays they address. Those arrays must still exist when the reply is
    // parsed, with at least as many elements as the capacity given for them.
    tagNET_CLIENT_ALARM_CHANNELS_STATE& s = m_state;
    readStates(states["In"], s.nAlarmInCount, s.nAlarmInRetCount, s.pbAlarmInState);
    readStates(states["Out"], s.nAlarmOutCount, s.nAlarmOutRetCount, s.pbAlarmOutState);
    readStates(states["Bell"], s.nAlarmBellCount, s.nAlarmBellRetCount, s.pbAlarmBellState);
    // The extension lists take a position array too, since skipping nulls means a stored index no
    // longer equals the place in the reply.
    readExStates(states["ExIn"], s.nExAlarmInCount, s.nExAlarmInRetCount, s.pbExAlarmInState, s.pnExAlarmInIndex);
    readExStates(states["ExOut"], s.nExAlarmOutCount, s.nExAlarmOutRetCount, s.pbExAlarmOutState,
                 s.pnExAlarmOutIndex);
    return true;
}

void CReqAlarmGetChannelsState::InterfaceParamConvert(const tagNET_CLIENT_ALARM_CHANNELS_STATE* from,
                                                      tagNET_CLIENT_ALARM_CHANNELS_STATE* to)
{
    using R = tagNET_CLIENT_ALARM_CHANNELS_STATE;
    constexpr uint32_t kPtr = sizeof(void*);
    // State and index arrays appear with pointer width, so only their addresses are covered.
    // Capacity and reported count are separate entries for each of the five lists, and a new
    // member needs an entry of its own here.
    static const ParamConvert::Member kMembers[] = {
        block(offsetof(R, emType), 4),           block(offsetof(R, nAlarmInCount), 4),
        block(offsetof(R, nAlarmInRetCount), 4), block(offsetof(R, pbAlarmInState), kPtr),
        block(offsetof(R, nAlarmOutCount), 4),   block(offsetof(R, nAlarmOutRetCount), 4),
        block(offsetof(R, pbAlarmOutState), kPtr), block(offsetof(R, nAlarmBellCount), 4),
        block(offsetof(R, nAlarmBellRetCount), 4), block(offsetof(R, pbAlarmBellState), kPtr),
        block(offsetof(R, nExAlarmInCount), 4),  block(offsetof(R, nExAlarmInRetCount), 4),
        block(offsetof(R, pbExAlarmInState), kPtr), block(offsetof(R, pnExAlarmInIndex), kPtr),
        block(offsetof(R, nExAlarmOutCount), 4), block(offsetof(R, nExAlarmOutRetCount), 4),
        block(offsetof(R, pbExAlarmOutState), kPtr), block(offsetof(R, pnExAlarmOutIndex), kPtr)};
    ParamConvert::Convert(from, to, kMembers);
}
