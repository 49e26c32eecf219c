// Capability requests of the power sequencer, the video input, the video
// detection and the monitor-wall manager.
#include "netsdk/requests/ReqDevCaps.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "netsdk/requests/ParamConvert.h"
#include "netsdk/requests/ReqSplit.h"

using NetSDK::Json::Value;
using ParamConvert::block;

namespace {

// Meant for plain records only, since it overwrites every byte. The size is set after the
// clearing, which would otherwise wipe it.
template <typename T>
void zeroWithSize(T& record)
{
    std::memset(static_cast<void*>(&record), 0, sizeof record);
    record.dwSize = sizeof record;
}

// Position of a text in a table whose entry 0 is the empty text; 0 when absent.
template <std::size_t N>
int positionIn(const std::array<const char*, N>& table, const std::string& text)
{
    // Starts at 1 because entry 0 stands for "unknown"; an empty text and an unlisted one both end
    // up as 0.
    for (std::size_t i = 1; i < N; ++i)
        if (text == table[i]) return static_cast<int>(i);
    return 0;
}

// The first `capacity` texts of an array by a table into `values`; the
// number read (a member that is not an array counts 0).
template <std::size_t N>
int32_t readNames(const Value& names, const std::array<const char*, N>& table, int32_t* values, int capacity)
{
    // An unknown name still takes its place, as 0: "CeilMode", "X", "FloorMode" read with
    // kMountModes give 1, 0, 3 and a count of 3. Elements of `values` past the count keep their
    // earlier contents.
    if (!names.isArray()) return 0;
    const int n = std::min(static_cast<int>(names.size()), capacity);
    for (int i = 0; i < n; ++i) values[i] = positionIn(table, names[i].asString());
    return n;
}

// In this table and the ones below, the position is the number stored in the capability record.
// New names therefore belong at the end, and the empty first entry must stay.
constexpr std::array<const char*, 4> kMountModes = {"", "CeilMode", "WallMode", "FloorMode"};
constexpr std::array<const char*, 9> kCalibrateModes = {
    "", "Original", "Config", "Panorama", "DoublePanorama", "OriginalPlusThreeEPtzRegion", "Single", "FourEPtzRegion",
    "Normal"};
constexpr std::array<const char*, 12> kEPtzCommands = {"",     "ZoomIn", "ZoomOut",     "Up",
                                                       "Down", "Left",   "Right",       "RotateClock",
                                                       "RotateAntiClock", "Stop", "TapView", "ShowRegion"};
// The third text ends in one blank as the device writes it.
constexpr std::array<const char*, 4> kFishEyeTypes = {"", "Chip", "Plugin", "ChipAndPlugin "};
// The stored number is the position, not the version: "V3.0" is 2.
constexpr std::array<const char*, 3> kDetectVersions = {"", "V1.0", "V3.0"};
constexpr std::array<const char*, 3> kBlindDetectKinds = {"", "FullScreenDetect", "MultiWindowDetect"};

// Serves both as the capability name to request and as the key of its object inside the reply's
// caps.
constexpr char kFishEyeName[] = "VideoInFishEye";

}  // namespace

// --- remote objects ------------------------------------------------------------------------

bool CReqCapsInstance::OnDeserialize(const Value& reply)
{
    // Here "result" is the number of the remote object rather than a success flag, and 0 means
    // that none was created.
    m_object = reply["result"].asUInt();
    return m_object != 0;
}

bool CReqCapsChannelInstance::OnSerialize(Value& root)
{
    root["params"]["channel"] = m_channel;
    return true;
}

void CReqSequencePowerInstance::SetRequestInfo(const tagReqPublicParam& param, const char* deviceId)
{
    IREQ::SetRequestInfo(param);
    // A null identifier is kept as an empty text, which OnSerialize then refuses.
    m_deviceId = deviceId == nullptr ? "" : deviceId;
}

bool CReqSequencePowerInstance::OnSerialize(Value& root)
{
    // Without a device identifier no request is built, and `root` is left untouched.
    if (m_deviceId.empty()) return false;
    root["params"]["DeviceID"] = m_deviceId;
    return true;
}

// --- sequence power ------------------------------------------------------------------------

CReqSequencePowerGetCaps::CReqSequencePowerGetCaps() : IREQ("SequencePower.getCaps"), m_caps{}
{
}

bool CReqSequencePowerGetCaps::OnDeserialize(const Value& reply)
{
    if (!reply["result"].asBool()) return false;
    const Value& caps = reply["params"]["caps"];
    // A positive result without caps still counts as success; m_caps then keeps what it held
    // before.
    if (caps.isNull()) return true;
    m_caps.dwSize = sizeof m_caps;
    m_caps.nChannelNum = caps["channelNum"].asInt();
    return true;
}

void CReqSequencePowerGetCaps::InterfaceParamConvert(const tagNET_IN_CAP_SEQPOWER* from, tagNET_IN_CAP_SEQPOWER* to)
{
    // Lists the members to convert by offset and byte count; the leading dwSize is not among them.
    // A member added to the structure has to be added to this list as well. The entry covers the
    // pointer itself, not the text it points to.
    static const ParamConvert::Member kMembers[] = {
        block(offsetof(tagNET_IN_CAP_SEQPOWER, pszDeviceID), sizeof(const char*))};
    ParamConvert::Convert(from, to, kMembers);
}

void CReqSequencePowerGetCaps::InterfaceParamConvert(const tagNET_OUT_CAP_SEQPOWER* from, tagNET_OUT_CAP_SEQPOWER* to)
{
    static const ParamConvert::Member kMembers[] = {block(offsetof(tagNET_OUT_CAP_SEQPOWER, nChannelNum), 4)};
    ParamConvert::Convert(from, to, kMembers);
}

// --- video input ---------------------------------------------------------------------------

CReqDevVideoInGetCapsEx::CReqDevVideoInGetCapsEx() : IREQ("devVideoInput.getCapsEx")
{
    // Done once here, so members missing from the reply read as 0 after a first successful answer.
    zeroWithSize(m_caps);
}

void CReqDevVideoInGetCapsEx::SetRequestInfo(const tagReqPublicParam& param, const char* name)
{
    IREQ::SetRequestInfo(param);
    // The name also decides how the reply is read: only the fish-eye name leads to parsing and to
    // a result from GetCaps.
    m_name = name == nullptr ? "" : name;
}

bool CReqDevVideoInGetCapsEx::OnSerialize(Value& root)
{
    root["params"]["Name"] = m_name;
    return true;
}

bool CReqDevVideoInGetCapsEx::OnDeserialize(const Value& reply)
{
    const bool result = reply["result"].asBool();
    // For any other capability name the device's result is passed on and nothing is stored.
    if (!result || m_name != kFishEyeName) return result;
    const Value& f = reply["params"]["caps"][kFishEyeName];
    // A missing member leaves its count and values alone, while one that is present but not an
    // array sets the count to 0.
    if (!f["MountMode"].isNull())
        m_caps.nMountModeNum = readNames(f["MountMode"], kMountModes, m_caps.emMountModes, std::size(m_caps.emMountModes));
    if (!f["CalibrateMode"].isNull())
        m_caps.nCalibrateModeNum =
            readNames(f["CalibrateMode"], kCalibrateModes, m_caps.emCalibrateModes, std::size(m_caps.emCalibrateModes));
    if (!f["EPtzCmd"].isNull())
        m_caps.nEPtzCmdNum = readNames(f["EPtzCmd"], kEPtzCommands, m_caps.emEPtzCmds, std::size(m_caps.emEPtzCmds));
    if (!f["Type"].isNull()) {
        int type = 0;
        ParseType(f["Type"], type);
        m_caps.emType = type;
    }
    return true;
}

// The pointer refers to a member of this object, so it must not be freed or used after the object
// is gone. A non-null result shows only that the fish-eye capability was asked for, not that a
// reply has been read.
tagNET_OUT_VIDEOIN_FISHEYE_CAPS* CReqDevVideoInGetCapsEx::GetCaps()
{
    return m_name == kFishEyeName ? &m_caps : nullptr;
}

// These four converters translate one text with the same tables OnDeserialize uses; an unknown
// text gives 0.
void CReqDevVideoInGetCapsEx::ParseMountMode(const Value& text, int& value) { value = positionIn(kMountModes, text.asString()); }
void CReqDevVideoInGetCapsEx::ParseCalibrateMode(const Value& text, int& value)
{
    value = positionIn(kCalibrateModes, text.asString());
}
void CReqDevVideoInGetCapsEx::ParseEPtzCmd(const Value& text, int& value) { value = positionIn(kEPtzCommands, text.asString()); }
// The comparison is exact, so "ChipAndPlugin" matches only with its trailing blank and gives 0
// without it.
void CReqDevVideoInGetCapsEx::ParseType(const Value& text, int& value) { value = positionIn(kFishEyeTypes, text.asString()); }

void CReqDevVideoInGetCapsEx::InterfaceParamConvert(const tagNET_IN_VIDEOIN_FISHEYE_CAPS* from,
                                                    tagNET_IN_VIDEOIN_FISHEYE_CAPS* to)
{
    static const ParamConvert::Member kMembers[] = {block(offsetof(tagNET_IN_VIDEOIN_FISHEYE_CAPS, nChannel), 4)};
    ParamConvert::Convert(from, to, kMembers);
}

void CReqDevVideoInGetCapsEx::InterfaceParamConvert(const tagNET_OUT_VIDEOIN_FISHEYE_CAPS* from,
                                                    tagNET_OUT_VIDEOIN_FISHEYE_CAPS* to)
{
    using R = tagNET_OUT_VIDEOIN_FISHEYE_CAPS;
    // The array entries span the whole arrays, not just the filled part; the count listed before
    // each array tells how many elements are valid.
    static const ParamConvert::Member kMembers[] = {
        block(offsetof(R, nMountModeNum), 4),      block(offsetof(R, emMountModes), sizeof(R::emMountModes)),
        block(offsetof(R, nCalibrateModeNum), 4),  block(offsetof(R, emCalibrateModes), sizeof(R::emCalibrateModes)),
        block(offsetof(R, nEPtzCmdNum), 4),        block(offsetof(R, emEPtzCmds), sizeof(R::emEPtzCmds)),
        block(offsetof(R, emType), 4),
    };
    ParamConvert::Convert(from, to, kMembers);
}

// --- video detection -----------------------------------------------------------------------

CReqDevVideoDetect::CReqDevVideoDetect() : IREQ("devVideoDetect.getCaps")
{
    // Sets dwSize and clears the arrays, which matters because readNames writes only as many
    // elements as the reply contains.
    zeroWithSize(m_caps);
}

// Unlike the fish-eye reader, this one assigns the flags and counts without checking that the
// members exist, so a later reply replaces the values of an earlier one. A failed result returns
// before anything is changed.
bool CReqDevVideoDetect::OnDeserialize(const Value& reply)
{
    if (!reply["result"].asBool()) return false;
    const Value& c = reply["params"]["caps"];
    // Flags are read as numbers, so any non-zero value turns them on.
    auto flag = [&c](const char* key) { return c[key].asInt() != 0; };
    auto count = [&c](const char* key) { return c[key].asUInt(); };
    m_caps.bSupportBlind = flag("SupportBlind");
    m_caps.bSupportLoss = flag("SupportLoss");
    m_caps.bSupportMotion = flag("SupportMotion");
    m_caps.bMotionResult = flag("MotionResult");
    m_caps.nMotionColumns = count("MotionColumns");
    m_caps.nMotionRows = count("MotionRows");
    m_caps.nMotionDetectWindow = count("MotionDetectWindow");
    m_caps.nBlindColumns = count("BlindColumns");
    m_caps.nBlindRows = count("BlindRows");
    m_caps.nBlindDetectWindow = count("BlindDetectWindow");
    m_caps.bPositionDetect = flag("PositionDetect");
    // An integer non-zero; anything else (missing, a boolean, a text) keeps
    // the link on.
    const Value& preset = c["MotionLinkPtzPreset"];
    // So 0 switches the link off, while 3 or a missing member leaves it on.
    m_caps.bMotionLinkPtzPreset = preset.isIntegral() ? preset.asInt64() != 0 : true;
    // The tour and pattern links have no such default and are on only for a non-zero value.
    m_caps.bMotionLinkPtzTour = flag("MotionLinkPtzTour");
    m_caps.bMotionLinkPtzPattern = flag("MotionLinkPtzPattern");
    m_caps.bUnFocusDetect = count("UnFocusDetect") != 0;
    m_caps.bAlarmDetect = count("AlarmDetect") != 0;
    // Reads no more versions than the array can hold. A version this table does not know is still
    // counted and stored as 0.
    m_caps.nDetectVersionNum =
        readNames(c["DetectVersion"], kDetectVersions, m_caps.emDetectVersion, std::size(m_caps.emDetectVersion));
    m_caps.nBlindDetectVersionNum = readNames(c["BlindDetectVersion"], kBlindDetectKinds, m_caps.emBlindDetectVersion,
                                              std::size(m_caps.emBlindDetectVersion));
    return true;
}

// Give the same numbers as the arrays filled in OnDeserialize, with 0 for an unknown text.
int CReqDevVideoDetect::String2DetectEnum(const std::string& text) { return positionIn(kDetectVersions, text); }
int CReqDevVideoDetect::String2BlindEnum(const std::string& text) { return positionIn(kBlindDetectKinds, text); }

void CReqDevVideoDetect::InterfaceParamConvert(const tagNET_IN_VIDEO_DETECT_CAPS* from, tagNET_IN_VIDEO_DETECT_CAPS* to)
{
    static const ParamConvert::Member kMembers[] = {block(offsetof(tagNET_IN_VIDEO_DETECT_CAPS, nChannel), 4)};
    ParamConvert::Convert(from, to, kMembers);
}

void CReqDevVideoDetect::InterfaceParamConvert(const tagNET_OUT_VIDEO_DETECT_CAPS* from,
                                               tagNET_OUT_VIDEO_DETECT_CAPS* to)
{
    using R = tagNET_OUT_VIDEO_DETECT_CAPS;
    // The flags are one-byte members and the counts four-byte ones, so a changed member type needs
    // its size changed here too.
    static const ParamConvert::Member kMembers[] = {
        block(offsetof(R, bSupportBlind), 1),
        block(offsetof(R, bSupportLoss), 1),
        block(offsetof(R, bSupportMotion), 1),
        block(offsetof(R, bMotionResult), 1),
        block(offsetof(R, nMotionColumns), 4),
        block(offsetof(R, nMotionRows), 4),
        block(offsetof(R, nMotionDetectWindow), 4),
        block(offsetof(R, nBlindColumns), 4),
        block(offsetof(R, nBlindRows), 4),
        block(offsetof(R, nBlindDetectWindow), 4),
        block(offsetof(R, bPositionDetect), 1),
        block(offsetof(R, nDetectVersionNum), 4),
        block(offsetof(R, emDetectVersion), sizeof(R::emDetectVersion)),
        block(offsetof(R, nBlindDetectVersionNum), 4),
        block(offsetof(R, emBlindDetectVersion), sizeof(R::emBlindDetectVersion)),
        block(offsetof(R, bMotionLinkPtzPreset), 1),
        block(offsetof(R, bMotionLinkPtzTour), 1),
        block(offsetof(R, bMotionLinkPtzPattern), 1),
        block(offsetof(R, bUnFocusDetect), 1),
        block(offsetof(R, bAlarmDetect), 1),
    };
    ParamConvert::Convert(from, to, kMembers);
}

// --- monitor-wall manager ------------------------------------------------------------------

CReqMonitorWallManagerGetCompositeCaps::CReqMonitorWallManagerGetCompositeCaps()
    : IREQ("monitorWallManager.getCompositeCaps"), m_in{}, m_out{}
{
}

void CReqMonitorWallManagerGetCompositeCaps::SetRequestInfo(const tagReqPublicParam& param,
                                                            const tagNET_IN_COMPOSITE_CAPS& in)
{
    IREQ::SetRequestInfo(param);
    // Copies the whole structure including the channel array, so the caller's copy is not needed
    // when the request is serialised.
    m_in = in;
}

bool CReqMonitorWallManagerGetCompositeCaps::OnSerialize(Value& root)
{
    // The count is taken as unsigned and held to the array: a negative count
    // sends all 256 entries.
    if (m_in.nLayoutWidth < 1 || m_in.nLayoutHeight < 1) return false;
    Value& params = root["params"];
    const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(m_in.nChannelCount), NET_COMPOSITE_MAX_CHANNELS);
    Value& channels = params["channels"];
    // Made an array before the loop so that a count of 0 sends an empty list instead of null.
    channels = Value(NetSDK::Json::arrayValue);
    for (uint32_t i = 0; i < n; ++i) channels.append(m_in.anChannels[i]);
    // Width comes first: a wall 3 wide and 2 high is sent as "3x2".
    params["layout"] = std::to_string(m_in.nLayoutWidth) + "x" + std::to_string(m_in.nLayoutHeight);
    return true;
}

bool CReqMonitorWallManagerGetCompositeCaps::OnDeserialize(const Value& reply)
{
    if (!reply["result"].asBool()) return false;
    // Clears the modes of an earlier reply, but only after the result check, so a failed reply
    // leaves the previous answer in place.
    zeroWithSize(m_out);
    const Value& caps = reply["params"]["caps"];
    // Success without caps leaves a record that is all zero apart from dwSize.
    if (caps.isNull()) return true;
    m_out.nMaxFreeWindow = caps["MaxFreeWindow"].asInt();
    const Value& modes = caps["Modes"];
    // If "Modes" is not an array, the count stays at the 0 set by the clearing above.
    if (modes.isArray()) {
        // Modes beyond NET_COMPOSITE_MAX_MODES are dropped, and the count stored is the number
        // actually written.
        const int n = std::min(static_cast<int>(modes.size()), static_cast<int>(NET_COMPOSITE_MAX_MODES));
        for (int i = 0; i < n; ++i) m_out.emModes[i] = ConvertSplitModeToInt(modes[i].asString());
        m_out.nModeCount = n;
    }
    return true;
}

int CReqMonitorWallManagerGetCompositeCaps::ConvertSplitModeToInt(const std::string& text)
{
    // Shares the split request's conversion, so a mode has the same number in both places.
    return CReqSplitGetMode::ConvertSplitModeToInt(text);
}

void CReqMonitorWallManagerGetCompositeCaps::InterfaceParamConvert(const tagNET_IN_COMPOSITE_CAPS* from,
                                                                   tagNET_IN_COMPOSITE_CAPS* to)
{
    using R = tagNET_IN_COMPOSITE_CAPS;
    // The channel array is listed at its full size whatever nChannelCount says; the count is
    // limited only in OnSerialize.
    static const ParamConvert::Member kMembers[] = {
        block(offsetof(R, nChannelCount), 4),
        block(offsetof(R, anChannels), sizeof(R::anChannels)),
        block(offsetof(R, nLayoutWidth), 4),
        block(offsetof(R, nLayoutHeight), 4),
    };
    ParamConvert::Convert(from, to, kMembers);
}

void CReqMonitorWallManagerGetCompositeCaps::InterfaceParamConvert(const tagNET_OUT_COMPOSITE_CAPS* from,
                                                                   tagNET_OUT_COMPOSITE_CAPS* to)
{
    using R = tagNET_OUT_COMPOSITE_CAPS;
    // Covers the complete mode array as well; only the first nModeCount entries carry modes from
    // the reply.
    static const ParamConvert::Member kMembers[] = {
        block(offsetof(R, nModeCount), 4),
        block(offsetof(R, emModes), sizeof(R::emModes)),
        block(offsetof(R, nMaxFreeWindow), 4),
    };
    ParamConvert::Convert(from, to, kMembers);
}
