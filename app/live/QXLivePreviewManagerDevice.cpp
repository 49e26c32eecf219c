// The manager's device-backed picture settings: the video colour (brightness,
// contrast, hue, saturation) and the flash light of a window's channel, read
// and written as configurations through the task runner. A task works on a
// copy of its record taken on the main thread; the manager's own records
// change only on the main thread, so no lock is needed and two windows'
// tasks never write into one record.
#include <cstdio>
#include <cstring>
#include <string>
#include <memory>
#include <vector>

#include "app/core/MMPublicFun.h"
#include "app/core/QXHudPrecess.h"
#include "app/core/QXPubfun.h"
#include "app/core/QXPublicFun.h"
#include "app/core/TaskManager.h"
#include "app/live/QXLivePreviewManager.h"
#include "components/player/PlatformCamera.h"
#include "components/video/PlayWindow.h"
#include "configsdk/qxconfigsdk.h"
#include "netsdk/include/qxnetsdk_api.h"
#include "netsdk/include/qxnetsdk_vtp.h"
#include "platform/foundation/RunLoop.h"

namespace talvo::app {

namespace fd = platform::foundation;
using Talvo::Mobile::DirectRTCamera;

namespace {

// Every text buffer here is allocated with this size, and the same constant is passed to the SDK
// as the buffer's length, so the two have to change together.
constexpr uint32_t kCfgTextSize = 32768;
constexpr int32_t kCfgWaitMs = 5000;
constexpr int kLightStep = 10;
constexpr int kDefaultColour = 50;

// Looks the key up and shows the text for one second; a key whose localized text is empty shows
// nothing.
void showTipOf(const char* key)
{
    const std::string text = QXPubfun::DPLocalizedString(key);
    if (!text.empty()) QXHudPrecess::sharedInstance().ShowTips(text, 1.0, nullptr);
}

// Fills the caller's buffer with the named configuration as text and leaves parsing to the caller.
// The SDK is told the buffer holds kCfgTextSize bytes whatever its real size, so a shorter vector
// would be overrun. The error code stays local; callers learn only success or failure.
bool readCfgText(int64_t handle, const char* name, int channel, std::vector<char>& text)
{
    int32_t error = 0;
    return CLIENT_GetNewDevConfig(handle, const_cast<char*>(name), channel, text.data(), kCfgTextSize, &error,
                                  kCfgWaitMs) != 0;
}

// Turns the record into text and then sends it. A record that can't be packed returns false before
// anything goes to the device, so false covers both a failed conversion and a failed write.
bool writeCfgRecord(int64_t handle, const char* name, int channel, const void* record, unsigned size)
{
    std::vector<char> text(kCfgTextSize, 0);
    if (CLIENT_PacketData(name, record, size, text.data(), kCfgTextSize) == 0) return false;
    return CLIENT_SetNewDevConfig(handle, const_cast<char*>(name), channel, text.data(), kCfgTextSize, nullptr,
                                  nullptr, kCfgWaitMs) != 0;
}

}  // namespace

// Resolves a window to its device and channel. With no grid, a negative index, an empty window or
// a camera of another type, the target comes back without a device, which is the one thing callers
// test. It reads the grid, so it belongs on the main thread, before a task is started; tasks then
// carry only the channel number.
QXLivePreviewManager::DeviceTarget QXLivePreviewManager::deviceTargetOf(int winIndex) const
{
    DeviceTarget target;
    auto* grid = m_playWindow.get();
    if (!grid || winIndex < 0) return target;
    auto camera = std::dynamic_pointer_cast<DirectRTCamera>(grid->getCamera(winIndex));
    if (!camera) return target;
    target.device = QXPublicFun::getDeviceByInfo(camera->loginDeviceInfo);
    target.channel = camera->channel;
    return target;
}

// --- flash light -----------------------------------------------------------------------------

bool QXLivePreviewManager::getFlashFlag(int winIndex)
{
    return getFlashFlagOf(deviceTargetOf(winIndex));
}

// Returns whether the device's configuration text could be read, not whether the light is on. The
// light's state arrives separately through onFlashResult_Result as kind 1: 1 for on, 0 for off, -1
// for a failed read or parse. Without a device it returns false and reports nothing.
bool QXLivePreviewManager::getFlashFlagOf(const DeviceTarget& target)
{
    if (!target.device) return false;
    // The task writes this local through a reference, so the task must have finished before
    // dealTaskByHandle returns. The other tasks in this file capture by value and have no such tie
    // to their caller.
    bool answer = false;
    std::weak_ptr<QXLivePreviewManager> weak = weak_from_this();
    const int channel = target.channel;
    TaskManager::dealTaskByHandle(
        target.device, false,
        [&answer, weak, channel](LoginHandle* login, void*) {
            // A missing login is passed on as handle 0 instead of ending the task, so the outcome
            // still goes through the ordinary success and failure branches below.
            const int64_t handle = login ? login->handle : 0;
            std::vector<char> text(kCfgTextSize, 0);
            if (!readCfgText(handle, "FlashLight", channel, text)) {
                if (auto self = weak.lock()) self->onFlashResult_Result(1, -1);
                return;
            }
            // Parsed into a record of its own: the manager's record (whose
            // schedule the next write sends back) changes only with an
            // answer that could be read.
            tagCFG_FLASH_LIGHT read{};
            // Set before parsing, so text that arrives but can't be parsed still makes the method
            // return true, while the panel gets -1.
            answer = true;
            if (CLIENT_ParseData("FlashLight", text.data(), &read, sizeof read, nullptr) == 0) {
                // The message waits in the hand-off for the next screen; the
                // panel hears -1 and stays shut with its switch off.
                QXMsgCenter::PushMsg(QXPubfun::DPLocalizedString("common_msg_get_cfg_failed"));
                if (auto self = weak.lock()) self->onFlashResult_Result(1, -1);
                return;
            }
            if (auto self = weak.lock()) {
                // Posted ahead of the result, so that on a queue that runs in order lightCfg
                // already holds the new values when the panel's callback runs. The record is
                // captured by value because the task's own copy is gone by then.
                fd::dispatchAsyncMain([weak, read] {
                    if (auto s = weak.lock()) s->lightCfg = read;
                });
                self->onFlashResult_Result(1, read.bEnable ? 1 : 0);
            }
        },
        nullptr);
    return answer;
}

// Changes the manager's record first, because writeLight sends a copy of that whole record rather
// than the single switch. The outcome is reported as kind 2.
void QXLivePreviewManager::setFlashFlag_Value(int winIndex, bool on)
{
    lightCfg.bEnable = on;
    writeLight(winIndex, 2);
}

// Direction 1 brightens by one step and any other value darkens by one. The result is clamped: 95
// goes up to 105 and is stored as 100, 5 goes down to -5 and is stored as 0. The outcome is
// reported as kind 3.
void QXLivePreviewManager::setFlashValue_Value(int winIndex, int direction)
{
    const int step = direction == 1 ? kLightStep : -kLightStep;
    lightCfg.nBrightness = getValidValue(lightCfg.nBrightness + step);
    writeLight(winIndex, 3);
}

// Sends the whole light record to the window's device. The kind isn't interpreted here; it is
// handed back with the result, 1 or -1, so the panel can tell which change was answered. Without a
// device nothing is sent and no result follows.
void QXLivePreviewManager::writeLight(int winIndex, int kind)
{
    const DeviceTarget target = deviceTargetOf(winIndex);
    if (!target.device) return;
    // Copied before the task starts, so a later change to lightCfg can't alter what this write
    // sends.
    const tagCFG_FLASH_LIGHT record = lightCfg;
    std::weak_ptr<QXLivePreviewManager> weak = weak_from_this();
    const int channel = target.channel;
    TaskManager::dealTaskByHandle(
        target.device, true,
        [weak, record, channel, kind](LoginHandle* login, void*) {
            const int64_t handle = login ? login->handle : 0;
            const bool ok = writeCfgRecord(handle, "FlashLight", channel, &record, sizeof record);
            // Not shown here: the message waits in the hand-off for the next
            // screen that takes it, and the switch goes off on the -1.
            if (!ok) QXMsgCenter::PushMsg(QXPubfun::DPLocalizedString("common_msg_get_cfg_failed"));
            if (auto self = weak.lock()) self->onFlashResult_Result(kind, ok ? 1 : -1);
        },
        nullptr);
}

// Carries a result from the task to the main thread. The manager and its callback are both looked
// up on arrival, so a result for a manager that has since gone, or has no callback, is dropped.
void QXLivePreviewManager::onFlashResult_Result(int kind, int result)
{
    std::weak_ptr<QXLivePreviewManager> weak = weak_from_this();
    fd::dispatchAsyncMain([weak, kind, result] {
        auto self = weak.lock();
        if (!self) return;
        if (auto* cb = self->m_callback.get()) cb->onLightPannel_Result(kind, result);
    });
}

// --- video colour ------------------------------------------------------------------------------

void QXLivePreviewManager::getColorConfig(int winIndex)
{
    const DeviceTarget target = deviceTargetOf(winIndex);
    if (!target.device) return;
    // The read starts from a record with the sizes the converter checks.
    auto record = std::make_shared<AV_CFG_ChannelVideoColor>(videoColor_);
    std::weak_ptr<QXLivePreviewManager> weak = weak_from_this();
    const int channel = target.channel;
    TaskManager::dealTaskByHandle(
        target.device, true,
        [weak, record, channel](LoginHandle* login, void*) {
            const int64_t handle = login ? login->handle : 0;
            std::vector<char> text(kCfgTextSize, 0);
            unsigned int length = 0;
            // All three conditions must hold: the text was read, it parsed, and the parser filled
            // exactly one full record. A shorter length counts as a failure, so a partly filled
            // record never replaces videoColor_.
            const bool ok = readCfgText(handle, "VideoColor", channel, text) &&
                            CLIENT_ParseData("VideoColor", text.data(), record.get(), sizeof *record, &length) != 0 &&
                            length == sizeof *record;
            if (!ok) {
                showTipOf("common_msg_get_cfg_failed");
                return;
            }
            // The shared record passes from the task to the main thread here; the task doesn't
            // touch it afterwards. It is stored before onColorPanel, so the panel can take the new
            // values from colorValues.
            fd::dispatchAsyncMain([weak, record] {
                auto self = weak.lock();
                if (!self) return;
                self->videoColor_ = *record;
                if (auto* cb = self->m_callback.get()) cb->onColorPanel(1);
            });
        },
        nullptr);
}

// Gives the panel the first colour entry, the same one the setters below change. Hue goes out
// under the key "chroma".
std::map<std::string, int> QXLivePreviewManager::colorValues() const
{
    const AV_CFG_VideoColor& c = videoColor_.stuColor[0];
    return {{"brightness", c.nBrightness}, {"contrast", c.nContrast}, {"chroma", c.nHue}, {"saturation", c.nSaturation}};
}

int QXLivePreviewManager::getValidValue(int value)
{
    if (value > 100) return 100;
    if (value < 0) return 0;
    return value;
}

// The arguments are changes, not new values: a brightness of 45 with an argument of 10 becomes 55,
// and 0 leaves a value alone. Only the manager's record changes; setColorConfig sends it to the
// device.
void QXLivePreviewManager::setVideoColor_Contrast_Hue_Saturation(int brightness, int contrast, int hue,
                                                                   int saturation)
{
    AV_CFG_VideoColor& c = videoColor_.stuColor[0];
    c.nBrightness = getValidValue(c.nBrightness + brightness);
    c.nContrast = getValidValue(c.nContrast + contrast);
    c.nHue = getValidValue(c.nHue + hue);
    c.nSaturation = getValidValue(c.nSaturation + saturation);
}

// Puts the four values at the middle of the 0 to 100 range, in the manager's record only. Reaching
// the device still takes a setColorConfig call.
void QXLivePreviewManager::resetVideoColor()
{
    AV_CFG_VideoColor& c = videoColor_.stuColor[0];
    c.nBrightness = kDefaultColour;
    c.nContrast = kDefaultColour;
    c.nSaturation = kDefaultColour;
    c.nHue = kDefaultColour;
}

// Writes a copy of the whole colour record, so entries other than the first go back as they were
// last stored. Only a failure is announced, and since the task reports nothing to the manager it
// holds no reference to it.
void QXLivePreviewManager::setColorConfig(int winIndex)
{
    const DeviceTarget target = deviceTargetOf(winIndex);
    if (!target.device) return;
    auto record = std::make_shared<AV_CFG_ChannelVideoColor>(videoColor_);
    const int channel = target.channel;
    TaskManager::dealTaskByHandle(
        target.device, true,
        [record, channel](LoginHandle* login, void*) {
            const int64_t handle = login ? login->handle : 0;
            if (!writeCfgRecord(handle, "VideoColor", channel, record.get(), sizeof *record))
                showTipOf("common_msg_save_cfg_failed");
        },
        nullptr);
}

// --- door ----------------------------------------------------------------------------------------

void QXLivePreviewManager::accessOpen()
{
    auto* grid = m_playWindow.get();
    // Without a grid an empty target is passed, which accessOpenOf ignores, as it does a window
    // that has no device.
    accessOpenOf(grid ? deviceTargetOf(grid->getSelectedWindowIndex()) : DeviceTarget{});
}

void QXLivePreviewManager::accessOpenOf(const DeviceTarget& target)
{
    if (!target.device) return;
    const auto device = target.device;
    const int channel = target.channel;
    MMPublicFun::getDeviceLoginHandle(
        *device, true,
        [device, channel](LoginHandle* login) {
            if (!login) return;
            // A door station opens its own door; another device the door of
            // the channel, named as text.
            const std::string number = std::to_string(channel);
            // Zeroed first, so the fields not set below reach the SDK as zero or null.
            tagNET_CTRL_ACCESS_OPEN request{};
            request.dwSize = sizeof request;
            request.nChannelID = channel;
            // For channel 3 this points at the text "3" inside number, so number has to stay alive
            // until CLIENT_ControlDevice returns.
            request.szTargetID = device->m_bVTO ? nullptr : number.c_str();
            if (CLIENT_ControlDevice(login->handle, NET_CTRL_ACCESS_OPEN, &request, kCfgWaitMs) != 0) {
                fd::dispatchAsyncMain([] { showTipOf("open_door_success"); });
                return;
            }
            std::fprintf(stderr, "%s %d CLIENT_ControlDevice failed, error:%x\n", "accessOpen", __LINE__,
                         CLIENT_GetLastError());
            fd::dispatchAsyncMain([] { showTipOf("open_door_failed"); });
        },
        nullptr);
}

}  // namespace talvo::app
