// The manager's PTZ requests. The main thread decides what goes where; the
// login and the SDK calls run on one serial queue per device, so the main
// thread never waits for a login and a stop always reaches the SDK before
// the next start. A running movement is remembered with its device,
// channel and window, so its stop reaches the camera that moves, wherever
// the selection went meanwhile.
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app/core/MMPublicFun.h"
#include "app/core/QXConfigration.h"
#include "app/core/QXHudPrecess.h"
#include "app/core/QXPubfun.h"
#include "app/core/QXPublicFun.h"
#include "app/live/QXLivePreviewManager.h"
#include "components/login/LoginManager.h"
#include "components/player/PlatformCamera.h"
#include "components/video/PlayWindow.h"
#include "netsdk/include/qxnetsdk_api.h"
#include "p2p/namesolution/NameSolution.h"
#include "platform/foundation/RunLoop.h"

namespace talvo::app {

namespace fd = platform::foundation;
using Talvo::Mobile::DirectRTCamera;

namespace {

constexpr uint32_t kPtzNone = 128;
constexpr uint32_t kPtzPreset = 10;

// One SDK call of a request.
struct PtzCall {
    int channel = 0;
    uint32_t command = kPtzNone;
    uint8_t p1 = 0, p2 = 0, p3 = 0;
    bool stop = false;
};

// A device's queue and the login handle its last movement started with
// (used by the queue only).
struct PtzLine {
    std::shared_ptr<fd::DispatchQueue> queue;
    int64_t movingHandle = 0;
};

void logPtzCall(const PtzCall& c)
{
    std::fprintf(stderr, "-------------CLIENT_QXPTZControl cmd:%d, p1:%d p2:%d p3:%d -----%s\n",
                 static_cast<int>(c.command), c.p1, c.p2, c.p3, c.stop ? "stop" : "start");
}

void sendPtz(int64_t handle, const PtzCall& c)
{
    CLIENT_QXPTZControl(handle, c.channel, c.command, c.p1, c.p2, c.p3, c.stop ? 1 : 0, nullptr);
    logPtzCall(c);
}

}  // namespace

// Where a request goes: the selected window's device and channel.
struct PtzTarget {
    std::string deviceId;
    TagLoginDeviceInfo login;
    int channel = 0;
    int winIndex = -1;
};

struct QXLivePreviewManager::PtzState {
    std::map<std::string, std::shared_ptr<PtzLine>> lines;
    // The movement running now (command below 128), where it was started.
    bool moving = false;
    PtzTarget running;
    uint32_t runningCommand = kPtzNone;

    std::shared_ptr<PtzLine> line(const std::string& deviceId)
    {
        auto& l = lines[deviceId];
        if (!l) {
            l = std::make_shared<PtzLine>();
            l->queue = fd::DispatchQueue::serial("ptz." + deviceId);
        }
        return l;
    }

    // Queues the calls for the target's device: one login, the calls in
    // order. `keepsMoving`: the last call starts a repeating movement whose
    // handle the line keeps for the stop. A request that starts with the
    // stop of a running movement still sends that stop with the kept handle
    // when the login fails now.
    void submit(const PtzTarget& target, std::vector<PtzCall> calls, bool keepsMoving)
    {
        auto l = line(target.deviceId);
        l->queue->async([l, target, calls = std::move(calls), keepsMoving] {
            TagLoginDeviceInfo info = target.login;
            std::string server;
            LoginHandle handle = NameSolution::GetDeviceHandle(&info, &server);
            if (handle.handle == 0) {
                MMPublicFun::showMsgTip(MMPublicFun::getErrDescription(handle.errorCode));
                if (!calls.empty() && calls.front().stop && l->movingHandle != 0) sendPtz(l->movingHandle, calls.front());
                l->movingHandle = 0;
                return;
            }
            for (const PtzCall& c : calls) sendPtz(c.stop && l->movingHandle != 0 ? l->movingHandle : handle.handle, c);
            l->movingHandle = keepsMoving ? handle.handle : 0;
            CLoginManager::instance()->release(info.strDeviceID.c_str());
        });
    }
};

void QXLivePreviewManager::ptzCommond(int index)
{
    static constexpr uint32_t kCommands[7] = {kPtzNone, 4, 5, 6, 7, 8, 9};
    const uint32_t c = index >= 1 && index <= 6 ? kCommands[index] : kPtzNone;
    const auto speed = static_cast<uint8_t>(QXConfigration::shareInstance().nPtzStep() & 0xFF);
    ptzControl_param1_param2_param3(c, 0, speed, 0);
}

void QXLivePreviewManager::ptzPreset(int preset)
{
    // Only 8 bits travel: a larger number would move the camera to another
    // preset.
    if (preset < 0 || preset > 255) {
        const std::string text = QXPubfun::DPLocalizedString("ptz_preset_invalid");
        if (!text.empty()) QXHudPrecess::sharedInstance().ShowTips(text, 1.0, nullptr);
        return;
    }
    ptzControl_param1_param2_param3(kPtzPreset, 0, static_cast<uint8_t>(preset), 0);
}

bool QXLivePreviewManager::ptzMoving() const
{
    return m_ptz && m_ptz->moving;
}

void QXLivePreviewManager::stopPtzMovement(int winIndex)
{
    if (!m_ptz || !m_ptz->moving) return;
    if (winIndex >= 0 && m_ptz->running.winIndex != winIndex) return;
    PtzCall stop{m_ptz->running.channel, m_ptz->runningCommand, 0, 0, 0, true};
    m_ptz->submit(m_ptz->running, {stop}, false);
    m_ptz->moving = false;
    m_ptz->runningCommand = kPtzNone;
    ptzCmd = kPtzNone;
}

void QXLivePreviewManager::ptzControl_param1_param2_param3(uint32_t command, uint8_t p1, uint8_t p2, uint8_t p3)
{
    if (!m_ptz) m_ptz = std::make_shared<PtzState>();
    auto* grid = m_playWindow.get();
    if (!grid || !currentWindowPlaying()) {
        // Nothing goes to a window that does not play; a movement started
        // before still stops where it runs.
        if (command != kPtzPreset) stopPtzMovement();
        return;
    }
    const int w = grid->getSelectedWindowIndex();
    auto camera = std::dynamic_pointer_cast<DirectRTCamera>(grid->getCamera(w));
    TagLoginDeviceInfo info = camera ? camera->loginDeviceInfo : TagLoginDeviceInfo{};
    auto device = QXPublicFun::getDeviceByInfo(info);
    if (!device) return;
    PtzTarget target;
    target.deviceId = device->m_szUUID;
    target.login = MMPublicFun::getLoginDevice(*device);
    target.channel = camera->channel;
    target.winIndex = w;

    if (command == kPtzPreset) {
        m_ptz->submit(target, {PtzCall{target.channel, command, p1, p2, p3, false}}, m_ptz->moving &&
                                                                                      m_ptz->running.deviceId == target.deviceId);
        return;
    }
    std::vector<PtzCall> calls;
    if (m_ptz->moving && m_ptz->running.deviceId != target.deviceId) {
        // The running movement is on another device: its own queue stops it.
        stopPtzMovement();
        calls.push_back({target.channel, ptzCmd, 0, 0, 0, true});
    } else if (m_ptz->moving) {
        calls.push_back({m_ptz->running.channel, m_ptz->runningCommand, 0, 0, 0, true});
    } else {
        calls.push_back({target.channel, ptzCmd, 0, 0, 0, true});
    }
    calls.push_back({target.channel, command, p1, p2, p3, false});
    const bool moving = command < kPtzNone;
    m_ptz->submit(target, std::move(calls), moving);
    m_ptz->moving = moving;
    m_ptz->running = target;
    m_ptz->runningCommand = command;
    ptzCmd = command;
}

}  // namespace talvo::app
