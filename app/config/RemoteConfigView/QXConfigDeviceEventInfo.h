// Video-blind ("BlindDetect") and motion detection ("MotionDetect") of a
// channel, read and written by read-change-write.
#pragma once
#ifndef TALVO_INSIDE_app_config
#error "app_config keeps this header to itself: include app/config/ConfigPages.h"
#endif

#include <cstdint>
#include <string>

#include "app/config/RemoteConfigView/InterForms.h"
#include "app/config/RemoteConfigView/QXConfigDeviceRecordInfo.h"

namespace talvo::app {

class QXConfigDeviceEventInfo {
public:
    QXConfigDeviceEventInfo() = delete;
    // In: channelID. A failed read or conversion gives the block the error text.
    static bool getVideoBlindConfig(InterVideoBlindConfig& form, const ConfigTextBlock& errorBlock, int64_t loginHandle);
    static bool setVideoBlindConfig(const InterVideoBlindConfig& form, const ConfigTextBlock& errorTip, int64_t loginHandle);
    // A device that keeps its regions as a list of windows has its first
    // window read and written; a list without windows answers false.
    static bool getMotionDetectConfig(InterMotionDetectConfig& form, const ConfigTextBlock& errorBlock,
                                      int64_t loginHandle);
    static bool setMotionDetectConfig(const InterMotionDetectConfig& form, const ConfigTextBlock& errorTips,
                                      int64_t loginHandle);
    static bool checkVideoBlindAndMotionDetechAuthority(const ConfigTextBlock& block, int64_t loginHandle);
    // Logs the SDK's last error; the text of "common_msg_get_cfg_failed".
    static std::string getErrorMessage();
};

}  // namespace talvo::app
