// "devVideoInput.getCaps", "devVideoInput.getCapsEx" and
// "devVideoInput.getFocusStatus": what a camera's video input supports and
// where its focus stands. Read only.
#include <cstring>
#include <string>

#include "configsdk/AlarmHostFamily.h"
#include "configsdk/ConfigTable.h"
#include "configsdk/SingleRecord.h"
#include "netsdk/include/qxconfigsdk_camera.h"

namespace ConfigSdk {

namespace Json = NetSDK::Json;

namespace {

using namespace detail;

// Tells whether the group states its support, not whether the feature is supported: {"Support":
// false} gives true, and the caller then reads the value itself.
bool support(const Json::Value& group)
{
    return !group.isNull() && !group["Support"].isNull();
}

void readVideoInCapsBasic(const Json::Value& c, tagCFG_VIDEOIN_CAPS_BASIC& x)
{
    // Presence is not checked in this reader. A missing member is a null value, which converts to
    // 0, so it can't be told apart from a stated 0.
    x.nMeteringRegionCount = c["MeteringRegionCount"].asInt();
    // Going through asInt accepts both a boolean and a number; true and 2 both end as 1.
    x.bFishEye = c["FishEye"].asInt() != 0 ? 1 : 0;
    x.bElectricFocus = c["ElectricFocus"].asInt() != 0 ? 1 : 0;
    x.nExposureMode = c["ExposureMode"].asInt();
    x.nWideDynamicRange = c["WideDynamicRange"].asInt();
    x.nGlareInhibition = c["GlareInhibition"].asInt();
}

void readVideoInCapsExtra(const Json::Value& c, tagCFG_VIDEOIN_CAPS_EXTRA& x)
{
    // A group that doesn't state its support leaves its field as it was, in contrast to the basic
    // capabilities, where absence is stored as 0.
    if (support(c["Defog"])) {
        x.bDefog = c["Defog"]["Support"].asBool() ? 1 : 0;
    }
    if (support(c["ABFFunction"])) {
        x.bABFFunction = c["ABFFunction"]["Support"].asBool() ? 1 : 0;
    }
    if (support(c["ImageStabilization"])) {
        x.bImageStabilization = c["ImageStabilization"]["Support"].asBool() ? 1 : 0;
    }
    const Json::Value& kill = c["KillShutLine"];
    if (support(kill)) {
        // The two limits are read even when Support is false; only a missing Support skips them.
        x.bKillShutLine = kill["Support"].asBool() ? 1 : 0;
        x.nMaxKillShutLine = kill["MaxKillShutLine"].asInt();
        x.nMinKillShutLine = kill["MinKillShutLine"].asInt();
    }
    const Json::Value& color = c["VideoInColor"];
    // Stricter than support(): the value must be a JSON boolean, so a number 1 skips the whole
    // colour group.
    if (!color.isNull() && color["Support"].isBool()) {
        x.bVideoInColor = color["Support"].asBool() ? 1 : 0;
        // The four colour flags count only under a supported group. With Support false they are
        // not read, even if the answer lists them.
        if (x.bVideoInColor) {
            auto flag = [&](const char* key, uint8_t& member) {
                if (color[key].isBool()) {
                    member = color[key].asBool() ? 1 : 0;
                }
            };
            flag("Brightness", x.bBrightness);
            flag("Contrast", x.bContrast);
            flag("Saturation", x.bSaturation);
            flag("Hue", x.bHue);
        }
    }
}

bool readFocusState(const Json::Value& s, void* record)
{
    // The state is built in a zeroed local and copied whole, so a missing status overwrites the
    // record with zeros instead of leaving old values in it.
    tagCFG_VIDEOIN_FOCUS_STATE x{};
    if (!s.isNull()) {
        x.nAutofocusPeak = s["AutofocusPeak"].asInt();
        x.dbFocus = s["Focus"].asDouble();
        x.dbZoom = s["Zoom"].asDouble();
        // Only the text "Autofocus", in any case, gives 1. Other texts, other types and a missing
        // member all give 0.
        x.emStatus = s["Status"].isString() && EqualNoCase(s["Status"].asCString(), "Autofocus") ? 1 : 0;
    }
    std::memcpy(record, &x, sizeof x);
    return true;
}

}  // namespace

// The capabilities are read whatever "result" says; an error answer without
// "caps" is refused (read as capabilities of zeros it would report the
// device's failure as success).
CONFIGSDK_OBJECT_ANSWER_RULE(Camera_VideoInPut_Parse, tagCFG_VIDEOIN_CAPS_BASIC,
                             (AnswerRule{
                                 .missing = Missing::ReadAsRecord, .member = "caps", .untested = true, .clear = true}),
                             readVideoInCapsBasic)

CONFIGSDK_OBJECT_ANSWER_RULE(Camera_VideoInPutEx_Parse, tagCFG_VIDEOIN_CAPS_EXTRA,
                             (AnswerRule{
                                 .missing = Missing::ReadAsRecord, .member = "caps", .untested = true, .clear = true}),
                             readVideoInCapsExtra)

CONFIGSDK_OBJECT_ANSWER_PARSER(
    Camera_FocusState_Parse, tagCFG_VIDEOIN_FOCUS_STATE,
    (AnswerRule{.missing = Missing::ReadAsRecord, .member = "status", .readEmpty = true, .clear = true}),
    readFocusState)

}  // namespace ConfigSdk
