// The channel names of a device kept in the device database, and the
// rights check of the encode pages.
#pragma once
#ifndef TALVO_INSIDE_app_config
#error "app_config keeps this header to itself: include app/config/ConfigPages.h"
#endif

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "app/config/RemoteConfigView/QXConfigDeviceRecordInfo.h"

namespace talvo::app {

class QXDevice;

class QXConfigDeviceEncodeInfo {
public:
    QXConfigDeviceEncodeInfo() = delete;
    // Reads the names of n channels (one query, or "ChannelTitle" per channel
    // when the query fails: the given channel, or all when it is negative)
    // and stores each name that changed in the device's channel and the
    // device database.
    static void updateDeviceChannelsName(int64_t loginHandle, int32_t channelCount,
                                         const std::shared_ptr<QXDevice>& device, int32_t channelID);
    // Its two halves: the names read (by channel number; none when the
    // query answered another count), and each one that changed stored.
    static std::map<int, std::string> readDeviceChannelsName(int64_t loginHandle, int32_t channelCount,
                                                             int32_t channelID);
    static void storeDeviceChannelsName(const std::shared_ptr<QXDevice>& device, const std::map<int, std::string>& names);
    static bool checkEncodeConfigAuthority(const ConfigTextBlock& block, int64_t loginHandle);
    static std::string getErrorMessage();
};

}  // namespace talvo::app
