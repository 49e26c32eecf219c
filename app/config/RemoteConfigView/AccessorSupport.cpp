/*
 * Wraps the SDK's text-based configuration calls and turns their integer results into bool. A
 * change typically runs readText, parse into a structure, edit, packet back to text and writeText,
 * with the caller's buffer carrying the text between steps.
 */
#include "app/config/RemoteConfigView/AccessorSupport.h"

#include <algorithm>

#include "app/config/RemoteConfigView/QXRemoteConfigHelper.h"
#include "configsdk/qxconfigsdk.h"
#include "netsdk/include/qxnetsdk_api.h"

namespace talvo::app::accessor {

bool readText(int64_t login, const char* name, int channel, std::vector<char>& buffer, int32_t* error)
{
    // Clears old text but keeps the vector's size, which is the capacity given to the SDK. The
    // caller must therefore size the buffer beforehand.
    std::fill(buffer.begin(), buffer.end(), '\0');
    return CLIENT_GetNewDevConfig(login, const_cast<char*>(name), channel, buffer.data(),
                                  static_cast<uint32_t>(buffer.size()), error, kWaitMs) != 0;
}

bool writeText(int64_t login, const char* name, int channel, std::vector<char>& buffer, int32_t* error,
               int32_t* restart)
{
    return CLIENT_SetNewDevConfig(login, const_cast<char*>(name), channel, buffer.data(),
                                  static_cast<uint32_t>(buffer.size()), error, restart, kWaitMs) != 0;
}

bool parse(const char* name, const std::vector<char>& buffer, void* out, unsigned size)
{
    if (buffer.empty()) return false;
    // The device's text is terminated within the buffer, whatever it sent.
    if (std::find(buffer.begin(), buffer.end(), '\0') == buffer.end()) return false;
    // With null as the last argument, the caller is not told how many bytes were filled.
    return CLIENT_ParseData(name, buffer.data(), out, size, nullptr) != 0;
}

bool packet(const char* name, const void* in, unsigned size, std::vector<char>& buffer)
{
    // The buffer is not grown, so the text has to fit its present size.
    std::fill(buffer.begin(), buffer.end(), '\0');
    return CLIENT_PacketData(name, in, size, buffer.data(), static_cast<unsigned>(buffer.size())) != 0;
}

uint32_t lastError() { return CLIENT_GetLastError(); }

// Each value is paired with a valid flag, so a setting switched off is still written as 0.
void writeLinkage(const InterBaseConfig& base, tagCFG_ALARM_MSG_HANDLE& h)
{
    h.bRecordEnable = base.recordEnable ? 1 : 0;
    h.bRecordEnableValid = 1;
    h.nRecordLatch = base.recordDelaySecond;
    h.bRecordLatchValid = 1;
    h.bAlarmOutEnable = base.alarmOutEnable ? 1 : 0;
    h.bAlarmOutEnableValid = 1;
    h.nAlarmOutLatch = base.alarmOutDelaySecond;
    h.bAlarmOutLatchValid = 1;
    h.bSnapshotEnable = base.snapShotEnable ? 1 : 0;
    h.bSnapshotEnableValid = 1;
    QXRemoteConfigHelper::inter2SDKMultiChannelMask(base, h);
    h.bRecordChannelsValid = 1;
    h.bAlarmOutChannelsValid = 1;
}

}  // namespace talvo::app::accessor
