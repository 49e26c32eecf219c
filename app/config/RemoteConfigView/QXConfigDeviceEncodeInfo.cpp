/*
 * Reads the channel names of a device and keeps the local copy of them up to date. Reading talks
 * only to the device and returns a map from channel number, counted from 0, to name; storing takes
 * that map and touches only the device object and the database. The two can therefore run apart,
 * or one after the other through the update method. A channel absent from the map keeps the name
 * it has.
 */
#include "app/config/RemoteConfigView/QXConfigDeviceEncodeInfo.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "app/config/RemoteConfigView/AccessorSupport.h"
#include "app/config/RemoteConfigView/ConfigLog.h"
#include "app/core/AppText.h"
#include "app/core/Models.h"
#include "app/core/QXDataBaseOperation.h"
#include "app/core/QXPubfun.h"
#include "configsdk/qxconfigsdk.h"
#include "netsdk/include/qxconfigsdk_cfg.h"
#include "netsdk/include/qxnetsdk_api.h"

namespace talvo::app {

using namespace accessor;

namespace {

// The query's buffer holds 64 bytes per channel; the names come back in
// 32-byte slots. The SDK refuses a buffer below 512 bytes, so a device of
// fewer than 8 channels has its names read from "ChannelTitle".
constexpr std::size_t kNameBuffer = 64;
constexpr std::size_t kNameSlot = 32;

// The text of a fixed field: up to its first zero byte, never past it.
std::string fieldText(const char* field, std::size_t size) { return std::string(field, strnlen(field, size)); }

// A name is taken only when its bytes make a UTF-8 text (a name cut inside
// a character by its slot is not one).
bool isText(std::string_view name)
{
    // Moves on by whole characters, so one invalid sequence rejects the whole name. An empty name
    // has nothing to reject and passes.
    for (std::size_t at = 0; at < name.size();) {
        const Utf8Char c = utf8At(name, at);
        if (!c.valid) return false;
        at += c.length;
    }
    return true;
}

// Leaves out channels the device object does not know and names that are the same, so the database
// is written only for a real change. The channel object is updated first because it is what gets
// handed to the database.
void storeName(const std::shared_ptr<QXDevice>& device, int channel, const std::string& name)
{
    auto chn = device->channelWithID(channel);
    if (!chn || chn->m_szName == name) return;
    chn->m_szName = name;
    QXDataBaseOperation::shareInstance().modifyChannel(chn);
}

}  // namespace

void QXConfigDeviceEncodeInfo::updateDeviceChannelsName(int64_t loginHandle, int32_t channelCount,
                                                        const std::shared_ptr<QXDevice>& device, int32_t channelID)
{
    if (channelCount <= 0 || !device) return;
    storeDeviceChannelsName(device, readDeviceChannelsName(loginHandle, channelCount, channelID));
}

std::map<int, std::string> QXConfigDeviceEncodeInfo::readDeviceChannelsName(int64_t loginHandle, int32_t channelCount,
                                                                            int32_t channelID)
{
    std::map<int, std::string> read;
    if (channelCount <= 0) return read;
    // For 16 channels this asks for 1024 bytes, of which the names fill the first 16 * 32 = 512.
    const std::size_t size = static_cast<std::size_t>(channelCount) * kNameBuffer;
    std::vector<char> names(size, '\0');
    int32_t returned = 0;
    // Nonzero means success, and that branch returns in every case; the reading per channel
    // further down runs only when this query fails.
    if (CLIENT_QueryChannelName(loginHandle, names.data(), static_cast<int32_t>(size), &returned, kWaitMs) != 0) {
        if (returned != channelCount) return read;
        for (int d = 0; d < channelCount; ++d) {
            // Channel 3 starts at byte 3 * 32 = 96. A name that fills all 32 bytes has no closing
            // zero, hence the bounded read.
            const std::string name = fieldText(names.data() + static_cast<std::size_t>(d) * kNameSlot, kNameSlot);
            if (!isText(name)) continue;
            configLog("channel Name%02d:%s", d + 1, name.c_str());
            read[d] = name;
        }
        return read;
    }
    std::vector<int> todo;
    if (channelID < 0) {
        for (int c = 0; c < channelCount; ++c) todo.push_back(c);
    } else {
        todo.push_back(channelID);
    }
    AV_CFG_ChannelName title{};
    title.nStructSize = sizeof title;
    std::vector<char> text(1024);
    for (int c : todo) {
        const bool ok = readText(loginHandle, "ChannelTitle", c, text, nullptr);
        configLog("CLIENT_GetLastError:%d", static_cast<int>(lastError() & 0xFFFF));
        if (!ok) continue;
        unsigned returnedLength = 0;
        // The struct is shared by all rounds, so the previous channel's name must go before the
        // next parse.
        std::memset(title.szName, 0, sizeof title.szName);
        // The parser gets no length for the text, so a buffer without a closing zero is skipped,
        // as it would be read past its end.
        if (std::find(text.begin(), text.end(), '\0') == text.end()) continue;
        if (CLIENT_ParseData("ChannelTitle", text.data(), &title, sizeof title, &returnedLength) == 0) continue;
        // A partly filled struct is not used; the channel is skipped and the loop goes on with the
        // next.
        if (returnedLength != sizeof title) continue;
        std::string name = fieldText(title.szName, sizeof title.szName);
        if (isText(name)) read[c] = std::move(name);
    }
    return read;
}

void QXConfigDeviceEncodeInfo::storeDeviceChannelsName(const std::shared_ptr<QXDevice>& device,
                                                       const std::map<int, std::string>& names)
{
    if (!device) return;
    for (const auto& [channel, name] : names) storeName(device, channel, name);
}

// The error code goes to the log only; the user gets the same general text whatever the cause.
std::string QXConfigDeviceEncodeInfo::getErrorMessage()
{
    configLog("error occure ,code:%x", lastError());
    return QXPubfun::DPLocalizedString("common_msg_get_cfg_failed");
}

bool QXConfigDeviceEncodeInfo::checkEncodeConfigAuthority(const ConfigTextBlock& block, int64_t loginHandle)
{
    return checkRightWord("EncodeConfig", "checkEncodeConfigAuthority", "%s %d checkEncodeConfigAuthority failed! error:%x",
                          block, loginHandle);
}

}  // namespace talvo::app
