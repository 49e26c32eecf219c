// "VideoInOptions": the image options of one video input, group by group,
// and the camera's three name tables.
#include <cstddef>
#include <cstring>
#include <string>

#include "configsdk/AlarmHostFamily.h"
#include "configsdk/ConfigTable.h"
#include "configsdk/Contract.h"
#include "configsdk/SingleRecord.h"
#include "netsdk/include/qxconfigsdk_camera.h"

namespace ConfigSdk {

namespace Json = NetSDK::Json;

// The index is what the option set stores, so "Auto" is 1 and "Sunny" is 3, and reordering would
// change stored values. The sizes 12, 6 and 9 of the three tables are repeated as plain numbers in
// the range checks of the converters below; change both together.
const char* const g_arrWhiteBalance[12] = {"Disable",
                                           "Auto",
                                           "Custom",
                                           "Sunny",
                                           "Cloudy",
                                           "Home",
                                           "Office",
                                           "Night",
                                           "HighColorTemperature",
                                           "LowColorTemperature",
                                           "AutoColorTemperature",
                                           "CustomColorTemperature"};
const char* const g_arrSignalFormat[6] = {"Inside", "BT656", "720p", "1080p", "1080i", "1080sF"};
// Serves two users: the window lists of the fisheye detail structure and the "CalibrateMode" of
// the image options. "Panorama" is 3 in both.
const char* const g_arrCalibrateMode[9] = {"",         "Original",       "Config",
                                           "Panorama", "DoublePanorama", "OriginalPlusThreeEPtzRegion",
                                           "Single",   "FourEPtzRegion", "Normal"};

namespace {

// The match is exact, case included: with the white balance table "Auto" gives 1 but "auto" gives
// 0. As 0 is also the index of the first name, a caller can't tell an unknown text from that name.
template <std::size_t N>
int exactIndex(const char* const (&names)[N], const char* text)
{
    // strcmp must not be given a null pointer, so null is answered like an unknown text.
    if (text == nullptr) {
        return 0;
    }
    for (std::size_t i = 0; i < N; ++i) {
        if (std::strcmp(text, names[i]) == 0) {
            return static_cast<int>(i);
        }
    }
    return 0;
}

}  // namespace

// The narrowing loses nothing, since the highest index in the table is 11.
uint8_t ConvertWhiteBalanceToByte(const char* text)
{
    return static_cast<uint8_t>(exactIndex(g_arrWhiteBalance, text));
}

uint8_t ConvertSignalFormatToByte(const char* text)
{
    return static_cast<uint8_t>(exactIndex(g_arrSignalFormat, text));
}

const char* ConvertWhiteBalanceToString(int index)
{
    // A stored byte can be as high as 255, so the range is checked before indexing; 12 and above
    // give "Disable".
    return index >= 0 && index < 12 ? g_arrWhiteBalance[index] : g_arrWhiteBalance[0];
}

const char* ConvertSignalFormatToString(int index)
{
    return index >= 0 && index < 6 ? g_arrSignalFormat[index] : g_arrSignalFormat[0];
}

const char* ConvertCalibrateModeIntToStr(int index)
{
    // Falls back to an empty text instead of the entry at 0 that the two converters above return.
    return index >= 0 && index < 9 ? g_arrCalibrateMode[index] : "";
}

int ConvertCalibrateModeStrToInt(const char* text)
{
    return exactIndex(g_arrCalibrateMode, text);
}

namespace {

using namespace detail;
using O = tagCFG_VIDEOIN_OPTION_SET;

// Says how the bytes at a field's offset are converted. readGroup and writeGroup each switch over
// it without a default case, so a new kind needs a branch in both.
enum class Kind : uint8_t { Byte, Flag, Real, WhiteBalance, SignalFormat, Region };

// One JSON member and its place in the option set. The offset counts from the start of the whole
// structure, also for members of a nested group, so one base pointer serves all the tables.
struct Field {
    const char* key;
    std::size_t offset;
    Kind kind;
};

// Nothing checks that the kind fits the member. Real copies 4 bytes and Region 16, so giving
// either to a one-byte member would overwrite its neighbours.
#define OPT(key, member, kind)               \
    {                                        \
        key, offsetof(O, member), Kind::kind \
    }

// These members stand at the top level of the table. "FishEye" is not among them, as its members
// can be absent one by one and are read by readFishEye.
const Field kMain[] = {
    OPT("Backlight", byBacklight, Byte),
    OPT("DayNightColor", byDayNightColor, Byte),
    OPT("WhiteBalance", byWhiteBalance, WhiteBalance),
    OPT("ColorTemperatureLevel", byColorTemperatureLevel, Byte),
    OPT("Mirror", bMirror, Flag),
    OPT("Flip", bFlip, Flag),
    OPT("IrisAuto", bIrisAuto, Flag),
    OPT("InfraRed", bInfraRed, Flag),
    OPT("GainRed", byGainRed, Byte),
    OPT("GainBlue", byGainBlue, Byte),
    OPT("GainGreen", byGainGreen, Byte),
    OPT("ExposureSpeed", byExposureSpeed, Byte),
    OPT("ExposureValue1", fExposureValue1, Real),
    OPT("ExposureValue2", fExposureValue2, Real),
    OPT("GainAuto", bGainAuto, Flag),
    OPT("Gain", byGain, Byte),
    OPT("SignalFormat", bySignalFormat, SignalFormat),
    OPT("Rotate90", byRotate90, Byte),
    OPT("ExternalSyncPhase", fExternalSyncPhase, Real),
    OPT("ExternalSync", byExternalSync, Byte),
    OPT("DoubleExposure", byDoubleExposure, Byte),
    OPT("WideDynamicRange", byWideDynamicRange, Byte),
    OPT("FocusMode", byFocusMode, Byte),
    OPT("GainMin", byGainMin, Byte),
    OPT("GainMax", byGainMax, Byte),
    OPT("AntiFlicker", byAntiFlicker, Byte),
    OPT("ExposureMode", byExposureMode, Byte),
    OPT("GlareInhibition", byGlareInhibition, Byte),
    OPT("BacklightRegion", nBacklightRegion, Region),
};

// The shared members of the night and normal options, by their offsets in
// the normal group; the night group is the same run of members, moved.
#define DAYNIGHT(prefix)                                                                                           \
    OPT("GainRed", by##prefix##GainRed, Byte), OPT("GainBlue", by##prefix##GainBlue, Byte),                        \
        OPT("GainGreen", by##prefix##GainGreen, Byte), OPT("ExposureSpeed", by##prefix##ExposureSpeed, Byte),      \
        OPT("ExposureValue1", f##prefix##ExposureValue1, Real),                                                    \
        OPT("ExposureValue2", f##prefix##ExposureValue2, Real),                                                    \
        OPT("WhiteBalance", by##prefix##WhiteBalance, WhiteBalance), OPT("Gain", by##prefix##Gain, Byte),          \
        OPT("GainAuto", b##prefix##GainAuto, Flag), OPT("IrisAuto", b##prefix##IrisAuto, Flag),                    \
        OPT("ExternalSyncPhase", f##prefix##ExternalSyncPhase, Real), OPT("GainMin", by##prefix##GainMin, Byte),   \
        OPT("GainMax", by##prefix##GainMax, Byte), OPT("Backlight", by##prefix##Backlight, Byte),                  \
        OPT("AntiFlicker", by##prefix##AntiFlicker, Byte), OPT("DayNightColor", by##prefix##DayNightColor, Byte),  \
        OPT("ExposureMode", by##prefix##ExposureMode, Byte), OPT("Rotate90", by##prefix##Rotate90, Byte),          \
        OPT("Mirror", b##prefix##Mirror, Flag), OPT("WideDynamicRange", by##prefix##WideDynamicRange, Byte),       \
        OPT("GlareInhibition", by##prefix##GlareInhibition, Byte),                                                 \
        OPT("BacklightRegion", n##prefix##BacklightRegion, Region), OPT("FocusMode", by##prefix##FocusMode, Byte), \
        OPT("Flip", b##prefix##Flip, Flag)

// The night group has eight members of its own before the shared run. Its "SwitchMode" has no row
// here; it is read and written by hand next to the calls that use this table.
const Field kNight[] = {
    OPT("Profile", byNightProfile, Byte),
    OPT("BrightnessThreshold", byNightBrightnessThreshold, Byte),
    OPT("SunriseHour", byNightSunriseHour, Byte),
    OPT("SunriseMinute", byNightSunriseMinute, Byte),
    OPT("SunriseSecond", byNightSunriseSecond, Byte),
    OPT("SunsetHour", byNightSunsetHour, Byte),
    OPT("SunsetMinute", byNightSunsetMinute, Byte),
    OPT("SunsetSecond", byNightSunsetSecond, Byte),
    DAYNIGHT(Night),
};

const Field kNormal[] = {DAYNIGHT(Normal)};

const Field kFlash[] = {
    OPT("Mode", byFlashMode, Byte),           OPT("Value", byFlashValue, Byte),
    OPT("Pole", byFlashPole, Byte),           OPT("PreValue", byFlashPreValue, Byte),
    OPT("DutyCycle", byFlashDutyCycle, Byte), OPT("FrequencyMultiple", byFlashFrequencyMultiple, Byte),
};

const Field kSnapshot[] = {
    OPT("GainRed", bySnapshotGainRed, Byte),
    OPT("GainBlue", bySnapshotGainBlue, Byte),
    OPT("GainGreen", bySnapshotGainGreen, Byte),
    OPT("ExposureSpeed", bySnapshotExposureSpeed, Byte),
    OPT("ExposureValue1", fSnapshotExposureValue1, Real),
    OPT("ExposureValue2", fSnapshotExposureValue2, Real),
    OPT("WhiteBalance", bySnapshotWhiteBalance, WhiteBalance),
    OPT("ColorTemperatureLevel", bySnapshotColorTemperatureLevel, Byte),
    OPT("GainAuto", bSnapshotGainAuto, Flag),
    OPT("Gain", bySnapshotGain, Byte),
};

#undef DAYNIGHT
#undef OPT

// Reads one group into the structure behind base. In contrast to readFishEye, absence isn't
// respected: a missing number or flag is a null value and is stored as 0, and a missing group does
// that for its whole table. Only a region keeps its old content.
template <std::size_t N>
void readGroup(const Json::Value& g, const Field (&fields)[N], unsigned char* base)
{
    for (const Field& f : fields) {
        const Json::Value& v = g[f.key];
        unsigned char* at = base + f.offset;
        switch (f.kind) {
        // Keeps the low eight bits, so 300 is stored as 44.
        case Kind::Byte: *at = static_cast<uint8_t>(v.asInt() & 0xFF); break;
        case Kind::Flag: *at = v.asBool() ? 1 : 0; break;
        case Kind::Real: {
            // at is a plain byte address, so the float is copied bytewise and not assigned through
            // a cast pointer, which would break the aliasing rules.
            const float x = v.asFloat();
            std::memcpy(at, &x, sizeof x);
            break;
        }
        case Kind::WhiteBalance: *at = ConvertWhiteBalanceToByte(v.asString().c_str()); break;
        case Kind::SignalFormat: *at = ConvertSignalFormatToByte(v.asString().c_str()); break;
        case Kind::Region:
            // Taken only if all four numbers are there; a shorter list changes nothing and extra
            // numbers are ignored.
            if (v.type() == Json::arrayValue && v.size() >= 4) {
                for (Json::ArrayIndex i = 0; i < 4; ++i) {
                    const int32_t n = v[i].asInt();
                    // The member is four 32-bit integers in a row, so the last one lands at byte
                    // 12.
                    std::memcpy(at + 4 * i, &n, sizeof n);
                }
            }
            break;
        }
    }
}

// Mirror of readGroup. Each row of the table is written whatever its value, so the text carries
// the complete group; g becomes an object with the first key.
template <std::size_t N>
void writeGroup(const unsigned char* base, const Field (&fields)[N], Json::Value& g)
{
    for (const Field& f : fields) {
        const unsigned char* at = base + f.offset;
        Json::Value& v = g[f.key];
        switch (f.kind) {
        case Kind::Byte: v = static_cast<Json::Int>(*at); break;
        case Kind::Flag: v = *at != 0; break;
        case Kind::Real: {
            float x = 0;
            std::memcpy(&x, at, sizeof x);
            // The widened value shows the float's rounding: 0.1 stored as a float goes out as
            // about 0.1000000015.
            v = static_cast<double>(x);
            break;
        }
        // A byte with no name in the table is written as the first name, so such a value doesn't
        // come back unchanged.
        case Kind::WhiteBalance: v = ConvertWhiteBalanceToString(*at); break;
        case Kind::SignalFormat: v = ConvertSignalFormatToString(*at); break;
        case Kind::Region:
            for (Json::ArrayIndex i = 0; i < 4; ++i) {
                int32_t n = 0;
                std::memcpy(&n, at + 4 * i, sizeof n);
                v[i] = n;
            }
            break;
        }
    }
}

void readFishEye(const Json::Value& f, O& o)
{
    // Without a fisheye object the fields keep what they held, and inside it the same goes for
    // each missing member.
    if (f.type() != Json::objectValue) {
        return;
    }
    const Json::Value& center = f["Center"];
    if (center.type() == Json::arrayValue) {
        // The two coordinates are checked apart, so a list with one number sets X and leaves Y as
        // it was.
        if (!center[0].isNull()) {
            o.nFishEyeCenterX = center[0].asInt();
        }
        if (!center[1].isNull()) {
            o.nFishEyeCenterY = center[1].asInt();
        }
    }
    if (!f["Radius"].isNull()) {
        o.nFishEyeRadius = f["Radius"].asUInt();
    }
    if (!f["Direction"].isNull()) {
        o.fFishEyeDirection = f["Direction"].asFloat();
    }
    if (!f["PlaceHolder"].isNull()) {
        o.byFishEyePlaceHolder = static_cast<uint8_t>(f["PlaceHolder"].asUInt() & 0xFF);
    }
    if (!f["CalibrateMode"].isNull()) {
        // An unknown mode name is stored as 0, while a missing one leaves the field alone.
        o.byFishEyeCalibrateMode =
            static_cast<uint8_t>(ConvertCalibrateModeStrToInt(f["CalibrateMode"].asString().c_str()));
    }
}

void readVideoInOptions(const Json::Value& t, O& o)
{
    // All tables hold offsets from the start of O, so this one pointer is passed for the nested
    // groups too, and only the JSON value changes from call to call.
    auto* base = reinterpret_cast<unsigned char*>(&o);
    readGroup(t, kMain, base);
    readGroup(t["NightOptions"], kNight, base);
    o.bySwitchMode = static_cast<uint8_t>(t["NightOptions"]["SwitchMode"].asInt() & 0xFF);
    // One JSON member feeds two fields. Camera_VideoInOptions_Packet writes "SwitchMode" from
    // bySwitchMode only, so a change made to byNightSwitchMode alone never reaches the text.
    o.byNightSwitchMode = o.bySwitchMode;
    readGroup(t["FlashControl"], kFlash, base);
    readGroup(t["Snapshot"], kSnapshot, base);
    readFishEye(t["FishEye"], o);
    readGroup(t["NormalOptions"], kNormal, base);
}

}  // namespace

// "result" is not looked at: the table must be an object.
CONFIGSDK_OBJECT_ANSWER_RULE(Camera_VideoInOptions_Parse, O,
                             (AnswerRule{
                                 .missing = Missing::Fails, .untested = true, .clear = true, .objectOnly = true}),
                             readVideoInOptions)

int Camera_VideoInOptions_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    // A longer input is accepted, but only the first structure is used.
    if (in == nullptr || out == nullptr || inLength < sizeof(O) || outLength == 0) {
        return 0;
    }
    // Two views of the same input: base for the members reached through the tables, o for those
    // written by name.
    const auto* base = static_cast<const unsigned char*>(in);
    const auto& o = *static_cast<const O*>(in);
    Json::Value t;
    writeGroup(base, kMain, t);
    writeGroup(base, kNight, t["NightOptions"]);
    // writeGroup adds keys to the group without replacing it, so this joins the rows already
    // written there.
    t["NightOptions"]["SwitchMode"] = static_cast<Json::Int>(o.bySwitchMode);
    writeGroup(base, kFlash, t["FlashControl"]);
    writeGroup(base, kSnapshot, t["Snapshot"]);
    // Written in full each time, although readFishEye treats the group and its members as
    // optional. Options read from a device without a fisheye therefore go back with this group
    // added, filled from whatever the fields hold.
    Json::Value& f = t["FishEye"];
    f["Center"][0] = o.nFishEyeCenterX;
    f["Center"][1] = o.nFishEyeCenterY;
    f["Radius"] = static_cast<Json::UInt>(o.nFishEyeRadius);
    f["Direction"] = static_cast<double>(o.fFishEyeDirection);
    f["PlaceHolder"] = static_cast<Json::UInt>(o.byFishEyePlaceHolder);
    // A stored mode above 8 is written as an empty text.
    f["CalibrateMode"] = ConvertCalibrateModeIntToStr(o.byFishEyeCalibrateMode);
    writeGroup(base, kNormal, t["NormalOptions"]);
    return writeKeep(t, out, outLength);
}

}  // namespace ConfigSdk
