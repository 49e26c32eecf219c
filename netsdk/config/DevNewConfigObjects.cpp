// System information by command name, remote object instances and the
// deletion of configurations.
#include <strings.h>

#include <array>
#include <cstring>

#include "netsdk/config/NewConfigUtil.h"

using namespace newconfig;
using NetSDK::Json::Value;

namespace {

constexpr std::size_t kCommandLimit = 127;  // longer commands are sent cut to this length
constexpr uint32_t kInstanceReply = 1024;

// Methods sent with "params": null.
constexpr std::array<const char*, 28> kNullParamMethods = {
    "netApp.getRemoteDeviceStatus", "intelli.getVideoAnalyseDeviceChannels", "magicBox.getCPUCount",
    "magicBox.getMemoryInfo", "trafficSnap.getDeviceStatus", "devVideoInput.getCaps",
    "devVideoAnalyse.factory.getCollect", "userManager.getActiveUserInfoAll", "videoStatServer.getSummary",
    "userManager.factory.instance", "videoDiagnosisServer.factory.getCollect", "videoDiagnosisServer.getState",
    "system.listService", "alarm.getAlarmCaps", "netApp.factory.instance", "alarm.factory.instance",
    "eventManager.factory.instance", "devVideoInput.getFocusStatus", "netApp.getCaps", "recordManager.getCaps",
    "encode.getCaps", "ptz.getCurrentProtocolCaps", "faceRecognitionServer.factory.instance",
    "mediaFileReader.factory.create", "mediaFileFind.factory.create", "eventManager.getCaps",
    "AnalogAlarm.factory.instance", "ParkingControl.factory.instance"};

// Capability methods sent only when the device lists them.
constexpr std::array<const char*, 7> kListedCapsMethods = {
    "FileManager.getCaps", "log.getCaps", "speak.getCaps", "accessControlManager.getCaps",
    "alarm.getExAlarmBoxCaps", "alarm.getExAlarmCaps", "AnalogAlarm.getCaps"};

// List names of "RecordFinder.factory.create" by selector.
const char* recordFinderList(int selector)
{
    // Selectors without a case, such as 2, 6 and 7, give an empty name, which is still sent.
    switch (selector) {
    case 1: return "TrafficRedList";
    case 3: return "BurnInfoRecord";
    case 4: return "AccessControlCard";
    case 5: return "AccessControlCustomPassword";
    case 8: return "TrafficFlow";
    case 9: return "VideoTalkLog";
    case 10: return "RegistarUserState";
    case 11: return "VideoTalkContact";
    case 12: return "Announcement";
    case 13: return "AlarmRecord";
    case 14: return "CommodityNotice";
    case 15: return "HealthCareNotice";
    default: return "";
    }
}

bool noCase(const std::string& a, const char* b) { return ::strcasecmp(a.c_str(), b) == 0; }

}  // namespace

// Turns a command name into a JSON request, sends it to the matching object and leaves the reply
// text in out. The selector is a channel, an index or a list number, depending on the command. The
// early returns for bad parameters and unsupported methods leave *error unwritten.
int CDevNewConfig::GetDevFunctionInfo(afk_device_s* device, const char* command, int selector, char* out,
                                      uint32_t outSize, int* error, int waitMs)
{
    if (device == nullptr || command == nullptr || out == nullptr) {
        NEWCONFIG_LOG(SDKLOG_ERROR, kTraceParam, "Invalid param.device=%p, szCommand=%p, szOutBuffer=%p",
                      static_cast<void*>(device), static_cast<const void*>(command), static_cast<void*>(out));
        return kIllegalParam;
    }
    // strnlen stops at the limit, so a longer command is not read to its end.
    std::string method(command, ::strnlen(command, kCommandLimit));
    // A device that supports the videoDiagnosisServerManager form of these two methods gets that
    // form. The change must come before the ScopedInstance below, since the new name leads to a
    // different factory.
    if (noCase(method, "videoDiagnosisServer.getCaps") &&
        m_host->IsMethodSupported(device, "videoDiagnosisServerManager.getCaps", waitMs)) {
        method = "videoDiagnosisServerManager.getCaps";
    } else if (noCase(method, "videoDiagnosisServer.getState") &&
               m_host->IsMethodSupported(device, "videoDiagnosisServerManager.getState", waitMs)) {
        method = "videoDiagnosisServerManager.getState";
    }
    Value request;
    request["method"] = method;
    // Starts the deadline that the calls below draw on. The object lives until the function
    // returns, so the remote instance is still there while the request is answered.
    ScopedInstance instance(*this, device, method.c_str(), selector, waitMs);
    // Without an instance the member is left out, and the request is still sent.
    if (instance.id() != 0) request["object"] = instance.id();
    // Taken after the instance is set up, because getting it runs this function again with a
    // sequence number of its own. The same number goes into the request id and the exchange below.
    const uint32_t sequence = NextSequence();

    bool nullParams = false;
    // An exact comparison, unlike most of the branches below. A method found here skips them all,
    // so its selector is not sent, though it was used to get the instance.
    for (const char* m : kNullParamMethods) nullParams = nullParams || method == m;
    if (nullParams) {
        request["params"] = Value();
    } else if (method == "magicBox.getCPUUsage") {
        request["params"]["index"] = selector;
    } else if (method == "magicBox.getProductDefinition") {
        request["params"]["name"] = Value();
    } else if (noCase(method, "capsManager.get&EventManagerEventHandler") ||
               noCase(method, "capsManager.get&MasterSlaveTracker")) {
        // The part after '&' only tells the two commands apart locally.
        // "capsManager.get&MasterSlaveTracker" is sent as method "capsManager.get" with the path
        // "MasterSlaveTracker".
        request["method"] = "capsManager.get";
        request["params"]["channel"] = selector;
        request["params"]["path"] = method.substr(method.find('&') + 1);
    } else if (noCase(method, "intelli.getCaps.AnalyseMode")) {
        request["method"] = "intelli.getCaps";
        request["params"]["capsName"] = "AnalyseMode";
    } else if (noCase(method, "RecordUpdater.factory.instance")) {
        // With selectors other than 1 and 2 the request goes out without "params".
        if (selector == 1) request["params"]["name"] = "TrafficRedList";
        else if (selector == 2) request["params"]["name"] = "TrafficBlackList";
    } else if (noCase(method, "RecordFinder.factory.create")) {
        request["params"]["name"] = recordFinderList(selector);
    } else if (noCase(method, "videoDiagnosisServer.factory.instance")) {
        // Sends the channel even when it is negative, whereas the general case below leaves
        // "params" out then.
        request["params"]["channel"] = selector;
    } else if (noCase(method, "devVideoInput.getCapsEx")) {
        request["params"]["Name"] = "All";
    } else {
        bool listed = false;
        for (const char* m : kListedCapsMethods) listed = listed || noCase(method, m);
        if (listed) {
            // The device is asked first, and without support the method is not sent. The question
            // uses up part of the same deadline.
            if (!m_host->IsMethodSupported(device, method.c_str(), instance.remainingMs())) return kUnsupported;
            request["params"] = Value();
        } else if (selector >= 0) {
            request["params"]["channel"] = selector;
        }
    }
    request["id"] = RequestId(sequence);
    request["session"] = SessionOf(device);
    const std::string text = WriteJson(request);
    int length = 0, status = 0, restart = 0;
    const int r =
        SysConfigInfo_Json(device, text.c_str(), sequence, out, outSize, &length, &status, &restart,
                           instance.remainingMs(), nullptr);
    // Set whether or not the exchange worked, so the caller can read the status along with a
    // negative result.
    if (error != nullptr) *error = status;
    // For these two channel queries a failed exchange can still be answered locally. If the
    // ability word is not 0, the channel count becomes the reply: 16 channels give {"result":16}
    // and a return of 0. *error keeps the status of the failed exchange.
    if (r < 0 && (method == "intelli.getVideoAnalyseDeviceChannels" || method == "devVideoAnalyse.factory.getCollect")) {
        constexpr int kAbilityWait = 1000;
        if (m_host->AbilityWord(device, kWordConfigGen, true, kAbilityWait) != 0) {
            Value answer;
            answer["result"] = m_host->ChannelCount(device);
            return CopyText(WriteJson(answer), out, outSize) ? 0 : kTooSmall;
        }
    }
    return r;
}

// Returns the object id, or 0 when there is none. The caller owns an id other than 0 and has to
// release it with DestroyInstance, as ScopedInstance does.
uint32_t CDevNewConfig::GetInstance(afk_device_s* device, const char* factoryMethod, int channel, int waitMs)
{
    if (factoryMethod == nullptr || *factoryMethod == '\0') {
        NEWCONFIG_LOG(SDKLOG_ERROR, kTraceParam, "Invalid param.szCommand=%p, strlen(szCommand)=%d",
                      static_cast<const void*>(factoryMethod), 0);
        return 0;
    }
    char reply[kInstanceReply] = {};
    int error = 0;
    // The factory method takes the same path as other commands. It has no instance rule, so the
    // nested call asks for no further object and the recursion ends there.
    if (GetDevFunctionInfo(device, factoryMethod, channel, reply, sizeof reply, &error, waitMs) < 0) return 0;
    Value answer;
    // The type is tested first because isMember() may be asked of an object but not of a number or
    // a text.
    if (!ParseJson(reply, answer) || answer.type() != NetSDK::Json::objectValue || !answer.isMember("result"))
        return 0;
    // A "result" of false or null converts to 0 and so reads as no instance.
    return answer["result"].asUInt();
}

// The outcome is dropped: the reply goes to a local buffer and no error is reported, since the
// destructor that calls this could not act on one.
void CDevNewConfig::DestroyInstance(afk_device_s* device, const char* destroyMethod, uint32_t objectId, int waitMs)
{
    if (device == nullptr || destroyMethod == nullptr) return;
    const uint32_t sequence = NextSequence();
    Value request;
    request["id"] = RequestId(sequence);
    request["method"] = destroyMethod;
    request["object"] = objectId;
    request["params"] = Value();
    request["session"] = SessionOf(device);
    const std::string text = WriteJson(request);
    char reply[kInstanceReply];
    int length = 0, status = 0, restart = 0;
    SysConfigInfo_Json(device, text.c_str(), sequence, reply, sizeof reply, &length, &status, &restart, waitMs,
                       nullptr);
}

// Deletes a configuration by name through a configManager object. A return for bad parameters
// leaves *out alone; after an exchange it is filled, also when the result is kRefused or kNoReply.
int CDevNewConfig::DeleteDevConfig(afk_device_s* device, const tagNET_IN_DELETECFG* in, tagNET_OUT_DELETECFG* out,
                                   int waitMs)
{
    if (device == nullptr || in == nullptr || out == nullptr) return kIllegalParam;
    // Works on copies, and *out is written once at the end. Both sizes must equal those of the
    // structures exactly; shorter or longer records are turned down.
    const tagNET_IN_DELETECFG input = *in;
    tagNET_OUT_DELETECFG result = *out;
    if (input.szCommand == nullptr || input.dwSize != sizeof(tagNET_IN_DELETECFG) ||
        result.dwSize != sizeof(tagNET_OUT_DELETECFG))
        return kIllegalParam;
    // The last argument says that the name is the factory itself. Without it the lookup would find
    // no rule for this name and get no object.
    ScopedInstance instance(*this, device, "configManager.factory.instance", 0, waitMs, true);
    const uint32_t sequence = NextSequence();
    Value request;
    request["id"] = RequestId(sequence);
    request["method"] = "configManager.deleteConfig";
    request["object"] = instance.id();
    request["params"]["name"] = input.szCommand;
    request["session"] = SessionOf(device);
    const std::string text = WriteJson(request);
    char reply[kInstanceReply];
    int length = 0, status = 0, restart = 0;
    int r = SysConfigInfo_Json(device, text.c_str(), sequence, reply, sizeof reply, &length, &status, &restart,
                               instance.remainingMs(), nullptr);
    result.nError = status;
    result.nRestart = restart;
    Value answer;
    if (ParseJson(reply, answer) && answer.isObject()) {
        constexpr const char* kOptionBits[] = {"NeedRestart", "NeedReboot", "WriteFileError", "CapsNotSupport",
                                               "ValidateFailed"};
        const Value& options = answer["params"]["options"];
        // Cleared only once a reply has been parsed, so with kNoReply the mask keeps the caller's
        // value.
        result.dwOptionMask = 0;
        for (unsigned i = 0; options.isArray() && i < options.size() && i < 32; ++i) {
            if (!options[i].isString()) continue;
            // The position in kOptionBits is the bit number, so the order of that table must not
            // change. "NeedReboot" and "ValidateFailed" together give 2 + 16 = 18. Unknown texts
            // set no bit.
            for (unsigned b = 0; b < std::size(kOptionBits); ++b)
                if (::strcasecmp(options[i].asCString(), kOptionBits[b]) == 0) result.dwOptionMask |= 1u << b;
        }
        // "result", when the reply has one, read as a switch: false (or 0)
        // refuses; a reply without it leaves the exchange's result.
        const Value& result = answer["result"];
        if (!result.isNull() && !result.asBool()) r = kRefused;
    } else {
        // Replaces the result of the exchange, whatever it was, when the reply is not a JSON
        // object.
        r = kNoReply;
    }
    result.dwSize = out->dwSize;
    *out = result;
    return r;
}
