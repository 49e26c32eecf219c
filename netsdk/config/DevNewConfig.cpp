// Configuration by name: the read and the write, and the write of devices
// of type 41.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "netsdk/config/NewConfigUtil.h"

using namespace newconfig;
using NetSDK::Json::Value;

namespace {

constexpr int kFastWriteDeviceType = 41;
constexpr uint32_t kWriteReply = 1024;
constexpr const char* kArrayTableNames[] = {"VideoWidget", "AudioDetect", "RainBrushMode", "AccessWorkMode",
                                            "VideoIn"};

bool isArrayTableName(const char* name)
{
    for (const char* n : kArrayTableNames)
        if (std::strcmp(n, name) == 0) return true;
    return false;
}

// The caller's text: zero-terminated within its buffer (a size of 0: the
// whole zero-terminated text).
std::string callerTextOf(const char* text, uint32_t size)
{
    return size == 0 ? std::string(text) : std::string(text, ::strnlen(text, size));
}

bool isMonitorWall(const char* name) { return ::strcasecmp(name, "MonitorWall") == 0; }

// A monitor wall's table: one element for one channel, an array for all.
void shapeMonitorWall(int channel, Value& table)
{
    if (channel >= 0) {
        if (table.type() == NetSDK::Json::arrayValue) {
            Value first = table[0];
            table = first;
        }
    } else if (table.type() != NetSDK::Json::arrayValue) {
        Value array(NetSDK::Json::arrayValue);
        array.append(table);
        table = array;
    }
}

}  // namespace

int CDevNewConfig::GetDevConfig(afk_device_s* device, const char* name, int channel, char* out, uint32_t outSize,
                                int* error, int waitMs)
{
    if (device == nullptr || name == nullptr || out == nullptr) return kIllegalParam;
    // The answer is read into a buffer of its own: a device that answers
    // nothing within the wait leaves the caller's buffer as it was.
    std::vector<char> answer(std::max<uint32_t>(outSize, 1));
    int status = 0;
    int r = 0;
    if (IsF6Config(name)) {
        Value request;
        request["method"] = "configManager.getConfig";
        request["params"]["name"] = name;
        if (channel >= 0 && IsConfigWithChannel(name)) request["params"]["channel"] = channel;
        ScopedInstance instance(*this, device, name, channel, waitMs);
        if (instance.id() != 0) request["object"] = instance.id();
        const std::string text = WriteJson(request);
        r = TransmitInfoForWeb(device, text.c_str(), static_cast<uint32_t>(text.size() + 1), answer.data(), outSize,
                               instance.remainingMs(), &status, nullptr, nullptr);
    } else {
        const std::string text = F5RequestText(channel + 1, name, "GetConfig");
        int length = 0, restart = 0;
        r = SysConfigInfo_New(device, 0, text.c_str(), answer.data(), outSize, &length, &status, &restart, waitMs);
        if (r >= 0) r = 0;
    }
    if (error != nullptr) *error = status;
    if (r != kTimeout) std::memcpy(out, answer.data(), outSize);
    return r;
}

int CDevNewConfig::SetDevConfig(afk_device_s* device, const char* name, int channel, char* text, uint32_t textSize,
                                int* error, int* restart, int waitMs)
{
    if (device == nullptr || name == nullptr || text == nullptr) return kIllegalParam;
    const std::string callerText = callerTextOf(text, textSize);
    if (IsF6Config(name)) {
        if (m_host->DeviceType(device) == kFastWriteDeviceType)
            return SetDevConfig_FastF6(device, name, channel, text, textSize, error, restart, waitMs);
        Value table;
        if (!ParseJson(callerText, table)) return kIllegalParam;
        Value request;
        request["method"] = "configManager.setConfig";
        request["params"]["name"] = name;
        if (IsConfigWithChannel(name)) {
            if (channel >= 0) {
                request["params"]["channel"] = channel;
            } else if (isArrayTableName(name) && table.type() != NetSDK::Json::arrayValue) {
                Value array(NetSDK::Json::arrayValue);
                array.append(table);
                table = array;
            }
        }
        if (isMonitorWall(name)) shapeMonitorWall(channel, table);
        if (std::strcmp(name, "ptz.getCurrentProtocolCaps") == 0) request["params"] = table;
        else request["params"]["table"] = table;
        ScopedInstance instance(*this, device, name, channel, waitMs);
        if (instance.id() != 0) request["object"] = instance.id();
        const std::string written = WriteJson(request);
        char reply[kWriteReply];
        int status = 0, reboot = 0;
        const int r = TransmitInfoForWeb(device, written.c_str(), static_cast<uint32_t>(written.size() + 1), reply,
                                         sizeof reply, instance.remainingMs(), &status, &reboot, nullptr);
        if (error != nullptr) *error = status;
        if (restart != nullptr) *restart = reboot;
        return r;
    }
    // The older text protocol: the caller's members join the request object,
    // written by the JSON writer rather than spliced in as text, so a text that
    // is not one JSON object cannot add to or close the request's own members.
    Value members(NetSDK::Json::objectValue);
    if (!callerText.empty() && (!ParseJson(callerText, members) || !members.isObject())) return kIllegalParam;
    const std::string written = F5RequestText(channel + 1, name, "SetConfig", &members);
    char reply[kWriteReply];
    int length = 0, status = 0, restartByte = 0;
    const int r = SysConfigInfo_New(device, 0, written.c_str(), reply, sizeof reply, &length, &status, &restartByte,
                                    waitMs);
    if (error != nullptr) *error = status;
    if (restart != nullptr) *restart = restartByte;
    return r;
}

int CDevNewConfig::SetDevConfig_FastF6(afk_device_s* device, const char* name, int channel, char* text,
                                       uint32_t textSize, int* error, int* restart, int waitMs)
{
    if (device == nullptr || name == nullptr || text == nullptr) return kIllegalParam;
    // The table is parsed and written by the JSON writer, not spliced into the
    // request as text (which a text that is not JSON could close or extend).
    Value table;
    if (!ParseJson(callerTextOf(text, textSize), table)) return kIllegalParam;
    const uint32_t sequence = NextSequence();
    Value request;
    request["method"] = "configManager.setConfig";
    request["id"] = RequestId(sequence);
    request["session"] = SessionOf(device);
    if (IsConfigWithChannel(name) && channel >= 0) request["params"]["channel"] = channel;
    request["params"]["name"] = name;
    if (isMonitorWall(name)) shapeMonitorWall(channel, table);
    request["params"]["table"] = table;
    ScopedInstance instance(*this, device, name, channel, waitMs);
    if (instance.id() != 0) request["object"] = instance.id();
    const std::string written = WriteJson(request);
    char reply[kWriteReply];
    int length = 0, status = 0, restartByte = 0;
    const int r = SysConfigInfo_Json(device, written.c_str(), sequence, reply, sizeof reply, &length, &status,
                                     &restartByte, instance.remainingMs(), nullptr);
    if (error != nullptr) *error = status;
    if (restart != nullptr) *restart = restartByte;
    if (r < 0) return r;
    Value answer;
    return ParseJson(reply, answer) && answer["result"].isBool() && answer["result"].asBool() ? 0 : kRefused;
}
