// "VideoInMetering", "VideoInExposure" and "FishEye": the camera settings
// that carry lists (metering entries, exposure entries in the caller's array,
// fisheye windows keyed by calibrate mode).
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "configsdk/AlarmHostFamily.h"
#include "configsdk/ConfigTable.h"
#include "configsdk/Contract.h"
#include "configsdk/FieldKit.h"
#include "configsdk/SingleRecord.h"
#include "netsdk/include/qxconfigsdk_camera.h"

namespace ConfigSdk {

namespace Json = NetSDK::Json;

namespace {

using namespace detail;

// Keeps the lowest eight bits without range checking: 257 becomes 1 and -1 becomes 255.
uint8_t lowByte(const Json::Value& v)
{
    return static_cast<uint8_t>(v.asInt() & 0xFF);
}

// "result" is not looked at while the table is there; an error answer
// without it is refused (read as an empty configuration it would report the
// device's failure as success).
bool readCameraAnswer(const char* text, Json::Value& root)
{
    return ReadAnswer(text, root) && !(AnswerTable(root).isNull() && ErrorAnswer(root));
}

// The two valid flags record which parts the answer held, so that writeMetering sends back only
// those parts.
void readMetering(const Json::Value& e, tagCFG_VIDEOIN_METERING_ENTRY& m)
{
    if (!e["Mode"].isNull()) {
        m.bModeValid = 1;
        // Only "Average" gives 0. Whatever else is present, even a value that is no text, gives 1
        // and is written back as "Partial".
        m.byMode = e["Mode"].isString() && EqualNoCase(e["Mode"].asCString(), "Average") ? 0 : 1;
    }
    const Json::Value& regions = e["Regions"];
    const int n = clampCount(SizeOf(regions), 8);
    // An empty list is treated like a missing one: bRegionsValid stays unset, and writeMetering
    // then leaves "Regions" out.
    if (n > 0) {
        m.bRegionsValid = 1;
        m.nRegionNum = n;
        for (int j = 0; j < n; ++j) {
            for (Json::ArrayIndex k = 0; k < 4; ++k) {
                // A region has four numbers. Indexing past the end of a shorter one yields null,
                // which converts to 0, so [10, 20] is stored as 10, 20, 0, 0.
                m.nRegions[j][k] = regions[static_cast<Json::ArrayIndex>(j)][k].asUInt();
            }
        }
    }
}

void writeMetering(const tagCFG_VIDEOIN_METERING_ENTRY& m, Json::Value& e)
{
    // The key is created only inside the branch, so an entry read without a mode is written
    // without one.
    if (m.bModeValid) {
        e["Mode"] = m.byMode == 0 ? "Average" : "Partial";
    }
    if (m.bRegionsValid) {
        const int n = clampCount(m.nRegionNum, 8);
        for (int j = 0; j < n; ++j) {
            for (Json::ArrayIndex k = 0; k < 4; ++k) {
                // The stored bits go out as a signed number: a coordinate of 0xFFFFFFFF is written
                // as -1.
                e["Regions"][static_cast<Json::ArrayIndex>(j)][k] =
                    static_cast<Json::Int>(static_cast<int32_t>(m.nRegions[j][k]));
            }
        }
    }
}

// Ties a JSON name to the place of a member in the exposure entry. Reading and writing walk the
// same table, so a new member needs one row and can't be added to one direction only.
struct ByteKey {
    const char* key;
    std::size_t offset;
};

#define EXP(key, member)                                     \
    {                                                        \
        key, offsetof(tagCFG_VIDEOIN_EXPOSURE_ENTRY, member) \
    }
// Rows are for one-byte members alone, because both loops reach them through an unsigned char
// pointer; of a wider member just one byte would be moved. Members of other types are handled by
// name in readExposure and writeExposure.
const ByteKey kExposureBytes[] = {
    EXP("Mode", byMode),
    EXP("AntiFlicker", byAntiFlicker),
    EXP("Compensation", byCompensation),
    EXP("AutoGainMax", byAutoGainMax),
    EXP("Gain", byGain),
    EXP("SlowAutoExposure", bySlowAutoExposure),
    EXP("SlowSpeed", bySlowSpeed),
    EXP("Iris", byIris),
    EXP("Backlight", byBacklight),
    EXP("WideDynamicRange", byWideDynamicRange),
    EXP("WideDynamicRangeMode", byWideDynamicRangeMode),
    EXP("GlareInhibition", byGlareInhibition),
    EXP("DoubleExposure", byDoubleExposure),
};
#undef EXP

void readExposure(const Json::Value& e, tagCFG_VIDEOIN_EXPOSURE_ENTRY& x)
{
    // Each member is stored only if present. The entries are the caller's and
    // Camera_VideoInExposure_Parse doesn't clear them, so what the answer leaves out keeps the
    // caller's value.
    if (!e["SlowShutter"].isNull()) {
        x.bSlowShutter = e["SlowShutter"].asBool() ? 1 : 0;
    }
    auto* base = reinterpret_cast<unsigned char*>(&x);
    for (const ByteKey& k : kExposureBytes) {
        if (!e[k.key].isNull()) {
            base[k.offset] = lowByte(e[k.key]);
        }
    }
    if (!e["Speed"].isNull()) {
        x.nSpeed = e["Speed"].asInt();
    }
    if (!e["RecoveryTime"].isNull()) {
        x.nRecoveryTime = e["RecoveryTime"].asInt();
    }
    if (!e["Value1"].isNull()) {
        x.fValue1 = e["Value1"].asFloat();
    }
    if (!e["Value2"].isNull()) {
        x.fValue2 = e["Value2"].asFloat();
    }
    const Json::Value& region = e["BacklightRegion"];
    // The region is taken whole or not at all: fewer than four numbers leave the old one in place,
    // and numbers after the fourth are ignored.
    if (region.type() == Json::arrayValue && region.size() >= 4) {
        for (Json::ArrayIndex i = 0; i < 4; ++i) {
            x.nBacklightRegion[i] = region[i].asInt();
        }
    }
}

// Unlike readExposure this has no notion of absence and writes every member. An entry that was
// read and then written therefore also carries members the device never sent, with whatever the
// caller's entry held.
void writeExposure(const tagCFG_VIDEOIN_EXPOSURE_ENTRY& x, Json::Value& e)
{
    e["SlowShutter"] = x.bSlowShutter != 0;
    const auto* base = reinterpret_cast<const unsigned char*>(&x);
    for (const ByteKey& k : kExposureBytes) {
        e[k.key] = static_cast<Json::Int>(base[k.offset]);
    }
    e["Speed"] = x.nSpeed;
    e["RecoveryTime"] = x.nRecoveryTime;
    e["Value1"] = static_cast<double>(x.fValue1);
    e["Value2"] = static_cast<double>(x.fValue2);
    for (Json::ArrayIndex i = 0; i < 4; ++i) {
        e["BacklightRegion"][i] = x.nBacklightRegion[i];
    }
}

// "Position" is an object whose keys are calibrate mode names and whose values are window lists.
// Each key fills one slot of stuModes; without "Position" the structure is left untouched.
void ParseFishEyeInfo(const Json::Value& t, tagCFG_FISHEYE_DETAIL_INFO* info)
{
    if (info == nullptr) {
        return;
    }
    const Json::Value& position = t["Position"];
    if (position.isNull()) {
        return;
    }
    Json::Value::Members names = position.getMemberNames();
    std::sort(names.begin(), names.end());  // ascending byte order of the names
    // Since the names are sorted first, the slot of a mode doesn't depend on its place in the
    // text, and if there are more than eight it is the last ones in byte order that drop out.
    info->nModeNum = clampCount(static_cast<long long>(names.size()), 8);
    for (int i = 0; i < info->nModeNum; ++i) {
        tagCFG_FISHEYE_MODE_ENTRY& m = info->stuModes[i];
        // A name outside the calibrate mode table becomes 0 but still takes a slot, with its
        // windows.
        m.emCalibrateMode = ConvertCalibrateModeStrToInt(names[static_cast<std::size_t>(i)].c_str());
        const Json::Value& windows = position[names[static_cast<std::size_t>(i)]];
        m.nWindowNum = clampCount(windows.type() == Json::arrayValue ? windows.size() : 0, 8);
        for (int j = 0; j < m.nWindowNum; ++j) {
            const Json::Value& w = windows[static_cast<Json::ArrayIndex>(j)];
            tagCFG_FISHEYE_WINDOW& x = m.stuWindows[j];
            // Here and below, a member missing from a window leaves the field as it was, not 0.
            if (!w["WinID"].isNull()) {
                // The packet writes the id unsigned: one past the int32 range
                // keeps its 32 bits, where the integer read would turn an id
                // this converter wrote (4294967295) into 0.
                x.nWinID = static_cast<uint32_t>(w["WinID"].asInt64());
            }
            if (!w["X"].isNull()) {
                x.nX = w["X"].asInt();
            }
            if (!w["Y"].isNull()) {
                x.nY = w["Y"].asInt();
            }
            if (!w["HorizontalAngle"].isNull()) {
                x.nHorizontalAngle = w["HorizontalAngle"].asInt();
            }
            if (!w["VerticalAngle"].isNull()) {
                x.nVerticalAngle = w["VerticalAngle"].asInt();
            }
        }
    }
}

// Counterpart of ParseFishEyeInfo. With no modes t gets no "Position" at all, which the parser
// accepts.
void PacketFishEyeInfo(Json::Value& t, const tagCFG_FISHEYE_DETAIL_INFO* info)
{
    if (info == nullptr) {
        return;
    }
    const int n = clampCount(info->nModeNum, 8);
    for (int i = 0; i < n; ++i) {
        const tagCFG_FISHEYE_MODE_ENTRY& m = info->stuModes[i];
        // Indexing creates the key at once, so a mode without windows still appears, with a null
        // value that reads back as no windows. Modes are keyed by name: if two entries hold the
        // same mode, the later one's windows replace the earlier one's index by index.
        Json::Value& member = t["Position"][ConvertCalibrateModeIntToStr(m.emCalibrateMode)];
        const int k = clampCount(m.nWindowNum, 8);
        for (int j = 0; j < k; ++j) {
            const tagCFG_FISHEYE_WINDOW& x = m.stuWindows[j];
            Json::Value& w = member[static_cast<Json::ArrayIndex>(j)];
            w["WinID"] = static_cast<Json::UInt>(x.nWinID);
            w["X"] = x.nX;
            w["Y"] = x.nY;
            w["HorizontalAngle"] = x.nHorizontalAngle;
            w["VerticalAngle"] = x.nVerticalAngle;
        }
    }
}

void readMeteringSet(const Json::Value& t, tagCFG_VIDEOIN_METERING_SET& s)
{
    s.nMeteringNum = clampCount(t.size(), 256);
    if (t.type() == Json::arrayValue) {
        for (int i = 0; i < s.nMeteringNum; ++i) {
            readMetering(t[static_cast<Json::ArrayIndex>(i)], s.stuMetering[i]);
        }
    }
}

}  // namespace

CONFIGSDK_OBJECT_ANSWER_RULE(Camera_VideoInMetering_Parse, tagCFG_VIDEOIN_METERING_SET,
                             (AnswerRule{.missing = Missing::ReadAsRecord, .untested = true, .clear = true}),
                             readMeteringSet)

int Camera_VideoInMetering_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    if (in == nullptr || out == nullptr || inLength < sizeof(tagCFG_VIDEOIN_METERING_SET) || outLength == 0) {
        return 0;
    }
    const auto& s = *static_cast<const tagCFG_VIDEOIN_METERING_SET*>(in);
    Json::Value t;
    const int n = clampCount(s.nMeteringNum, 256);
    for (int i = 0; i < n; ++i) {
        const tagCFG_VIDEOIN_METERING_ENTRY& m = s.stuMetering[i];
        // A skipped entry keeps its index: with entries 0 and 2 valid the list has three places,
        // null at 1, and entry 2 doesn't move. Skipped entries after the last valid one just make
        // the list shorter.
        if (m.bModeValid || m.bRegionsValid) {
            writeMetering(m, t[static_cast<Json::ArrayIndex>(i)]);
        }
    }
    return writeKeep(t, out, outLength);
}

int Camera_VideoInExposure_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    if (text == nullptr || out == nullptr || outLength < sizeof(tagCFG_VIDEOIN_EXPOSURE_SET)) {
        return 0;
    }
    auto& s = *static_cast<tagCFG_VIDEOIN_EXPOSURE_SET*>(out);
    // The structure is input as well as output: before the call the caller sets pstuExposure and
    // the number of entries it has room for. That is why it must not be cleared before reading.
    if (s.nMaxExposureNum == 0 || s.pstuExposure == nullptr) {
        return 0;
    }
    Json::Value root;
    if (!readCameraAnswer(text, root)) {
        return 0;
    }
    const Json::Value& t = AnswerTable(root);
    if (t.type() == Json::arrayValue) {
        // The caller's room limits the count: a list of 6 with room for 4 reports and fills 4.
        s.nRetExposureNum = std::min<uint32_t>(t.size(), s.nMaxExposureNum);
        for (uint32_t i = 0; i < s.nRetExposureNum; ++i) {
            readExposure(t[i], s.pstuExposure[i]);
        }
    }
    // Covers the set structure only; the entries lie in the caller's own array and are not
    // counted.
    setLength(returnedLength, sizeof s);
    return 1;
}

int Camera_VideoInExposure_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    if (in == nullptr || out == nullptr || inLength < sizeof(tagCFG_VIDEOIN_EXPOSURE_SET) || outLength == 0) {
        return 0;
    }
    const auto& s = *static_cast<const tagCFG_VIDEOIN_EXPOSURE_SET*>(in);
    // A count above nMaxExposureNum is refused and not cut down, because the maximum states how
    // many entries pstuExposure has: 5 with a maximum of 4 returns 0. An empty set is refused too,
    // so this never writes an empty list.
    if (s.nRetExposureNum == 0 || s.nMaxExposureNum == 0 || s.nRetExposureNum > s.nMaxExposureNum ||
        s.pstuExposure == nullptr) {
        return 0;
    }
    Json::Value t(Json::arrayValue);
    for (uint32_t i = 0; i < s.nRetExposureNum; ++i) {
        writeExposure(s.pstuExposure[i], t[i]);
    }
    return writeKeep(t, out, outLength);
}

// The returned length is one structure, however many were filled.
int Camera_FishEye_Detail_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    constexpr std::size_t S = sizeof(tagCFG_FISHEYE_DETAIL_INFO);
    if (text == nullptr || out == nullptr || outLength < S) {
        return 0;
    }
    Json::Value root;
    if (!readCameraAnswer(text, root)) {
        return 0;
    }
    const Json::Value& t = AnswerTable(root);
    // readRecords is given the room and the size of one structure, and the lambda turns its
    // untyped record back into the type ParseFishEyeInfo takes.
    readRecords(t, out, outLength, S, [](const Json::Value& v, void* r) {
        ParseFishEyeInfo(v, static_cast<tagCFG_FISHEYE_DETAIL_INFO*>(r));
    });
    setLength(returnedLength, S);
    return 1;
}

int Camera_FishEye_Detail_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    if (in == nullptr || out == nullptr || inLength < sizeof(tagCFG_FISHEYE_DETAIL_INFO) || outLength == 0) {
        return 0;
    }
    Json::Value t;
    // Only the first structure is written, however many inLength could hold, and it goes out as a
    // single object, not a list.
    PacketFishEyeInfo(t, static_cast<const tagCFG_FISHEYE_DETAIL_INFO*>(in));
    return writeKeep(t, out, outLength);
}

}  // namespace ConfigSdk
