/*
 * Reads and writes a device's alarm settings through the SDK, given a login handle. The two count
 * queries get a number straight from the device, while the other settings travel as text under a
 * config name such as "Alarm" and are parsed into a zeroed SDK struct. A setter reads and parses
 * the current settings first, changes the fields the form knows, packs the struct and writes it
 * back, so the remaining fields go back as they were parsed. Each step runs only if the one before
 * it succeeded, so a failure before the write leaves the device's settings alone. Nothing is kept
 * between calls.
 */
#include "app/config/RemoteConfigView/QXConfigDeviceAlarmInfo.h"

#include <cstring>

#include "app/config/RemoteConfigView/AccessorSupport.h"
#include "app/config/RemoteConfigView/ConfigLog.h"
#include "app/config/RemoteConfigView/QXRemoteConfigHelper.h"
#include "app/core/QXPubfun.h"
#include "configsdk/qxconfigsdk.h"
#include "netsdk/include/qxconfigsdk_alarm.h"
#include "netsdk/include/qxnetsdk_api.h"
#include "netsdk/include/qxnetsdk_config_blocks.h"

namespace talvo::app {

using namespace accessor;

// The block runs only on success and before the method returns, so a caller may let it fill a
// local variable and read that once true comes back. The number of alarm outputs is fetched the
// same way, with selector 2 in place of 1.
bool QXConfigDeviceAlarmInfo::getAlarmInChannelNum(const CountBlock& block, int64_t loginHandle)
{
    static const char* op = "getAlarmInChannelNum";
    int32_t count = 0;
    if (CLIENT_QueryIOControlState(loginHandle, 1, nullptr, 0, &count, kWaitMs) == 0) {
        configLog("%s %d query alarmIn channel failed, error:%x", op, __LINE__, lastError());
        return false;
    }
    // The query itself worked here, but a device without alarm inputs is reported as false, so the
    // block never receives 0.
    if (count == 0) {
        configLog("%s %d query alarmIn channel number is zero , error:%x", op, __LINE__, lastError());
        return false;
    }
    configLog("%s %d get alarmChannel success! alarmInChannel:%d", op, __LINE__, count);
    if (block) block(count);
    return true;
}

bool QXConfigDeviceAlarmInfo::getAlarmOutChannelNum(const CountBlock& block, int64_t loginHandle)
{
    static const char* op = "getAlarmOutChannelNum";
    int32_t count = 0;
    // Unlike the input count, a 0 here is passed on to the block, so false from this method means
    // that the query failed and not that there are no outputs.
    if (CLIENT_QueryIOControlState(loginHandle, 2, nullptr, 0, &count, kWaitMs) == 0) {
        configLog("%s %d query alarmOut channel failed, error:%x", op, __LINE__, lastError());
        return false;
    }
    configLog("%s %d get alarmOutChannel success! alarmOutChannel:%d", op, __LINE__, count);
    if (block) block(count);
    return true;
}

// Takes two steps: the query fills a buffer with the answer as text, then the parser turns that
// text into the capability struct. If either fails the block is not called, so the caller must not
// read a missing call as "no flash light, no PIR".
bool QXConfigDeviceAlarmInfo::getFlashlightAndPIRCaps(const CapsBlock& block, int64_t loginHandle)
{
    static const char* op = "getFlashlightAndPIRCaps";
    std::vector<char> reply(sizeof(tagCFG_CAP_ALARM_INFO));
    if (CLIENT_QueryNewSystemInfo(loginHandle, const_cast<char*>("alarm.getAlarmCaps"), 0, reply.data(),
                                  static_cast<uint32_t>(reply.size()), nullptr, kWaitMs) == 0) {
        configLog("%s %d query alarmIn channel failed, error:%x", op, __LINE__, lastError());
        return false;
    }
    auto caps = zeroed<tagCFG_CAP_ALARM_INFO>();
    if (!parse("alarm.getAlarmCaps", reply, caps.get(), sizeof *caps)) {
        configLog("%s %d netsdk parse alarmInfo failed! error:%x", op, __LINE__, lastError());
        return false;
    }
    configLog("%s %d get device alarm falshlight and PIR caps success!", op, __LINE__);
    // The struct carries its flags as integers; comparing with 0 turns whatever nonzero value the
    // device sends into true.
    if (block) block(caps->bFlash != 0, caps->bAlarmPir != 0);
    return true;
}

// The form is both input and output: its channelID selects the alarm input to read, and the rest
// is replaced by the answer. It is cleared only after the read and the parse have both succeeded,
// so on false it still holds what the caller passed in.
bool QXConfigDeviceAlarmInfo::getAlarmLinkConfig(InterAlarmLinkConfig& form, const ConfigTextBlock&, int64_t loginHandle)
{
    static const char* op = "getAlarmLinkConfig";
    std::vector<char> text(kTextSize);
    int32_t error = 0;
    if (!readText(loginHandle, "Alarm", form.channelID, text, &error)) {
        configLog("%s %d get alarmlink config failed! error:%x", op, __LINE__, static_cast<unsigned>(error));
        return false;
    }
    auto info = zeroed<tagCFG_ALARMIN_INFO>();
    if (!parse("Alarm", text, info.get(), sizeof *info)) {
        configLog("%s %d parse alarm info failed!", op, __LINE__);
        return false;
    }
    // The input asked for, whatever number the answer carries (none reads
    // as 0, and a write to 0 would change another input).
    const int32_t input = form.channelID;
    // This wipes channelID too, which is why the number was saved above. Clearing by bytes also
    // demands that the form stay a plain struct: a string or vector member would be destroyed by
    // it.
    std::memset(&form, 0, sizeof form);
    form.enable = info->bEnable != 0;
    form.channelID = input;
    form.sensorType = info->nSensorType;
    form.flashlightEnable = info->stuEventHandler.bFlashEnable != 0;
    form.flashlightDelaySecond = info->stuEventHandler.nFlashLatch;
    form.dejitterSecond = info->stuEventHandler.nDejitter;
    // The last argument is the sensitivity level. The video blind and motion getters pass the
    // level they read from the device; none is read for an alarm input, so 0 goes in.
    QXRemoteConfigHelper::sdk2InterBaseConfig(info->stuEventHandler, form.base, 0);
    // The schedule sits beside the event handler in the SDK struct, not inside it, so it needs its
    // own conversion. It comes after the base conversion and therefore stands whatever that put in
    // the time sheet.
    QXRemoteConfigHelper::sdk2InterTime(info->stuTimeSection, form.base.timeSheetConfig);
    QXRemoteConfigHelper::sdk2MultiChannelMask(info->stuEventHandler, form.base);
    return true;
}

// Starts from the device's current settings and not from an empty struct, since the form covers
// only part of what "Alarm" holds. The form's channelID selects the input for both the read and
// the write.
bool QXConfigDeviceAlarmInfo::setAlarmLinkConfig(const InterAlarmLinkConfig& form, const ConfigTextBlock&,
                                                 int64_t loginHandle)
{
    static const char* op = "setAlarmLinkConfig";
    std::vector<char> text(kTextSize);
    int32_t error = 0;
    if (!readText(loginHandle, "Alarm", form.channelID, text, &error)) {
        configLog("%s %d get alarmlink config failed! error:%x", op, __LINE__, static_cast<unsigned>(error));
        return false;
    }
    auto info = zeroed<tagCFG_ALARMIN_INFO>();
    if (!parse("Alarm", text, info.get(), sizeof *info)) {
        configLog("%s %d parse alarm info failed!", op, __LINE__);
        return false;
    }
    info->bEnable = form.enable ? 1 : 0;
    // The parsed number can be 0 when the answer carries none, so it is set from the form. For
    // input 3, both the struct and the channel given to writeText say 3.
    info->nChannelID = form.channelID;
    info->nSensorType = form.sensorType;
    tagCFG_ALARM_MSG_HANDLE& h = info->stuEventHandler;
    // These three values are each written together with their Valid flag. Keep the pairs together
    // when adding a field.
    h.bFlashEnable = form.flashlightEnable ? 1 : 0;
    h.bFlashEnableValid = 1;
    h.nFlashLatch = form.flashlightDelaySecond;
    h.bFlashLatchValid = 1;
    h.nDejitter = form.dejitterSecond;
    h.bDejitterValid = 1;
    writeLinkage(form.base, h);
    QXRemoteConfigHelper::interTime2SDKTime(form.base.timeSheetConfig, info->stuTimeSection);
    // The buffer that held the text read is reused for the text to send; its old content is no
    // longer needed once parsed into info.
    if (!packet("Alarm", info.get(), sizeof *info, text)) {
        configLog("%s %d packet data failed!", op, __LINE__);
        return false;
    }
    error = 0;
    if (!writeText(loginHandle, "Alarm", form.channelID, text, &error, nullptr)) {
        configLog("%s %d set alarm link config failed, error:%x", op, __LINE__, lastError());
        return false;
    }
    configLog("%s %d set alarm link config success!", op, __LINE__);
    return true;
}

// Fills only enable, brightness and the time sheet, and only after a good parse. The form is not
// cleared first, so on failure it keeps the caller's values.
bool QXConfigDeviceAlarmInfo::getFlashlightConfig(InterFlashLightConfig& form, const ConfigTextBlock&, int64_t loginHandle)
{
    static const char* op = "getFlashlightConfig";
    std::vector<char> text(kTextSize);
    int32_t error = 0;
    if (!readText(loginHandle, "FlashLight", 0, text, &error)) {
        configLog("%s %d get falsh config failed, error:%x", op, __LINE__, static_cast<unsigned>(error));
        return false;
    }
    auto info = zeroed<tagCFG_FLASH_LIGHT>();
    if (!parse("FlashLight", text, info.get(), sizeof *info)) {
        configLog("%s %d parse data failed!", op, __LINE__);
        return false;
    }
    form.enable = info->bEnable != 0;
    form.brightness = info->nBrightness;
    QXRemoteConfigHelper::sdk2InterTime(info->stuTimeSection, form.setTime);
    configLog("%s %d get flash light config success!", op, __LINE__);
    return true;
}

// Like the getter it works on channel 0 for both the read and the write, because the form is not
// asked for a channel.
bool QXConfigDeviceAlarmInfo::setFlashlightConfig(const InterFlashLightConfig& form, const ConfigTextBlock&,
                                                  int64_t loginHandle)
{
    static const char* op = "setFlashlightConfig";
    std::vector<char> text(kTextSize);
    int32_t error = 0;
    if (!readText(loginHandle, "FlashLight", 0, text, &error)) {
        configLog("%s %d get falsh config failed, error:%x", op, __LINE__, static_cast<unsigned>(error));
        return false;
    }
    auto info = zeroed<tagCFG_FLASH_LIGHT>();
    if (!parse("FlashLight", text, info.get(), sizeof *info)) {
        configLog("%s %d parse data failed!", op, __LINE__);
        return false;
    }
    info->bEnable = form.enable ? 1 : 0;
    info->nBrightness = form.brightness;
    QXRemoteConfigHelper::interTime2SDKTime(form.setTime, info->stuTimeSection);
    if (!packet("FlashLight", info.get(), sizeof *info, text)) {
        configLog("%s %d packet data failed!", op, __LINE__);
        return false;
    }
    // Cleared so that the code logged below belongs to the write and not to the read above, which
    // used the same variable.
    error = 0;
    if (!writeText(loginHandle, "FlashLight", 0, text, &error, nullptr)) {
        configLog("%s %d set flash light config faield, error:%x", op, __LINE__, static_cast<unsigned>(error));
        return false;
    }
    configLog("%s %d set flashlight config success!", op, __LINE__);
    return true;
}

bool QXConfigDeviceAlarmInfo::checkAlarmInfoAuthority(int, const std::string&, const ConfigTextBlock& block,
                                                      int64_t loginHandle)
{
    auto info = zeroed<_USER_MANAGE_INFO_EX>();
    if (CLIENT_QueryUserInfoEx(loginHandle, info.get(), kWaitMs) == 0) {
        if (block) block(QXPubfun::DPLocalizedString("common_msg_get_cfg_failed"));
        return false;
    }
    if (block) block(QXPubfun::DPLocalizedString("common_msg_no_permission"));
    return false;
}

}  // namespace talvo::app
