// Alarm input and output counts, flash light and PIR capabilities, the
// alarm input linkage ("Alarm") and the flash light schedule ("FlashLight").
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/config/RemoteConfigView/InterForms.h"
#include "app/config/RemoteConfigView/QXConfigDeviceRecordInfo.h"

namespace talvo::app {

class QXConfigDeviceAlarmInfo {
public:
    QXConfigDeviceAlarmInfo() = delete;
    using CountBlock = std::function<void(int count)>;
    using CapsBlock = std::function<void(bool flashLight, bool pir)>;

    // True and block(count) when the device has at least one alarm input.
    static bool getAlarmInChannelNum(const CountBlock& block, int64_t loginHandle);
    // True and block(count) whenever the query succeeds, 0 included.
    static bool getAlarmOutChannelNum(const CountBlock& block, int64_t loginHandle);
    static bool getFlashlightAndPIRCaps(const CapsBlock& block, int64_t loginHandle);
    // In: channelID (the alarm input). The blocks are never called.
    static bool getAlarmLinkConfig(InterAlarmLinkConfig& form, const ConfigTextBlock& errorTip, int64_t loginHandle);
    static bool setAlarmLinkConfig(const InterAlarmLinkConfig& form, const ConfigTextBlock& errorTip, int64_t loginHandle);
    // Always the flash light of channel 0.
    static bool getFlashlightConfig(InterFlashLightConfig& form, const ConfigTextBlock& errorTip, int64_t loginHandle);
    static bool setFlashlightConfig(const InterFlashLightConfig& form, const ConfigTextBlock& errorTip, int64_t loginHandle);
    // Refuses every time ("common_msg_get_cfg_failed" when the user query
    // fails, "common_msg_no_permission" otherwise); no page calls it.
    static bool checkAlarmInfoAuthority(int eventType, const std::string& userName, const ConfigTextBlock& block,
                                        int64_t loginHandle);
};

}  // namespace talvo::app
