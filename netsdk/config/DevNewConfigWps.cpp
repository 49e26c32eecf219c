// WPS connection of the device's Wi-Fi interface through its network
// application object.
#include <cstddef>
#include <cstring>

#include "netsdk/config/NewConfigUtil.h"
#include "netsdk/requests/IREQ.h"
#include "netsdk/transport/platform/SdkText.h"

using namespace newconfig;
using NetSDK::Json::Value;

namespace {

using Wps = tagQXCTRL_CONNECT_WIFI_BYWPS;
using WpsIn = tagQXCTRL_CONNECT_WIFI_BYWPS_IN;
using WpsOut = tagQXCTRL_CONNECT_WIFI_BYWPS_OUT;

// A member may be touched only when both records' declared sizes reach its end. With sizes 100 and
// 60 and a member ending at byte 64, the result is false because 60 stops short of it.
bool covers(uint32_t a, uint32_t b, std::size_t end) { return a >= end && b >= end; }

// N is deduced from both arrays, so source and target must have the same size to compile.
template <std::size_t N>
void copyText(const char (&from)[N], char (&to)[N])
{
    // Looking at N - 1 bytes leaves room for the terminator; a source that fills all N bytes loses
    // its last one.
    const std::size_t n = ::strnlen(from, N - 1);
    std::memcpy(to, from, n);
    to[n] = '\0';
}

// Leaves to.dwSize alone, so the target must carry its size before the call; a zero size on either
// side copies nothing.
void convertIn(const WpsIn& from, WpsIn& to)
{
    if (from.dwSize == 0 || to.dwSize == 0) return;
    if (covers(from.dwSize, to.dwSize, offsetof(WpsIn, nType) + sizeof from.nType)) to.nType = from.nType;
    if (covers(from.dwSize, to.dwSize, offsetof(WpsIn, szSSID) + sizeof from.szSSID)) copyText(from.szSSID, to.szSSID);
    if (covers(from.dwSize, to.dwSize, offsetof(WpsIn, szApPin) + sizeof from.szApPin)) copyText(from.szApPin, to.szApPin);
    if (covers(from.dwSize, to.dwSize, offsetof(WpsIn, szWLanPin) + sizeof from.szWLanPin))
        copyText(from.szWLanPin, to.szWLanPin);
}

void convertOut(const WpsOut& from, WpsOut& to)
{
    if (from.dwSize == 0 || to.dwSize == 0) return;
    if (covers(from.dwSize, to.dwSize, offsetof(WpsOut, szWLanPin) + sizeof from.szWLanPin))
        copyText(from.szWLanPin, to.szWLanPin);
}

// The part's end as its own size declares it (the whole current part for 0).
std::size_t partEnd(std::size_t offset, uint32_t declared, std::size_t current)
{
    return offset + (declared != 0 ? declared : current);
}

// Copying back to the caller, from is the work record, whose parts declare their current sizes, so
// param's dwSize must reach the current end of stuWpsOut for the PIN to arrive.
void convert(const Wps& from, Wps& to, bool inputs, bool outputs)
{
    if (from.dwSize == 0 || to.dwSize == 0) return;
    const std::size_t inEnd = partEnd(offsetof(Wps, stuWpsIn), from.stuWpsIn.dwSize, sizeof(WpsIn));
    // The output part lies behind the input part, so this test gates both directions, even when
    // inputs is false.
    if (!covers(from.dwSize, to.dwSize, inEnd)) return;
    if (inputs) convertIn(from.stuWpsIn, to.stuWpsIn);
    const std::size_t outEnd = partEnd(offsetof(Wps, stuWpsOut), from.stuWpsOut.dwSize, sizeof(WpsOut));
    if (outputs && covers(from.dwSize, to.dwSize, outEnd)) convertOut(from.stuWpsOut, to.stuWpsOut);
}

}  // namespace

int CDevNewConfig::CtrlConnectByWps(afk_device_s* device, tagQXCTRL_CONNECT_WIFI_BYWPS* param)
{
    // The nested sizes are checked here because the converters silently skip a part whose dwSize
    // is 0.
    if (m_host == nullptr || device == nullptr || param == nullptr || param->dwSize == 0 ||
        param->stuWpsIn.dwSize == 0 || param->stuWpsOut.dwSize == 0)
        return kIllegalParam;
    Wps work{};
    // The sizes must be set before convert runs, which would otherwise return without copying.
    work.dwSize = sizeof work;
    work.stuWpsIn.dwSize = sizeof work.stuWpsIn;
    work.stuWpsOut.dwSize = sizeof work.stuWpsOut;
    convert(*param, work, true, false);
    const int waitMs = m_host->GeneralWaitMs();
    ScopedInstance instance(*this, device, "netApp.factory.instance", -1, waitMs, true);
    const uint32_t sequence = NextSequence();
    Value request;
    request["id"] = RequestId(sequence);
    request["method"] = "netApp.connectByWps";
    request["object"] = instance.id();
    Value& info = request["params"]["info"];
    info["ApPin"] = std::string(work.stuWpsIn.szApPin);
    info["SSID"] = std::string(work.stuWpsIn.szSSID);
    info["Type"] = work.stuWpsIn.nType;
    info["WLanPin"] = std::string(work.stuWpsIn.szWLanPin);
    request["session"] = SessionOf(device);
    const std::string text = WriteJson(request);
    char reply[1024];
    int length = 0, status = 0, restart = 0;
    // The call gets the time the instance has left, not the full waitMs again.
    const int r =
        SysConfigInfo_Json(device, text.c_str(), sequence, reply, sizeof reply, &length, &status, &restart,
                           instance.remainingMs(), nullptr);
    // A negative call result goes back unchanged, while a non-zero status from an otherwise
    // successful call becomes kRefused.
    if (r < 0 || status != 0) return r < 0 ? r : kRefused;
    Value answer;
    if (!ParseJson(reply, answer) || !answer.isObject()) return kRefused;
    // As the request framework judges a reply: "result" read as a switch, and
    // a refusal (or no "result") by the device's error code.
    const Value& result = answer["result"];
    if (result.isNull() || !result.asBool()) return static_cast<int>(ParseErrorCode(answer));
    GetJsonString(answer["params"]["info"]["WLanPin"], work.stuWpsOut.szWLanPin, sizeof work.stuWpsOut.szWLanPin, true);
    // Only the output part is copied, so the caller's input members stay as they were.
    convert(work, *param, false, true);
    return 0;
}
