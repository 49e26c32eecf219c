// "devVideoInput.getCaps", "devVideoInput.getCapsEx" and
// "devVideoInput.getFocusStatus": what a camera's video input supports and
// where its focus stands. Read only.
#include <cstring>
#include <string>

#include "configsdk/AlarmHostFamily.h"
#include "configsdk/ConfigTable.h"
#include "netsdk/include/qxconfigsdk_camera.h"

namespace ConfigSdk {

namespace Json = NetSDK::Json;

namespace {

using namespace detail;

// The output is cleared once the arguments are accepted; a reply whose
// "result" is present and not true fails.
bool cameraAnswer(const char* text, void* out, unsigned int outLength, std::size_t size, bool resultRequired,
                  Json::Value& root)
{
    if (text == nullptr || out == nullptr || outLength < size) {
        return false;
    }
    std::memset(out, 0, outLength);
    if (!ReadAnswer(text, root)) {
        return false;
    }
    return resultRequired ? replyTrue(root) : resultAbsentOrTrue(root);
}

bool support(const Json::Value& group)
{
    return !group.isNull() && !group["Support"].isNull();
}

}  // namespace

int Camera_VideoInPut_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    Json::Value root;
    if (!cameraAnswer(text, out, outLength, sizeof(tagCFG_VIDEOIN_CAPS_BASIC), false, root)) {
        return 0;
    }
    const Json::Value& c = AnswerCaps(root);
    auto& x = *static_cast<tagCFG_VIDEOIN_CAPS_BASIC*>(out);
    x.nMeteringRegionCount = c["MeteringRegionCount"].asInt();
    x.bFishEye = c["FishEye"].asInt() != 0 ? 1 : 0;
    x.bElectricFocus = c["ElectricFocus"].asInt() != 0 ? 1 : 0;
    x.nExposureMode = c["ExposureMode"].asInt();
    x.nWideDynamicRange = c["WideDynamicRange"].asInt();
    x.nGlareInhibition = c["GlareInhibition"].asInt();
    setLength(returnedLength, sizeof x);
    return 1;
}

int Camera_VideoInPutEx_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    Json::Value root;
    if (!cameraAnswer(text, out, outLength, sizeof(tagCFG_VIDEOIN_CAPS_EXTRA), false, root)) {
        return 0;
    }
    const Json::Value& c = AnswerCaps(root);
    auto& x = *static_cast<tagCFG_VIDEOIN_CAPS_EXTRA*>(out);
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
        x.bKillShutLine = kill["Support"].asBool() ? 1 : 0;
        x.nMaxKillShutLine = kill["MaxKillShutLine"].asInt();
        x.nMinKillShutLine = kill["MinKillShutLine"].asInt();
    }
    const Json::Value& color = c["VideoInColor"];
    if (!color.isNull() && color["Support"].isBool()) {
        x.bVideoInColor = color["Support"].asBool() ? 1 : 0;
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
    setLength(returnedLength, sizeof x);
    return 1;
}

int Camera_FocusState_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    Json::Value root;
    if (!cameraAnswer(text, out, outLength, sizeof(tagCFG_VIDEOIN_FOCUS_STATE), true, root)) {
        return 0;
    }
    const Json::Value& s = AnswerParam(root, "status");
    tagCFG_VIDEOIN_FOCUS_STATE x{};
    if (!s.isNull()) {
        x.nAutofocusPeak = s["AutofocusPeak"].asInt();
        x.dbFocus = s["Focus"].asDouble();
        x.dbZoom = s["Zoom"].asDouble();
        x.emStatus = s["Status"].isString() && EqualNoCase(s["Status"].asCString(), "Autofocus") ? 1 : 0;
    }
    std::memcpy(out, &x, sizeof x);
    setLength(returnedLength, sizeof x);
    return 1;
}

}  // namespace ConfigSdk
